// The shell's start-up scene for benchmarks: the shipped resources in a temporary bundle, a window of the
// application's size, the view's first displays and the filtering of the scene's textures.
#pragma once

#include <memory>

#include "platform/OffscreenContext.h"
#include "shell/AppDelegate.h"
#include "shell/GLView.h"

class cScene;

constexpr int kStartUpWidth = kMainWindowWidth;
constexpr int kStartUpHeight = kMainWindowHeight;

// A bundle in a temporary folder whose data folder holds the shipped resources, removed at exit.
const char* StartUpBundle();

// The application's window as an offscreen context, made current: same size and sample request, no display.
std::unique_ptr<OffscreenContext> StartUpWindow();

// The first display builds the scene, the second starts it; swaps never wait for a retrace.
void StartUpDisplay(GLView& view);

// Mesa's llvmpipe (22.3) can spend seconds filtering one small box seen almost edge-on with the scene's
// anisotropy of 2; a maximum of 1 keeps trilinear filtering and takes that driver stall out of a comparison.
void SetAnisotropy(const cScene& s, float level);

// The shell's start-up scene, started and warmed up, its textures filtered with the given maximum anisotropy.
struct StartUp {
    explicit StartUp(int anisotropy);
    ~StartUp();
    StartUp(const StartUp&) = delete;
    StartUp& operator=(const StartUp&) = delete;
    bool Ok() const;
    // One tick of the view's timer, finished.
    void Frame();

    std::unique_ptr<OffscreenContext> window;
    std::unique_ptr<GLView> view;
};
