// Boxes, model matrix, normals, tangent space, frustum planes and tests, visibility, pick and camera collision.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>
#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/cScene.h"
#include "objects/Frustum.h"
#include "objects/cObj.h"
#include "tests/support/GLSceneTest.h"
#include "tests/support/Geometry.h"
#include "tests/support/TempBundle.h"

namespace {

using Tri = std::array<uint16_t, 3>;

// One hand-built sub-object: vertices, a triangle list per material, optional texture coordinates.
struct SubMesh {
    std::vector<cVertex> vertices;
    // The indices are copied without a range check, so a test can feed in a triangle that points
    // past the vertices.
    std::vector<std::vector<Tri>> materials;
    // Left empty, it gives one zero coordinate per vertex. A list shorter than the vertices is
    // kept short, which leaves the last vertices without coordinates.
    std::vector<cTex> uvs;
};

// Copies the meshes into arrays made with new[] and hands them to obj. Nothing held before is
// released, so obj must have no geometry yet. Boxes, normals and tangents are not computed here;
// the test calls the method it is about.
void Fill(cObj& obj, const std::vector<SubMesh>& meshes)
{
    obj.subCount = static_cast<int>(meshes.size());
    obj.subs = new cSubObj[meshes.size()]();
    for (size_t s = 0; s < meshes.size(); ++s) {
        const SubMesh& p = meshes[s];
        cSubObj& sub = obj.subs[s];
        const int n = static_cast<int>(p.vertices.size());
        sub.vertexCount = n;
        sub.vertices = new cVertex[n]();
        sub.normals = new cVertex[n]();
        for (int v = 0; v < n; ++v) sub.vertices[v] = p.vertices[v];
        // With three coordinates for four vertices uvCount is 3, and a corner that uses vertex 3
        // has none.
        sub.uvCount = p.uvs.empty() ? n : static_cast<int>(p.uvs.size());
        sub.uvs = new cTex[sub.uvCount]();
        for (size_t v = 0; v < p.uvs.size(); ++v) sub.uvs[v] = p.uvs[v];
        sub.materialCount = static_cast<int>(p.materials.size());
        sub.materials = new cMat[p.materials.size()]();
        for (size_t m = 0; m < p.materials.size(); ++m) {
            const auto& tris = p.materials[m];
            cMat& mat = sub.materials[m];
            mat.triCount = static_cast<int>(tris.size());
            // Corner k of triangle t is at 3 · t + k, so triangle 2 has entries 6 to 8. The
            // tangent arrays checked further down use the same numbering.
            mat.triangles = new uint16_t[3 * tris.size()]();
            // The normals start at zero, so a face that CalcNormals leaves out can be told from
            // one it has computed.
            mat.faceNormals = new cVertex[tris.size()]();
            for (size_t t = 0; t < tris.size(); ++t)
                for (int k = 0; k < 3; ++k) mat.triangles[3 * t + k] = tris[t][k];
        }
    }
}

// True only if x, y and z are all NaN; one bad component is not enough.
bool IsNaN(const cVertex& v)
{
    return std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z);
}

// Compares the eight corners with no tolerance. Both the values and the corner order count, so a
// box with the right extent but swapped corners fails.
void ExpectBox(const cBox& box, cVertex lo, cVertex hi, const std::string& what)
{
    const cBox want = Box(lo, hi);
    for (int i = 0; i < 8; ++i) ExpectNear(box.v[i], want.v[i], 0, what + " corner " + std::to_string(i));
}

// A closed box from lo to hi as eight vertices; no triangles are needed for the box rules.
SubMesh BoxMesh(cVertex lo, cVertex hi)
{
    // The corners are whole numbers in the callers that check exact boxes, so the truncation in
    // CreateBoundBoxes does not change them.
    const cBox c = Box(lo, hi);
    return {{std::begin(c.v), std::end(c.v)}, {}, {}};
}

// An active, visible object owned by the scene in the given slot, its boxes built at the stored position.
cObj& PlaceObject(cScene& scene, int slot, const std::vector<SubMesh>& meshes, cVertex position)
{
    // The object goes into the slot as a raw pointer and whatever the slot held is not released,
    // so the slot must be empty. Tests that place objects repeatedly call CleanUp first.
    cObj* obj = new cObj(&scene);
    Fill(*obj, meshes);
    obj->CreateBoundBoxes();
    // The position is written to the field because SetPosition would negate z. UpdateBoundBoxes
    // must come after it, and after CreateBoundBoxes, since the world boxes are the local ones
    // moved by the stored position.
    obj->position = position;
    obj->UpdateBoundBoxes();
    obj->active = true;
    obj->visible = 1;
    // Collision skips sub-objects whose flag is 0, so the flags are set by hand in place of a
    // visibility test.
    for (int s = 0; s < obj->subCount; ++s) obj->subs[s].visible = 1;
    scene.objSlots[slot] = obj;
    // The count has to reach past the highest used slot. Placing in slot 1 alone makes it 2, with
    // slot 0 left null.
    if (scene.objCount < slot + 1) scene.objCount = slot + 1;
    return *obj;
}

// Tests on a scene built without a window, hence without a GL context. They cover what is plain
// arithmetic, and also what the GL-dependent calls do when there is no context.
class Bounds : public ::testing::Test {
protected:
    void SetUp() override { scene = std::make_unique<cScene>(nullptr, nullptr, bundle.App().c_str()); }

    cObj& Place(int slot, const std::vector<SubMesh>& meshes) { return PlaceObject(*scene, slot, meshes, {0, 0, 0}); }

    // With both matrices the identity, the view is the cube from −1 to 1 on each axis, so the
    // expected results can be read straight from the coordinates.
    void IdentityFrustum()
    {
        const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        frustum::PlanesFrom(identity, identity, scene->frustumPlanes);
    }

    // Declared before the scene because members are destroyed in reverse order: the bundle whose
    // path the scene was given outlives it.
    TempBundle bundle{"bounds"};
    std::unique_ptr<cScene> scene;
};

// --- Local boxes -------------------------------------------------------------------------------

