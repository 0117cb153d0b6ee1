// Frames of a small scene with each screen effect, beside the same frame without it, and light
// scattering's frame beside a bare GL loop that draws the same occlusion pass and composite.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/OffscreenScene.h"
#include "effects/cBloom.h"
#include "effects/cBlur.h"
#include "effects/cGlow.h"
#include "effects/cLightScatter.h"
#include "engine/SlotRegistry.h"
#include "engine/TexFilter.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "platform/OffscreenContext.h"
#include "tests/support/TempBundle.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kWarmUpFrames = 10;
constexpr int kCubes = 5;
constexpr int kLightmapSide = 8;

// The two bloom cases differ only in the fullscreen flag, the two scatter cases only in the active
// flag; scatterInactive thus shows what the effect costs when it exists but is switched off.
enum class Effect { none, bloomReRender, bloomFullScreen, glow, trail, scatterInactive, scatterActive };

// The application's window as an offscreen context, a started scene on it and a few lightmapped
// cubes before a wall, lit from behind them.
struct SmallScene {
    SmallScene() : window(std::make_unique<OffscreenContext>(kWidth, kHeight, true)), bundle("bench-effects")
    {
        if (!window->IsOpen()) return;
        scene = OpenScene(*window, bundle.App().c_str(), kWidth, kHeight);
        scene->SetColor(0, 0.2f, 0.3f, 1);
        // This object serves to build the wall and cubes: BuildGrid and BuildCube are called on it
        // and return the slots of the new objects.
        const int host = slots::Create(scene->objSlots, scene->objCount, scene.get());
        const int lightmap = Lightmap();
        const int wall = scene->objSlots[host]->BuildGrid(40, 30, 8, nullptr);
        scene->objSlots[wall]->SetPosition(0, 0, 60);
        scene->objSlots[wall]->SetActive(true);
        for (int i = 0; i < kCubes; ++i) {
            const int cube = scene->objSlots[host]->BuildCube(2, nullptr);
            cObj& obj = *scene->objSlots[cube];
            // Spaces the cubes evenly around the centre: i from 0 to 4 gives x of -12, -6, 0, 6
            // and 12, while the second angle grows from 0 to 60.
            obj.SetPosition(static_cast<float>(6 * i - 12), 0, 30);
            obj.SetAngle(20, static_cast<float>(15 * i), 0);
            obj.SetTexture(lightmap, LAYER_LIGHTMAP);
        }
        scene->NewLight();
        scene->lightSlots[0]->SetPosition(0, 4, 80);
        scene->Start();
    }
    ~SmallScene()
    {
        // The scene was opened on the window's context, so it is destroyed while that context
        // still exists.
        scene.reset();
        window.reset();
    }
    SmallScene(const SmallScene&) = delete;
    SmallScene& operator=(const SmallScene&) = delete;

    int Lightmap()
    {
        std::vector<uint8_t> texels(kLightmapSide * kLightmapSide * 3, 128);
        return scene->Buffer2Texture(texels.data(), kLightmapSide, kLightmapSide, GL_REPEAT, 3);
    }

    bool Ok() const { return scene != nullptr; }

    void Use(Effect effect)
    {
        switch (effect) {
        case Effect::none:
            return;
        case Effect::bloomReRender:
        case Effect::bloomFullScreen:
            scene->NewBloom();
            scene->bloomSlot->SetFullscreen(effect == Effect::bloomFullScreen);
            scene->bloomSlot->SetActive(true);
            return;
        case Effect::glow:
            scene->NewGlow();
            scene->glowSlot->SetActive(true);
            return;
        case Effect::trail:
            scene->NewBlur();
            scene->blurSlot->SetActive(true);
            return;
        case Effect::scatterInactive:
        case Effect::scatterActive:
            scene->NewLightScatter();
            scene->lightScatterSlot->SetActive(effect == Effect::scatterActive);
            return;
        }
    }

    void Frame()
    {
        scene->Render();
        // Waits until GL has finished, so that a frame's time includes its drawing and no work
        // carries over into the next.
        glFinish();
    }

    std::unique_ptr<OffscreenContext> window;
    TempBundle bundle;
    std::unique_ptr<cScene> scene;
};

// The argument is the scene's texture filter while the effect makes its textures: the shipped
// trilinear anisotropic one, or bilinear, which llvmpipe samples several times faster.
void ScreenEffectFrame(benchmark::State& state, Effect effect)
{
    SmallScene small;
    if (!small.Ok()) {
        state.SkipWithError("no context");
        return;
    }
    // The chosen filter stays set through Use and the warm-up, so textures made at creation or in
    // the first frames get it; the scene's own filter returns before timing starts.
    const int filter = small.scene->texFilter;
    small.scene->SetTexFilter(static_cast<int>(state.range(0)));
    small.Use(effect);
    for (int i = 0; i < kWarmUpFrames; ++i) small.Frame();
    small.scene->SetTexFilter(filter);
    for (auto _ : state) small.Frame();
}

void Shipped(benchmark::internal::Benchmark* b)
{
    // Wall-clock time is what counts here, since a software driver may rasterise on threads whose
    // CPU time the benchmark's own thread doesn't show.
    b->ArgName("filter")->Arg(tf_trilinear_anisotropic)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
}

void BothFilters(benchmark::internal::Benchmark* b)
{
    Shipped(b);
    b->Arg(tf_bilinear);
}

