// Scene OpenGL set-up, projection, fog, frame steps and stereo on a real offscreen context.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/cScene.h"
#include "engine/util.h"
#include "tests/support/GLSceneTest.h"

namespace {

// These tests run cScene on a real 128x64 offscreen context and compare its fields with what
// OpenGL reports and with pixels read back. The fixture supplies the context and the scene; a
// typical test calls StartOpenGL, changes something, renders or updates, and then queries the
// state. Tests that depend on time install FakeClock and move fakeNow by hand. The last test
// stands apart: it builds its own context and scene, and an environment variable tells it which
// extension to expect as missing.
int64_t fakeNow = 100000;
// The time stands still until a test changes fakeNow. The variable is shared, so each test that
// installs this clock sets a start time of its own before it renders.
int64_t FakeClock()
{
    return fakeNow;
}

class SceneGL : public GLSceneTest {
protected:
    SceneGL() : GLSceneTest("scenegl", 128, 64) {}

    // The hook is global, so it is removed after every test here; otherwise a later test would run
    // on the frozen clock. This happens before the base class takes down its part.
    void TearDown() override
    {
        util_SetClockHook(nullptr);
        GLSceneTest::TearDown();
    }

    // Reads the front buffer, which shows a frame only after a swap. A matching pixel therefore
    // proves both the drawing and the swap.
    std::array<uint8_t, 4> FrontPixel(int x, int y)
    {
        auto px = gl->ReadPixels(x, y, 1, 1, GL_FRONT);
        return {px[0], px[1], px[2], px[3]};
    }
};

// There is room for one value, so this is for single-valued names. Colours, matrices and the
// viewport need a buffer of their own, as the tests below use.
float GetFloat(GLenum name)
{
    GLfloat v = 0;
    glGetFloatv(name, &v);
    return v;
}

GLint GetInt(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

TEST_F(SceneGL, StartStateTable)
{
    // Vsync is off by default. Turning it on makes the set-up run with it, and the error check at
    // the end covers that too.
    scene->vsyncEnabled = true;
    scene->StartOpenGL();
    struct Cap {
        GLenum cap;
        bool on;
        const char* name;
    };
    const Cap caps[] = {
        {GL_CULL_FACE, true, "cull face"},
        {GL_TEXTURE_2D, true, "texture 2D"},
        {GL_ALPHA_TEST, false, "alpha test"},
        {GL_DEPTH_TEST, true, "depth test"},
        {GL_BLEND, false, "blend"},
        {GL_AUTO_NORMAL, true, "auto normal"},
        {GL_NORMALIZE, true, "normalize"},
        {GL_FOG, false, "fog"},
        {GL_MULTISAMPLE, true, "multisample"},
    };
    for (const auto& c : caps) EXPECT_EQ(glIsEnabled(c.cap) == GL_TRUE, c.on) << c.name;
    // Blending starts disabled, but its factors are already set, so a pass that merely enables it
    // gets ordinary alpha mixing.
    const struct {
        GLenum name;
        GLint value;
    } ints[] = {
        {GL_FRONT_FACE, GL_CW},        {GL_CULL_FACE_MODE, GL_BACK},
        {GL_DEPTH_FUNC, GL_LEQUAL},    {GL_SHADE_MODEL, GL_FLAT},
        {GL_BLEND_SRC, GL_SRC_ALPHA},  {GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA},
        {GL_DEPTH_WRITEMASK, GL_TRUE}, {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST},
        {GL_STENCIL_CLEAR_VALUE, 0},
    };
    for (const auto& i : ints) EXPECT_EQ(GetInt(i.name), i.value) << "GL enum 0x" << std::hex << i.name;
    EXPECT_FLOAT_EQ(GetFloat(GL_DEPTH_CLEAR_VALUE), 1.0f);
    EXPECT_FLOAT_EQ(GetFloat(GL_LINE_WIDTH), 1.0f);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewport is x, y, width, height, so indexes 2 and 3 are the size. The scene keeps the
    // same layout in viewportRect.
    EXPECT_EQ(viewport[2], 128);
    EXPECT_EQ(viewport[3], 64);
    EXPECT_EQ(scene->viewportRect[2], 128);
    // OpenGL holds an error until it is read, so this also catches one raised earlier during
    // set-up.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneGL, FullContextKeepsEveryRequestedFeature)
{
    scene->compressionEnabled = true;
    scene->StartOpenGL();
    EXPECT_TRUE(scene->programsEnabled);
    EXPECT_TRUE(scene->multisampleEnabled);
    EXPECT_TRUE(scene->anisotropicEnabled);
    EXPECT_EQ(scene->anisotropyLevel, 2);
    EXPECT_TRUE(scene->dot3Enabled);
    // Whether compression is offered depends on the driver, so the flag is compared with the
    // extension check instead of a fixed value.
    EXPECT_EQ(scene->compressionEnabled, scene->checkGLExtension("GL_EXT_texture_compression_s3tc"));
}

TEST_F(SceneGL, FlagsClearOnEntryAreNotProbed)
{
    // Both flags default to true. Cleared before the start, they must stay false even though this
    // context supports the features.
    scene->multisampleEnabled = false;
    scene->programsEnabled = false;
    scene->StartOpenGL();
    EXPECT_FALSE(scene->multisampleEnabled);
    EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
    EXPECT_FALSE(scene->dot3Enabled) << "normal maps need programs";
}

TEST_F(SceneGL, CheckExtensionMatchesWholeNamesAndIsSafe)
{
    EXPECT_TRUE(scene->checkGLExtension("GL_ARB_multitexture"));
    EXPECT_TRUE(scene->checkGLExtension("GL_ARB_fragment_program"));
    // This is a piece from the middle of an offered name and the next one lacks its last letter. A
    // plain substring search would accept both.
    EXPECT_FALSE(scene->checkGLExtension("ARB_multi"));
    EXPECT_FALSE(scene->checkGLExtension("GL_ARB_multitextur"));
    EXPECT_FALSE(scene->checkGLExtension("GL_VORASTA_nothing"));
    EXPECT_FALSE(scene->checkGLExtension(nullptr));
    // An empty string is found in any text by a substring search, so it needs its own refusal, as
    // null does.
    EXPECT_FALSE(scene->checkGLExtension(""));
}

TEST_F(SceneGL, TextureSizeLimitLoweredToTheMaximum)
{
    const GLint maxSize = GetInt(GL_MAX_TEXTURE_SIZE);
    // The limit is a 16-bit value, and 32767 is its maximum. The driver's maximum has to be
    // smaller, or there would be nothing to lower.
    ASSERT_LT(maxSize, 32767);
    scene->textureSizeLimit = 32767;
    scene->InitExtensions();
    EXPECT_EQ(scene->textureSizeLimit, maxSize);
    // A limit above the maximum is lowered; zero, negative and smaller values must come through
    // unchanged.
    for (int16_t kept : {int16_t(0), int16_t(-512), int16_t(256)}) {
        scene->textureSizeLimit = kept;
        scene->InitExtensions();
        EXPECT_EQ(scene->textureSizeLimit, kept);
    }
}

// OpenGL returns the matrix column by column, so indexes 12, 13 and 14 hold the translation and 0,
// 5 and 10 the diagonal.
std::array<float, 16> Matrix(GLenum which)
{
    std::array<float, 16> m{};
    glGetFloatv(which, m.data());
    return m;
}

// Aspect of a perspective matrix: m[5] / m[0].
float AspectOf(const std::array<float, 16>& m)
{
    // m[5] is the cotangent of half the field of view and m[0] is the same value divided by the
    // aspect, so the quotient leaves the aspect.
    return m[5] / m[0];
}

TEST_F(SceneGL, ResizeTable)
{
    scene->StartOpenGL();
    struct Case {
        int w, h;
        float aspect;
        int expectW, expectH;
        float expectAspect;
    };
    // The rows share one scene and their order matters: a refused size keeps that of the row
    // before. An aspect of 0 means width / height, so 40000x100 falls back to 80x60 and its aspect
    // changes from the given 2 to 80 / 60.
    const Case cases[] = {
        {-1, -1, 0, 128, 64, 2.0f},   // keep the size, aspect from it
        {800, -5, 0, 128, 64, 2.0f},  // one negative side keeps both
        {100, 50, 0, 100, 50, 2.0f},
        {80, 60, 2.0f, 80, 60, 2.0f},            // the given aspect wins
        {40000, 100, 0, 80, 60, 80.0f / 60.0f},  // beyond 16 bits: refused
        {0, 100, 0, 80, 60, 80.0f / 60.0f},
        {64, 64, 0, 64, 64, 1.0f},
    };
    for (const auto& c : cases) {
        // Reset for each row, because even a refused or unchanged size must mark the matrix as
        // dirty.
        scene->matrixDirty = false;
        scene->Resize(c.w, c.h, c.aspect);
        EXPECT_EQ(scene->viewWidth, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(scene->viewHeight, c.expectH) << c.w << "x" << c.h;
        EXPECT_NEAR(AspectOf(Matrix(GL_PROJECTION_MATRIX)), c.expectAspect, 1e-4) << c.w << "x" << c.h;
        EXPECT_EQ(scene->viewportRect[2], c.expectW);
        EXPECT_EQ(scene->viewportRect[3], c.expectH);
        EXPECT_TRUE(scene->matrixDirty);
        // The projection is rebuilt in its own matrix mode, and later transforms rely on modelview
        // being selected again.
        EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_MODELVIEW);
    }
}

TEST_F(SceneGL, PerspectiveFollowsFovAndClip)
{
    scene->StartOpenGL();
    scene->SetClipFOVAngle(2, 1000, 90);
    const auto m = Matrix(GL_PROJECTION_MATRIX);
    EXPECT_NEAR(m[5], 1.0f, 1e-5);  // cot(45 degrees)
    EXPECT_NEAR(AspectOf(m), 2.0f, 1e-5);
    // Depth terms of a perspective with near 2 and far 1000.
    EXPECT_NEAR(m[10], -(1000.0f + 2.0f) / (1000.0f - 2.0f), 1e-5);
    // With near 2 and far 1000 this is -4000 / 998, about -4.008.
    EXPECT_NEAR(m[14], -2.0f * 1000.0f * 2.0f / (1000.0f - 2.0f), 1e-3);
    EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX)[12], 0.0f);
}

TEST_F(SceneGL, OrthographicPixelProjection)
{
    scene->StartOpenGL();
    scene->orthoProjection = true;
    // Setting the flag alone changes no matrix. Resizing with negative sides keeps 128x64 and
    // rebuilds the projection.
    scene->Resize(-1, -1, 0);
    const auto m = Matrix(GL_PROJECTION_MATRIX);
    // One unit is one pixel: x = 128 gives 128 * 2 / 128 - 1 = 1, the right edge, and y = 64 gives
    // -64 * 2 / 64 + 1 = -1, the bottom.
    EXPECT_NEAR(m[0], 2.0f / 128, 1e-6);
    EXPECT_NEAR(m[5], -2.0f / 64, 1e-6) << "origin at the top-left";
    EXPECT_NEAR(m[12], -1.0f, 1e-6);
    EXPECT_NEAR(m[13], 1.0f, 1e-6);
}

TEST_F(SceneGL, FogAndClearColour)
{
    scene->StartOpenGL();
    scene->SetColor(0.25f, 0.5f, 0.75f, 1);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[3], 1) << "fog off: the alpha is taken as given";
    EXPECT_EQ(GetInt(GL_DRAW_BUFFER), GL_BACK);

