// Key framer: frames at given times (two keys, an interior tangent, loop, freeAngle), the target it drives
// (object or camera), key limits and paths whose frames do not increase, the script's switch and the
// key-framer slots without OpenGL; the path overlay's colours with OpenGL.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/cKeyFramer.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "parser/cParser.h"
#include "tests/support/GLSceneTest.h"
#include "tests/support/Geometry.h"
#include "tests/support/HeadlessSceneTest.h"

namespace {

// Checks a path of keys from its building to the values it hands out. The fixture has the scene
// create framers and gives them steps and poses; Start appends a closing key, and GetFrame then
// yields one interpolated pose per due tick of the scene clock. RenderOperators takes the same
// route and writes the pose to an object or the camera. Tests move frameTime by hand, so timing is
// exact. Later tests cover limits and slots, and a second fixture with OpenGL reads back the
// colour of the drawn path.
class KeyFramerTest : public HeadlessSceneTest {
protected:
    // The scene owns the framer, so the reference is valid until DeleteKeyframer or CleanUp
    // removes its slot.
    cKeyFramer& Framer(int obj = -1)
    {
        const int slot = scene->NewKeyframer(obj);
        EXPECT_GE(slot, 0);
        return *scene->keyFramerSlots[slot];
    }

    // Keys (0, 0, 0) at frame 0 and (100, 0, 0) at 100, started.
    cKeyFramer& TwoKeys()
    {
        cKeyFramer& k = Framer();
        // The first argument is a step from the last frame, not a frame number, so in ThreeKeys
        // steps 0, 100, 100 put the keys at 0, 100 and 200.
        k.SetKey(0, 0, 0, 0, 0, 0, 0);
        k.SetKey(100, 100, 0, 0, 0, 0, 0);
        k.Start();
        return k;
    }

    // Keys (0, 0, 0) at frame 0, (100, 0, 0) at 100 and (100, 100, 0) at 200, angles alongside.
    cKeyFramer& ThreeKeys(int obj = -1)
    {
        cKeyFramer& k = Framer(obj);
        // Differs from the position trimmer's default of 0.7, so a mix-up of the two trimmers
        // would show in the tangents.
        k.SetAngleTrimmer(0.5f);
        k.SetKey(0, 0, 0, 0, 0, 0, 0);
        k.SetKey(100, 100, 0, 0, 10, 0, 0);
        k.SetKey(100, 100, 100, 0, 10, 20, 0);
        k.Start();
        return k;
    }

    // The frame at a frame number, read with the clock moved on to its due time.
    int FrameAt(cKeyFramer& k, int frame, cVertex& p, cVertex& a)
    {
        // GetFrame yields nothing before nextTick, so without this a second read in the same test
        // would return 0 for a valid frame.
        scene->frameTime = k.nextTick;
        return k.GetFrame(frame, p, a);
    }
};

TEST_F(KeyFramerTest, Defaults)
{
    cKeyFramer k(scene.get());
    EXPECT_EQ(k.active, 0);
    EXPECT_EQ(k.loop, 0);
    EXPECT_EQ(k.speed, 10);
    EXPECT_EQ(k.objIndex, -1);
    // The first tick is the start time itself, so a new path is due at once and not one speed
    // interval later.
    EXPECT_EQ(k.nextTick, kStart);
    EXPECT_EQ(k.defaultStep, 100);
    EXPECT_TRUE(k.keys.empty());
    EXPECT_EQ(k.freeAngle, 0);
    EXPECT_FLOAT_EQ(k.posTrimmer, 0.7f);
    EXPECT_FLOAT_EQ(k.angleTrimmer, 0.7f);
    EXPECT_EQ(k.keyCount, 0);
    EXPECT_EQ(k.lastFrame, 0);
    EXPECT_EQ(k.prepared, 0);
    EXPECT_EQ(k.currentFrame, 0);
}

TEST_F(KeyFramerTest, TwoKeysGive101FramesOnePerDueTick)
{
    cKeyFramer& k = TwoKeys();
    // Start adds the closing key one frame after the last given one: two keys become three, and
    // the path's end moves from 100 to 101.
    EXPECT_EQ(k.keyCount, 3);
    EXPECT_EQ(k.lastFrame, 101);
    EXPECT_EQ(k.keys[2].frame, 101);
    EXPECT_EQ(k.active, 1);

    std::vector<float> xs;
    cVertex p{}, a{};
    // Frames 0 to 100 take 101 calls; the next due call finds the path at its end, returns 0 and
    // clears active. The remaining calls show that it stays off.
    for (int call = 0; call < 120; ++call) {
        // The step of 10 equals the default speed, so each outer call falls exactly on a due tick.
        scene->frameTime = kStart + 10 * call;
        if (k.GetFrame(p, a)) xs.push_back(p.x);
        // Not yet due again within the same 10 ms.
        scene->frameTime += 9;
        EXPECT_EQ(k.GetFrame(p, a), 0);
    }
    ASSERT_EQ(xs.size(), 101u);
    EXPECT_EQ(xs.front(), 0);
    EXPECT_EQ(xs.back(), 100);
    for (size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i], xs[i - 1]) << "frame " << i;
    EXPECT_EQ(k.active, 0);
}

