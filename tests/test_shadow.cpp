// Stencil shadow volumes: edge pairing, lit faces and extrusion without GL; counting and shading on an
// offscreen view; the indices and caches the volume must not trust.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "effects/ShadowVolume.h"
#include "effects/cShadow.h"
#include "engine/SlotRegistry.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/GLSceneTest.h"
#include "tests/support/Geometry.h"
#include "tests/support/Meshes.h"
#include "tests/support/ScenePixels.h"

namespace {

using Tri = std::array<int, 3>;
using Links = std::array<int, 3>;

constexpr cColor kWhite = {1, 1, 1, 1};
constexpr cColor kRed = {1, 0, 0, 1};

// The scene gets two null pointers, so tests built on it stay with calls that work on mesh data
// and object state and never render.
std::unique_ptr<cScene> SceneWithoutGL()
{
    return std::make_unique<cScene>(nullptr, nullptr, "/tmp/ShadowTest.app");
}

// An object whose one sub-object holds the vertices and, material by material, the triangles.
cObj& MeshObject(cScene& scene, const std::vector<cVertex>& vertices, const std::vector<std::vector<Tri>>& materials)
{
    // The scene's slot table holds the object, so the returned reference is good only until that
    // slot is deleted or the scene goes away.
    const int slot = slots::Create(scene.objSlots, scene.objCount, &scene);
    cObj& obj = *scene.objSlots[slot];
    obj.subCount = 1;
    obj.subs = new cSubObj[1]();
    cSubObj& sub = obj.subs[0];
    const int n = static_cast<int>(vertices.size());
    sub.vertexCount = sub.uvCount = n;
    sub.vertices = new cVertex[n];
    sub.normals = new cVertex[n]();
    sub.uvs = new cTex[n]();
    for (int i = 0; i < n; ++i) sub.vertices[i] = vertices[i];
    sub.materialCount = static_cast<int>(materials.size());
    sub.materials = new cMat[materials.size()]();
    for (size_t m = 0; m < materials.size(); ++m) {
        cMat& mat = sub.materials[m];
        mat.triCount = static_cast<int>(materials[m].size());
        mat.triangles = new uint16_t[3 * materials[m].size()];
        mat.faceNormals = new cVertex[materials[m].size()]();
        // Corner k of triangle t lands at 3 * t + k. Indices are not checked against the vertex
        // count, which lets the edge case table put index 9 into a mesh of three vertices.
        for (size_t t = 0; t < materials[m].size(); ++t)
            for (int k = 0; k < 3; ++k) mat.triangles[3 * t + k] = static_cast<uint16_t>(materials[m][t][k]);
    }
    // Runs last because normals need both the vertices and the triangles in place. MarkLit's
    // results are checked against face normals, so a mesh must not skip this step.
    obj.CalcNormals();
    return obj;
}

// Copies the neighbours out of the cache so that gtest can compare whole meshes at once. PairEdges
// must have run on the material first, since the cache pointer is followed without a check.
std::vector<Links> LinksOf(const cMat& mat)
{
    std::vector<Links> out;
    for (int t = 0; t < mat.triCount; ++t) {
        const FaceLinks& f = mat.shadowCache[t];
        out.push_back({f.neighbors[0], f.neighbors[1], f.neighbors[2]});
    }
    return out;
}

// Exact float comparison on purpose: -0 equals +0 and NaN differs from itself, and the pairing is
// expected to follow the same two rules. A tolerance or a byte comparison would break one or both.
bool Same(const cVertex& a, const cVertex& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Every pair of triangles, every pair of edges, later matches overwriting earlier ones.
std::vector<Links> AllPairs(const cSubObj& sub, const cMat& mat)
{
    std::vector<Links> links(mat.triCount, Links{-1, -1, -1});
    // The remainder wraps the last edge round: edge 2 runs from corner 2 to corner 3 % 3 = 0.
    // Indices must be within the vertices here, unlike in PairEdges.
    auto at = [&](int t, int corner) { return sub.vertices[mat.triangles[3 * t + corner % 3]]; };
    // Starting l at k + 1 visits each pair once and never compares a triangle with itself, so a
    // degenerate triangle whose own edges coincide gets no link to itself.
    for (int k = 0; k + 1 < mat.triCount; ++k)
        for (int l = k + 1; l < mat.triCount; ++l)
            for (int m = 0; m < 3; ++m)
                for (int d = 0; d < 3; ++d) {
                    const cVertex a0 = at(k, m), a1 = at(k, m + 1), b0 = at(l, d), b1 = at(l, d + 1);
                    if ((Same(a0, b0) && Same(a1, b1)) || (Same(a0, b1) && Same(a1, b0))) {
                        // The order of the loops decides which link survives. With triangles 0, 1
                        // and 2 on one edge, pair (0, 1) writes 1 and 0, pair (0, 2) writes 2 and
                        // 0, and pair (1, 2) writes 2 and 1, leaving 2, 2, 1. PairEdges has to
                        // reproduce exactly that.
                        links[k][m] = l;
                        links[l][d] = k;
                    }
                }
    return links;
}

TEST(ShadowPairing, ClosedCubeLinksEveryEntryBothWays)
{
    auto scene = SceneWithoutGL();
    cObj& cube = *scene->objSlots[AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, kWhite)];
    cMat& mat = cube.subs[0].materials[0];
    shadowvolume::PairEdges(cube.subs[0], mat);
    ASSERT_NE(mat.shadowCache, nullptr);
    const std::vector<Links> links = LinksOf(mat);
    // Six faces of two triangles each. On a closed cube each edge belongs to exactly two
    // triangles, so no entry may stay at -1.
    ASSERT_EQ(links.size(), 12u);
    for (int t = 0; t < 12; ++t)
        for (int e = 0; e < 3; ++e) {
            const int n = links[t][e];
            ASSERT_GE(n, 0) << "triangle " << t << " edge " << e;
            EXPECT_NE(n, t);
            // Counts how many of the neighbour's three edges name t. Zero would be a one-way link,
            // and two would mean that one shared edge was recorded twice.
            int back = 0;
            for (int d = 0; d < 3; ++d) back += links[n][d] == t;
            EXPECT_EQ(back, 1) << "triangle " << n << " links back to " << t;
        }
}

TEST(ShadowPairing, EdgeCasesTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Entry e of an expected row belongs to the edge from corner e to the next corner. For "the
    // same winding links", edge 1 of {0, 1, 2} and edge 0 of {1, 2, 3} both join vertices 1 and 2,
    // which gives {-1, 1, -1} and {0, -1, -1}. In the last case the bad index rules out the whole
    // triangle: its edge 1-0 is in range and would match, yet stays unlinked.
    struct Case {
        const char* what;
        std::vector<cVertex> vertices;
        std::vector<Tri> triangles;
        std::vector<Links> expected;
    } cases[] = {
        {"three triangles on one edge: the highest after, else the highest before",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
         {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}},
         {{2, -1, -1}, {2, -1, -1}, {1, -1, -1}}},
        {"opposite windings link",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
         {{0, 1, 2}, {2, 1, 3}},
         {{-1, 1, -1}, {0, -1, -1}}},
        {"the same winding links",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
         {{0, 1, 2}, {1, 2, 3}},
         {{-1, 1, -1}, {0, -1, -1}}},
        {"matched by position, not by index",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}},
         {{0, 1, 2}, {5, 4, 3}},
         {{-1, 1, -1}, {0, -1, -1}}},
        {"-0 is the same position as +0",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.0f, 0, 0}, {0, -1, 0}},
         {{0, 1, 2}, {1, 3, 4}},
         {{1, -1, -1}, {0, -1, -1}}},
        {"a NaN end matches nothing, not even itself",
         {{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{0, 1, 2}, {1, 0, 2}},
         {{-1, 1, -1}, {-1, -1, 0}}},
        {"a triangle indexing past the vertices links to nothing",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{0, 1, 2}, {1, 0, 9}},
         {{-1, -1, -1}, {-1, -1, -1}}},
    };
    auto scene = SceneWithoutGL();
    for (const Case& c : cases) {
        cObj& obj = MeshObject(*scene, c.vertices, {c.triangles});
        cMat& mat = obj.subs[0].materials[0];
        shadowvolume::PairEdges(obj.subs[0], mat);
        EXPECT_EQ(LinksOf(mat), c.expected) << c.what;
    }
}

