// Makes the demo scenes' data files in the folder given (default: resources/): the textures
// "Plain", "sky", "star", "smoke", "ast1", "orologio_dial" and the sphere map "global_env" (PNG),
// and the models "floor", "cube", "ast1" and "orologio", written by the engine's own model writer.
// Everything is drawn from fixed seeds, so a rerun writes the same bytes.
//
// Build with the VORASTA_BUILD_TOOLS option; run: make_demo_resources [output folder]
#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

constexpr float kPi = 3.14159265358979f;

struct Rgb {
    float r, g, b;
};

// A small deterministic generator, so the files do not depend on the C library's rand.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state(seed) {}
    float Next()  // 0 .. 1
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }

private:
    uint32_t state;
};

// Lattice value noise, periodic over `period` cells so that repeated textures tile without seams.
class ValueNoise {
public:
    ValueNoise(uint32_t seed, int period) : period(period), values(static_cast<size_t>(period) * period)
    {
        Lcg lcg(seed);
        for (float& v : values) v = lcg.Next();
    }
    float At(float x, float y) const
    {
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const float fx = Smooth(x - x0);
        const float fy = Smooth(y - y0);
        const float top = Mix(Lattice(x0, y0), Lattice(x0 + 1, y0), fx);
        const float bottom = Mix(Lattice(x0, y0 + 1), Lattice(x0 + 1, y0 + 1), fx);
        return Mix(top, bottom, fy);
    }
    // Octaves of the lattice at doubling frequencies, 0 .. 1; u and v in 0 .. 1 of the period.
    float Fractal(float u, float v, int octaves) const
    {
        float sum = 0, weight = 0, amplitude = 1;
        for (int o = 0, scale = 1; o < octaves; ++o, scale *= 2, amplitude *= 0.5f) {
            sum += amplitude * At(u * period * scale, v * period * scale);
            weight += amplitude;
        }
        return sum / weight;
    }

private:
    static float Smooth(float t) { return t * t * (3 - 2 * t); }
    static float Mix(float a, float b, float t) { return a + (b - a) * t; }
    float Lattice(int x, int y) const
    {
        const int wx = ((x % period) + period) % period;
        const int wy = ((y % period) + period) % period;
        return values[static_cast<size_t>(wy) * period + wx];
    }
    int period;
    std::vector<float> values;
};

