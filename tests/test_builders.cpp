// The procedural builders: grid layout and cell rule, cube faces, the empty structure and their limits.
#include <gtest/gtest.h>

#include <FreeImage.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/GLSceneTest.h"
#include "tests/support/Geometry.h"
#include "tests/support/SceneCounts.h"
#include "tests/support/TempBundle.h"

namespace {

// Compares exactly, since white is stored as 1 in each channel and no arithmetic comes between.
// The channels are separate EXPECT checks, so one wrong colour reports all its wrong channels,
// labelled with what.
void ExpectWhite(const cColor& c, const std::string& what)
{
    EXPECT_EQ(c.red, 1) << what;
    EXPECT_EQ(c.green, 1) << what;
    EXPECT_EQ(c.blue, 1) << what;
    EXPECT_EQ(c.alpha, 1) << what;
}

// The record invariants every builder keeps: indices below vertexCount, a normal and a texture
// coordinate per vertex, one face normal per triangle.
void ExpectSound(const cObj& obj)
{
    // An object with subCount 0 passes with nothing checked, so a test that needs geometry has to
    // check subCount itself.
    for (int s = 0; s < obj.subCount; ++s) {
        const cSubObj& sub = obj.subs[s];
        // A failed ASSERT leaves only this helper. The calling test carries on, so it must not
        // take a return from here as proof that the arrays exist.
        ASSERT_NE(sub.vertices, nullptr);
        ASSERT_NE(sub.normals, nullptr);
        ASSERT_NE(sub.uvs, nullptr);
        EXPECT_EQ(sub.uvCount, sub.vertexCount) << "sub " << s;
        for (int m = 0; m < sub.materialCount; ++m) {
            const cMat& mat = sub.materials[m];
            ASSERT_NE(mat.triangles, nullptr);
            ASSERT_NE(mat.faceNormals, nullptr);
            // The inner check is an ASSERT so that a broken table stops at its first bad index. A
            // grid with 256 vertices a side has 130050 triangles, and 390150 failure messages
            // would be of no use.
            for (int i = 0; i < 3 * mat.triCount; ++i)
                ASSERT_LT(mat.triangles[i], sub.vertexCount) << "sub " << s << " index " << i;
        }
    }
}

// Gives each test a fresh scene with one object already in its table. The tests on this fixture
// pass nullptr as the texture name; named textures are covered by BuildersGL further down.
class Builders : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<cScene>(nullptr, nullptr, bundle.App().c_str());
        host = new cObj(scene.get());
        // The table is filled by hand, and objCount has to be set with it. With slot 0 taken, the
        // first object a builder adds lands in slot 1, which the tests rely on.
        scene->objSlots[0] = host;
        scene->objCount = 1;
    }

    // Declared before scene, so it is destroyed after it: the scene was given a path from this
    // bundle and must go first.
    TempBundle bundle{"builders"};
    std::unique_ptr<cScene> scene;
    cObj* host = nullptr;  // the object the builders are called on, in slot 0
};

// --- Grid ---------------------------------------------------------------------------------------

TEST_F(Builders, GridOfThreeByThree)
{
    // The first two arguments are half sizes and the third is the number of vertices along a side,
    // not the number of cells. This grid spans -1 to 1 with 3 vertices a side.
    const int slot = host->BuildGrid(1, 1, 3, nullptr);
    ASSERT_EQ(slot, 1);
    EXPECT_EQ(scene->objCount, 2);
    const cObj& grid = *scene->objSlots[slot];
    EXPECT_EQ(host->subCount, 0) << "the host only lends its scene";
    ASSERT_EQ(grid.subCount, 1);
    ExpectSound(grid);
    const cSubObj& sub = grid.subs[0];
    ASSERT_EQ(sub.vertexCount, 9);
    // Vertices run row by row from the lowest x and y, so v % 3 is the column and v / 3 the row.
    // Vertex 5 is column 2, row 1, at (1, 0, 0).
    for (int v = 0; v < 9; ++v)
        ExpectNear(sub.vertices[v], {-1.0f + v % 3, -1.0f + v / 3, 0}, 0, "vertex " + std::to_string(v));
    EXPECT_EQ(sub.uvs[4].u, 0.5f);
    EXPECT_EQ(sub.uvs[4].v, 0.5f);
    ASSERT_EQ(sub.materialCount, 1);
    const cMat& mat = sub.materials[0];
    ASSERT_EQ(mat.triCount, 8);
    // Four cells, two triangles each, starting at vertices 0, 1, 3 and 4. Vertex 2 ends its row
    // and starts no cell.
    const uint16_t want[24] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 3, 4, 7, 3, 7, 6, 4, 5, 8, 4, 8, 7};
    for (int i = 0; i < 24; ++i) EXPECT_EQ(mat.triangles[i], want[i]) << "index " << i;
}