TEST(ShadowPairing, MatchesAllPairsOnSmallMeshes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Few distinct positions, repeated under several indices: shared, doubled and degenerate edges.
    const cVertex palette[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {-0.0f, 0, 0}, {nan, 0, 0}};
    // The fixed seed makes a failing mesh number repeatable. The generator's raw output is set by
    // the C++ standard, while the results of the library's distributions may differ between
    // implementations, hence the plain remainder in pick.
    std::mt19937 random(1234);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto scene = SceneWithoutGL();
    for (int mesh = 0; mesh < 300; ++mesh) {
        std::vector<cVertex> vertices(8);
        // Every third mesh draws from the whole palette, including -0 and NaN; the others use the
        // first five positions. Eight vertices over at most seven positions guarantee that some
        // position appears under two indices.
        for (cVertex& v : vertices) v = palette[pick(mesh % 3 == 0 ? 7 : 5)];
        std::vector<Tri> tris(1 + pick(20));
        // The three corners are drawn independently, so a triangle may repeat a vertex and have an
        // edge of zero length.
        for (Tri& t : tris) t = {pick(8), pick(8), pick(8)};
        cObj& obj = MeshObject(*scene, vertices, {tris});
        cMat& mat = obj.subs[0].materials[0];
        shadowvolume::PairEdges(obj.subs[0], mat);
        ASSERT_EQ(LinksOf(mat), AllPairs(obj.subs[0], mat)) << "mesh " << mesh;
        // Removes the mesh just tested, so the scene holds one object at a time instead of
        // collecting 300.
        scene->DeleteObj(scene->objCount - 1);
    }
}

