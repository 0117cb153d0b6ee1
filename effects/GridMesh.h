// Square grid meshes of the water and fluid surfaces: the grid side, binding checks, normals and triangles.
#pragma once

#include "objects/cObj.h"

class cScene;

// A surface reads vertex row · n + column of its sub-object as a grid point and moves its y, so it wants a
// grid laid in the xz plane; on the grid builder's xy grids it would move the points within their plane.
namespace grid {

// The largest side a surface binds: the water keeps it in 16 bits.
constexpr int kMaxSide = 32767;
// Triangle indices are 16-bit, so a triangle list covers grids of at most 256 × 256 points.
constexpr int kMaxSortedSide = 256;

// The whole-number square root of a vertex count; 0 for none.
int Side(int vertexCount);

// The sub-object a surface may bind: the scene's objCheck holds and it reads as a grid of at least
// 2 × 2 points; otherwise null.
cSubObj* Bindable(cScene& scene, int obj, int sub);

// The bound sub-object while object slot obj still holds `object` and its sub-object sub still has
// vertexCount vertices; otherwise null (the object was deleted, replaced or reloaded).
cSubObj* StillBound(cScene& scene, const cObj* object, int obj, int sub, int vertexCount);

// A surface's bound grid, or null; a binding whose object is gone or changed is dropped here.
template <class Surface>
cSubObj* Bound(Surface& surface)
{
    if (!surface.objectSet) return nullptr;
    cSubObj* grid =
        StillBound(*surface.ownerScene, surface.boundObject, surface.objIndex, surface.subIndex, surface.vertexCount);
    if (!grid) surface.Unbind();
    return grid;
}

// Normals of the first n × n vertices from central differences along the rows and columns,
// one-sided at the edges; a zero-length normal is stored as it is.
void CalcNormals(cSubObj& sub, int n);

// Rewrites the first material's triangle list with the two triangles of each cell, cell by cell in
// row-major order, until its triangle count is reached. Nothing without a first material with a
// triangle list or for a side above kMaxSortedSide.
void SortFaces(cSubObj& sub, int n);

}  // namespace grid
