// Light scattering: shafts of light from light slot 0, marched over an occlusion picture of the scene.
#pragma once

#include <cstdint>

class cScene;

class cLightScatter {
public:
    // The occlusion texture is the view's size times scale (half as wide in stereo), made once.
    cLightScatter(cScene* scene, float scale);
    ~cLightScatter();
    cLightScatter(const cLightScatter&) = delete;
    cLightScatter& operator=(const cLightScatter&) = delete;

    void SetActive(bool on);
    void SetExposure(float value);
    void SetDecay(float value);
    void SetDensity(float value);
    void SetWeight(float value);
    // Objects drawn in their material colour instead of black.
    void SetInvert(bool on);
    // The occlusion picture and the light's place on screen, every frame, active or not.
    void Store();
    // The shafts added over the frame while active; the frame's depth is cleared.
    void Apply();

    cScene* ownerScene;
    bool active;
    uint32_t fbo;
    uint32_t occluderTex;
    uint32_t program;
    float scale;
    float exposure;
    float decay;
    float density;  // share of the way to the light the samples cover
    float weight;
    float lightScreenX[2];  // texture coordinates; 0 the mono or right eye, 1 the left eye
    float lightScreenY[2];
    bool invertOccluders;
    int32_t uniformLocs[6];  // lightPositionOnScreen, exposure, decay, density, weight, myTexture

private:
    void MakeTarget();
    void LoadScatterShader();
    void GetLightScreenCoord(int eye);
    void Composite(int eye, float halfWidth, float halfHeight) const;
};
