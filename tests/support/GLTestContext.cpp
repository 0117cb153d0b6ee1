/*
 * Wraps an offscreen GL context for tests, with its viewport covering the whole surface, and reads
 * pixels back without disturbing the caller's GL state.
 */
#include "tests/support/GLTestContext.h"

GLTestContext::GLTestContext(int width, int height, bool multisample)
    : offscreen(width, height, multisample), viewWidth(width), viewHeight(height)
{
    // A context that failed to open is left alone, since GL calls need a current one; ok() then
    // tells the caller.
    if (ok()) {
        offscreen.MakeCurrent();
        glViewport(0, 0, width, height);
    }
}

std::vector<uint8_t> GLTestContext::ReadPixels(int x, int y, int w, int h, GLenum buffer)
{
    if (!ok() || w <= 0 || h <= 0) return {};
    GLint oldReadBuffer = 0, oldPackBuffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &oldReadBuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &oldPackBuffer);
    // A caller's pack state (alignment, row length, a bound pack buffer) must not reshape the result.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // Four bytes per pixel with no row padding, so a 2 x 3 rectangle takes 24 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    glReadBuffer(buffer);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glReadBuffer(static_cast<GLenum>(oldReadBuffer));
    glPopClientAttrib();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(oldPackBuffer));
    return pixels;
}

GLTest::GLTest(int width, int height, bool multisample) : width(width), height(height), multisample(multisample)
{
}

void GLTest::SetUp()
{
    gl = std::make_unique<GLTestContext>(width, height, multisample);
    // A fatal assertion only returns from this function, which is why a derived SetUp has to check
    // HasFatalFailure() itself.
    ASSERT_TRUE(gl->ok()) << "no offscreen GL context: " << gl->error();
}

void GLTest::TearDown()
{
    gl.reset();
}
