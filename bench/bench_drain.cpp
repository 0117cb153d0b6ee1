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

// Scripts that keep the ring full: every drain finds 100 records waiting, object words or effect words.
const char* const kFloods[] = {
    "while (1) { object 0 position (1, 2, 3); object 0 diffuse (1, 1, 1); }\n",
    "p = new cParticle; f = new cFlare; w = new cWater(0); b = new cBloom;\n"
    "while (1) { particle 0 size (3); flare 0 color (1, 1, 1, 1); water 0 speed (50, 1000); "
    "bloom 0 color (0.5, 0.5, 0.5, 1); }\n",
};

void BM_DrainFullRing(benchmark::State& state)
{
    state.SetLabel(state.range(0) == 0 ? "object words" : "effect words");
    const TempBundle bundle("bench-drain");
    if (!bundle.Write("flood.scr", kFloods[state.range(0)])) {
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
BENCHMARK(BM_DrainFullRing)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
