// Stencil CSG: the operand marks without GL, then subtraction and intersection on an offscreen view, the
// fields a pass gives back, and the shadow-volume counts it must not read.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <memory>

#include "effects/cCSG.h"
#include "effects/cShadow.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/GLSceneTest.h"
#include "tests/support/Meshes.h"
#include "tests/support/ScenePixels.h"

namespace {

constexpr cColor kWhite = {1, 1, 1, 1};
constexpr cColor kRed = {1, 0, 0, 1};
constexpr cColor kGreen = {0, 1, 0, 1};

// Four unit cubes in slots 0 to 3.
std::unique_ptr<cScene> SceneOfFour()
{
    auto scene = std::make_unique<cScene>(nullptr, nullptr, "/tmp/CsgTest.app");
    for (int i = 0; i < 4; ++i) AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, kWhite);
    return scene;
}

// Reads the mark straight from the object, so the slot must be occupied. After slot 2 is emptied
// below, only slot 1 is asked about.
bool Marked(const cScene& scene, int slot)
{
    return scene.objSlots[slot]->csgOperand;
}

TEST(CsgState, NewCsgFields)
{
    auto scene = SceneOfFour();
    ASSERT_EQ(scene->NewCSG(1, 2, false), 0);
    // 70000 does not fit in 16 bits. What is left is 70000 - 65536 = 4464, the operand checked
    // below.
    ASSERT_EQ(scene->NewCSG(70000, 3, true), 1);
    const cCSG& csg = *scene->csgSlots[0];
    EXPECT_EQ(csg.object1, 1);
    EXPECT_EQ(csg.object2, 2);
    EXPECT_FALSE(csg.opMode);
    EXPECT_FALSE(csg.active);
    EXPECT_EQ(csg.ownerScene, scene.get());
    EXPECT_EQ(scene->csgSlots[1]->object1, 4464) << "a passes as a 16-bit value";
    EXPECT_TRUE(scene->csgSlots[1]->opMode);
    EXPECT_EQ(scene->csgCount, 2);
    EXPECT_FALSE(Marked(*scene, 1)) << "nothing is marked before activation";
}

TEST(CsgState, SetActiveTable)
{
    struct Case {
        const char* what;
        bool shadowsEnabled;
        int a, b;
        bool expected;
    } cases[] = {
        {"both operands present", true, 1, 2, true},       {"shadows disabled", false, 1, 2, false},
        {"a beyond the object count", true, 4, 2, false},  {"b negative", true, 1, -1, false},
        {"a far outside the table", true, 5000, 2, false},
    };
    for (const Case& c : cases) {
        // A new scene for each case, because marks and the active flag outlive a call and would
        // carry over into the next row.
        auto scene = SceneOfFour();
        scene->shadowsEnabled = c.shadowsEnabled;
        cCSG& csg = *scene->csgSlots[scene->NewCSG(1, 2, true)];
        // The operands are written into the fields after NewCSG, so that SetActive is what has to
        // judge them, at their full int value.
        csg.object1 = c.a;
        csg.object2 = c.b;
        // The argument is false, yet the first row expects the operation to become active: here
        // the result rests on shadowsEnabled and the operands, not on the argument.
        EXPECT_EQ(csg.SetActive(false), c.expected) << c.what;
        EXPECT_EQ(csg.active, c.expected) << c.what;
        // In the failing rows at least one operand is still a good slot, such as b = 2 beside a =
        // 4. It must stay unmarked too, so both operands have to be checked before either is
        // marked.
        EXPECT_EQ(Marked(*scene, 1) || Marked(*scene, 2), c.expected) << c.what << ": marks only on success";
    }
}

TEST(CsgState, SetActiveMarksOnlyOccupiedSlots)
{
    auto scene = SceneOfFour();
    scene->DeleteObj(2);
    // Deleting an object does not lower the count, so slot 2 still passes a range check although
    // it is empty. SetActive therefore needs a separate check for an empty slot before it marks.
    ASSERT_EQ(scene->objCount, 4);
    cCSG& csg = *scene->csgSlots[scene->NewCSG(1, 2, true)];
    EXPECT_TRUE(csg.SetActive(true)) << "slot 2 lies within the count";
    EXPECT_TRUE(Marked(*scene, 1));
}

