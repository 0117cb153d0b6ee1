// The start-up scene's frame through the shell's view, next to a bare loop that draws the same boxes with the
// same client arrays and calls but no engine, and the time from the view's construction to its first frame.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/StartUpScene.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "platform/OffscreenContext.h"
#include "shell/GLView.h"

namespace {

constexpr int kWidth = kStartUpWidth;
constexpr int kHeight = kStartUpHeight;
// A started scene draws a frame on its first tick; the bound only stops a scene that never draws.
constexpr int kMaxTicksToFirstFrame = 100;

// Ticks until one draws (the frame counter's period closes on the first drawn frame); false when none does.
bool DrawFirstFrame(GLView& view)
{
    for (int tick = 0; tick < kMaxTicksToFirstFrame; ++tick) {
        view.RenderTimer();
        if (scene->lastFpsTime != 0) {
            glFinish();
            return true;
        }
    }
    return false;
}

// One draw of the bare loop: one opaque material of a visible object, placed and coloured as the engine draws it.
struct BareDraw {
    float model[16];
    const cVertex* vertices;
    const cVertex* normals;
    const cTex* uvs;
    const uint16_t* indices;
    GLsizei indexCount;
    GLfloat diffuse[4];
    GLfloat specular[4];
    GLfloat shininess;
    GLuint texture;
};

void CopyColor(const cColor& c, GLfloat (&out)[4])
{
    out[0] = c.red;
    out[1] = c.green;
    out[2] = c.blue;
    out[3] = c.alpha;
}

BareDraw DrawOf(const cObj& obj, const cSubObj& sub, const cMat& mat)
{
    BareDraw d{};
    std::copy(obj.modelMatrix, obj.modelMatrix + 16, d.model);
    d.vertices = sub.vertices;
    d.normals = sub.normals;
    d.uvs = sub.uvs;
    d.indices = mat.triangles;
    d.indexCount = 3 * mat.triCount;
    CopyColor(mat.diffuse, d.diffuse);
    CopyColor(mat.specular, d.specular);
    d.shininess = mat.shininess[0];
    d.texture = obj.ownerScene->ValidTexture(mat.texBase) ? obj.ownerScene->texSlots[mat.texBase].texId : 0;
    return d;
}

// The opaque materials the engine drew in its last frame, at the places it drew them.
void SnapshotDraws(const cScene& s, std::vector<BareDraw>& draws)
{
    draws.clear();
    for (int i = 0; i < s.objCount; ++i) {
        const cObj* obj = s.objSlots[i];
        if (!obj || !obj->active || !obj->visible) continue;
        for (int k = 0; k < obj->subCount; ++k) {
            const cSubObj& sub = obj->subs[k];
            if (!sub.visible) continue;
            for (int m = 0; m < sub.materialCount; ++m) {
                const cMat& mat = sub.materials[m];
                if (mat.triCount > 0 && !mat.isTransparent && mat.diffuse.alpha != 0)
                    draws.push_back(DrawOf(*obj, sub, mat));
            }
        }
    }
}

// The state every box shares, set once per frame: normalising and the light's colours stay as the engine set them.
void BareState()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glShadeModel(GL_SMOOTH);
}

void BareFrame(const std::vector<BareDraw>& draws, const float* view, const float* light)
{
    glViewport(0, 0, kWidth, kHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view);
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    for (const BareDraw& d : draws) {
        glPushMatrix();
        glMultMatrixf(d.model);
        glTexCoordPointer(2, GL_FLOAT, 0, d.uvs);
        glNormalPointer(GL_FLOAT, 0, d.normals);
        glVertexPointer(3, GL_FLOAT, 0, d.vertices);
        glMaterialfv(GL_FRONT, GL_SPECULAR, d.specular);
        glMaterialf(GL_FRONT, GL_SHININESS, d.shininess);
        glColor4fv(d.diffuse);
        glBindTexture(GL_TEXTURE_2D, d.texture);
        glDrawElements(GL_TRIANGLES, d.indexCount, GL_UNSIGNED_SHORT, d.indices);
        glPopMatrix();
    }
}

void EngineFrame(benchmark::State& state)
{
    StartUp app(static_cast<int>(state.range(0)));
    if (!app.Ok()) {
        state.SkipWithError("no context or no start-up scene");
        return;
    }
    double triangles = 0;
    for (auto _ : state) {
        app.Frame();
        triangles += scene->triangleCount;
    }
    state.counters["triangles"] = benchmark::Counter(triangles, benchmark::Counter::kAvgIterations);
}
BENCHMARK(EngineFrame)->ArgName("anisotropy")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The reported time is the bare frame's; each draws the boxes where the engine frame just before it drew them.
// That engine frame is timed too, so the ratio compares both on the same boxes at the same moments.
void BareLoopFrame(benchmark::State& state)
{
    StartUp app(static_cast<int>(state.range(0)));
    if (!app.Ok()) {
        state.SkipWithError("no context or no start-up scene");
        return;
    }
    std::vector<BareDraw> draws;
    double triangles = 0;
    double engineTriangles = 0;
    Clock::duration engine{};
    Clock::duration bare{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        app.Frame();
        const Clock::time_point drawn = Clock::now();
        engineTriangles += scene->triangleCount;
        SnapshotDraws(*scene, draws);
        const Clock::time_point snapped = Clock::now();
        BareState();
        BareFrame(draws, scene->modelviewMatrix, scene->lightSlots[0]->glPosition);
        app.window->SwapBuffers();
        glFinish();
        const Clock::time_point end = Clock::now();
        engine += drawn - start;
        bare += end - snapped;
        state.SetIterationTime(Seconds(end - snapped));
        for (const BareDraw& d : draws) triangles += d.indexCount / 3;
    }
    state.counters["triangles"] = benchmark::Counter(triangles, benchmark::Counter::kAvgIterations);
    state.counters["engine_triangles"] = benchmark::Counter(engineTriangles, benchmark::Counter::kAvgIterations);
    state.counters["engine_ms"] = benchmark::Counter(Seconds(engine) * 1000, benchmark::Counter::kAvgIterations);
    state.counters["engine_per_bare"] = Seconds(bare) > 0 ? Seconds(engine) / Seconds(bare) : 0;
}
BENCHMARK(BareLoopFrame)
    ->ArgName("anisotropy")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3);

// From the view's construction to its first drawn frame: scene, textures, models, bodies and the frame itself.
// The context is made before the clock runs.
void StartToFirstFrame(benchmark::State& state)
{
    StartUpBundle();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<OffscreenContext> window = StartUpWindow();
        if (!window->IsOpen()) {
            state.SkipWithError("no context");
            break;
        }
        state.ResumeTiming();
        auto view = std::make_unique<GLView>(*window, StartUpBundle());
        StartUpDisplay(*view);
        const bool drawn = DrawFirstFrame(*view);
        state.PauseTiming();
        view.reset();
        window.reset();
        state.ResumeTiming();
        if (!drawn) {
            state.SkipWithError("the started scene drew no frame");
            break;
        }
    }
}
BENCHMARK(StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
