// Renders a demo scene (the start-up scene unless another is named) through the application's own view on an
// offscreen context the size of the application's window and saves a frame with the screenshot key as the PNG
// named on the command line (default: docs/demo.png): the falling cubes once they have come down onto the
// floor, any other scene two seconds in. The scene's clock is stepped by one frame of the simulation per tick,
// so things move as they do on screen however slowly the frames are drawn.
//
// Build with the VORASTA_BUILD_TOOLS option; run from the source folder:
//     make_demo_picture [output.png [cubes | scattering | shadowmap | clock]]
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "platform/OffscreenContext.h"
#include "shell/AppDelegate.h"
#include "shell/GLView.h"
#include "tests/support/TempBundle.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenshotKey = 5;
constexpr int64_t kFrameMs = 17;
constexpr int kMaxFrames = 60 * 60;
constexpr int kOtherSceneFrames = 120;
// The cubes bounce without losing energy, so they never come to rest: they count as down once no more than
// one in twenty is still higher than a cube lying on the floor bounces.
constexpr float kFloorZone = 200;
constexpr int kAirborneShare = 20;

int64_t fakeNow = 100000;

int64_t FakeClock()
{
    return fakeNow;
}

bool CubesAreDown(const cScene& s)
{
    int cubes = 0;
    int airborne = 0;
    for (int i = 0; i < s.objCount; ++i) {
        const cObj* obj = s.objSlots[i];
        if (!obj || !obj->rigidBody || obj->staticBody) continue;
        ++cubes;
        if (obj->rigidBody->getWorldTransform().getOrigin().y() > kFloorZone) ++airborne;
    }
    return cubes > 0 && airborne * kAirborneShare <= cubes;
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path output = argc > 1 ? argv[1] : "docs/demo.png";
    const char* sceneName = argc > 2 ? argv[2] : "cubes";
    if (!GLView::IsScene(sceneName)) {
        std::fprintf(stderr, "make_demo_picture: the scenes are %s\n", GLView::SceneNames());
        return 1;
    }
    const bool cubes = std::string_view(sceneName) == "cubes";
    const TempBundle bundle("demo-picture", "Vorasta");
    fs::copy(VORASTA_RESOURCES_DIR, bundle.Data(), fs::copy_options::recursive);
    fs::remove_all(bundle.Data("tools"));

    OffscreenContext window(kMainWindowWidth, kMainWindowHeight, true);
    if (!window.IsOpen()) {
        std::fprintf(stderr, "make_demo_picture: no offscreen context: %s\n", window.Error());
        return 1;
    }
    window.MakeCurrent();
    util_SetClockHook(FakeClock);
    GLView view(window, bundle.App().c_str());
    view.SelectScene(sceneName);
    view.DrawRect(kMainWindowWidth, kMainWindowHeight);
    view.DrawRect(kMainWindowWidth, kMainWindowHeight);
    int frame = 0;
    for (; cubes ? frame < kMaxFrames && !CubesAreDown(*scene) : frame < kOtherSceneFrames; ++frame) {
        fakeNow += kFrameMs;
        view.RenderTimer();
    }
    view.KeyDown(kScreenshotKey);
    fakeNow += kFrameMs;
    view.RenderTimer();
    util_SetClockHook(nullptr);

    const fs::path shot = bundle.Data("screen1.png");
    std::error_code error;
    if (!output.parent_path().empty()) fs::create_directories(output.parent_path(), error);
    if (!fs::exists(shot) || !fs::copy_file(shot, output, fs::copy_options::overwrite_existing, error)) {
        std::fprintf(stderr, "make_demo_picture: could not write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: the scene \"%s\" %.1f s after the start\n", output.c_str(), sceneName,
                (frame + 1) * kFrameMs / 1000.0);
    return 0;
}
