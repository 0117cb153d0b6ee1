// Tests of the platform layer: offscreen GL contexts, window events, threads, bundle path, message box.
#include "platform/BundlePath.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenContext.h"
#include "platform/Thread.h"
#include "tests/support/GLTestContext.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Channels stand in the same order as the four bytes per pixel that ReadPixels returns. The value
// 255 is full intensity, and ClearTo scales it to GL's 0 to 1 range.
struct Rgba {
    uint8_t r, g, b, a;
};

// Compares red, green and blue and passes over alpha, so a wanted alpha matters to ClearTo but not
// here. The ASSERT macros return from this function alone: after a mismatch the calling test
// carries on, and a bad frame gives one message instead of one per pixel.
void ExpectAllPixels(const std::vector<uint8_t>& pixels, Rgba want)
{
    // An empty read would run the loop zero times and pass unnoticed, so it has to fail here.
    ASSERT_FALSE(pixels.empty());
    // The loop reads i + 1 and i + 2 without a bounds check, which holds up when the size is a
    // multiple of four.
    ASSERT_EQ(pixels.size() % 4, 0u);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i], want.r) << "pixel " << i / 4;
        ASSERT_EQ(pixels[i + 1], want.g) << "pixel " << i / 4;
        ASSERT_EQ(pixels[i + 2], want.b) << "pixel " << i / 4;
    }
}

// Dividing by 255 lets an 8-bit colour survive the trip through the frame buffer: 40 becomes about
// 0.157, which an 8-bit channel stores as 40 again. That is why the tests can compare exactly.
void ClearTo(Rgba c)
{
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Restores an environment variable on scope exit.
class EnvGuard {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the guard. The callers
    // here pass string literals.
    explicit EnvGuard(const char* name) : name(name)
    {
        // The value is copied before unsetenv, because the pointer from getenv belongs to the
        // environment and may be invalid once the variable is removed.
        if (const char* value = std::getenv(name)) saved = value;
        unsetenv(name);
    }
    ~EnvGuard()
    {
        // A variable that was unset at the start has nothing to put back, so it is left as it is
        // on exit.
        if (saved) setenv(name, saved->c_str(), 1);
    }

private:
    const char* name;
    // Empty optional means the variable was not set; an engaged optional with an empty string
    // means it was set to nothing. The two are restored differently.
    std::optional<std::string> saved;
};

}  // namespace

// ---- GL contexts -------------------------------------------------------------------------

class OffscreenGL : public GLTest {};