TEST_F(Builders, GridLayoutTable)
{
    struct Case {
        float a, b;
        int n;
    };
    // Covers a plain square, a step of 0.1 that a float cannot hold exactly, the smallest side,
    // unequal half sizes, and the largest side. At 256 the last index is 65535, the highest a
    // 16-bit index can name.
    const Case cases[] = {{1, 1, 3}, {0.5f, 0.5f, 11}, {2, 1, 2}, {3, 0.25f, 7}, {10, 10, 256}};
    for (const Case& c : cases) {
        const std::string what =
            "grid " + std::to_string(c.a) + " x " + std::to_string(c.b) + ", n " + std::to_string(c.n);
        const int slot = host->BuildGrid(c.a, c.b, c.n, nullptr);
        ASSERT_GT(slot, 0) << what;
        const cObj& grid = *scene->objSlots[slot];
        ExpectSound(grid);
        const cSubObj& sub = grid.subs[0];
        const int n = c.n;
        ASSERT_EQ(sub.vertexCount, n * n) << what;
        // n vertices leave n - 1 gaps over a width of 2a. For {3, 0.25, 7} the steps are 6 / 6 = 1
        // in x and 0.5 / 6, about 0.083, in y.
        const float stepX = 2 * c.a / (n - 1), stepY = 2 * c.b / (n - 1);
        for (int r = 0; r < n; ++r)
            for (int col = 0; col < n; ++col) {
                const int v = r * n + col;
                // The tolerance grows with the half size because float rounding grows with the
                // coordinate: 1e-5 for a = 1, 1e-4 for a = 10.
                ExpectNear(sub.vertices[v], {-c.a + col * stepX, -c.b + r * stepY, 0}, 1e-5f * c.a,
                           what + " vertex " + std::to_string(v));
                // The cast keeps this from being an integer division, which would give 0 for every
                // column but the last.
                EXPECT_NEAR(sub.uvs[v].u, col / float(n - 1), 1e-6f) << what << " vertex " << v;
                EXPECT_NEAR(sub.uvs[v].v, r / float(n - 1), 1e-6f) << what << " vertex " << v;
                ExpectNear(sub.normals[v], {0, 0, 1}, 1e-6f, what + " normal " + std::to_string(v));
            }
        // Inner vertices may be off by rounding, but the ends of the grid must hit the given half
        // sizes exactly, hence the tolerance of 0.
        ExpectNear(sub.vertices[n - 1], {c.a, -c.b, 0}, 0, what + " end of row 0");
        ExpectNear(sub.vertices[n * n - 1], {c.a, c.b, 0}, 0, what + " last vertex");
        const cMat& mat = sub.materials[0];
        ASSERT_EQ(mat.triCount, 2 * (n - 1) * (n - 1)) << what;
        int t = 0;
        for (int r = 0; r < n - 1; ++r)
            for (int col = 0; col < n - 1; ++col, t += 2) {
                // d is the corner of the cell with the lowest x and y. Both triangles start there
                // and share the diagonal to d + n + 1. With n = 3, row 1 and column 0 give d = 3
                // and the indices 3, 4, 7 and 3, 7, 6.
                const int d = r * n + col;
                const int want[6] = {d, d + 1, d + n + 1, d, d + n + 1, d + n};
                for (int k = 0; k < 6; ++k) ASSERT_EQ(mat.triangles[3 * t + k], want[k]) << what << " cell " << d;
                ExpectNear(mat.faceNormals[t], {0, 0, 1}, 1e-6f, what + " counter-clockwise from +z");
                ExpectNear(mat.faceNormals[t + 1], {0, 0, 1}, 1e-6f, what + " counter-clockwise from +z");
            }
        // Frees the slot again, so each case starts with only the host in the table.
        scene->DeleteObj(slot);
    }
}