TEST(ShadowPairing, NeverCrossesMaterialsOrSubObjects)
{
    auto scene = SceneWithoutGL();
    const std::vector<cVertex> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Slot 0: one sub-object with two materials. The triangles share the diagonal from vertex 0 to
    // vertex 2, so any link found below must have crossed a material.
    MeshObject(*scene, square, {{{0, 1, 2}}, {{0, 2, 3}}});
    // One object of two sub-objects, the same square split between them.
    cObj& twoSubs = MeshObject(*scene, square, {{{0, 1, 2}}});
    {
        cObj& other = MeshObject(*scene, square, {{{0, 2, 3}}});
        cSubObj* subs = new cSubObj[2];
        subs[0] = twoSubs.subs[0];
        subs[1] = other.subs[0];
        delete[] twoSubs.subs;
        delete[] other.subs;
        // With a null array and a count of zero, the donor no longer refers to the array deleted
        // above or to the sub-object that now belongs to twoSubs.
        other.subs = nullptr;
        other.subCount = 0;
        twoSubs.subs = subs;
        twoSubs.subCount = 2;
    }
    cShadow shadow(scene.get(), 0, -1, true, false, 100);
    for (int slot : {0, 1}) {
        // Slot 1 has not been the shadow's caster until this call, so the cache asserted below
        // shows that changing the caster pairs every material of every sub-object.
        shadow.SetObjects(slot, -1);
        const cObj* obj = scene->objSlots[slot];
        for (int s = 0; s < obj->subCount; ++s)
            for (int m = 0; m < obj->subs[s].materialCount; ++m) {
                const cMat& mat = obj->subs[s].materials[m];
                ASSERT_NE(mat.shadowCache, nullptr);
                EXPECT_EQ(LinksOf(mat), (std::vector<Links>{{-1, -1, -1}})) << "sub " << s << " material " << m;
            }
    }
}

TEST(ShadowPairing, PairingAgainDropsLinksOfMovedVertices)
{
    auto scene = SceneWithoutGL();
    cObj& obj = MeshObject(*scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{{0, 1, 2}, {2, 1, 3}}});
    cMat& mat = obj.subs[0].materials[0];
    shadowvolume::PairEdges(obj.subs[0], mat);
    // Makes sure that there is a link to lose: edge 1 of triangle 0 joins vertices 1 and 2, as
    // does edge 0 of triangle 1.
    ASSERT_EQ(LinksOf(mat)[0][1], 1);
    const FaceLinks* cache = mat.shadowCache;
    obj.subs[0].vertices[2] = {5, 5, 5};
    // Triangle 1 no longer meets triangle 0 along an edge; the cache is reused, not leaked.
    obj.subs[0].vertices[3] = {9, 9, 9};
    // Index 3 is the first corner of triangle 1, which turns {2, 1, 3} into {3, 1, 3}. Its edges
    // 3-1 and 1-3 coincide with each other but with none of triangle 0, so a stale or a self link
    // would show up as something other than -1.
    obj.subs[0].materials[0].triangles[3] = 3;
    shadowvolume::PairEdges(obj.subs[0], mat);
    EXPECT_EQ(mat.shadowCache, cache);
    EXPECT_EQ(LinksOf(mat), (std::vector<Links>{{-1, -1, -1}, {-1, -1, -1}}));
}

