// A depth-texture shadow map: depth from a fixed light view, then the view drawn through the shadow program.
#pragma once

#include <cstdint>

class cScene;

class cShadowMap {
public:
    // Makes the framebuffer, the depth texture at the view's size and the program; an incomplete
    // framebuffer or a shader file that cannot be read ends the process with its message.
    explicit cShadowMap(cScene* scene);
    // Releases the GL objects and loads the scene's own projection again in place of the map's.
    ~cShadowMap();
    cShadowMap(const cShadowMap&) = delete;
    cShadowMap& operator=(const cShadowMap&) = delete;

    void SetActive(bool on);
    void GenerateShadowFBO();
    void LoadShadowShader();
    // The depth pass: leaves the map's framebuffer bound with colour writes off, the light's view as the
    // scene's stored matrix and texture unit 7 selected, so the passes that follow draw depth into it.
    void Store();
    // The final pass: the window cleared and every object drawn from the camera through the program.
    void Apply();

    cScene* ownerScene;
    bool active = false;
    uint32_t fbo = 0;
    uint32_t depthTex = 0;
    uint32_t program = 0;
    int32_t uniformLocs[3] = {-1, -1, -1};  // "ShadowMap", "xPixelOffset", "yPixelOffset"

private:
    void DrawObjects(int layer);

    float cameraView[16];  // the camera's view that Store replaced, for Apply
    int32_t cameraInverseLoc = -1;
    uint32_t shaders[2] = {0, 0};
    int32_t mapWidth;
    int32_t mapHeight;
};

// Loads texture unit 7's texture matrix with S x P x V from the current projection (P) and modelview (V)
// matrices, S taking clip coordinates to texture coordinates and depth 0..1; the modelview matrix
// is left selected.
void setTextureMatrix();