// The next tick counts from the current time, not from the previous tick. A read at 45 ms advances
// one frame, from 1 to 2, and sets the next tick to 45 + 10 = 55, so a stall slows the path down
// and does not make it jump.
TEST_F(KeyFramerTest, FramesMissedWhileTheClockRanAheadAreNotMadeUp)
{
    cKeyFramer& k = TwoKeys();
    cVertex p{}, a{};
    ASSERT_EQ(k.GetFrame(p, a), 1);
    ASSERT_EQ(k.currentFrame, 1);
    scene->frameTime = kStart + 45;
    ASSERT_EQ(k.GetFrame(p, a), 1);
    EXPECT_EQ(k.currentFrame, 2);
    EXPECT_EQ(k.nextTick, kStart + 55);
}

TEST_F(KeyFramerTest, InteriorKeyTakesTheNeighboursTangent)
{
    cKeyFramer& k = ThreeKeys();
    // The tangent is the difference of the two neighbours times the trimmer: (100, 100, 0) - (0,
    // 0, 0) times 0.7 gives (70, 70, 0). For the angles (10, 20, 0) times 0.5 gives (5, 10, 0).
    ExpectNear(k.keys[1].posTangent, {70, 70, 0}, 1e-5f, "key 1 position tangent");
    ExpectNear(k.keys[1].angleTangent, {5, 10, 0}, 1e-5f, "key 1 angle tangent");
    // The last given key has the closing key after it, yet its tangent stays zero, so the path
    // comes to rest there.
    ExpectNear(k.keys[2].posTangent, {0, 0, 0}, 0, "last key given");
    struct Case {
        int frame;
        cVertex position, angles;
    };
    // Expected values follow a cubic Hermite curve. Halfway, at frame 150, both ends weigh 0.5 and
    // the tangents 0.125 and -0.125, so x = 100 + 0.125 * 70 = 108.75 and y = 50 + 8.75 = 58.75.
    // At frame 50 the same tangent counts negatively, so x = 50 - 8.75 = 41.25. On a key's own
    // frame the tangents drop out and the key is met exactly.
    const Case cases[] = {
        {150, {108.75f, 58.75f, 0}, {10.625f, 11.25f, 0}},
        {100, {100, 0, 0}, {10, 0, 0}},
        {200, {100, 100, 0}, {10, 20, 0}},
        {0, {0, 0, 0}, {0, 0, 0}},
        // The path leaves its first key with a zero tangent.
        {50, {41.25f, -8.75f, 0}, {5 - 0.625f, -1.25f, 0}},
    };
    for (const Case& c : cases) {
        cVertex p{}, a{};
        ASSERT_EQ(FrameAt(k, c.frame, p, a), 1) << c.frame;
        ExpectNear(p, c.position, 1e-4f, "position at " + std::to_string(c.frame));
        ExpectNear(a, c.angles, 1e-4f, "angles at " + std::to_string(c.frame));
    }
    cVertex p{}, a{};
    EXPECT_EQ(FrameAt(k, 201, p, a), 0) << "the closing key's frame is past the end";
}

