// The radiosity lightmap baker: renders the scene from points on every lit face, paints the averaged views
// into one lightmap per material and, when destroyed, writes the lightmaps and the baked models.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/RadLayout.h"
#include "engine/types.h"

class cScene;
class cObj;
struct cMat;

class cRad {
public:
    explicit cRad(cScene* scene);
    ~cRad();
    cRad(const cRad&) = delete;
    cRad& operator=(const cRad&) = delete;

    // Bakes once: a second call, a call without a GL context and a call whose lightmap or sampling view
    // is larger than the scene's view do nothing.
    void Calc();

    void SetMultiplier(float power);
    // Sides outside 16..1024 leave lmSize as it is.
    void SetLightmapSize(int side);
    // Sides outside 8..512 leave viewSize as it is.
    void SetScreenSize(int side);
    void SetFOV(int degrees);
    void SetFOVObj(int slot, int degrees);
    void SetSubDiv(int level);
    void SetDivObj(int slot, int level);
    void SetShadowLevel(int level);
    void SetSaveMode(bool save);
    void ResetLightmaps();
    // The sampling state for the object in that slot: feature flags off, its perspective, the view's viewport.
    void RestoreRadio(int slot);
    // The flags, the camera, multisampling, the projection and the viewport as they were at construction.
    void RestoreScene();

    uint8_t saveMode = 1;
    float litPower = 4.0f;
    // bumpEnabled, lightmapsEnabled, multisampleEnabled, envMapsEnabled, shadowsEnabled, dot3Enabled.
    bool savedFlags[6];
    cScene* ownerScene;
    // cameraPos, then cameraRot.
    float savedCamera[6];
    int32_t maskList = 0;
    int32_t maskTex = 0;
    int32_t lmSize = 256;
    int32_t viewSize = 64;
    // 3 bytes a sample of the material being baked.
    std::unique_ptr<uint8_t[]> samples;
    std::unique_ptr<uint8_t[]> readBuffer;
    // S x S x 3 bytes, RGB, bottom row first, by lightmap number 1..254.
    std::unique_ptr<uint8_t[]> lmBuffers[rad::kMaxLightmaps + 1];
    char lmNames[rad::kMaxLightmaps + 1][rad::kNameSize];
    int32_t darkLevel = 1;

private:
    // A material the bake prepared. Scripts can delete objects, switch them off or drop their coordinates
    // before the baker is destroyed, so every later stage checks that the material is still this one.
    struct Prepared {
        cObj* object;
        int32_t slot;
        int32_t sub;
        int32_t mat;
        int32_t triCount;
        cTexI* coords;
    };

    void PrepareTextures();
    bool PrepareMaterial(const rad::LightmapEntry& entry);
    void BakeMaterial(cObj& obj, int sub, int mat, const cVertex* world, int number);
    void TexellateFace(const cVertex& a, const cVertex& b, const cVertex& c, const cVertex& target, int64_t& sample,
                       int level);
    void Render(const cVertex& eye, const cVertex& target);
    void ParseFrameBuffer(int64_t sample);
    void FillLightmap(int number, int64_t first, int level, cMat& mat);
    void TexellateTexture(const cTexI& a, const cTexI& b, const cTexI& c, int64_t& sample, int level);
    void UpdateObjectsTextures();
    // The prepared material of that number when it is still in place, else null.
    cMat* PreparedMaterial(int number) const;
    void RestoreMaterial(int number);
    void WriteLightmap(int number) const;
    void WriteModels() const;
    bool Current() const;

    Prepared prepared[rad::kMaxLightmaps + 1] = {};
    // The side the lightmap buffers were made with; lmSize may change after the bake.
    int32_t bakedSide = 0;
    bool baked = false;
};