// epoxy_gl_version gives ten times the major version plus the minor, so 2.1 is 21 and 3.2 is 32.
TEST_F(OffscreenGL, GivesCompatibilityContextOfAtLeast21)
{
    EXPECT_GE(epoxy_gl_version(), 21);
    // Profiles came with GL 3.2. On an older context the profile query would raise GL_INVALID_ENUM
    // and trip the error check at the end.
    if (epoxy_gl_version() >= 32) {
        GLint mask = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        EXPECT_NE(mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, 0);
        EXPECT_EQ(mask & GL_CONTEXT_CORE_PROFILE_BIT, 0);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The match is exact on purpose of the check: a deeper buffer, such as 32 bits of depth, fails
// just as a 16-bit one does.
TEST_F(OffscreenGL, HasDepth24AndStencil8)
{
    GLint depth = 0, stencil = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(stencil, 8);
}

// With both matrices at identity the vertices are already clip coordinates, so -1 to 1 fills the
// viewport. The black clear first makes a pixel the quad missed show up as a mismatch. Matrix
// stacks and glBegin exist in a compatibility context but not in a core one.
TEST_F(OffscreenGL, FixedFunctionQuadDraws)
{
    ClearTo({0, 0, 0, 255});
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3ub(200, 40, 90);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Nothing has been swapped yet, so the quad is still in the back buffer.
    ExpectAllPixels(gl->ReadPixels(0, 0, gl->width(), gl->height(), GL_BACK), {200, 40, 90, 255});
}

// Four different colours in a row catch a front buffer that lags a frame, since it would still
// hold the previous colour. The clear is repeated per round because the back buffer's contents are
// not defined after a swap.
TEST_F(OffscreenGL, SwappedFrameIsReadFromFront)
{
    const Rgba colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {10, 20, 250, 255}, {128, 64, 32, 255}};
    for (const Rgba& c : colours) {
        ClearTo(c);
        gl->context()->SwapBuffers();
        ExpectAllPixels(gl->ReadPixels(0, 0, gl->width(), gl->height(), GL_FRONT), c);
    }
}

// Draws 255 full-view rectangles that add one each, so the stencil ends at 255. GL_INCR stops at
// the largest value the buffer can hold: with 4 bits the count would stick at 15.
TEST_F(OffscreenGL, StencilCountsAllEightBits)
{
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xff);
    // The three operations are for stencil fail, depth fail and pass. Incrementing in each case
    // makes the count independent of the depth test.
    glStencilOp(GL_INCR, GL_INCR, GL_INCR);
    // With colour writes off the rectangles touch the stencil but not the picture. The mask must
    // be opened again afterwards, because it also applies to glClear.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    for (int i = 0; i < 255; ++i) glRecti(-1, -1, 1, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLubyte value = 0;
    // A single one-byte pixel has no row padding to worry about, so the pack alignment does not
    // matter for this read.
    glReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &value);
    EXPECT_EQ(value, 255);
    glDisable(GL_STENCIL_TEST);
}

// Making a context current a second time and changing the swap interval must leave it able to
// answer, draw and swap. SetSwapInterval's outcome is not looked at, so an interval the driver
// refuses is no failure as long as no GL error remains.
TEST_F(OffscreenGL, MakeCurrentTwiceAndSwapIntervalKeepContextUsable)
{
    GLContext* context = gl->context();
    ASSERT_NE(context, nullptr);
    context->MakeCurrent();
    context->MakeCurrent();
    for (int interval : {1, 0, -1, 1}) context->SetSwapInterval(interval);
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    ClearTo({1, 2, 3, 255});
    context->SwapBuffers();
    ExpectAllPixels(gl->ReadPixels(0, 0, 4, 4, GL_FRONT), {1, 2, 3, 255});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Sets a pack state that would spoil a plain glReadPixels: with a row length of 100 the rows would
// start 400 bytes apart, while the 3 x 3 result holds 36 bytes in total. ReadPixels therefore has
// to set its own values for the read and put the caller's back.
TEST_F(OffscreenGL, ReadPixelsLeavesPackStateAlone)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 100);
    // The read buffer is set to the opposite of the one requested below. The colour is in the back
    // buffer and was not swapped, so ReadPixels must switch to GL_BACK and then return to
    // GL_FRONT.
    glReadBuffer(GL_FRONT);
    ClearTo({9, 8, 7, 255});
    const std::vector<uint8_t> pixels = gl->ReadPixels(0, 0, 3, 3, GL_BACK);
    EXPECT_EQ(pixels.size(), 3u * 3u * 4u);
    ExpectAllPixels(pixels, {9, 8, 7, 255});
    GLint alignment = 0, rowLength = 0, readBuffer = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(rowLength, 100);
    EXPECT_EQ(readBuffer, GL_FRONT);
}

TEST_F(OffscreenGL, ReadPixelsOfEmptyRectangleIsEmpty)
{
    // Rows are x, y, width and height. Zero and negative extents both count as empty, which keeps
    // a negative product from becoming a huge buffer size.
    const int rects[][4] = {{0, 0, 0, 4}, {0, 0, 4, 0}, {0, 0, -3, 4}, {0, 0, 4, -1}};
    for (const auto& r : rects) EXPECT_TRUE(gl->ReadPixels(r[0], r[1], r[2], r[3], GL_BACK).empty());
}

