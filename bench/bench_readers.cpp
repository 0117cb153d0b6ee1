// Model readers on large generated files: OBJLoad beside tinyobjloader's LoadObj on the same OBJ
// (about a million triangles from quads), and TDSLoad on a 3DS file of the same size.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <tiny_obj_loader.h>

#include "engine/cScene.h"
#include "objects/ObjFile.h"
#include "objects/TdsFile.h"
#include "objects/cObj.h"
#include "tests/support/TempBundle.h"

namespace {

// OBJ: blocks each a tube of 255 rings of 256 vertices, its own object as exporters write one: positions,
// texture coordinates (a seam where the tube closes), normals, then quads of v/vt/vn corners.
constexpr int kObjBlocks = 8;
// Each block has 254 rows of 256 quads, so the eight blocks give 8 × 254 × 256 = 520,192 quads, or
// 1,040,384 triangles. A ring has 256 positions but 257 position and texture pairs, because the
// seam position is used with two coordinates. That makes 255 × 257 = 65,535 distinct corners a
// block, the largest value 16 bits hold.
constexpr int kObjRings = 255;
constexpr int kObjSegments = 256;
// 3DS: meshes of 128 × 256 vertices, the most faces a 16-bit count allows in one mesh.
constexpr int kTdsMeshes = 16;
// A grid of this size has 32,768 vertices and 127 × 255 × 2 = 64,770 faces, so both counts and
// every vertex index fit the 16-bit fields that GridMesh writes. More rows or columns must keep
// the face count below 65,536.
constexpr int kTdsRows = 128;
constexpr int kTdsColumns = 256;

// Formats one piece of text on the stack and appends it. snprintf returns the full length even
// when it truncates, so each formatted piece must stay under 192 characters; the longest face line
// here, with six-digit indices, takes 86.
void Append(std::string& out, const char* fmt, auto... args)
{
    char line[192];
    const int n = std::snprintf(line, sizeof line, fmt, args...);
    out.append(line, static_cast<size_t>(n));
}

// Builds the whole OBJ text in memory. The loops for positions, texture coordinates and normals
// fix the numbering that the face loop computes again, so their order and counts must change
// together.
std::string TubesObj()
{
    std::string text = "# generated tubes\n";
    constexpr double kTau = 6.283185307179586;
    for (int b = 0; b < kObjBlocks; ++b) {
        Append(text, "o block%d\n", b);
        for (int r = 0; r < kObjRings; ++r)
            for (int s = 0; s < kObjSegments; ++s) {
                const double a = kTau * s / kObjSegments;
                // Tubes have radius 1 and stand 3 apart along x, so neighbouring blocks do not
                // touch.
                Append(text, "v %.6f %.6f %.6f\n", std::cos(a) + 3.0 * b, r * 0.01, std::sin(a));
            }
        // One coordinate more than there are segments, so that u ends at 1 on the closing quad
        // instead of running back to 0.
        for (int r = 0; r < kObjRings; ++r)
            for (int s = 0; s <= kObjSegments; ++s)
                Append(text, "vt %.6f %.6f\n", s / double(kObjSegments), r / double(kObjRings - 1));
        // Normals come in the same number and order as positions, which lets a face use its
        // position index as its normal index.
        for (int r = 0; r < kObjRings; ++r)
            for (int s = 0; s < kObjSegments; ++s) {
                const double a = kTau * s / kObjSegments;
                Append(text, "vn %.4f %.4f %.4f\n", std::cos(a), 0.0, std::sin(a));
            }
        text += "s 1\nusemtl tube\n";
        // OBJ indices start at 1 and run on through the whole file, not per object. Block 1
        // therefore starts at position 65,281 and texture coordinate 65,536.
        const int v0 = b * kObjRings * kObjSegments + 1;
        const int t0 = b * kObjRings * (kObjSegments + 1) + 1;
        for (int r = 0; r + 1 < kObjRings; ++r)
            for (int s = 0; s < kObjSegments; ++s) {
                // Positions wrap round the ring while texture coordinates do not. For the first
                // block's closing quad, r = 0 and s = 255, the positions are 256, 1, 257, 512 and
                // the texture coordinates 256, 257, 514, 513.
                const int next = (s + 1) % kObjSegments;
                const int v[4] = {v0 + r * kObjSegments + s, v0 + r * kObjSegments + next,
                                  v0 + (r + 1) * kObjSegments + next, v0 + (r + 1) * kObjSegments + s};
                const int t[4] = {t0 + r * (kObjSegments + 1) + s, t0 + r * (kObjSegments + 1) + s + 1,
                                  t0 + (r + 1) * (kObjSegments + 1) + s + 1, t0 + (r + 1) * (kObjSegments + 1) + s};
                Append(text, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", v[0], t[0], v[0], v[1], t[1], v[1], v[2], t[2],
                       v[2], v[3], t[3], v[3]);
            }
    }
    return text;
}

// Low byte first, as 3DS stores numbers; bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    // memcpy takes the float's bit pattern without breaking the aliasing rules a pointer cast
    // would.
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Put32(out, bits);
}