uint8_t Byte(float v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// A square 24-bit PNG whose pixel (x, y), both in 0 .. 1 with y growing upwards, is shade(x, y).
bool WriteImage(const std::string& folder, const char* name, int side, const std::function<Rgb(float, float)>& shade)
{
    FIBITMAP* image = FreeImage_Allocate(side, side, 24);
    if (!image) return false;
    for (int y = 0; y < side; ++y) {
        BYTE* row = FreeImage_GetScanLine(image, y);
        for (int x = 0; x < side; ++x) {
            const Rgb c = shade((x + 0.5f) / side, (y + 0.5f) / side);
            row[x * 3 + FI_RGBA_RED] = Byte(c.r);
            row[x * 3 + FI_RGBA_GREEN] = Byte(c.g);
            row[x * 3 + FI_RGBA_BLUE] = Byte(c.b);
        }
    }
    const std::string path = folder + "/" + name + ".png";
    const bool ok = FreeImage_Save(FIF_PNG, image, path.c_str(), PNG_DEFAULT);
    FreeImage_Unload(image);
    return ok;
}

// A light tile texture with soft seams, so that moving surfaces read as moving.
bool WritePlain(const std::string& folder)
{
    constexpr int kSide = 256;
    constexpr int kTile = 64;
    return WriteImage(folder, "Plain", kSide, [](float u, float v) {
        const int x = static_cast<int>(u * kSide);
        const int y = static_cast<int>(v * kSide);
        const bool seam = x % kTile < 2 || y % kTile < 2;
        const bool alternate = ((x / kTile) + (y / kTile)) % 2 == 0;
        const float level = (seam ? 150 : alternate ? 235 : 215) / 255.0f;
        return Rgb{level, level, level};
    });
}

// Distance from the picture's centre, 0 there and 1 at the middle of an edge.
float Radius(float u, float v)
{
    return std::hypot(u - 0.5f, v - 0.5f) * 2;
}

// A white glow with four thin rays, black towards the edges: the flare sprite.
bool WriteStar(const std::string& folder)
{
    return WriteImage(folder, "star", 128, [](float u, float v) {
        const float r = Radius(u, v);
        const float core = std::exp(-r * r * 18);
        const float rays = std::exp(-std::abs(u - 0.5f) * 90) + std::exp(-std::abs(v - 0.5f) * 90);
        const float level = std::min(1.0f, core + 0.45f * rays * std::max(0.0f, 1 - r));
        return Rgb{level, level, level * 0.95f};
    });
}

// A soft, cloudy puff fading to black: the particle sprite.
bool WriteSmoke(const std::string& folder)
{
    const ValueNoise noise(7, 8);
    return WriteImage(folder, "smoke", 128, [&](float u, float v) {
        const float r = Radius(u, v);
        const float falloff = std::max(0.0f, 1 - r * r);
        const float level = falloff * falloff * (0.55f + 0.45f * noise.Fractal(u, v, 4));
        return Rgb{level, level, level};
    });
}

// A deep blue night with faint nebulae and scattered stars, for the inside of a sky cube.
bool WriteSky(const std::string& folder)
{
    constexpr int kSide = 512;
    const ValueNoise clouds(11, 4);
    std::vector<float> stars(static_cast<size_t>(kSide) * kSide, 0.0f);
    Lcg lcg(23);
    for (int i = 0; i < 900; ++i) {
        const int x = static_cast<int>(lcg.Next() * kSide) % kSide;
        const int y = static_cast<int>(lcg.Next() * kSide) % kSide;
        stars[static_cast<size_t>(y) * kSide + x] = 0.35f + 0.65f * lcg.Next();
    }
    return WriteImage(folder, "sky", kSide, [&](float u, float v) {
        const float haze = clouds.Fractal(u, v, 5);
        const float nebula = std::max(0.0f, haze - 0.45f) * 0.8f;
        const int x = std::min(static_cast<int>(u * kSide), kSide - 1);
        const int y = std::min(static_cast<int>(v * kSide), kSide - 1);
        const float star = stars[static_cast<size_t>(y) * kSide + x];
        return Rgb{0.02f + nebula * 0.5f + star, 0.03f + nebula * 0.3f + star, 0.10f + nebula + star};
    });
}

// Grey-brown rock with pits, tiling.
bool WriteRockTexture(const std::string& folder)
{
    const ValueNoise noise(31, 8);
    return WriteImage(folder, "ast1", 256, [&](float u, float v) {
        const float n = noise.Fractal(u, v, 5);
        const float pits = std::max(0.0f, 0.42f - noise.Fractal(v, u, 3)) * 1.5f;
        const float level = 0.25f + 0.5f * n - pits;
        return Rgb{level * 1.05f, level * 0.95f, level * 0.85f};
    });
}

// A navy clock dial with cream hour and minute marks.
bool WriteDial(const std::string& folder)
{
    return WriteImage(folder, "orologio_dial", 256, [](float u, float v) {
        const float r = Radius(u, v);
        const float angle = std::atan2(v - 0.5f, u - 0.5f);
        const float minutes = angle / (2 * kPi) * 60;
        const float toMinute = std::abs(minutes - std::round(minutes));
        const bool hour = std::lround(minutes) % 5 == 0;
        const bool mark = (hour ? r > 0.78f && toMinute < 0.16f : r > 0.86f && toMinute < 0.07f) && r < 0.94f;
        const bool ring = r > 0.96f && r < 0.99f;
        if (mark || ring) return Rgb{0.95f, 0.9f, 0.75f};
        const float shade = 1 - 0.25f * r;
        return Rgb{0.1f * shade, 0.13f * shade, 0.28f * shade};
    });
}

// A sphere map of a dim room with one bright window to the upper left: reflections added to a surface
// give it glints without washing it out.
bool WriteSphereMap(const std::string& folder)
{
    return WriteImage(folder, "global_env", 256, [](float u, float v) {
        const float x = u * 2 - 1;
        const float y = v * 2 - 1;
        const float d = x * x + y * y;
        if (d > 1) return Rgb{0, 0, 0};
        // The reflected direction that the sphere map's texel stands for.
        const float nz = std::sqrt(1 - d);
        const float rx = 2 * nz * x;
        const float ry = 2 * nz * y;
        const float rz = 2 * nz * nz - 1;
        const float window = std::pow(std::max(0.0f, (-0.5f * rx + 0.6f * ry + 0.62f * rz) / 0.98f), 40.0f);
        const float level = ry >= 0 ? 0.10f + 0.08f * std::min(1.0f, ry) : 0.06f;
        return Rgb{level + window, level + window, level * 1.2f + window};
    });
}

// One sub-object built up material by material, then written as a model file.
class MeshBuilder {
public:
    struct Material {
        cColor ambient, diffuse, specular;
        const char* texture;  // base texture name, or null
        std::vector<uint16_t> triangles;
    };

    int AddVertex(const cVertex& p, const cTex& uv)
    {
        vertices.push_back(p);
        uvs.push_back(uv);
        return static_cast<int>(vertices.size()) - 1;
    }
    // The new material's number, which AddTriangle takes.
    int AddMaterial(const cColor& ambient, const cColor& diffuse, const cColor& specular, const char* texture)
    {
        materials.push_back({ambient, diffuse, specular, texture, {}});
        return static_cast<int>(materials.size()) - 1;
    }
    // Counter-clockwise seen from the side the face shows.
    void AddTriangle(int material, int a, int b, int c)
    {
        for (int i : {a, b, c}) materials[material].triangles.push_back(static_cast<uint16_t>(i));
    }
    int VertexCount() const { return static_cast<int>(vertices.size()); }

    bool Write(cScene& scene, const std::string& folder, const char* name) const
    {
        cObj obj(&scene);
        obj.subCount = 1;
        obj.subs = new cSubObj[1]{};
        cSubObj& sub = obj.subs[0];
        const int materialCount = static_cast<int>(materials.size());
        cObj::FillReaderSub(sub, vertices.data(), VertexCount(), uvs.data(), VertexCount(), materialCount);
        std::snprintf(sub.subName, sizeof sub.subName, "%s", name);
        for (int m = 0; m < materialCount; ++m) {
            const Material& source = materials[m];
            cMat& mat = sub.materials[m];
            const int triCount = static_cast<int>(source.triangles.size() / 3);
            cObj::FillReaderMat(mat, triCount, source.ambient, source.diffuse, source.specular);
            std::copy(source.triangles.begin(), source.triangles.end(), mat.triangles);
            if (source.texture != nullptr) obj.textureNames.Set(0, m, source.texture);
        }
        obj.CalcNormals();
        char path[SCENE_PATH_SIZE];
        std::snprintf(path, sizeof path, "%s/%s.gfx", folder.c_str(), name);
        return obj.GFXWrite(path, GFX_TYPE_MESH) != 0;
    }

private:
    std::vector<cVertex> vertices;
    std::vector<cTex> uvs;
    std::vector<Material> materials;
};

constexpr cColor kGrey = {0.5f, 0.5f, 0.5f, 1};
constexpr cColor kWhite = {1, 1, 1, 1};
constexpr cColor kBlack = {0, 0, 0, 1};

cVertex Add(const cVertex& a, const cVertex& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

cVertex Scale(const cVertex& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

// Each face of a box: its outward axis and two in-plane axes whose cross product points outwards,
// so that the corners below run counter-clockwise seen from outside.
struct Face {
    cVertex normal, u, v;
};

constexpr Face kFaces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
};

constexpr float kCornerU[4] = {-1, 1, 1, -1};
constexpr float kCornerV[4] = {-1, -1, 1, 1};

// A box of the given half extents about centre: 4 vertices and 2 triangles a face.
void AddBox(MeshBuilder& mesh, int mat, const cVertex& centre, float hx, float hy, float hz)
{
    for (const Face& face : kFaces) {
        int corner[4];
        for (int c = 0; c < 4; ++c) {
            const float a = kCornerU[c];
            const float b = kCornerV[c];
            const cVertex p = {(face.normal.x + a * face.u.x + b * face.v.x) * hx,
                               (face.normal.y + a * face.u.y + b * face.v.y) * hy,
                               (face.normal.z + a * face.u.z + b * face.v.z) * hz};
            corner[c] = mesh.AddVertex(Add(centre, p), {(a + 1) * 0.5f, (b + 1) * 0.5f});
        }
        mesh.AddTriangle(mat, corner[0], corner[1], corner[2]);
        mesh.AddTriangle(mat, corner[0], corner[2], corner[3]);
    }
}

bool WriteBox(cScene& scene, const std::string& folder, const char* name, float hx, float hy, float hz)
{
    MeshBuilder mesh;
    AddBox(mesh, mesh.AddMaterial(kGrey, kWhite, kBlack, nullptr), {0, 0, 0}, hx, hy, hz);
    return mesh.Write(scene, folder, name);
}

// A rock: an icosahedron split once (42 vertices, 80 triangles) with each vertex pushed in or out,
// radius 10 to 14, so it stays roughly convex for a hull body.
bool WriteRock(cScene& scene, const std::string& folder)
{
    const float t = (1 + std::sqrt(5.0f)) / 2;
    std::vector<cVertex> points = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                   {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<int> faces = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                              4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                              6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    std::vector<int> split;
    std::vector<std::pair<std::pair<int, int>, int>> edges;
    auto edgePoint = [&](int a, int b) {
        const std::pair<int, int> key = std::minmax(a, b);
        for (const auto& e : edges)
            if (e.first == key) return e.second;
        points.push_back(Scale(Add(points[a], points[b]), 0.5f));
        const int index = static_cast<int>(points.size()) - 1;
        edges.push_back({key, index});
        return index;
    };
    for (size_t f = 0; f < faces.size(); f += 3) {
        const int a = faces[f], b = faces[f + 1], c = faces[f + 2];
        const int ab = edgePoint(a, b), bc = edgePoint(b, c), ca = edgePoint(c, a);
        for (int i : {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca}) split.push_back(i);
    }
    Lcg lcg(5);
    MeshBuilder mesh;
    for (const cVertex& p : points) {
        const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        const cVertex n = Scale(p, 1 / length);
        const float radius = 10 + 4 * lcg.Next();
        const cTex uv = {0.5f + std::atan2(n.z, n.x) / (2 * kPi), std::acos(std::clamp(n.y, -1.0f, 1.0f)) / kPi};
        mesh.AddVertex(Scale(n, radius), uv);
    }
    const int rock = mesh.AddMaterial(kGrey, {0.9f, 0.85f, 0.8f, 1}, kBlack, "ast1");
    for (size_t i = 0; i < split.size(); i += 3) mesh.AddTriangle(rock, split[i], split[i + 1], split[i + 2]);
    return mesh.Write(scene, folder, "ast1");
}

// A wall clock 56 units across, facing +z: a dial textured "orologio_dial", a gold case of a back, a
// rim and a bezel over the dial's edge, and two cream hands.
bool WriteClock(cScene& scene, const std::string& folder)
{
    constexpr int kSegments = 40;
    constexpr float kRadius = 28;
    constexpr float kBezel = 25.5f;
    constexpr float kFront = 2;
    constexpr float kBack = -4;
    MeshBuilder mesh;
    const int dial = mesh.AddMaterial({0.6f, 0.6f, 0.6f, 1}, kWhite, {0.3f, 0.3f, 0.3f, 1}, "orologio_dial");
    const int gold = mesh.AddMaterial({0.35f, 0.25f, 0.1f, 1}, {0.85f, 0.65f, 0.25f, 1}, {1, 0.9f, 0.6f, 1}, nullptr);
    const int hands = mesh.AddMaterial({0.3f, 0.3f, 0.25f, 1}, {0.95f, 0.9f, 0.75f, 1}, {0.4f, 0.4f, 0.4f, 1}, nullptr);
    const int front = mesh.AddVertex({0, 0, kFront}, {0.5f, 0.5f});
    const int back = mesh.AddVertex({0, 0, kBack}, {0.5f, 0.5f});
    const int ring = mesh.VertexCount();
    for (int i = 0; i <= kSegments; ++i) {
        const float a = 2 * kPi * i / kSegments;
        const float c = std::cos(a), s = std::sin(a);
        const float u = static_cast<float>(i) / kSegments;
        mesh.AddVertex({kRadius * c, kRadius * s, kFront}, {0.5f + 0.5f * c, 0.5f + 0.5f * s});  // dial edge
        mesh.AddVertex({kRadius * c, kRadius * s, kBack}, {0.5f + 0.5f * c, 0.5f + 0.5f * s});   // back edge
        mesh.AddVertex({kRadius * c, kRadius * s, kFront}, {u, 1});                              // rim, front
        mesh.AddVertex({kRadius * c, kRadius * s, kBack}, {u, 0});                               // rim, back
    }
    for (int i = 0; i < kSegments; ++i) {
        const int at = ring + i * 4;
        const int next = at + 4;
        mesh.AddTriangle(dial, front, at, next);
        mesh.AddTriangle(gold, back, next + 1, at + 1);
        mesh.AddTriangle(gold, at + 2, at + 3, next + 3);
        mesh.AddTriangle(gold, at + 2, next + 3, next + 2);
    }
    const int bezel = mesh.VertexCount();
    for (int i = 0; i <= kSegments; ++i) {
        const float a = 2 * kPi * i / kSegments;
        const float c = std::cos(a), s = std::sin(a);
        const float u = static_cast<float>(i) / kSegments;
        mesh.AddVertex({kBezel * c, kBezel * s, kFront + 0.8f}, {u, 0});
        mesh.AddVertex({kRadius * c, kRadius * s, kFront + 0.8f}, {u, 1});
    }
    for (int i = 0; i < kSegments; ++i) {
        const int inner = bezel + i * 2;
        mesh.AddTriangle(gold, inner, inner + 1, inner + 3);
        mesh.AddTriangle(gold, inner, inner + 3, inner + 2);
    }
    AddBox(mesh, hands, {0, 8, kFront + 0.6f}, 0.9f, 9, 0.4f);    // hour hand, at twelve
    AddBox(mesh, hands, {10, 0, kFront + 1.2f}, 13, 0.6f, 0.4f);  // minute hand, at three
    return mesh.Write(scene, folder, "orologio");
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "resources";
    std::filesystem::create_directories(folder);
    cScene scene(nullptr, nullptr, "/tmp/Generator.app");
    const bool images = WritePlain(folder) && WriteSky(folder) && WriteStar(folder) && WriteSmoke(folder) &&
                        WriteRockTexture(folder) && WriteDial(folder) && WriteSphereMap(folder);
    const bool models = WriteBox(scene, folder, "floor", 1000, 20, 1000) &&
                        WriteBox(scene, folder, "cube", 50, 50, 50) && WriteRock(scene, folder) &&
                        WriteClock(scene, folder);
    const bool ok = images && models;
    std::printf("%s\n", ok ? "demo resources written" : "could not write the demo resources");
    return ok ? 0 : 1;
}