// The context of one round is destroyed at the end of the loop body, before the next is made. The
// colour is built from the size, so neighbouring rounds differ: 64 x 64 clears to (64, 64, 77) and
// 128 x 32 to (128, 32, 77). A size above 255 would not fit in the channel.
TEST(OffscreenContextLife, ContextsCanBeMadeOneAfterAnother)
{
    const int sizes[][2] = {{64, 64}, {128, 32}, {17, 91}, {64, 64}};
    for (const auto& size : sizes) {
        GLTestContext gl(size[0], size[1]);
        ASSERT_TRUE(gl.ok()) << gl.error();
        const Rgba c{static_cast<uint8_t>(size[0]), static_cast<uint8_t>(size[1]), 77, 255};
        ClearTo(c);
        gl.context()->SwapBuffers();
        ExpectAllPixels(gl.ReadPixels(0, 0, size[0], size[1], GL_FRONT), c);
    }
}

// Width and height start at 0, a size not requested in any row, so a DrawableSize that wrote
// nothing would fail the comparison.
TEST(OffscreenContextLife, DrawableSizeIsTheRequestedSize)
{
    const int sizes[][2] = {{64, 64}, {200, 40}, {1, 1}};
    for (const auto& size : sizes) {
        OffscreenContext context(size[0], size[1]);
        ASSERT_TRUE(context.IsOpen()) << context.Error();
        int w = 0, h = 0;
        context.DrawableSize(w, h);
        EXPECT_EQ(w, size[0]);
        EXPECT_EQ(h, size[1]);
    }
}

TEST(OffscreenContextLife, SecondContextOutlivesTheFirst)
{
    // Held by pointer so that it can be destroyed while the second is still alive; two plain
    // locals would go in reverse order, the second first.
    auto first = std::make_unique<GLTestContext>(32, 32);
    GLTestContext second(48, 48);
    ASSERT_TRUE(first->ok()) << first->error();
    ASSERT_TRUE(second.ok()) << second.error();
    first.reset();
    // Made current explicitly after the reset, so the test does not depend on which context the
    // destruction left current.
    second.context()->MakeCurrent();
    ClearTo({40, 50, 60, 255});
    second.context()->SwapBuffers();
    ExpectAllPixels(second.ReadPixels(0, 0, 48, 48, GL_FRONT), {40, 50, 60, 255});
}

// The third argument asks for multisampling. A clear gives the four samples of a pixel the same
// colour, so resolving them must return that colour exactly.
TEST(OffscreenContextLife, MultisampleGivesFourSamples)
{
    GLTestContext gl(64, 64, true);
    ASSERT_TRUE(gl.ok()) << gl.error();
    GLint buffers = 0, samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(buffers, 1);
    EXPECT_EQ(samples, 4);
    ClearTo({90, 180, 30, 255});
    gl.context()->SwapBuffers();
    ExpectAllPixels(gl.ReadPixels(0, 0, 64, 64, GL_FRONT), {90, 180, 30, 255});
}

// The guards are declared before the context and so are destroyed after it. Both the opening and
// the closing of the context thus run with the display variables unset.
TEST(OffscreenContextLife, WorksWithoutDisplay)
{
    EnvGuard display("DISPLAY");
    EnvGuard wayland("WAYLAND_DISPLAY");
    GLTestContext gl(16, 16);
    ASSERT_TRUE(gl.ok()) << gl.error();
    ClearTo({5, 6, 7, 255});
    gl.context()->SwapBuffers();
    ExpectAllPixels(gl.ReadPixels(0, 0, 16, 16, GL_FRONT), {5, 6, 7, 255});
}