// Wraps content into a chunk of the given id.
std::vector<uint8_t> Chunk(uint16_t id, const std::vector<uint8_t>& content)
{
    std::vector<uint8_t> out;
    Put16(out, id);
    // A chunk's length counts its own header, two bytes of id and four of length: three bytes of
    // content give 9.
    Put32(out, static_cast<uint32_t>(content.size() + 6));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds one mesh chunk from its vertex, texture coordinate and face lists, each led by a 16-bit
// count. The mesh number only moves the grid along z, half a unit per mesh.
std::vector<uint8_t> GridMesh(int m)
{
    // The group opens with the zero-terminated material name, which must match the one GridTds
    // defines.
    std::vector<uint8_t> verts, uvs, faces, group{'G', 0};
    Put16(verts, kTdsRows * kTdsColumns);
    Put16(uvs, kTdsRows * kTdsColumns);
    for (int r = 0; r < kTdsRows; ++r)
        for (int c = 0; c < kTdsColumns; ++c) {
            for (float f : {c * 0.01f, r * 0.01f, m * 0.5f}) PutFloat(verts, f);
            for (float f : {c / float(kTdsColumns - 1), r / float(kTdsRows - 1)}) PutFloat(uvs, f);
        }
    const int faceCount = (kTdsRows - 1) * (kTdsColumns - 1) * 2;
    Put16(faces, faceCount);
    Put16(group, faceCount);
    for (int r = 0; r + 1 < kTdsRows; ++r)
        for (int c = 0; c + 1 < kTdsColumns; ++c) {
            const unsigned n = r * kTdsColumns + c;
            // Two triangles per cell, each three indices and a zero flags word. The cell at row 0,
            // column 0 gives 0, 1, 257 and 0, 257, 256, sharing the diagonal.
            for (unsigned i : {n, n + 1, n + kTdsColumns + 1, 0u, n, n + kTdsColumns + 1, n + kTdsColumns, 0u})
                Put16(faces, i);
        }
    // Every face is listed in the one material group.
    for (int f = 0; f < faceCount; ++f) Put16(group, f);
    // The group is a child of the face chunk and follows the face array, so it has to be appended
    // before that chunk is wrapped and its length fixed.
    faces = Cat({faces, Chunk(0x4130, group)});
    return Chunk(0x4100, Cat({Chunk(0x4110, verts), Chunk(0x4140, uvs), Chunk(0x4120, faces)}));
}

std::vector<uint8_t> GridTds()
{
    std::vector<uint8_t> color{255, 128, 0};
    // The material comes ahead of the meshes whose faces name it.
    std::vector<uint8_t> meshData = Chunk(0xAFFF, Cat({Chunk(0xA000, {'G', 0}), Chunk(0xA020, Chunk(0x0011, color))}));
    for (int m = 0; m < kTdsMeshes; ++m)
        meshData = Cat({meshData, Chunk(0x4000, Cat({{'g', 'r', 'i', 'd', 0}, GridMesh(m)}))});
    return Chunk(0x4D4D, Chunk(0x3D3D, meshData));
}

// The generated files and a scene without GL, made once and removed at exit.
struct Data {
    Data()
    {
        const std::string obj = TubesObj();
        const std::vector<uint8_t> tds = GridTds();
        // Without both files no benchmark here has anything to read, so the run ends at once.
        if (!bundle.Write("tubes.obj", obj) || !bundle.Write("grid.3ds", tds)) std::abort();
        scene = std::make_unique<cScene>(nullptr, nullptr, bundle.App().c_str());
        objPath = bundle.Data("tubes.obj");
        tdsPath = bundle.Data("grid.3ds");
        objBytes = obj.size();
        tdsBytes = tds.size();
    }
    // Declared before the scene, so it exists when the constructor body writes the files and is
    // destroyed after the scene.
    TempBundle bundle{"bench-readers"};
    std::string objPath;
    std::string tdsPath;
    size_t objBytes;
    size_t tdsBytes;
    std::unique_ptr<cScene> scene;
};

// Built on the first call. The benchmarks call this ahead of their loops, which keeps generating
// the files out of the measured time.
Data& Files()
{
    static Data data;
    return data;
}

// Sums over the materials of each sub-object, since the triangle counts are kept per material.
int64_t Triangles(const cObj& obj)
{
    int64_t n = 0;
    for (int s = 0; s < obj.subCount; ++s)
        for (int m = 0; m < obj.subs[s].materialCount; ++m) n += obj.subs[s].materials[m].triCount;
    return n;
}

int64_t Vertices(const cObj& obj)
{
    int64_t n = 0;
    for (int s = 0; s < obj.subCount; ++s) n += obj.subs[s].vertexCount;
    return n;
}

// The byte total covers all iterations and yields a throughput; the triangle count is that of the
// last iteration, a check that readers of one file agree.
void Report(benchmark::State& state, size_t bytes, int64_t triangles)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_OBJLoad(benchmark::State& state)
{
    Data& data = Files();
    int64_t triangles = 0;
    int64_t vertices = 0;
    for (auto _ : state) {
        // The object lives inside the loop, so each iteration loads into a fresh one and its
        // destruction is timed too.
        cObj obj(data.scene.get());
        if (!obj.OBJLoad(data.objPath.c_str())) state.SkipWithError("OBJLoad failed");
        triangles = Triangles(obj);
        vertices = Vertices(obj);
    }
    Report(state, data.objBytes, triangles);
    state.counters["vertices"] = static_cast<double>(vertices);  // each seam vertex twice
}

// Times the parse into a t3DModel alone, including opening and closing the file; the difference
// from BM_OBJLoad is what OBJLoad costs beyond such a parse.
void BM_CLoadObjParse(benchmark::State& state)
{
    Data& data = Files();
    int64_t faces = 0;
    for (auto _ : state) {
        FILE* file = std::fopen(data.objPath.c_str(), "r");
        t3DModel model;
        CLoadObj(file).ReadObjFile(model);
        std::fclose(file);
        faces = 0;
        for (const t3DObject& o : model.objects) faces += static_cast<int64_t>(o.faces.size());
        benchmark::DoNotOptimize(model);
    }
    Report(state, data.objBytes, faces);
}

void BM_TinyObjLoadObj(benchmark::State& state)
{
    Data& data = Files();
    int64_t triangles = 0;
    for (auto _ : state) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, data.objPath.c_str()))
            state.SkipWithError("LoadObj failed");
        triangles = 0;
        // LoadObj triangulates by default, so each entry here is one triangle and the count
        // compares with the other readers'.
        for (const tinyobj::shape_t& s : shapes) triangles += static_cast<int64_t>(s.mesh.num_face_vertices.size());
        benchmark::DoNotOptimize(attrib);
    }
    Report(state, data.objBytes, triangles);
}