TEST_F(Builders, GridObjectState)
{
    const int slot = host->BuildGrid(2.5f, 1.5f, 4, nullptr);
    ASSERT_GT(slot, 0);
    const cObj& grid = *scene->objSlots[slot];
    // A new grid starts inactive, while a new cube starts active; code that builds a grid has to
    // activate it to get the same state.
    EXPECT_FALSE(grid.active);
    EXPECT_TRUE(grid.moved);
    EXPECT_EQ(grid.frontFace, 2);
    EXPECT_EQ(grid.subs[0].visible, 0);
    EXPECT_EQ(grid.subs[0].blendMode, 0);
    EXPECT_STREQ(grid.subs[0].subName, "");
    const cMat& mat = grid.subs[0].materials[0];
    ExpectWhite(mat.ambient, "ambient");
    ExpectWhite(mat.diffuse, "diffuse");
    ExpectWhite(mat.specular, "specular");
    // 0 stands for no texture, which is what a null name gives.
    EXPECT_EQ(mat.texBase, 0);
    EXPECT_FALSE(mat.isTransparent);
    EXPECT_FALSE(grid.hasTransparency);
    // These arrays are not made by the builder, so code that reads them has to allow for null.
    EXPECT_EQ(mat.tangents, nullptr);
    EXPECT_EQ(mat.extendedLightmapCoords, nullptr);
    ExpectNear(grid.position, {0, 0, 0}, 0, "position");
    ExpectNear(grid.angle, {0, 0, 0}, 0, "angle");
    // Truncated to whole units: x -2..2, y -1..1, z 0.
    ExpectNear(grid.localBox.v[1], {2, 1, 0}, 0, "local corner 1");
    // In these boxes corner 1 holds the maximum and corner 7 the minimum. Truncation goes toward
    // zero, so -2.5 becomes -2 and not -3, and the box can be smaller than the grid.
    ExpectNear(grid.localBox.v[7], {-2, -1, 0}, 0, "local corner 7");
    // Position and angle are zero, so the world box has to equal the local one.
    ExpectNear(grid.worldBox.v[1], {2, 1, 0}, 0, "world corner 1");
}

TEST_F(Builders, GridOfElevenEndsExactlyAtTheEdge)
{
    const int slot = host->BuildGrid(0.5f, 0.5f, 11, nullptr);
    ASSERT_GT(slot, 0);
    const cSubObj& sub = scene->objSlots[slot]->subs[0];
    // The step is 1 / 10, which a float holds only approximately, so ten steps added up could miss
    // 0.5. Vertices 10 and 11 are the end of row 0 and the start of row 1; a column too many or
    // too few would shift both.
    EXPECT_EQ(sub.vertices[10].x, 0.5f);
    EXPECT_EQ(sub.vertices[11].x, -0.5f) << "vertex 11 starts the second row";
    EXPECT_GT(sub.vertices[11].y, sub.vertices[10].y);
}

TEST_F(Builders, GridRefusesSidesOutsideTwoTo256)
{
    // By the layout above, a side of 1 would divide by n - 1 = 0, and 257 would need 66049
    // vertices, more than 16-bit indices can reach. Squaring would hide the sign of -5, so the
    // side itself has to be checked.
    for (int n : {-5, 0, 1, 257, 1000}) {
        EXPECT_EQ(host->BuildGrid(1, 1, n, nullptr), -1) << "n " << n;
        // A refusal must leave no trace: neither the count nor the next slot may change.
        EXPECT_EQ(scene->objCount, 1) << "n " << n;
        EXPECT_EQ(scene->objSlots[1], nullptr) << "n " << n;
    }
}

