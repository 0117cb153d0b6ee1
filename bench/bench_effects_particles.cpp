// Particle systems, lens flares and the sky box in the scene's frame at the application's view size, each
// beside the same frame without them: an empty started scene, cleared, drawn and swapped.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/OffscreenScene.h"
#include "effects/EffectGL.h"
#include "effects/cFlare.h"
#include "effects/cParticle.h"
#include "effects/cSkybox.h"
#include "engine/cScene.h"
#include "platform/OffscreenContext.h"
#include "tests/support/TempBundle.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Lets the pools fill and the flare fades reach full strength before timing.
constexpr int kWarmUpFrames = 30;

// A started scene without objects on a window-sized offscreen context.
struct EffectScene {
    EffectScene() : bundle("bench-effects"), window(std::make_unique<OffscreenContext>(kWidth, kHeight, true))
    {
        if (!window->IsOpen()) return;
        scene = OpenScene(*window, bundle.App().c_str(), kWidth, kHeight);
        scene->Start();
    }
    ~EffectScene()
    {
        scene.reset();
        window.reset();
    }
    bool Ok() const { return scene != nullptr; }

    // A side x side RGB texture: a bright disc fading to black, as sprites use.
    int Sprite(int side)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 3);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const float dx = (x + 0.5f) / side * 2 - 1, dy = (y + 0.5f) / side * 2 - 1;
                const float v = std::fmax(0.0f, 1 - std::sqrt(dx * dx + dy * dy));
                for (int c = 0; c < 3; ++c)
                    pixels[(static_cast<size_t>(y) * side + x) * 3 + c] = static_cast<uint8_t>(255 * v);
            }
        return scene->Buffer2Texture(pixels.data(), side, side, GL_CLAMP, 3);
    }

    void Frame()
    {
        scene->Render();
        glFinish();
    }

    TempBundle bundle;
    std::unique_ptr<OffscreenContext> window;
    std::unique_ptr<cScene> scene;
};

template <class Setup>
void Run(benchmark::State& state, Setup&& setup)
{
    EffectScene s;
    if (!s.Ok()) {
        state.SkipWithError("no offscreen context");
        return;
    }
    if (!setup(s)) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) s.Frame();
    double triangles = 0;
    for (auto _ : state) {
        s.Frame();
        triangles += s.scene->triangleCount;
    }
    state.counters["triangles"] = benchmark::Counter(triangles, benchmark::Counter::kAvgIterations);
}

