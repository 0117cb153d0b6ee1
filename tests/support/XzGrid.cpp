/*
 * Fills an object with a flat n by n grid in the xz plane, one unit between neighbours, with
 * normals pointing up. The spec can override the vertex and triangle counts.
 */
#include "tests/support/XzGrid.h"

#include <cstring>

#include "engine/cScene.h"
#include "objects/cObj.h"

void FillXzGrid(cObj& obj, const XzGridSpec& spec)
{
    const int n = spec.n;
    const int count = spec.vertexCount < 0 ? n * n : spec.vertexCount;
    const int gridTriangles = 2 * (n - 1) * (n - 1);
    const int triangles = spec.triCount < 0 ? gridTriangles : spec.triCount;
    // Built by hand rather than with BuildStruct so that grids beyond its 65536 vertices can be made.
    obj.BuildStruct(0, 0);
    cSubObj& sub = obj.subs[0];
    // The arrays BuildStruct made are freed before their pointers are replaced.
    delete[] sub.vertices;
    delete[] sub.normals;
    delete[] sub.uvs;
    delete[] sub.materials[0].triangles;
    delete[] sub.materials[0].faceNormals;
    sub.vertexCount = sub.uvCount = count;
    sub.vertices = new cVertex[count]();
    sub.normals = new cVertex[count]();
    sub.uvs = new cTex[count]();
    cMat& mat = sub.materials[0];
    mat.triCount = triangles;
    mat.triangles = new uint16_t[3 * static_cast<size_t>(triangles)]();
    mat.faceNormals = new cVertex[triangles]();
    // Vertices beyond the grid go in one extra row: with n = 3, vertex 10 lies at column 1 of row
    // 3, so at (1, y, -3).
    for (int k = 0; k < count; ++k) {
        const int row = k < n * n ? k / n : n;
        const int col = k < n * n ? k % n : k - n * n;
        sub.vertices[k] = {static_cast<float>(col), spec.y, static_cast<float>(-row)};
        sub.normals[k] = {0, 1, 0};
    }
    // With a given triCount the indices stay zero, so every triangle collapses onto vertex 0.
    if (spec.triCount < 0) {
        int t = 0;
        for (int r = 0; r < n - 1; ++r)
            for (int c = 0; c < n - 1; ++c) {
                const int d = r * n + c;
                // Both triangles wind so that they face up, like the normals. With n = 3, the cell
                // at d = 1 gives 1, 2, 5 and 1, 5, 4.
                const int tri[6] = {d, d + 1, d + n + 1, d, d + n + 1, d + n};
                for (int i = 0; i < 6; ++i) mat.triangles[3 * t + i] = static_cast<uint16_t>(tri[i]);
                t += 2;
            }
    }
    obj.CreateBoundBoxes();
    obj.UpdateBoundBoxes();
}

int MakeXzGrid(cScene& scene, const XzGridSpec& spec)
{
    const int slot = scene.NewObj(nullptr, false);
    if (slot < 0) return slot;
    cObj& obj = *scene.objSlots[slot];
    FillXzGrid(obj, spec);
    obj.SetActive(true);
    return slot;
}