TEST_F(Builders, FullTableBuildsNothing)
{
    // Starts at 1 because SetUp has put the host in slot 0.
    for (int i = 1; i < MAX_SLOTS; ++i) scene->objSlots[i] = new cObj(scene.get());
    scene->objCount = MAX_SLOTS;
    EXPECT_EQ(host->BuildGrid(1, 1, 3, nullptr), -1);
    EXPECT_EQ(host->BuildCube(1, nullptr), -1);
    EXPECT_EQ(scene->objCount, MAX_SLOTS);
    // Opens a hole in the middle of the table, so the next build has to find it instead of
    // appending at the end.
    scene->DeleteObj(7);
    EXPECT_EQ(host->BuildGrid(1, 1, 3, nullptr), 7) << "the first free slot";
    EXPECT_EQ(scene->objCount, MAX_SLOTS);
    EXPECT_EQ(scene->objSlots[7]->subCount, 1);
}

// --- Cube ---------------------------------------------------------------------------------------

TEST_F(Builders, CubeFaces)
{
    // The size is half an edge: 2 gives a cube from -2 to 2 on each axis.
    const int slot = host->BuildCube(2, nullptr);
    ASSERT_EQ(slot, 1);
    const cObj& cube = *scene->objSlots[slot];
    EXPECT_TRUE(cube.active);
    EXPECT_TRUE(cube.moved);
    EXPECT_EQ(cube.frontFace, 2);
    ASSERT_EQ(cube.subCount, 6);
    ExpectSound(cube);
    // Axis and sign of each face's plane, and the normal its winding gives: clockwise seen from
    // outside (inward) for every face but the top.
    struct Face {
        int axis;
        float sign;
        cVertex normal;
    };
    // Row f describes sub-object f, in the order +z, +x, -x, -z, +y, -y. The last two share the
    // normal +y: it points out of the cube at the top and into it at the bottom.
    const Face faces[6] = {{2, 1, {0, 0, -1}}, {0, 1, {-1, 0, 0}}, {0, -1, {1, 0, 0}},
                           {2, -1, {0, 0, 1}}, {1, 1, {0, 1, 0}},  {1, -1, {0, 1, 0}}};
    // One set of coordinates serves all six faces; v runs from 1 at the first two vertices to 0 at
    // the last two.
    const cTex uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int f = 0; f < 6; ++f) {
        const cSubObj& sub = cube.subs[f];
        const std::string what = "face " + std::to_string(f);
        ASSERT_EQ(sub.vertexCount, 4) << what;
        ASSERT_EQ(sub.materialCount, 1) << what;
        const cMat& mat = sub.materials[0];
        ASSERT_EQ(mat.triCount, 2) << what;
        const uint16_t want[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(mat.triangles[i], want[i]) << what;
        EXPECT_EQ(mat.texBase, 0) << what;
        ExpectWhite(mat.ambient, what + " ambient");
        for (int v = 0; v < 4; ++v) {
            const cVertex& p = sub.vertices[v];
            const float coords[3] = {p.x, p.y, p.z};
            // Ties the whole face to its plane; for face 2 the x of each vertex must be -2.
            EXPECT_EQ(coords[faces[f].axis], 2 * faces[f].sign) << what << " vertex " << v;
            // With every coordinate at distance 2 from zero, the vertex can only be a corner of
            // the cube.
            for (int a = 0; a < 3; ++a) EXPECT_EQ(std::fabs(coords[a]), 2) << what << " vertex " << v;
            EXPECT_EQ(sub.uvs[v].u, uvs[v].u) << what << " vertex " << v;
            EXPECT_EQ(sub.uvs[v].v, uvs[v].v) << what << " vertex " << v;
            ExpectNear(sub.normals[v], faces[f].normal, 1e-6f, what + " normal");
        }
        ExpectNear(mat.faceNormals[0], faces[f].normal, 1e-6f, what + " face normal");
    }
    // Pins one corner outright, because the checks in the loop would also accept a face turned
    // within its plane.
    ExpectNear(cube.subs[4].vertices[2], {2, 2, 2}, 0, "top face vertex 2");
    ExpectNear(cube.localBox.v[1], {2, 2, 2}, 0, "local box maximum");
    ExpectNear(cube.localBox.v[7], {-2, -2, -2}, 0, "local box minimum");
}

