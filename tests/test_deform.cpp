// Deformer without OpenGL: the scaler, timing, the setters' stored form, the blender, the morph and its
// link through the object's deformIndex, objects it must skip, and the deformer slots.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/cDeform.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/Geometry.h"
#include "tests/support/HeadlessSceneTest.h"
#include "tests/support/XzGrid.h"

namespace {

class DeformTest : public HeadlessSceneTest {
protected:
    void SetUp() override { SetUpWithGrid({.n = 2}); }

    cObj& Obj() { return *scene->objSlots[gridSlot]; }
    cVertex& Vertex(int i) { return Grid().vertices[i]; }

    // The default -2 stands for the grid object. It cannot be -1, since tests pass negative and
    // oversized slots on purpose to see them stored as none.
    cDeform& Deform(int obj = -2)
    {
        const int slot = scene->NewDeform(obj == -2 ? gridSlot : obj);
        EXPECT_GE(slot, 0);
        cDeform& d = *scene->deformSlots[slot];
        d.SetActive(true);
        return d;
    }

    // Updates at each due time, steps times.
    void Steps(cDeform& d, int steps)
    {
        for (int i = 0; i < steps; ++i) {
            // The clock is set exactly to the due time, so an Update that can run makes one step.
            // If it is skipped, nextTick stays put and the loop repeats the same time.
            scene->frameTime = d.nextTick;
            d.Update();
        }
    }
};

TEST_F(DeformTest, Defaults)
{
    cDeform d(scene.get());
    EXPECT_EQ(d.active, 0);
    EXPECT_EQ(d.objIndex, 0);
    EXPECT_EQ(d.speed, 10);
    // The first step is due one speed interval after the scene's clock at construction, not at
    // once.
    EXPECT_EQ(d.nextTick, kStart + 10);
    EXPECT_EQ(d.morphFrames, nullptr);
    EXPECT_EQ(d.frameCount, 0);
    EXPECT_EQ(d.startFrame, 0);
    EXPECT_EQ(d.endFrame, 0);
    EXPECT_EQ(d.morphOn, 0);
    EXPECT_EQ(d.currentFrame, 0);
    EXPECT_FLOAT_EQ(d.blendT, 0);
    EXPECT_FLOAT_EQ(d.morphStep, 0.25f);
    ExpectNear(d.scale, {1, 1, 1}, 0, "scale");
    EXPECT_EQ(d.scalerOn, 0);
    EXPECT_FLOAT_EQ(d.scaleStep, 0);
    EXPECT_EQ(d.blenderOn, 0);
    EXPECT_FLOAT_EQ(d.colorStep.red, 1);
    EXPECT_FLOAT_EQ(d.colorStep.alpha, 1);
    EXPECT_EQ(d.spinnerOn, 0);
    EXPECT_EQ(d.moverOn, 0);
    ExpectNear(d.angleStep, {0, 0, 0}, 0, "angle step");
    ExpectNear(d.positionStep, {0, 0, 0}, 0, "position step");
}

TEST_F(DeformTest, ScalerCompoundsFromStepToStep)
{
    struct Case {
        const char* name;
        cVertex factors;
        float step;
        cVertex after;
    };
    // The step is added to the factor before the factor is used. With 1.01 and a step of 0.01 the
    // three updates scale by 1.02, 1.03 and 1.04, together 1.092624, which takes x from 10 to
    // 10.92624.
    const Case cases[] = {
        {"1 %", {1.01f, 1.01f, 1.01f}, 0, {10 * 1.01f * 1.01f * 1.01f, 4 * 1.01f * 1.01f * 1.01f, 2.060602f}},
        {"growing factor", {1.01f, 1.01f, 1.01f}, 0.01f, {10.92624f, 4.370496f, 2.185248f}},
        {"flattened y", {1, 0, 1}, 0, {10, 0, 2}},
    };
    for (const Case& c : cases) {
        // Builds a fresh scene for each case, so every deformer lands in slot 0 and starts with
        // its default due time.
        SetUp();
        Vertex(0) = {10, 4, 2};
        cDeform& d = Deform();
        d.SetScaler(c.factors.x, c.factors.y, c.factors.z, c.step);
        Steps(d, 3);
        ExpectNear(Vertex(0), c.after, 1e-4f, c.name);
        EXPECT_TRUE(Obj().moved) << c.name;
    }
    // Slot 0 of the last scene holds the flattened case, whose y factor must still be 0 after
    // three updates.
    cDeform& d = *scene->deformSlots[0];
    EXPECT_EQ(d.scale.y, 0) << "a zero factor stays zero";
}

TEST_F(DeformTest, StepsWhenTheClockReachesTheDueTime)
{
    cDeform& d = Deform();
    d.SetMover(1, 0, 0);
    struct Tick {
        int64_t at;
        bool objectActive;
        float x;
        int64_t next;
    };
    // A late update makes one step and counts the next due time from the clock: at 35, with 20
    // due, x rises by 1 only and the next time is 35 + 10 = 45, not 30. At 50 the object is
    // inactive, so nothing moves and 45 stays due, which lets the update at 51 step at once.
    const Tick ticks[] = {
        {0, true, 0, 10},  {9, true, 0, 10},   {10, true, 1, 20}, {35, true, 2, 45},
        {44, true, 2, 45}, {50, false, 2, 45}, {51, true, 3, 61},
    };
    for (const Tick& t : ticks) {
        scene->frameTime = kStart + t.at;
        Obj().active = t.objectActive;
        d.Update();
        EXPECT_FLOAT_EQ(Obj().position.x, t.x) << "at " << t.at;
        EXPECT_EQ(d.nextTick, kStart + t.next) << "at " << t.at;
    }
    d.SetActive(false);
    scene->frameTime = kStart + 100;
    d.Update();
    EXPECT_FLOAT_EQ(Obj().position.x, 3);
}

TEST_F(DeformTest, SpinnerAndMoverAddInTheSettersForm)
{
    cDeform& d = Deform();
    d.SetMover(1, 0, 5);
    d.SetSpinner(0, 0, 5);
    Steps(d, 2);
    // The stored z has the opposite sign to the one passed in, for position and angle alike: two
    // steps of 5 give -10, while x simply adds up to 2.
    ExpectNear(Obj().position, {2, 0, -10}, 1e-6f, "stored position");
    ExpectNear(Obj().angle, {0, 0, -10}, 1e-6f, "stored angle");
}

TEST_F(DeformTest, BlenderShiftsTheFirstColourAndGivesItToEveryMaterial)
{
    cObj& obj = Obj();
    FillXzGrid(obj, {.n = 2});
    cSubObj& sub = obj.subs[0];
    cMat* materials = new cMat[2]();
    // The first material is copied before the old array is deleted. The replacement comes from
    // new[], matching the delete[] used on the array it replaces.
    materials[0] = sub.materials[0];
    materials[0].diffuse = {0.2f, 0.2f, 0.2f, 1};
    materials[1].diffuse = {0.9f, 0, 0, 1};
    delete[] sub.materials;
    sub.materials = materials;
    sub.materialCount = 2;

    cDeform& d = Deform();
    EXPECT_FLOAT_EQ(d.colorStep.green, 1);
    d.SetBlender(0.1f, 0, -0.1f, 0);
    Steps(d, 1);
    // The sum is made once, from the first material: red 0.2 + 0.1 = 0.3. The second gets 0.3 as
    // well, not 0.9 + 0.1 from its own colour.
    for (int m = 0; m < 2; ++m) {
        const cColor& c = sub.materials[m].diffuse;
        EXPECT_NEAR(c.red, 0.3f, 1e-6) << m;
        EXPECT_NEAR(c.green, 0.2f, 1e-6) << m;
        EXPECT_NEAR(c.blue, 0.1f, 1e-6) << m;
        EXPECT_FLOAT_EQ(c.alpha, 1) << m;
    }
    EXPECT_FALSE(obj.hasTransparency);

    // The colour form of SetColor: an alpha below 1 marks the object transparent.
    d.SetBlender(0, 0, 0, -0.5f);
    Steps(d, 1);
    EXPECT_FLOAT_EQ(sub.materials[1].diffuse.alpha, 0.5f);
    EXPECT_TRUE(obj.hasTransparency);
    EXPECT_TRUE(sub.materials[0].isTransparent);
    EXPECT_TRUE(sub.materials[1].isTransparent);
}

class MorphTest : public DeformTest {
protected:
    // Three frames of the object's four vertices; frame f has x = 10 f at every vertex.
    cDeform& Morph()
    {
        cDeform& d = Deform();
        EXPECT_EQ(scene->deformSlots[Obj().deformIndex], &d) << "the object names its new deformer";
        d.InitMorph(4, 3);
        // Frames lie one after another, so vertex v of frame f is at f * 4 + v. Giving y the
        // vertex number makes it possible to tell the vertices apart.
        for (int f = 0; f < 3; ++f)
            for (int v = 0; v < 4; ++v) d.morphFrames[f * 4 + v] = {10.0f * f, static_cast<float>(v), 0};
        return d;
    }