BENCHMARK_CAPTURE(ScreenEffectFrame, none, Effect::none)->Apply(Shipped);
BENCHMARK_CAPTURE(ScreenEffectFrame, bloom_rerender, Effect::bloomReRender)->Apply(BothFilters);
BENCHMARK_CAPTURE(ScreenEffectFrame, bloom_fullscreen, Effect::bloomFullScreen)->Apply(BothFilters);
BENCHMARK_CAPTURE(ScreenEffectFrame, glow, Effect::glow)->Apply(BothFilters);
BENCHMARK_CAPTURE(ScreenEffectFrame, trail, Effect::trail)->Apply(Shipped);
BENCHMARK_CAPTURE(ScreenEffectFrame, scatter_inactive, Effect::scatterInactive)->Apply(Shipped);
BENCHMARK_CAPTURE(ScreenEffectFrame, scatter_active, Effect::scatterActive)->Apply(Shipped);

// What light scattering draws, in plain GL calls: every object black into the effect's framebuffer
// under the captured view, then one quad through its program with its uniforms.
void BareScatter(const cScene& scene, const cLightScatter& scatter)
{
    // Reads the effect's framebuffer, program and light position without setting them up, so
    // frames with the effect active must have been drawn before this is called.
    glBindFramebuffer(GL_FRAMEBUFFER, scatter.fbo);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnableClientState(GL_VERTEX_ARRAY);
    glMatrixMode(GL_MODELVIEW);
    glColor4f(0, 0, 0, 1);
    for (int i = 0; i < scene.objCount; ++i) {
        const cObj* obj = scene.objSlots[i];
        if (!obj || !obj->active) continue;
        // Reloaded for each object, because glMultMatrixf multiplies into the current matrix and
        // the objects' transforms would otherwise pile up.
        glLoadMatrixf(scene.modelviewMatrix);
        glMultMatrixf(obj->modelMatrix);
        for (int s = 0; s < obj->subCount; ++s) {
            const cSubObj& sub = obj->subs[s];
            glVertexPointer(3, GL_FLOAT, 0, sub.vertices);
            // Each material has its own index list into the sub-object's shared vertices: 16-bit
            // indices, three per triangle.
            for (int m = 0; m < sub.materialCount; ++m)
                glDrawElements(GL_TRIANGLES, 3 * sub.materials[m].triCount, GL_UNSIGNED_SHORT,
                               sub.materials[m].triangles);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_DEPTH_TEST);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one pixel with the origin in the middle: x runs from -512 to 512 and y from -384
    // to 384, which the quad's corners match exactly.
    glOrtho(-kWidth / 2.0, kWidth / 2.0, -kHeight / 2.0, kHeight / 2.0, 0, 50000);
    glClear(GL_DEPTH_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, scatter.occluderTex);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // Adds the quad's colour, scaled by its alpha, to what is already in the framebuffer, so the
    // composite can't darken it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    glUseProgram(scatter.program);
    // Only the first light's screen position is passed, which suits this scene's single light.
    glUniform2f(scatter.uniformLocs[0], scatter.lightScreenX[0], scatter.lightScreenY[0]);
    glUniform1f(scatter.uniformLocs[1], scatter.exposure);
    glUniform1f(scatter.uniformLocs[2], scatter.decay);
    glUniform1f(scatter.uniformLocs[3], scatter.density);
    glUniform1f(scatter.uniformLocs[4], scatter.weight);
    glUniform1i(scatter.uniformLocs[5], 0);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-kWidth / 2.0f, -kHeight / 2.0f);
    glTexCoord2f(1, 0);
    glVertex2f(kWidth / 2.0f, -kHeight / 2.0f);
    glTexCoord2f(1, 1);
    glVertex2f(kWidth / 2.0f, kHeight / 2.0f);
    glTexCoord2f(0, 1);
    glVertex2f(-kWidth / 2.0f, kHeight / 2.0f);
    glEnd();
    glUseProgram(0);
    // glClear obeys the depth mask, so leaving it off would keep the next frame's clear from
    // resetting depth.
    glDepthMask(GL_TRUE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The reported time is the bare frame's: the scene's frame without the effect plus the bare pass
// and composite. The engine's frame with the effect active runs just before it and is timed too.
void BareScatterFrame(benchmark::State& state)
{
    SmallScene small;
    if (!small.Ok()) {
        state.SkipWithError("no context");
        return;
    }
    small.Use(Effect::scatterActive);
    // Kept aside because the loop clears the scene's slot to hide the effect, while BareScatter
    // still needs the object.
    cLightScatter* scatter = small.scene->lightScatterSlot;
    for (int i = 0; i < kWarmUpFrames; ++i) small.Frame();
    Clock::duration engine{};
    Clock::duration bare{};
    for (auto _ : state) {
        small.scene->lightScatterSlot = scatter;
        const Clock::time_point start = Clock::now();
        small.Frame();
        // Frame ends in glFinish, so no engine work runs on into the bare interval that starts
        // here.
        const Clock::time_point drawn = Clock::now();
        // With the slot empty, Render draws the frame without the effect, and BareScatter then
        // adds the pass by hand.
        small.scene->lightScatterSlot = nullptr;
        small.scene->Render();
        BareScatter(*small.scene, *scatter);
        glFinish();
        const Clock::time_point end = Clock::now();
        engine += drawn - start;
        bare += end - drawn;
        // Manual time hands the library the bare interval alone: a 6 ms engine frame followed by a
        // 4 ms bare one is reported as 4 ms, with engine_per_bare at 1.5.
        state.SetIterationTime(Seconds(end - drawn));
    }
    // Gives the effect back before the scene is destroyed, since the last iteration leaves the
    // slot null.
    small.scene->lightScatterSlot = scatter;
    state.counters["engine_ms"] = benchmark::Counter(Seconds(engine) * 1000, benchmark::Counter::kAvgIterations);
    state.counters["engine_per_bare"] = Seconds(bare) > 0 ? Seconds(engine) / Seconds(bare) : 0;
}
BENCHMARK(BareScatterFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

}  // namespace
