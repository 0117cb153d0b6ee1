// An SDL2 window owning a double-buffered OpenGL compatibility context and its event queue.
#pragma once

#include "platform/GLContext.h"

#include <string>

struct SDL_Window;
union SDL_Event;

enum class WindowEventKind { none, quit, resize, expose, keyDown, mouseDown, mouseUp, mouseDrag, wheel };

// One input or window event in the engine's terms: positions are drawable pixels with y
// growing upwards from the bottom row, as the scene's view coordinates are.
struct WindowEvent {
    WindowEventKind kind = WindowEventKind::none;
    int x = 0;
    int y = 0;
    int width = 0;  // drawable size, for resize and expose
    int height = 0;
    int button = 0;  // 1 left, 2 middle, 3 right
    float wheelDelta = 0.0f;
    int scancode = 0;     // SDL scancode, for keyDown
    bool repeat = false;  // keyDown produced by auto-repeat
};

// Created, used and destroyed on the main thread, like every GL operation.
class SdlWindow : public GLContext {
public:
    SdlWindow(const char* title, int width, int height, bool resizable, bool hidden, bool multisample);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    bool IsOpen() const { return context != nullptr; }
    // Why creation failed; empty while open.
    const char* Error() const { return error.c_str(); }
    // Whether the 4-sample request was granted (false after the fallback).
    bool Multisampled() const { return multisampled; }

    void MakeCurrent() override;
    void SwapBuffers() override;
    void SetSwapInterval(int interval) override;

    // Zero size while closed.
    void DrawableSize(int& width, int& height) const;
    // Desktop-sized full screen; false when the window system refuses.
    bool SetFullScreen(bool on);
    bool IsFullScreen() const;

    // The next event for this window, skipping events the engine has no use for. False ends one
    // pass over the queue: events that arrive during a pass wait for the next one.
    bool PollEvent(WindowEvent& event);

protected:
    enum class Display { screen, offscreen };
    SdlWindow(Display display, const char* title, int width, int height, unsigned flags, bool multisample);

private:
    bool AcquireVideo(Display display);
    bool Open(const char* title, int width, int height, unsigned flags, bool multisample);
    void Close();
    bool Translate(const SDL_Event& in, WindowEvent& out) const;
    void ToViewPoint(int windowX, int windowY, WindowEvent& out) const;

    SDL_Window* window = nullptr;
    void* context = nullptr;
    unsigned windowId = 0;
    bool videoHeld = false;
    bool multisampled = false;
    std::string error;
};