    // Records vertex 0 after each step. That is enough to follow the blend, because x is the same
    // at every vertex of a frame.
    std::vector<float> Play(cDeform& d, int steps)
    {
        std::vector<float> xs;
        for (int i = 0; i < steps; ++i) {
            Steps(d, 1);
            xs.push_back(Vertex(0).x);
        }
        return xs;
    }
};

TEST_F(MorphTest, InitMorphAllocatesZeroedFrames)
{
    cDeform& d = Deform();
    d.InitMorph(4, 5);
    EXPECT_EQ(d.frameCount, 5);
    EXPECT_EQ(d.morphVertices, 4);
    ASSERT_NE(d.morphFrames, nullptr);
    for (int i = 0; i < 20; ++i) ExpectNear(d.morphFrames[i], {0, 0, 0}, 0, std::to_string(i));
    const int refused[][2] = {{0, 3}, {-4, 3}, {4, 0}, {4, -1}, {1 << 20, 1 << 10}};
    // The first refused call also has to drop the 4 × 5 frames made above; a refusal that kept the
    // old ones would leave the pointer set.
    for (const auto& r : refused) {
        d.InitMorph(r[0], r[1]);
        EXPECT_EQ(d.morphFrames, nullptr) << r[0] << " × " << r[1];
        EXPECT_EQ(d.frameCount, 0);
    }
}

TEST_F(MorphTest, RangePlaysTheFramesAndBlendsBackToTheStart)
{
    cDeform& d = Morph();
    Obj().SetRange(0, 2, 25);
    EXPECT_EQ(d.morphOn, 1);
    // SetRange copies the start frame into the object at once, before any update has run.
    EXPECT_FLOAT_EQ(Vertex(0).x, 0);
    EXPECT_FLOAT_EQ(Vertex(3).y, 3);
    // At 25 percent a step covers a quarter of the way to the next frame: 10 / 4 = 2.5. From the
    // last frame it blends straight to the first, so the way back from 20 to 0 also takes four
    // steps, of 5 each. These values are exact in binary, so the lists can be compared with ==.
    const std::vector<float> want = {2.5f, 5, 7.5f, 10, 12.5f, 15, 17.5f, 20, 15, 10, 5, 0, 2.5f};
    EXPECT_EQ(Play(d, 13), want);
}

TEST_F(MorphTest, RangeRules)
{
    struct Case {
        const char* name;
        int start, end, percent;
        int startFrame, endFrame;
        bool on;
        float shown;
        std::vector<float> next;
    };
    // Both ends are limited to the last frame, 2, and a negative start becomes 0. A range of 7 to
    // 9 thus turns into 2 to 2, which is not a rising range: the morph stays off, yet the start
    // frame, x = 20, is still shown.
    const Case cases[] = {
        {"start not below end", 2, 1, 25, 2, 1, false, 20, {20, 20}},
        {"end capped", 0, 10, 50, 0, 2, true, 0, {5, 10, 15, 20, 10, 0}},
        {"negative start", -5, 2, 50, 0, 2, true, 0, {5, 10}},
        {"start past the frames", 7, 9, 50, 2, 2, false, 20, {20}},
        {"zero percent holds the start", 1, 2, 0, 1, 2, true, 10, {10, 10, 10}},
        {"negative percent holds the start", 1, 2, -25, 1, 2, true, 10, {10, 10}},
    };
    for (const Case& c : cases) {
        SetUp();
        cDeform& d = Morph();
        Obj().SetRange(c.start, c.end, c.percent);
        EXPECT_EQ(d.startFrame, c.startFrame) << c.name;
        EXPECT_EQ(d.endFrame, c.endFrame) << c.name;
        EXPECT_EQ(d.morphOn, c.on ? 1 : 0) << c.name;
        EXPECT_FLOAT_EQ(Vertex(0).x, c.shown) << c.name;
        EXPECT_EQ(Play(d, static_cast<int>(c.next.size())), c.next) << c.name;
    }
}

TEST_F(MorphTest, RunsOnlyWhileTheFramesFitTheFirstSubObject)
{
    cDeform& d = Morph();
    d.InitMorph(3, 3);  // one vertex short of the object's four
    // 50 appears nowhere in the object, so even one vertex copied from these frames would show.
    for (int i = 0; i < 9; ++i) d.morphFrames[i] = {50, 50, 50};
    Vertex(0) = {1, 2, 3};
    Obj().SetRange(0, 2, 50);
    Play(d, 4);
    ExpectNear(Vertex(0), {1, 2, 3}, 0, "untouched");

    // The object reloaded with another vertex count after the frames were made.
    cDeform& fitted = Morph();
    Obj().SetRange(0, 2, 50);
    // Frame data would set vertex 0 to y = 0. Finding 7 afterwards means that the fit is checked
    // again at each step and not just when the range is set.
    FillXzGrid(Obj(), {.n = 3, .y = 7});
    Play(fitted, 4);
    EXPECT_FLOAT_EQ(Vertex(0).y, 7);
}

TEST_F(MorphTest, ScalingTheObjectScalesItsFrames)
{
    cDeform& d = Morph();
    Obj().SetScale(cVertex{2, 1, 1});
    // Index 4 is frame 1, vertex 0, whose x goes from 10 to 20. Index 11 is frame 2, vertex 3,
    // with x from 20 to 40 and y kept at 3.
    EXPECT_FLOAT_EQ(d.morphFrames[4].x, 20);
    EXPECT_FLOAT_EQ(d.morphFrames[11].x, 40);
    EXPECT_FLOAT_EQ(d.morphFrames[11].y, 3);
    // Start equals end, so nothing plays, but the start frame is still copied into the object and
    // shows the scaled 40.
    Obj().SetRange(2, 2, 25);
    EXPECT_FLOAT_EQ(Vertex(0).x, 40);

    // The deformer's own scaler goes through the object, so its frames grow with it.
    d.morphFrames[5].z = 2;
    // The frames have z = 0, which scaling cannot change, so one z was set to 2 first. A factor of
    // 3 makes it 6.
    d.SetScaler(1, 1, 3, 0);
    Steps(d, 1);
    EXPECT_FLOAT_EQ(d.morphFrames[5].z, 6);
    EXPECT_FLOAT_EQ(d.morphFrames[5].y, 1);
}

TEST_F(MorphTest, DeletingTheDeformerUnlinksTheObject)
{
    Morph();
    const int second = scene->NewDeform(gridSlot);
    EXPECT_EQ(Obj().deformIndex, second) << "the newest deformer of an object is its link";
    // The object's link names the second deformer by now, so deleting the first must not clear it.
    scene->DeleteDeform(0);
    EXPECT_EQ(Obj().deformIndex, second);
    scene->DeleteDeform(second);
    EXPECT_EQ(Obj().deformIndex, -1);
    Vertex(0) = {1, 2, 3};
    // With no link left, SetRange has no frames to show and SetScale changes only the vertices,
    // from {1, 2, 3} to {2, 4, 6}.
    Obj().SetRange(0, 2, 25);
    Obj().SetScale(cVertex{2, 2, 2});
    ExpectNear(Vertex(0), {2, 4, 6}, 0, "scaled alone");
}

TEST_F(DeformTest, ObjectSlotsOutsideTheTableAreStoredAsNone)
{
    const int far = 65536 + gridSlot;  // in 16 bits this would alias the object's slot
    // 998 is the highest slot kept, even though no object is there; 999 and above, and negative
    // slots, are stored as -1. Range alone decides, not whether the slot is filled.
    const int cases[][2] = {{-1, -1}, {998, 998}, {999, -1}, {5000, -1}, {far, -1}, {gridSlot, gridSlot}};
    for (const auto& c : cases) {
        const int slot = scene->NewDeform(c[0]);
        EXPECT_EQ(scene->deformSlots[slot]->objIndex, c[1]) << c[0];
        scene->deformSlots[slot]->SetParams(c[0], 20);
        EXPECT_EQ(scene->deformSlots[slot]->objIndex, c[1]) << c[0];
        EXPECT_EQ(scene->deformSlots[slot]->speed, 20);
        // The deformer on the grid object is kept for the link check below. Deleting the others
        // frees slot 0 each time, so the kept one sits there.
        if (c[0] != gridSlot) scene->DeleteDeform(slot);
    }
    EXPECT_EQ(Obj().deformIndex, 0);
    scene->DeleteDeform(0);
    EXPECT_EQ(Obj().deformIndex, -1);

    cDeform& aliased = Deform(far);
    aliased.SetMover(5, 0, 0);
    Steps(aliased, 2);
    EXPECT_FLOAT_EQ(Obj().position.x, 0);
    EXPECT_EQ(Obj().deformIndex, -1);
}

TEST_F(DeformTest, EmptyOrDeletedObjectsAreSkipped)
{
    cDeform& d = Deform(400);
    d.SetMover(1, 1, 1);
    d.SetScaler(2, 2, 2, 0);
    // Slot 400 is a valid index without an object. The due time never moves, so both rounds run at
    // the same clock value.
    Steps(d, 2);
    EXPECT_EQ(d.nextTick, kStart + 10) << "no step without an object";

    cDeform& gone = Deform();
    gone.SetMover(1, 0, 0);
    gone.InitMorph(4, 2);
    gone.SetFrames(0, 1, 50);
    scene->DeleteObj(gridSlot);
    const int64_t due = gone.nextTick;
    // The time has come and the deformer is active, so the deleted object is the one thing that
    // can hold this update back.
    scene->frameTime = due;
    gone.Update();
    // SetScale and AdvanceFrame are called directly here, so each has to notice the missing object
    // itself and cannot lean on the check in Update.
    gone.SetScale(cVertex{2, 2, 2});
    gone.AdvanceFrame();
    EXPECT_EQ(gone.nextTick, due);
}

TEST_F(DeformTest, ObjectsWithoutSubObjectsOrMaterialsSkipTheMeshFeatures)
{
    const int bare = scene->NewObj(nullptr, false);  // no sub-objects
    // An inactive object gets no steps at all, which would hide the difference between the mesh
    // features and the spinner and mover.
    scene->objSlots[bare]->SetActive(true);
    cDeform& d = Deform(bare);
    d.SetScaler(1.5f, 1.5f, 1.5f, 0.1f);
    d.SetBlender(0.1f, 0.1f, 0.1f, 0);
    d.SetSpinner(0, 10, 0);
    d.SetMover(0, 0, 3);
    d.InitMorph(4, 2);
    d.SetFrames(0, 1, 50);
    Steps(d, 3);
    // Had the scaler run, its step of 0.1 would have raised the factors to 1.8 after three
    // updates.
    ExpectNear(d.scale, {1.5f, 1.5f, 1.5f}, 0, "the scaler waits for a mesh");
    ExpectNear(scene->objSlots[bare]->angle, {0, 30, 0}, 1e-5f, "the spinner still turns it");
    ExpectNear(scene->objSlots[bare]->position, {0, 0, -9}, 1e-5f, "the mover still moves it");

    cSubObj& sub = Obj().subs[0];
    const int count = sub.materialCount;
    // Only the count is cleared; the array stays. The count is put back before the colour is read,
    // so the object ends up whole again.
    sub.materialCount = 0;
    cDeform& blend = Deform();
    blend.SetBlender(0.1f, 0.1f, 0.1f, 0);
    Steps(blend, 2);
    sub.materialCount = count;
    EXPECT_FLOAT_EQ(sub.materials[0].diffuse.red, 1);
}

TEST_F(DeformTest, SceneSlotsAndTheOperatorStep)
{
    EXPECT_EQ(scene->NewDeform(), 0);
    EXPECT_EQ(scene->deformSlots[0]->objIndex, 0);
    EXPECT_EQ(Obj().deformIndex, -1) << "only the form with an object links it";
    EXPECT_EQ(scene->NewDeform(gridSlot), 1);
    EXPECT_EQ(scene->deformCount, 2);
    cDeform& d = *scene->deformSlots[1];
    d.SetActive(true);
    d.SetMover(0, 2, 0);
    scene->frameTime = kStart + 10;
    // Runs the deformers from the scene's own frame step. The clock stands at the first due time,
    // so the mover makes one step of 2.
    scene->RenderOperators();
    EXPECT_FLOAT_EQ(Obj().position.y, 2);
    scene->DeleteDeform(1);
    EXPECT_EQ(scene->deformCount, 1);
    // Deleting slots that hold no deformer must leave the count alone, or it would drift from the
    // number of filled slots.
    scene->DeleteDeform(-1);
    scene->DeleteDeform(999);
    EXPECT_EQ(scene->deformCount, 1);
    scene->NewDeform(gridSlot);
    EXPECT_TRUE(scene->CleanUp());
    EXPECT_EQ(scene->deformCount, 0);
    for (cDeform* slot : scene->deformSlots) EXPECT_EQ(slot, nullptr);
}

}  // namespace