TEST_F(KeyFramerTest, LoopStartsAgainAtFrameZero)
{
    cKeyFramer& k = ThreeKeys();
    k.SetLoop(true);
    cVertex p{}, a{};
    // Frame 200 is still part of the path; the wrap comes with 201, the closing key's frame, whose
    // call yields frame 0 at once. No tick is lost, and currentFrame is then already 1.
    ASSERT_EQ(FrameAt(k, 200, p, a), 1);
    ASSERT_EQ(FrameAt(k, 201, p, a), 1);
    ExpectNear(p, {0, 0, 0}, 0, "frame after the last");
    EXPECT_EQ(k.currentFrame, 1);
    EXPECT_EQ(k.active, 1);
    // Three given keys and one closing key. If the restart added another, the path would grow by a
    // frame on each round.
    EXPECT_EQ(k.keyCount, 4) << "a later start appends no closing key";
}

TEST_F(KeyFramerTest, FreeAngleLeavesTheAnglesAsGiven)
{
    cKeyFramer& k = ThreeKeys();
    k.SetFreeAngle(true);
    // The angles start with values the path never takes, so an overwrite would be seen.
    cVertex p{}, a{7, 8, 9};
    ASSERT_EQ(FrameAt(k, 150, p, a), 1);
    ExpectNear(p, {108.75f, 58.75f, 0}, 1e-4f, "position");
    ExpectNear(a, {7, 8, 9}, 0, "angles");
}

// A path switched on without Start is prepared by its first GetFrame, which adds the closing key
// and restarts at 0. A currentFrame set before that is lost, which is why other tests set it after
// Start.
TEST_F(KeyFramerTest, FirstDueFrameOfAnActivePathPreparesIt)
{
    cKeyFramer& k = Framer();
    k.SetKey(0, 0, 0, 0, 0, 0, 0);
    k.SetKey(10, 10, 0, 0, 0, 0, 0);
    k.SetActive(true);
    k.currentFrame = 5;
    cVertex p{}, a{};
    ASSERT_EQ(k.GetFrame(p, a), 1);
    EXPECT_EQ(k.prepared, 1);
    EXPECT_EQ(k.keyCount, 3);
    ExpectNear(p, {0, 0, 0}, 0, "restarted at frame 0");
}

TEST_F(KeyFramerTest, InactivePathGivesNothing)
{
    cKeyFramer& k = ThreeKeys();
    k.SetActive(false);
    cVertex p{}, a{};
    EXPECT_EQ(k.GetFrame(p, a), 0);
    // An inactive path does not use up its tick, so it gives a frame as soon as it is switched on
    // again, without the clock moving.
    EXPECT_EQ(k.nextTick, kStart);
    k.SetActive(true);
    EXPECT_EQ(k.GetFrame(p, a), 1);
}

// One target for the path. The value -10 is a marker of this test and never reaches the framer: it
// is replaced by the slot of the object just made.
struct TargetCase {
    const char* name;
    int objIndex;  // -10: the test's object
    bool freeAngle;
};

