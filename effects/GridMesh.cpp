/*
 * Treats a sub-object's vertex list as a square grid of n x n points stored row by row. Bindable
 * decides whether a surface may attach to it, StillBound repeats the check later against the
 * remembered object and vertex count, and CalcNormals and SortFaces rewrite the normals and
 * triangle indices. Those two take n as given, so the caller must pass a side that the vertex and
 * normal arrays really cover.
 */
#include "effects/GridMesh.h"

#include <algorithm>
#include <cmath>

#include "engine/cScene.h"

namespace grid {

// Rounds down: 9 and 10 vertices both give 3, and in the second case the last vertex lies outside
// the grid.
int Side(int vertexCount)
{
    if (vertexCount <= 0) return 0;
    // The root in double can be one off for large counts: settle it in integers.
    int64_t n = static_cast<int64_t>(std::sqrt(static_cast<double>(vertexCount)));
    while (n * n > vertexCount) --n;
    while ((n + 1) * (n + 1) <= vertexCount) ++n;
    return static_cast<int>(n);
}

cSubObj* Bindable(cScene& scene, int obj, int sub)
{
    if (!scene.objCheck(obj, sub, -1, -1)) return nullptr;
    cSubObj& grid = scene.objSlots[obj]->subs[sub];
    const int n = Side(grid.vertexCount);
    if (n < 2 || n > kMaxSide || !grid.vertices || !grid.normals) return nullptr;
    return &grid;
}

cSubObj* StillBound(cScene& scene, const cObj* object, int obj, int sub, int vertexCount)
{
    // The remembered pointer is only compared until the slot proves to hold that same object; it
    // is dereferenced afterwards, since it may point to a deleted one.
    if (!object || !scene.objCheck(obj, sub, -1, -1) || scene.objSlots[obj] != object) return nullptr;
    cSubObj& grid = object->subs[sub];
    if (grid.vertexCount != vertexCount || !grid.vertices || !grid.normals) return nullptr;
    return &grid;
}

void CalcNormals(cSubObj& sub, int n)
{
    const cVertex* p = sub.vertices;
    for (int row = 0; row < n; ++row) {
        // Clamping the neighbours to the grid makes edge differences one-sided: for n = 4, row 0
        // uses rows 1 and 0, and row 3 uses rows 3 and 2.
        const int up = std::min(row + 1, n - 1) * n, down = std::max(row - 1, 0) * n;
        for (int col = 0; col < n; ++col) {
            const int right = std::min(col + 1, n - 1), left = std::max(col - 1, 0);
            const int k = row * n + col;
            const cVertex a = {p[row * n + right].x - p[row * n + left].x, p[row * n + right].y - p[row * n + left].y,
                               p[row * n + right].z - p[row * n + left].z};
            const cVertex b = {p[up + col].x - p[down + col].x, p[up + col].y - p[down + col].y,
                               p[up + col].z - p[down + col].z};
            // The cross product a x b; differences need no halving because the length is divided
            // out. With unit spacing, columns along +x and rows along -z, a = (2, 0, 0) and b =
            // (0, 0, -2) give (0, 4, 0), stored as (0, 1, 0).
            cVertex nrm = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            const float length = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
            if (length != 0) nrm = {nrm.x / length, nrm.y / length, nrm.z / length};
            sub.normals[k] = nrm;
        }
    }
}

void SortFaces(cSubObj& sub, int n)
{
    if (sub.materialCount < 1 || !sub.materials || n > kMaxSortedSide) return;
    cMat& mat = sub.materials[0];
    if (!mat.triangles) return;
    int t = 0;
    for (int row = 0; row < n - 1; ++row)
        for (int col = 0; col < n - 1; ++col) {
            const int cell = row * n + col;
            // Both triangles share the diagonal and the same winding. For n = 3, cell 0 gives (0,
            // 1, 4) and (0, 4, 3).
            const int corners[2][3] = {{cell, cell + 1, cell + n + 1}, {cell, cell + n + 1, cell + n}};
            for (const auto& tri : corners) {
                // The existing list is never grown; a grid needs 2(n - 1)² triangles, and cells
                // beyond the count are left out.
                if (t >= mat.triCount) return;
                for (int i = 0; i < 3; ++i) mat.triangles[3 * t + i] = static_cast<uint16_t>(tri[i]);
                ++t;
            }
        }
}

}  // namespace grid
