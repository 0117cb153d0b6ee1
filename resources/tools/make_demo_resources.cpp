// Makes the start-up scene's data files in the folder given (default: resources/): the texture
// "Plain.png" and the models "floor.gfx" (a slab for the floor and the walls) and "cube.gfx",
// written by the engine's own model writer.
//
// Build with the VORASTA_BUILD_TOOLS option; run: make_demo_resources [output folder]
#include <FreeImage.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

constexpr int kPlainSide = 256;
constexpr int kTile = 64;

// A light tile texture with soft seams, so that moving surfaces read as moving.
bool WritePlain(const std::string& folder)
{
    FIBITMAP* image = FreeImage_Allocate(kPlainSide, kPlainSide, 24);
    if (!image) return false;
    for (int y = 0; y < kPlainSide; ++y) {
        BYTE* row = FreeImage_GetScanLine(image, y);
        for (int x = 0; x < kPlainSide; ++x) {
            const bool seam = x % kTile < 2 || y % kTile < 2;
            const bool alternate = ((x / kTile) + (y / kTile)) % 2 == 0;
            const BYTE level = seam ? 150 : alternate ? 235 : 215;
            row[x * 3 + FI_RGBA_RED] = level;
            row[x * 3 + FI_RGBA_GREEN] = level;
            row[x * 3 + FI_RGBA_BLUE] = level;
        }
    }
    const std::string path = folder + "/Plain.png";
    const bool ok = FreeImage_Save(FIF_PNG, image, path.c_str(), PNG_DEFAULT);
    FreeImage_Unload(image);
    return ok;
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

// A box of the given half extents as one sub-object of 24 vertices and 12 triangles, written as a model file.
bool WriteBox(cScene& scene, const std::string& folder, const char* name, float hx, float hy, float hz)
{
    cObj box(&scene);
    box.subCount = 1;
    box.subs = new cSubObj[1]{};
    cSubObj& sub = box.subs[0];
    sub.vertexCount = sub.uvCount = 24;
    sub.vertices = new cVertex[24];
    sub.uvs = new cTex[24];
    sub.normals = new cVertex[24];
    sub.materialCount = 1;
    sub.materials = new cMat[1]{};
    std::snprintf(sub.subName, sizeof sub.subName, "%s", name);
    cMat& mat = sub.materials[0];
    mat.triCount = 12;
    mat.triangles = new uint16_t[36];
    mat.faceNormals = new cVertex[12];
    mat.ambient = {0.5f, 0.5f, 0.5f, 1};
    mat.diffuse = {1, 1, 1, 1};
    mat.specular = {0, 0, 0, 1};
    for (int f = 0; f < 6; ++f) {
        const Face& face = kFaces[f];
        for (int c = 0; c < 4; ++c) {
            const float a = kCornerU[c];
            const float b = kCornerV[c];
            sub.vertices[f * 4 + c] = {(face.normal.x + a * face.u.x + b * face.v.x) * hx,
                                       (face.normal.y + a * face.u.y + b * face.v.y) * hy,
                                       (face.normal.z + a * face.u.z + b * face.v.z) * hz};
            sub.uvs[f * 4 + c] = {(a + 1) * 0.5f, (b + 1) * 0.5f};
        }
        const uint16_t first = static_cast<uint16_t>(f * 4);
        const uint16_t corners[6] = {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2),
                                     first, static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3)};
        for (int i = 0; i < 6; ++i) mat.triangles[f * 6 + i] = corners[i];
    }
    box.CalcNormals();
    char path[SCENE_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s/%s.gfx", folder.c_str(), name);
    return box.GFXWrite(path, GFX_TYPE_MESH) != 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "resources";
    std::filesystem::create_directories(folder);
    cScene scene(nullptr, nullptr, "/tmp/Generator.app");
    const bool ok = WritePlain(folder) && WriteBox(scene, folder, "floor", 1000, 20, 1000) &&
                    WriteBox(scene, folder, "cube", 50, 50, 50);
    std::printf("%s\n", ok ? "demo resources written" : "could not write the demo resources");
    return ok ? 0 : 1;
}