TEST_F(KeyFramerTest, FramesDriveTheObjectOrTheCamera)
{
    const TargetCase cases[] = {
        {"camera", -1, false},  {"camera -2", -2, false},   {"camera free", -1, true},
        {"object", -10, false}, {"object free", -10, true},
    };
    for (const TargetCase& c : cases) {
        // Runs the set-up again for each case, so that framers and poses of the previous case do
        // not carry over.
        SetUp();
        const int slot = scene->NewObj(nullptr, false);
        cObj& obj = *scene->objSlots[slot];
        obj.SetPosition(1, 2, 3, 4, 5, 6);
        // Placing the object may have set these flags, so they are cleared here and below to show
        // that the frame sets them.
        obj.moved = false;
        scene->cameraPos = {1, 2, 3};
        scene->cameraRot = {4, 5, 6};
        scene->matrixDirty = false;
        cKeyFramer& k = ThreeKeys(c.objIndex == -10 ? slot : c.objIndex);
        k.SetFreeAngle(c.freeAngle);
        k.currentFrame = 150;
        // Goes through the scene's own update and not through GetFrame, so the choice of target
        // and the sign changes are covered too.
        scene->RenderOperators();
        const cVertex p = {108.75f, 58.75f, 0}, a = {10.625f, 11.25f, 0};
        if (c.objIndex == -10) {
            // An object stores z and its third angle negated: SetPosition(1, 2, 3, 4, 5, 6) is
            // held as (1, 2, -3) and (4, 5, -6). The frame's values get the same treatment.
            ExpectNear(obj.position, {p.x, p.y, -p.z}, 1e-4f, std::string(c.name) + " position");
            ExpectNear(obj.angle, c.freeAngle ? cVertex{4, 5, -6} : cVertex{a.x, a.y, -a.z}, 1e-4f,
                       std::string(c.name) + " angles");
            ExpectNear(scene->cameraPos, {1, 2, 3}, 0, std::string(c.name) + " camera untouched");
        } else {
            // The camera has other signs than an object: x and y of the position and the first
            // angle are negated, while z and the other two angles are kept.
            ExpectNear(scene->cameraPos, {-p.x, -p.y, p.z}, 1e-4f, std::string(c.name) + " camera position");
            ExpectNear(scene->cameraRot, c.freeAngle ? cVertex{4, 5, 6} : cVertex{-a.x, a.y, a.z}, 1e-4f,
                       std::string(c.name) + " camera rotation");
            EXPECT_TRUE(scene->matrixDirty) << c.name;
            ExpectNear(obj.position, {1, 2, -3}, 0, std::string(c.name) + " object untouched");
        }
        // Holds for the camera cases too: moving the camera marks an object as moved although its
        // own position is unchanged.
        EXPECT_TRUE(obj.moved) << c.name;
    }
}

TEST_F(KeyFramerTest, NoFrameLeavesTheTargetWhereItIs)
{
    const int slot = scene->NewObj(nullptr, false);
    cObj& obj = *scene->objSlots[slot];
    cKeyFramer& k = ThreeKeys(slot);
    k.currentFrame = 150;
    scene->RenderOperators();
    // Moves the object off the path by hand. The next update runs at the same clock time, so a
    // framer that wrote its last pose again would undo this.
    obj.SetPosition(5, 5, 5);
    scene->RenderOperators();  // not due again yet
    ExpectNear(obj.position, {5, 5, -5}, 0, "object between frames");
    cKeyFramer& camera = Framer(-1);
    camera.SetKey(0, 1, 1, 1, 0, 0, 0);  // one key: never a frame
    camera.SetActive(true);
    scene->cameraPos = {3, 3, 3};
    scene->frameTime += 100;
    scene->RenderOperators();
    ExpectNear(scene->cameraPos, {3, 3, 3}, 0, "camera with a one-key path");
}

TEST_F(KeyFramerTest, TargetsOutsideTheObjectTableOrEmptyGetNothing)
{
    const int slot = scene->NewObj(nullptr, false);
    scene->objSlots[slot]->SetPosition(1, 1, 1);
    scene->cameraPos = {2, 2, 2};
    // Only one object exists, so slot 42 is empty. The path advances from 150 to 151 whether or
    // not its target can take the pose.
    for (int target : {999, 5000, 42}) {
        cKeyFramer& k = ThreeKeys(target);
        k.currentFrame = 150;
        scene->RenderOperators();
        EXPECT_EQ(k.currentFrame, 151) << "the frame is produced";
        // Frees slot 0, so that one framer at a time runs in the loop.
        scene->DeleteKeyframer(0);
    }
    ExpectNear(scene->cameraPos, {2, 2, 2}, 0, "camera");
    ExpectNear(scene->objSlots[slot]->position, {1, 1, -1}, 0, "object");
}

TEST_F(KeyFramerTest, FewerThanTwoKeysGiveNoFrame)
{
    for (int keys : {0, 1})
        for (bool loop : {false, true}) {
            cKeyFramer k(scene.get());
            for (int i = 0; i < keys; ++i) k.AddKey(10);
            k.SetLoop(loop);
            k.Start();
            // Start refuses a path with fewer than two keys, so the first GetFrame after SetActive
            // has to cope with it again.
            EXPECT_EQ(k.prepared, 0);
            k.SetActive(true);
            cVertex p{}, a{};
            EXPECT_EQ(k.GetFrame(p, a), 0) << keys << " keys, loop " << loop;
            // Without loop, the failed frame switches the path off. With loop it stays active and
            // goes on giving nothing.
            EXPECT_EQ(k.active, loop ? 1 : 0) << keys << " keys, loop " << loop;
        }
}

