// The application shell: key translation, the display sequence, the start-up scene and one run end to end.
#include <gtest/gtest.h>

#include <FreeImage.h>
#include <SDL_scancode.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "platform/OffscreenContext.h"
#include "shell/AppDelegate.h"
#include "shell/GLView.h"
#include "shell/KeyCodes.h"
#include "tests/support/TempBundle.h"

namespace {

namespace fs = std::filesystem;

// The codes follow key positions rather than the alphabet: A, S, D and F are 0 to 3. The digits
// are not consecutive either, since 4 gives 21 and 5 gives 23, so the mapping has to be a table.
TEST(KeyCodes, MacVirtualCodesOfTheAnsiLayout)
{
    const struct {
        int scancode;
        int mac;
    } keys[] = {
        {SDL_SCANCODE_A, 0},      {SDL_SCANCODE_S, 1},       {SDL_SCANCODE_D, 2},       {SDL_SCANCODE_F, 3},
        {SDL_SCANCODE_G, 5},      {SDL_SCANCODE_C, 8},       {SDL_SCANCODE_I, 34},      {SDL_SCANCODE_1, 18},
        {SDL_SCANCODE_2, 19},     {SDL_SCANCODE_3, 20},      {SDL_SCANCODE_4, 21},      {SDL_SCANCODE_5, 23},
        {SDL_SCANCODE_LEFT, 123}, {SDL_SCANCODE_RIGHT, 124}, {SDL_SCANCODE_DOWN, 125},  {SDL_SCANCODE_UP, 126},
        {SDL_SCANCODE_SPACE, 49}, {SDL_SCANCODE_ESCAPE, 53}, {SDL_SCANCODE_RETURN, 36}, {SDL_SCANCODE_F1, 122},
    };
    for (const auto& k : keys) EXPECT_EQ(shell_MacKeyCode(k.scancode), k.mac) << "scancode " << k.scancode;
    // No key is reported as -1, because 0 is already the code of A.
    EXPECT_EQ(shell_MacKeyCode(SDL_SCANCODE_UNKNOWN), -1);
    // Lies beyond SDL's scancode range and must be turned away, not used as an index.
    EXPECT_EQ(shell_MacKeyCode(9999), -1);
}

// A bundle in a temporary folder whose data folder holds the shipped resources.
class ShellRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Overwriting is allowed because the bundle's data folder may already hold a file of the
        // same name.
        fs::copy(VORASTA_RESOURCES_DIR, bundle.Data(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        window = std::make_unique<OffscreenContext>(256, 192);
        // A fatal failure here keeps the view from being made on a closed window, and the test
        // body is skipped.
        ASSERT_TRUE(window->IsOpen()) << window->Error();
        view = std::make_unique<GLView>(*window, bundle.App().c_str());
    }

    void TearDown() override
    {
        // The view works on the window, so it goes first, while the context still exists.
        view.reset();
        window.reset();
    }

    // Declared before the window and the view, so the folder is removed after both are gone.
    TempBundle bundle{"shell", "Vorasta"};
    std::unique_ptr<OffscreenContext> window;
    std::unique_ptr<GLView> view;
};

TEST_F(ShellRun, FirstDisplayCreatesTheSceneStoppedAndTheSecondStartsIt)
{
    // Neither a key nor a timer tick may create the scene or touch the null pointer; only a
    // display does.
    view->KeyDown(3);  // before the first display: ignored
    view->RenderTimer();
    EXPECT_EQ(scene, nullptr);

    view->DrawRect(256, 192);
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->renderRunning);
    EXPECT_EQ(storedX, 256);
    EXPECT_EQ(scene->viewWidth, 256);
    EXPECT_EQ(scene->wantedFps, 3000);
    EXPECT_TRUE(scene->vsyncEnabled);
    view->RenderTimer();
    EXPECT_EQ(scene->measuredFps, 0);
    EXPECT_EQ(scene->lastFpsTime, 0) << "a stopped scene draws no frame";

    // Another size on purpose: the same call has to start the scene and pass the new size on.
    view->DrawRect(200, 100);
    EXPECT_TRUE(scene->renderRunning);
    EXPECT_EQ(scene->viewWidth, 200);
    EXPECT_EQ(scene->viewHeight, 100);
}