void BM_TDSLoad(benchmark::State& state)
{
    Data& data = Files();
    int64_t triangles = 0;
    for (auto _ : state) {
        cObj obj(data.scene.get());
        if (!obj.TDSLoad(data.tdsPath.c_str())) state.SkipWithError("TDSLoad failed");
        triangles = Triangles(obj);
    }
    Report(state, data.tdsBytes, triangles);
}

// Reads the file into an H3dsScene without a cObj, the counterpart of BM_CLoadObjParse for 3DS.
void BM_TDSReadScene(benchmark::State& state)
{
    Data& data = Files();
    int64_t faces = 0;
    for (auto _ : state) {
        FILE* file = std::fopen(data.tdsPath.c_str(), "rb");
        H3dsScene* scene = TDS_ReadScene(file, 0, nullptr);
        std::fclose(file);
        if (!scene) state.SkipWithError("TDS_ReadScene failed");
        faces = 0;
        // SkipWithError does not leave the loop body, so the null scene is tested again here.
        for (int m = 0; scene && m < scene->meshCount; ++m) faces += scene->meshes[m].faceCount;
        TDS_FreeScene(scene);
    }
    Report(state, data.tdsBytes, faces);
}

}  // namespace

BENCHMARK(BM_OBJLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CLoadObjParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyObjLoadObj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TDSLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TDSReadScene)->Unit(benchmark::kMillisecond);