// Clean empties the keys but leaves prepared at 1 and lastFrame at 201. Frame 20 therefore still
// looks as if it were within the path, and GetFrame has to notice that there are no keys to
// interpolate.
TEST_F(KeyFramerTest, CleanedPathGivesNoFrame)
{
    for (bool loop : {false, true}) {
        cKeyFramer& k = ThreeKeys();
        k.SetLoop(loop);
        k.currentFrame = 20;
        k.Clean();
        EXPECT_EQ(k.keyCount, 0);
        EXPECT_TRUE(k.keys.empty());
        EXPECT_EQ(k.prepared, 1);
        EXPECT_EQ(k.lastFrame, 201);
        cVertex p{}, a{};
        scene->frameTime = k.nextTick;
        EXPECT_EQ(k.GetFrame(p, a), 0);
        scene->DeleteKeyframer(0);
    }
}

TEST_F(KeyFramerTest, KeysAreAppendedAfterTheLastFrame)
{
    cKeyFramer& k = Framer();
    k.AddKey(50);  // the first key is at frame 0 whatever the step
    k.AddKeys(2, 30);
    // The second argument becomes the default step, which SetKeyPos uses as it takes no step of
    // its own: 60 + 25 = 85.
    k.SetParams(-1, 25, 10, 0.7f, 0.7f);
    k.SetKeyPos(1, 2, 3, 4, 5, 6);
    const int frames[] = {0, 30, 60, 85};
    ASSERT_EQ(k.keyCount, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(k.keys[i].frame, frames[i]);
    EXPECT_EQ(k.lastFrame, 85);
    ExpectNear(k.keys[3].position, {1, 2, 3}, 0, "key position");
    ExpectNear(k.keys[3].angle, {4, 5, 6}, 0, "key angle");
    // A count of zero or less adds no key.
    k.AddKeys(0, 10);
    k.AddKeys(-4, 10);
    EXPECT_EQ(k.keyCount, 4);

    k.SetKeyFrames(1, 40);
    k.SetKeyPosition(1, 7, 8, 9);
    k.SetKeyAngle(1, 1, 2, 3);
    EXPECT_EQ(k.keys[1].frame, 40);
    EXPECT_EQ(k.lastFrame, 85) << "editing a key's frame leaves the path's end";
    ExpectNear(k.keys[1].position, {7, 8, 9}, 0, "edited position");
    // With four keys the valid indices are 0 to 3; calls outside that range are ignored.
    for (int key : {-1, 4, 1000}) {
        k.SetKeyFrames(key, 3);
        k.SetKeyPosition(key, 0, 0, 0);
        k.SetKeyAngle(key, 0, 0, 0);
    }
    EXPECT_EQ(k.keys[0].frame, 0);
    EXPECT_EQ(k.keys[3].frame, 85);
    // Frame numbers are clamped to 16 bits and not wrapped; wrapping would turn 70000 into 4464.
    k.SetKeyFrames(2, 70000);
    EXPECT_EQ(k.keys[2].frame, 32767);
    k.SetKeyFrames(2, -70000);
    EXPECT_EQ(k.keys[2].frame, -32768);
}

TEST_F(KeyFramerTest, FramesAndKeysStopAt16Bits)
{
    cKeyFramer& many = Framer();
    many.AddKeys(1000000000, 1);
    // One key fewer than 32767, which keeps room for the closing key that Start appends. Its
    // frame, 32766, still fits as well.
    EXPECT_EQ(many.keyCount, 32766);
    EXPECT_EQ(many.lastFrame, 32765);
    many.Start();
    EXPECT_EQ(many.keyCount, 32767);
    EXPECT_EQ(many.lastFrame, 32766);

    cKeyFramer& wide = Framer();
    wide.AddKeys(10, 5000);
    // Keys lie at 0, 5000 and so on up to 30000. The next would be at 35000, past the limit, so
    // the remaining three are dropped.
    EXPECT_EQ(wide.keyCount, 7);
    EXPECT_EQ(wide.lastFrame, 30000);
    wide.AddKey(2766);
    // Refused: a key at 32767 would leave no frame number for the closing key. The highest frame
    // for a given key is 32766, as reached by the line above.
    wide.AddKey(1);
    EXPECT_EQ(wide.keyCount, 8);
    EXPECT_EQ(wide.lastFrame, 32766);
    wide.Start();
    cVertex p{}, a{};
    EXPECT_EQ(FrameAt(wide, 32766, p, a), 1);
    EXPECT_EQ(FrameAt(wide, 32767, p, a), 0);

    cKeyFramer& zero = Framer();
    zero.AddKeys(1000000000, 0);
    // With a step of 0 the frame number never reaches its limit, so the key count has to end the
    // loop by itself.
    EXPECT_EQ(zero.keyCount, 32766);
    EXPECT_EQ(zero.lastFrame, 0);
}

TEST_F(KeyFramerTest, FramesThatDoNotIncreaseStayFiniteAndEnd)
{
    struct Case {
        const char* name;
        int frames[3];
        bool loop;
    };
    const Case cases[] = {
        {"equal", {0, 0, 0}, false},        {"equal looped", {0, 0, 0}, true},
        {"steps of 0", {0, 50, 50}, false}, {"decreasing", {0, 50, 20}, false},
        {"negative", {0, -40, -80}, true},  {"first after second", {90, 10, 60}, true},
    };
    for (const Case& c : cases) {
        cKeyFramer k(scene.get());
        k.SetKey(0, 0, 0, 0, 0, 0, 0);
        k.SetKey(50, 10, 0, 0, 0, 0, 0);
        k.SetKey(50, 20, 0, 0, 0, 0, 0);
        // Frames are edited after the keys are added, as steps alone could not make these orders.
        // The path's end stays at 100, so Start still closes it at 101.
        for (int i = 0; i < 3; ++i) k.SetKeyFrames(i, c.frames[i]);
        k.SetLoop(c.loop);
        k.Start();
        int produced = 0;
        // About four times the 101 frames of the path, so a looped one wraps several times and one
        // without loop must have ended.
        for (int call = 0; call < 400; ++call) {
            scene->frameTime = k.nextTick;
            cVertex p{}, a{};
            if (!k.GetFrame(p, a)) continue;
            ++produced;
            // Two keys on the same frame span 0 frames; dividing by that span would show up here
            // as infinity or NaN.
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.name << " call " << call;
            ASSERT_LT(k.currentFrame, 102) << c.name;
        }
        if (!c.loop) {
            EXPECT_EQ(k.active, 0) << c.name << " after " << produced << " frames";
        }
    }
}

TEST_F(KeyFramerTest, ScriptSwitchRunsAndPausesEveryPath)
{
    cKeyFramer& a = Framer();
    cKeyFramer& b = Framer(3);
    ASSERT_EQ(scene->NewScript("no-such-script"), 1);
    // The script's switch sets active on each framer of the scene whatever its target: the second
    // one aims at object 3, which was never made.
    scene->scriptSlot->SetActive(true);
    EXPECT_EQ(a.active, 1);
    EXPECT_EQ(b.active, 1);
    scene->scriptSlot->SetActive(false);
    EXPECT_EQ(a.active, 0);
    EXPECT_EQ(b.active, 0);
    // Switched on by hand, so that deleting the script has something to turn off.
    a.active = b.active = 1;
    scene->DeleteScript();
    EXPECT_EQ(a.active, 0);
    EXPECT_EQ(b.active, 0);
}

TEST_F(KeyFramerTest, SceneSlots)
{
    EXPECT_EQ(scene->NewKeyframer(), 0);
    EXPECT_EQ(scene->NewKeyframer(7), 1);
    EXPECT_EQ(scene->NewKeyframer(-1), 2);
    EXPECT_EQ(scene->keyFramerSlots[0]->objIndex, -1);
    EXPECT_EQ(scene->keyFramerSlots[1]->objIndex, 7);
    EXPECT_EQ(scene->keyFramerCount, 3);
    scene->DeleteKeyframer(2);
    EXPECT_EQ(scene->keyFramerCount, 2);
    // Indices outside the table are ignored and leave the count alone.
    scene->DeleteKeyframer(-1);
    scene->DeleteKeyframer(999);
    EXPECT_EQ(scene->keyFramerCount, 2);
    EXPECT_TRUE(scene->CleanUp());
    EXPECT_EQ(scene->keyFramerCount, 0);
    for (cKeyFramer* slot : scene->keyFramerSlots) EXPECT_EQ(slot, nullptr);
}

// The path overlay of geometry mode 4, drawn by a whole frame of the scene.
class KeyFramerPathTest : public GLSceneTest {
protected:
    KeyFramerPathTest() : GLSceneTest("keypath", 64, 64) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // checked before the scene is used.
        if (HasFatalFailure()) return;
        scene->StartOpenGL();
        scene->Start();
        scene->ShowGeometry(4);
    }

    // Colours of the centre column within a row of the middle.
    std::vector<std::vector<uint8_t>> MiddleColumn()
    {
        std::vector<std::vector<uint8_t>> out;
        // The path runs level through the middle of the 64-pixel view. Four rows are read because
        // the exact row of a thin line depends on rasterisation.
        for (int y = 30; y <= 33; ++y) {
            const std::vector<uint8_t> p = gl->ReadPixels(32, y, 1, 1, GL_FRONT);
            out.push_back({p[0], p[1], p[2]});
        }
        return out;
    }
};