TEST(ShadowVolumeGeometry, CubeLitFromStraightAbove)
{
    auto scene = SceneWithoutGL();
    cObj& cube = *scene->objSlots[AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, kWhite)];
    cSubObj& sub = cube.subs[0];
    cMat& mat = sub.materials[0];
    shadowvolume::PairEdges(sub, mat);
    const cVertex light = {0, 10, 0};
    // The order matters: the lit flags live in the cache that PairEdges allocates, and the
    // extrusion needs both the flags and the neighbours to find edges between lit and unlit
    // triangles.
    shadowvolume::MarkLit(sub, mat, light);
    int lit = 0;
    for (int t = 0; t < mat.triCount; ++t) {
        if (!mat.shadowCache[t].lit) continue;
        ++lit;
        EXPECT_FLOAT_EQ(mat.faceNormals[t].y, 1) << "only the top faces the light; the sides are edge-on";
    }
    EXPECT_EQ(lit, 2);
    std::vector<std::array<cVertex, 4>> quads;
    // The callback receives the corners in order round the quad: edge start, its extruded point,
    // the extruded end, edge end. Two lit triangles have six edges; the diagonal accounts for two
    // of them, leaving four quads.
    const int count = shadowvolume::ExtrudeSilhouette(
        sub, mat, light, 100, [&](const cVertex& a, const cVertex& a2, const cVertex& b2, const cVertex& b) {
            quads.push_back({a, a2, b2, b});
        });
    EXPECT_EQ(count, 4) << "the top's border; its diagonal is shared by two lit triangles";
    ASSERT_EQ(quads.size(), 4u);
    bool corner = false;
    for (const auto& q : quads) {
        EXPECT_FLOAT_EQ(q[0].y, 1);
        EXPECT_FLOAT_EQ(q[3].y, 1);
        ExpectNear(q[1], shadowvolume::Extrude(q[0], light, 100), 0, "A'");
        ExpectNear(q[2], shadowvolume::Extrude(q[3], light, 100), 0, "B'");
        if (Same(q[0], {-1, 1, -1})) {
            corner = true;
            // The offset is the vector from light to vertex times the length, without normalising:
            // (-1, 1, -1) - (0, 10, 0) = (-1, -9, -1), times 100 is (-100, -900, -100), added to
            // the vertex gives (-101, -899, -101).
            ExpectNear(q[1], {-101, -899, -101}, 0, "(-1, 1, -1) extruded");
        }
    }
    EXPECT_TRUE(corner) << "every corner of the top starts one border edge";
}

TEST(ShadowVolumeGeometry, LightInTheCastersSpaceTable)
{
    struct Case {
        const char* what;
        cVertex position, angle, light, expected;
    } cases[] = {
        {"moved", {5, 0, 0}, {0, 0, 0}, {5, 10, 0}, {0, 10, 0}},
        {"turned", {0, 0, 0}, {0, 90, 0}, {10, 0, 0}, {0, 0, 10}},
        {"moved and turned", {5, 0, 0}, {0, 90, 0}, {15, 0, 0}, {0, 0, 10}},
        {"turned about two axes", {0, 2, 0}, {30, 45, 0}, {3, -4, 7}, {}},
    };
    auto scene = SceneWithoutGL();
    cObj& obj = *scene->objSlots[AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, kWhite)];
    for (const Case& c : cases) {
        // Position and angle are both set for each case, so nothing carries over from the case
        // before on the shared object.
        obj.SetPosition(c.position.x, c.position.y, c.position.z);
        obj.SetAngle(c.angle.x, c.angle.y, c.angle.z);
        const cVertex l = obj.ToObjectSpace(c.light);
        // An all-zero expectation marks a case without a hand-computed answer; it is checked only
        // by the round trip below.
        if (c.expected.x != 0 || c.expected.y != 0 || c.expected.z != 0) ExpectNear(l, c.expected, 1e-4f, c.what);
        // Back into the world through the caster's own transform.
        const float* m = obj.modelMatrix;
        // The matrix is stored by columns, as OpenGL does, with the translation in elements 12 to
        // 14. Getting the original light back shows that ToObjectSpace is the inverse of this
        // transform, whatever the order of the rotations.
        const cVertex world = {m[0] * l.x + m[4] * l.y + m[8] * l.z + m[12],
                               m[1] * l.x + m[5] * l.y + m[9] * l.z + m[13],
                               m[2] * l.x + m[6] * l.y + m[10] * l.z + m[14]};
        ExpectNear(world, c.light, 1e-4f, c.what);
    }
}

