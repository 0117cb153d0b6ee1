// Lens flares: fade, texture list, setters and ghost rims without GL; the scene's flare operations; the
// sprite, occlusion fade, glare, ghosts and reflection passes on a drawn view.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/cFlare.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/EffectFrameTest.h"
#include "tests/support/Geometry.h"

namespace {

// Runs the flare on a scene built from null pointers, without an OpenGL context. scene is declared
// before f because f is constructed from scene.get(), and members are destroyed in reverse, so the
// flare goes first.
class FlareLogic : public ::testing::Test {
protected:
    FlareLogic() : scene(std::make_unique<cScene>(nullptr, nullptr, "/opt/Demo.app")), f(scene.get()) {}

    std::unique_ptr<cScene> scene;
    cFlare f;
};

TEST_F(FlareLogic, Defaults)
{
    EXPECT_FALSE(f.active);
    EXPECT_FLOAT_EQ(f.color.alpha, 1);
    EXPECT_FLOAT_EQ(f.size, 0);
    EXPECT_FLOAT_EQ(f.ghostIntensity, 0);
    EXPECT_EQ(f.objIndex, -1);
    EXPECT_EQ(f.texCount, 0);
    EXPECT_EQ(f.changeSpeed, 10);
    EXPECT_EQ(f.fadeSpeed, 10);
    // Matches the fade interval above: 255 / 10 in whole numbers is 25.
    EXPECT_EQ(f.fadeStep, 25);
    EXPECT_EQ(f.ghostSides, 6);
    EXPECT_FLOAT_EQ(f.glare, 1);
    // Both timers are armed at construction, one interval after the scene's clock, so a new flare
    // neither fades nor changes its texture at once.
    EXPECT_EQ(f.nextFade, scene->frameTime + 10);
    EXPECT_EQ(f.nextTexChange, scene->frameTime + 10);
    EXPECT_EQ(f.testType, test_occlusion);
    // The constructor reads the switch: a flare made while occlusion is off starts with the depth
    // test instead.
    scene->flareOcclusionEnabled = false;
    EXPECT_EQ(cFlare(scene.get()).testType, test_depth);
}

TEST_F(FlareLogic, FadeRisesPastFullAndFallsBackToZero)
{
    int16_t level = 0;
    std::vector<int> seen;
    // The limit is tested before the step is added. From 250, still below 255, the level goes on
    // to 275, and there it stays for the last two calls. Eleven steps of 25 lead up and eleven
    // lead back down to exactly 0.
    for (int i = 0; i < 13; ++i) {
        f.FadeAlpha(level, true, true);
        seen.push_back(level);
    }
    const std::vector<int> rising = {25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 275, 275, 275};
    EXPECT_EQ(seen, rising);
    seen.clear();
    for (int i = 0; i < 12; ++i) {
        f.FadeAlpha(level, false, true);
        seen.push_back(level);
    }
    const std::vector<int> falling = {250, 225, 200, 175, 150, 125, 100, 75, 50, 25, 0, 0};
    EXPECT_EQ(seen, falling);

    level = 250;
    // The returned alpha is the level divided by 255, and with no step due the level passed by
    // reference is left as it was.
    EXPECT_FLOAT_EQ(f.FadeAlpha(level, true, false), 250 / 255.0f) << "no step due: the level stays";
    EXPECT_EQ(level, 250);
    level = 0;
    EXPECT_EQ(f.FadeAlpha(level, true, false), 0);
}

TEST_F(FlareLogic, FadeStepsOnlyWhenTheClockIsLaterThanDue)
{
    f.nextFade = 5000;
    // A step needs a clock strictly later than nextFade, so 5000 is refused and 5001 accepted. The
    // next due time counts from the accepted clock, 5001 + 10 = 5011, and not from the old due
    // time.
    EXPECT_FALSE(f.TakeFadeStep(5000));
    EXPECT_TRUE(f.TakeFadeStep(5001));
    EXPECT_EQ(f.nextFade, 5011);
    EXPECT_FALSE(f.TakeFadeStep(5011));
}

TEST_F(FlareLogic, SpeedGivesTheStep)
{
    struct Case {
        int16_t interval;
        int step;
    } cases[] = {{10, 25}, {20, 12}, {255, 1}, {300, 0}, {1, 255}, {0, 255}, {-4, 255}};
    // The step is 255 divided by the interval in whole numbers: 20 gives 12, and 300 gives 0, with
    // which the level would never move. Intervals of 0 or less cannot be divided by and give the
    // full 255, a fade in one step. The interval itself is stored unchanged, even when negative.
    for (const Case& c : cases) {
        f.SetSpeed(c.interval);
        EXPECT_EQ(f.fadeStep, c.step) << c.interval;
        EXPECT_EQ(f.fadeSpeed, c.interval);
    }
}

TEST_F(FlareLogic, DepthTestModesAndTheOcclusionSwitch)
{
    struct Case {
        bool occlusion;
        int mode;
        test_type want;
    } cases[] = {{false, 0, test_none},     {false, 1, test_depth},    {false, 2, test_depth},
                 {true, 2, test_occlusion}, {true, 3, test_occlusion}, {false, -1, test_depth}};
    // Mode 0 switches the test off and 1 asks for the depth test. The other modes tried, -1
    // included, ask for occlusion and fall back to the depth test while the scene's switch is off.
    for (const Case& c : cases) {
        scene->flareOcclusionEnabled = c.occlusion;
        f.SetDepthTest(c.mode);
        EXPECT_EQ(f.testType, c.want) << c.mode << (c.occlusion ? " with" : " without") << " occlusion";
    }
    scene->flareOcclusionEnabled = false;
    // SetParms applies the same fallback to the type it is given. Through SetSpeed an interval of
    // 40 would give a step of 255 / 40 = 6, but here the step stays 25.
    f.SetParms(1, 0, 0, 1, 5, test_occlusion, 40);
    EXPECT_EQ(f.testType, test_depth);
    EXPECT_EQ(f.fadeSpeed, 40);
    EXPECT_EQ(f.fadeStep, 25) << "the parameters set the interval, not the step";
}

TEST_F(FlareLogic, RimVerticesBySides)
{
    // Indexed by the number of sides, with entry 0 as a filler. From six sides on the rim has one
    // vertex more than sides, except for ten, which has exactly ten. Below six the count equals
    // the sides.
    const int rims[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 10, 12, 13};
    for (int sides = 1; sides <= 12; ++sides) {
        int count = 0;
        cFlare::ForEachRimAngle(sides, [&](float) { ++count; });
        EXPECT_EQ(count, rims[sides]) << sides << " sides";
    }
    float seventh = 0;
    // The lambda overwrites its value on each call, so the last angle remains. For six sides that
    // is the seventh, a full turn of 2 pi.
    cFlare::ForEachRimAngle(6, [&](float t) { seventh = t; });
    EXPECT_NEAR(seventh, 6.2831855f, 1e-5f) << "the hexagon closes";
}

TEST_F(FlareLogic, TextureListCyclesWhenTheSceneClockIsLater)
{
    f.SetChangeSpeed(100);
    for (int handle : {4, 5, 6}) f.SetTexture(handle);
    EXPECT_EQ(f.texCount, 3);
    // Set by hand to a place in the middle, so that the reset done by the next SetTexture can be
    // seen.
    f.currentTex = 2;
    f.SetTexture(7);
    EXPECT_EQ(f.currentTex, 0) << "appending restarts the list";
    // Drops the fourth entry again, so that the cycle below wraps after three textures.
    f.texCount = 3;
    f.nextTexChange = scene->frameTime;
    std::vector<int> shown;
    for (int step = 0; step < 4; ++step) {
        // Puts the clock exactly on the due time, where nothing may change yet. One unit later the
        // list moves on, and the next change is due 100 after that clock. Starting at 0 the
        // texture indices run 1, 2, 0, 1.
        scene->frameTime = f.nextTexChange;
        f.AdvanceTexList();
        EXPECT_EQ(f.currentTex, shown.empty() ? 0 : shown.back()) << "not before the clock is later";
        scene->frameTime += 1;
        f.AdvanceTexList();
        shown.push_back(f.currentTex);
        EXPECT_EQ(f.nextTexChange, scene->frameTime + 100);
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1}));

    cFlare empty(scene.get());
    scene->frameTime = empty.nextTexChange + 1;
    // With no textures there is nothing to advance through, so the index must stay 0 although the
    // change is overdue.
    empty.AdvanceTexList();
    EXPECT_EQ(empty.currentTex, 0);
    f.SetChangeSpeed(0);
    scene->frameTime += 1000;
    f.AdvanceTexList();
    EXPECT_EQ(f.currentTex, 1) << "interval 0 stops the list";
}