    // Unlike SetFog, SetFogRange passes the change on to OpenGL at once.
    scene->SetFogRange(200, 250);
    EXPECT_TRUE(scene->fogEnabled);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_EQ(GetInt(GL_FOG_MODE), GL_LINEAR);
    EXPECT_FLOAT_EQ(GetFloat(GL_FOG_START), 200);
    EXPECT_FLOAT_EQ(GetFloat(GL_FOG_END), 250);
    // Linear fog ignores the density, but the value is set all the same.
    EXPECT_FLOAT_EQ(GetFloat(GL_FOG_DENSITY), 0.035f);
    GLfloat fog[4];
    glGetFloatv(GL_FOG_COLOR, fog);
    EXPECT_FLOAT_EQ(fog[0], 0.25f);
    EXPECT_FLOAT_EQ(fog[2], 0.75f);
    // The fog takes red, green and blue from the clear colour, while its alpha becomes 0.
    EXPECT_FLOAT_EQ(fog[3], 0);

    scene->SetColor(0.1f, 0.2f, 0.3f, 1);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.1f);
    EXPECT_FLOAT_EQ(clear[3], 0) << "with fog on the update overrides the alpha";

    scene->SetFogRange(5, 5);
    EXPECT_FALSE(scene->fogEnabled);
    EXPECT_FALSE(glIsEnabled(GL_FOG));

    scene->SetFog(10, 20, 1, 0, 0);
    EXPECT_FALSE(glIsEnabled(GL_FOG)) << "SetFog only stores: applied at the next update";
    scene->UpdateFog();
    EXPECT_TRUE(glIsEnabled(GL_FOG));
}

