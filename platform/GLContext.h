// The OpenGL context as the scene sees it: make current, swap, swap interval.
#pragma once

class GLContext {
public:
    virtual ~GLContext() = default;

    virtual void MakeCurrent() = 0;
    virtual void SwapBuffers() = 0;
    // 1 waits for the vertical retrace, 0 does not; a driver that refuses is not an error.
    virtual void SetSwapInterval(int interval) = 0;
};
