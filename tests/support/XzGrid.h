// Grid meshes for the water and fluid surfaces: n × n points in the xz plane, heights in y.
#pragma once

class cScene;
class cObj;

struct XzGridSpec {
    int n = 16;            // points per side
    float y = 0;           // height of every point
    int vertexCount = -1;  // -1: n × n; more leaves the extra vertices off the grid at y
    int triCount = -1;     // -1: the grid's 2 (n − 1)² triangles; any other count is left zeroed
};

// An active object in the scene's first free slot with one sub-object laid out as a grid: point
// (row r, column c) is vertex r · n + c at (c, y, −r), so that the grid's normals point up (+y).
// Its one material holds the grid's triangles, its normals are (0, 1, 0). The slot, or -1.
int MakeXzGrid(cScene& scene, const XzGridSpec& spec = {});

// Replaces the geometry of obj by such a grid (the object and its slot stay).
void FillXzGrid(cObj& obj, const XzGridSpec& spec);
