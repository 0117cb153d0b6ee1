#pragma once
// Guard of the screen-space layer (overlays, the frame rate, 2D text) for one drawing.
#include "effects/EffectGL.h"

// Depth test, culling and depth writes off, texturing and blending on, an identity view and a pixel
// projection with the origin at the top-left, the projection left selected for drawing. At its end
// the matrices, depth test, culling and depth writes come back; blending and texturing stay on.
class ScreenLayer {
public:
    ScreenLayer(int width, int height);
    ~ScreenLayer();
    ScreenLayer(const ScreenLayer&) = delete;
    ScreenLayer& operator=(const ScreenLayer&) = delete;

private:
    effect::ScreenMatrices matrices;
};
