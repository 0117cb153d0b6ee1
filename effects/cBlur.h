// Motion trail: the finished picture captured every n-th frame and drawn back, tinted, under the next.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cScene;

// Half extents of the trail quad in normalised device units; (1, 1) is the whole view.
struct TrailScale {
    float x, y;
};

class cBlur {
public:
    cBlur(cScene* scene, float grey);
    ~cBlur();
    cBlur(const cBlur&) = delete;
    cBlur& operator=(const cBlur&) = delete;

    void SetActive(bool on);
    void SetColor(float r, float g, float b, float a);
    void SetPersistence(int frames);
    void SetScale(float x, float y);
    void SetScale(float both);
    // Captures the finished picture, before the overlays.
    void Store();
    // Draws the last capture, right after the frame is cleared.
    void Apply();

    cScene* ownerScene;
    int32_t persistFrames;  // frames between captures; 0 and 1 capture every frame
    int32_t framesSinceCapture;
    TrailScale scale;
    cColor color;  // tint the capture is multiplied with
    bool active;
    int32_t trailTex;  // texture handle, -1 none

private:
    bool HoldsTexture() const;
};