TEST_F(SceneGL, StoppedSceneDrawsNothing)
{
    scene->StartOpenGL();
    scene->SetBackColor(0, 0, 1);
    // Clear draws and swaps even though the scene hasn't been started, which puts a known blue
    // frame in front.
    scene->Clear();
    EXPECT_EQ(FrontPixel(5, 5)[2], 255);
    // Green differs from the blue frame in front, so a render that wrongly ran would show in the
    // green channel.
    scene->SetBackColor(0, 1, 0);
    scene->Render();
    EXPECT_EQ(FrontPixel(5, 5)[1], 0) << "stopped: no clear and no swap";
    scene->Start();
    scene->Render();
    const auto px = FrontPixel(5, 5);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
}

TEST_F(SceneGL, FadeQuadCoversTheFrameAndSteps)
{
    util_SetClockHook(FakeClock);
    scene->StartOpenGL();
    scene->Start();
    // The arguments are the colour, the starting alpha and the change per step; a negative step
    // fades the quad out.
    scene->RenderTransition(1, 0, 0, 1, -0.05f);
    EXPECT_TRUE(scene->transitionActive);
    fakeNow = 100000;
    scene->Render();
    auto px = FrontPixel(64, 32);
    // Full red shows that the quad is drawn with alpha 1 before the step takes it to 0.95.
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_FLOAT_EQ(scene->transitionColor.alpha, 0.95f);
    EXPECT_EQ(scene->transitionLastStep, 100010);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    // Half of 255 is 127.5, hence 128 with a small tolerance. The frame is again drawn before its
    // step, so 0.5 is the alpha that counts.
    scene->transitionColor.alpha = 0.5f;
    fakeNow = 100100;
    scene->Render();
    px = FrontPixel(64, 32);
    EXPECT_NEAR(px[0], 128, 2) << "half-transparent red over black";
}

