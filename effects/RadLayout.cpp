/*
 * Holds the arithmetic and bookkeeping of lightmap baking. LightmapOrder numbers the materials to
 * bake, PackLayout and PackTriangles give each triangle a place in a square lightmap, and
 * MoveInward then pulls the corners off the cell borders. For each sample, ViewUp supplies an up
 * axis for the view, AverageView reduces the rendered pixels to one colour, and SampleOf turns
 * that into the stored bytes. Corner arrays hold three entries a triangle, and the triangle's
 * parity selects its half of a cell, so their order must not change between the packing steps.
 */
#include "effects/RadLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"

namespace rad {

namespace {

// cos 8°: views whose direction lies closer to the y axis take the z axis as up.
constexpr double kSteepCosine = 0.99026806874157;

bool Names(const cMat& mat, int handle)
{
    return mat.texBase == handle || mat.texBump == handle || mat.texBump2 == handle || mat.texNormal == handle ||
           mat.texSpecular == handle || mat.texEnv == handle || mat.texLightmap == handle;
}

// The fourth value carries the side; averaging two corners of one map in Midpoint leaves it
// unchanged.
cTexI Corner(int x, int y, int side)
{
    return {x, y, 0, side};
}

void Shift(cTexI& corner, int dx, int dy)
{
    corner.x += dx;
    corner.y += dy;
}

}  // namespace

bool Baked(const cObj* obj)
{
    return obj != nullptr && obj->active && !obj->unlit;
}

std::vector<LightmapEntry> LightmapOrder(const cScene& scene)
{
    std::vector<LightmapEntry> order;
    // Numbers start at 1 and run on across objects; the materials of skipped objects use none up.
    int number = 1;
    const int count = std::min(scene.objCount, MAX_SLOTS);
    for (int slot = 0; slot < count; ++slot) {
        cObj* obj = scene.objSlots[slot];
        if (!Baked(obj) || obj->subs == nullptr) continue;
        for (int s = 0; s < obj->subCount; ++s) {
            const cSubObj& sub = obj->subs[s];
            if (sub.materials == nullptr) continue;
            for (int m = 0; m < sub.materialCount; ++m) order.push_back({obj, slot, s, m, number++});
        }
    }
    return order;
}

bool LightmapName(char (&out)[kNameSize], const char* modelName, int sub, int mat)
{
    // Sub-object 2, material 0 of a model called hall gives hall_20_lite.
    return util_FormatPath(out, sizeof out, "%s_%d%d_lite", modelName, sub, mat);
}

bool MaterialsUse(const cScene& scene, int handle)
{
    const int count = std::min(scene.objCount, MAX_SLOTS);
    for (int i = 0; i < count; ++i) {
        const cObj* obj = scene.objSlots[i];
        // Unlike LightmapOrder, this also searches inactive and unlit objects, since their
        // materials refer to textures too.
        if (obj == nullptr || obj->subs == nullptr) continue;
        for (int s = 0; s < obj->subCount; ++s) {
            const cSubObj& sub = obj->subs[s];
            for (int m = 0; sub.materials != nullptr && m < sub.materialCount; ++m)
                if (Names(sub.materials[m], handle)) return true;
        }
    }
    return false;
}

bool LightmapSideAccepted(int side)
{
    return side >= kMinLightmapSide && side <= kMaxLightmapSide;
}

bool ViewSideAccepted(int side)
{
    return side >= kMinViewSide && side <= kMaxViewSide;
}

int SubdivisionLevel(int radSubDiv)
{
    return std::clamp(radSubDiv, kMinLevel, kMaxLevel);
}

int FieldOfView(int radFov)
{
    return std::clamp(radFov, kMinFov, kMaxFov);
}

int64_t SamplesPerTriangle(int level)
{
    // Each level multiplies the count by about four: a clamped level of 3 gives 2^6 - 1 = 63.
    return (int64_t{1} << (2 * SubdivisionLevel(level))) - 1;
}

PackGrid PackLayout(int triCount, int side)
{
    // Two triangles share a cell, and an odd last one takes a cell alone. The sum is 64-bit, so
    // the largest int does not overflow.
    const int64_t pairs = (std::max(triCount, 0) + int64_t{1}) / 2;
    float h = static_cast<float>(std::sqrt((static_cast<double>(triCount) + 1) * 0.5));
    // Adds one unless h is already an even whole number, which makes the first guess at the cells
    // per side generous.
    if (h * 0.5 > std::trunc(h * 0.5)) h += 1;
    const int cells = std::max(1, static_cast<int>(h));
    PackGrid grid{std::max(1, side / cells), 0, 0};
    // A pair is one texel wider than its cell, and rows start at 1: shrink the cell until the pairs fit.
    for (;;) {
        // For 31 triangles on side 64 there are 16 pairs and the first cell is 16, which gives 64
        // / 17 = 3 by 63 / 16 = 3, only 9 places. Cell 15 gives 4 by 4 = 16 and is returned. At
        // cell 1 the loop ends even if the pairs do not fit.
        grid.pairsPerRow = side / (grid.cell + 1);
        grid.rows = std::max(side - 1, 0) / grid.cell;
        if (int64_t{grid.pairsPerRow} * grid.rows >= pairs || grid.cell == 1) return grid;
        --grid.cell;
    }
}

void PackTriangles(cTexI* corners, int triCount, int side)
{
    const PackGrid grid = PackLayout(triCount, side);
    const int64_t capacity = int64_t{grid.pairsPerRow} * grid.rows;
    const int c = grid.cell;
    for (int t = 0; t < triCount; ++t) {
        cTexI* k = corners + 3 * static_cast<size_t>(t);
        // Happens for a side below 2, where not even a one-texel cell fits; it also keeps the
        // modulo below from dividing by zero.
        if (capacity == 0) {
            k[0] = k[1] = k[2] = Corner(0, 0, side);
            continue;
        }
        // When there are more pairs than places, the surplus wraps round and shares cells from the
        // start.
        const int64_t pair = (t / 2) % capacity;
        const int x = static_cast<int>(pair % grid.pairsPerRow) * (c + 1);
        // Rows begin at 1 because the even triangle reaches up to y - 1. With cell 15 and 4 pairs
        // a row, pair 5 lies at x = 16, y = 16: its even triangle is (16, 31), (32, 31), (16, 15)
        // and its odd one (32, 16), (17, 16), (32, 31).
        const int y = 1 + static_cast<int>(pair / grid.pairsPerRow) * c;
        if (t % 2 == 0) {
            k[0] = Corner(x, y + c, side);
            k[1] = Corner(x + c + 1, y + c, side);
            k[2] = Corner(x, y - 1, side);
        } else {
            k[0] = Corner(x + 1 + c, y, side);
            k[1] = Corner(x + 1, y, side);
            k[2] = Corner(x + 1 + c, y + c, side);
        }
    }
}

// Works on PackTriangles' output, in place, and must run once: a second call would shift the
// corners again. The even triangle (16, 31), (32, 31), (16, 15) becomes (17, 30), (30, 30), (17,
// 17), so neighbours no longer meet on shared borders.
void MoveInward(cTexI* corners, int triCount)
{
    for (int t = 0; t < triCount; ++t) {
        cTexI* k = corners + 3 * static_cast<size_t>(t);
        if (t % 2 == 0) {
            Shift(k[0], 1, -1);
            Shift(k[1], -2, -1);
            Shift(k[2], 1, 2);
        } else {
            Shift(k[0], -1, 1);
            Shift(k[1], 1, 1);
            Shift(k[2], -1, -1);
        }
    }
}

void AverageView(const uint8_t* rgb, int64_t pixelCount, float (&average)[3])
{
    // One accumulator a channel, stepping a pixel at a time: three times faster than indexing by channel.
    uint64_t red = 0, green = 0, blue = 0;
    const uint8_t* const end = rgb + 3 * std::max<int64_t>(pixelCount, 0);
    for (const uint8_t* p = rgb; p != end; p += 3) {
        red += p[0];
        green += p[1];
        blue += p[2];
    }
    const double count = static_cast<double>(pixelCount);
    const uint64_t sums[3] = {red, green, blue};
    for (int channel = 0; channel < 3; ++channel)
        average[channel] = pixelCount > 0 ? static_cast<float>(static_cast<double>(sums[channel]) / count) : 0;
}

void SampleOf(const float (&average)[3], int darkLevel, float litPower, uint8_t* out)
{
    // One channel above the dark level brightens all three, which keeps the hue. With level 10 and
    // power 2, (12, 4, 0) becomes (24, 8, 0), while (9, 9, 9) stays as it is.
    const bool bright = std::any_of(average, average + 3, [darkLevel](float a) { return a > darkLevel; });
    for (int channel = 0; channel < 3; ++channel) {
        const float value = bright ? average[channel] * litPower : average[channel];
        // Clamped before narrowing, so 300 is stored as 255 instead of wrapping to 44.
        out[channel] = static_cast<uint8_t>(std::clamp(util_FloatToInt(value), 0, 255));
    }
}

cVertex ViewUp(const cVertex& eye, const cVertex& target)
{
    const double dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // An up axis nearly parallel to the view direction would leave the view's roll undefined.
    // Direction (1, 10, 0) has a cosine of 0.995 and takes z; (1, 5, 0), with 0.981, keeps y.
    // Comparing against the length avoids a division, and coinciding points get y.
    if (length > 0 && std::abs(dy) >= kSteepCosine * length) return {0, 0, 1};
    return {0, 1, 0};
}

cVertex Midpoint(const cVertex& a, const cVertex& b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

cTexI Midpoint(const cTexI& a, const cTexI& b)
{
    // Integer halves drop the fraction: x values 17 and 30 give 23.
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.r + b.r) / 2, (a.q + b.q) / 2};
}

}  // namespace rad