// A context that failed to open is still an object callers may use: calls without a result must
// return harmlessly, and those with one must report nothing or false.
TEST(OffscreenContextLife, BadSizeFailsWithMessageAndStaysHarmless)
{
    const int sizes[][2] = {{0, 64}, {64, 0}, {-5, -5}, {-1, 100}};
    for (const auto& size : sizes) {
        OffscreenContext context(size[0], size[1]);
        EXPECT_FALSE(context.IsOpen());
        EXPECT_STRNE(context.Error(), "");
        context.MakeCurrent();
        context.SwapBuffers();
        context.SetSwapInterval(1);
        // Starting at -1 shows that DrawableSize really writes 0 on a closed context instead of
        // leaving its arguments alone.
        int w = -1, h = -1;
        context.DrawableSize(w, h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        WindowEvent event;
        EXPECT_FALSE(context.PollEvent(event));
        EXPECT_FALSE(context.SetFullScreen(true));
        EXPECT_FALSE(context.IsFullScreen());
    }
}

// Going full screen may be refused, and then there is no state to check. Going back must succeed
// either way, including when the context was windowed all along.
TEST(OffscreenContextLife, FullScreenStateFollowsTheToggle)
{
    OffscreenContext context(64, 64);
    ASSERT_TRUE(context.IsOpen()) << context.Error();
    if (context.SetFullScreen(true)) {
        EXPECT_TRUE(context.IsFullScreen());
    }
    EXPECT_TRUE(context.SetFullScreen(false));
    EXPECT_FALSE(context.IsFullScreen());
}

TEST(ScreenWindow, OpensOrSaysWhyWithoutDisplay)
{
    EnvGuard display("DISPLAY");
    EnvGuard wayland("WAYLAND_DISPLAY");
    SdlWindow window("Vorasta", 1024, 768, true, true, true);
    // Both outcomes are accepted: a window that did not open must give a reason, and one that did
    // must pass the checks below.
    if (!window.IsOpen()) {
        EXPECT_STRNE(window.Error(), "");
        return;
    }
    // SDL falls back to its offscreen driver when no display answers: the window must then work.
    int w = 0, h = 0;
    window.DrawableSize(w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    window.MakeCurrent();
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

// ---- window events -----------------------------------------------------------------------

class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.IsOpen()) << context.Error();
        context.MakeCurrent();
        // The ID is taken from the window that is current to GL, so MakeCurrent has to come first.
        // SDL returns 0 when there is no such window.
        windowId = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        ASSERT_NE(windowId, 0u);
        WindowEvent drained;
        // Opening a window queues events of its own. They are emptied here because Deliver accepts
        // at most one result per pushed event.
        while (context.PollEvent(drained)) {}
    }

    // Pushes one SDL event and returns what the window makes of it, if anything. Two passes,
    // since a pass ends at the events that were pending when it began.
    std::optional<WindowEvent> Deliver(SDL_Event e)
    {
        // SDL_PushEvent copies the event and returns 1 when it was queued, 0 when a filter dropped
        // it and a negative number on error.
        EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        std::vector<WindowEvent> got;
        for (int pass = 0; pass < 2; ++pass) {
            WindowEvent out;
            while (context.PollEvent(out)) got.push_back(out);
        }
        // More than one result means that the event was translated twice or that a stray one
        // slipped in between.
        EXPECT_LE(got.size(), 1u);
        if (got.empty()) return std::nullopt;
        return got.front();
    }

    SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button)
    {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = windowId;
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
        return e;
    }

    // The size enters the expected values: with 48 rows, a window y counted from the top becomes
    // 47 - y in view coordinates. It is also the size that resize and expose events must report.
    OffscreenContext context{64, 48};
    Uint32 windowId = 0;
};

