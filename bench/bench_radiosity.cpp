// The lightmap baker's Calc on a lit grid of 2 to 1000 triangles under an unlit sky, at subdivision levels 1
// and 2 with the default 64 pixel sampling view and the shipped mask, next to a bare loop that clears, draws
// the same two meshes and the mask and reads the view back as many times as the bake renders.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/RadLayout.h"
#include "effects/cRad.h"
#include "engine/TexFilter.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "platform/OffscreenContext.h"
#include "tests/support/TempBundle.h"

namespace {

constexpr int kView = 256;
constexpr int kSampleView = 64;

// Rows and columns of grid cells, two triangles a cell.
struct GridShape {
    int rows, columns;
};

GridShape ShapeFor(int triangles)
{
    switch (triangles) {
    case 2:
        return {1, 1};
    case 50:
        return {5, 5};
    case 200:
        return {10, 10};
    default:
        return {20, 25};
    }
}

// A grid facing +z over [-10, 10] x [-10, 10], counter-clockwise seen from +z.
std::string GridObj(GridShape shape)
{
    std::string text;
    char line[96];
    const int width = shape.columns + 1;
    for (int r = 0; r <= shape.rows; ++r)
        for (int c = 0; c < width; ++c) {
            std::snprintf(line, sizeof line, "v %g %g 0\n", -10 + 20.0 * c / shape.columns,
                          -10 + 20.0 * r / shape.rows);
            text += line;
        }
    for (int r = 0; r < shape.rows; ++r)
        for (int c = 0; c < shape.columns; ++c) {
            const int d = r * width + c + 1;
            std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", d, d + 1, d + width + 1, d, d + width + 1,
                          d + width);
            text += line;
        }
    return text;
}

const char* const kSky = "v -1000 -1000 20\nv -1000 1000 20\nv 1000 -1000 20\nv 1000 1000 20\nf 1 2 3\nf 2 4 3\n";

// One context and bundle for the whole run; a scene of a grid and the sky per benchmark.
struct Bench {
    Bench() : window(kView, kView), bundle("bench-radiosity")
    {
        window.MakeCurrent();
        std::filesystem::copy_file(VORASTA_RESOURCES_DIR "/lambert.png", bundle.Data("lambert.png"));
        bundle.Write("sky.obj", std::string(kSky));
        for (int f : {2, 50, 200, 1000}) bundle.Write("grid" + std::to_string(f) + ".obj", GridObj(ShapeFor(f)));
    }
    OffscreenContext window;
    TempBundle bundle;
};

Bench& Shared()
{
    static Bench bench;
    return bench;
}

struct BakeScene {
    explicit BakeScene(int triangles)
    {
        Bench& b = Shared();
        if (!b.window.IsOpen()) return;
        scene = std::make_unique<cScene>(nullptr, &b.window, b.bundle.App().c_str());
        scene->viewWidth = scene->viewHeight = kView;
        scene->StartOpenGL();
        grid = scene->NewObj(("grid" + std::to_string(triangles)).c_str(), false);
        sky = scene->NewObj("sky", false);
        cObj& g = *scene->objSlots[grid];
        g.SetActive(true);
        g.SetLight(true);
        cObj& s = *scene->objSlots[sky];
        s.SetActive(true);
        s.SetColor(0.25f, 0.1f, 0.05f, 1);
    }
    bool Ok() const { return scene && scene->objSlots[grid]->subCount == 1 && scene->objSlots[sky]->subCount == 1; }

    // One bake with the shipped settings but the level; the lightmaps are dropped again so that every bake
    // is a first one.
    std::chrono::steady_clock::duration Bake(int level)
    {
        scene->NewRad();
        scene->radSlot->SetSaveMode(false);
        scene->radSlot->SetSubDiv(level);
        const auto start = std::chrono::steady_clock::now();
        scene->radSlot->Calc();
        glFinish();
        const auto end = std::chrono::steady_clock::now();
        scene->DeleteRad();
        scene->DeleteLightmaps();
        return end - start;
    }

    std::unique_ptr<cScene> scene;
    int grid = -1;
    int sky = -1;
};

void DrawMesh(const cObj& obj, const float* color)
{
    const cSubObj& sub = obj.subs[0];
    const cMat& mat = sub.materials[0];
    glColor4fv(color);
    glVertexPointer(3, GL_FLOAT, 0, sub.vertices);
    glDrawElements(GL_TRIANGLES, 3 * mat.triCount, GL_UNSIGNED_SHORT, mat.triangles);
}