TEST_F(Bounds, LocalBoxTruncatesTowardZero)
{
    // Limits lose their fraction toward zero, so −1.5 gives −1 and −0.9 gives 0. The search starts
    // at 65535 for the minimum and −65535 for the maximum: with 70000 and 80000 nothing falls
    // below the start, so the minimum stays 65535. The 1e12 rows are beyond a 32-bit integer and
    // must still come through unchanged.
    struct Case {
        std::vector<float> values;
        float lo, hi;
    };
    const Case cases[] = {
        {{0.9f, -0.9f}, 0, 0},
        {{-1.5f, 2.7f}, -1, 2},
        {{-0.5f, 3.99f}, 0, 3},
        {{-7.2f, -3.8f}, -7, -3},
        {{5, 5}, 5, 5},
        {{70000, 80000}, 65535, 80000},
        {{-1e12f, -9e5f}, -1e12f, -65535},
        {{1e12f, 2}, 2, 1e12f},
    };
    // The values go on one axis at a time with the other two at 0, so a mix-up between axes shows
    // as an extent on the wrong one.
    for (int axis = 0; axis < 3; ++axis)
        for (const Case& c : cases) {
            cObj obj(scene.get());
            SubMesh mesh;
            for (float v : c.values) {
                cVertex p = {0, 0, 0};
                (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
                mesh.vertices.push_back(p);
            }
            // With a single sub-object the object box must equal the sub-object box, so both are
            // checked against the same limits.
            Fill(obj, {mesh});
            obj.CreateBoundBoxes();
            cVertex lo = {0, 0, 0}, hi = {0, 0, 0};
            (axis == 0 ? lo.x : axis == 1 ? lo.y : lo.z) = c.lo;
            (axis == 0 ? hi.x : axis == 1 ? hi.y : hi.z) = c.hi;
            const std::string what = "axis " + std::to_string(axis) + " from " + std::to_string(c.values[0]);
            ExpectBox(obj.subs[0].localBox, lo, hi, what + " sub");
            ExpectBox(obj.localBox, lo, hi, what + " object");
        }
}

TEST_F(Bounds, CornerOrder)
{
    cObj obj(scene.get());
    Fill(obj, {{{{-1, 2, -3}, {1, -2, 3}, {0, 0, 0}}, {}, {}}});
    obj.CreateBoundBoxes();
    // Corners 0 to 3 lie on the high z side and 4 to 7 on the low z side, each four starting at
    // low x, high y. Corner 1 is thus the maximum on all axes and corner 7 the minimum, which the
    // world box tests rely on. The corners are written out here so that the order is not taken
    // from the Box helper.
    const cVertex want[8] = {{-1, 2, 3},  {1, 2, 3},  {1, -2, 3},  {-1, -2, 3},
                             {-1, 2, -3}, {1, 2, -3}, {1, -2, -3}, {-1, -2, -3}};
    for (int i = 0; i < 8; ++i) ExpectNear(obj.localBox.v[i], want[i], 0, "corner " + std::to_string(i));
}

TEST_F(Bounds, EmptyGeometryKeepsTheEmptyBox)
{
    // The empty box is inside out, low above high. It is therefore neutral in a merge: any real
    // limit between −65535 and 65535 replaces it.
    const cVertex lo = {65535, 65535, 65535}, hi = {-65535, -65535, -65535};
    cObj none(scene.get());
    none.CreateBoundBoxes();
    ExpectBox(none.localBox, lo, hi, "object without sub-objects");

    cObj mixed(scene.get());
    // The empty sub-object comes first, so the merge has to get past its inverted limits to reach
    // the real ones.
    Fill(mixed, {{{}, {}, {}}, BoxMesh({-2, -1, 0}, {3, 4, 5})});
    mixed.CreateBoundBoxes();
    ExpectBox(mixed.subs[0].localBox, lo, hi, "sub-object without vertices");
    ExpectBox(mixed.localBox, {-2, -1, 0}, {3, 4, 5}, "object merged with an empty sub-object");
}

TEST_F(Bounds, ObjectBoxMergesSubObjects)
{
    cObj obj(scene.get());
    // Each limit is taken on its own axis: y runs from −4 of the second box to 2 of the first, so
    // neither sub-object supplies the whole result.
    Fill(obj, {BoxMesh({-5, 0, 1}, {-1, 2, 3}), BoxMesh({0, -4, 2}, {7, 1, 9})});
    obj.CreateBoundBoxes();
    ExpectBox(obj.subs[0].localBox, {-5, 0, 1}, {-1, 2, 3}, "sub 0");
    ExpectBox(obj.subs[1].localBox, {0, -4, 2}, {7, 1, 9}, "sub 1");
    ExpectBox(obj.localBox, {-5, -4, 1}, {7, 2, 9}, "object");
}

TEST_F(Bounds, NaNVerticesDoNotWidenTheBox)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    cObj obj(scene.get());
    // The NaN vertex is first on purpose. Comparisons with NaN are false, so it changes no limit,
    // but a search that started from the first vertex would carry NaN to the end.
    Fill(obj, {{{{nan, nan, nan}, {1, 2, 3}, {-1, -2, -3}}, {}, {}}});
    obj.CreateBoundBoxes();
    ExpectBox(obj.localBox, {-1, -2, -3}, {1, 2, 3}, "object");
}

// --- Model matrix and world boxes ---------------------------------------------------------------

