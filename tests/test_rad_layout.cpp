// The lightmap baker without OpenGL: lightmap order and names, packing and the inward move, sample
// averaging, subdivision order, the clamps and setters, the mask resource, and a baker on a scene
// without a context.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/RadLayout.h"
#include "effects/cRad.h"
#include "engine/ImageFile.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "tests/support/TempBundle.h"

namespace {

// A model of subs x mats materials of tris triangles each over three vertices, owned by the object.
void MakeModel(cObj& obj, const char* name, int subs, int mats, int tris = 1)
{
    // snprintf cuts a name that is longer than the field and still terminates it.
    std::snprintf(obj.modelName, sizeof obj.modelName, "%s", name);
    obj.subCount = subs;
    // With subs at 0 this still gives a non-null pointer to an empty array, so a model without
    // geometry is told by its count and not by a null pointer.
    obj.subs = new cSubObj[subs]();
    for (int s = 0; s < subs; ++s) {
        cSubObj& sub = obj.subs[s];
        sub.vertexCount = sub.uvCount = 3;
        sub.vertices = new cVertex[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        sub.uvs = new cTex[3]();
        sub.normals = new cVertex[3]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        sub.materialCount = mats;
        sub.materials = new cMat[mats]();
        for (int m = 0; m < mats; ++m) {
            cMat& mat = sub.materials[m];
            mat.triCount = tris;
            // The parentheses zero the indices. That leaves each triangle's first corner at vertex
            // 0, and the loop fills in just 1 and 2.
            mat.triangles = new uint16_t[3 * tris]();
            mat.faceNormals = new cVertex[tris]();
            for (int t = 0; t < tris; ++t) {
                mat.triangles[3 * t + 1] = 1;
                mat.triangles[3 * t + 2] = 2;
                mat.faceNormals[t] = {0, 0, 1};
            }
            mat.diffuse = {1, 1, 1, 1};
        }
    }
}

class RadScene : public ::testing::Test {
protected:
    RadScene() : bundle("rad_layout"), scene(nullptr, nullptr, bundle.App().c_str()) {}

    // A new object in the next slot, active and lit unless told otherwise.
    cObj& Add(const char* name, int subs, int mats, bool active = true, bool lit = true)
    {
        // An object is created without a model name and its geometry filled in by hand, so the
        // tests need no model files.
        const int slot = scene.NewObj("", false);
        cObj& obj = *scene.objSlots[slot];
        MakeModel(obj, name, subs, mats);
        obj.SetActive(active);
        obj.SetLight(lit);
        return obj;
    }

    // Declared before the scene because the scene's constructor takes its path. Members are
    // destroyed in reverse, so the folder outlives the scene and a baker that still writes models
    // on the way out.
    TempBundle bundle;
    cScene scene;
};

// Slots 0 and 1 are passed over for being inactive and unlit, and the last object has no
// materials. The 2 x 2 model gives four entries with the material running fastest: entry 2 is
// sub-object 1, material 0, number 3. Numbers start at 1.
TEST_F(RadScene, LightmapOrderSkipsEmptyInactiveAndUnlitSlotsAndNamesEachMaterial)
{
    Add("inactive", 1, 1, false, true);
    Add("unlit", 1, 1, true, false);
    Add("gone", 1, 1);
    // Frees slot 2, which the next object then takes. The slot numbers expected below rest on
    // that, hence the assertion on objSlots.
    scene.DeleteObj(2);
    cObj& model = Add("m", 2, 2);
    Add("bare", 0, 0);
    ASSERT_EQ(scene.objSlots[2], &model);

    const std::vector<rad::LightmapEntry> order = rad::LightmapOrder(scene);
    ASSERT_EQ(order.size(), 4u);
    const char* names[] = {"m_00_lite", "m_01_lite", "m_10_lite", "m_11_lite"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(order[i].object, &model);
        EXPECT_EQ(order[i].slot, 2);
        EXPECT_EQ(order[i].sub, i / 2);
        EXPECT_EQ(order[i].mat, i % 2);
        EXPECT_EQ(order[i].number, i + 1);
        char name[rad::kNameSize];
        ASSERT_TRUE(rad::LightmapName(name, model.modelName, order[i].sub, order[i].mat));
        EXPECT_STREQ(name, names[i]);
    }
}

// The order lists 300 entries and is not cut at the limit, so a caller has to stop at
// kMaxLightmaps itself. Slot 0 supplies numbers 1 to 200, which puts number 254, at index 253, in
// slot 1.
TEST_F(RadScene, NumbersRunOnPastTheLastLightmap)
{
    Add("a", 1, 200);
    Add("b", 1, 100);
    const std::vector<rad::LightmapEntry> order = rad::LightmapOrder(scene);
    ASSERT_EQ(order.size(), 300u);
    EXPECT_EQ(order[rad::kMaxLightmaps - 1].number, 254);
    EXPECT_EQ(order[rad::kMaxLightmaps - 1].slot, 1);
    EXPECT_EQ(order.back().number, 300);
    EXPECT_EQ(rad::kMaxLightmaps, 254);
}

// With 245 letters, the nine characters of "_112_lite" and the terminator, the name takes 255
// bytes and fits. One letter more must be refused with an empty name, not cut short, since a cut
// name could match another file.
TEST(RadNames, NameThatDoesNotFitIsNoName)
{
    char name[rad::kNameSize];
    EXPECT_TRUE(rad::LightmapName(name, std::string(245, 'a').c_str(), 1, 12));
    EXPECT_EQ(std::string(name), std::string(245, 'a') + "_112_lite");
    EXPECT_FALSE(rad::LightmapName(name, std::string(246, 'a').c_str(), 1, 12));
    EXPECT_STREQ(name, "");
    // Sub-object 1 material 12 and sub-object 11 material 2 share a name, as the model loader looks them up.
    char other[rad::kNameSize];
    // The two numbers are written without a separator, so both calls give m_112_lite.
    rad::LightmapName(name, "m", 1, 12);
    rad::LightmapName(other, "m", 11, 2);
    EXPECT_STREQ(name, other);
}

// The second object is inactive and unlit and still counts, unlike in the lightmap order: its
// materials refer to the texture whether or not it is drawn.
TEST_F(RadScene, MaterialsUseLooksAtEveryLayerOfEveryObject)
{
    cObj& a = Add("a", 1, 2);
    cObj& b = Add("b", 1, 1, false, false);
    EXPECT_FALSE(rad::MaterialsUse(scene, 7));
    b.subs[0].materials[0].texEnv = 7;
    EXPECT_TRUE(rad::MaterialsUse(scene, 7));
    // Cleared so that the next hit can come from the second material of the first object alone.
    b.subs[0].materials[0].texEnv = 0;
    a.subs[0].materials[1].texLightmap = 7;
    EXPECT_TRUE(rad::MaterialsUse(scene, 7));
    EXPECT_FALSE(rad::MaterialsUse(scene, 8));
}

struct Corner {
    int x, y;
};

// Three corners per triangle, as packed and before the inward move, which the tests apply
// themselves where they need it.
std::vector<cTexI> Packed(int triCount, int side)
{
    std::vector<cTexI> corners(3 * static_cast<size_t>(triCount));
    rad::PackTriangles(corners.data(), triCount, side);
    return corners;
}

// Reads as many corners as the list has, so the array must hold at least that many. Beside the
// position, r must be 0 and q the lightmap's side.
void ExpectCorners(const cTexI* got, std::initializer_list<Corner> want, int side, const std::string& what)
{
    int k = 0;
    for (const Corner& c : want) {
        EXPECT_EQ(got[k].x, c.x) << what << " corner " << k;
        EXPECT_EQ(got[k].y, c.y) << what << " corner " << k;
        EXPECT_EQ(got[k].r, 0) << what;
        EXPECT_EQ(got[k].q, side) << what;
        ++k;
    }
}

// The cell is 128, and the packed triangles have legs of 129, one more than the cell. After the
// move the first one's diagonal runs from (127, 128) to (1, 2) and the second's from (2, 2) to
// (128, 128), so the two no longer touch along it.
TEST(RadPacking, TwoTrianglesBeforeAndAfterTheInwardMove)
{
    std::vector<cTexI> c = Packed(2, 256);
    ExpectCorners(&c[0], {{0, 129}, {129, 129}, {0, 0}}, 256, "first");
    ExpectCorners(&c[3], {{129, 1}, {1, 1}, {129, 129}}, 256, "second");
    rad::MoveInward(c.data(), 2);
    ExpectCorners(&c[0], {{1, 128}, {127, 128}, {1, 2}}, 256, "first moved");
    ExpectCorners(&c[3], {{128, 2}, {2, 2}, {128, 128}}, 256, "second moved");
}

TEST(RadPacking, InwardMovePairsWithinEachMaterial)
{
    // Two materials of one triangle each: both move as the first of a pair.
    std::vector<cTexI> a = Packed(1, 256), b = Packed(1, 256);
    // MoveInward tells the first of a pair from the second by the index within the array it is
    // given. It must therefore be called per material: in one joint call the second triangle would
    // be moved the other way.
    rad::MoveInward(a.data(), 1);
    rad::MoveInward(b.data(), 1);
    ExpectCorners(&a[0], {{1, 128}, {127, 128}, {1, 2}}, 256, "a");
    ExpectCorners(&b[0], {{1, 128}, {127, 128}, {1, 2}}, 256, "b");
}

// Two triangles share a cell, so 17 triangles need nine pairs and get 3 x 3, and 101 need 51 and
// get 7 x 8. The row of 1000 in 16 is the exception: the cell is down to 1 and 8 x 15 = 120 pairs
// cannot hold 500.
TEST(RadPacking, GridTable)
{
    struct Case {
        int triCount, side, cell, pairsPerRow, rows;
    } cases[] = {
        {1, 256, 128, 1, 1},  {2, 256, 128, 1, 1},  {3, 256, 127, 2, 2},    {7, 256, 127, 2, 2},
        {12, 256, 85, 2, 3},  {17, 256, 64, 3, 3},  {300, 256, 19, 12, 13}, {2, 16, 8, 1, 1},
        {1000, 16, 1, 8, 15}, {2, 1024, 512, 1, 1}, {101, 50, 6, 7, 8},
    };
    for (const Case& c : cases) {
        const rad::PackGrid g = rad::PackLayout(c.triCount, c.side);
        EXPECT_EQ(g.cell, c.cell) << c.triCount << " in " << c.side;
        EXPECT_EQ(g.pairsPerRow, c.pairsPerRow) << c.triCount << " in " << c.side;
        EXPECT_EQ(g.rows, c.rows) << c.triCount << " in " << c.side;
    }
}

// Every corner in [0, side], before and after the move.
void ExpectInside(const std::vector<cTexI>& corners, int side, const std::string& what)
{
    for (size_t i = 0; i < corners.size(); ++i) {
        const cTexI& c = corners[i];
        ASSERT_TRUE(c.x >= 0 && c.x <= side && c.y >= 0 && c.y <= side)
            << what << " corner " << i << " at (" << c.x << ", " << c.y << ")";
    }
}

// Both ends belong to the box, which is why Disjoint compares with a strict less-than.
struct TexelBox {
    int x0, y0, x1, y1;
};

TexelBox BoxOf(const cTexI* c, int count)
{
    // Starts inside out, so the first corner sets all four bounds.
    TexelBox b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int k = 0; k < count; ++k) {
        b = {std::min(b.x0, c[k].x), std::min(b.y0, c[k].y), std::max(b.x1, c[k].x), std::max(b.y1, c[k].y)};
    }
    return b;
}

// Boxes that share even one coordinate line count as touching: one ending at x 128 and one
// starting at 128 are not apart in x.
bool Disjoint(const TexelBox& a, const TexelBox& b)
{
    return a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0;
}

// Tries the counts 1 to 300 at two sides. An axis on which two pairs are strictly apart is enough
// for them not to share a texel.
TEST(RadPacking, EveryCountFitsAndNoPairOverlapsAnother)
{
    for (int side : {256, 50}) {
        for (int f = 1; f <= 300; ++f) {
            const std::string what = std::to_string(f) + " triangles in " + std::to_string(side);
            std::vector<cTexI> c = Packed(f, side);
            ExpectInside(c, side, what);
            rad::MoveInward(c.data(), f);
            ExpectInside(c, side, what + " after the move");
            // The moved corners are where the lightmap is read: pairs must not share a texel there.
            std::vector<TexelBox> pairs;
            // Joins two triangles, six corners, into one box. With an odd count the last round has
            // one triangle left, and min keeps BoxOf from reading past the end: f = 3 and t = 2
            // give 3 corners.
            for (int t = 0; t < f; t += 2) pairs.push_back(BoxOf(&c[3 * t], 3 * std::min(2, f - t)));
            for (size_t i = 0; i < pairs.size(); ++i)
                for (size_t j = i + 1; j < pairs.size(); ++j)
                    ASSERT_TRUE(Disjoint(pairs[i], pairs[j])) << what << ": pairs " << i << " and " << j;
        }
    }
}

// Twice the signed area of (a, b, p): which side of a-b the point lies.
double Side(const cTexI& a, const cTexI& b, double px, double py)
{
    // Negative when the point lies to the right of the line from a to b with y pointing up, and 0
    // on the line itself. Taken with a triangle's third corner, it gives the winding.
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// The point is inside when it lies on the same side of the three edges, whichever way the triangle
// winds. A point exactly on an edge is not inside, so neighbours may share an edge.
bool Inside(const cTexI* t, double px, double py)
{
    const double s0 = Side(t[0], t[1], px, py), s1 = Side(t[1], t[2], px, py), s2 = Side(t[2], t[0], px, py);
    return (s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0);
}

TEST(RadPacking, MovedTrianglesShareNoTexelCentreAndPaintClockwise)
{
    constexpr int kSide = 256;
    for (int f : {1, 2, 3, 12, 17, 31}) {
        std::vector<cTexI> c = Packed(f, kSide);
        // Checks the winding as packed: the first triangle (0, 129), (129, 129), (0, 0) gives 129
        // x -129, which is negative and so clockwise.
        for (int t = 0; t < f; ++t) EXPECT_LT(Side(c[3 * t], c[3 * t + 1], c[3 * t + 2].x, c[3 * t + 2].y), 0) << f;
        rad::MoveInward(c.data(), f);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                int covering = 0;
                // Texel centres lie at half coordinates. Two triangles over one centre would both
                // paint that texel, and the later would overwrite the earlier one's light.
                for (int t = 0; t < f; ++t) covering += Inside(&c[3 * t], x + 0.5, y + 0.5) ? 1 : 0;
                ASSERT_LE(covering, 1) << f << " triangles, texel (" << x << ", " << y << ")";
            }
    }
}

// With an odd count the last index is even, so the triangle is laid out as the first of a pair
// whose second half stays empty. Its legs are one longer than the cell, as in a full pair.
TEST(RadPacking, OddCountEndsWithALoneFirstOfPair)
{
    for (int f : {1, 3, 7, 13, 299}) {
        std::vector<cTexI> c = Packed(f, 256);
        const int cell = rad::PackLayout(f, 256).cell;
        const cTexI* last = &c[3 * (f - 1)];
        // The shape of a pair's first triangle: its long sides along the cell's top and left edges.
        EXPECT_EQ(last[0].y, last[1].y) << f;
        EXPECT_EQ(last[1].x, last[0].x + cell + 1) << f;
        EXPECT_EQ(last[2].x, last[0].x) << f;
        EXPECT_EQ(last[0].y - last[2].y, cell + 1) << f;
    }
}

TEST(RadPacking, MoreTrianglesThanTheSmallestCellsHoldStayInside)
{
    std::vector<cTexI> c = Packed(1000, 16);
    ExpectInside(c, 16, "1000 in 16");
    rad::MoveInward(c.data(), 1000);
    // A cell of 1 is smaller than the inward move, which shifts some corners by 2, so corners may
    // pass each other and leave the lightmap. The check bounds that to one texel beyond the
    // border.
    for (const cTexI& k : c) EXPECT_TRUE(k.x >= -1 && k.x <= 17 && k.y >= -1 && k.y <= 17);
}

// If at least one channel is above darkLevel, all three are multiplied by litPower; otherwise they
// stay as they are. Then they are clamped to 0 to 255 and truncated. The clamp has to come before
// the conversion to a byte, since converting an out-of-range float or a NaN is undefined.
TEST(RadSamples, AveragingTable)
{
    struct Case {
        float average[3];
        int darkLevel;
        float litPower;
        uint8_t want[3];
    } cases[] = {
        {{32, 32, 32}, 1, 4, {128, 128, 128}},      // bright: multiplied
        {{32, 32, 32}, 40, 4, {32, 32, 32}},        // at most darkLevel: as it is
        {{2, 0, 0}, 1, 4, {8, 0, 0}},               // one channel above multiplies all three
        {{1, 1, 1}, 1, 4, {1, 1, 1}},               // equal is not above
        {{100, 100, 100}, 1, 4, {255, 255, 255}},   // clamped
        {{0.5f, 1.9f, 255}, 1000, 4, {0, 1, 255}},  // truncated
        {{20, 10, 5}, 1, -2, {0, 0, 0}},            // negative results clamp to 0
        {{20, 10, 5}, 1, NAN, {0, 0, 0}},
        {{200, 10, 5}, 1, 1e30f, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        // Filled with 9, a value no row expects, so a channel left unwritten is noticed.
        uint8_t got[3] = {9, 9, 9};
        rad::SampleOf(c.average, c.darkLevel, c.litPower, got);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got[k], c.want[k]) << "average " << c.average[k] << " level " << c.darkLevel << " power "
                                         << c.litPower << " channel " << k;
    }
}

TEST(RadSamples, AverageOfAView)
{
    // Four RGB pixels: red sums to 256 and averages 64, green 257 and 64.25, blue 100 and 25. The
    // fraction in green shows that the division is not done in integers.
    const uint8_t pixels[] = {255, 0, 10, 0, 0, 20, 1, 2, 30, 0, 255, 40};
    float average[3];
    rad::AverageView(pixels, 4, average);
    EXPECT_FLOAT_EQ(average[0], 64);
    EXPECT_FLOAT_EQ(average[1], 64.25f);
    EXPECT_FLOAT_EQ(average[2], 25);
    // A 512 x 512 view sums past a float's exact integers.
    const std::vector<uint8_t> big(3 * 512 * 512, 255);
    rad::AverageView(big.data(), 512 * 512, average);
    for (float a : average) EXPECT_EQ(a, 255);
}

bool Same(const cVertex& a, const cVertex& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The callback gets the whole triangle first, then the three corner quarters and the centre one
// last. That makes five triangles of three eye points each, and a point shared by several
// triangles is visited again for each.
TEST(RadSubdivision, FifteenEyePointsOfLevelTwoInOrder)
{
    const cVertex a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
    const cVertex ab{2, 0, 0}, bc{2, 2, 0}, ac{0, 2, 0};
    std::vector<cVertex> eyes;
    rad::ForEachSubTriangle(a, b, c, 2, [&](const cVertex& p, const cVertex& q, const cVertex& r) {
        eyes.insert(eyes.end(), {p, q, r});
    });
    const std::vector<cVertex> want = {a, b, c, a, ab, ac, b, bc, ab, c, ac, bc, ab, bc, ac};
    ASSERT_EQ(eyes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(Same(eyes[i], want[i])) << "eye " << i;
    EXPECT_EQ(static_cast<int64_t>(eyes.size()), rad::SamplesPerTriangle(2));
}

TEST(RadSubdivision, PaintedTrianglesTakeTruncatedMidpoints)
{
    std::vector<cTexI> corners;
    rad::ForEachSubTriangle(cTexI{0, 129, 0, 256}, cTexI{129, 129, 0, 256}, cTexI{0, 0, 0, 256}, 2,
                            [&](const cTexI& p, const cTexI& q, const cTexI& r) {
                                corners.insert(corners.end(), {p, q, r});
                            });
    ASSERT_EQ(corners.size(), 15u);
    // (a, ab, ac) with ab = (64, 129) and ac = (0, 64), then the centre (ab, bc, ac) last, over the others.
    ExpectCorners(&corners[3], {{0, 129}, {64, 129}, {0, 64}}, 256, "first quarter");
    ExpectCorners(&corners[12], {{64, 129}, {64, 64}, {0, 64}}, 256, "centre");
    // Halving must round toward zero, as integer division does: -3 / 2 is -1, where a right shift
    // would give -2.
    const cTexI negative = rad::Midpoint(cTexI{-3, 3, 0, 16}, cTexI{0, 0, 0, 16});
    EXPECT_EQ(negative.x, -1);
    EXPECT_EQ(negative.y, 1);
}

// Levels are held to 1 to 5 and fields of view to 1 to 179 degrees. The sample count is 4 to the
// power of the level, less 1: 3 at level 1, 15 at level 2 and 1023 at level 5. SamplesPerTriangle
// clamps its argument itself, so raw values may be passed.
TEST(RadSubdivision, LevelsAndFieldsOfViewAreClampedAtUse)
{
    struct Case {
        int given, level;
        int64_t samples;
    } levels[] = {{INT_MIN, 1, 3}, {-3, 1, 3},   {0, 1, 3},     {1, 1, 3},         {2, 2, 15},
                  {5, 5, 1023},    {6, 5, 1023}, {40, 5, 1023}, {INT_MAX, 5, 1023}};
    for (const Case& c : levels) {
        EXPECT_EQ(rad::SubdivisionLevel(c.given), c.level) << c.given;
        EXPECT_EQ(rad::SamplesPerTriangle(c.given), c.samples) << c.given;
    }
    const int fovs[][2] = {{INT_MIN, 1}, {-10, 1}, {0, 1}, {1, 1}, {120, 120}, {179, 179}, {180, 179}, {500, 179}};
    for (const auto& f : fovs) EXPECT_EQ(rad::FieldOfView(f[0]), f[1]) << f[0];
}

TEST(RadView, UpVectorLeavesTheYAxisOnlyForSteepViews)
{
    // Angles between the view direction and the Y axis, on either side of the switch. Closer than
    // that the Y axis is nearly parallel to the view and makes a poor up vector, so Z takes over,
    // for views straight down as well. An eye equal to its target has no direction and keeps Y.
    const double steep = 7.9 * M_PI / 180, shallow = 8.1 * M_PI / 180;
    struct Case {
        cVertex eye, target, up;
    } cases[] = {
        {{0, 0, 0}, {0, 100000, 0}, {0, 0, 1}},
        {{5, 2, 1}, {5, -100000, 1}, {0, 0, 1}},
        {{0, 0, 0}, {static_cast<float>(std::sin(steep)), static_cast<float>(std::cos(steep)), 0}, {0, 0, 1}},
        {{0, 0, 0}, {static_cast<float>(std::sin(shallow)), static_cast<float>(std::cos(shallow)), 0}, {0, 1, 0}},
        {{0, 0, 0}, {0, 0, 100000}, {0, 1, 0}},
        {{1, 1, 1}, {1, 1, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        const cVertex up = rad::ViewUp(c.eye, c.target);
        EXPECT_TRUE(Same(up, c.up)) << c.target.x << ", " << c.target.y << ", " << c.target.z;
    }
}

// The ranges differ and include both ends: lightmaps take 16 to 1024, views 8 to 512. So 8 is a
// valid view but too small a lightmap, and 1024 the reverse.
TEST(RadSizes, ScriptSizesOutsideTheirRangeAreRefused)
{
    struct Case {
        int side;
        bool lightmap, view;
    } cases[] = {{INT_MIN, false, false}, {-5, false, false},  {0, false, false},    {7, false, false},
                 {8, false, true},        {15, false, true},   {16, true, true},     {512, true, true},
                 {513, true, false},      {1024, true, false}, {1025, false, false}, {INT_MAX, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(rad::LightmapSideAccepted(c.side), c.lightmap) << c.side;
        EXPECT_EQ(rad::ViewSideAccepted(c.side), c.view) << c.side;
    }
}

TEST_F(RadScene, ConstructionCopiesTheSceneAndSetsEveryObject)
{
    cObj& a = Add("a", 1, 1);
    cObj& b = Add("b", 1, 1, false, false);
    // Values other than the defaults, to show that the constructor overwrites them with 120 and 1,
    // on the inactive object too.
    a.radFov = 30;
    b.radSubDiv = 4;
    scene.cameraPos = {1, 2, 3};
    scene.cameraRot = {4, 5, 6};
    scene.bumpEnabled = false;
    scene.envMapsEnabled = false;
    // The scene has to be set up before this point, because the baker takes its copy of the flags
    // and the camera here.
    cRad baker(&scene);
    const bool flags[6] = {false, true, true, false, true, true};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(baker.savedFlags[i], flags[i]) << i;
    const float camera[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(baker.savedCamera[i], camera[i]) << i;
    EXPECT_EQ(baker.ownerScene, &scene);
    EXPECT_EQ(baker.saveMode, 1);
    EXPECT_FLOAT_EQ(baker.litPower, 4);
    EXPECT_EQ(baker.maskList, 0);
    EXPECT_EQ(baker.maskTex, 0);
    EXPECT_EQ(baker.lmSize, 256);
    EXPECT_EQ(baker.viewSize, 64);
    EXPECT_EQ(baker.darkLevel, 1);
    EXPECT_FALSE(baker.samples);
    EXPECT_FALSE(baker.readBuffer);
    // The bound is inclusive: lightmap numbers start at 1, so the arrays have one element more
    // than kMaxLightmaps.
    for (int n = 0; n <= rad::kMaxLightmaps; ++n) {
        EXPECT_FALSE(baker.lmBuffers[n]);
        EXPECT_STREQ(baker.lmNames[n], "");
    }
    for (cObj* obj : {&a, &b}) {
        EXPECT_EQ(obj->radFov, 120);
        EXPECT_EQ(obj->radSubDiv, 1);
    }
    // A baker destroyed in its default save mode writes the models, as the NewRad tests show, so
    // this one is taken out of that mode before it goes out of scope.
    baker.SetSaveMode(false);
}

TEST_F(RadScene, SettersKeepOldValuesForRefusedSizesAndCheckSlots)
{
    cObj& a = Add("a", 1, 1);
    cObj& b = Add("b", 1, 1, false, false);
    cRad baker(&scene);
    baker.SetSaveMode(false);
    EXPECT_EQ(baker.saveMode, 0);
    baker.SetLightmapSize(100);
    // Refused sizes do not fall back to a default or to the nearest limit: the 100 accepted before
    // must still be there.
    baker.SetLightmapSize(5000);
    baker.SetLightmapSize(-1);
    EXPECT_EQ(baker.lmSize, 100);
    baker.SetScreenSize(30);
    baker.SetScreenSize(7);
    baker.SetScreenSize(1 << 20);
    EXPECT_EQ(baker.viewSize, 30);
    baker.SetMultiplier(1.5f);
    EXPECT_FLOAT_EQ(baker.litPower, 1.5f);
    baker.SetShadowLevel(12);
    EXPECT_EQ(baker.darkLevel, 12);

    // Without a slot the setters reach the objects in the scene regardless of their state, here
    // one that is inactive and unlit as well.
    baker.SetFOV(90);
    baker.SetSubDiv(3);
    for (cObj* obj : {&a, &b}) {
        EXPECT_EQ(obj->radFov, 90);
        EXPECT_EQ(obj->radSubDiv, 3);
    }
    // Stored as given: the bake clamps them when it uses them.
    baker.SetFOVObj(1, 0);
    baker.SetDivObj(0, 40);
    EXPECT_EQ(b.radFov, 0);
    EXPECT_EQ(a.radSubDiv, 40);
    // Negative, unoccupied and far too large slots must be ignored. The loop passes values that
    // differ from the stored ones, so a write to either object would show.
    for (int slot : {-1, 2, 998, 999, 100000, INT_MIN}) {
        baker.SetFOVObj(slot, 10);
        baker.SetDivObj(slot, 2);
    }
    EXPECT_EQ(a.radFov, 90);
    EXPECT_EQ(b.radSubDiv, 3);
}

// Without GL the bake stops early and must leave the scene's flags as they were and add no
// lightmap coordinates. Destroying the baker still writes the model, but no lightmap image.
TEST_F(RadScene, WithoutAContextNothingBakesAndTheModelIsStillWritten)
{
    cObj& quad = Add("quad", 1, 1);
    scene.viewWidth = scene.viewHeight = 256;
    scene.cameraPos = {1, 2, 3};
    scene.NewRad();
    ASSERT_NE(scene.radSlot, nullptr);
    scene.radSlot->Calc();
    EXPECT_TRUE(scene.bumpEnabled);
    EXPECT_TRUE(quad.frustumCulling);
    EXPECT_EQ(quad.subs[0].materials[0].extendedLightmapCoords, nullptr);
    // Moves the camera away from the position saved by NewRad, so the x of 1 after DeleteRad shows
    // that the baker put it back.
    scene.cameraPos = {9, 9, 9};
    scene.DeleteRad();
    EXPECT_EQ(scene.radSlot, nullptr);
    EXPECT_FLOAT_EQ(scene.cameraPos.x, 1);
    EXPECT_TRUE(util_exists(bundle.Data("quad.gfx").c_str()));
    EXPECT_FALSE(util_exists(bundle.Data("quad_00_lite.png").c_str()));

    // The next load of the model reads the written file.
    const int slot = scene.NewObj("quad", false);
    ASSERT_EQ(scene.objSlots[slot]->subCount, 1);
    EXPECT_EQ(scene.objSlots[slot]->subs[0].materials[0].triCount, 1);
    EXPECT_EQ(scene.objSlots[slot]->subs[0].materials[0].extendedLightmapCoords, nullptr);
}

// Each object lacks one of the two things a file needs: the first has geometry but no name, the
// second a name but no geometry.
TEST_F(RadScene, NoFilesForObjectsWithoutANameOrWithoutGeometry)
{
    Add("", 1, 1);
    Add("missing", 0, 0);
    scene.NewRad();
    scene.DeleteRad();
    EXPECT_FALSE(util_exists(bundle.Data(".gfx").c_str()));
    EXPECT_FALSE(util_exists(bundle.Data("missing.gfx").c_str()));
}

TEST_F(RadScene, CleanUpDestroysTheBakerBeforeTheObjects)
{
    Add("kept", 1, 1);
    scene.NewRad();
    // Replacing the baker destroys the first, which writes its model.
    scene.NewRad();
    EXPECT_TRUE(util_exists(bundle.Data("kept.gfx").c_str()));
    // Removed so that the file found at the end can come from CleanUp alone.
    util_DeleteFile(bundle.Data("kept.gfx").c_str());
    // CleanUp must destroy the baker while the objects still exist, since its destructor reads
    // them to write their models.
    scene.CleanUp();
    EXPECT_EQ(scene.radSlot, nullptr);
    // The baker still saw its object when it wrote it.
    EXPECT_TRUE(util_exists(bundle.Data("kept.gfx").c_str()));
}

TEST(RadMask, TheShippedMaskWeightsByTheCosineOfA120DegreeView)
{
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<uint8_t[]> pixels(
        LoadImageFile(VORASTA_RESOURCES_DIR "/lambert.png", &width, &height, &channels, 0));
    ASSERT_TRUE(pixels);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 64);
    ASSERT_EQ(channels, 4);
    auto at = [&](int x, int y) { return pixels.get() + 4 * (static_cast<size_t>(y) * 64 + x); };
    // Or-ing the three colour bytes gives 0 only if they are all 0, so the mask is black
    // throughout and its weight lies in alpha.
    for (int i = 0; i < 64 * 64; ++i) EXPECT_EQ(pixels[4 * i] | pixels[4 * i + 1] | pixels[4 * i + 2], 0);
    // Alpha 255 (1 - cos t), tan t = r tan 60 degrees.
    auto expected = [](int x, int y) {
        // Maps texel centres to -1 to 1 across the view. As tan 60 degrees squared is 3, the
        // cosine is 1 / sqrt(1 + 3 r²). At the corner r² is about 1.94, which gives a cosine of
        // 0.383 and an alpha of about 157, within 1 of the 158 checked below.
        const double u = (x + 0.5) / 32 - 1, v = (y + 0.5) / 32 - 1;
        return 255 * (1 - 1 / std::sqrt(1 + 3 * (u * u + v * v)));
    };
    for (auto [x, y] : {std::pair{31, 31}, {0, 0}, {63, 0}, {0, 40}, {50, 20}})
        EXPECT_NEAR(at(x, y)[3], expected(x, y), 1) << x << ", " << y;
    EXPECT_LE(at(32, 32)[3], 1);
    EXPECT_NEAR(at(0, 0)[3], 158, 1);
    // Walks from the centre to the right edge, where the mask may stay level but not get lighter
    // again.
    for (int x = 33; x < 64; ++x) EXPECT_GE(at(x, 32)[3], at(x - 1, 32)[3]);
}

}  // namespace