TEST(CsgState, MarksAfterSetAndDestruction)
{
    auto scene = SceneOfFour();
    const int slot = scene->NewCSG(0, 1, true);
    cCSG& csg = *scene->csgSlots[slot];
    ASSERT_TRUE(csg.SetActive(true));
    // Set swaps the operands and clears the active flag but leaves the marks alone. Since
    // destruction unmarks only the operands held at that time, 0 and 1 keep their marks to the end
    // of this test.
    csg.Set(2, 3, false);
    EXPECT_FALSE(csg.active);
    EXPECT_FALSE(csg.opMode);
    EXPECT_TRUE(Marked(*scene, 0) && Marked(*scene, 1)) << "the old operands stay marked";
    EXPECT_FALSE(Marked(*scene, 2) || Marked(*scene, 3)) << "the new ones wait for activation";
    ASSERT_TRUE(csg.SetActive(true));
    EXPECT_TRUE(Marked(*scene, 2) && Marked(*scene, 3));
    scene->DeleteCSG(slot);
    EXPECT_EQ(scene->csgSlots[slot], nullptr);
    EXPECT_FALSE(Marked(*scene, 2) || Marked(*scene, 3)) << "destruction unmarks the current operands";
    EXPECT_TRUE(Marked(*scene, 0)) << "and only those";
}

TEST(CsgState, OperandsOutsideTheTableAreSkipped)
{
    auto scene = SceneOfFour();
    const int slot = scene->NewCSG(0, 1, true);
    cCSG& csg = *scene->csgSlots[slot];
    ASSERT_TRUE(csg.SetActive(true));
    // Changed after a successful activation, so Render, SetActive and the deletion each meet
    // indices that no earlier check has refused.
    csg.object1 = 5000;
    csg.object2 = -40;
    // There is no GL context in this test, so Render has to give up on the bad operands before it
    // makes a GL call.
    csg.Render();
    EXPECT_FALSE(csg.SetActive(true));
    scene->DeleteCSG(slot);
    EXPECT_TRUE(Marked(*scene, 0)) << "nothing at 5000 to unmark";
    // An operand above the CSG's own slot is already gone when CleanUp reaches the operation.
    scene->NewCSG(3, 0, true);
    // DeleteCSG freed slot 0, and the new operation takes it again. Its operand 3 lies above that
    // slot and its operand 0 does not.
    scene->csgSlots[0]->SetActive(true);
    EXPECT_TRUE(scene->CleanUp());
}

// A red cube A and a thin green box B through it along the view axis, seen from the front.
class CsgScene : public GLSceneTest {
protected:
    CsgScene() : GLSceneTest("csg", 64, 64) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function. Without this check the
        // lines below would go on with a scene that may not exist.
        if (HasFatalFailure()) return;
        scene->StartOpenGL();
        scene->Start();
        scene->cameraPos = {0, 0, -20};
        // cameraPos is written directly, so the matrix has to be flagged as outdated by hand.
        scene->matrixDirty = true;
        a = AddBox(*scene, {-2, -2, -2}, {2, 2, 2}, kRed);
        // B reaches from z = -5 to 5 and A only from -2 to 2, so B sticks out at both ends and a
        // subtraction opens A all the way through.
        b = AddBox(*scene, {-0.5f, -0.5f, -5}, {0.5f, 0.5f, 5}, kGreen);
    }

    // Each call adds another operation on the same two boxes. The caller must switch the returned
    // one off before asking for the next, or both would be active in one frame.
    cCSG& Operation(bool intersect)
    {
        cCSG& csg = *scene->csgSlots[scene->NewCSG(a, b, intersect)];
        EXPECT_TRUE(csg.SetActive(true));
        return csg;
    }

    // On A's front face, at its centre (inside B) and beside B.
    Rgb Centre() { return ShownAt(*gl, *scene, {0, 0, 2}); }
    // x = 1.2 lies outside B, which ends at 0.5, and inside A, which ends at 2.
    Rgb Beside() { return ShownAt(*gl, *scene, {1.2f, 0, 2}); }

    int a = -1;
    int b = -1;
};

bool IsRed(const Rgb& c)
{
    // Both limits matter: black fails on the red channel, and white or grey fails on the other
    // two.
    return c.r > 200 && c.g < 40 && c.b < 40;
}

bool IsGreen(const Rgb& c)
{
    return c.g > 200 && c.r < 40 && c.b < 40;
}

