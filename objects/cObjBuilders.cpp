// Geometry built in code: a flat grid, a textured cube and an empty sub-object for the caller to fill.
#include <epoxy/gl.h>

#include <cstring>

#include "engine/SlotRegistry.h"
#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

constexpr int kNoCulling = 2;
constexpr int kMinGridSide = 2;
constexpr int kMaxGridSide = 256;  // n × n vertices must stay addressable by 16-bit indices
constexpr int kMaxStructVertices = 65536;
constexpr int kMaxStructTriangles = 1 << 22;  // bounds the allocation a caller can ask for
constexpr cColor kWhite = {1, 1, 1, 1};

// A zeroed sub-object with its vertex arrays and one zeroed material with its triangle arrays.
cSubObj NewSubObject(int vertexCount, int triCount)
{
    cSubObj sub;
    std::memset(static_cast<void*>(&sub), 0, sizeof sub);
    sub.vertexCount = sub.uvCount = vertexCount;
    sub.vertices = new cVertex[vertexCount]();
    sub.normals = new cVertex[vertexCount]();
    sub.uvs = new cTex[vertexCount]();
    sub.materialCount = 1;
    sub.materials = new cMat[1]();
    cMat& mat = sub.materials[0];
    mat.triCount = triCount;
    mat.triangles = new uint16_t[3 * static_cast<size_t>(triCount)]();
    mat.faceNormals = new cVertex[triCount]();
    mat.diffuse = kWhite;
    return sub;
}

void SetTriangle(cMat& mat, int t, int a, int b, int c)
{
    mat.triangles[3 * t] = static_cast<uint16_t>(a);
    mat.triangles[3 * t + 1] = static_cast<uint16_t>(b);
    mat.triangles[3 * t + 2] = static_cast<uint16_t>(c);
}

// The base texture of built geometry: none without a name.
int16_t BaseTexture(cScene& scene, const char* name)
{
    return static_cast<int16_t>(name ? scene.LoadTexture(name, GL_REPEAT, false) : 0);
}

// The new object in the scene's first free slot, or -1 when every slot is taken.
int NewSlot(cScene& scene)
{
    return slots::Create(scene.objSlots, scene.objCount, &scene);
}

// White lit colours, no culling and the preparation a loaded model gets.
void FinishBuilt(cObj& obj)
{
    for (int s = 0; s < obj.subCount; ++s) {
        cMat& mat = obj.subs[s].materials[0];
        mat.ambient = mat.specular = kWhite;
    }
    obj.frontFace = kNoCulling;
    obj.CalcNormals();
    obj.SetColor(1, 1, 1, 1);
    obj.SetAngle(0, 0, 0);
    obj.SetPosition(0, 0, 0);
    obj.LoadCubemap();
    obj.CreateBoundBoxes();
    obj.SetPosition(0, 0, 0, 0, 0, 0);
    obj.Checksum();
    obj.GenerateVBOs();
    obj.CalcNormalMaps();
}

// Faces of the cube in sub-object order, four corners each as signs of the half side.
constexpr int kCubeCorners[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},      // z = +s
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},      // x = +s
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},  // x = -s
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},  // z = -s
    {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},      // y = +s
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},  // y = -s
};
constexpr cTex kFaceUVs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

}  // namespace

int cObj::BuildGrid(float halfWidth, float halfHeight, int n, const char* texName)
{
    if (n < kMinGridSide || n > kMaxGridSide) return -1;
    const int slot = NewSlot(*ownerScene);
    if (slot < 0) return -1;
    cObj& obj = *ownerScene->objSlots[slot];
    obj.subCount = 1;
    obj.subs = new cSubObj[1];
    obj.subs[0] = NewSubObject(n * n, 2 * (n - 1) * (n - 1));
    cSubObj& sub = obj.subs[0];
    const float last = static_cast<float>(n - 1);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            sub.vertices[r * n + c] = {-halfWidth + c * 2 * halfWidth / last, -halfHeight + r * 2 * halfHeight / last,
                                       0};
            sub.uvs[r * n + c] = {c / last, r / last};
        }
    cMat& mat = sub.materials[0];
    int t = 0;
    for (int r = 0; r < n - 1; ++r)
        for (int c = 0; c < n - 1; ++c) {
            const int d = r * n + c;
            SetTriangle(mat, t++, d, d + 1, d + n + 1);
            SetTriangle(mat, t++, d, d + n + 1, d + n);
        }
    mat.texBase = BaseTexture(*ownerScene, texName);
    FinishBuilt(obj);
    return slot;
}

int cObj::BuildCube(float halfSide, const char* texName)
{
    const int slot = NewSlot(*ownerScene);
    if (slot < 0) return -1;
    cObj& obj = *ownerScene->objSlots[slot];
    // One load: the texture table's name cache would hand every face the same handle anyway.
    const int16_t texture = BaseTexture(*ownerScene, texName);
    obj.subCount = 6;
    obj.subs = new cSubObj[6];
    for (int f = 0; f < 6; ++f) {
        obj.subs[f] = NewSubObject(4, 2);
        cSubObj& sub = obj.subs[f];
        for (int v = 0; v < 4; ++v) {
            const int(&k)[3] = kCubeCorners[f][v];
            sub.vertices[v] = {k[0] * halfSide, k[1] * halfSide, k[2] * halfSide};
            sub.uvs[v] = kFaceUVs[v];
        }
        SetTriangle(sub.materials[0], 0, 0, 1, 2);
        SetTriangle(sub.materials[0], 1, 0, 2, 3);
        sub.materials[0].texBase = texture;
    }
    FinishBuilt(obj);
    obj.SetActive(true);
    return slot;
}

int cObj::BuildStruct(int vertexCount, int triCount)
{
    if (vertexCount < 0 || vertexCount > kMaxStructVertices || triCount < 0 || triCount > kMaxStructTriangles) return 0;
    // The previous geometry would otherwise be lost with its arrays.
    ReleaseGeometry();
    subs = new cSubObj[1];
    subs[0] = NewSubObject(vertexCount, triCount);
    std::strcpy(subs[0].subName, "unknow");
    subCount = 1;
    return 1;
}
