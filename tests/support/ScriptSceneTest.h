// Base fixture for scripts run against a started GL scene on the fake clock: each script is written
// into the bundle, runs on its own thread and is drained tick by tick.
#pragma once

#include <string>

#include "tests/support/EffectFrameTest.h"

class ScriptSceneTest : public EffectFrameTest {
protected:
    explicit ScriptSceneTest(const char* tag, int side = 64) : EffectFrameTest(tag, side) {}
    void TearDown() override;

    // 10 ms of scene time and the first step of a tick, which drains the script's commands; with
    // drawnTicks the whole frame.
    void Tick();
    // Ticks until the condition holds, giving the script thread real time between ticks.
    template <class Condition>
    bool TickUntil(Condition done, int limit = 2000)
    {
        for (int i = 0; i < limit && !done(); ++i) Pause(i);
        return done();
    }

    // Runs the text as a script until the statement appended after it has run: every command before
    // it was executed and accepted. Fails when the drain stopped first or the ticks ran out.
    ::testing::AssertionResult Run(const std::string& text, int limit = 2000);
    // Runs the text until the drain has refused one of its commands, then a few ticks more: what the
    // script host printed meanwhile. Empty, with a failure, when the drain never stopped.
    std::string RunRefused(const std::string& text);

    // A script variable's value; symbols are global and outlive the scripts that set them.
    static float Var(const char* name);

    // Ticks draw whole frames instead of running only the first step.
    bool drawnTicks = false;

private:
    // Writes the text as a script of a name no earlier run used and starts it: false when it did not start.
    bool Start(const std::string& text);
    void Pause(int tick);
};
