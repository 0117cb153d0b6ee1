// Scene registry, defaults, folders and frame arithmetic without an OpenGL context.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/FrameTiming.h"
#include "engine/cScene.h"
#include "engine/cLight.h"
#include "engine/util.h"
#include "objects/cObj.h"

namespace {

// These tests pin down how cScene behaves without an OpenGL context: its defaults, its folders,
// its object and light slots, and its setters. MakeScene gives each scene test its own scene with
// two null pointers, the second being the context. The slot helpers are also driven directly on
// small arrays of Thing. The timing helpers get the current time as an argument and keep their
// state in the caller's variables, so their results don't depend on a real clock.
std::unique_ptr<cScene> MakeScene(const char* bundle = "/opt/Demo.app")
{
    return std::make_unique<cScene>(nullptr, nullptr, bundle);
}

TEST(SceneDefaults, FieldTable)
{
    auto s = MakeScene();
    EXPECT_EQ(s->lastKeyCode, 0);
    EXPECT_EQ(s->viewWidth, 0);
    EXPECT_EQ(s->viewHeight, 0);
    EXPECT_EQ(s->wantedFps, 1000);
    EXPECT_EQ(s->frameDelay, 0);
    EXPECT_EQ(s->measuredFps, 0);
    EXPECT_EQ(s->overlayCount, 0);
    EXPECT_EQ(s->textureSizeLimit, 0);
    EXPECT_FLOAT_EQ(s->moveSpeed, 10);
    EXPECT_FLOAT_EQ(s->turnSpeed, 1);
    EXPECT_FLOAT_EQ(s->stereoEye, 0.3f);
    EXPECT_FLOAT_EQ(s->stereoLen, 0.4f);
    EXPECT_EQ(s->texFilter, 6);
    EXPECT_FALSE(s->stereoEnabled);
    EXPECT_TRUE(s->anisotropicEnabled);
    EXPECT_EQ(s->anisotropyLevel, 2);
    EXPECT_TRUE(s->trilinearEnabled);
    EXPECT_FALSE(s->vsyncEnabled);
    EXPECT_TRUE(s->multisampleEnabled);
    EXPECT_TRUE(s->envMapsEnabled);
    EXPECT_TRUE(s->shadowsEnabled);
    EXPECT_FALSE(s->fogEnabled);
    EXPECT_TRUE(s->programsEnabled);
    EXPECT_TRUE(s->bumpEnabled);
    EXPECT_TRUE(s->dot3Enabled);
    EXPECT_FALSE(s->compressionEnabled);
    EXPECT_TRUE(s->flareOcclusionEnabled);
    EXPECT_FALSE(s->reflectionPass);
    EXPECT_FLOAT_EQ(s->alphaThreshold, 0);
    EXPECT_FALSE(s->showFps);
    EXPECT_EQ(s->geometryMode, 0);
    EXPECT_TRUE(s->lightmapsEnabled);
    EXPECT_EQ(s->collisionEnabled, 0);
    EXPECT_EQ(s->inputEnabled, 0);
    EXPECT_FALSE(s->orthoProjection);
    EXPECT_EQ(s->objectMode, -1);
    // The two arrays are matched by position, so a new binding has to go into both at the same
    // place. For example, index 4 pairs keyScreenshot with 5.
    const int keys[] = {s->keyBackward,   s->keyForward,  s->keyTurnLeft, s->keyTurnRight, s->keyScreenshot,
                        s->keyStereo,     s->keyEyeMinus, s->keyEyePlus,  s->keyLenMinus,  s->keyLenPlus,
                        s->keyObjectMode, s->keyDrawMode, s->keyGeometry, s->keyShowFps};
    const int expected[] = {126, 125, 123, 124, 5, 1, 18, 19, 20, 21, 8, 2, 34, 3};
    for (size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(keys[i], expected[i]) << "key binding " << i;
    EXPECT_FLOAT_EQ(s->fovAngle, 60);
    EXPECT_FLOAT_EQ(s->spinAzimuth, 90);
    EXPECT_FLOAT_EQ(s->spinElevation, 0);
    EXPECT_FLOAT_EQ(s->sceneScale.x, 1);
    EXPECT_FLOAT_EQ(s->sceneScale.z, 1);
    // Zero could be a real index, so -1 marks "none" here, as it does for pickedObject below.
    EXPECT_EQ(s->specularProgram, -1);
    EXPECT_EQ(s->normalMapProgram, -1);
    EXPECT_EQ(s->bumpProgram, -1);
    EXPECT_EQ(s->drawMode, 4);
    EXPECT_FLOAT_EQ(s->fogStart, 1);
    EXPECT_FLOAT_EQ(s->fogEnd, 1);
    EXPECT_FLOAT_EQ(s->clearColor.alpha, 1);
    EXPECT_FLOAT_EQ(s->farClip, 80000);
    EXPECT_FLOAT_EQ(s->nearClip, 1);
    EXPECT_FALSE(s->renderRunning);
    EXPECT_EQ(s->pickedObject, -1);
    EXPECT_TRUE(s->matrixDirty);
    // Indexes 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so this expects the identity.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(s->modelviewMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(s->transitionColor.red, 1);
    EXPECT_FLOAT_EQ(s->transitionColor.alpha, 1);
    EXPECT_FALSE(s->transitionActive);
    EXPECT_EQ(s->globalEnvCube, 0);
    EXPECT_NE(s->dynamicsWorld, nullptr);
    EXPECT_NE(s->solver, nullptr);
}

TEST(SceneDefaults, EverySlotEmpty)
{
    auto s = MakeScene();
    // ASSERT leaves the test at the first filled slot instead of reporting a long run of them.
    for (int i = 0; i < MAX_SLOTS; ++i) {
        ASSERT_EQ(s->objSlots[i], nullptr);
        ASSERT_EQ(s->particleSlots[i], nullptr);
        ASSERT_EQ(s->keyFramerSlots[i], nullptr);
    }
    for (int i = 0; i < MAX_LIGHTS; ++i) ASSERT_EQ(s->lightSlots[i], nullptr);
    EXPECT_EQ(s->scriptSlot, nullptr);
    EXPECT_EQ(s->bloomSlot, nullptr);
    // Counts don't go below zero, so a sum of 0 means that the four of them are 0.
    EXPECT_EQ(s->objCount + s->lightCount + s->particleCount + s->keyFramerCount, 0);
}

TEST(SceneFolders, DerivedFromBundlePath)
{
    auto s = MakeScene("/Applications/Demo.app");
    // From one bundle path come three folders: the path as given, the resources folder inside it,
    // and its parent. The last two end in a slash, so a file name can be appended directly.
    EXPECT_STREQ(s->bundleFolder, "/Applications/Demo.app");
    EXPECT_STREQ(s->dataFolder, "/Applications/Demo.app/Contents/Resources/");
    EXPECT_STREQ(s->appFolder, "/Applications/");
    // This compares addresses, not text: the getter hands out the scene's own buffer, so a later
    // SetFolders changes what a kept pointer reads.
    EXPECT_EQ(s->GetFolderData(), s->dataFolder);

    EXPECT_TRUE(s->SetFolders("/tmp/P.app"));
    EXPECT_STREQ(s->bundleFolder, "/tmp/P.app");
    EXPECT_STREQ(s->dataFolder, "/tmp/P.app/Contents/Resources/");
    EXPECT_STREQ(s->appFolder, "/tmp/");
}

TEST(SceneFolders, PathThatDoesNotFitIsRefused)
{
    auto s = MakeScene("/tmp/P.app");
    // 254 characters fit a buffer but not with the resources suffix appended.
    const std::string tooLong = "/" + std::string(240, 'x');
    // The path has 241 characters and the resources suffix 20, which makes 261 and is more than
    // 254. A refused path leaves the earlier folders in place, as the next two checks show.
    EXPECT_FALSE(s->SetFolders(tooLong.c_str()));
    EXPECT_STREQ(s->dataFolder, "/tmp/P.app/Contents/Resources/");
    EXPECT_STREQ(s->bundleFolder, "/tmp/P.app");

    // One slash and 233 letters make 234 characters; with the 20 of the suffix the data folder is
    // exactly 254 long.
    const std::string fits = "/" + std::string(254 - 1 - 20, 'y');
    EXPECT_TRUE(s->SetFolders(fits.c_str()));
    EXPECT_EQ(std::strlen(s->dataFolder), 254u);

    // A constructor given a refused path has no earlier folders to keep, so the scene falls back
    // to "/" for two of them and to an empty bundle folder.
    auto fresh = MakeScene(tooLong.c_str());
    EXPECT_STREQ(fresh->dataFolder, "/");
    EXPECT_STREQ(fresh->appFolder, "/");
    EXPECT_STREQ(fresh->bundleFolder, "");
}

TEST(SceneLifecycle, StartStopAndSetters)
{
    auto s = MakeScene();
    s->Start();
    EXPECT_TRUE(s->renderRunning);
    s->Stop();
    EXPECT_FALSE(s->renderRunning);

    s->SetAlphaTest(0.25f);
    EXPECT_FLOAT_EQ(s->alphaThreshold, 0.25f);
    s->SetDrawMode(false);
    EXPECT_EQ(s->drawMode, 1);
    s->SetDrawMode(true);
    EXPECT_EQ(s->drawMode, 4);
    s->ShowGeometry(3);
    EXPECT_EQ(s->geometryMode, 3);

    // The three values start non-zero so that the reset done by SetFPS can be seen. Old pacing and
    // rate figures must not carry over to a new target.
    s->frameDelay = 7;
    s->measuredFps = 60;
    s->frameCounter = 12;
    s->SetFPS(30);
    EXPECT_EQ(s->wantedFps, 30);
    EXPECT_EQ(s->frameDelay, 0);
    EXPECT_EQ(s->measuredFps, 0);
    EXPECT_EQ(s->frameCounter, 0);

    // The flag is true by default, so it is cleared first to show that UpdateObjects sets it.
    s->matrixDirty = false;
    s->UpdateObjects();
    EXPECT_TRUE(s->matrixDirty);
    EXPECT_TRUE(s->CleanUp());
    // The second call runs on a scene that is already empty and must succeed as well.
    EXPECT_TRUE(s->CleanUp());
    EXPECT_EQ(s->objCount, 0);
}

TEST(SceneFrame, NoContextDrawsNothingAndStillTakesTheClock)
{
    auto s = MakeScene();
    s->Start();
    // 99 is a left-over count: the step must reset it and take the time even though it then
    // returns 0 for lack of a context.
    s->triangleCount = 99;
    EXPECT_EQ(s->RenderStep1(), 0);
    EXPECT_EQ(s->triangleCount, 0);
    EXPECT_GT(s->frameTime, 0);
    s->Render();  // must not touch GL
    s->RenderStereo();
    s->Clear();
}

TEST(SceneProjection, SettersWithoutContextKeepTheRules)
{
    auto s = MakeScene();
    // A near distance of 0.5 ends up as 1, while the far distance from the same call is stored.
    s->SetClip(0.5f, 100);
    EXPECT_FLOAT_EQ(s->nearClip, 1);
    EXPECT_FLOAT_EQ(s->farClip, 100);
    s->SetFOVAngle(0);
    EXPECT_FLOAT_EQ(s->fovAngle, 60);
    s->SetFOVAngle(45);
    EXPECT_FLOAT_EQ(s->fovAngle, 45);

    // Fog is on when start and end differ and off when they are equal: 10 to 20 enables it, 5 to 5
    // disables it. SetFogRange follows the same rule.
    s->SetFog(10, 20, 0.1f, 0.2f, 0.3f);
    EXPECT_TRUE(s->fogEnabled);
    EXPECT_FLOAT_EQ(s->clearColor.alpha, 1);
    s->SetFog(5, 5, 0, 0, 0);
    EXPECT_FALSE(s->fogEnabled);
    s->SetFogRange(200, 250);
    EXPECT_TRUE(s->fogEnabled);
    s->SetFogRange(5, 5);
    EXPECT_FALSE(s->fogEnabled);

    s->SetBackColor(0.5f, 0.25f, 0.125f);
    EXPECT_FLOAT_EQ(s->clearColor.red, 0.5f);
    // SetBackColor also sets the alpha to 0, whereas SetFog above left it at its default of 1.
    EXPECT_FLOAT_EQ(s->clearColor.alpha, 0);
    // A non-zero argument counts as on, so 3 is stored as true.
    s->SetVSync(3);
    EXPECT_TRUE(s->vsyncEnabled);
    s->SetVSync(0);
    EXPECT_FALSE(s->vsyncEnabled);
    s->Resize(800, 600, 0);  // no context: nothing happens
    EXPECT_EQ(s->viewWidth, 0);
}

// Small payload for the slot helpers. Its destructor count is static and runs on across tests, so
// tests compare it with a value saved beforehand instead of with a fixed number.
struct Thing {
    explicit Thing(int v) : value(v) {}
    ~Thing() { ++destroyed; }
    int value;
    bool active = true;
    static int destroyed;
};
int Thing::destroyed = 0;

TEST(SlotRegistry, FillsLowestFirstAndRecounts)
{
    Thing* table[5] = {};
    int count = 0;
    EXPECT_EQ(slots::Create(table, count, 10), 0);
    EXPECT_EQ(slots::Create(table, count, 11), 1);
    EXPECT_EQ(slots::Create(table, count, 12), 2);
    EXPECT_EQ(count, 3);

    // The count is the highest used index plus one, not the number of live entries. With slots 0
    // and 2 still filled it stays 3.
    slots::Delete(table, count, 1);
    EXPECT_EQ(table[1], nullptr);
    EXPECT_EQ(count, 3);
    // The hole at 1 is filled before the unused slot 3.
    EXPECT_EQ(slots::Create(table, count, 13), 1);
    EXPECT_EQ(table[1]->value, 13);

    // After these two deletes slot 0 is the last one in use, so the count drops from 3 to 1.
    slots::Delete(table, count, 1);
    slots::Delete(table, count, 2);
    EXPECT_EQ(count, 1);
    slots::Delete(table, count, 0);
    EXPECT_EQ(count, 1) << "an empty table keeps its old count";

    // Slot 3 is empty and -1, 5 and 1 << 20 lie outside the table of five. The unchanged
    // destructor count shows that none of these calls destroyed a Thing.
    const int before = Thing::destroyed;
    slots::Delete(table, count, 3);  // empty slot: recount only
    slots::Delete(table, count, -1);
    slots::Delete(table, count, 5);
    slots::Delete(table, count, 1 << 20);
    EXPECT_EQ(Thing::destroyed, before);
}

TEST(SlotRegistry, FullTableReturnsMinusOne)
{
    Thing* table[3] = {};
    int count = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slots::Create(table, count, i), i);
    const int before = Thing::destroyed;
    // On a full table the count stays put, and the unchanged destructor count shows that no Thing
    // was built and then discarded.
    EXPECT_EQ(slots::Create(table, count, 99), -1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Thing::destroyed, before);
    for (int i = 0; i < 3; ++i) slots::Delete(table, count, i);
    EXPECT_EQ(Thing::destroyed, before + 3);
}

TEST(SlotRegistry, ClaimOnlyRaisesTheCount)
{
    Thing* table[8] = {};
    // The count starts above what slot 2 needs. Claiming that slot requires at least 3, so 6 must
    // survive.
    int count = 6;
    Thing* t = new Thing(1);
    slots::Claim(table, count, 2, t);
    EXPECT_EQ(count, 6);
    // Destroy receives the slot itself and sets it to null, but it gets no count and so cannot
    // recount.
    slots::Destroy(table[2], false);
    EXPECT_EQ(table[2], nullptr);
}

// Input and result of one NextDelay call. Times are in milliseconds, and the current rate is 1000
// / interval, so an interval of 10 means 100 frames a second.
struct PacingCase {
    int32_t wanted;
    int64_t delay;
    int64_t interval;
    int64_t expected;
};

TEST(FrameTiming, PacingTable)
{
    // While pacing is on, the delay moves by at most one per call. In the row 25, 6, 40 the rate
    // is 1000 / 40 = 25, equal to the wanted one, so 6 stays 6.
    const PacingCase cases[] = {
        {3000, 5, 10, 0},                   // 100 or more switches pacing off
        {100, 3, 1, 0},   {30, 0, 10, 1},   // rate 100 > 30: slow down
        {30, 4, 10, 5},   {30, 4, 100, 3},  // rate 10 < 30: speed up
        {30, 0, 100, 0},                    // never below 0
        {30, 2, 0, 1},                      // two ticks in one millisecond count as too slow
        {30, 0, 0, 0},    {25, 6, 40, 6},   // equal rate changes nothing
        {0, 9, 10, 0},                      // no wanted rate: no pacing
        {-5, 9, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame::NextDelay(c.wanted, c.delay, c.interval), c.expected)
            << "wanted " << c.wanted << " delay " << c.delay << " interval " << c.interval;
}

TEST(FrameTiming, RateCounterClosesPeriodsAfterASecond)
{
    // With the last period at 0, the first frame at 100000 is far more than a second later and
    // closes a period at once. Starting measured at -1 makes the resulting 0 visible.
    int64_t last = 0;
    int32_t counter = 0;
    int32_t measured = -1;
    frame::CountFrame(100000, last, counter, measured);  // first frame closes a period with 0
    EXPECT_EQ(measured, 0);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(last, 100000);
    // The sixtieth frame falls at 100960, still inside the second, so the frames are counted but
    // no new rate is published.
    for (int i = 1; i <= 60; ++i) frame::CountFrame(100000 + i * 16, last, counter, measured);
    EXPECT_EQ(measured, 0);
    EXPECT_EQ(counter, 60);
    frame::CountFrame(101000, last, counter, measured);  // exactly one second: not yet
    EXPECT_EQ(counter, 61);
    // 1001 ms have passed, which is more than 1000, so the 61 counted frames become the rate and
    // counting restarts.
    frame::CountFrame(101001, last, counter, measured);
    EXPECT_EQ(measured, 61) << "the closing frame counts in neither period";
    EXPECT_EQ(counter, 0);
}

TEST(FrameTiming, FadeFromOneEndsAtItsTwentiethStep)
{
    int64_t lastStep = 0;
    float alpha = 1;
    int64_t now = 100000;
    int steps = 0;
    bool running = true;
    const int64_t first = now;
    // The cap of 100 ends the loop if alpha keeps changing without the fade finishing.
    while (running && steps < 100) {
        const float before = alpha;
        running = frame::StepFade(now, lastStep, alpha, -0.05f);
        // Most polls come too early for a step, so a step is recognised by a change of alpha.
        if (alpha != before) ++steps;
        now += 5;
    }
    EXPECT_FALSE(running);
    EXPECT_EQ(steps, 20);
    // Twenty steps have 19 gaps of more than 20 ms between them, and 19 * 20 = 380.
    EXPECT_GT(now - first, 380);
}

TEST(FrameTiming, FadeStepsAreMoreThanTwentyMillisecondsApart)
{
    int64_t lastStep = 0;
    float alpha = 0.5f;
    EXPECT_TRUE(frame::StepFade(100000, lastStep, alpha, 0.1f));
    EXPECT_FLOAT_EQ(alpha, 0.6f);
    // A step stores its time plus 10, and the next one needs more than 10 ms beyond that. So
    // 100020 is refused and 100021 accepted.
    EXPECT_EQ(lastStep, 100010);
    EXPECT_TRUE(frame::StepFade(100020, lastStep, alpha, 0.1f));
    EXPECT_FLOAT_EQ(alpha, 0.6f);
    EXPECT_TRUE(frame::StepFade(100021, lastStep, alpha, 0.1f));
    EXPECT_FLOAT_EQ(alpha, 0.7f);

    // A step of 0 never reaches an end, so the fade keeps running. Calls 21 ms apart are each late
    // enough to be due.
    float still = 0.5f;
    int64_t at = 0;
    for (int64_t t = 100000; t < 101000; t += 21) EXPECT_TRUE(frame::StepFade(t, at, still, 0));
}

}  // namespace

namespace {

TEST(SceneRegistry, ObjectsFillLowestFirstAndStopAtCapacity)
{
    auto s = MakeScene();
    // A name that can't be loaded keeps the test free of model files, as only the slot handling
    // matters here.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->NewObj("missing", false), i);
    EXPECT_EQ(s->objSlots[0]->subCount, 0) << "a model that cannot be read still takes its slot";
    EXPECT_EQ(s->DeleteObj(1), 1);
    EXPECT_EQ(s->objCount, 3);
    EXPECT_EQ(s->NewObj("missing", false), 1);

    EXPECT_EQ(s->DeleteObj(2), 1);
    EXPECT_EQ(s->objCount, 2);
    // Deleting outside the table or in an empty slot also returns 1, so the result does not tell
    // whether an object was removed.
    EXPECT_EQ(s->DeleteObj(5000), 1);
    EXPECT_EQ(s->DeleteObj(-3), 1);
    EXPECT_EQ(s->DeleteObj(10), 1) << "an empty slot only recounts";
    EXPECT_EQ(s->objCount, 2);

    // The loop relies on NewObj returning -1 once the table is full.
    while (s->NewObj("missing", false) >= 0) {}
    EXPECT_EQ(s->objCount, MAX_SLOTS);
    for (int i = 0; i < MAX_SLOTS; ++i) ASSERT_NE(s->objSlots[i], nullptr);
    EXPECT_EQ(s->NewObj("missing", false), -1);

    EXPECT_TRUE(s->CleanUp());
    // CleanUp brings the count to 0, unlike deleting the last entry one by one, which keeps the
    // old count.
    EXPECT_EQ(s->objCount, 0);
    for (int i = 0; i < MAX_SLOTS; ++i) ASSERT_EQ(s->objSlots[i], nullptr);
}

TEST(SceneRegistry, LightsTakeTheirSlotsAndKeepTheCountWhenEmptied)
{
    auto s = MakeScene();
    for (int i = 0; i < MAX_LIGHTS; ++i) EXPECT_EQ(s->NewLight(), i);
    EXPECT_EQ(s->NewLight(), -1);
    // Slot 0 is left out on purpose: with it still filled the recount gives 1, and the next delete
    // then empties the table.
    for (int i = 1; i < MAX_LIGHTS; ++i) s->DeleteLight(i);
    EXPECT_EQ(s->lightCount, 1);
    s->DeleteLight(0);
    EXPECT_EQ(s->lightCount, 1) << "no light left: the old count stays";
    s->DeleteLight(8);
    s->DeleteLight(-1);
    EXPECT_EQ(s->NewLight(3), 0);
    EXPECT_EQ(s->lightSlots[0]->followedObject, 3);
    EXPECT_EQ(s->lightSlots[0]->glLightId, 0x4000) << "slot 0 is GL_LIGHT0";
}

TEST(SceneRegistry, ObjCheckTable)
{
    auto s = MakeScene();
    const int slot = s->NewObj("missing", false);
    cObj& o = *s->objSlots[slot];
    // The object is given two parts by hand. Part 0 has no vertices or materials; part 1 has four
    // vertices and two materials.
    o.subCount = 2;
    o.subs = new cSubObj[2]{};
    o.subs[1].vertexCount = 4;
    o.subs[1].materialCount = 2;
    o.subs[1].materials = new cMat[2]{};
    struct Case {
        int obj, sub, mat, vertex, expected;
    };
    // For material and vertex, -1 means "don't check", but for object and part it is invalid.
    // Material 1 and vertex 3 are the last valid ones in part 1, so 2 and 4 fail by one; material
    // -2 fails too.
    const Case cases[] = {
        {0, 0, -1, -1, 1},  {0, 1, 1, 3, 1},   {0, 1, 2, -1, 0},    {0, 1, -1, 4, 0},   {0, 2, -1, -1, 0},
        {0, -1, -1, -1, 0}, {1, 0, -1, -1, 0}, {999, 0, -1, -1, 0}, {-1, 0, -1, -1, 0}, {0, 1, -2, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s->objCheck(c.obj, c.sub, c.mat, c.vertex), c.expected)
            << c.obj << " " << c.sub << " " << c.mat << " " << c.vertex;
}

TEST(SceneRegistry, UpdateObjectsAndDrawModeReachEveryObject)
{
    auto s = MakeScene();
    s->NewObj("missing", false);
    s->NewObj("missing", false);
    // Cleared first, so that the checks below can only pass if UpdateObjects marks both objects.
    s->objSlots[0]->moved = false;
    s->objSlots[1]->moved = false;
    s->UpdateObjects();
    EXPECT_TRUE(s->objSlots[0]->moved);
    EXPECT_TRUE(s->objSlots[1]->moved);
    s->SetDrawMode(false);
    EXPECT_EQ(s->objSlots[1]->drawPrimitive, 1);
    EXPECT_EQ(s->NewObj("missing", false), 2);
    EXPECT_EQ(s->objSlots[2]->drawPrimitive, 1) << "new objects take the scene's mode";
}

}  // namespace