// SDL counts y down from the top edge and the view counts up from the bottom: 5 becomes 42, 0
// becomes 47 and 47 becomes 0, while x is unchanged. Buttons keep SDL's numbers, 1 left, 2 middle
// and 3 right.
TEST_F(WindowEvents, MouseButtonsAreInViewCoordinates)
{
    struct Case {
        Uint32 type;
        int x, y;
        Uint8 button;
        WindowEventKind kind;
        int wantX, wantY, wantButton;
    };
    const Case cases[] = {
        {SDL_MOUSEBUTTONDOWN, 10, 5, SDL_BUTTON_LEFT, WindowEventKind::mouseDown, 10, 42, 1},
        {SDL_MOUSEBUTTONUP, 0, 0, SDL_BUTTON_RIGHT, WindowEventKind::mouseUp, 0, 47, 3},
        {SDL_MOUSEBUTTONDOWN, 63, 47, SDL_BUTTON_MIDDLE, WindowEventKind::mouseDown, 63, 0, 2},
    };
    for (const Case& c : cases) {
        const std::optional<WindowEvent> got = Deliver(Mouse(c.type, c.x, c.y, c.button));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->kind, c.kind);
        EXPECT_EQ(got->x, c.wantX);
        EXPECT_EQ(got->y, c.wantY);
        EXPECT_EQ(got->button, c.wantButton);
    }
}

// The same motion is sent twice, first with no button in its state mask and then with the left
// one. The first must be swallowed; the second reports button 1 and y as 47 - 8 = 39.
TEST_F(WindowEvents, OnlyMotionWithAButtonHeldIsADrag)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId;
    e.motion.x = 20;
    e.motion.y = 8;
    EXPECT_FALSE(Deliver(e).has_value());
    e.motion.state = SDL_BUTTON_LMASK;
    const std::optional<WindowEvent> got = Deliver(e);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->kind, WindowEventKind::mouseDrag);
    EXPECT_EQ(got->x, 20);
    EXPECT_EQ(got->y, 39);
    EXPECT_EQ(got->button, 1);
}

TEST_F(WindowEvents, WheelFollowsTheScrollDirection)
{
    struct Case {
        float y;
        Uint32 direction;
        float want;
    };
    const Case cases[] = {{2.0f, SDL_MOUSEWHEEL_NORMAL, 2.0f},
                          {-0.5f, SDL_MOUSEWHEEL_NORMAL, -0.5f},
                          {1.0f, SDL_MOUSEWHEEL_FLIPPED, -1.0f}};
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = windowId;
        // The cast drops the fraction, so -0.5 becomes 0 here. The expected -0.5 can then come
        // from preciseY alone, as with a touchpad that scrolls by parts of a step.
        e.wheel.y = static_cast<Sint32>(c.y);
        e.wheel.preciseY = c.y;
        // A flipped direction means that the reported sign is reversed, so 1 has to arrive as -1.
        e.wheel.direction = c.direction;
        const std::optional<WindowEvent> got = Deliver(e);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->kind, WindowEventKind::wheel);
        EXPECT_FLOAT_EQ(got->wheelDelta, c.want);
    }
}

TEST_F(WindowEvents, KeysCarryScancodeAndRepeat)
{
    const SDL_Scancode codes[] = {SDL_SCANCODE_A, SDL_SCANCODE_UP, SDL_SCANCODE_KP_PLUS};
    for (SDL_Scancode code : codes) {
        for (Uint8 repeat : {Uint8{0}, Uint8{1}}) {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.windowID = windowId;
            // The key symbol is not filled in, so the result has to be built from the scancode,
            // the physical key.
            e.key.keysym.scancode = code;
            e.key.repeat = repeat;
            const std::optional<WindowEvent> got = Deliver(e);
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(got->kind, WindowEventKind::keyDown);
            EXPECT_EQ(got->scancode, static_cast<int>(code));
            EXPECT_EQ(got->repeat, repeat != 0);
        }
    }
}

