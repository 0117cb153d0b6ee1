// Loading and writing a large model file of the engine's own format, next to copying the same number of bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/TempBundle.h"

namespace {

// 16 sub-objects of 256 x 256 grid vertices: 1,048,576 vertices and about 2 million triangles.
constexpr int kSubObjects = 16;
// The largest side whose vertices 16-bit triangle indices can still address: 256 x 256 vertices
// end at index 65,535. A larger side would wrap the indices.
constexpr int kSide = 256;

// Kept in memory-backed storage, so that the loads measure the reader rather than the disk.
struct Model {
    // Declared before the scene, so it is destroyed after it: the scene is opened on this bundle's
    // path.
    TempBundle bundle{"bench-gfx", "T", "/dev/shm"};
    // Doubles as the built flag: TheModel builds the model while this is empty.
    std::string path;
    std::unique_ptr<cScene> scene;
    size_t fileSize = 0;
};

// Lays the grid flat at z = s, so the sub-objects stack from z = 0 to 15 and differ in their data.
void FillGrid(cSubObj& sub, int s)
{
    const int v = kSide * kSide;
    std::snprintf(sub.subName, sizeof sub.subName, "grid%d", s);
    sub.vertexCount = sub.uvCount = v;
    sub.vertices = new cVertex[v];
    sub.normals = new cVertex[v];
    sub.uvs = new cTex[v];
    for (int i = 0; i < v; ++i) {
        // Vertices run row by row: i = 257 lands at x = 1, y = 1.
        const float x = static_cast<float>(i % kSide);
        const float y = static_cast<float>(i / kSide);
        sub.vertices[i] = {x, y, static_cast<float>(s)};
        sub.normals[i] = {0, 0, 1};
        sub.uvs[i] = {x / kSide, y / kSide};
    }
    sub.materialCount = 1;
    sub.materials = new cMat[1]();
    cMat& mat = sub.materials[0];
    // Two triangles for each of the 255 x 255 cells: 130,050 a sub-object, which needs 390,150
    // indices.
    mat.triCount = 2 * (kSide - 1) * (kSide - 1);
    mat.triangles = new uint16_t[3 * static_cast<size_t>(mat.triCount)];
    mat.faceNormals = new cVertex[mat.triCount];
    int t = 0;
    for (int row = 0; row + 1 < kSide; ++row)
        for (int col = 0; col + 1 < kSide; ++col) {
            const int n = row * kSide + col;
            // Both triangles share the diagonal from n to n + 257 and run counter-clockwise seen
            // from +z, matching the normals. Cell 0 gives 0, 1, 257 and 0, 257, 256; the last cell
            // reaches 65,535, so the cast below loses nothing.
            const int corners[6] = {n, n + 1, n + kSide + 1, n, n + kSide + 1, n + kSide};
            for (int c : corners) mat.triangles[t++] = static_cast<uint16_t>(c);
        }
    for (int i = 0; i < mat.triCount; ++i) mat.faceNormals[i] = {0, 0, 1};
    mat.diffuse = {1, 1, 1, 1};
}

// Written once by the engine's own writer.
void Build(Model& m)
{
    m.scene = std::make_unique<cScene>(nullptr, nullptr, m.bundle.App().c_str());
    m.path = m.bundle.Data("big.gfx");
    cObj obj(m.scene.get());
    obj.subCount = kSubObjects;
    obj.subs = new cSubObj[kSubObjects]();
    for (int s = 0; s < kSubObjects; ++s) FillGrid(obj.subs[s], s);
    // GFXWrite takes a writable buffer, so it gets a copy and m.path stays as the loads need it.
    std::string buffer = m.path;
    if (obj.GFXWrite(buffer.data(), GFX_TYPE_MESH) != 1) std::abort();
    m.fileSize = std::filesystem::file_size(m.path);
}

// Builds on the first call, which each benchmark makes before its timed loop, so the build is
// never measured.
Model& TheModel()
{
    static Model model;
    if (model.path.empty()) Build(model);
    return model;
}

void BM_GfxLoad(benchmark::State& state)
{
    Model& model = TheModel();
    for (auto _ : state) {
        // Made anew in each iteration, so the time covers the object's construction and
        // destruction as well as the load.
        cObj obj(model.scene.get());
        if (obj.GFXLoad(model.path.c_str()) != 1) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(obj.subs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * model.fileSize));
}
BENCHMARK(BM_GfxLoad)->Unit(benchmark::kMillisecond);

void BM_GfxWrite(benchmark::State& state)
{
    Model& model = TheModel();
    // Loaded once outside the loop; the writes then overwrite one separate file, leaving the model
    // for the other benchmarks.
    cObj obj(model.scene.get());
    if (obj.GFXLoad(model.path.c_str()) != 1) state.SkipWithError("load failed");
    std::string path = model.bundle.Data("copy.gfx");
    for (auto _ : state) {
        std::string buffer = path;
        if (obj.GFXWrite(buffer.data(), GFX_TYPE_MESH) != 1) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * model.fileSize));
    unlink(path.c_str());
}
BENCHMARK(BM_GfxWrite)->Unit(benchmark::kMillisecond);

// The floor: the same bytes copied between two buffers already in memory.
void BM_MemcpyFileSize(benchmark::State& state)
{
    const size_t size = TheModel().fileSize;
    std::unique_ptr<uint8_t[]> from(new uint8_t[size]);
    std::unique_ptr<uint8_t[]> to(new uint8_t[size]);
    // Writing to both buffers first brings their pages in, so the loop times the copy without
    // first-touch page faults.
    std::memset(from.get(), 1, size);
    std::memset(to.get(), 2, size);
    for (auto _ : state) {
        std::memcpy(to.get(), from.get(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_MemcpyFileSize)->Unit(benchmark::kMillisecond);

// The floor for reading: the whole file into a buffer already in memory, in one read.
void BM_FreadFileSize(benchmark::State& state)
{
    Model& model = TheModel();
    std::unique_ptr<uint8_t[]> to(new uint8_t[model.fileSize]);
    std::memset(to.get(), 2, model.fileSize);
    for (auto _ : state) {
        // Opening and closing are timed too, since GFXLoad also starts from a path. A short read
        // counts as a failure.
        FILE* file = std::fopen(model.path.c_str(), "rb");
        if (file == nullptr || std::fread(to.get(), 1, model.fileSize, file) != model.fileSize)
            state.SkipWithError("read failed");
        if (file != nullptr) std::fclose(file);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * model.fileSize));
}
BENCHMARK(BM_FreadFileSize)->Unit(benchmark::kMillisecond);

// Like the reader, the copy goes into memory allocated for it, so page faults are counted too.
void BM_MemcpyIntoNewMemory(benchmark::State& state)
{
    const size_t size = TheModel().fileSize;
    std::unique_ptr<uint8_t[]> from(new uint8_t[size]);
    std::memset(from.get(), 1, size);
    for (auto _ : state) {
        // Left uninitialised, so the copy is the first write to it; allocating and freeing fall
        // inside the timing.
        std::unique_ptr<uint8_t[]> to(new uint8_t[size]);
        std::memcpy(to.get(), from.get(), size);
        benchmark::DoNotOptimize(to.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_MemcpyIntoNewMemory)->Unit(benchmark::kMillisecond);

}  // namespace