TEST(ShadowState, NewShadowDefaultsAndSetters)
{
    auto scene = SceneWithoutGL();
    AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, kWhite);
    AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, kWhite);
    ASSERT_EQ(scene->NewShadow(1, -1), 0);
    // Only the low 16 bits of the caster survive: 70000 - 65536 = 4464. No such object exists, and
    // the shadow is still created.
    ASSERT_EQ(scene->NewShadow(70000, 0), 1);
    const cShadow& own = *scene->shadowSlots[0];
    EXPECT_EQ(own.ownerScene, scene.get());
    EXPECT_EQ(own.objIndex, 1);
    EXPECT_EQ(own.meshIndex, 1) << "a negative mesh is the caster's own";
    EXPECT_EQ(own.length, 100);
    EXPECT_FALSE(own.active);
    EXPECT_FALSE(own.showVolume);
    EXPECT_FALSE(own.useInactiveLights);
    EXPECT_EQ(own.displayList, 0u);
    EXPECT_FLOAT_EQ(own.color.alpha, 0.6f);
    EXPECT_FLOAT_EQ(own.color.red + own.color.green + own.color.blue, 0);
    EXPECT_NE(scene->objSlots[1]->subs[0].materials[0].shadowCache, nullptr) << "paired at construction";
    EXPECT_EQ(scene->shadowSlots[1]->objIndex, 4464) << "the caster passes as a 16-bit value";
    EXPECT_EQ(scene->shadowCount, 2);

    cShadow& shadow = *scene->shadowSlots[0];
    shadow.SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    shadow.SetLenght(7);
    shadow.UseInactiveLights(true);
    shadow.ShowVolume(true);
    shadow.SetObjects(0, 1);
    EXPECT_FLOAT_EQ(shadow.color.blue, 0.3f);
    EXPECT_EQ(shadow.length, 7);
    EXPECT_TRUE(shadow.useInactiveLights);
    EXPECT_TRUE(shadow.showVolume);
    EXPECT_EQ(shadow.objIndex, 0);
    EXPECT_EQ(shadow.meshIndex, 1);
    // The negative mesh resolves to the caster again, even for a caster beyond the table; the
    // setter stores the numbers without rejecting them.
    shadow.SetObjects(5000, -1);
    EXPECT_EQ(shadow.meshIndex, 5000);

    scene->DeleteShadow(1);
    EXPECT_EQ(scene->shadowSlots[1], nullptr);
    // Deleting the highest shadow lowers the count, whereas a gap below an occupied slot does not,
    // as the colour test further down relies on.
    EXPECT_EQ(scene->shadowCount, 1);
    scene->CleanUp();
    EXPECT_EQ(scene->shadowSlots[0], nullptr);
    EXPECT_EQ(scene->shadowCount, 0);
}

