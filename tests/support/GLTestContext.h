// An offscreen GL context for tests, made current on construction, with pixel read-back and a fixture.
#pragma once

#include "platform/OffscreenContext.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

class GLTestContext {
public:
    GLTestContext(int width, int height, bool multisample = false);
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    GLContext* context() { return ok() ? &offscreen : nullptr; }
    bool ok() const { return offscreen.IsOpen(); }
    const char* error() const { return offscreen.Error(); }
    int width() const { return viewWidth; }
    int height() const { return viewHeight; }

    // Tightly packed RGBA rows, bottom row first, read from `buffer` (GL_FRONT, GL_BACK or a
    // colour attachment); the read buffer and pack alignment are left as they were. Empty for
    // an empty rectangle or without a context.
    std::vector<uint8_t> ReadPixels(int x, int y, int w, int h, GLenum buffer);

private:
    OffscreenContext offscreen;
    int viewWidth;
    int viewHeight;
};

// Base fixture for tests that need GL: SetUp fails the test hard when no context can be made.
// A derived SetUp must call GLTest::SetUp() and return when HasFatalFailure().
class GLTest : public ::testing::Test {
protected:
    explicit GLTest(int width = 64, int height = 64, bool multisample = false);
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<GLTestContext> gl;

private:
    int width;
    int height;
    bool multisample;
};
