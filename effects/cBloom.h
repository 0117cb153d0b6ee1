// Bloom: the parts of the picture brighter than a threshold, blurred and added over the frame.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cScene;

class cBloom {
public:
    cBloom(cScene* scene, int texSize, int numElems, float offset, float blurAlpha, bool fullscreen);
    ~cBloom();
    cBloom(const cBloom&) = delete;
    cBloom& operator=(const cBloom&) = delete;

    // Stays off where the texture combiners are missing.
    void SetActive(bool on);
    void SetColor(float r, float g, float b, float a);
    void SetFullscreen(bool on);
    // An existing bloom texture keeps its size.
    void SetParams(int side, int copies, float step);
    // Re-render mode: before the frame is cleared. Full-screen mode: after the buffer swap.
    void Store();
    // Over the finished frame.
    void Apply();

    cScene* ownerScene;
    int32_t texSize;
    cColor threshold;
    int32_t numElems;
    int32_t offset;  // half texels between neighbouring blur copies
    float blurAlpha;
    bool active;
    bool fullscreen;
    int32_t bloomTex;   // texture handle, 0 none
    int32_t screenTex;  // texture handle of the frame copy in full-screen mode, 0 none

private:
    void StoreRender();
    void ApplyRender();
    void ApplyFull();
    void StoreFull();
    bool MakeFullTextures();
};