TEST_F(ShellRun, StartUpSceneRegistry)
{
    // One display only, so the scene is still stopped and the objects stand where they were
    // placed, not where physics has moved them.
    view->DrawRect(256, 192);
    // Three static bodies and 256 moving ones.
    EXPECT_EQ(scene->objCount, 259);
    EXPECT_EQ(scene->lightCount, 1);
    EXPECT_EQ(scene->objectMode, -2);
    EXPECT_FLOAT_EQ(scene->cameraPos.y, -2000);
    EXPECT_FLOAT_EQ(scene->cameraPos.z, -2000);
    EXPECT_FLOAT_EQ(scene->cameraRot.x, 40);
    EXPECT_FLOAT_EQ(scene->fovAngle, 45);
    EXPECT_FLOAT_EQ(scene->moveSpeed, 30);
    EXPECT_FLOAT_EQ(scene->clearColor.blue, 0.5f);
    for (int i = 0; i < 259; ++i) {
        const cObj* o = scene->objSlots[i];
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->active);
        EXPECT_FALSE(o->unlit);
        EXPECT_GT(o->subCount, 0) << "model of object " << i;
        ASSERT_NE(o->rigidBody, nullptr) << "body of object " << i;
        EXPECT_EQ(o->staticBody, i < 3);
        // The lower bounds are inclusive and the upper ones exclusive. Slots below 3 are the
        // static bodies and have no such range.
        if (i >= 3) {
            EXPECT_GE(o->position.y, 1);
            EXPECT_LT(o->position.y, 3300);
            EXPECT_GE(o->position.x, -500);
            EXPECT_LT(o->position.x, 600);
        }
    }
    EXPECT_TRUE(scene->lightSlots[0]->active);
}

TEST_F(ShellRun, KeysMouseAndWheelReachTheScene)
{
    view->DrawRect(256, 192);
    // The second display starts the scene, which the first leaves stopped.
    view->DrawRect(256, 192);
    view->KeyDown(3);
    EXPECT_TRUE(scene->showFps);
    EXPECT_EQ(scene->lastKeyCode, 3);

    scene->inputEnabled = 0;
    // Code 3 toggles the frame rate display, so a key that got through would turn it off again.
    view->KeyDown(3);
    EXPECT_TRUE(scene->showFps);
    EXPECT_EQ(scene->lastKeyCode, 3);
    scene->inputEnabled = 1;

    const float azimuth = scene->spinAzimuth;
    view->MouseDragged(50, 50);  // no press on the view: ignored
    EXPECT_FLOAT_EQ(scene->spinAzimuth, azimuth);
    view->MouseDown(10, 10);
    // Ten pixels to the right of the press lower the azimuth by 10.
    view->MouseDragged(20, 10);
    EXPECT_FLOAT_EQ(scene->spinAzimuth, azimuth - 10);
    view->MouseUp();
    // If the release were missed, moving from 20 to 40 would change the azimuth again.
    view->MouseDragged(40, 10);
    EXPECT_FLOAT_EQ(scene->spinAzimuth, azimuth - 10);

    view->ScrollWheel(1);
    EXPECT_GT(scene->spinDistance, 0);
}

// The result tells the caller whether to go on: false for quit, even before a scene exists, and
// true for an expose event, which carries the size for the first display.
TEST_F(ShellRun, DispatchEndsOnQuit)
{
    WindowEvent quit;
    quit.kind = WindowEventKind::quit;
    EXPECT_FALSE(AppDelegate::Dispatch(*view, quit));
    WindowEvent expose;
    expose.kind = WindowEventKind::expose;
    expose.width = 256;
    expose.height = 192;
    EXPECT_TRUE(AppDelegate::Dispatch(*view, expose));
    EXPECT_NE(scene, nullptr);
}