// --- Structure ----------------------------------------------------------------------------------

TEST_F(Builders, StructOfFourVerticesAndTwoTriangles)
{
    // Gives the host a state that differs from the defaults, so that a builder which reset it
    // would be noticed.
    host->SetPosition(1, 2, 3, 10, 20, 30);
    host->SetActive(true);
    // Cleared by hand, so that the check after the call shows whether BuildStruct sets it.
    host->moved = false;
    const cVertex position = host->position, angle = host->angle;
    // The result 1 means success here and is not a slot: BuildStruct puts the geometry into the
    // object it is called on, and the object count stays the same.
    ASSERT_EQ(host->BuildStruct(4, 2), 1);
    EXPECT_EQ(scene->objCount, 1);
    EXPECT_TRUE(host->active);
    EXPECT_FALSE(host->moved);
    ExpectNear(host->position, position, 0, "position");
    ExpectNear(host->angle, angle, 0, "angle");
    ASSERT_EQ(host->subCount, 1);
    ExpectSound(*host);
    const cSubObj& sub = host->subs[0];
    EXPECT_STREQ(sub.subName, "unknow");
    ASSERT_EQ(sub.vertexCount, 4);
    for (int v = 0; v < 4; ++v) {
        // The vertices and normals start zeroed; the caller is expected to fill them in.
        ExpectNear(sub.vertices[v], {0, 0, 0}, 0, "vertex");
        ExpectNear(sub.normals[v], {0, 0, 0}, 0, "normal");
    }
    ASSERT_EQ(sub.materialCount, 1);
    const cMat& mat = sub.materials[0];
    ASSERT_EQ(mat.triCount, 2);
    // Index 0 is valid as soon as there is a vertex, so the unfilled triangles are empty but stay
    // in range.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mat.triangles[i], 0) << "index " << i;
    ExpectWhite(mat.diffuse, "diffuse");
    // Only the diffuse colour starts white here, unlike the grid, whose ambient and specular
    // colours are white as well.
    EXPECT_EQ(mat.ambient.red, 0);
    EXPECT_EQ(mat.specular.alpha, 0);
    EXPECT_EQ(mat.texBase, 0);
    EXPECT_EQ(mat.shadowCache, nullptr);
}

TEST_F(Builders, StructReplacesEarlierGeometryAndCanBeFilled)
{
    // Works on the built grid instead of the host, so there are 25 vertices of earlier geometry to
    // replace.
    ASSERT_GT(host->BuildGrid(1, 1, 5, nullptr), 0);
    cObj& obj = *scene->objSlots[1];
    ASSERT_EQ(obj.BuildStruct(3, 1), 1);
    ASSERT_EQ(obj.subCount, 1);
    cSubObj& sub = obj.subs[0];
    sub.vertices[0] = {0, 0, 0};
    sub.vertices[1] = {4, 0, 0};
    sub.vertices[2] = {0, 3, 0};
    // The first index is left at the 0 the builder wrote, which completes the triangle 0, 1, 2.
    sub.materials[0].triangles[1] = 1;
    sub.materials[0].triangles[2] = 2;
    // Boxes and normals are derived from the vertices and indices, so these calls have to come
    // after the filling.
    obj.CreateBoundBoxes();
    obj.UpdateBoundBoxes();
    obj.CalcNormals();
    ExpectNear(obj.localBox.v[1], {4, 3, 0}, 0, "box of the filled structure");
    // The edges (4, 0, 0) and (0, 3, 0) have the cross product (0, 0, 12), which scales to +z.
    ExpectNear(sub.normals[2], {0, 0, 1}, 1e-6f, "normal of the filled structure");
}

