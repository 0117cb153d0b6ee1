#include "shell/AppDelegate.h"

#include <cstdio>

#include "platform/SdlWindow.h"
#include "shell/GLView.h"
#include "shell/KeyCodes.h"

namespace {

constexpr int kLeftButton = 1;

}  // namespace

bool AppDelegate::Dispatch(GLView& view, const WindowEvent& event)
{
    switch (event.kind) {
    case WindowEventKind::quit:
        return false;
    case WindowEventKind::resize:
    case WindowEventKind::expose:
        view.DrawRect(event.width, event.height);
        break;
    case WindowEventKind::keyDown: {
        const int code = shell_MacKeyCode(event.scancode);
        if (code >= 0) view.KeyDown(code);
        break;
    }
    case WindowEventKind::mouseDown:
        if (event.button == kLeftButton) view.MouseDown(event.x, event.y);
        break;
    case WindowEventKind::mouseDrag:
        view.MouseDragged(event.x, event.y);
        break;
    case WindowEventKind::mouseUp:
        if (event.button == kLeftButton) view.MouseUp();
        break;
    case WindowEventKind::wheel:
        view.ScrollWheel(event.wheelDelta);
        break;
    case WindowEventKind::none:
        break;
    }
    return true;
}

int AppDelegate::Run(const char* bundlePath, const char* sceneName)
{
    // Window, view and scene live until the process ends: nothing is torn down or saved at quit.
    auto* window = new SdlWindow("Vorasta", kMainWindowWidth, kMainWindowHeight, true, false, true);
    if (!window->IsOpen()) {
        // Without a window there is nothing to draw into and no way to close the application.
        std::printf("Vorasta: cannot open the window: %s\n", window->Error());
        return 1;
    }
    auto* view = new GLView(*window, bundlePath);
    if (sceneName != nullptr) view->SelectScene(sceneName);
    int width = 0;
    int height = 0;
    window->DrawableSize(width, height);
    // The first display creates the scene stopped; the window's first draw starts it.
    view->DrawRect(width, height);
    view->DrawRect(width, height);
    for (;;) {
        WindowEvent event;
        while (window->PollEvent(event))
            if (!Dispatch(*view, event)) return 0;
        view->RenderTimer();
    }
}
