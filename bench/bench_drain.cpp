// The render thread's drain of the script's command ring: 100 pending records executed in one tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "parser/cParser.h"
#include "tests/support/TempBundle.h"

namespace {

int64_t fakeNow = 100000;
int64_t FakeClock()
{
    return fakeNow;
}

// A script that keeps the ring full: every drain finds 100 records waiting.
void BM_DrainFullRing(benchmark::State& state)
{
    const TempBundle bundle("bench-drain");
    if (!bundle.Write("flood.scr", "while (1) { object 0 position (1, 2, 3); object 0 diffuse (1, 1, 1); }\n")) {
        state.SkipWithError("cannot write the script");
        return;
    }
    util_SetClockHook(FakeClock);
    {
        cScene scene(nullptr, nullptr, bundle.App().c_str());
        scene.NewObj("none", false);
        scene.NewScript("flood.scr");
        cParser& host = *scene.scriptSlot;
        for (auto _ : state) {
            state.PauseTiming();
            // Let the script thread refill the ring.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            fakeNow += 10;
            scene.frameTime = fakeNow;
            state.ResumeTiming();
            host.PopCmd();
        }
        state.SetItemsProcessed(state.iterations() * 100);
    }
    util_SetClockHook(nullptr);
}
BENCHMARK(BM_DrainFullRing)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