// The event's own size fields are not filled in, so the 64 x 48 expected for resize and expose has
// to come from the window. Gaining focus must produce nothing.
TEST_F(WindowEvents, WindowChangesAndQuit)
{
    struct Case {
        Uint8 windowEvent;
        std::optional<WindowEventKind> want;
    };
    const Case cases[] = {{SDL_WINDOWEVENT_SIZE_CHANGED, WindowEventKind::resize},
                          {SDL_WINDOWEVENT_EXPOSED, WindowEventKind::expose},
                          {SDL_WINDOWEVENT_CLOSE, WindowEventKind::quit},
                          {SDL_WINDOWEVENT_FOCUS_GAINED, std::nullopt}};
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId;
        e.window.event = c.windowEvent;
        const std::optional<WindowEvent> got = Deliver(e);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << int(c.windowEvent);
        if (!got) continue;
        EXPECT_EQ(got->kind, *c.want);
        if (got->kind != WindowEventKind::quit) {
            EXPECT_EQ(got->width, 64);
            EXPECT_EQ(got->height, 48);
        }
    }
    SDL_Event quit{};
    // SDL_QUIT belongs to no window, so it must get past the check that skips other windows'
    // events.
    quit.type = SDL_QUIT;
    const std::optional<WindowEvent> got = Deliver(quit);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->kind, WindowEventKind::quit);
}

TEST_F(WindowEvents, EventsOfOtherWindowsAreSkipped)
{
    SDL_Event e = Mouse(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_LEFT);
    // The press would be delivered if the ID matched; the foreign ID is the reason it must be
    // dropped.
    e.button.windowID = windowId + 1000;
    EXPECT_FALSE(Deliver(e).has_value());
}

// ---- threads -----------------------------------------------------------------------------

TEST(ThreadTest, CooperativeStopEndsTheWorker)
{
    Thread thread;
    std::atomic<bool> endedOnStop{false};
    std::promise<void> running;
    ASSERT_TRUE(thread.Start([&](Thread& self) {
        running.set_value();
        while (!self.StopRequested()) std::this_thread::yield();
        endedOnStop.store(self.StopRequested());
    }));
    // Waiting for the worker's signal makes sure the checks below look at a running thread and not
    // at one still starting.
    running.get_future().wait();
    EXPECT_TRUE(thread.Joinable());
    EXPECT_FALSE(thread.StopRequested());
    thread.RequestStop();
    EXPECT_TRUE(thread.StopRequested());
    // Join must come before the end of the test, because the worker holds references to locals
    // declared here. It also makes the worker's last store visible to the check below.
    thread.Join();
    EXPECT_FALSE(thread.Joinable());
    EXPECT_TRUE(endedOnStop.load());
}

TEST(ThreadTest, DestructorStopsAndJoinsARunningWorker)
{
    // Declared outside the inner block so that both outlive the thread whose worker refers to
    // them. The destructor has to request the stop, or the worker would loop forever, and to join,
    // or finished might still be false.
    std::atomic<bool> finished{false};
    std::promise<void> running;
    {
        Thread thread;
        ASSERT_TRUE(thread.Start([&](Thread& self) {
            running.set_value();
            while (!self.StopRequested()) std::this_thread::yield();
            finished.store(true);
        }));
        running.get_future().wait();
    }
    EXPECT_TRUE(finished.load());
}

// A second start is refused while the worker is blocked, and again after its release, when it may
// or may not have ended. What counts is the missing Join, not whether the body still runs.
TEST(ThreadTest, StartIsRefusedUntilJoined)
{
    Thread thread;
    std::promise<void> release;
    // A shared_future can be copied, so the body carries its own copy; a plain future would make
    // the lambda move-only.
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(thread.Start([released](Thread&) { released.wait(); }));
    EXPECT_FALSE(thread.Start([](Thread&) {}));
    release.set_value();
    EXPECT_FALSE(thread.Start([](Thread&) {}));
    thread.Join();
    thread.RequestStop();
    // Starts true so that a body that did not run fails the check just as a stale stop request
    // does.
    std::atomic<bool> sawStop{true};
    ASSERT_TRUE(thread.Start([&](Thread& self) { sawStop.store(self.StopRequested()); }));
    thread.Join();
    EXPECT_FALSE(sawStop.load()) << "a new start must clear the previous stop request";
}

TEST(ThreadTest, EmptyBodyIsRefused)
{
    Thread thread;
    EXPECT_FALSE(thread.Start(nullptr));
    EXPECT_FALSE(thread.Joinable());
}

