// Shadow volumes, stencil CSG and the shadow map on a 1024 x 768 offscreen view: each frame of a floor
// and a cube beside the same frame without the effect, the volume rebuild of a 10 000-triangle caster,
// and the edge pairing of meshes up to 20 000 triangles.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/OffscreenScene.h"
#include "effects/ShadowVolume.h"
#include "effects/cCSG.h"
#include "effects/cShadow.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "platform/OffscreenContext.h"
#include "tests/support/Meshes.h"
#include "tests/support/TempBundle.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr cColor kWhite = {1, 1, 1, 1};
constexpr cColor kRed = {1, 0, 0, 1};
constexpr cColor kGreen = {0, 1, 0, 1};
constexpr int kWarmUpFrames = 10;

// A bundle whose data folder holds the shadow map's shaders, removed at exit.
const TempBundle& Bundle()
{
    static const TempBundle bundle("bench-shadows", "Vorasta");
    static const bool copied = [] {
        for (const char* name : {"shadow.vert", "shadow.frag"})
            std::filesystem::copy_file(std::string(VORASTA_RESOURCES_DIR) + "/" + name, bundle.Data(name),
                                       std::filesystem::copy_options::overwrite_existing);
        return true;
    }();
    (void)copied;
    return bundle;
}

// The application's window as an offscreen context and a started scene with its settings, a lit floor
// and a cube above it, seen from above and in front.
struct ShadowStage {
    ShadowStage() : window(std::make_unique<OffscreenContext>(kWidth, kHeight, true))
    {
        if (!window->IsOpen()) return;
        scene = OpenScene(*window, Bundle().App().c_str(), kWidth, kHeight);
        scene->wantedFps = 3000;
        scene->Start();
        scene->cameraPos = {0, -150, -300};
        scene->cameraRot = {25, 0, 0};
        scene->matrixDirty = true;
        floor = AddBox(*scene, {-200, -2, -200}, {200, 0, 200}, kWhite);
        cube = AddBox(*scene, {-20, -20, -20}, {20, 20, 20}, kRed);
        scene->objSlots[cube]->SetPosition(0, 40, 0);
        const int light = scene->NewLight();
        scene->lightSlots[light]->SetPosition(100, 150, -50);
        scene->lightSlots[light]->SetActive(true);
    }
    ~ShadowStage()
    {
        scene.reset();
        window.reset();
    }
    bool Ok() const { return scene != nullptr; }
    void Frame()
    {
        scene->Render();
        glFinish();
    }
    void WarmUp()
    {
        for (int i = 0; i < kWarmUpFrames; ++i) Frame();
    }

    std::unique_ptr<OffscreenContext> window;
    std::unique_ptr<cScene> scene;
    int floor = -1;
    int cube = -1;
};

void TimeFrames(benchmark::State& state, ShadowStage& stage)
{
    stage.WarmUp();
    double triangles = 0;
    for (auto _ : state) {
        stage.Frame();
        triangles += stage.scene->triangleCount;
    }
    state.counters["triangles"] = benchmark::Counter(triangles, benchmark::Counter::kAvgIterations);
}

// The cube does not move: after the first frame the volume costs two list calls and the shading quad.
void StillVolumeFrame(benchmark::State& state)
{
    ShadowStage stage;
    if (!stage.Ok()) return state.SkipWithError("no context");
    if (state.range(0) && !stage.scene->shadowSlots[stage.scene->NewShadow(stage.cube, -1)]->SetActive(true))
        return state.SkipWithError("the shadow did not activate");
    TimeFrames(state, stage);
}
BENCHMARK(StillVolumeFrame)->ArgName("volume")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two cubes through each other: drawn plainly, or as A minus B (nine object draws).
void CsgFrame(benchmark::State& state)
{
    ShadowStage stage;
    if (!stage.Ok()) return state.SkipWithError("no context");
    cScene& scene = *stage.scene;
    const int b = AddBox(scene, {-10, -10, -40}, {10, 10, 40}, kGreen);
    scene.objSlots[b]->SetPosition(0, 40, 0);
    if (state.range(0) && !scene.csgSlots[scene.NewCSG(stage.cube, b, false)]->SetActive(true))
        return state.SkipWithError("the operation did not activate");
    TimeFrames(state, stage);
}
BENCHMARK(CsgFrame)->ArgName("csg")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The depth pass, the ordinary passes into the map and the final program pass.
void ShadowMapFrame(benchmark::State& state)
{
    ShadowStage stage;
    if (!stage.Ok()) return state.SkipWithError("no context");
    cScene& scene = *stage.scene;
    if (state.range(0) && scene.NewShadowMap() != 1) return state.SkipWithError("no shadow map");
    TimeFrames(state, stage);
}
BENCHMARK(ShadowMapFrame)->ArgName("map")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One rebuild of the volume of a 10 000-triangle sphere into its display list.
void VolumeRebuild(benchmark::State& state)
{
    ShadowStage stage;
    if (!stage.Ok()) return state.SkipWithError("no context");
    cScene& scene = *stage.scene;
    const int sphere = AddSphere(scene, 20, 51, 100, kRed);
    scene.objSlots[sphere]->SetPosition(0, 40, 0);
    cShadow& shadow = *scene.shadowSlots[scene.NewShadow(sphere, -1)];
    if (!shadow.SetActive(true)) return state.SkipWithError("the shadow did not activate");
    scene.triangleCount = 0;
    shadow.Update();
    const int quads = scene.triangleCount / 2;
    for (auto _ : state) {
        shadow.Update();
        glFinish();
    }
    state.counters["caster_triangles"] = scene.objSlots[sphere]->subs[0].materials[0].triCount;
    state.counters["quads"] = quads;
}
BENCHMARK(VolumeRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pairing a closed sphere of 2 x segments x (rings - 1) triangles; needs no GL.
void EdgePairing(benchmark::State& state)
{
    cScene scene(nullptr, nullptr, "/tmp/BenchPairing.app");
    const int rings = static_cast<int>(state.range(0)) / 200 + 1;
    const int sphere = AddSphere(scene, 20, rings, 100, kWhite);
    cSubObj& sub = scene.objSlots[sphere]->subs[0];
    cMat& mat = sub.materials[0];
    for (auto _ : state) {
        shadowvolume::PairEdges(sub, mat);
        benchmark::DoNotOptimize(mat.shadowCache);
    }
    state.counters["triangles"] = mat.triCount;
}
BENCHMARK(EdgePairing)
    ->ArgName("triangles")
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
