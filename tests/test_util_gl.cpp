// Tests of the shared helpers that need a GL context: the size ladder's cap and the box wireframe.
#include "engine/util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "tests/support/GLTestContext.h"

namespace {

// Checks size clamping by comparing return values and rewritten arguments, and box drawing by
// reading back what GL received or painted. Feedback turns the drawn lines into segments, while
// ToWindow and CornerAt translate their window coordinates back to corner numbers. That
// translation holds only while both matrices are identity, which the fixture's SetUp arranges
// before each test.
constexpr float kHalf = 0.5f;
// Has to equal the viewport's width and height: ToWindow scales by it and the pixel test reads
// this many rows and columns.
constexpr int kView = 64;

// The corner order every box keeps: the four at maximum z, then the same four at minimum z.
cBox UnitBox()
{
    cBox box{};
    const float xs[4] = {-kHalf, kHalf, kHalf, -kHalf};
    const float ys[4] = {kHalf, kHalf, -kHalf, -kHalf};
    // The modulo repeats the same round of x and y, so corners i and i + 4 differ only in z. Half
    // a unit keeps every corner inside the clip volume, so no line is cut short.
    for (int i = 0; i < 8; ++i) box.v[i] = cVertex{xs[i % 4], ys[i % 4], i < 4 ? kHalf : -kHalf};
    return box;
}

// Window position of a corner under identity matrices and the full view.
void ToWindow(const cVertex& c, float out[3])
{
    // Corner 0 at (-0.5, 0.5, 0.5) lands at x = 16, y = 48 and depth 0.75, given the default depth
    // range.
    out[0] = (c.x + 1) * kView / 2;
    out[1] = (c.y + 1) * kView / 2;
    out[2] = (c.z + 1) / 2;
}

// Gives -1 when no corner lies within the tolerance; the strip test then fails, because it expects
// numbers from 0 to 7.
int CornerAt(const cBox& box, const GLfloat* vertex)
{
    for (int i = 0; i < 8; ++i) {
        float w[3];
        ToWindow(box.v[i], w);
        if (std::fabs(w[0] - vertex[0]) < 1e-3f && std::fabs(w[1] - vertex[1]) < 1e-3f &&
            std::fabs(w[2] - vertex[2]) < 1e-3f) {
            return i;
        }
    }
    return -1;
}

struct Segment {
    int from;
    int to;
    float color[4];
};

class UtilGL : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // tested here before any GL call.
        if (HasFatalFailure()) return;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    void SetCaps(bool on)
    {
        for (GLenum cap : {GL_CULL_FACE, GL_DEPTH_TEST, GL_TEXTURE_2D}) on ? glEnable(cap) : glDisable(cap);
    }

    void ExpectCapsOn()
    {
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    }

    // The segments util_DrawBox sends, read back through feedback mode with their colours.
    std::vector<Segment> Feedback(const cBox& box)
    {
        std::vector<GLfloat> buffer(2048);
        // GL needs the buffer before it enters feedback mode; GL_3D_COLOR stores x, y, z and four
        // colour values per vertex.
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        util_DrawBox(box);
        // Leaving feedback mode returns the number of floats written, or a negative number on
        // overflow. The loop then reads nothing and the caller's segment count fails.
        GLint used = glRenderMode(GL_RENDER);
        std::vector<Segment> segments;
        constexpr int kVertexFloats = 7;
        // One line takes 15 floats, a token and two vertices of 7, so the 20 expected segments use
        // 300 of the 2048.
        for (GLint at = 0; at + 1 + 2 * kVertexFloats <= used; at += 1 + 2 * kVertexFloats) {
            GLenum token = static_cast<GLenum>(buffer[at]);
            EXPECT_TRUE(token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) << "token " << buffer[at];
            const GLfloat* a = &buffer[at + 1];
            const GLfloat* b = a + kVertexFloats;
            segments.push_back(Segment{CornerAt(box, a), CornerAt(box, b), {a[3], a[4], a[5], a[6]}});
        }
        return segments;
    }
};

}  // namespace