TEST(ShadowState, SetActiveTable)
{
    struct Case {
        const char* what;
        bool shadowsEnabled;
        int lightCount;
        int caster, mesh;
        bool expected;
    } cases[] = {
        {"every condition met", true, 1, 0, 2, true},
        {"a caster outside the table is not its concern", true, 1, 5000, 2, true},
        {"shadows disabled", false, 1, 0, 2, false},
        {"no lights", true, 0, 0, 2, false},
        {"mesh beyond the object count", true, 1, 0, 3, false},
        {"mesh far outside the table", true, 1, 0, 5000, false},
        {"mesh slot empty", true, 1, 0, 1, false},
    };
    for (const Case& c : cases) {
        // Both starting states are tried, because a failed activation must neither switch a shadow
        // on nor switch off one that is already active.
        for (bool before : {false, true}) {
            auto scene = SceneWithoutGL();
            for (int i = 0; i < 3; ++i) AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, kWhite);
            // Leaves slot 1 empty between two occupied slots, while slot 2 stays within the object
            // count. The table thus tells an empty slot (mesh 1) from one past the count (mesh 3).
            scene->DeleteObj(1);
            scene->shadowsEnabled = c.shadowsEnabled;
            // Only the count is set and no light is created, so the successful rows show that
            // activation goes by the count alone.
            scene->lightCount = c.lightCount;
            cShadow shadow(scene.get(), c.caster, static_cast<int16_t>(c.mesh), true, false, 100);
            shadow.active = before;
            // The argument is false in every row and the shadow still becomes active when the
            // conditions hold, so it does not work as an on/off switch.
            EXPECT_EQ(shadow.SetActive(false), c.expected) << c.what;
            EXPECT_EQ(shadow.active, c.expected || before) << c.what << ": unchanged on failure";
        }
    }
}

// A white floor seen from straight above, a red cube caster over it and a light off to one side.
class ShadowScene : public GLSceneTest {
protected:
    ShadowScene() : GLSceneTest("shadow", 64, 64) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function. Without this check
        // the lines below would go on to use a scene that may not have been set up.
        if (HasFatalFailure()) return;
        scene->StartOpenGL();
        scene->Start();
        // The view is from above although y is -20: the camera position has the opposite sign to
        // object positions.
        scene->cameraPos = {0, -20, 0};
        scene->cameraRot = {90, 0, 0};
        // The camera fields are written directly, so the flag has to be raised by hand for the new
        // view to take effect.
        scene->matrixDirty = true;
    }

    int AddFloor() { return AddBox(*scene, {-20, -1, -20}, {20, 0, 20}, kWhite); }

    int AddCaster()
    {
        const int slot = AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, kRed);
        // The cube now spans y from 2 to 4. The call also counts as a move, and an active shadow
        // builds its volume at the next render only if its caster has moved; most tests below
        // depend on this pending move.
        scene->objSlots[slot]->SetPosition(0, 3, 0);
        return slot;
    }

    void AddLight(float x, float y, float z)
    {
        const int slot = scene->NewLight();
        // The z coordinate is negated on the way in. Every light in these tests has z = 0, so none
        // of the results depend on that sign.
        scene->lightSlots[slot]->SetPosition(x, y, -z);
        scene->lightSlots[slot]->SetActive(true);
    }

    // Activate before the first render after AddCaster, or that render uses up the caster's move
    // and no volume is built. The check is an EXPECT because gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    cShadow& NewActiveShadow(int caster)
    {
        cShadow& shadow = *scene->shadowSlots[scene->NewShadow(caster, -1)];
        EXPECT_TRUE(shadow.SetActive(true));
        return shadow;
    }

    Rgb At(float x, float y, float z) { return ShownAt(*gl, *scene, {x, y, z}); }

    // Under the cube as the light at (30, 30, 0) sees it, and well away from both.
    const cVertex inShadow = {-3.5f, 0, 0};
    const cVertex outside = {5, 0, 5};
};