TEST(ThreadTest, WaitForStopWakesOnRequest)
{
    Thread thread;
    // Three outcomes can be told apart: -1 the body did not get that far, 0 the wait timed out, 1
    // it saw the stop. The request may arrive before the worker has begun to wait, and must be
    // noticed then too.
    std::atomic<int> result{-1};
    std::promise<void> running;
    ASSERT_TRUE(thread.Start([&](Thread& self) {
        running.set_value();
        result.store(self.WaitForStop(600000) ? 1 : 0);
    }));
    running.get_future().wait();
    thread.RequestStop();
    thread.Join();
    EXPECT_EQ(result.load(), 1);
}

// Works on a thread that was not started. Zero and negative times are valid and report no stop,
// and once a request is set even a wait of 0 reports it.
TEST(ThreadTest, WaitForStopWithoutRequestReportsNoStop)
{
    Thread thread;
    for (int ms : {0, -5, 1}) EXPECT_FALSE(thread.WaitForStop(ms));
    thread.RequestStop();
    EXPECT_TRUE(thread.WaitForStop(0));
}

// An exception that leaves a std::thread's function calls std::terminate, so the wrapper around
// the body must catch it. The thread then still has to be joined in the usual way.
TEST(ThreadTest, ThrowingBodyDoesNotEndTheProcess)
{
    Thread thread;
    ASSERT_TRUE(thread.Start([](Thread&) { throw std::runtime_error("boom"); }));
    thread.Join();
    EXPECT_FALSE(thread.Joinable());
}

// The destructor runs on the worker itself here, where a join would wait for its own end, so it
// must let go of the thread instead. The body uses its captures after the delete, so the running
// callable must not be stored inside the Thread object.
TEST(ThreadTest, WorkerMayDestroyItsOwnThread)
{
    auto* thread = new Thread;
    std::promise<void> started;
    std::shared_future<void> go = started.get_future().share();
    std::promise<void> done;
    ASSERT_TRUE(thread->Start([go, &done](Thread& self) {
        // Holds the worker back until Start has returned; deleting earlier would pull the object
        // from under that call.
        go.wait();
        delete &self;
        done.set_value();
    }));
    started.set_value();
    done.get_future().wait();
}

// ---- bundle path -------------------------------------------------------------------------

TEST(BundlePath, ComputedFromTheExecutablePath)
{
    struct Case {
        const char* exe;
        const char* want;  // null: refused
    };
    // The executable's name is cut off, and then a trailing /Contents/MacOS if the folder ends in
    // exactly those two components. So xContents and MacOS/sub stay whole, and an empty remainder
    // is given as "/". Relative, empty and null paths are refused.
    const Case cases[] = {
        {"/opt/games/Vorasta.app/Contents/MacOS/vorasta", "/opt/games/Vorasta.app"},
        {"/Vorasta.app/Contents/MacOS/vorasta", "/Vorasta.app"},
        {"/usr/bin/x", "/usr/bin"},
        {"/x", "/"},
        {"/a/.app/Contents/MacOS/v", "/a/.app"},
        {"/a/B.app/Contents/Other/v", "/a/B.app/Contents/Other"},
        {"/a/B.app/Contents/MacOS/sub/v", "/a/B.app/Contents/MacOS/sub"},
        // A copy of the bundle under any name is still a bundle.
        {"/a/Bapp/Contents/MacOS/v", "/a/Bapp"},
        {"/home/u/somewhere/Contents/MacOS/vorasta", "/home/u/somewhere"},
        {"/Contents/MacOS/v", "/"},
        {"/a/xContents/MacOS/v", "/a/xContents/MacOS"},
        {"relative/x", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char out[256];
        // The known text shows whether a refused call wrote into the buffer.
        std::strcpy(out, "untouched");
        const bool ok = platform_BundleFromExe(c.exe, out, sizeof out);
        ASSERT_EQ(ok, c.want != nullptr) << (c.exe ? c.exe : "(null)");
        EXPECT_STREQ(out, c.want ? c.want : "untouched") << (c.exe ? c.exe : "(null)");
    }
}

TEST(BundlePath, TooSmallBufferIsRefusedNotTruncated)
{
    struct Case {
        const char* exe;
        size_t cap;
        bool fits;
    };
    // The capacity includes the terminator: /usr/bin has 8 characters and needs 9 bytes,
    // /p/Vorasta.app has 14 and needs 15.
    const Case cases[] = {
        {"/usr/bin/x", 9, true},
        {"/usr/bin/x", 8, false},
        {"/usr/bin/x", 1, false},
        {"/usr/bin/x", 0, false},
        {"/p/Vorasta.app/Contents/MacOS/vorasta", 15, true},
        {"/p/Vorasta.app/Contents/MacOS/vorasta", 14, false},
    };
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(platform_BundleFromExe(c.exe, out, c.cap), c.fits) << c.exe << " cap " << c.cap;
        if (!c.fits) {
            EXPECT_EQ(out[0], 'z') << "a refused path must leave the buffer alone";
        }
    }
}

