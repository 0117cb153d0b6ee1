/*
 * Switches the fixed-function state to flat drawing in pixels for as long as the guard lives.
 */
#include "engine/ScreenLayer.h"

#include <epoxy/gl.h>

ScreenLayer::ScreenLayer(int width, int height)
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_PROJECTION);
    // Bottom is height and top is 0, so y grows downwards.
    glOrtho(0, width, height, 0, -1, 1);
}

ScreenLayer::~ScreenLayer()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
}