void EmptyFrame(benchmark::State& state)
{
    Run(state, [](EffectScene&) { return true; });
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// One free system of the given size spread over the view, every particle live from the first pass.
cParticle& SpreadSystem(EffectScene& s, int total)
{
    cParticle& p = *s.scene->particleSlots[s.scene->NewParticle()];
    p.SetNumbers(static_cast<int16_t>(total));
    p.SetRate(total);
    p.SetTexture(s.Sprite(32));
    p.SetPosition(0, 0, 600);
    p.SetVolume(300, 220, 50);
    p.SetSize(3);
    p.SetRadius(1);
    p.SetLife(200);
    p.SetColor(1, 0.8f, 0.5f, 0, 0, 0);
    p.SetActive(true);
    return p;
}

void ParticlesFrame(benchmark::State& state)
{
    const int total = static_cast<int>(state.range(0));
    Run(state, [total](EffectScene& s) { return SpreadSystem(s, total).particleTotal == total; });
}
BENCHMARK(ParticlesFrame)->Arg(10000)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The peer: the quads the system last built, drawn by a bare loop with the effects pass's state and one
// client-array draw, then swapped: what the driver takes for the same pixels without the engine.
void BareParticleQuads(benchmark::State& state)
{
    const int total = static_cast<int>(state.range(0));
    EffectScene s;
    if (!s.Ok()) {
        state.SkipWithError("no offscreen context");
        return;
    }
    const cParticle& p = SpreadSystem(s, total);
    for (int i = 0; i < kWarmUpFrames; ++i) s.Frame();
    const GLuint texture = s.scene->texSlots[p.texture].texId;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(s.scene->modelviewMatrix);
        glDisable(GL_LIGHTING);
        glFrontFace(GL_CW);
        glEnable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDepthMask(GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glDisableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, p.quadVertices.get());
        glTexCoordPointer(2, GL_FLOAT, 0, p.quadTexCoords.get());
        glColorPointer(4, GL_FLOAT, 0, p.quadColors.get());
        glDrawArrays(GL_QUADS, 0, 4 * p.liveCount);
        glDisableClientState(GL_COLOR_ARRAY);
        glDepthMask(GL_TRUE);
        glFrontFace(GL_CCW);
        s.window->SwapBuffers();
        glFinish();
    }
}
BENCHMARK(BareParticleQuads)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The simulation alone, without GL: one update pass over a full pool with a tick due.
void ParticleUpdatePass(benchmark::State& state)
{
    const int total = static_cast<int>(state.range(0));
    cScene scene(nullptr, nullptr, "/nonexistent/Bench.app");
    cParticle p(&scene);
    p.SetNumbers(static_cast<int16_t>(total));
    p.SetRate(total);
    p.SetVolume(300, 220, 50);
    p.SetRadius(1);
    p.SetLife(200);
    p.UpdatePosition({3, 0, 0}, {0, 3, 0});
    for (auto _ : state) {
        scene.frameTime = p.nextTick;
        p.UpdatePosition({3, 0, 0}, {0, 3, 0});
        p.nextTick = scene.frameTime + p.speed;
        benchmark::DoNotOptimize(p.quadVertices[0]);
    }
}
BENCHMARK(ParticleUpdatePass)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One flare in view with glare and ghost set 0 (a full-view quad and fifteen blended fans).
void FlareGlareGhostsFrame(benchmark::State& state)
{
    Run(state, [](EffectScene& s) {
        cFlare& f = *s.scene->flareSlots[s.scene->NewFlare()];
        f.SetTexture(s.Sprite(64));
        f.SetPosition(-80, 60, 400);
        f.SetSize(40);
        f.SetDepthTest(test_depth);
        f.SetReflect(1, 1, 6, false);
        f.SetSet(0);
        f.SetActive(true);
        return true;
    });
}
BENCHMARK(FlareGlareGhostsFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Free sprites without ghosts, depth-tested (mode 1) against occlusion-tested (mode 2): the difference
// is the depth read-back under each sprite, which makes the driver finish the frame drawn so far.
void FlareSpritesFrame(benchmark::State& state)
{
    const int sprites = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    Run(state, [sprites, mode](EffectScene& s) {
        const int texture = s.Sprite(64);
        for (int i = 0; i < sprites; ++i) {
            cFlare& f = *s.scene->flareSlots[s.scene->NewFlare()];
            f.SetTexture(texture);
            f.SetPosition(-150.0f + 300.0f * (i + 0.5f) / sprites, 0, 500);
            f.SetSize(15);
            f.SetDepthTest(mode);
            f.SetActive(true);
        }
        return true;
    });
}
BENCHMARK(FlareSpritesFrame)
    ->ArgNames({"sprites", "mode"})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({8, 1})
    ->Args({8, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// Six 512 x 512 textures in consecutive slots, made with the scene's filter as loaded faces are: the first.
int SkyFaces(EffectScene& s)
{
    std::vector<uint8_t> pixels(512 * 512 * 3);
    int first = -1;
    for (int face = 0; face < 6; ++face) {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7 + face * 40) & 0xff);
        const int handle = s.scene->Buffer2Texture(pixels.data(), 512, 512, GL_CLAMP_TO_EDGE, 3);
        if (face == 0) first = handle;
        if (handle <= 0 || handle != first + face) return -1;
    }
    return first;
}

// The sky box turned so that three faces share the view.
void SkyboxFrame(benchmark::State& state)
{
    Run(state, [](EffectScene& s) {
        const int first = SkyFaces(s);
        if (first < 0 || s.scene->NewSkybox() != 1) return false;
        s.scene->skyboxSlot->firstTex = static_cast<int16_t>(first);
        s.scene->skyboxSlot->SetActive(true);
        s.scene->SetRotation(20, 45, 0);
        return true;
    });
}
BENCHMARK(SkyboxFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The peer: one full-view quad textured with a face texture, drawn by a bare loop and swapped.
void BareTexturedViewQuad(benchmark::State& state)
{
    EffectScene s;
    const int first = s.Ok() ? SkyFaces(s) : -1;
    if (first < 0) {
        state.SkipWithError("no offscreen context or no textures");
        return;
    }
    const GLuint texture = s.scene->texSlots[first].texId;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        {
            effect::ScreenMatrices screen;
            effect::DrawViewQuad();
        }
        s.window->SwapBuffers();
        glFinish();
    }
}
BENCHMARK(BareTexturedViewQuad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
