// The application: opens the main window with its view and runs the event loop and the render timer.
#pragma once

class GLView;
class SdlWindow;
struct WindowEvent;

// The main window's size when it opens, in pixels.
constexpr int kMainWindowWidth = 1024;
constexpr int kMainWindowHeight = 768;

class AppDelegate {
public:
    // Runs the named demo scene (GLView::SelectScene; null for the default) until the window is
    // closed; returns the process exit status.
    int Run(const char* bundlePath, const char* sceneName = nullptr);

    // Delivers one window event to the view; false when it asks the application to end.
    static bool Dispatch(GLView& view, const WindowEvent& event);
};
