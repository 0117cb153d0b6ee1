// The script host: lifecycle, the drain on the render thread, and the scene, object and light words.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "engine/cLight.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "parser/CommandRing.h"
#include "parser/cParser.h"
#include "tests/support/TempBundle.h"

namespace {

// Scene time moves only when a test moves it. The value is not set back between tests, so it keeps
// rising through the whole run and tests must rely on differences, not on absolute times.
int64_t fakeNow = 100000;
int64_t FakeClock()
{
    return fakeNow;
}

// The test thread plays the render thread: it ticks the scene, and those ticks execute what the
// script's own thread has queued. The scene has no GL context, so no window is needed.
class ScriptHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook goes in before the scene exists, so the scene sees fake time from its first
        // reading. TearDown reverses the order and destroys the scene before the hook is removed.
        util_SetClockHook(FakeClock);
        scene = std::make_unique<cScene>(nullptr, nullptr, bundle.App().c_str());
    }

    void TearDown() override
    {
        scene.reset();
        util_SetClockHook(nullptr);
    }

    // ASSERT_TRUE leaves only this helper when it fails; the calling test is marked as failed but
    // carries on.
    void WriteScript(const char* name, const std::string& text) { ASSERT_TRUE(bundle.Write(name, text)) << name; }

    // One tick of the render loop, 10 ms of scene time after the last.
    void Tick()
    {
        // Time advances before the step. Ten milliseconds is also the interval between two drains,
        // so each tick makes the next drain due.
        fakeNow += 10;
        scene->RenderStep1();
    }

    // Ticks until the condition holds, with real time for the script thread to run.
    template <class Condition>
    bool TickUntil(Condition done, int limit = 500)
    {
        // The condition is checked before each tick and once more after the last, so an effect of
        // the final tick still counts. The default limit allows 5 s of scene time and at least 1 s
        // of real time before giving up.
        for (int i = 0; i < limit && !done(); ++i) {
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // An object with one sub-object of n vertices, placed in the scene's first free slot.
    int AddObject(int vertices)
    {
        // The braces after new zero the sub-object and its vertices, which tests rely on when they
        // expect untouched coordinates to be 0. In a fresh scene the slot is 0, the number the
        // scripts write out.
        const int slot = scene->NewObj("none", false);
        cObj& o = *scene->objSlots[slot];
        o.subCount = 1;
        o.subs = new cSubObj[1]{};
        o.subs[0].vertexCount = vertices;
        o.subs[0].vertices = new cVertex[vertices]{};
        return slot;
    }

    TempBundle bundle{"script"};
    std::unique_ptr<cScene> scene;
};

TEST_F(ScriptHost, MissingFileOrParseErrorStaysInactive)
{
    // A missing file still leaves a host in scriptSlot, but an inactive one with no thread to
    // join. The next NewScript replaces it without a DeleteScript in between.
    scene->NewScript("absent.scr");
    ASSERT_NE(scene->scriptSlot, nullptr);
    EXPECT_FALSE(scene->scriptSlot->active);
    EXPECT_FALSE(scene->scriptSlot->taskId.Joinable());

    WriteScript("broken.scr", "scene start (;\n");
    // Parsing happens inside NewScript on the calling thread, so capturing around that one call is
    // enough to catch the message.
    testing::internal::CaptureStdout();
    scene->NewScript("broken.scr");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Script error"), std::string::npos);
    EXPECT_FALSE(scene->scriptSlot->active);
    EXPECT_FALSE(scene->scriptSlot->taskId.Joinable());
    EXPECT_EQ(scene->DeleteScript(), 1);
    EXPECT_EQ(scene->scriptSlot, nullptr);
}

TEST_F(ScriptHost, NameIsUsedAsGiven)
{
    WriteScript("intro", "scene fov (30);\n");
    scene->NewScript("intro");
    ASSERT_TRUE(scene->scriptSlot->active);
    // The field of view serves as an end marker in many of these tests: once it has the script's
    // value, the records before it have been drained too.
    EXPECT_TRUE(TickUntil([&] { return scene->fovAngle == 30; }));
}

TEST_F(ScriptHost, SceneObjectAndLightWords)
{
    const int obj = AddObject(8);
    scene->NewLight();
    // Objects 998 and 999 and shader slot 1000 do not exist here; their records must be passed
    // over without stopping the drain. The two x_array lines give a range that excludes its end, 2
    // to 4, and an empty one, 5 to 5.
    WriteScript("words.scr",
                "object 0 inactive (1);\n"
                "object 0 position (1, 2, 3);\n"
                "object 0 x_array (2, 5, 9);\n"
                "object 0 x_array (5, 5, 1);\n"
                "object 0 vertex (1, 4, 5, 6);\n"
                "object 998 position (1, 2, 3);\n"
                "object 999 position (1, 2, 3);\n"
                "light 0 active (0.5);\n"
                "light 0 diffuse (0.25, 0.5, 0.75);\n"
                "scene speed (7, 3);\n"
                "scene fogrange (10, 20);\n"
                "scene shader (1000, 4);\n"
                "done = 1;\n");
    scene->NewScript("words.scr");
    ASSERT_TRUE(scene->scriptSlot->active);
    // Setting a fog range also switches fog on, so the flag tells that the drain has come as far
    // as that line.
    EXPECT_TRUE(TickUntil([&] { return scene->fogEnabled; }));

    cObj& o = *scene->objSlots[obj];
    EXPECT_TRUE(o.active) << "\"inactive\" contains \"active\"";
    // Object positions are stored with z negated, 3 becoming -3, while the z of a vertex is stored
    // as written, as the 6 below shows.
    EXPECT_FLOAT_EQ(o.position.z, -3);
    // Vertex 1 holds the 4 from the vertex word, vertices 2, 3 and 4 hold the 9, and the rest stay
    // 0. Vertex 5 would be 1 if the range from 5 to 5 wrote anything.
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(o.subs[0].vertices[i].x, (i >= 2 && i < 5) ? 9 : (i == 1 ? 4 : 0));
    EXPECT_FLOAT_EQ(o.subs[0].vertices[1].z, 6);
    // Light flags compare with zero, so 0.5 switches the light on. The object's active word
    // converts to an integer first and would read the same 0.5 as off.
    EXPECT_TRUE(scene->lightSlots[0]->active) << "0.5 differs from 0";
    EXPECT_FLOAT_EQ(scene->lightSlots[0]->diffuse.blue, 0.75f);
    EXPECT_FLOAT_EQ(scene->moveSpeed, 7);
    EXPECT_TRUE(scene->scriptSlot->active);
}

// Every word of the scene, object and light tables, with valid arguments, on a scene without a GL
// context: each does nothing or only sets its field, and the drain goes on to the end.
TEST_F(ScriptHost, EveryWordRunsWithoutAContext)
{
    ASSERT_EQ(scene->glContext, nullptr);
    // The temporary cObj only serves to call BuildCube. The cube itself stays in the scene's slot
    // 0 when the temporary is gone at the end of the statement.
    const int obj = cObj(scene.get()).BuildCube(1, "none");
    ASSERT_EQ(obj, 0);
    ASSERT_EQ(scene->NewLight(), 0);
    // Some lines overwrite earlier ones, and the checks below expect the last value: start, stop,
    // start leaves rendering on, the camera line turns the 50 of fov into 55, and wantfps ends at
    // 31. That closing 31 doubles as the end marker, so it must stay last and differ from the
    // earlier 30.
    WriteScript("every.scr",
                "scene start (0);\n"
                "scene stop (0);\n"
                "scene start (0);\n"
                "scene draw (1);\n"
                "scene fogrange (10, 20);\n"
                "scene fogcolor (0.1, 0.2, 0.3);\n"
                "scene fov (50);\n"
                "scene clip (2, 400);\n"
                "scene camera (2, 500, 55);\n"
                "scene color (0.3, 0.2, 0.1);\n"
                "scene fade (1, 1, 1, 1, 0.05);\n"
                "scene fade (1, 1, 1, 1, 0.05);\n"
                "scene size (128, 96);\n"
                "scene save (0);\n"
                "scene swaptex (0, 0);\n"
                "scene geometry (2);\n"
                "scene wantfps (30);\n"
                "scene setspin (10, 20);\n"
                "scene spincam (1, 2);\n"
                "scene position (1, 2, 3);\n"
                "scene rotation (10, 20, 30);\n"
                "scene tfilter (5);\n"
                "scene transp (0.25);\n"
                "scene keybd (1);\n"
                "scene speed (4, 5);\n"
                "scene focus (0);\n"
                "scene collide (1);\n"
                "scene cubemap (0);\n"
                "scene shader (0, 3);\n"
                "scene vprog (0, 3);\n"
                "scene fprog (0, 4);\n"
                "scene glsl (0, 7);\n"
                "scene shadparm (3, 1, 2, 3, 4);\n"
                "scene vpparm (3, 1, 2, 3, 4);\n"
                "scene fpparm (4, 1, 2, 3, 4);\n"
                "object 0 active (1);\n"
                "object 0 update (0);\n"
                "object 0 diffuse (0.5, 0.6, 0.7);\n"
                "object 0 ambient (0.1, 0.2, 0.3);\n"
                "object 0 specular (0.4, 0.5, 0.6);\n"
                "object 0 shininess (8, 9, 10);\n"
                "object 0 blend (0.5);\n"
                "object 0 alpha (1);\n"
                "object 0 lighted (1);\n"
                "object 0 smooth (1);\n"
                "object 0 fog (1);\n"
                "object 0 drawmode (1);\n"
                "object 0 lmmode (1);\n"
                "object 0 envmode (1);\n"
                "object 0 bumplevel (0.5);\n"
                "object 0 texture (0);\n"
                "object 0 deftex (0, 1);\n"
                "object 0 mattex (1, 0, 0);\n"
                "object 0 matcolr (1, 0, 0.25);\n"
                "object 0 matcolg (1, 0, 0.5);\n"
                "object 0 matcolb (1, 0, 0.75);\n"
                "object 0 matcola (1, 0, 1);\n"
                "object 0 cull (1);\n"
                "object 0 test (1);\n"
                "object 0 mask (1);\n"
                "object 0 transp (1);\n"
                "object 0 tmode (0, 1);\n"
                "object 0 range (0, 10, 1);\n"
                "object 0 position (1, 2, 3);\n"
                "object 0 rotation (10, 20, 30);\n"
                "object 0 scale (2);\n"
                "object 0 matrix (1, 1, 2, 3);\n"
                "object 0 fixed (1);\n"
                "object 0 lmreset (0);\n"
                "object 0 vertex (0, 1, 2, 3);\n"
                "object 0 x_value (1, 4);\n"
                "object 0 y_value (1, 5);\n"
                "object 0 z_value (1, 6);\n"
                "object 0 x_array (2, 4, 7);\n"
                "object 0 y_array (2, 4, 8);\n"
                "object 0 z_array (2, 4, 9);\n"
                "object 0 shader (3);\n"
                "object 0 vprog (3);\n"
                "object 0 fprog (4);\n"
                "object 0 glsl (7);\n"
                "light 0 active (1);\n"
                "light 0 diffuse (0.25, 0.5, 0.75);\n"
                "light 0 ambient (0.1, 0.2, 0.3);\n"
                "light 0 specular (0.4, 0.5, 0.6);\n"
                "light 0 position (1, 2, 3);\n"
                "light 0 shininess (12);\n"
                "light 0 exponent (5);\n"
                "light 0 cutoff (45);\n"
                "light 0 attenuation (0.5);\n"
                "light 0 direction (0, 0, -1);\n"
                "scene wantfps (31);\n");
    scene->NewScript("every.scr");
    ASSERT_TRUE(scene->scriptSlot->active);
    EXPECT_TRUE(TickUntil([&] { return scene->wantedFps == 31; }));
    EXPECT_TRUE(scene->scriptSlot->active);

    // A script cannot send the light word "object": it is a keyword of the language.
    int64_t result = -1;
    // Called directly because the parser would not let this word through. The result starts at -1,
    // so the 0 found afterwards proves that Execute wrote it.
    EXPECT_EQ(scene->scriptSlot->Execute(CMD_LIGHT, "object", 0, 0, 0, 0, 0, &result), 0);
    EXPECT_EQ(result, 0);

    EXPECT_TRUE(scene->renderRunning);
    EXPECT_EQ(scene->drawMode, 4);
    EXPECT_FLOAT_EQ(scene->fovAngle, 55);
    EXPECT_TRUE(scene->transitionActive);
    EXPECT_EQ(scene->geometryMode, 2);
    EXPECT_EQ(scene->texFilter, 5);
    const cObj& o = *scene->objSlots[obj];
    EXPECT_TRUE(o.active);
    EXPECT_EQ(o.glslProgram, 7);
    // Set by matcolg (1, 0, 0.5): sub-object 1, material 0, value 0.5.
    EXPECT_FLOAT_EQ(o.subs[1].materials[0].diffuse.green, 0.5f);
    EXPECT_FLOAT_EQ(o.subs[0].vertices[1].x, 4);
    // z_array (2, 4, 9) covers vertices 2 and 3, so vertex 3 is the last one it may write.
    EXPECT_FLOAT_EQ(o.subs[0].vertices[3].z, 9);
    const cLight& light = *scene->lightSlots[0];
    EXPECT_TRUE(light.active);
    EXPECT_FLOAT_EQ(light.diffuse.blue, 0.75f);
    EXPECT_FLOAT_EQ(light.shininess, 12);
    EXPECT_EQ(light.followedObject, 0);

    // The word takes down the scene's contents and the host that is executing it, so the test
    // waits for an empty scriptSlot and must not touch the host again.
    WriteScript("cleanup.scr", "scene cleanup (0);\n");
    scene->NewScript("cleanup.scr");
    EXPECT_TRUE(TickUntil([&] { return scene->scriptSlot == nullptr; }));
    EXPECT_EQ(scene->objCount, 0);
    EXPECT_EQ(scene->lightSlots[0], nullptr);
}

TEST_F(ScriptHost, IntegerFlagsTruncate)
{
    const int obj = AddObject(1);
    // 0.5 becomes 0 as an integer, which switches the object off. The fov line after it shows that
    // the drain went on.
    WriteScript("half.scr", "object 0 active (0.5);\nscene fov (20);\n");
    scene->NewScript("half.scr");
    EXPECT_TRUE(TickUntil([&] { return scene->fovAngle == 20; }));
    EXPECT_FALSE(scene->objSlots[obj]->active);
}

TEST_F(ScriptHost, UnknownWordStopsTheDrainOnce)
{
    AddObject(1);
    WriteScript("unknown.scr", "object 0 foo (1);\nscene fov (33);\n");
    testing::internal::CaptureStdout();
    scene->NewScript("unknown.scr");
    TickUntil([&] { return !scene->scriptSlot->active; });
    // Further ticks would print the message again if the stopped host kept retrying the bad
    // record; the exact comparison below allows it once.
    for (int i = 0; i < 5; ++i) Tick();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(scene->scriptSlot->active);
    EXPECT_EQ(out, "script error\nunrecognized command: <foo>\n");
    EXPECT_NE(scene->fovAngle, 33) << "later records stay unexecuted";
    scene->DeleteScript();  // the script thread waits on a frozen ring: destruction must still end it
    EXPECT_EQ(scene->scriptSlot, nullptr);
}

TEST_F(ScriptHost, ManyStatementsRunInOrderWhileStopped)
{
    AddObject(1);
    // 150 statements do not fit in a ring of one hundred records, so the script thread has to wait
    // for drains and go on. The last i is 149, and the scene being stopped must not hold up the
    // drain.
    WriteScript("flood.scr", "for (i = 0; i < 150; i++) object 0 position (i, 0, 0);\nscene fov (12);\n");
    scene->Stop();
    scene->NewScript("flood.scr");
    EXPECT_TRUE(TickUntil([&] { return scene->fovAngle == 12; }));
    EXPECT_FLOAT_EQ(scene->objSlots[0]->position.x, 149);
}

// A script that pushes without end, its waits made instant: one drain still returns, after at
// most one ring of records, the first of them in order.
TEST_F(ScriptHost, ADrainExecutesAtMostOneRingOfRecords)
{
    AddObject(1);
    // Installed before the script thread starts and removed only after DeleteScript has ended that
    // thread, since the thread calls it whenever it waits.
    CommandRing::SetPauseHook([](int) { std::this_thread::yield(); });
    WriteScript("endless.scr", "i = 0; while (1) { i++; object 0 x_value (0, i); }\n");
    scene->NewScript("endless.scr");
    cParser& host = *scene->scriptSlot;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Moving frameTime to the due time allows exactly one drain here, without a tick that could
    // run another.
    scene->frameTime = host.nextDrain;
    EXPECT_TRUE(host.PopCmd());
    // The script writes 1, 2, 3 and so on, one value per record, so the last value written equals
    // the number of records executed. It has to be read before the script is deleted.
    const float executed = scene->objSlots[0]->subs[0].vertices[0].x;
    scene->DeleteScript();
    CommandRing::SetPauseHook(nullptr);
    EXPECT_GE(executed, 1);
    EXPECT_LE(executed, CommandRing::kRecords);
}

TEST_F(ScriptHost, DrainWaitsTenMillisecondsOfSceneTime)
{
    WriteScript("paced.scr", "scene fov (25);\n");
    scene->NewScript("paced.scr");
    cParser& host = *scene->scriptSlot;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // One millisecond short of the due time nothing may run, although the record has been waiting
    // in the ring. On the due time it runs, and the next drain is set 10 ms later.
    scene->frameTime = host.nextDrain - 1;
    EXPECT_FALSE(host.PopCmd());
    EXPECT_NE(scene->fovAngle, 25);
    scene->frameTime = host.nextDrain;
    EXPECT_TRUE(host.PopCmd());
    EXPECT_FLOAT_EQ(scene->fovAngle, 25);
    EXPECT_EQ(host.nextDrain, scene->frameTime + 10);
}

TEST_F(ScriptHost, CleanupFromTheScriptDestroysItsOwnHostSafely)
{
    AddObject(1);
    WriteScript("cleanup.scr", "scene cleanup (0);\nscene fov (40);\n");
    scene->NewScript("cleanup.scr");
    // The host is destroyed in the middle of its own drain, with the fov record still queued
    // behind the cleanup. The drain has to end there, and the extra ticks show that later frames
    // manage without a host.
    EXPECT_TRUE(TickUntil([&] { return scene->scriptSlot == nullptr; }));
    EXPECT_EQ(scene->objCount, 0);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_NE(scene->fovAngle, 40);
}

TEST_F(ScriptHost, DestroyedWhileSleepingOrSpinning)
{
    // The sleep far outlasts the test, so DeleteScript must wake the thread and not wait for it to
    // finish.
    WriteScript("sleep.scr", "sleep 100000000; scene fov (11);\n");
    scene->NewScript("sleep.scr");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    scene->DeleteScript();
    WriteScript("spin.scr", "while (1) x = x + 1;\n");
    scene->NewScript("spin.scr");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Here the host is replaced while its script spins in a loop that pushes no records, so the
    // thread must notice the end by itself. CleanUp then finds the inactive host of the absent
    // file.
    scene->NewScript("absent");
    scene->CleanUp();
    EXPECT_EQ(scene->scriptSlot, nullptr);
}

TEST_F(ScriptHost, DestroyedWhileWaitingForAFreeRecord)
{
    AddObject(1);
    WriteScript("full.scr", "for (i = 0; i < 150; i++) object 0 position (i, 0, 0);\n");
    scene->NewScript("full.scr");
    // Nothing drains: the script fills the hundred records and waits for a free one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    scene->DeleteScript();
    EXPECT_EQ(scene->scriptSlot, nullptr);
    // Deleting discards the queued records. Had the ring been drained on the way out, x would hold
    // the i of the last record executed.
    EXPECT_FLOAT_EQ(scene->objSlots[0]->position.x, 0) << "nothing was executed";
}

}  // namespace