TEST_F(UtilGL, ClampToSizeUsesTheContextMaximum)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    for (int side : {-3, 1, 64, 65, 300, 2048, 3000, 4096, 4097, 5000}) {
        // The helpers rewrite their argument, so each gets its own copy and both the result and
        // the rewritten value are compared.
        int viaGL = side;
        int viaLimit = side;
        EXPECT_EQ(util_ClampToSize(viaGL), util_ClampToSizeLimit(viaLimit, maxSize)) << side;
        EXPECT_EQ(viaGL, viaLimit) << side;
    }
}

TEST_F(UtilGL, ClampToSizeLadderBelowALargeMaximum)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize < 4096) GTEST_SKIP() << "GL_MAX_TEXTURE_SIZE " << maxSize << " caps the ladder";
    struct Case {
        int side;
        bool result;
        int clamped;
    };
    // Sizes go up to the next rung, as 300 to 512, and a size on a rung stays. Above 4096 the call
    // returns false and leaves the value alone.
    for (const Case& c : {Case{1, true, 64}, Case{300, true, 512}, Case{2048, true, 2048}, Case{3000, true, 4096},
                          Case{4096, true, 4096}, Case{5000, false, 5000}}) {
        int side = c.side;
        EXPECT_EQ(util_ClampToSize(side), c.result) << c.side;
        EXPECT_EQ(side, c.clamped) << c.side;
    }
}

TEST_F(UtilGL, DrawBoxSwitchesCapabilitiesOnWhateverTheyWere)
{
    // Starting from both states shows that the capabilities end up on rather than being restored
    // to what they were.
    for (bool before : {false, true}) {
        SetCaps(before);
        util_DrawBox(UnitBox());
        ExpectCapsOn();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(UtilGL, DrawBoxSendsFiveClosedStripsInTheCurrentColour)
{
    // Five closed strips cover all 12 edges: the sixth face, 2-3-7-6, borrows its sides from the
    // others.
    const int strips[5][5] = {{0, 1, 2, 3, 0}, {4, 5, 1, 0, 4}, {1, 5, 6, 2, 1}, {4, 0, 3, 7, 4}, {5, 4, 7, 6, 5}};
    cBox box = UnitBox();
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    std::vector<Segment> segments = Feedback(box);
    ASSERT_EQ(segments.size(), 20u);
    std::vector<std::pair<int, int>> edges;
    for (int s = 0; s < 5; ++s) {
        for (int k = 0; k < 4; ++k) {
            const Segment& got = segments[s * 4 + k];
            EXPECT_EQ(got.from, strips[s][k]) << "strip " << s << " segment " << k;
            EXPECT_EQ(got.to, strips[s][k + 1]) << "strip " << s << " segment " << k;
            EXPECT_NEAR(got.color[0], 0.25f, 1e-3f);
            EXPECT_NEAR(got.color[1], 0.5f, 1e-3f);
            EXPECT_NEAR(got.color[2], 0.75f, 1e-3f);
            // Ordering the two ends makes 0-1 and 1-0 the same edge, so the 20 segments reduce to
            // 12 after sorting and removing duplicates.
            edges.emplace_back(std::min(got.from, got.to), std::max(got.from, got.to));
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    EXPECT_EQ(edges.size(), 12u);
}

TEST_F(UtilGL, DrawBoxIgnoresDepthAndTextureWhileDrawing)
{
    // A black texture and a depth buffer nearer than everything would hide the lines if left on.
    GLuint texture = 0;
    const GLubyte black[4] = {0, 0, 0, 255};
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps; without them the texture would be incomplete and
    // could not blacken the lines.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    SetCaps(true);
    glDepthFunc(GL_LESS);
    glClearColor(0, 0, 0, 1);
    // With GL_LESS no fragment can be nearer than a stored depth of 0, so an active depth test
    // would reject every line.
    glClearDepth(0.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 0, 0, 1);
    util_DrawBox(UnitBox());
    glFinish();
    std::vector<uint8_t> pixels = gl->ReadPixels(0, 0, kView, kView, GL_BACK);
    int red = 0;
    // Front and back faces coincide under identity matrices, leaving an outline of about 4 × 32 =
    // 128 pixels; the limit of 100 leaves room for rasterization differences.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) red += pixels[i] > 200 && pixels[i + 1] < 50;
    // The outline of a 32-pixel square, drawn in red.
    EXPECT_GE(red, 100);
    glDeleteTextures(1, &texture);
}
