// The lightmap baker's arithmetic, apart from GL: lightmap order and names, packing of a material's
// triangles into its lightmap, sample averaging, subdivision order and the view's up vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/types.h"

class cScene;
class cObj;

namespace rad {

// Lightmap numbers 1..254 get a lightmap; materials further on are counted but get none.
constexpr int kMaxLightmaps = 254;
// A lightmap name holds at most 254 characters.
constexpr int kNameSize = 255;
constexpr int kMinLightmapSide = 16;
constexpr int kMaxLightmapSide = 1024;
constexpr int kMinViewSide = 8;
constexpr int kMaxViewSide = 512;
constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 5;
constexpr int kMinFov = 1;
constexpr int kMaxFov = 179;

// One material in lightmap order.
struct LightmapEntry {
    cObj* object;
    int slot;
    int sub;
    int mat;
    int number;
};

// Object slots 0 to objCount - 1 that hold an active, lit object, then their sub-objects, then their
// materials; numbers run from 1 across objects.
std::vector<LightmapEntry> LightmapOrder(const cScene& scene);

// Whether the object takes part in the bake: present, active and lit.
bool Baked(const cObj* obj);

// "<model>_<sub><mat>_lite"; false, with out empty, when it would not fit.
bool LightmapName(char (&out)[kNameSize], const char* modelName, int sub, int mat);

// Whether any material of any object in the scene's table still names the texture in one of its layers.
bool MaterialsUse(const cScene& scene, int handle);

// Sizes a script may set: the lightmap side in 16..1024, the sampling view's in 8..512.
bool LightmapSideAccepted(int side);
bool ViewSideAccepted(int side);

// Subdivision level and field of view as the bake uses them, whatever an object holds.
int SubdivisionLevel(int radSubDiv);
int FieldOfView(int radFov);

// Views a triangle takes at a level: 4^L - 1.
int64_t SamplesPerTriangle(int level);

// The cells of one material's lightmap: the grid's cell side, shrunk where the grid's pairs would pass
// an edge, and how many pairs a row and how many rows the lightmap holds with that side.
struct PackGrid {
    int cell;
    int pairsPerRow;
    int rows;
};
PackGrid PackLayout(int triCount, int side);

// Three texel corners per triangle (r = 0, q = side): triangles in pairs, a pair to a cell c + 1 wide and
// c high, rows from the bottom upward. Materials with more pairs than the smallest cells hold reuse the
// cells from the first.
void PackTriangles(cTexI* corners, int triCount, int side);

// Moves every corner one texel into the painted area; pairing restarts with each material.
void MoveInward(cTexI* corners, int triCount);

// The channel averages of pixelCount RGB pixels.
void AverageView(const uint8_t* rgb, int64_t pixelCount, float (&average)[3]);

// A sample from the averages: all three multiplied by litPower once one exceeds darkLevel, each then
// clamped to 0..255 and truncated.
void SampleOf(const float (&average)[3], int darkLevel, float litPower, uint8_t* out);

// The up vector of a view from eye toward target: the y axis, or the z axis for views within 8 degrees
// of it, where the y axis would leave the view's orientation undefined.
cVertex ViewUp(const cVertex& eye, const cVertex& target);

cVertex Midpoint(const cVertex& a, const cVertex& b);
// Integer midpoints, truncated toward zero.
cTexI Midpoint(const cTexI& a, const cTexI& b);

// Calls visit(a, b, c) for the triangle and, from level 2 on, for its quarters (a, ab, ac), (b, bc, ab),
// (c, ac, bc), (ab, bc, ac) at level - 1, depth first: the order in which samples are taken and painted.
template <class Point, class Visit>
void ForEachSubTriangle(const Point& a, const Point& b, const Point& c, int level, Visit&& visit)
{
    visit(a, b, c);
    if (level < 2) return;
    const Point ab = Midpoint(a, b), bc = Midpoint(b, c), ac = Midpoint(a, c);
    ForEachSubTriangle(a, ab, ac, level - 1, visit);
    ForEachSubTriangle(b, bc, ab, level - 1, visit);
    ForEachSubTriangle(c, ac, bc, level - 1, visit);
    ForEachSubTriangle(ab, bc, ac, level - 1, visit);
}

}  // namespace rad