TEST_F(Bounds, AngleOrderDependsOnTheBody)
{
    btSphereShape shape(1);
    // The body is never put into a world; the test needs only a non-null pointer to choose the
    // other rotation order.
    btRigidBody body(0, nullptr, &shape);
    struct Case {
        cVertex storedAngle;
        bool withBody;
        cVertex point, want;
    };
    // Without a body the matrix is Rx · Ry · Rz, with one it is Rz · Ry · Rx, and the rightmost
    // turn acts first. For (90, 90, 0) and the point (1, 0, 0), Ry gives (0, 0, −1). Without a
    // body Rx then takes that to (0, 1, 0). With a body Rx has already acted and left the point
    // alone, so (0, 0, −1) stands.
    const Case cases[] = {
        {{90, 90, 0}, false, {1, 0, 0}, {0, 1, 0}},
        {{90, 90, 0}, true, {1, 0, 0}, {0, 0, -1}},
        {{0, 45, 0}, false, {1, 1, 1}, {std::sqrt(2.0f), 1, 0}},
        {{0, 0, 90}, false, {1, 0, 0}, {0, 1, 0}},
        {{90, 0, 90}, false, {0, 1, 0}, {-1, 0, 0}},
        {{90, 0, 90}, true, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        cObj obj(scene.get());
        Fill(obj, {{{c.point}, {}, {}}});
        obj.rigidBody = c.withBody ? &body : nullptr;
        obj.angle = c.storedAngle;
        obj.position = {10, 20, 30};
        obj.UpdateBoundBoxes();
        const float* m = obj.modelMatrix;
        const cVertex p = c.point;
        // The matrix is stored by columns, so x takes elements 0, 4 and 8. The translation is left
        // out here and compared on its own below.
        const cVertex got = {m[0] * p.x + m[4] * p.y + m[8] * p.z, m[1] * p.x + m[5] * p.y + m[9] * p.z,
                             m[2] * p.x + m[6] * p.y + m[10] * p.z};
        ExpectNear(got, c.want, 1e-6f, "angle " + Str(c.storedAngle) + (c.withBody ? " with body" : ""));
        ExpectNear({m[12], m[13], m[14]}, {10, 20, 30}, 0, "translation column");
        // Elements 3, 7, 11 and 15 form the bottom row, which must stay 0, 0, 0, 1 for a rigid
        // move.
        EXPECT_EQ(m[3], 0);
        EXPECT_EQ(m[7], 0);
        EXPECT_EQ(m[11], 0);
        EXPECT_EQ(m[15], 1);
        // The body lives on the stack and is shared by the cases, so the object must let go of it
        // before its destructor runs.
        obj.rigidBody = nullptr;
    }
}

TEST_F(Bounds, WorldBoxHoldsTheTransformedLocalCorners)
{
    cObj obj(scene.get());
    // The two sub-boxes overlap but differ, so a world box built from the wrong local box gives
    // other corners.
    Fill(obj, {BoxMesh({-1, -1, -1}, {1, 1, 1}), BoxMesh({0, 0, 0}, {2, 2, 2})});
    obj.CreateBoundBoxes();
    obj.SetPosition(5, 0, 0, 0, 45, 0);
    // The object box spans (-1, -1, -1) to (2, 2, 2); turned 45 degrees about y and moved by 5 on x.
    const float r = std::sqrt(2.0f);
    // The world box is the eight local corners turned one by one, not a new axis-aligned box.
    // Turning (2, 2, 2) by 45 degrees about y gives x = (2 + 2) / √2 = 2r and z = (2 − 2) / √2 =
    // 0, and the move adds 5 to x.
    ExpectNear(obj.worldBox.v[1], {5 + 2 * r, 2, 0}, 1e-5f, "object corner 1 of (2, 2, 2)");
    ExpectNear(obj.worldBox.v[7], {5 - r, -1, 0}, 1e-5f, "object corner 7 of (-1, -1, -1)");
    // For (−1, 2, 2), x is (−1 + 2) / √2 = r / 2 and z is (1 + 2) / √2 = 1.5r.
    ExpectNear(obj.worldBox.v[0], {5 + r / 2, 2, 1.5f * r}, 1e-5f, "object corner 0 of (-1, 2, 2)");
    ExpectNear(obj.subs[0].worldBox.v[1], {5 + r, 1, 0}, 1e-5f, "sub-object corner 1 of (1, 1, 1)");
    ExpectNear(obj.subs[0].worldBox.v[0], {5, 1, r}, 1e-5f, "sub-object corner 0 of (-1, 1, 1)");
    ExpectNear(obj.subs[1].worldBox.v[1], {5 + 2 * r, 2, 0}, 1e-5f, "sub-object corner 1 of (2, 2, 2)");
    ExpectNear(obj.subs[1].worldBox.v[7], {5, 0, 0}, 1e-5f, "sub-object corner 7 of the origin");
}

TEST_F(Bounds, WorldAngleFixedModeAndScaleDoNotMoveTheBox)
{
    // Two equal objects get the same position and angles; one then also gets the settings that
    // must not matter. The results are compared exactly, since the same arithmetic on the same
    // input leaves no room for rounding.
    cObj plain(scene.get());
    cObj other(scene.get());
    Fill(plain, {BoxMesh({-1, -2, -3}, {1, 2, 3})});
    Fill(other, {BoxMesh({-1, -2, -3}, {1, 2, 3})});
    for (cObj* o : {&plain, &other}) {
        o->CreateBoundBoxes();
        o->SetPosition(3, 4, 5, 10, 20, 30);
    }
    other.SetAngleWorld(40, 50, 60);
    other.SetFixed(2);
    other.SetScaleMatrix(true, 5, 5, 5);
    // The boxes are rebuilt after the extra settings, so a setting that did reach the matrix would
    // show up here.
    other.UpdateBoundBoxes();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(other.modelMatrix[i], plain.modelMatrix[i]) << "element " << i;
    for (int i = 0; i < 8; ++i) ExpectNear(other.worldBox.v[i], plain.worldBox.v[i], 0, "corner " + std::to_string(i));
}

// The same kind of test on a scene with a live GL context, for results that are checked against
// GL's own matrices or read from the depth buffer.
class BoundsGL : public GLSceneTest {
protected:
    BoundsGL() : GLSceneTest("bounds") {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base SetUp returns here without stopping this function, so going
        // on could use a scene or context that was not made.
        if (HasFatalFailure()) return;
        const int32_t viewport[4] = {0, 0, 64, 64};
        // The scene keeps its own copy of the viewport; it and GL's are set to the same 64 × 64 so
        // that they agree on where the centre is.
        std::copy(std::begin(viewport), std::end(viewport), scene->viewportRect);
        glViewport(0, 0, 64, 64);
    }

    // A unit box of half side 1 at the stored position.
    cObj& Place(int slot, cVertex position)
    {
        // The position is the stored one, so z is taken as it is and not negated as SetPosition
        // would.
        return PlaceObject(*scene, slot, {BoxMesh({-1, -1, -1}, {1, 1, 1})}, position);
    }
};

TEST_F(BoundsGL, ModelMatrixMatchesTheGLStack)
{
    btSphereShape shape(1);
    btRigidBody body(0, nullptr, &shape);
    // The angles include negative ones and ones past 180 degrees, and three different values at a
    // time, so a wrong order or sign cannot cancel out.
    const cVertex angles[] = {{0, 0, 0}, {90, 0, 0}, {0, -90, 0}, {30, 45, 60}, {-120, 10, 200}, {359, 181, -45}};
    const cVertex positions[] = {{0, 0, 0}, {1.5f, -2, 300}};
    for (bool withBody : {false, true})
        for (const cVertex& a : angles)
            for (const cVertex& p : positions) {
                glMatrixMode(GL_MODELVIEW);
                glLoadIdentity();
                // GL multiplies each call on the right, so the last rotation issued is the first
                // to act on a vertex and the translation acts last. The two branches are the two
                // orders the object must reproduce.
                glTranslatef(p.x, p.y, p.z);
                if (withBody) {
                    glRotatef(a.z, 0, 0, 1);
                    glRotatef(a.y, 0, 1, 0);
                    glRotatef(a.x, 1, 0, 0);
                } else {
                    glRotatef(a.x, 1, 0, 0);
                    glRotatef(a.y, 0, 1, 0);
                    glRotatef(a.z, 0, 0, 1);
                }
                float want[16];
                glGetFloatv(GL_MODELVIEW_MATRIX, want);
                cObj obj(scene.get());
                obj.rigidBody = withBody ? &body : nullptr;
                obj.position = p;
                obj.angle = a;
                obj.UpdateBoundBoxes();
                for (int i = 0; i < 16; ++i)
                    EXPECT_NEAR(obj.modelMatrix[i], want[i], 1e-5f)
                        << "element " << i << " angles " << Str(a) << (withBody ? " with body" : "");
                // The shared stack body is detached before the object is destroyed.
                obj.rigidBody = nullptr;
            }
}

// --- Normals ------------------------------------------------------------------------------------

TEST_F(Bounds, FaceNormalFollowsTheWinding)
{
    struct Case {
        int frontFace;
        cVertex want;
    };
    // Edges (3, 0, 0) and (0, 2, 0) have the cross product (0, 0, 6), which normalises to +z. Only
    // GL_CW turns it round; a value that is neither constant, here 2, counts as counter-clockwise.
    const Case cases[] = {{GL_CCW, {0, 0, 1}}, {GL_CW, {0, 0, -1}}, {2, {0, 0, 1}}};
    for (const Case& c : cases) {
        cObj obj(scene.get());
        Fill(obj, {{{{0, 0, 0}, {3, 0, 0}, {0, 2, 0}}, {{{0, 1, 2}}}, {}}});
        obj.frontFace = c.frontFace;
        obj.CalcNormals();
        const std::string what = "frontFace " + std::to_string(c.frontFace);
        ExpectNear(obj.subs[0].materials[0].faceNormals[0], c.want, 1e-6f, what);
        for (int v = 0; v < 3; ++v) ExpectNear(obj.subs[0].normals[v], c.want, 1e-6f, what + " vertex");
    }
}

TEST_F(Bounds, SetCullFlipsEveryFaceNormal)
{
    cObj obj(scene.get());
    // The second triangle runs 0, 3, 1, so its edges are (0, 0, 1) and (1, 0, 0) and its normal is
    // +y. Two different directions show that the flip is applied face by face.
    Fill(obj, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{{0, 1, 2}, {0, 3, 1}}}, {}}});
    obj.CalcNormals();
    ExpectNear(obj.subs[0].materials[0].faceNormals[0], {0, 0, 1}, 1e-6f, "CCW face 0");
    ExpectNear(obj.subs[0].materials[0].faceNormals[1], {0, 1, 0}, 1e-6f, "CCW face 1");
    // SetCull has to recompute the normals itself; the test does not call CalcNormals again.
    obj.SetCull(1);
    ExpectNear(obj.subs[0].materials[0].faceNormals[0], {0, 0, -1}, 1e-6f, "CW face 0");
    ExpectNear(obj.subs[0].materials[0].faceNormals[1], {0, -1, 0}, 1e-6f, "CW face 1");
}

