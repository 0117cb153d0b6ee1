/*
 * Opens an SDL window with its GL context and turns SDL's events into the engine's own.
 * Construction first acquires the video subsystem, then creates window and context, trying once
 * more without multisampling if that was asked for and failed. A failure at any stage leaves the
 * context null and a message in the error string, and the drawing calls then do nothing. While
 * open, PollEvent drains SDL's queue through Translate, which filters by window id and converts
 * mouse positions to bottom-up drawable pixels. The video driver is shared by the windows of the
 * process and chosen when video first starts.
 */
#include "platform/SdlWindow.h"

#include <SDL.h>

namespace {

void SetContextAttributes(bool multisample)
{
    // SDL keeps these attributes globally, so values from an earlier window or a failed attempt
    // would otherwise carry over.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The engine relies on the fixed-function pipeline: never a core profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? 4 : 0);
}

// Buttons beyond the three named ones keep SDL's number, so the first side button is reported as
// 4.
int ButtonNumber(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_RIGHT:
        return 3;
    default:
        return sdlButton;
    }
}

// The lowest-numbered button held during a drag.
int HeldButton(Uint32 state)
{
    // SDL_BUTTON(b) is the mask bit 1 << (b - 1). With left and right both held the state is 1 + 4
    // = 5, and the loop returns at b = 1, the left button.
    for (int b = 1; b <= 5; ++b) {
        if (state & SDL_BUTTON(b)) return ButtonNumber(static_cast<Uint8>(b));
    }
    return 0;
}

// Events that carry a window id; others (quit) concern the whole application.
Uint32 EventWindowId(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT:
        return e.window.windowID;
    case SDL_KEYDOWN:
        return e.key.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return e.button.windowID;
    case SDL_MOUSEMOTION:
        return e.motion.windowID;
    case SDL_MOUSEWHEEL:
        return e.wheel.windowID;
    default:
        // SDL never gives a window the id 0, so Translate can take it as "not tied to a window".
        return 0;
    }
}

// Without any display SDL quietly picks a driver that shows nothing; a window asked for the screen
// must then fail rather than run invisibly. A driver the user chose explicitly is honoured.
bool FellBackToNoDisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    return invisible && SDL_getenv("SDL_VIDEODRIVER") == nullptr;
}

}  // namespace

SdlWindow::SdlWindow(const char* title, int width, int height, bool resizable, bool hidden, bool multisample)
    : SdlWindow(Display::screen, title, width, height,
                (resizable ? Uint32{SDL_WINDOW_RESIZABLE} : 0u) | (hidden ? Uint32{SDL_WINDOW_HIDDEN} : 0u),
                multisample)
{
}

SdlWindow::SdlWindow(Display display, const char* title, int width, int height, unsigned flags, bool multisample)
{
    // Checked before video is touched, so a bad size leaves nothing to release.
    if (width <= 0 || height <= 0) {
        error = "window size must be positive";
        return;
    }
    if (!AcquireVideo(display)) return;
    const char* name = title ? title : "";
    // Open cleans up its own window when it fails, so the Close below only has the hold on video
    // to give back. The error kept is that of the last attempt.
    if (Open(name, width, height, flags, multisample)) return;
    // A context without multisampling beats none at all.
    if (!multisample || !Open(name, width, height, flags, false)) Close();
}

SdlWindow::~SdlWindow()
{
    Close();
}

