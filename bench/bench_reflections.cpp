// A cube-map reflection of the start-up scene into a 256² cube map, taken where the camera stands, beside one
// object pass of the same scene at 256² from the camera: the reflection draws the scene six times.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <chrono>
#include <memory>

#include "bench/StartUpScene.h"
#include "effects/cTexGfx.h"
#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

constexpr int kSide = 256;
// The driver compiles its shader variants for the reflection's states on first use.
constexpr int kWarmUpRounds = 3;
// The floor, which the camera sees.
constexpr int kFloor = 0;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The start-up scene with a cube-map reflection animator bound to the floor and taken from the camera's
// position, its cube map 256² (smaller than the view, so never rebuilt), due at every call.
struct ReflectingScene {
    explicit ReflectingScene(int anisotropy) : app(anisotropy)
    {
        if (!app.Ok() || !scene->objSlots[kFloor]) return;
        scene->viewWidth = scene->viewHeight = kSide;
        int cube = scene->GetFreeTexSlot();
        const bool built = scene->BuildOffscreenTexture(cube, true);
        scene->viewWidth = kStartUpWidth;
        scene->viewHeight = kStartUpHeight;
        if (!built) return;
        scene->objSlots[kFloor]->cubeMap = cube;
        const int slot = scene->NewTexGfx(kFloor);
        if (slot < 0) return;
        animator = scene->texGfxSlots[slot];
        animator->SetTarget(TARGET_CUBEMAP);
        animator->SetReflectParam(0, -1);
        // Every coordinate of the camera's kept.
        animator->SetReflectPosition(1, 1, 1);
        animator->SetActive(true);
    }
    bool Ok() const { return animator && animator->target == TARGET_CUBEMAP; }

    Clock::duration Reflection()
    {
        animator->nextReflect = scene->frameTime;
        const Clock::time_point start = Clock::now();
        animator->Reflect2Cube();
        glFinish();
        return Clock::now() - start;
    }

    // What the frame's second step draws, into a 256² corner from the scene's camera.
    Clock::duration ObjectPass()
    {
        scene->Resize(kSide, kSide, 0);
        const Clock::time_point start = Clock::now();
        scene->UpdateObjects();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        scene->PushStandardPosition();
        scene->UpdateMatrix();
        scene->RenderObjects();
        scene->RenderEffects();
        glFinish();
        const Clock::duration spent = Clock::now() - start;
        scene->Resize(kStartUpWidth, kStartUpHeight, 0);
        return spent;
    }

    StartUp app;
    cTexGfx* animator = nullptr;
};

// The reported time is the reflection's; the object pass drawn right after it is timed as well, so the
// ratio compares both on the same scene at the same moment.
void Reflect2Cube256(benchmark::State& state)
{
    ReflectingScene app(static_cast<int>(state.range(0)));
    if (!app.Ok()) {
        state.SkipWithError("no context, no start-up scene or no cube map");
        return;
    }
    for (int i = 0; i < kWarmUpRounds; ++i) {
        app.Reflection();
        app.ObjectPass();
    }
    Clock::duration reflections{};
    Clock::duration passes{};
    double triangles = 0;
    for (auto _ : state) {
        scene->triangleCount = 0;
        const Clock::duration reflection = app.Reflection();
        if (scene->triangleCount == 0) {
            state.SkipWithError("the reflection drew nothing");
            break;
        }
        triangles += scene->triangleCount;
        reflections += reflection;
        passes += app.ObjectPass();
        state.SetIterationTime(Seconds(reflection));
    }
    state.counters["pass_ms"] = benchmark::Counter(Seconds(passes) * 1000, benchmark::Counter::kAvgIterations);
    state.counters["cube_per_pass"] = Seconds(passes) > 0 ? Seconds(reflections) / Seconds(passes) : 0;
    state.counters["triangles"] = benchmark::Counter(triangles, benchmark::Counter::kAvgIterations);
}
BENCHMARK(Reflect2Cube256)
    ->ArgName("anisotropy")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3);

}  // namespace
