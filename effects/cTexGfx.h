// A texture animator: changes, scrolls, reflects into or shows live video in the textures of one material.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cScene;
class cObj;
struct cSubObj;
struct cMat;

// Targets beyond the material layers: the bound object's cube map, and scene texture slots from 1001 on.
constexpr int TARGET_CUBEMAP = 999;
constexpr int TARGET_SCENE_SLOT = 1000;
constexpr int TEXGFX_MAX_TEXTURES = 999;

class cTexGfx {
public:
    explicit cTexGfx(cScene* scene);
    // Stops the process's camera capture, whichever animator started it.
    ~cTexGfx();
    cTexGfx(const cTexGfx&) = delete;
    cTexGfx& operator=(const cTexGfx&) = delete;

    void SetActive(bool on);
    void SetObject(int obj, int sub, int mat);
    // Without cube-map support (or without a context) the target becomes 1, the environment layer.
    void SetTarget(int value);
    // Appends to the changer's list (at most 999 entries) and switches the changer on.
    void SetTexture(int slot);
    void SetChangeSpeed(int ms);
    // Appends the images "<base>0" .. "<base><count - 1>" (0 for one that does not load) when data is null
    // and the list holds at most 997 entries, stopping when it is full; switches the changer on.
    void SetChanger(const char* data, const char* base, int count, int16_t ms);
    void SetShift(float du, float dv, int16_t ms);
    void SetReflect(bool on, cVertex position, cVertex angle, int16_t ms);
    void SetReflectPosition(float x, float y, float z);
    void SetReflectAngle(float x, float y, float z);
    void SetReflectParam(int16_t ms, int fov);

    // One step of the changer, the shift and the live video.
    void Update();
    // The scene rendered from the reflection camera into the 2D target; target 999 goes to Reflect2Cube.
    void Reflect2Tex();
    // The scene rendered six times from the bound object into the faces of its cube map.
    void Reflect2Cube();

    // Live camera video. The slot forms bind the capture to a texture slot, which must be 1..254 and in use.
    // Binds the animator, then captures into the layer's texture (1 env, 2 lightmap, 3 bump, 4 normal; any
    // other layer: scene slot target - 1000 when target is 1001 or more, else the base layer).
    void SetLive(int obj, int sub, int mat, int layer, float interval);
    void SetLive(int slot, float interval);
    // Captures into the bound material's layer (as SetLive, but 1001 and above name scene slot layer - 1000);
    // liveVideo is left alone.
    bool LiveInit(int layer, float interval);
    // Stops a running capture first, then captures into that texture of that size; refused, leaving a running
    // capture alone, for a side outside 1..4096.
    bool InitializeVideoOnTexture(uint32_t texture, int width, int height, float interval);
    // True, and the interval set, only while a capture runs.
    bool SetLiveSpeed(float interval);
    // Uploads the latest frame into the live texture; the GL binding and environment mode are kept.
    void VideoSnapshot();
    void VideoDelete();

    cScene* ownerScene;
    int32_t objIndex;
    int32_t subIndex;
    int32_t matIndex;
    int32_t target;
    bool active;
    bool changerOn;
    int16_t texCount;
    int16_t changeSpeed;
    int64_t nextChange;
    int16_t textures[TEXGFX_MAX_TEXTURES];
    int16_t currentTex;
    bool shiftOn;
    int16_t shiftMs;
    int64_t nextShift;
    float shiftU;
    float shiftV;
    bool reflectEnabled;
    cVertex reflectPosition;
    cVertex reflectAngle;
    int32_t reflectFov;
    bool liveVideo;
    int64_t reflectMs;
    int64_t nextReflect;

private:
    // The bound object, sub-object and material, each only while the scene still has it.
    cObj* BoundObject() const;
    cSubObj* BoundSub() const;
    cMat* BoundMaterial() const;
    // A reflection is due and its bound object and sub-object were seen in the last frame.
    bool ReflectionDue() const;
    // The scene slot a 2D reflection renders into, 0 when the target names none that may be drawn into.
    int ReflectionSlot() const;
    void ChangeTexture(cMat& mat);
    void Shift(cSubObj& sub);
    bool StartLive(int slot, float interval);
    // The texture slot live video goes into: the material's layer 1..4, else scene slot selector - 1000 when
    // selector is 1001 or more, else the base layer; 0 when that needs a material and there is none.
    static int LiveSlot(const cMat* mat, int layer, int selector);
};