TEST_F(FlareLogic, Limits)
{
    // AddEmitter returns the new number of emitters, 1 to 999. The next call finds the list full,
    // returns 0 and leaves objIndex at 2 although it names object 3.
    for (int i = 1; i <= 999; ++i) ASSERT_EQ(f.AddEmitter(2, 0, i, 0, 0, 0), i);
    EXPECT_EQ(f.AddEmitter(3, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(f.objIndex, 2);
    // Offsets are addressed from 0, so 998 is the last valid index, while 999 and -1 are refused.
    for (int index : {999, -1}) EXPECT_FALSE(f.SetOffset(index, 1, 1, 1)) << index;
    EXPECT_TRUE(f.SetOffset(998, 1, 2, 3));
    ExpectNear(f.emitterOffsets[998], {1, 2, 3}, 0, "offset 998");
    for (int i = 0; i < 999; ++i) f.SetTexture(i % 7);
    EXPECT_EQ(f.texCount, 999);
    f.SetTexture(1);
    EXPECT_EQ(f.texCount, 999);
    // With 999 textures in the list, SetTexture ignores further handles and AddTexChanger reports
    // false before it touches the interval.
    EXPECT_FALSE(f.AddTexChanger(50, "none"));
    EXPECT_EQ(f.changeSpeed, 10) << "a full list keeps its interval";
}

TEST_F(FlareLogic, SettersStoreTheirForms)
{
    // SetPosition flips the sign of z: the 3 passed in is stored as -3.
    f.SetPosition(1, 2, 3);
    ExpectNear(f.position, {1, 2, -3}, 0, "position");
    f.SetReflect(0.5f, 0.25f, 8, true);
    EXPECT_FLOAT_EQ(f.ghostIntensity, 0.5f);
    EXPECT_FLOAT_EQ(f.glare, 0.25f);
    EXPECT_EQ(f.ghostSides, 8);
    EXPECT_TRUE(f.filledGhosts);
    // The value is narrowed to 16 bits when stored, so 70000 becomes 70000 - 65536 = 4464.
    f.SetSet(70000);
    EXPECT_EQ(f.ghostSet, static_cast<int16_t>(70000));
    f.SetColor(cColor{0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_FLOAT_EQ(f.color.blue, 0.3f);
    f.SetRotation(15);
    EXPECT_FLOAT_EQ(f.spinSpeed, 15);
    // Counts as a success even though no image is loaded: the list grows by one entry, and that
    // entry holds handle 0.
    EXPECT_TRUE(f.AddTexChanger(40, "none"));
    EXPECT_EQ(f.changeSpeed, 40);
    EXPECT_EQ(f.texCount, 1);
    EXPECT_EQ(f.textures[0], 0) << "nothing loads without a context";
}

TEST(SceneFlares, NewBindsDeleteRecountsCleanUpEmpties)
{
    cScene scene(nullptr, nullptr, "/opt/Demo.app");
    EXPECT_EQ(scene.NewFlare(), 0);
    // The argument is the index of the object the flare is bound to. Without it the flare stays
    // free, with objIndex -1.
    EXPECT_EQ(scene.NewFlare(3), 1);
    EXPECT_EQ(scene.flareSlots[1]->objIndex, 3);
    EXPECT_EQ(scene.flareSlots[0]->objIndex, -1);
    EXPECT_EQ(scene.flareCount, 2);
    EXPECT_EQ(scene.DeleteFlare(1), 1);
    EXPECT_EQ(scene.flareCount, 1);
    EXPECT_EQ(scene.DeleteFlare(0), 1);
    EXPECT_EQ(scene.flareCount, 1) << "an empty table keeps its count";
    // The freed slot 0 is used again, although flareCount still read 1 at that point.
    EXPECT_EQ(scene.NewFlare(), 0);
    EXPECT_TRUE(scene.CleanUp());
    EXPECT_EQ(scene.flareCount, 0);
    EXPECT_EQ(scene.flareSlots[0], nullptr);
}

// --- Drawn flares ---------------------------------------------------------------------------------

class FlareGL : public EffectFrameTest {
protected:
    // Names the bundle for the base fixture, which supplies the view, the frames, the clock and
    // the pixel reads that the tests below use.
    FlareGL() : EffectFrameTest("flares") {}

    // A free white flare 100 units before the camera, seen at the normalised view point (ndcX, ndcY).
    cFlare& Flare(test_type mode, float size = 20, float ndcX = 0, float ndcY = 0)
    {
        const int slot = scene->NewFlare();
        cFlare& f = *scene->flareSlots[slot];
        // Half the height of the view at distance 100 when the field of view is 60 degrees: 100 *
        // tan(30) is about 57.7. Multiplied by it, a view point of 1 lands on the edge and 3 lies
        // well outside.
        const float half = 100 * std::tan(30 * 3.14159265f / 180);
        f.SetPosition(ndcX * half, ndcY * half, 100);
        f.SetTexture(white);
        f.SetSize(size);
        f.SetDepthTest(mode);
        f.SetActive(true);
        return f;
    }

    // An object of one colour in front of the camera: a cube of half side h at stored z.
    cObj& Occluder(float h, float z)
    {
        // BuildCube makes the cube as an object of its own and returns its slot, so each occluder
        // takes two slots, the host and the cube.
        const int host = scene->NewObj("none", false);
        const int slot = scene->objSlots[host]->BuildCube(h, nullptr);
        cObj& cube = *scene->objSlots[slot];
        // z is given as it is stored. SetPosition flips the sign, so it is negated here first.
        cube.SetPosition(0, 0, -z);
        cube.SetColor(0, 0, 0.5f);
        return cube;
    }

    // One frame with a fade step due on the clock.
    void FadeFrame()
    {
        // The fade interval is 10 and a step needs a clock strictly later than the due time, so 11
        // is the smallest advance that brings a step in each frame.
        AdvanceClock(11);
        Frame();
    }
};

TEST_F(FlareGL, SpriteCullingByTestType)
{
    struct Case {
        test_type mode;
        int drawn;
    } cases[] = {{test_none, 1}, {test_depth, 0}, {test_occlusion, 0}};
    for (const Case& c : cases) {
        scene->CleanUp();
        cFlare& f = Flare(c.mode, 5, 3, 0);  // outside the view
        // Render is called directly and not through a frame, so the camera matrices that the
        // culling relies on have to be set up here.
        scene->PushStandardPosition();
        scene->UpdateMatrix();
        scene->triangleCount = 0;
        // The point lies three half widths to the side. The two testing modes cull the sprite and
        // return 0, while test_none draws it regardless. Each drawn sprite counts as two
        // triangles.
        EXPECT_EQ(f.Render(), c.drawn) << c.mode;
        EXPECT_EQ(scene->triangleCount, 2 * c.drawn) << c.mode;
    }
}

TEST_F(FlareGL, OcclusionFadeFollowsTheVisibilityOfItsPoint)
{
    cFlare& f = Flare(test_occlusion, 30);
    // The wall stands at half the flare's distance and is small: it hides the flare's centre,
    // which decides the visibility, but not the sprite's edge, where the pixels are read.
    cObj& wall = Occluder(3, -50);
    wall.SetActive(false);
    const int edgeX = side / 2 + 10;  // inside the sprite, outside the small occluder
    Frame();
    EXPECT_EQ(f.fade[0], 0) << "the first step waits for the fade interval";
    // Eleven steps of 25 bring the level to 275, the end value that the logic test found.
    for (int i = 0; i < 11; ++i) FadeFrame();
    EXPECT_EQ(f.fade[0], 275);
    EXPECT_TRUE(Near(Pixel(edgeX, side / 2), {255, 255, 255}));

    wall.SetActive(true);
    scene->UpdateObjects();
    std::vector<int> levels;
    for (int i = 0; i < 11; ++i) {
        FadeFrame();
        levels.push_back(f.fade[0]);
    }
    // The first frame with the wall already reads 250, so the lost visibility takes effect in that
    // same frame. The whole sprite fades, including the part the wall does not cover.
    EXPECT_EQ(levels, (std::vector<int>{250, 225, 200, 175, 150, 125, 100, 75, 50, 25, 0}));
    EXPECT_TRUE(Near(Pixel(edgeX, side / 2), {0, 0, 0})) << "the background shows";
    Frame();
    EXPECT_EQ(f.fade[0], 0) << "the clock stood still: no step";

    wall.SetActive(false);
    FadeFrame();
    FadeFrame();
    EXPECT_EQ(f.fade[0], 50);
    // A level of 50 gives an alpha of 50 / 255, and white at that strength over black comes out as
    // about 50 in each channel.
    EXPECT_TRUE(Near(Pixel(edgeX, side / 2), {50, 50, 50}, 4));
}

TEST_F(FlareGL, NoDepthTestShowsThroughAndTheDepthTestHides)
{
    struct Case {
        test_type mode;
        Rgb centre;
    } cases[] = {{test_none, {255, 255, 255}}, {test_depth, {0, 0, 128}}};
    for (const Case& c : cases) {
        scene->CleanUp();
        Flare(c.mode, 10);
        // The cube stands at 50, nearer than the flare at 100, and is large enough to cover its
        // sprite. With test_depth the cube's blue of 0.5, about 128, is left at the centre, while
        // test_none paints the flare over it.
        Occluder(20, -50).SetActive(true);
        Frame();
        EXPECT_TRUE(Near(Centre(), c.centre, 4)) << c.mode;
    }
}

TEST_F(FlareGL, GlareTintsTheCornersAndGhostsShowBeyondTheCentre)
{
    cFlare& f = Flare(test_none, 2);
    f.SetColor(1, 0, 0, 1);
    f.SetReflect(1, 1, 6, false);
    Frame();
    EXPECT_TRUE(Near(Pixel(1, 1), {255, 0, 0})) << "glare I = 1.2 clamps to full red";
    EXPECT_TRUE(Near(Pixel(side - 2, side - 2), {255, 0, 0}));

    scene->CleanUp();
    cFlare& g = Flare(test_none, 2, -0.5f, 0);
    // No glare here, so that the corner stays black and the ghosts can be measured against a plain
    // background.
    g.SetReflect(0.5f, 0, 6, true);
    g.SetSet(4);
    Frame();
    EXPECT_TRUE(Near(Pixel(1, 1), {0, 0, 0})) << "no glare";
    // Ghosts lie on the line through the flare and the centre of the view. For a flare at -0.5 an
    // axis factor of -0.8 gives +0.4, on the opposite side.
    const int beyond = side / 2 + static_cast<int>(0.4f * side / 2);  // the ghost at axis -0.8
    const Rgb ghost = Pixel(beyond, side / 2);
    EXPECT_GT(ghost.r, 20) << ghost;
    // Compares the pixel with its own red value, which tests that it is grey without fixing how
    // bright the ghost is.
    EXPECT_TRUE(Near(ghost, {ghost.r, ghost.r, ghost.r})) << "white ghosts of the flare's colour";
    EXPECT_EQ(scene->triangleCount, 2) << "glare and ghosts add no triangles";
}

TEST_F(FlareGL, SetsThreeAndFiveLeaveRingsBehind)
{
    // Drawing with set 3 or 5 clears filledGhosts on the flare itself, so the change outlasts the
    // frame. The flare asked for filled ghosts, which makes the cleared flag visible.
    for (int set : {3, 5}) {
        cFlare& f = Flare(test_none, 2, -0.5f, 0.2f);
        f.SetReflect(0.5f, 0, 6, true);
        f.SetSet(set);
        Frame();
        EXPECT_FALSE(f.filledGhosts) << set;
        scene->CleanUp();
    }
    cFlare& f = Flare(test_none, 2, -0.5f, 0.2f);
    f.SetReflect(0.5f, 0, 6, true);
    f.SetSet(1);
    Frame();
    EXPECT_TRUE(f.filledGhosts) << "other sets keep the flare's style";
}

TEST_F(FlareGL, AReflectionPassDrawsAtFullAlphaWithoutGhostsAndKeepsTheFade)
{
    cFlare& f = Flare(test_occlusion, 10, -0.5f, 0);
    f.SetReflect(0.5f, 1, 6, true);
    f.SetSet(4);
    scene->reflectionPass = true;
    // Makes a fade step due. The level must still be 0 afterwards, so the reflection pass neither
    // uses the fade nor advances it, and the sprite appears in full white although its level is 0.
    AdvanceClock(100);
    Frame();
    // A view point of -0.5 lies a quarter of the way across the view.
    const int sprite = side / 4;
    EXPECT_TRUE(Near(Pixel(sprite, side / 2), {255, 255, 255}));
    EXPECT_TRUE(Near(Pixel(1, 1), {0, 0, 0})) << "no glare";
    EXPECT_TRUE(Near(Pixel(side / 2 + static_cast<int>(0.4f * side / 2), side / 2), {0, 0, 0})) << "no ghosts";
    EXPECT_EQ(f.fade[0], 0);
    // Full alpha is a matter of this pass only: the flare's own test type must come out unchanged.
    EXPECT_EQ(f.testType, test_occlusion);
}

TEST_F(FlareGL, SpritesSpinOncePerEmitterAndLeaveThePassState)
{
    const int host = scene->NewObj("none", false);
    const int cube = scene->objSlots[host]->BuildCube(10, nullptr);
    cObj& obj = *scene->objSlots[cube];
    obj.SetPosition(0, 0, 100);
    obj.SetTest(false);
    // No frame is drawn before Render, so the boxes and the visibility that a bound flare depends
    // on are brought up to date by hand.
    obj.UpdateBoundBoxes();
    obj.VisibilityTest();
    cFlare& f = *scene->flareSlots[scene->NewFlare(cube)];
    f.SetDepthTest(test_none);
    f.SetRotation(5);
    f.SetSize(2);
    f.SetActive(true);
    // Three emitters, one on each of the cube's vertices 0 to 2. Each one draws a sprite.
    for (int v = 0; v < 3; ++v) f.AddEmitter(cube, 0, v, 0, 0, 0);
    scene->PushStandardPosition();
    scene->triangleCount = 0;
    GLint before = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before);
    EXPECT_EQ(f.Render(), 1);
    // The angle grows by the spin speed for each emitter and not for each call: 3 * 5 = 15. The
    // triangles follow in the same way, 3 * 2 = 6.
    EXPECT_FLOAT_EQ(f.spinAngle, 15);
    EXPECT_EQ(scene->triangleCount, 6);
    GLint after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    // An equal stack depth shows that each matrix pushed for a sprite was popped again.
    EXPECT_EQ(after, before);
    // A flare with test_none draws without the depth test, which has to be back on for whatever is
    // drawn next.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(f.testType, test_none);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
