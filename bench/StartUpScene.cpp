/*
 * Opens the window, displays the view twice so that the global scene exists and runs, adjusts its
 * texture filtering and draws warm-up frames. If the window can't be opened, the view stays null.
 * Ok reports this and must be checked before Frame.
 */
#include "bench/StartUpScene.h"

#include <epoxy/gl.h>

#include <filesystem>

#include "engine/cScene.h"
#include "platform/OffscreenContext.h"
#include "shell/GLView.h"
#include "tests/support/TempBundle.h"

namespace {

// Lets the first shader variants compile and the cubes leave their start positions before timing.
constexpr int kWarmUpFrames = 60;

}  // namespace

const char* StartUpBundle()
{
    namespace fs = std::filesystem;
    static const TempBundle bundle("bench-startup", "Vorasta");
    // The comma gives the void copy a value, so the static's initialiser copies the resources once
    // per process, on the first call.
    static const bool copied = (fs::copy(VORASTA_RESOURCES_DIR, bundle.Data(), fs::copy_options::recursive), true);
    (void)copied;
    return bundle.App().c_str();
}

std::unique_ptr<OffscreenContext> StartUpWindow()
{
    auto window = std::make_unique<OffscreenContext>(kStartUpWidth, kStartUpHeight, true);
    window->MakeCurrent();
    return window;
}

void StartUpDisplay(GLView& view)
{
    view.DrawRect(kStartUpWidth, kStartUpHeight);
    // The global scene exists only after the first display, so this can't come earlier.
    scene->SetVSync(0);
    view.DrawRect(kStartUpWidth, kStartUpHeight);
}

void SetAnisotropy(const cScene& s, float level)
{
    for (const TexSlot& slot : s.texSlots) {
        if (!slot.inUse || slot.texId == 0) continue;
        glBindTexture(GL_TEXTURE_2D, slot.texId);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
    }
}

StartUp::StartUp(int anisotropy) : window(StartUpWindow())
{
    if (!window->IsOpen()) return;
    view = std::make_unique<GLView>(*window, StartUpBundle());
    StartUpDisplay(*view);
    if (anisotropy != scene->anisotropyLevel) SetAnisotropy(*scene, static_cast<float>(anisotropy));
    for (int i = 0; i < kWarmUpFrames; ++i) Frame();
}

StartUp::~StartUp()
{
    // The view was built on the window, so it goes first.
    view.reset();
    window.reset();
}

bool StartUp::Ok() const
{
    return view && scene && scene->objCount > 0;
}

void StartUp::Frame()
{
    view->RenderTimer();
    glFinish();
}
