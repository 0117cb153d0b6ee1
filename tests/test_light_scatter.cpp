// Light scattering on an offscreen view: its texture and framebuffer, the light's place on screen,
// the composite's arithmetic, the occlusion pass and the state it leaves.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "effects/cLightScatter.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/EffectSceneTest.h"

namespace {

// Checks the light-scattering effect at each of its stages on a 64 by 48 view. Store works out the
// light's place on screen and draws the scene into an occlusion texture; Apply then samples that
// texture and adds the result to the back buffer if the effect is active. Some tests fill the
// texture themselves and call Apply alone, which makes the sum predictable, while others render
// whole frames. The order matters: Store overwrites whatever a test has put into the texture.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kTolerance = 2;

// Reads the size from the driver and not from the effect's own fields. The texture stays bound
// afterwards.
GLint TexLevelSize(GLuint texture, GLenum which)
{
    GLint size = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &size);
    return size;
}

class LightScatterTest : public EffectSceneTest {
protected:
    LightScatterTest() : EffectSceneTest("scatter", kWidth, kHeight) {}

    // The scene holds a single scatter effect and a second NewLightScatter returns 0, so call this
    // once per test.
    cLightScatter& Scatter()
    {
        EXPECT_EQ(scene->NewLightScatter(), 1);
        return *scene->lightScatterSlot;
    }

    // Light slot 0 straight ahead of the default camera.
    cLight& LightAhead()
    {
        const int slot = scene->NewLight();
        // Store takes its light from slot 0, so a light in another slot would not move the
        // effect's centre.
        EXPECT_EQ(slot, 0);
        cLight& light = *scene->lightSlots[slot];
        light.SetPosition(0, 0, 100);
        return light;
    }