TEST_F(Bounds, VertexNormalIsTheMeanOfItsFaces)
{
    // Triangle 0 faces +z, triangle 1 (another material) faces +x; vertex 4 is unused; the last
    // triangle is degenerate and uses vertex 5 twice.
    cObj obj(scene.get());
    Fill(obj, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}, {2, 0, 0}, {3, 0, 0}},
                {{{0, 1, 2}, {5, 5, 6}}, {{0, 2, 3}}},
                {}}});
    obj.CalcNormals();
    const cSubObj& sub = obj.subs[0];
    // The mean of (0, 0, 1) and (1, 0, 0) is not normalised again, so its length is about 0.71.
    // Faces are gathered across the materials of the sub-object.
    ExpectNear(sub.normals[0], {0.5f, 0, 0.5f}, 1e-6f, "vertex 0 shared by both faces");
    ExpectNear(sub.normals[1], {0, 0, 1}, 1e-6f, "vertex 1");
    ExpectNear(sub.normals[2], {0.5f, 0, 0.5f}, 1e-6f, "vertex 2 shared by both faces");
    ExpectNear(sub.normals[3], {1, 0, 0}, 1e-6f, "vertex 3");
    // No face uses the vertex, so its sum is zero divided by a count of zero, which is NaN.
    EXPECT_TRUE(IsNaN(sub.normals[4])) << "unused vertex " << Str(sub.normals[4]);
    // Parallel edges have a zero cross product. The face must keep the zero vector and not divide
    // by its length, or NaN would spread to its vertices.
    ExpectNear(sub.materials[0].faceNormals[1], {0, 0, 0}, 0, "zero-area face");
    ExpectNear(sub.normals[5], {0, 0, 0}, 0, "vertex of the zero-area face");
}

TEST_F(Bounds, RepeatedVertexCountsItsTriangleOnce)
{
    // Vertex 0 is used by a +z face and twice by a zero-area face: (0, 0, 1) / 2, not / 3.
    cObj obj(scene.get());
    Fill(obj, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, {0, 0, 1}}}, {}}});
    obj.CalcNormals();
    ExpectNear(obj.subs[0].normals[0], {0, 0, 0.5f}, 1e-6f, "vertex 0");
    // Vertex 1 is also in the zero-area face, which adds nothing to the sum but still counts, so
    // the normal is halved. Vertex 2 is in the first face alone and keeps length 1.
    ExpectNear(obj.subs[0].normals[1], {0, 0, 0.5f}, 1e-6f, "vertex 1");
    ExpectNear(obj.subs[0].normals[2], {0, 0, 1}, 1e-6f, "vertex 2");
}

TEST_F(Bounds, TriangleIndexOutsideTheVerticesIsLeftOut)
{
    cObj obj(scene.get());
    // The vertices are 0 to 2, so 9 and 65535 both point past the end, once as the last corner and
    // once as the first. Such a triangle is dropped whole, including its valid corners.
    Fill(obj, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, {0, 1, 9}, {65535, 2, 1}}}, {}}});
    // With this flag CalcNormals also builds the tangent arrays, which takes the bad indices
    // through that code too.
    obj.normalMapped = true;
    obj.CalcNormals();
    const cMat& mat = obj.subs[0].materials[0];
    ExpectNear(mat.faceNormals[1], {0, 0, 0}, 0, "face with index 9");
    ExpectNear(mat.faceNormals[2], {0, 0, 0}, 0, "face with index 65535");
    // Vertex 0 also appears in the triangle with index 9. Had that one been counted, the normal
    // would be shorter than 1.
    ExpectNear(obj.subs[0].normals[0], {0, 0, 1}, 1e-6f, "vertex 0 counts only the sound face");
    ASSERT_NE(mat.tangents, nullptr);
    // Corners 3 to 8 belong to triangles 1 and 2. They still have entries, left at zero, so that
    // the numbering by triangle holds.
    for (int k = 3; k < 9; ++k) {
        ExpectNear(mat.tangents[k], {0, 0, 0}, 0, "tangent of a bad corner");
        ExpectNear(mat.binormals[k], {0, 0, 0}, 0, "binormal of a bad corner");
    }
}

