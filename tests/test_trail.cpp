// The motion trail on an offscreen view: the fading captures, persistence, mirrored and turned
// trails, tints, switching itself off and the state it leaves.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "effects/cBlur.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/EffectSceneTest.h"

namespace {

// Colour levels out of 255 that a pixel may be off. Halving 255 gives 127.5, which may land on 127
// or 128, and each later capture halves that rounded value again.
constexpr int kTolerance = 2;

class TrailTest : public EffectSceneTest {
protected:
    TrailTest() : EffectSceneTest("trail") {}

    // Creates the scene's one trail and switches it on, because a new trail starts inactive.
    // NewBlur returns 1 only while the slot is free, so call this once per test or after
    // scene->CleanUp(). It uses EXPECT because gtest's ASSERT macros need a function that returns
    // void.
    cBlur& Trail()
    {
        EXPECT_EQ(scene->NewBlur(), 1);
        scene->blurSlot->SetActive(true);
        return *scene->blurSlot;
    }
};

TEST_F(TrailTest, DefaultsAndOneInstance)
{
    ASSERT_EQ(scene->NewBlur(), 1);
    const cBlur& trail = *scene->blurSlot;
    EXPECT_EQ(trail.persistFrames, 0);
    EXPECT_EQ(trail.framesSinceCapture, 0);
    EXPECT_FLOAT_EQ(trail.scale.x, 1);
    EXPECT_FLOAT_EQ(trail.scale.y, 1);
    EXPECT_FLOAT_EQ(trail.color.red, 0.5f);
    EXPECT_FLOAT_EQ(trail.color.alpha, 1);
    EXPECT_FALSE(trail.active);
    EXPECT_EQ(trail.trailTex, -1);
    // One argument sets both sides, which is why y is checked.
    scene->blurSlot->SetScale(2);
    EXPECT_FLOAT_EQ(trail.scale.y, 2);
    EXPECT_EQ(scene->NewBlur(), 0);
}

TEST_F(TrailTest, ASquareShownOnceFadesGeometrically)
{
    cObj& square = Quad(16, 16, 48, 48, 1);
    Trail();
    Frame();
    EXPECT_EQ(CentreRed(), 255) << "no trail yet";
    square.SetActive(false);
    // Every frame draws the last capture at half strength and captures the result again, so the
    // red runs 255, 128, 64, 32.
    for (int expected : {128, 64, 32}) {
        Frame();
        EXPECT_NEAR(CentreRed(), expected, kTolerance);
    }
    EXPECT_EQ(Red(4, 4), 0);
}

TEST_F(TrailTest, PersistenceHoldsThePictureBetweenCaptures)
{
    cObj& square = Quad(16, 16, 48, 48, 1);
    cBlur& trail = Trail();
    trail.SetPersistence(3);
    std::vector<int> seen;
    for (int frame = 1; frame <= 7; ++frame) {
        // Hidden only after frame 3, so that the first capture still holds the square. The vector
        // counts from 0, so seen[3] is frame 4.
        if (frame == 4) square.SetActive(false);
        Frame();
        seen.push_back(CentreRed());
    }
    // Captures on frames 3 and 6: the trail of frame 3's square shows on frames 4 to 6 alike.
    EXPECT_NEAR(seen[3], 128, kTolerance);
    EXPECT_EQ(seen[4], seen[3]);
    EXPECT_EQ(seen[5], seen[3]);
    EXPECT_NEAR(seen[6], 64, kTolerance) << "the capture of frame 6 held the trail";
}

TEST_F(TrailTest, ScaleAndTint)
{
    // The square's centre is (16, 16). A half turn about the middle of the 64-pixel view takes it
    // to (48, 48), so these two samples tell an upright trail from a turned one.
    struct Case {
        const char* what;
        TrailScale scale;
        cColor tint;
        int squareCorner;  // red where the square was, after it is hidden
        int mirroredCorner;
    } cases[] = {
        {"default", {1, 1}, {0.5f, 0.5f, 0.5f, 1}, 128, 0},
        {"one negative side winds the quad the culled way", {-1, 1}, {0.5f, 0.5f, 0.5f, 1}, 0, 0},
        {"both negative turns the trail by 180 degrees", {-1, -1}, {0.5f, 0.5f, 0.5f, 1}, 0, 128},
        {"white keeps the picture", {1, 1}, {1, 1, 1, 1}, 255, 0},
        {"black draws black", {1, 1}, {0, 0, 0, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        // Frees the trail slot, without which NewBlur in Trail() would return 0 from the second
        // case on.
        scene->CleanUp();
        cObj& square = Quad(8, 8, 24, 24, 1);
        cBlur& trail = Trail();
        trail.SetScale(c.scale.x, c.scale.y);
        trail.SetColor(c.tint.red, c.tint.green, c.tint.blue, c.tint.alpha);
        Frame();
        square.SetActive(false);
        Frame();
        EXPECT_NEAR(Red(16, 16), c.squareCorner, kTolerance) << c.what;
        EXPECT_NEAR(Red(48, 48), c.mirroredCorner, kTolerance) << c.what;
    }
}

TEST_F(TrailTest, WhiteTintNeverFades)
{
    cObj& square = Quad(16, 16, 48, 48, 1);
    cBlur& trail = Trail();
    // White multiplies the picture by one, so recapturing loses nothing and the last check can ask
    // for exactly 255.
    trail.SetColor(1, 1, 1, 1);
    Frame();
    square.SetActive(false);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(CentreRed(), 255);
}

TEST_F(TrailTest, ViewWiderThanTheLadderSwitchesItOff)
{
    cBlur& trail = Trail();
    // 5000 is past 4096, the largest side the size ladder offers. Store then deactivates the trail
    // before any texture exists, yet still counts the frame.
    scene->viewWidth = 5000;
    trail.Store();
    EXPECT_FALSE(trail.active);
    EXPECT_EQ(trail.trailTex, -1);
    EXPECT_EQ(trail.framesSinceCapture, 1) << "no capture";
}

TEST_F(TrailTest, TextureFollowsTheViewAndOnlyGrows)
{
    cBlur& trail = Trail();
    Frame();
    // The slot number is an index into texSlots and starts at -1, so it must be checked before it
    // is used. A width of 100 then rounds up to 128, and going back to 64 keeps the larger
    // texture.
    ASSERT_GT(trail.trailTex, 0);
    EXPECT_EQ(scene->texSlots[trail.trailTex].texWidth, 64);
    scene->viewWidth = 100;
    trail.Store();
    EXPECT_EQ(scene->texSlots[trail.trailTex].texWidth, 128);
    scene->viewWidth = 64;
    trail.Store();
    EXPECT_EQ(scene->texSlots[trail.trailTex].texWidth, 128);
}

TEST_F(TrailTest, StateAfterApply)
{
    cBlur& trail = Trail();
    // A whole frame runs first so that Apply has a captured picture to draw.
    Frame();
    trail.Apply();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "left enabled";
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
