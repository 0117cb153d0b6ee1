#include "tests/support/ScriptSceneTest.h"

#include <chrono>
#include <thread>

#include "parser/SymTab.h"
#include "parser/cParser.h"

namespace {

// The key code no test presses: the closing status of Run reads 0 from it.
constexpr int kUnpressedKey = -7777;

// Counted over the process: symbols outlive the fixtures, so a closing value must never repeat.
int runs = 0;

}  // namespace

void ScriptSceneTest::TearDown()
{
    if (scene) scene->DeleteScript();
    EffectFrameTest::TearDown();
}

void ScriptSceneTest::Tick()
{
    AdvanceClock(10);
    if (drawnTicks)
        scene->Render();
    else
        scene->RenderStep1();
}

void ScriptSceneTest::Pause(int tick)
{
    Tick();
    // The first ticks come quickly; a script that needs many drains gets a little more time per tick.
    std::this_thread::sleep_for(std::chrono::microseconds(tick < 50 ? 500 : 2000));
}

bool ScriptSceneTest::Start(const std::string& text)
{
    const std::string name = "run" + std::to_string(++runs) + ".scr";
    EXPECT_TRUE(bundle.Write(name, text)) << name;
    scene->NewScript(name.c_str());
    return scene->scriptSlot->active;
}

::testing::AssertionResult ScriptSceneTest::Run(const std::string& text, int limit)
{
    // The run's number makes the closing value new to this run even though symbols persist.
    const int mark = runs + 1;
    if (!Start(text + "\nrun_end = status keystate(" + std::to_string(kUnpressedKey) + ") + " + std::to_string(mark) +
               ";\n"))
        return ::testing::AssertionFailure() << "the script did not start";
    const bool ended = TickUntil(
        [&] { return Var("run_end") == static_cast<float>(mark) || !scene->scriptSlot || !scene->scriptSlot->active; },
        limit);
    if (Var("run_end") == static_cast<float>(mark)) return ::testing::AssertionSuccess();
    if (!scene->scriptSlot) return ::testing::AssertionFailure() << "the script host was destroyed";
    if (ended) return ::testing::AssertionFailure() << "the drain stopped at a refused command";
    return ::testing::AssertionFailure() << "the script did not end within " << limit << " ticks";
}

std::string ScriptSceneTest::RunRefused(const std::string& text)
{
    testing::internal::CaptureStdout();
    const bool started = Start(text);
    const bool stopped = TickUntil([&] { return scene->scriptSlot && !scene->scriptSlot->active; });
    for (int i = 0; i < 5; ++i) Tick();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(started) << "the script did not start; printed: " << out;
    EXPECT_TRUE(stopped) << "the drain never stopped; printed: " << out;
    return started && stopped ? out : std::string();
}

float ScriptSceneTest::Var(const char* name)
{
    return symTable.GetValue(name, nullptr);
}