// The falling cubes drawn, the G key saves the frame: the picture shows background and lit cubes.
TEST_F(ShellRun, ScreenshotKeyShowsTheLitCubes)
{
    view->DrawRect(256, 192);
    view->DrawRect(256, 192);
    // Thirty frames give the cubes time to fall before the picture is taken.
    for (int i = 0; i < 30; ++i) view->RenderTimer();
    view->KeyDown(5);
    // A frame is drawn after the key press and before the file is looked for.
    view->RenderTimer();
    const fs::path shot = bundle.Data("screen1.png");
    ASSERT_TRUE(fs::exists(shot));

    FIBITMAP* image = FreeImage_Load(FIF_PNG, shot.c_str(), 0);
    ASSERT_NE(image, nullptr);
    // Three bytes per pixel whatever the PNG's depth, which the x * 3 below relies on. The result
    // is a separate image, so the loaded one can be released.
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(image);
    FreeImage_Unload(image);
    ASSERT_EQ(FreeImage_GetWidth(rgb), 256u);
    int background = 0;
    std::set<int> colours;
    for (unsigned y = 0; y < FreeImage_GetHeight(rgb); ++y) {
        const BYTE* row = FreeImage_GetScanLine(rgb, y);
        for (unsigned x = 0; x < 256; ++x) {
            // FreeImage's byte order depends on the platform, so the channels are picked through
            // its constants.
            const int r = row[x * 3 + FI_RGBA_RED];
            const int g = row[x * 3 + FI_RGBA_GREEN];
            const int b = row[x * 3 + FI_RGBA_BLUE];
            // The clear colour's blue of 0.5 gives 127.5 of 255, which may round either way; the
            // margin of 1 accepts 127 and 128.
            if (r == 0 && std::abs(g - 76) <= 1 && std::abs(b - 127) <= 1)
                ++background;
            else
                colours.insert((r << 16) | (g << 8) | b);
        }
    }
    FreeImage_Unload(rgb);
    // More than one full row of 256 pixels has to be background, and at least 2000 of the 49152
    // must be something else.
    EXPECT_GT(background, 256) << "the clear colour shows around the scene";
    EXPECT_LT(background, 256 * 192 - 2000) << "the floor and cubes cover part of the frame";
    EXPECT_GT(colours.size(), 50u) << "lit, textured and coloured cubes give many shades";

    view->KeyDown(5);
    view->RenderTimer();
    EXPECT_TRUE(fs::exists(bundle.Data("screen2.png")));
}

TEST_F(ShellRun, EachScreenshotKeyPressWritesItsOwnFile)
{
    view->DrawRect(256, 192);
    view->DrawRect(256, 192);
    view->RenderTimer();
    // All three presses come before the next frame, so they must be counted; a single flag would
    // leave one file.
    for (int press = 0; press < 3; ++press) view->KeyDown(5);
    view->RenderTimer();
    for (const char* name : {"screen1.png", "screen2.png", "screen3.png"})
        EXPECT_TRUE(fs::exists(bundle.Data(name))) << name;
    EXPECT_FALSE(fs::exists(bundle.Data("screen4.png")));
    // One more frame without a press shows that the requests do not carry over.
    view->RenderTimer();
    EXPECT_FALSE(fs::exists(bundle.Data("screen4.png"))) << "the presses are used up";
}

// A data folder without the start-up scene's files: one line names each missing file and the folder, and the
// scene is built all the same, of empty objects.
TEST_F(ShellRun, MissingStartUpResourcesAreNamedOnceEach)
{
    // Emptied before the first display, because that is when the start-up scene is loaded.
    bundle.Clear();
    ::testing::internal::CaptureStdout();
    view->DrawRect(256, 192);
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->objCount, 259);
    EXPECT_EQ(scene->objSlots[0]->subCount, 0);
    // The quotes are part of the search, so the same word inside a path does not count.
    for (const char* name : {"\"Plain\"", "\"floor\"", "\"cube\""}) {
        const size_t at = log.find(name);
        ASSERT_NE(at, std::string::npos) << name << " in:\n" << log;
        EXPECT_EQ(log.find(name, at + 1), std::string::npos) << name << " named twice";
        const size_t lineEnd = log.find('\n', at);
        // Cuts out the line around the match: with newlines at 40 and 90 it starts at 41 and is 49
        // long. On the first line rfind gives npos, and npos + 1 wraps to 0, so the line starts at
        // the beginning of the log.
        const std::string line = log.substr(log.rfind('\n', at) + 1, lineEnd - log.rfind('\n', at) - 1);
        EXPECT_NE(line.find(bundle.Data()), std::string::npos) << line;
    }
    view->DrawRect(256, 192);
    view->RenderTimer();
    // This value stays 0 while the scene is stopped, so a change proves that a frame ran.
    EXPECT_NE(scene->lastFpsTime, 0) << "the empty scene still draws";
}

// The counterpart with the full data folder from SetUp: the first display must print no message
// about the start-up scene.
TEST_F(ShellRun, ShippedResourcesAreNotReported)
{
    ::testing::internal::CaptureStdout();
    view->DrawRect(256, 192);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("start-up scene"), std::string::npos) << log;
}

}  // namespace
