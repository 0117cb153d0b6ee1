// The water and fluid steps on 64² and 256² grids at their shipped settings, each beside a bare loop that does
// the same arithmetic on the same vertex layout without the classes; heap allocations per step are counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "effects/cFluide.h"
#include "effects/cWater.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "tests/support/XzGrid.h"

namespace {

long allocations = 0;

}  // namespace

// Counts every allocation of the process; the array and nothrow forms come here through the library's own.
void* operator new(std::size_t size)
{
    ++allocations;
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}

// The replaced operator new takes its blocks from malloc: GCC, seeing only the library's pairing, would warn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

#pragma GCC diagnostic pop

namespace {

constexpr float kDiagonal = 0.70710677f;

// A scene without GL holding one n × n xz grid, the clock at a fake start.
struct GridScene {
    explicit GridScene(int n) : scene(nullptr, nullptr, "/opt/Bench.app")
    {
        scene.frameTime = 100000;
        slot = MakeXzGrid(scene, {.n = n});
    }
    cSubObj& Grid() { return scene.objSlots[slot]->subs[0]; }
    cScene scene;
    int slot;
};

// Steps per iteration and allocations per step, next to the time.
template <class Step>
void Run(benchmark::State& state, Step&& step)
{
    for (int i = 0; i < 50; ++i) step();
    const long before = allocations;
    int64_t steps = 0;
    for (auto _ : state) {
        step();
        ++steps;
    }
    state.counters["allocs/step"] = static_cast<double>(allocations - before) / static_cast<double>(steps);
}

// The same normals the surfaces compute, as a plain loop.
void BareNormals(const cVertex* p, cVertex* normals, int n)
{
    for (int row = 0; row < n; ++row) {
        const int up = std::min(row + 1, n - 1) * n, down = std::max(row - 1, 0) * n;
        for (int col = 0; col < n; ++col) {
            const int right = row * n + std::min(col + 1, n - 1), left = row * n + std::max(col - 1, 0);
            const float ax = p[right].x - p[left].x, ay = p[right].y - p[left].y, az = p[right].z - p[left].z;
            const float bx = p[up + col].x - p[down + col].x, by = p[up + col].y - p[down + col].y,
                        bz = p[up + col].z - p[down + col].z;
            float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (length != 0) {
                nx /= length;
                ny /= length;
                nz /= length;
            }
            normals[row * n + col] = {nx, ny, nz};
        }
    }
}

// The water at its defaults: a step and a random 2 × 2 impulse of 30 every 10 ms of scene time.
void BM_WaterStep(benchmark::State& state)
{
    GridScene g(static_cast<int>(state.range(0)));
    cWater& water = *g.scene.waterSlots[g.scene.NewWater(g.slot)];
    water.SetActive(true);
    Run(state, [&] {
        g.scene.frameTime += 11;
        water.Update();
    });
    benchmark::DoNotOptimize(g.Grid().vertices[0].y);
}

void BM_WaterBareLoop(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    GridScene g(n);
    cVertex* p = g.Grid().vertices;
    cVertex* normals = g.Grid().normals;
    const int count = n * n;
    std::vector<float> velocity(count, 0.0f), force(count, 0.0f);
    const int offsets[8] = {-1, -n, 1, n, -n - 1, -n + 1, n - 1, n + 1};
    const float weights[8] = {1, 1, 1, 1, kDiagonal, kDiagonal, kDiagonal, kDiagonal};
    Run(state, [&] {
        const int x = util_Random() % (n - 1), y = util_Random() % (n - 1);
        p[y * n + x].y = p[y * n + x + 1].y = p[(y + 1) * n + x].y = p[(y + 1) * n + x + 1].y = 30;
        std::fill(force.begin(), force.end(), 0.0f);
        for (int row = 1; row < n - 1; ++row)
            for (int col = 1; col < n - 1; ++col) {
                const int c = row * n + col;
                float own = force[c];
                for (int i = 0; i < 8; ++i) {
                    const float f = (p[c].y - p[c + offsets[i]].y) * weights[i];
                    own -= f;
                    force[c + offsets[i]] += f;
                }
                force[c] = own;
            }
        for (int k = 0; k < count; ++k) {
            velocity[k] += force[k] * 0.02f;
            p[k].y = p[k].y + velocity[k] - p[k].y / static_cast<float>(n);
        }
        BareNormals(p, normals, n);
    });
    benchmark::DoNotOptimize(p[0].y);
}

// The fluid at its defaults, one oscillator in the middle: a step every 10 ms of scene time.
void BM_FluidStep(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    GridScene g(n);
    cFluide& fluid = *g.scene.fluidSlots[g.scene.NewFluide(g.slot)];
    fluid.SetActive(true);
    fluid.AddImpulse(n / 2, n / 2, 20, 1);
    fluid.SetDuration(1 << 30);  // the oscillator keeps running through the measurement
    Run(state, [&] {
        g.scene.frameTime += 10;
        fluid.Update();
    });
    benchmark::DoNotOptimize(g.Grid().vertices[0].y);
}

void BM_FluidBareLoop(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    GridScene g(n);
    cVertex* p = g.Grid().vertices;
    cVertex* normals = g.Grid().normals;
    std::vector<FluidCell> cells(n * n, FluidCell{});
    cells[(n / 2) * n + n / 2] = {0, 0, true, 20, 1};
    float phase = 0;
    Run(state, [&] {
        phase += 0.004f;
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n; ++col) {
                const int k = row * n + col;
                FluidCell& cell = cells[k];
                if (cell.impulse) cell.elevation = std::sin(cell.frequency * phase) * cell.amplitude;
                if (row == 0 || row == n - 1 || col == 0 || col == n - 1) continue;
                const float laplacian = p[k - 1].y + p[k + 1].y + p[k - n].y + p[k + n].y - 4 * p[k].y;
                cell.velocity += laplacian * 0.004f / 0.0002f;
                cell.elevation += cell.velocity * 0.004f;
            }
        for (int k = 0; k < n * n; ++k) p[k].y = cells[k].elevation;
        BareNormals(p, normals, n);
    });
    benchmark::DoNotOptimize(p[0].y);
}

BENCHMARK(BM_WaterStep)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaterBareLoop)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FluidStep)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FluidBareLoop)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
