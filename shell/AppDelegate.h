// The application: opens the main window with its view and runs the event loop and the render timer.
#pragma once

class GLView;
class SdlWindow;
struct WindowEvent;

class AppDelegate {
public:
    // Runs until the window is closed; returns the process exit status.
    int Run(const char* bundlePath);

    // Delivers one window event to the view; false when it asks the application to end.
    static bool Dispatch(GLView& view, const WindowEvent& event);
};