TEST_F(Bounds, FastNormalOverwritesItsInputs)
{
    struct Case {
        cVertex a, b, c, want;
    };
    // In the second case the edges are (0, 0, 2) and (0, 3, 0), with the cross product (−6, 0, 0),
    // hence −x. The third has its points on one line and gives zero, not NaN.
    const Case cases[] = {
        {{0, 0, 0}, {2, 0, 0}, {0, 5, 0}, {0, 0, 1}},
        {{1, 1, 1}, {1, 1, 3}, {1, 4, 1}, {-1, 0, 0}},
        {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        cObj obj(scene.get());
        // The case is const and FastNormal writes through its references, so it works on copies.
        // The start value 9 in out would show a result that was not written.
        cVertex a = c.a, b = c.b, v = c.c, out = {9, 9, 9};
        obj.FastNormal(a, b, v, out);
        const std::string what = "triangle " + Str(c.a) + Str(c.b) + Str(c.c);
        // The normal ends up in all four arguments: a caller that still needs its corner points
        // must copy them first.
        for (const cVertex* p : {&out, &a, &b, &v}) ExpectNear(*p, c.want, 1e-6f, what);
    }
}

// --- Tangent space ------------------------------------------------------------------------------

TEST_F(Bounds, TangentSpaceOfATexturedQuad)
{
    // Quad in the xy plane, two triangles counter-clockwise from +z.
    const std::vector<cVertex> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // The expected tangent and binormal hold for all six corners, as the quad is flat and its
    // coordinates are laid evenly over it.
    struct Case {
        const char* name;
        std::vector<cTex> uvs;
        int frontFace;
        cVertex tangent, binormal;
    };
    // The tangent points where u grows and the binormal where v grows. In the second pair u falls
    // from 1 to 0 as x rises, so the tangent is −x. Winding turns the face normal but must leave
    // both of these alone, which is why each layout is run both ways.
    const Case cases[] = {
        {"u along x, CCW", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, GL_CCW, {1, 0, 0}, {0, 1, 0}},
        {"u along x, CW", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, GL_CW, {1, 0, 0}, {0, 1, 0}},
        {"u against x, CCW", {{1, 0}, {0, 0}, {0, 1}, {1, 1}}, GL_CCW, {-1, 0, 0}, {0, 1, 0}},
        {"u against x, CW", {{1, 0}, {0, 0}, {0, 1}, {1, 1}}, GL_CW, {-1, 0, 0}, {0, 1, 0}},
        {"u along y, v along x, CCW", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, GL_CCW, {0, 1, 0}, {1, 0, 0}},
        {"u along y, v along x, CW", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, GL_CW, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        cObj obj(scene.get());
        Fill(obj, {{quad, {{{0, 1, 2}, {0, 2, 3}}}, c.uvs}});
        obj.frontFace = c.frontFace;
        obj.normalMapped = true;
        obj.CalcNormals();
        const cMat& mat = obj.subs[0].materials[0];
        ASSERT_NE(mat.tangents, nullptr) << c.name;
        ASSERT_NE(mat.binormals, nullptr) << c.name;
        // Tangents are stored per triangle corner, not per vertex, so two triangles give 2 × 3 = 6
        // entries even though the quad has four vertices.
        for (int k = 0; k < 6; ++k) {
            ExpectNear(mat.tangents[k], c.tangent, 1e-6f, std::string(c.name) + " tangent " + std::to_string(k));
            ExpectNear(mat.binormals[k], c.binormal, 1e-6f, std::string(c.name) + " binormal " + std::to_string(k));
        }
    }
}

TEST_F(Bounds, TangentSpaceOnlyForNormalMappedObjectsWithDot3)
{
    struct Case {
        bool dot3, normalMapped, built;
    };
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const Case& c : cases) {
        // The flag is set by hand to cover both values without a context. The other tangent tests
        // leave it alone and so depend on it being on in a new scene.
        scene->dot3Enabled = c.dot3;
        cObj obj(scene.get());
        Fill(obj, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}}, {{0, 0}, {1, 0}, {0, 1}}}});
        obj.normalMapped = c.normalMapped;
        obj.CalcNormals();
        // Both ways in are called, so neither may build the arrays unless the scene flag and the
        // object flag are both set.
        obj.CalcNormalMaps();
        EXPECT_EQ(obj.subs[0].materials[0].tangents != nullptr, c.built)
            << "dot3 " << c.dot3 << " mapped " << c.normalMapped;
        EXPECT_EQ(obj.subs[0].materials[0].binormals != nullptr, c.built)
            << "dot3 " << c.dot3 << " mapped " << c.normalMapped;
    }
}

TEST_F(Bounds, TangentSpaceSkipsCornersWithoutTextureCoordinates)
{
    cObj obj(scene.get());
    // Vertex 3 has no coordinate because only three are given for four vertices. The second
    // triangle uses it as its middle corner.
    Fill(obj, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{{0, 1, 2}, {1, 3, 2}}}, {{0, 0}, {1, 0}, {0, 1}}}});
    obj.normalMapped = true;
    obj.CalcNormalMaps();
    obj.CalcNormalMaps();  // a second build replaces the arrays
    const cMat& mat = obj.subs[0].materials[0];
    ExpectNear(mat.tangents[0], {1, 0, 0}, 1e-6f, "sound corner");
    // The tangent needs the coordinates of three corners, so one missing corner leaves the whole
    // triangle at zero, although vertices 1 and 2 have coordinates.
    for (int k = 3; k < 6; ++k) ExpectNear(mat.tangents[k], {0, 0, 0}, 0, "corner past uvCount");
}

// --- Centre -------------------------------------------------------------------------------------

TEST_F(Bounds, CalcCenterOfTheTruncatedBox)
{
    struct Case {
        std::vector<cVertex> vertices;
        cVertex want;
    };
    // The centre is that of the box after truncation: −1.5 and 2.7 become −1 and 2, with the
    // middle 0.5, where the exact vertices would give 0.6.
    const Case cases[] = {
        {{{-1.5f, 0, 0}, {2.7f, 0, 0}}, {0.5f, 0, 0}},
        {{{-4, -6, 1}, {2, 2, 3}}, {-1, -2, 2}},
        {{{3, 5, 7}, {3, 9, 7}}, {0, 7, 0}},  // an axis without extent gives 0
    };
    for (const Case& c : cases) {
        cObj obj(scene.get());
        Fill(obj, {{c.vertices, {}, {}}});
        obj.CreateBoundBoxes();
        ExpectNear(obj.CalcCenter(), c.want, 0, "box of " + Str(c.vertices[0]) + Str(c.vertices[1]));
    }
    cObj empty(scene.get());
    empty.CreateBoundBoxes();
    // The inverted limits 65535 and −65535 must yield 0, so centring an object without geometry
    // has nothing to shift.
    ExpectNear(empty.CalcCenter(), {0, 0, 0}, 0, "empty box");
}