TEST_F(Builders, StructRefusesCountsOutOfRange)
{
    ASSERT_EQ(host->BuildStruct(3, 1), 1);
    const cSubObj* before = host->subs;
    struct Case {
        int vertices, triangles, result;
    };
    // The result is 1 for success and 0 for a refusal. Vertices may number 0 to 65536, so the
    // table steps one past each end; 4194305 triangles is one above 1 << 22. Empty geometry is
    // accepted.
    const Case cases[] = {{-1, 0, 0}, {65537, 0, 0}, {0, -1, 0}, {4, (1 << 22) + 1, 0}, {0, 0, 1}, {65536, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(host->BuildStruct(c.vertices, c.triangles), c.result) << c.vertices << " " << c.triangles;
        if (c.result == 0) {
            EXPECT_EQ(host->subs, before) << "a refused call keeps the geometry";
        }
        EXPECT_EQ(host->subCount, 1);
        // An accepted call may allocate a new array, so the pointer is read again before the next
        // row compares against it.
        before = host->subs;
    }
    // The last row was accepted, so its geometry is what remains.
    EXPECT_EQ(host->subs[0].vertexCount, 65536);
}

// --- Textured cube on a context -----------------------------------------------------------------

class BuildersGL : public GLSceneTest {
protected:
    BuildersGL() : GLSceneTest("builders") {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the code below would go on to use a scene that may not exist.
        if (HasFatalFailure()) return;
        host = new cObj(scene.get());
        scene->objSlots[0] = host;
        scene->objCount = 1;
        // Entry 0 is the font's; without a font file it must still be taken, or a texture landing
        // there would read as none.
        WriteImage("first.png");
        scene->LoadTexture("first", GL_CLAMP_TO_EDGE, false);
        ASSERT_TRUE(scene->texSlots[0].inUse);
    }

    // A small RGB image in the data folder.
    void WriteImage(const char* file)
    {
        // The tests look only at texture handles and counts, so the pixels do not matter. The
        // bitmap belongs to this function until it is unloaded.
        FIBITMAP* image = FreeImage_Allocate(8, 8, 24);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, image, bundle.Data(file).c_str()));
        FreeImage_Unload(image);
    }

    cObj* host = nullptr;
};

TEST_F(BuildersGL, CubeFacesShareOneTexture)
{
    // The image has to be on disk before the build, which asks for it by name without the
    // extension.
    WriteImage("t.png");
    const int first = host->BuildCube(2, "t");
    ASSERT_GT(first, 0);
    const cObj& cube = *scene->objSlots[first];
    const int handle = cube.subs[0].materials[0].texBase;
    EXPECT_GT(handle, 0);
    EXPECT_TRUE(scene->ValidTexture(handle));
    for (int f = 0; f < 6; ++f) EXPECT_EQ(cube.subs[f].materials[0].texBase, handle) << "face " << f;
    // Counted after the first cube, so a second load of the same image would show as a higher
    // number.
    const int used = TexturesInUse(*scene);
    const int second = host->BuildCube(1, "t");
    ASSERT_GT(second, first);
    EXPECT_EQ(scene->objSlots[second]->subs[3].materials[0].texBase, handle);
    EXPECT_EQ(TexturesInUse(*scene), used) << "the name cache serves the second cube";
}

TEST_F(BuildersGL, MissingTextureBuildsUntextured)
{
    // A name with no image is no reason to refuse: the cube is still built and active, with handle
    // 0 on each face.
    const int slot = host->BuildCube(1, "missing");
    ASSERT_GT(slot, 0);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(scene->objSlots[slot]->subs[f].materials[0].texBase, 0) << "face " << f;
    EXPECT_TRUE(scene->objSlots[slot]->active);
}

TEST_F(BuildersGL, GridTakesItsTexture)
{
    WriteImage("g.png");
    const int slot = host->BuildGrid(1, 1, 3, "g");
    ASSERT_GT(slot, 0);
    EXPECT_GT(scene->objSlots[slot]->subs[0].materials[0].texBase, 0);
    // Having a texture does not change the starting state: the grid is still inactive.
    EXPECT_FALSE(scene->objSlots[slot]->active);
}

}  // namespace