// The mask blended over the whole view, as the baker draws it.
void DrawMask(GLuint texture)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// As many sampling views as a bake of the grid at that level renders: clear, look from a grid vertex along
// +z, draw both meshes, read the view back.
std::chrono::steady_clock::duration BareSampling(const BakeScene& s, int level, std::vector<uint8_t>& pixels)
{
    const cObj& grid = *s.scene->objSlots[s.grid];
    const cObj& sky = *s.scene->objSlots[s.sky];
    const cSubObj& g = grid.subs[0];
    const int64_t renders = g.materials[0].triCount * rad::SamplesPerTriangle(level);
    // The baker frees its mask when it goes: the loop loads its own, bilinear as the baker's.
    const int filter = s.scene->texFilter;
    s.scene->SetTexFilter(tf_bilinear);
    const int mask = s.scene->LoadTexture("lambert", GL_REPEAT, false);
    s.scene->SetTexFilter(filter);
    const GLuint maskId = s.scene->texSlots[mask].texId;
    const float black[4] = {0, 0, 0, 1};
    const float skyColor[4] = {0.25f, 0.1f, 0.05f, 1};
    const auto start = std::chrono::steady_clock::now();
    glViewport(0, 0, kSampleView, kSampleView);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(120, 1, 1, 80000);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int64_t i = 0; i < renders; ++i) {
        const cVertex& eye = g.vertices[i % g.vertexCount];
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glLoadIdentity();
        gluLookAt(eye.x, eye.y, eye.z, 0, 0, 100000, 0, 1, 0);
        DrawMesh(grid, black);
        DrawMesh(sky, skyColor);
        DrawMask(maskId);
        glReadPixels(0, 0, kSampleView, kSampleView, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }
    glFinish();
    const auto end = std::chrono::steady_clock::now();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    s.scene->FreeTexture(mask);
    return end - start;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The renders of one bake and the microseconds each took, from the total time of the iterations.
void SetCounters(benchmark::State& state, int triangles, int level, double seconds)
{
    const double renders = triangles * static_cast<double>(rad::SamplesPerTriangle(level));
    state.counters["renders"] = renders;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["us_per_render"] = iterations > 0 ? seconds * 1e6 / (renders * iterations) : 0;
}

// The scene of the benchmark's triangle count (argument 0), or null with the benchmark skipped.
std::unique_ptr<BakeScene> SceneFor(benchmark::State& state)
{
    auto s = std::make_unique<BakeScene>(static_cast<int>(state.range(0)));
    if (s->Ok()) return s;
    state.SkipWithError("no context or no scene");
    return nullptr;
}

void Calc(benchmark::State& state)
{
    const int triangles = static_cast<int>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    const std::unique_ptr<BakeScene> s = SceneFor(state);
    if (!s) return;
    double total = 0;
    for (auto _ : state) {
        const double bake = Seconds(s->Bake(level));
        total += bake;
        state.SetIterationTime(bake);
    }
    SetCounters(state, triangles, level, total);
}

// The bare loop's time, with the bake of the same iteration beside it.
void BareLoop(benchmark::State& state)
{
    const int triangles = static_cast<int>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    const std::unique_ptr<BakeScene> s = SceneFor(state);
    if (!s) return;
    std::vector<uint8_t> pixels(3 * kSampleView * kSampleView);
    double bake = 0, bare = 0;
    for (auto _ : state) {
        bake += Seconds(s->Bake(level));
        const double loop = Seconds(BareSampling(*s, level, pixels));
        bare += loop;
        state.SetIterationTime(loop);
    }
    SetCounters(state, triangles, level, bare);
    state.counters["bake_ms"] = benchmark::Counter(bake * 1000, benchmark::Counter::kAvgIterations);
    state.counters["bake_per_bare"] = bare > 0 ? bake / bare : 0;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"triangles", "level"});
    for (int level : {1, 2})
        for (int triangles : {2, 50, 200, 1000}) b->Args({triangles, level});
    b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
}

BENCHMARK(Calc)->Apply(Sizes);
BENCHMARK(BareLoop)->Apply(Sizes);

}  // namespace