TEST_F(Bounds, CenterMovesTheVerticesAndRebuilds)
{
    cObj obj(scene.get());
    // The truncated box runs from (−1, −4, 1) to (2, 2, 3), so its centre is (0.5, −1, 2), and
    // this is what gets subtracted from the vertices.
    Fill(obj, {{{{-1.5f, -4, 1}, {2.7f, 2, 3}, {0, 0, 1}}, {{{0, 1, 2}}}, {}}});
    obj.CreateBoundBoxes();
    obj.SetPosition(7, 0, 0);
    // Cleared because the steps before may have set it; the check below then shows that Center
    // sets it itself.
    obj.moved = false;
    obj.Center();
    const cSubObj& sub = obj.subs[0];
    ExpectNear(sub.vertices[0], {-2, -3, -1}, 1e-6f, "vertex 0");
    // The x value is 2.7 − 0.5 = 2.2. It is not the mirror of −2 because the centre came from the
    // truncated box.
    ExpectNear(sub.vertices[1], {2.2f, 3, 1}, 1e-6f, "vertex 1");
    ExpectBox(obj.localBox, {-2, -3, -1}, {2, 3, 1}, "local box");
    // Local corner 1 is now (2, 3, 1), and the unchanged position 7 on x takes it to (9, 3, 1).
    // The world boxes are thus rebuilt too.
    ExpectNear(obj.worldBox.v[1], {9, 3, 1}, 0, "world corner 1 keeps the position");
    EXPECT_TRUE(obj.moved);
    EXPECT_FALSE(IsNaN(sub.normals[0]));
}

// --- Frustum planes -----------------------------------------------------------------------------

struct PlaneCase {
    const char* name;
    // Both matrices are listed by columns, as glLoadMatrixd takes them, so a translation stands in
    // elements 12 to 14.
    double projection[16];
    double modelview[16];
    // One plane (a, b, c, d) per row, in the order right, left, bottom, top, far, near. A point is
    // inside a plane when a·x + b·y + c·z + d is above 0.
    float want[6][4];
};

// A plane is the w row of P · M minus or plus its x, y or z row, without normalising. In the third
// case the x row is (2, 0, 0, 2) and the w row (0, 0, 0, 1), so right is (−2, 0, 0, −1) and left
// (2, 0, 0, 3). Multiplying in the other order would make right (−2, 0, 0, 0), which is how this
// case catches a swap.
const PlaneCase kPlaneCases[] = {
    {"identity",
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
     {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}}},
    {"view moved back by 5",
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1},
     {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 6}, {0, 0, 1, -4}}},
    {"P scales x by 2 after M moves x by 1",
     {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1},
     {{-2, 0, 0, -1}, {2, 0, 0, 3}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}}},
    // Perspective of 90 degrees, aspect 1, near 1, far 3: z row (0, 0, -2, -3), w row (0, 0, -1, 0).
    {"perspective",
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0},
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
     {{-1, 0, -1, 0}, {1, 0, -1, 0}, {0, 1, -1, 0}, {0, -1, -1, 0}, {0, 0, 1, 3}, {0, 0, -3, -3}}},
};

// The arrays are passed by reference, so their 6 × 4 size is checked at compile time.
void ExpectPlanes(const float (&got)[6][4], const float (&want)[6][4], const std::string& what)
{
    const char* names[6] = {"right", "left", "bottom", "top", "far", "near"};
    for (int p = 0; p < 6; ++p)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[p][i], want[p][i], 1e-6f) << what << " plane " << names[p] << " [" << i << "]";
}

TEST(FrustumPlanes, FromKnownMatrices)
{
    for (const PlaneCase& c : kPlaneCases) {
        float planes[6][4];
        frustum::PlanesFrom(c.projection, c.modelview, planes);
        ExpectPlanes(planes, c.want, c.name);
    }
}

TEST_F(BoundsGL, StoreFOVReadsTheGLMatrices)
{
    for (const PlaneCase& c : kPlaneCases) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(c.projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(c.modelview);
        // The same table as above, but the matrices make the trip through GL, so this also covers
        // how they are read back and laid out.
        scene->StoreFOV();
        ExpectPlanes(scene->frustumPlanes, c.want, c.name);
    }
}

TEST_F(Bounds, StoreFOVWithoutContextKeepsThePlanes)
{
    // Known planes go in first; without them an untouched array could not be told from one that
    // was overwritten.
    IdentityFrustum();
    scene->StoreFOV();
    ExpectPlanes(scene->frustumPlanes, kPlaneCases[0].want, "after StoreFOV without a context");
}

