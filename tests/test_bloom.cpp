// Bloom on an offscreen view: the bright pass and blur arithmetic in both modes, its textures and
// the GL state it leaves.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>

#include "effects/BloomPasses.h"
#include "effects/cBloom.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/EffectSceneTest.h"

namespace {

// 0.6 grey: bright pass 2 x (0.6 - 0.5) = 0.2, four copies of 0.3 each way: 0.2 x 1.2 x 1.2 = 0.288.
constexpr int kGrey = 153;
// The sum on screen is 0.6 + 0.288 = 0.888, and 0.888 × 255 is about 226.
constexpr int kBloomed = 226;
// The blurred value passes through several 8-bit render steps, each free to round, so bloomed
// pixels get a wider margin than the plain grey, which is checked to 1.
constexpr int kTolerance = 3;

class BloomTest : public EffectSceneTest {
protected:
    BloomTest() : EffectSceneTest("bloom") {}

    // Makes the scene's bloom and switches it on. NewBloom returns 1 only when the scene has none
    // yet, so a test that calls this twice must call DeleteBloom in between.
    cBloom& Bloom(bool fullscreen = false)
    {
        EXPECT_EQ(scene->NewBloom(), 1);
        cBloom& bloom = *scene->bloomSlot;
        bloom.SetFullscreen(fullscreen);
        bloom.SetActive(true);
        return bloom;
    }
};

TEST(BloomCopies, PositionsOfTheCopies)
{
    // The first copy sits at −((count − 1) / 2) in integer division, so an even count has one more
    // copy on the positive side: 4 gives −1 to 2, 5 gives −2 to 2. Counts of zero or less give no
    // copies, and a huge count is cut to 64, which gives −31 to 32.
    struct Case {
        int numElems, first, count;
    } cases[] = {{4, -1, 4}, {5, -2, 5}, {1, 0, 1}, {0, 0, 0}, {-3, 0, 0}, {1000000000, -31, 64}};
    for (const Case& c : cases) {
        const effect::BlurLayout layout = effect::BlurCopies(c.numElems);
        EXPECT_EQ(layout.first, c.first) << c.numElems;
        EXPECT_EQ(layout.count, c.count) << c.numElems;
    }
}

TEST_F(BloomTest, DefaultsAndOneInstance)
{
    ASSERT_EQ(scene->NewBloom(), 1);
    cBloom& bloom = *scene->bloomSlot;
    EXPECT_EQ(bloom.texSize, 512);
    EXPECT_EQ(bloom.numElems, 4);
    EXPECT_EQ(bloom.offset, 2);
    EXPECT_FLOAT_EQ(bloom.blurAlpha, 0.3f);
    EXPECT_FALSE(bloom.fullscreen);
    EXPECT_FALSE(bloom.active);
    EXPECT_FLOAT_EQ(bloom.threshold.red, 0.5f);
    EXPECT_FLOAT_EQ(bloom.threshold.alpha, 1);
    EXPECT_EQ(bloom.bloomTex, 0);
    EXPECT_EQ(bloom.screenTex, 0);
    // The offset is cut toward zero: −2.9 becomes −2, where rounding down would give −3.
    bloom.SetParams(256, 3, -2.9f);
    EXPECT_EQ(scene->NewBloom(), 0);
    EXPECT_EQ(scene->bloomSlot->texSize, 256) << "the first bloom is kept with its settings";
    EXPECT_EQ(scene->bloomSlot->offset, -2);
    EXPECT_EQ(scene->DeleteBloom(), 1);
    EXPECT_EQ(scene->bloomSlot, nullptr);
    // Deleting when there is no bloom still reports 1.
    EXPECT_EQ(scene->DeleteBloom(), 1);
    ASSERT_EQ(scene->NewBloom(), 1);
    EXPECT_EQ(scene->bloomSlot->texSize, 512);
}

// Run by CTest once with the full context and once per hidden extension (MESA_EXTENSION_OVERRIDE).
TEST_F(BloomTest, SetActiveNeedsTheCombiners)
{
    // An unset variable and an empty one both mean the full context.
    const char* hidden = std::getenv("VORASTA_EXPECT_MISSING");
    const bool missing = hidden != nullptr && *hidden != '\0';
    FullQuad(0.6f);
    cBloom& bloom = Bloom();
    // Without the extension SetActive leaves the flag false, so the frame below must show the
    // untouched grey.
    EXPECT_EQ(bloom.active, !missing);
    Frame();
    EXPECT_NEAR(CentreRed(), missing ? kGrey : kBloomed, kTolerance);
    bloom.SetActive(false);
    EXPECT_FALSE(bloom.active);
    Frame();
    EXPECT_NEAR(CentreRed(), kGrey, 1);
}

TEST_F(BloomTest, ReRenderPassCapturesTheViewItDrawsWith)
{
    FullQuad(0.6f);
    cBloom& bloom = Bloom();
    scene->cameraPos = {1, 2, -3};
    // Store is called outside a frame here, so the matrix and viewport read below are what this
    // pass itself leaves.
    bloom.Store();
    EXPECT_FLOAT_EQ(scene->modelviewMatrix[12], 1);
    EXPECT_FLOAT_EQ(scene->modelviewMatrix[13], 2);
    EXPECT_FLOAT_EQ(scene->modelviewMatrix[14], -3);
    EXPECT_TRUE(scene->matrixDirty) << "the frame's own pass captures again";
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], width()) << "the window's viewport is back";
}