TEST_F(SceneGL, PacingDelayGrowsForFastFramesAndPacedTicksDrawNothing)
{
    util_SetClockHook(FakeClock);
    scene->StartOpenGL();
    scene->Start();
    scene->SetFPS(30);
    fakeNow = 200000;
    // The first frame comes long after the previous frame time, so the rate looks slow and the
    // delay stays 0.
    scene->Render();
    for (int i = 1; i <= 3; ++i) {
        fakeNow += 10;  // rate 100 > 30
        scene->Render();
    }
    // Each 10 ms frame adds one to the delay, which goes 0, 1, 2, 3. The 10 ms gap is longer than
    // these delays, so all three frames are drawn.
    EXPECT_EQ(scene->frameDelay, 3);
    EXPECT_EQ(scene->lastFrameTime, fakeNow);
    fakeNow += 1;  // inside the delay: paced, nothing changes
    // Only 1 ms has passed against a delay of 3, so the step returns 0 and leaves the delay alone.
    EXPECT_EQ(scene->RenderStep1(), 0);
    EXPECT_EQ(scene->frameDelay, 3);

    scene->SetFPS(3000);
    fakeNow += 100;
    scene->Render();
    // A wanted rate of 100 or more turns pacing off, so the delay doesn't grow again.
    EXPECT_EQ(scene->frameDelay, 0);
}

TEST_F(SceneGL, FirstFrameMeasuresZero)
{
    util_SetClockHook(FakeClock);
    scene->StartOpenGL();
    scene->Start();
    fakeNow = 300000;
    scene->Render();
    // No frame was counted before this one, so the period it closes has a rate of 0. The next
    // period starts at this frame's time.
    EXPECT_EQ(scene->measuredFps, 0);
    EXPECT_EQ(scene->lastFpsTime, 300000);
    EXPECT_FALSE(scene->matrixDirty) << "the frame captured the view";
}

TEST_F(SceneGL, StereoEyesUseTheirHalvesAndOffsets)
{
    scene->StartOpenGL();
    scene->cameraPos = {10, 0, -50};
    scene->PushRightPosition();
    // The frame is 128 wide, so the right eye starts at x = 64 and each eye gets a 64-wide half at
    // full height.
    EXPECT_EQ(scene->viewportRect[0], 64);
    EXPECT_EQ(scene->viewportRect[2], 64);
    EXPECT_EQ(scene->viewportRect[3], 64);
    const float right = scene->modelviewMatrix[12];
    scene->PushLeftPosition();
    EXPECT_EQ(scene->viewportRect[0], 0);
    EXPECT_EQ(scene->viewportRect[2], 64);
    const float left = scene->modelviewMatrix[12];
    EXPECT_GT(left, right) << "the left eye's translation has stereoLen added";

    // With stereoEye at 0 just the offset by stereoLen remains: 10 - 0.4 = 9.6 for the right eye
    // and 10 + 0.4 = 10.4 for the left.
    scene->stereoEye = 0;
    scene->PushRightPosition();
    EXPECT_NEAR(scene->modelviewMatrix[12], 10 - 0.4f, 1e-5);
    scene->PushLeftPosition();
    EXPECT_NEAR(scene->modelviewMatrix[12], 10 + 0.4f, 1e-5);
    // The eye positions store the matrix in the scene and clear the flag, unlike the standard
    // position.
    EXPECT_FALSE(scene->matrixDirty);
}