TEST_F(Bounds, PointTest)
{
    IdentityFrustum();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        cVertex p;
        bool inside;
    };
    // A point must be strictly inside all six planes: 0.99 passes, exactly 1 does not. A NaN
    // coordinate fails because no comparison with it is true.
    const Case cases[] = {
        {{0, 0, 0}, true},    {{0.99f, -0.99f, 0.5f}, true},
        {{1, 0, 0}, false},   {{-1, 0, 0}, false},
        {{0, 1, 0}, false},   {{0, 0, -1}, false},
        {{0, 0, 1}, false},   {{0, 0, 1.5f}, false},
        {{nan, 0, 0}, false}, {{-0.5f, 0.5f, -0.999f}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(scene->FOV_PointTest(c.p), c.inside) << Str(c.p);
}

TEST_F(Bounds, TriangleTest)
{
    IdentityFrustum();
    struct Case {
        const char* name;
        cVertex a, b, c;
        bool passes;
    };
    // A triangle is rejected only when its three points are on or beyond one and the same plane.
    // The second case has its points past the right, left and top planes in turn, so no single
    // plane rules it out and it passes. Passing therefore means it may be in view.
    const Case cases[] = {
        {"inside", {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, true},
        {"outside different planes", {2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, true},
        {"all beyond the right plane", {2, 0, 0}, {3, 1, 0}, {1, -5, 0.5f}, false},
        {"all on the top plane", {0, 1, 0}, {0.5f, 1, 0}, {-0.5f, 1, 0.5f}, false},
        {"all behind the near plane", {0, 0, -2}, {1, 1, -3}, {-1, 0, -1.5f}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(scene->FOV_TriangleTest(c.a, c.b, c.c), c.passes) << c.name;
}

TEST_F(Bounds, BoxTest)
{
    IdentityFrustum();
    struct Case {
        const char* name;
        cVertex lo, hi;
        bool passes;
    };
    // The rule is the same with eight corners: touching a plane from outside is out, straddling it
    // is in. The box around the whole view has no corner inside and still passes, since no plane
    // has all corners beyond it. The inverted empty box passes for the same reason.
    const Case cases[] = {
        {"inside", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
        {"straddles the right plane", {0.5f, 0, 0}, {1.5f, 0.5f, 0.5f}, true},
        {"wholly beyond the right plane", {1.5f, 0, 0}, {2, 0.5f, 0.5f}, false},
        {"touching the right plane from outside", {1, 0, 0}, {2, 0.5f, 0.5f}, false},
        {"around the whole view", {-5, -5, -5}, {5, 5, 5}, true},
        {"beyond the far plane", {0, 0, 2}, {0.5f, 0.5f, 3}, false},
        {"outside two planes but none wholly", {0.5f, 0.5f, 0}, {3, 3, 0.5f}, true},
        {"empty box", {65535, 65535, 65535}, {-65535, -65535, -65535}, true},
    };
    cObj obj(scene.get());
    for (const Case& c : cases) {
        EXPECT_EQ(obj.BBoxTest(Box(c.lo, c.hi)), c.passes) << c.name;
    }
}

// --- Visibility ---------------------------------------------------------------------------------

TEST_F(Bounds, VisibilityOfMovedObjects)
{
    // Looking down -z through a 90-degree perspective, near 1, far 3 (see the plane table).
    frustum::PlanesFrom(kPlaneCases[3].projection, kPlaneCases[3].modelview, scene->frustumPlanes);
    // The second sub-object is 20 units off to the right, so the two can be in view separately.
    cObj& obj = Place(0, {BoxMesh({-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}), BoxMesh({20, 0, 0}, {21, 1, 1})});
    struct Step {
        const char* name;
        cVertex position;  // as given to SetPosition: z is stored negated
        bool test;
        int visible, sub0, sub1;
    };
    // The steps share one object and their order matters. When the object box is out of view the
    // test stops there and leaves the sub-object flags as they were, so steps two and three still
    // show 1 and 0 from step one. With the test switched off everything is marked visible, even
    // behind the camera.
    const Step steps[] = {
        {"in front", {0, 0, 2}, true, 1, 1, 0},
        {"behind the camera", {0, 0, -2}, true, 0, 1, 0},
        {"far to the right keeps the sub flags", {50, 0, 2}, true, 0, 1, 0},
        {"second sub-object in view", {-20, 0, 2}, true, 1, 0, 1},
        {"test off", {0, 0, -2}, false, 1, 1, 1},
    };
    for (const Step& s : steps) {
        obj.SetTest(s.test);
        // Given z = 2, the object is stored at −2, between the near distance 1 and the far
        // distance 3. The call also moves the world boxes that VisibilityTest reads.
        obj.SetPosition(s.position.x, s.position.y, s.position.z);
        obj.VisibilityTest();
        EXPECT_EQ(obj.visible, s.visible) << s.name;
        EXPECT_EQ(obj.subs[0].visible, s.sub0) << s.name;
        EXPECT_EQ(obj.subs[1].visible, s.sub1) << s.name;
    }
}

// --- Detect -------------------------------------------------------------------------------------

TEST_F(BoundsGL, DetectPicksTheBoxHoldingThePointUnderTheCentre)
{
    struct Obj {
        cVertex position;
        bool active;
        int visible;
    };
    struct Case {
        const char* name;
        bool drawQuad;             // a quad at NDC z 0.5 over the centre, else the cleared depth 1
        std::vector<Obj> objects;  // slot order; a negative visible leaves the slot empty
        int want;
    };
    // With identity matrices the cleared depth 1 under the centre is the point (0, 0, 1), and the
    // quad gives (0, 0, 0.5). Boxes are widened by 1: at x = 1.9 a box starts at 0.9, widened
    // −0.1, and holds x = 0, while at 2.1 it starts at 0.1 and does not. The last two boxes are
    // placed so that taking depth 1 instead of the quad's would reverse the result.
    const Case cases[] = {
        {"box around the far point", false, {{{0, 0, 0}, true, 1}}, 0},
        {"background only", false, {{{0, 0, -5}, true, 1}}, -1},
        {"widened by one unit", false, {{{1.9f, 0, 0}, true, 1}}, 0},
        {"just beyond the widening", false, {{{2.1f, 0, 0}, true, 1}}, -1},
        {"first of two", false, {{{0, 0, 0}, true, 1}, {{0, 0, 0}, true, 1}}, 0},
        {"inactive skipped", false, {{{0, 0, 0}, false, 1}, {{0, 0, 0}, true, 1}}, 1},
        {"invisible skipped", false, {{{0, 0, 0}, true, 0}, {{0, 0, 0}, true, 1}}, 1},
        {"empty slot skipped", false, {{{0, 0, 0}, true, -1}, {{0, 0, 0}, true, 1}}, 1},
        {"depth of the drawn quad", true, {{{0, 0, -1.2f}, true, 1}}, 0},
        {"box behind the drawn quad", true, {{{0, 0, 2.7f}, true, 1}}, -1},
    };
    for (const Case& c : cases) {
        // The slots must be emptied between cases, because placing an object does not release the
        // one before.
        scene->CleanUp();
        for (size_t i = 0; i < c.objects.size(); ++i) {
            if (c.objects[i].visible < 0) continue;
            cObj& obj = Place(static_cast<int>(i), c.objects[i].position);
            // Placing turns both flags on, so the values of the case are written afterwards.
            obj.active = c.objects[i].active;
            obj.visible = static_cast<int16_t>(c.objects[i].visible);
        }
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearDepth(1);
        // Cleared for each case, as a quad drawn by an earlier one would still be in the depth
        // buffer.
        glClear(GL_DEPTH_BUFFER_BIT);
        if (c.drawQuad) {
            // GL writes depth only while the depth test is enabled, so this is needed for the quad
            // to be picked up at all. Culling is turned off so that its winding does not matter.
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glDisable(GL_CULL_FACE);
            glBegin(GL_QUADS);
            glVertex3f(-0.5f, -0.5f, 0.5f);
            glVertex3f(0.5f, -0.5f, 0.5f);
            glVertex3f(0.5f, 0.5f, 0.5f);
            glVertex3f(-0.5f, 0.5f, 0.5f);
            glEnd();
        }
        EXPECT_EQ(scene->Detect(), c.want) << c.name;
    }
}

TEST_F(Bounds, DetectWithoutContextFindsNothing)
{
    // The box is large enough to hold any point near the view, so −1 comes from the missing depth
    // buffer and not from a miss.
    Place(0, {BoxMesh({-100, -100, -100}, {100, 100, 100})});
    EXPECT_EQ(scene->Detect(), -1);
}

// --- Camera collision ---------------------------------------------------------------------------

struct CollisionCase {
    const char* name;
    cVertex lo, hi;  // the wall's local box, at the origin
    cVertex angle;   // stored angle of the wall
    // Both are positions in the world. The scene takes the camera position with its signs
    // reversed, and the test converts them.
    cVertex previousEye, currentEye;
    int want;
    cVertex wantEye;  // the eye after the test
};

// The box is widened by 1 before the eye is tested: a wall up to x = 1 stops an eye at 1.5, but
// not at 2 or 2.5. The axis that returns is the one on which the previous eye was outside. Outside
// on two axes still reports a contact but moves nothing, and a previous eye already inside reports
// none. The wall turned by 45 degrees reaches √2, widened about 2.41, so it catches 2.2, which the
// unturned one would miss.
const CollisionCase kCollisionCases[] = {
    {"into a wall across x: only x returns",
     {-1, -10, -10},
     {1, 10, 10},
     {0, 0, 0},
     {3, 0, 0},
     {1.5f, 0.5f, 0.2f},
     1,
     {3, 0.5f, 0.2f}},
    {"onto a floor across y: only y returns",
     {-10, -1, -10},
     {10, 1, 10},
     {0, 0, 0},
     {0, 3, 0},
     {0.5f, 1.5f, 0.2f},
     1,
     {0.5f, 3, 0.2f}},
    {"into a wall across z: only z returns",
     {-10, -10, -1},
     {10, 10, 1},
     {0, 0, 0},
     {0, 0, 3},
     {0.5f, 0.5f, 1.5f},
     1,
     {0.5f, 0.5f, 3}},
    {"outside along y and z restores nothing",
     {-1, -10, -10},
     {1, 10, 10},
     {0, 0, 0},
     {0, 15, 15},
     {0.5f, 5, 5},
     1,
     {0.5f, 5, 5}},
    {"outside along x and y restores nothing",
     {-1, -10, -10},
     {1, 10, 10},
     {0, 0, 0},
     {3, 15, 0},
     {1.5f, 5, 0},
     1,
     {1.5f, 5, 0}},
    {"outside along x and z restores nothing",
     {-10, -10, -1},
     {10, 10, 1},
     {0, 0, 0},
     {15, 0, 3},
     {5, 0.5f, 0.5f},
     1,
     {5, 0.5f, 0.5f}},
    {"eye outside the widened box", {-1, -10, -10}, {1, 10, 10}, {0, 0, 0}, {3, 0, 0}, {2.5f, 0, 0}, 0, {2.5f, 0, 0}},
    {"eye on the widened face", {-1, -10, -10}, {1, 10, 10}, {0, 0, 0}, {3, 0, 0}, {2, 0, 0}, 0, {2, 0, 0}},
    {"already inside the box: the move goes through",
     {-5, -5, -5},
     {5, 5, 5},
     {0, 0, 0},
     {0, 0, 0},
     {1, 1, 1},
     0,
     {1, 1, 1}},
    {"rotated box uses the extremes of its corners",
     {-1, -1, -1},
     {1, 1, 1},
     {0, 45, 0},
     {5, 0, 0},
     {2.2f, 0, 0},
     1,
     {5, 0, 0}},
};

// Turns an eye position into the camera position the scene keeps, and back again, since negating
// twice changes nothing.
cVertex Stored(const cVertex& eye)
{
    return {-eye.x, -eye.y, -eye.z};
}

TEST_F(Bounds, CollisionTable)
{
    for (const CollisionCase& c : kCollisionCases) {
        scene->CleanUp();
        cObj& wall = Place(0, {BoxMesh(c.lo, c.hi)});
        wall.angle = c.angle;
        // The angle was written after the wall was placed, so the world boxes have to be rebuilt
        // to include it.
        wall.UpdateBoundBoxes();
        cVertex current = Stored(c.currentEye);
        const cVertex previous = Stored(c.previousEye);
        // The skip index −1 matches no slot, so every object is tested. The current position is
        // passed by reference and corrected in place.
        EXPECT_EQ(scene->CollisionTest(-1, current, previous), c.want) << c.name;
        ExpectNear(current, Stored(c.wantEye), 0, c.name);
    }
}

TEST_F(Bounds, CollisionSkipsWhatIsNotThere)
{
    // Wall and eye are those of the first row of the collision table, which does report a contact.
    // Each case changes one condition, so a result of 0 can only come from that condition.
    struct Case {
        const char* name;
        int skip;
        bool active;
        int visible, subVisible;
        bool emptySubs;
    };
    const Case cases[] = {
        {"skipped slot", 1, true, 1, 1, false},        {"inactive", -1, false, 1, 1, false},
        {"object not visible", -1, true, 0, 1, false}, {"sub-object not visible", -1, true, 1, 0, false},
        {"no sub-objects", -1, true, 1, 1, true},
    };
    for (const Case& c : cases) {
        scene->CleanUp();
        // Slot 0 stays empty; the wall sits in slot 1.
        cObj& wall = Place(1, {BoxMesh({-1, -10, -10}, {1, 10, 10})});
        wall.active = c.active;
        wall.visible = static_cast<int16_t>(c.visible);
        wall.subs[0].visible = static_cast<int16_t>(c.subVisible);
        if (c.emptySubs) wall.subCount = 0;
        cVertex current = Stored({1.5f, 0.5f, 0.2f});
        const cVertex previous = Stored({3, 0, 0});
        EXPECT_EQ(scene->CollisionTest(c.skip, current, previous), 0) << c.name;
        // A skipped wall must also leave the position alone, not just report 0.
        ExpectNear(current, Stored({1.5f, 0.5f, 0.2f}), 0, c.name);
        // The array still holds one sub-object, so the count is put back before CleanUp takes the
        // object.
        if (c.emptySubs) wall.subCount = 1;
    }
}

TEST_F(Bounds, CollisionStopsAtTheFirstContact)
{
    // The eye is inside both boxes; seen from the previous position the wall blocks x, the floor y.
    Place(0, {BoxMesh({-1, -10, -10}, {1, 10, 10})});
    // Seen from (3, 3, 0), each box is blocked on a different axis, so the corrected coordinate
    // tells which of the two was hit.
    Place(1, {BoxMesh({-10, -1, -10}, {10, 1, 10})});
    const cVertex previous = Stored({3, 3, 0});
    cVertex current = Stored({1.5f, 0.5f, 0.2f});
    EXPECT_EQ(scene->CollisionTest(-1, current, previous), 1);
    // Only x is back at 3. The y value stays 0.5, which shows that the floor in slot 1 was not
    // tested after the first contact.
    ExpectNear(current, Stored({3, 0.5f, 0.2f}), 0, "the wall in slot 0");
    // The first call changed the position, so it is set again before the second.
    current = Stored({1.5f, 0.5f, 0.2f});
    EXPECT_EQ(scene->CollisionTest(0, current, previous), 1);
    ExpectNear(current, Stored({1.5f, 3, 0.2f}), 0, "the floor once the wall is skipped");
}

}  // namespace