TEST_F(ShadowScene, FloorInTheShadowKeepsFortyPercent)
{
    AddFloor();
    AddLight(30, 30, 0);
    NewActiveShadow(AddCaster());
    scene->Render();
    // The cube's shadow on the floor runs from about x = -5.8, cast by the edge at (-1, 4), to
    // about x = -1.1, cast by the edge at (1, 2): 30 - 31 * 30 / 26 and 30 - 29 * 30 / 28. The
    // sample at -3.5 lies inside, and the cube does not hide it from the camera.
    const Rgb shadedIn = At(inShadow.x, inShadow.y, inShadow.z);
    const Rgb shadedOut = At(outside.x, outside.y, outside.z);
    const Rgb casterTop = At(0, 4, 0);
    // The second render of the same scene without shadows gives the reference values for the same
    // pixels.
    scene->shadowsEnabled = false;
    scene->Render();
    const Rgb plainIn = At(inShadow.x, inShadow.y, inShadow.z);
    const Rgb plainOut = At(outside.x, outside.y, outside.z);
    ASSERT_EQ(plainIn.g, 255) << Str(plainIn);
    // The default colour is black with alpha 0.6, so blending leaves 1 - 0.6 of the floor: 255 *
    // 0.4 = 102. The margin of 2 allows for rounding.
    EXPECT_NEAR(shadedIn.g, 0.4 * plainIn.g, 2) << Str(shadedIn);
    EXPECT_NEAR(shadedIn.r, 0.4 * plainIn.r, 2) << Str(shadedIn);
    EXPECT_EQ(shadedOut.g, plainOut.g) << Str(shadedOut);
    EXPECT_EQ(casterTop.r, 255) << "the caster's lit top is outside its volume: " << Str(casterTop);
}

TEST_F(ShadowScene, RebuildAddsTwoTrianglesAQuadIntoOneList)
{
    const int caster = AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, kRed);
    AddLight(0, 10, 0);
    cShadow& shadow = NewActiveShadow(caster);
    // The counter adds up over calls, so it starts from zero here. Each Update then adds 4 quads *
    // 2 triangles = 8, even though the caster has not moved: a direct call rebuilds regardless.
    scene->triangleCount = 0;
    shadow.Update();
    EXPECT_EQ(scene->triangleCount, 8) << "four quads from a cube lit from straight above";
    const GLuint first = shadow.displayList;
    EXPECT_TRUE(glIsList(first));
    shadow.Update();
    EXPECT_EQ(scene->triangleCount, 16);
    EXPECT_TRUE(glIsList(shadow.displayList));
    EXPECT_NE(shadow.displayList, 0u);
    // GL may hand out the freed name again, so the old name still being a list is a failure only
    // if the shadow now uses a different one.
    EXPECT_FALSE(glIsList(first) && first != shadow.displayList) << "the old list is deleted";

    // Switched-off lights cast only when asked to.
    scene->lightSlots[0]->SetActive(false);
    shadow.Update();
    EXPECT_EQ(scene->triangleCount, 16);
    shadow.UseInactiveLights(true);
    shadow.Update();
    EXPECT_EQ(scene->triangleCount, 24);
}

TEST_F(ShadowScene, NoVolumeUntilTheCasterMovesAfterActivation)
{
    AddFloor();
    const int caster = AddCaster();
    AddLight(30, 30, 0);
    // Uses up the move made by AddCaster while there is no shadow yet, so that the activation
    // below starts with a caster at rest.
    scene->Render();
    cShadow& shadow = NewActiveShadow(caster);
    scene->Render();
    EXPECT_EQ(shadow.displayList, 0u);
    EXPECT_EQ(At(inShadow.x, inShadow.y, inShadow.z).g, 255) << "activation builds nothing";
    // The position is the same as before. The call itself marks the caster as moved, which is
    // enough to trigger the build.
    scene->objSlots[caster]->SetPosition(0, 3, 0);
    scene->Render();
    EXPECT_NE(shadow.displayList, 0u);
    EXPECT_NEAR(At(inShadow.x, inShadow.y, inShadow.z).g, 102, 2);
}

TEST_F(ShadowScene, ShowVolumeShadesTheVolumesScreenArea)
{
    // No floor: a ray through the volume leaves it again in front of the background.
    scene->SetBackColor(1, 1, 1);
    AddLight(30, 30, 0);
    cShadow& shadow = NewActiveShadow(AddCaster());
    scene->Render();
    // Nothing hides the far side of the volume here, so the pixel is counted once in and once out.
    // With a floor inside the volume, the depth test drops the exit behind it and the count stays
    // above zero.
    EXPECT_EQ(At(inShadow.x, inShadow.y, inShadow.z).g, 255) << "entering and leaving cancel";
    shadow.ShowVolume(true);
    scene->Render();
    EXPECT_NEAR(At(inShadow.x, inShadow.y, inShadow.z).g, 102, 2) << "only entering counts";
    EXPECT_EQ(At(outside.x, outside.y, outside.z).g, 255);
}

