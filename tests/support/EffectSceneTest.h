// Base fixture for the screen effects: a started scene on an offscreen view with a black background
// and fog off, flat unlit quads placed in view pixels, and frames drawn through the frame loop.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/GLContext.h"
#include "tests/support/GLSceneTest.h"

class cObj;

// The test's context as the scene's, keeping a copy of every frame as it is swapped: the offscreen
// surface has one colour buffer, so what a pass draws after the swap would cover the frame shown.
class ShownFrames : public GLContext {
public:
    explicit ShownFrames(GLTestContext& gl) : gl(gl) {}
    void MakeCurrent() override { gl.context()->MakeCurrent(); }
    void SwapBuffers() override;
    void SetSwapInterval(int interval) override { gl.context()->SetSwapInterval(interval); }

    // RGBA rows of the last frame swapped, bottom row first.
    std::vector<uint8_t> shown;

private:
    GLTestContext& gl;
};

class EffectSceneTest : public GLSceneTest {
protected:
    explicit EffectSceneTest(const char* tag, int width = 64, int height = 64);
    void SetUp() override;

    // A quad in the object slots covering view pixels x0..x1 and y0..y1 (exclusive, origin lower
    // left) in an unlit grey, drawn by every pass and never culled.
    cObj& Quad(int x0, int y0, int x1, int y1, float grey);
    cObj& FullQuad(float grey) { return Quad(-8, -8, width() + 8, height() + 8, grey); }
    // A grey texture of 8 x 8 texels as the lightmap of every material of the object.
    void Lightmap(cObj& obj, int grey);

    // One frame through the frame loop; the pictures below read the frame it showed, as it was swapped.
    void Frame();
    int Red(int x, int y);
    int CentreRed() { return Red(width() / 2, height() / 2); }
    // Red values of the shown frame, bottom row first.
    std::vector<int> Reds();

    int width() const { return gl->width(); }
    int height() const { return gl->height(); }

    std::unique_ptr<ShownFrames> frames;
};