TEST_F(KeyFramerPathTest, CameraPathsYellowOtherPathsGreen)
{
    struct Case {
        int objIndex;
        std::vector<uint8_t> colour;
    };
    // Yellow belongs to -1 alone. A path with -2 also moves the camera but is drawn green like an
    // object's path.
    const Case cases[] = {{-1, {255, 255, 0}}, {-2, {0, 255, 0}}, {4, {0, 255, 0}}};
    for (const Case& c : cases) {
        const int slot = scene->NewKeyframer(c.objIndex);
        cKeyFramer& k = *scene->keyFramerSlots[slot];
        // Neither Start nor SetActive is called: the overlay draws a path that is not running.
        k.SetKey(0, -300, 0, 100, 0, 0, 0);
        k.SetKey(100, 300, 0, 100, 0, 0, 0);
        scene->Render();
        const auto column = MiddleColumn();
        int hits = 0;
        for (const auto& rgb : column) hits += rgb == c.colour;
        EXPECT_GE(hits, 1) << "path of " << c.objIndex;
        const std::vector<uint8_t> black = {0, 0, 0};
        for (const auto& rgb : column) EXPECT_TRUE(rgb == c.colour || rgb == black);
        // Removes this path, or its colour would still be in the column of the next case.
        scene->DeleteKeyframer(slot);
    }
}

TEST_F(KeyFramerPathTest, OtherGeometryModesDrawNoPath)
{
    cKeyFramer& k = *scene->keyFramerSlots[scene->NewKeyframer(-1)];
    k.SetKey(0, -300, 0, 100, 0, 0, 0);
    k.SetKey(100, 300, 0, 100, 0, 0, 0);
    for (int mode : {0, 1, 5}) {
        scene->ShowGeometry(mode);
        scene->Render();
        for (const auto& rgb : MiddleColumn()) EXPECT_EQ(rgb, (std::vector<uint8_t>{0, 0, 0})) << "mode " << mode;
    }
}

TEST_F(KeyFramerPathTest, ShowPathLeavesBlendOffCullingAndTexturingOn)
{
    cKeyFramer& k = *scene->keyFramerSlots[scene->NewKeyframer(-1)];
    k.SetKey(0, -300, 0, 100, 0, 0, 0);
    k.SetKey(100, 300, 0, 100, 0, 0, 0);
    // Depth testing is turned off first, so finding it on afterwards proves that ShowPath enables
    // it.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    k.ShowPath();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

}  // namespace