bool SdlWindow::AcquireVideo(Display display)
{
    // The driver is chosen once, when video starts; later windows share it.
    const bool starting = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    if (starting) {
        // SDL reads the hint while video initialises, so it has to be settled before the init
        // call. The reset drops an "offscreen" hint left behind by an earlier start that failed.
        if (display == Display::offscreen)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        else
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    if (display == Display::screen && starting && FellBackToNoDisplay()) {
        // videoHeld is still false, so Close would not give this reference back.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY reaches one)";
        return false;
    }
    // Unloading the GL library with the last window terminates EGL, and Mesa then unloads its
    // driver: reloading per context is slow and hides the driver's exit-time allocations from
    // leak checkers. So the first start keeps video and the GL library loaded for the process.
    if (starting) {
        // SDL counts subsystem starts. The first window takes two and its Close returns one, so
        // the count never falls to zero through closing windows, and a later window finds video
        // already running.
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_LoadLibrary(nullptr);
    }
    videoHeld = true;
    return true;
}

bool SdlWindow::Open(const char* title, int width, int height, unsigned flags, bool multisample)
{
    // SDL picks the window's pixel format from these attributes, so they must be set before the
    // window is created.
    SetContextAttributes(multisample);
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              flags | SDL_WINDOW_OPENGL);
    if (window) context = SDL_GL_CreateContext(window);
    if (!context) {
        // The message is copied before the window is destroyed, since further SDL calls may
        // replace it.
        error = SDL_GetError();
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    int samples = 0;
    // Asks what the new context, which SDL has just made current, really got: a driver may grant
    // fewer samples than requested, and 0 or 1 means no multisampling.
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    multisampled = multisample && samples > 1;
    windowId = SDL_GetWindowID(window);
    // Wipes the message of a failed multisampled attempt, so that Error is empty for an open
    // window.
    error.clear();
    return true;
}

void SdlWindow::Close()
{
    // The context goes before its window, and both before the video reference they depend on.
    // Clearing the members makes a second Close harmless, as happens when the constructor has
    // already closed a failed window.
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
    if (videoHeld) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoHeld = false;
}

void SdlWindow::MakeCurrent()
{
    if (context) SDL_GL_MakeCurrent(window, context);
}

void SdlWindow::SwapBuffers()
{
    if (context) SDL_GL_SwapWindow(window);
}

void SdlWindow::SetSwapInterval(int interval)
{
    if (context) SDL_GL_SetSwapInterval(interval);
}

void SdlWindow::DrawableSize(int& width, int& height) const
{
    width = 0;
    height = 0;
    if (window) SDL_GL_GetDrawableSize(window, &width, &height);
}

bool SdlWindow::SetFullScreen(bool on)
{
    return window && SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool SdlWindow::IsFullScreen() const
{
    // The desktop flag includes the plain full-screen bit, so either kind of full screen counts.
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

bool SdlWindow::PollEvent(WindowEvent& event)
{
    if (!window) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // An event that Translate refuses has already left the queue, and the loop moves on to the
        // next.
        if (Translate(e, event)) return true;
    }
    return false;
}

void SdlWindow::ToViewPoint(int windowX, int windowY, WindowEvent& out) const
{
    int windowW = 0, windowH = 0, drawW = 0, drawH = 0;
    SDL_GetWindowSize(window, &windowW, &windowH);
    DrawableSize(drawW, drawH);
    // Mouse positions come in window points; a high-density drawable has more pixels.
    const long px = windowW > 0 ? static_cast<long>(windowX) * drawW / windowW : windowX;
    const long py = windowH > 0 ? static_cast<long>(windowY) * drawH / windowH : windowY;
    out.x = static_cast<int>(px);
    // Row 0 is the top in SDL and the bottom in the scene. In an 800x600 window with a 1600x1200
    // drawable, the point (100, 50) scales to (200, 100) and becomes (200, 1099).
    out.y = static_cast<int>(drawH - 1 - py);
}

bool SdlWindow::Translate(const SDL_Event& e, WindowEvent& out) const
{
    const Uint32 id = EventWindowId(e);
    if (id != 0 && id != windowId) return false;
    // Clears what the caller's previous event left, so fields that a kind does not use read as
    // zero.
    out = WindowEvent{};
    switch (e.type) {
    case SDL_QUIT:
        out.kind = WindowEventKind::quit;
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            out.kind = WindowEventKind::quit;
        else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            out.kind = WindowEventKind::resize;
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
            out.kind = WindowEventKind::expose;
        else
            return false;
        // The event's own numbers are in window points, so the size is asked for again in pixels.
        DrawableSize(out.width, out.height);
        return true;
    case SDL_KEYDOWN:
        out.kind = WindowEventKind::keyDown;
        // A scancode names the physical key, whatever the keyboard layout.
        out.scancode = e.key.keysym.scancode;
        out.repeat = e.key.repeat != 0;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::mouseDown : WindowEventKind::mouseUp;
        out.button = ButtonNumber(e.button.button);
        ToViewPoint(e.button.x, e.button.y, out);
        return true;
    case SDL_MOUSEMOTION:
        // Plain hovering means nothing to the scene; only drags do.
        if (e.motion.state == 0) return false;
        out.kind = WindowEventKind::mouseDrag;
        out.button = HeldButton(e.motion.state);
        ToViewPoint(e.motion.x, e.motion.y, out);
        return true;
    case SDL_MOUSEWHEEL:
        out.kind = WindowEventKind::wheel;
        // A flipped wheel reports the opposite sign, so it is negated to keep one meaning: a
        // flipped -0.5 becomes 0.5. preciseY keeps the fractions of smooth scrolling.
        out.wheelDelta = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
        return true;
    default:
        return false;
    }
}
