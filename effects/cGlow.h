// Glow: the objects' lightmap layers drawn again, blurred and added over the frame.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cScene;

class cGlow {
public:
    cGlow(cScene* scene, int texSize, int numElems, float offset, float alpha);
    ~cGlow();
    cGlow(const cGlow&) = delete;
    cGlow& operator=(const cGlow&) = delete;

    void SetActive(bool on);
    // Only the alpha is used: the opacity of each blur copy.
    void SetColor(float r, float g, float b, float a);
    // An existing glow texture keeps its size.
    void SetParams(int side, int copies, float step);
    // Before the frame is cleared.
    void Store();
    // Over the finished frame.
    void Apply();

    cScene* ownerScene;
    int32_t glowTex;  // texture handle, 0 none
    cColor color;
    bool active;
    int32_t texSize;
    int32_t numElems;
    int32_t offset;  // half texels between neighbouring blur copies

private:
    int FirstSide() const;
};