    void FillOccluder(const cLightScatter& scatter, uint8_t value)
    {
        // Sets alpha along with the colours, which matters because the composite is blended by its
        // alpha. The size fits the mono texture only; with stereo it is half as wide.
        std::vector<uint8_t> texels(kWidth * kHeight * 4, value);
        glBindTexture(GL_TEXTURE_2D, scatter.occluderTex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }

    // RGBA texel of the occlusion picture.
    std::vector<uint8_t> Occluder(const cLightScatter& scatter, int x, int y)
    {
        std::vector<uint8_t> texels(kWidth * kHeight * 4);
        glBindTexture(GL_TEXTURE_2D, scatter.occluderTex);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Fetches the whole level, as this call cannot read a part of it. Rows count from the
        // bottom, so texel (2, 2) starts at byte (2 * 64 + 2) * 4 = 520.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
        return {texels.begin() + static_cast<long>(at), texels.begin() + static_cast<long>(at) + 4};
    }

    // Apply draws to the back buffer and does not present it, so the result is read there.
    int BackRed(int x, int y) { return gl->ReadPixels(x, y, 1, 1, GL_BACK)[0]; }
};

TEST_F(LightScatterTest, DefaultsTextureAndFramebuffer)
{
    testing::internal::CaptureStdout();
    cLightScatter& scatter = Scatter();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the framebuffer is complete";
    EXPECT_FALSE(scatter.active);
    EXPECT_FLOAT_EQ(scatter.scale, 1);
    EXPECT_FLOAT_EQ(scatter.exposure, 0.003f);
    EXPECT_FLOAT_EQ(scatter.decay, 1);
    EXPECT_FLOAT_EQ(scatter.density, 0.84f);
    EXPECT_FLOAT_EQ(scatter.weight, 5.65f);
    EXPECT_FALSE(scatter.invertOccluders);
    // A location of -1 would mean that the linked program has no active uniform of that name, and
    // setting it would be silently ignored.
    for (int loc : scatter.uniformLocs) EXPECT_GE(loc, 0);
    EXPECT_EQ(TexLevelSize(scatter.occluderTex, GL_TEXTURE_WIDTH), kWidth);
    EXPECT_EQ(TexLevelSize(scatter.occluderTex, GL_TEXTURE_HEIGHT), kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, scatter.fbo);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // Back to the window's buffer, or later drawing would land in the occlusion texture.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(scene->NewLightScatter(), 0);

    scene->Resize(128, 96, 0);
    EXPECT_EQ(TexLevelSize(scatter.occluderTex, GL_TEXTURE_WIDTH), kWidth) << "sized once";
}

TEST_F(LightScatterTest, StereoHalvesTheTextureWidth)
{
    // Must come before the effect is created, as the texture gets its size then and keeps it.
    scene->stereoEnabled = true;
    const cLightScatter& scatter = Scatter();
    EXPECT_EQ(TexLevelSize(scatter.occluderTex, GL_TEXTURE_WIDTH), kWidth / 2);
    EXPECT_EQ(TexLevelSize(scatter.occluderTex, GL_TEXTURE_HEIGHT), kHeight);
}

TEST_F(LightScatterTest, LightAheadLiesInTheMiddle)
{
    cLightScatter& scatter = Scatter();
    LightAhead();
    scatter.Store();
    EXPECT_NEAR(scatter.lightScreenX[0], 0.5f, 0.01f);
    EXPECT_NEAR(scatter.lightScreenY[0], 0.5f, 0.01f);

    // Off the middle on purpose: a place that is reset and not kept could then not pass the two
    // checks below.
    scene->lightSlots[0]->SetPosition(10, 0, 100);
    scatter.Store();
    EXPECT_GT(scatter.lightScreenX[0], 0.5f) << "to the right";
    const float x = scatter.lightScreenX[0];
    const int16_t width = scene->viewWidth;
    scene->viewWidth = 0;
    scatter.Store();
    EXPECT_FLOAT_EQ(scatter.lightScreenX[0], x) << "an empty view keeps the last place";
    // Restored first, so the last check depends on the missing light and not on the empty view.
    scene->viewWidth = width;
    scene->DeleteLight(0);
    scatter.Store();
    EXPECT_FLOAT_EQ(scatter.lightScreenX[0], x) << "an empty slot 0 keeps the last place";
}

TEST_F(LightScatterTest, CompositeAddsThePredictedValue)
{
    struct Case {
        const char* what;
        float decay, exposure;
    } cases[] = {
        // 100 samples of a white texel, weight 1: 0.4 in all four channels, blended by its alpha.
        {"even weights", 1, 0.004f},
        // The decaying weights sum to 2.
        {"halving weights", 0.5f, 0.2f},
    };
    cLightScatter& scatter = Scatter();
    scatter.SetActive(true);
    scatter.SetDensity(0);
    scatter.SetWeight(1);
    for (const Case& c : cases) {
        scatter.SetDecay(c.decay);
        scatter.SetExposure(c.exposure);
        FillOccluder(scatter, 255);
        // The composite is added to what the buffer holds, so it has to start from black.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        scatter.Apply();
        EXPECT_NEAR(BackRed(kWidth / 2, kHeight / 2), 41, kTolerance) << c.what;
        EXPECT_NEAR(BackRed(2, 2), 41, kTolerance) << c.what;
    }
}

TEST_F(LightScatterTest, StoreRewritesTheOcclusionPictureEvenWhenInactive)
{
    cLightScatter& scatter = Scatter();
    Quad(24, 16, 40, 32, 1);
    scene->SetColor(0, 0.2f, 0.4f, 1);
    // White differs from both results expected next, so a Store that skipped its work would be
    // noticed.
    FillOccluder(scatter, 255);
    scatter.Store();
    EXPECT_EQ(Occluder(scatter, 2, 2), (std::vector<uint8_t>{0, 51, 102, 255})) << "the clear colour";
    EXPECT_EQ(Occluder(scatter, 32, 24), (std::vector<uint8_t>{0, 0, 0, 255})) << "a black silhouette";
    scatter.SetInvert(true);
    scatter.Store();
    EXPECT_EQ(Occluder(scatter, 32, 24), (std::vector<uint8_t>{255, 255, 255, 255})) << "its diffuse colour";

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    scatter.Apply();
    EXPECT_EQ(BackRed(2, 2), 0) << "inactive: no composite";
}

TEST_F(LightScatterTest, BackgroundRadiatesPastTheOccluder)
{
    LightAhead();
    // Both quads reach 8 pixels past the view, so no uncovered edge adds light. The black one ends
    // at column 24, left of the light at column 32.
    Quad(-8, -8, 24, kHeight + 8, 0);
    Quad(24, -8, kWidth + 8, kHeight + 8, 0.2f);
    scene->SetColor(0, 0, 0, 1);
    Frame();
    const int leftBefore = Red(4, kHeight / 2);
    const int rightBefore = Red(kWidth - 4, kHeight / 2);
    // The right-hand quad is the bright background: occluders drawn in their colour.
    cLightScatter& scatter = Scatter();
    scatter.SetInvert(true);
    scatter.SetActive(true);
    Frame();
    // Compares gains, as the right side is brighter even without the effect. From column 4 the way
    // to the light crosses black for 20 of its 28 columns; from column 60 it stays on the bright
    // quad.
    const int leftGain = Red(4, kHeight / 2) - leftBefore;
    const int rightGain = Red(kWidth - 4, kHeight / 2) - rightBefore;
    EXPECT_GT(rightGain, 10);
    EXPECT_GT(rightGain, leftGain + 10) << "samples towards the light cross the black part from the left";
}

TEST_F(LightScatterTest, StateAfterApply)
{
    cLightScatter& scatter = Scatter();
    scatter.SetActive(true);
    // Fills the depth buffer with 0.5 and then puts the clear value back to 1, so a depth of 1 can
    // only come from a clear inside Apply.
    glClearDepth(0.5);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // A depth clear obeys the depth mask; with writes off it would leave 0.5 in place.
    glDepthMask(GL_TRUE);
    scatter.Apply();
    GLfloat depth = 0;
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f) << "the frame's depth is cleared";
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0;
    GLint dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    // Additive blending by source alpha stays set, so whatever is drawn next has to choose its own
    // blend function.
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // Starts at -1, so a query that fails cannot pass for program 0.
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LightScatterTest, DeleteReleasesItsGLObjects)
{
    const cLightScatter& scatter = Scatter();
    // The names are copied because the effect is gone after the delete and its fields can no
    // longer be read.
    const GLuint fbo = scatter.fbo;
    const GLuint texture = scatter.occluderTex;
    const GLuint program = scatter.program;
    ASSERT_TRUE(glIsProgram(program));
    EXPECT_EQ(scene->DeleteLightScatter(), 1);
    EXPECT_EQ(scene->lightScatterSlot, nullptr);
    EXPECT_FALSE(glIsFramebuffer(fbo));
    EXPECT_FALSE(glIsTexture(texture));
    // A deleted program that is still current would go on counting as a program, so this also
    // needs it to be unbound.
    EXPECT_FALSE(glIsProgram(program));
}

}  // namespace