TEST_F(CsgScene, SubtractionCutsAHoleAndIntersectionKeepsOnlyIt)
{
    // Subtraction runs first and leaves B inactive, so the intersection that follows also shows
    // that an operation works again on operands an earlier pass has used.
    for (bool intersect : {false, true}) {
        cCSG& csg = Operation(intersect);
        scene->Render();
        const Rgb centre = Centre(), beside = Beside();
        if (intersect) {
            // The intersection shows the part of A's surface that lies inside B, so the centre is
            // red and not B's green.
            EXPECT_TRUE(IsRed(centre)) << "A's face inside B: " << Str(centre);
            EXPECT_EQ(beside.r + beside.g + beside.b, 0) << "background beside B: " << Str(beside);
        } else {
            EXPECT_EQ(centre.r + centre.g + centre.b, 0) << "a hole through A: " << Str(centre);
            EXPECT_TRUE(IsRed(beside)) << Str(beside);
        }
        csg.active = false;
    }
}

TEST_F(CsgScene, PassRestoresTheOperandsAndLeavesBInactive)
{
    cObj& objA = *scene->objSlots[a];
    cObj& objB = *scene->objSlots[b];
    objA.frontFace = GL_CW;
    // 2 is neither GL_CW nor GL_CCW. Only putting back the saved value can return it; a pass that
    // reset the field to a usual winding would fail here.
    objB.frontFace = 2;
    objB.depthWrite = false;
    objB.frustumCulling = false;
    const int csg = scene->NewCSG(a, b, false);
    ASSERT_TRUE(scene->csgSlots[csg]->SetActive(true));
    scene->Render();
    EXPECT_EQ(objA.frontFace, GL_CW);
    EXPECT_TRUE(objA.depthWrite);
    EXPECT_TRUE(objA.frustumCulling);
    EXPECT_TRUE(objA.active);
    EXPECT_EQ(objB.frontFace, 2);
    EXPECT_FALSE(objB.depthWrite);
    EXPECT_FALSE(objB.frustumCulling);
    EXPECT_FALSE(objB.active);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    GLboolean mask[4];
    // A colour mask left closed by the stencil steps would silently blank whatever is drawn later.
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);

    // Deleted, the operation no longer hides A, and B stays off until something turns it on.
    scene->DeleteCSG(csg);
    scene->Render();
    EXPECT_TRUE(IsRed(Centre())) << Str(Centre());
    EXPECT_FALSE(objB.active);
}

TEST_F(CsgScene, NothingOfTheOperandsWithoutShadows)
{
    Operation(true);
    // Switched off only after activation, because SetActive refuses while shadows are disabled.
    // The operation is thus active and its operands marked when the frame is drawn.
    scene->shadowsEnabled = false;
    scene->Render();
    EXPECT_EQ(Centre().r, 0);
    EXPECT_EQ(Beside().r, 0);
}

TEST_F(CsgScene, ShadowVolumeCountsDoNotFlipTheParity)
{
    // A white wall behind the operands, in the shadow of a small cube off to the right, lit from further right.
    AddBox(*scene, {-15, -15, -11}, {15, 15, -10}, kWhite);
    const int caster = AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, kWhite);
    scene->objSlots[caster]->SetPosition(20, 0, 7.5f);  // z is stored negated: at z = -7.5
    const int light = scene->NewLight();
    // The line from the light at x = 40, z = -5 through the cube's centre at x = 20, z = -7.5
    // drops 2.5 in z for every 20 in x. It meets the wall's front, z = -10, at x = 0, so the
    // shadow lies right behind the operands.
    scene->lightSlots[light]->SetPosition(40, 0, 5);
    scene->lightSlots[light]->SetActive(true);
    ASSERT_TRUE(scene->shadowSlots[scene->NewShadow(caster, -1)]->SetActive(true));
    for (bool intersect : {false, true}) {
        cCSG& csg = Operation(intersect);
        scene->UpdateObjects();
        scene->Render();
        // Seen from z = 20, the line to this wall point crosses A's front plane z = 2 at x = 5 *
        // 18 / 30 = 3, past A's edge at 2. The operands do not cover it, so it proves that the
        // shadow is there before the pixels that depend on it are judged.
        const Rgb wall = ShownAt(*gl, *scene, {5, 0, -10});
        ASSERT_NEAR(wall.g, 102, 2) << "the wall is in the cube's shadow there: " << Str(wall);
        const Rgb centre = Centre(), beside = Beside();
        if (intersect) {
            EXPECT_TRUE(IsRed(centre)) << Str(centre);
            EXPECT_NEAR(beside.g, 102, 2) << "the shaded wall beside B: " << Str(beside);
        } else {
            EXPECT_NEAR(centre.g, 102, 2) << "the shaded wall through the hole: " << Str(centre);
            EXPECT_FALSE(IsGreen(centre)) << Str(centre);
            EXPECT_TRUE(IsRed(beside)) << Str(beside);
        }
        csg.active = false;
    }
}

}  // namespace