TEST_F(BloomTest, ReRenderAddsTheBlurredBrightPass)
{
    // A threshold of 1 makes 2 × (0.6 − 1) negative, which clamps to 0 and adds nothing. A
    // threshold of 0 gives 1.2, clamped to 1, and the blur then pushes the sum past full white.
    struct Case {
        const char* what;
        cColor threshold;
        int numElems;
        int expected;
    } cases[] = {
        {"defaults", {0.5f, 0.5f, 0.5f, 1}, 4, kBloomed},
        {"nothing above the threshold", {1, 1, 1, 1}, 4, kGrey},
        {"doubled and saturated", {0, 0, 0, 1}, 4, 255},
        {"no copies", {0.5f, 0.5f, 0.5f, 1}, 0, kGrey},
    };
    FullQuad(0.6f);
    Frame();
    ASSERT_NEAR(CentreRed(), kGrey, 1) << "without bloom";
    cBloom& bloom = Bloom();
    for (const Case& c : cases) {
        // The fields are written directly on the same active bloom, so the next frame has to pick
        // them up without a new SetActive.
        bloom.threshold = c.threshold;
        bloom.numElems = c.numElems;
        Frame();
        EXPECT_NEAR(CentreRed(), c.expected, kTolerance) << c.what;
    }
}

TEST_F(BloomTest, BloomSpreadsAroundABrightSquareOnly)
{
    // The square covers pixels 28 to 35 both ways, so 37 and 27 lie just outside it, while 5 and
    // 58 are out of the blur's reach.
    Quad(28, 28, 36, 36, 1);
    Bloom();
    Frame();
    EXPECT_EQ(Red(32, 32), 255);
    EXPECT_GT(Red(37, 32), 0) << "a neighbour brightens";
    EXPECT_GT(Red(32, 27), 0);
    EXPECT_EQ(Red(5, 5), 0) << "far pixels stay black";
    EXPECT_EQ(Red(58, 32), 0);
}

TEST_F(BloomTest, FullScreenBloomShowsFromTheSecondFrame)
{
    FullQuad(0.6f);
    Bloom(true);
    Frame();
    EXPECT_NEAR(CentreRed(), kGrey, 1) << "the first frame adds the black bloom texture";
    Frame();
    EXPECT_NEAR(CentreRed(), kBloomed, kTolerance);
}

TEST_F(BloomTest, TexturesFitTheView)
{
    cBloom& bloom = Bloom();
    FullQuad(0.6f);
    Frame();
    ASSERT_GT(bloom.bloomTex, 0);
    EXPECT_EQ(scene->texSlots[bloom.bloomTex].texWidth, 64) << "made at 512, fitted to the view at once";
    bloom.SetFullscreen(true);
    Frame();
    ASSERT_GT(bloom.screenTex, 0);
    EXPECT_EQ(scene->texSlots[bloom.screenTex].texWidth, 64);
    EXPECT_EQ(scene->texSlots[bloom.screenTex].texHeight, 64);
}

TEST_F(BloomTest, FullScreenBloomSwitchesOffOnAViewWiderThanTheLadder)
{
    FullQuad(0.6f);
    cBloom& bloom = Bloom(true);
    // The width is forced on the scene and Apply is called directly, so no real view of that size
    // is needed.
    scene->viewWidth = 5000;
    bloom.Apply();
    EXPECT_FALSE(bloom.active);
    EXPECT_EQ(bloom.screenTex, 0);
}

TEST_F(BloomTest, StateAfterApply)
{
    for (bool fullscreen : {false, true}) {
        FullQuad(0.6f);
        cBloom& bloom = Bloom(fullscreen);
        scene->multisampleEnabled = true;
        // Two frames bring the full-screen mode to the point where it has a captured picture to
        // work on. The direct Apply that follows makes the state read below that of Apply, not of
        // the end of a frame.
        Frame();
        Frame();
        bloom.Apply();
        GLint src = 0;
        GLint dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << fullscreen;
        EXPECT_EQ(src, GL_SRC_ALPHA);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // The next turn builds a new bloom and expects NewBloom to return 1.
        scene->DeleteBloom();
    }
}

}  // namespace
