// Each demo scene's frame through the shell's view on the offscreen context at the application's window size,
// with the shipped settings: the further scenes beside the start-up scene in one run.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <memory>

#include "bench/StartUpScene.h"
#include "engine/cScene.h"
#include "platform/OffscreenContext.h"
#include "shell/AppDelegate.h"
#include "shell/GLView.h"

namespace {

constexpr int kWarmUpFrames = 30;
const char* const kScenes[] = {"cubes", "scattering", "shadowmap", "clock"};

void SceneFrame(benchmark::State& state)
{
    const char* name = kScenes[state.range(0)];
    state.SetLabel(name);
    OffscreenContext window(kMainWindowWidth, kMainWindowHeight, true);
    if (!window.IsOpen()) {
        state.SkipWithError(window.Error());
        return;
    }
    window.MakeCurrent();
    {
        GLView view(window, StartUpBundle());
        view.SelectScene(name);
        view.DrawRect(kMainWindowWidth, kMainWindowHeight);
        view.DrawRect(kMainWindowWidth, kMainWindowHeight);
        for (int i = 0; i < kWarmUpFrames; ++i) view.RenderTimer();
        double triangles = 0;
        for (auto _ : state) {
            view.RenderTimer();
            glFinish();
            triangles += scene->triangleCount;
        }
        state.counters["triangles"] = benchmark::Counter(triangles, benchmark::Counter::kAvgIterations);
    }
}
BENCHMARK(SceneFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