TEST_F(ShadowScene, HighestOccupiedSlotGivesTheColourActiveOrNot)
{
    AddFloor();
    const int caster = AddCaster();
    AddLight(30, 30, 0);
    for (int i = 0; i < 4; ++i) scene->NewShadow(caster, -1);
    scene->DeleteShadow(1);
    scene->DeleteShadow(2);
    // The count stays at 4 with two shadows left, because it is one more than the highest occupied
    // slot and slot 3 is still in use.
    ASSERT_EQ(scene->shadowCount, 4);
    scene->shadowSlots[0]->SetColor(1, 0, 0, 0.6f);
    ASSERT_TRUE(scene->shadowSlots[0]->SetActive(true));
    scene->shadowSlots[3]->SetColor(0, 0, 1, 0.6f);
    scene->Render();
    const Rgb c = At(inShadow.x, inShadow.y, inShadow.z);
    // Slot 0 supplies the only volume, but slot 3's blue is blended in: red is 255 * 0.4 = 102 and
    // blue is 255 * 0.4 + 255 * 0.6 = 255. With slot 0's own red the two would be swapped.
    EXPECT_NEAR(c.r, 102, 2) << Str(c);
    EXPECT_NEAR(c.b, 255, 2) << "slot 3's blue over the white floor: " << Str(c);
}

TEST_F(ShadowScene, ShadowMadeBeforeItsMeshPairsAtFirstUse)
{
    // Object 1 does not exist yet, so there is nothing to pair at construction. The floor takes
    // slot 0 and the caster slot 1, which the shadow already refers to by number.
    ASSERT_EQ(scene->NewShadow(1, -1), 0);
    AddFloor();
    const int caster = AddCaster();
    ASSERT_EQ(caster, 1);
    AddLight(30, 30, 0);
    ASSERT_TRUE(scene->shadowSlots[0]->SetActive(true));
    // Activation does not pair either, which leaves the work to the render below.
    ASSERT_EQ(scene->objSlots[1]->subs[0].materials[0].shadowCache, nullptr);
    scene->Render();
    EXPECT_NE(scene->objSlots[1]->subs[0].materials[0].shadowCache, nullptr);
    EXPECT_NEAR(At(inShadow.x, inShadow.y, inShadow.z).g, 102, 2);
}

TEST_F(ShadowScene, ReplacedCasterPairsItsNewMesh)
{
    AddFloor();
    const int caster = AddCaster();
    AddLight(30, 30, 0);
    NewActiveShadow(caster);
    scene->Render();
    scene->DeleteObj(caster);
    // The new cube must land in the same slot, since the shadow keeps only the slot number. Its
    // cache does not come from the deleted mesh, so the next render has to pair it before
    // extruding.
    ASSERT_EQ(AddCaster(), caster);
    scene->Render();
    EXPECT_NEAR(At(inShadow.x, inShadow.y, inShadow.z).g, 102, 2);
}

TEST_F(ShadowScene, CasterOutsideTheTableDrawsNothing)
{
    AddFloor();
    const int caster = AddCaster();
    AddLight(30, 30, 0);
    cShadow& shadow = *scene->shadowSlots[scene->NewShadow(5000, caster)];
    ASSERT_TRUE(shadow.SetActive(true)) << "its mesh exists";
    scene->Render();
    EXPECT_EQ(shadow.displayList, 0u);
    EXPECT_EQ(At(inShadow.x, inShadow.y, inShadow.z).g, 255);
    // Now caster and mesh are both out of range while the shadow is still active from before, so
    // Update and Render each have to check the indices themselves.
    shadow.SetObjects(-7, 4000);
    shadow.Update();
    scene->Render();
    EXPECT_EQ(shadow.displayList, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShadowScene, PassesLeaveTheSceneState)
{
    AddFloor();
    AddLight(30, 30, 0);
    NewActiveShadow(AddCaster());
    scene->Render();
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    GLint depthFunc = 0;
    // The volume and shading passes change depth, stencil and colour mask state. Anything left
    // behind would affect whatever is drawn next; a colour mask left off, for instance, would keep
    // later drawing from showing.
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // A depth of 1 is the stack's base level, so each matrix pushed during the frame was popped
    // again.
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