TEST_F(SceneGL, ViewTransformScalesRotatesThenTranslates)
{
    scene->StartOpenGL();
    // Unequal camera coordinates make the order visible: moving after the rotation instead of
    // before it would give 2, 4, 6 in the last column.
    scene->sceneScale = {2, 2, 2};
    scene->cameraRot = {0, 90, 0};
    scene->cameraPos = {1, 2, 3};
    scene->PushStandardPosition();
    const auto m = Matrix(GL_MODELVIEW_MATRIX);
    // S * Ry(90) * T: the translation (1, 2, 3) rotated to (3, 2, -1), then scaled.
    EXPECT_NEAR(m[12], 6, 1e-4);
    EXPECT_NEAR(m[13], 4, 1e-4);
    EXPECT_NEAR(m[14], -2, 1e-4);
    EXPECT_TRUE(scene->matrixDirty) << "the standard position captures nothing";
}

TEST_F(SceneGL, GeometryAndEffectsPassesRestoreState)
{
    scene->StartOpenGL();
    // Both modes have to put depth test, culling, blending and depth writes back as StartOpenGL
    // left them.
    for (int mode : {1, 5}) {
        scene->ShowGeometry(mode);
        scene->RenderGeometry();
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_TRUE);
    }
    scene->SetAlphaTest(0.5f);
    // This pass leaves blending on and counter-clockwise front faces, which differs from the start
    // state. Drawing that follows must not count on the values from StartOpenGL.
    scene->RenderEffects();
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(GetInt(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_TRUE);
}

// Run by CTest once per hidden extension (MESA_EXTENSION_OVERRIDE), and once with the full context.
TEST(ExtensionProbeOverride, Matches)
{
    GLTestContext gl(64, 64);
    ASSERT_TRUE(gl.ok()) << gl.error();
    cScene scene(nullptr, gl.context(), "/tmp/Probe.app");
    // Without the fixture the view size is still 0, so it is set by hand before the start.
    scene.viewWidth = 64;
    scene.viewHeight = 64;
    scene.compressionEnabled = true;
    // Unset means the run with the full context; then missing stays empty and the features are
    // expected to remain on.
    const char* hidden = std::getenv("VORASTA_EXPECT_MISSING");
    const std::string missing = hidden ? hidden + 1 : "";  // drop the leading '-'
    if (!missing.empty()) {
        // If the extension is still offered, the expectations below would make no sense, so the
        // test stops here.
        ASSERT_FALSE(scene.checkGLExtension(missing.c_str())) << "override not applied";
    }
    // The driver itself may lack this extension, so the expected value is asked for, not assumed.
    const bool compressionOffered = scene.checkGLExtension("GL_EXT_texture_compression_s3tc");
    scene.StartOpenGL();

    // Programs need both the vertex and the fragment extension. Losing either one turns them off,
    // and dot3 goes with them.
    const bool noPrograms = missing == "GL_ARB_vertex_program" || missing == "GL_ARB_fragment_program";
    EXPECT_EQ(scene.programsEnabled, !noPrograms);
    EXPECT_EQ(scene.multisampleEnabled, missing != "GL_ARB_multisample");
    EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE) == GL_TRUE, missing != "GL_ARB_multisample");
    EXPECT_EQ(scene.anisotropicEnabled, missing != "GL_EXT_texture_filter_anisotropic");
    // Without the extension the level drops to 0; otherwise the default of 2 stays.
    EXPECT_EQ(scene.anisotropyLevel, missing == "GL_EXT_texture_filter_anisotropic" ? 0 : 2);
    EXPECT_EQ(scene.compressionEnabled, compressionOffered);
    EXPECT_EQ(scene.dot3Enabled, !noPrograms);
    // The hidden name is the beginning of a longer one, so a prefix match would wrongly report it
    // as present.
    if (missing == "GL_ARB_fragment_program") {
        // The longer name stays offered; only whole names count.
        EXPECT_TRUE(scene.checkGLExtension("GL_ARB_fragment_program_shadow"));
    }
}

}  // namespace