TEST(BundlePath, RunningExecutableGivesItsFolder)
{
    char exe[4096];
    // readlink does not terminate what it writes, so one byte is held back for the zero added
    // below.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    char bundle[4096];
    ASSERT_TRUE(platform_BundlePath(bundle, sizeof bundle));
    const size_t length = std::strlen(bundle);
    EXPECT_EQ(std::strncmp(exe, bundle, length), 0) << bundle << " is not a prefix of " << exe;
    // A prefix alone could end in the middle of a folder name; a slash right after it shows that
    // the cut is at a component.
    EXPECT_EQ(exe[length], '/');
    struct stat info {};
    ASSERT_EQ(stat(bundle, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Two bytes hold one character and the terminator, too little for a folder below the root.
    char tiny[2];
    EXPECT_FALSE(platform_BundlePath(tiny, sizeof tiny));
}

// ---- message box -------------------------------------------------------------------------

namespace {

std::string hookedTitle;
std::string hookedText;
int hookCalls = 0;

// Copies into strings, since the pointers need not outlive the call. Assigning a null pointer to a
// std::string is undefined, so platform_MessageBox must turn null into an empty text before it
// calls the hook.
void RecordMessage(const char* title, const char* text)
{
    hookedTitle = title;
    hookedText = text;
    ++hookCalls;
}

}  // namespace

TEST(MessageBox, HookReceivesTitleAndText)
{
    struct Case {
        const char* title;
        const char* text;
        const char* wantTitle;
        const char* wantText;
    };
    const Case cases[] = {
        {"Camera", "No camera found", "Camera", "No camera found"},
        {nullptr, "text only", "", "text only"},
        {"title only", nullptr, "title only", ""},
    };
    platform_SetMessageBoxHook(RecordMessage);
    hookCalls = 0;
    for (const Case& c : cases) {
        platform_MessageBox(c.title, c.text);
        EXPECT_EQ(hookedTitle, c.wantTitle);
        EXPECT_EQ(hookedText, c.wantText);
    }
    EXPECT_EQ(hookCalls, 3);
    // The hook is shared by the whole process, so it is removed before other tests show a message.
    platform_SetMessageBoxHook(nullptr);
}

TEST(MessageBox, WithoutHookAndDisplayItIsPrinted)
{
    EnvGuard display("DISPLAY");
    EnvGuard wayland("WAYLAND_DISPLAY");
    // Setting the hook and removing it again shows that null really uninstalls it: the call count
    // must stay 0 and the text go to standard output instead.
    platform_SetMessageBoxHook(RecordMessage);
    platform_SetMessageBoxHook(nullptr);
    hookCalls = 0;
    testing::internal::CaptureStdout();
    platform_MessageBox("Capture", "device busy");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(hookCalls, 0);
    EXPECT_NE(printed.find("Capture"), std::string::npos) << printed;
    EXPECT_NE(printed.find("device busy"), std::string::npos) << printed;
}
