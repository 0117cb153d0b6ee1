/*
 * Draws single frames of a started scene against a clock that moves only when a test moves it,
 * then reads the result from the back buffer. SetUp starts the scene once the base fixture has
 * built it, and a test then calls Frame before Pixel or CountOther, which read whatever was drawn
 * last. The clock value is static and shared by every fixture, so SetUp sets it back to 100000 for
 * each test.
 */
#include "tests/support/EffectFrameTest.h"

#include <FreeImage.h>

#include <cstdlib>
#include <ostream>
#include <vector>

#include "engine/util.h"

int64_t EffectFrameTest::now = 100000;

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

::testing::AssertionResult Near(const Rgb& got, const Rgb& want, int tolerance)
{
    // The bound is inclusive: with tolerance 3 and 255 wanted, 252 passes and 251 fails.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

EffectFrameTest::EffectFrameTest(const char* tag, int viewSide) : GLSceneTest(tag, viewSide, viewSide), side(viewSide)
{
}

void EffectFrameTest::SetUp()
{
    now = 100000;
    // The plus turns the lambda into a plain function pointer. That works only without captures,
    // which is why the clock value is a static member.
    util_SetClockHook(+[] { return now; });
    GLSceneTest::SetUp();
    // A fatal failure in the base only returns from its own SetUp, so without this check the scene
    // would be used half set up.
    if (HasFatalFailure()) return;
    StartScene();
}

void EffectFrameTest::StartScene()
{
    scene->StartOpenGL();
    scene->Start();
    white = SolidTexture("white", {255, 255, 255});
}

void EffectFrameTest::TearDown()
{
    // The fake clock stays in place until the base is done, so teardown never sees time jump.
    GLSceneTest::TearDown();
    util_SetClockHook(nullptr);
}

void EffectFrameTest::WriteImage(const std::string& name, Rgb colour, int imageSide)
{
    FIBITMAP* dib = FreeImage_Allocate(imageSide, imageSide, 24);
    ASSERT_NE(dib, nullptr);
    RGBQUAD texel{};
    texel.rgbRed = static_cast<BYTE>(colour.r);
    texel.rgbGreen = static_cast<BYTE>(colour.g);
    texel.rgbBlue = static_cast<BYTE>(colour.b);
    for (int y = 0; y < imageSide; ++y)
        for (int x = 0; x < imageSide; ++x)
            FreeImage_SetPixelColor(dib, static_cast<unsigned>(x), static_cast<unsigned>(y), &texel);
    const bool saved = FreeImage_Save(FIF_PNG, dib, bundle.Data(name + ".png").c_str(), 0);
    // Released before the assertion, which returns from the function on failure and would leak the
    // bitmap.
    FreeImage_Unload(dib);
    ASSERT_TRUE(saved) << name;
}

int EffectFrameTest::SolidTexture(const std::string& name, Rgb colour)
{
    WriteImage(name, colour);
    // The bare name goes in here, although WriteImage added ".png" to the file.
    const int handle = scene->LoadTexture(name.c_str(), GL_CLAMP, false);
    EXPECT_GT(handle, 0) << name;
    return handle;
}

void EffectFrameTest::Frame(Rgb background)
{
    glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->triangleCount = 0;
    scene->RenderStep2();
}

Rgb EffectFrameTest::Pixel(int x, int y)
{
    const std::vector<uint8_t> p = gl->ReadPixels(x, y, 1, 1, GL_BACK);
    return {p[0], p[1], p[2]};
}

int EffectFrameTest::CountOther(Rgb colour, int tolerance)
{
    const std::vector<uint8_t> p = gl->ReadPixels(0, 0, side, side, GL_BACK);
    int count = 0;
    // Four bytes per pixel, alpha ignored: a 64 x 64 view gives 16384 bytes and 4096 comparisons.
    for (size_t i = 0; i < p.size(); i += 4)
        if (!Near({p[i], p[i + 1], p[i + 2]}, colour, tolerance)) ++count;
    return count;
}
