// Segment and polygon tests, box and camera ray tests, the depth test of a point and colour picking.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <GL/glu.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/cScene.h"
#include "objects/RayTests.h"
#include "objects/cObj.h"
#include "tests/support/GLSceneTest.h"
#include "tests/support/Geometry.h"
#include "tests/support/TempBundle.h"

namespace {

// The unit square in the plane z = 0.
const cVertex kSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// --- Segments and polygons ----------------------------------------------------------------------

TEST(RayTests, SegmentAgainstTheSquare)
{
    // The field plane holds the expected result of IntersectedPlane and polygon that of
    // IntersectedPolygon. The first needs the ends strictly on opposite sides of the plane; the
    // second also needs the meeting point inside the corners, so it can be 0 where the first is 1.
    struct Case {
        cVertex start, end;
        int plane, polygon;
    };
    // The slanted segment reaches z = 0 after 2/5 of its length, at (0.44, 0.58), which is inside
    // the square.
    const Case cases[] = {
        {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, 1, 1},  // straight through
        {{0.2f, 0.9f, 2}, {0.8f, 0.1f, -3}, 1, 1},  // slanted through
        {{1.5f, 0.5f, -1}, {1.5f, 0.5f, 1}, 1, 0},  // crosses the plane beside the square
        {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 1}, 0, 0},   // starts on the plane
        {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 0}, 0, 0},  // ends on the plane
        {{0.5f, 0.5f, 1}, {0.5f, 0.5f, 2}, 0, 0},   // one side only
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, 0, 0},  // parallel to the plane
    };
    for (const Case& c : cases) {
        const cVertex line[2] = {c.start, c.end};
        cVertex normal;
        float distance;
        EXPECT_EQ(IntersectedPlane(kSquare, line, normal, distance), c.plane) << Str(c.start) << Str(c.end);
        EXPECT_EQ(IntersectedPolygon(kSquare, line, 4), c.polygon) << Str(c.start) << Str(c.end);
    }
}

TEST(RayTests, PlaneOfTheFirstThreeCorners)
{
    // Needed only as an argument. This segment does not reach the plane z = 2 of the lifted
    // triangle, so the second call also shows that normal and distance are filled in when there is
    // no crossing.
    const cVertex line[2] = {{0, 0, 1}, {0, 0, -1}};
    const cVertex lifted[3] = {{0, 0, 2}, {3, 0, 2}, {0, 3, 2}};
    cVertex normal;
    float distance;
    IntersectedPlane(kSquare, line, normal, distance);
    ExpectNear(normal, {0, 0, -1}, 1e-6f, "(p2 - p0) × (p1 - p0) of the square");
    EXPECT_FLOAT_EQ(distance, 0);
    IntersectedPlane(lifted, line, normal, distance);
    // The raw cross product of the lifted corners is (0, 0, -9), so this fails if the normal is
    // not scaled to unit length. With it, -1 · 2 + d = 0 gives the distance 2.
    ExpectNear(normal, {0, 0, -1}, 1e-6f, "unit length");
    EXPECT_FLOAT_EQ(distance, 2) << "n·p + d = 0 on the plane z = 2";
}

TEST(RayTests, MeetingPointOfTheSegmentsLine)
{
    struct Case {
        cVertex start, end, want;
    };
    // The third segment runs from z = 2 to z = 5, so its line meets the plane at parameter -2/3.
    // The function does not limit the result to the segment; IntersectedPlane is what tells
    // whether the segment crosses.
    const Case cases[] = {
        {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 0}},
        {{0, 0, -1}, {1, 1, 1}, {0.5f, 0.5f, 0}},
        {{3, 4, 2}, {3, 4, 5}, {3, 4, 0}},                      // beyond the segment, on its line
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}},  // parallel: the start
    };
    const cVertex normal = {0, 0, 1};
    for (const Case& c : cases) {
        const cVertex line[2] = {c.start, c.end};
        // Starts at a value no case expects, so a function that left the point unwritten would
        // fail, above all in the parallel case.
        cVertex point = {99, 99, 99};
        IntersectionPoint(point, normal, line, 0);
        ExpectNear(point, c.want, 1e-5f, Str(c.start) + Str(c.end));
    }
}

TEST(RayTests, InsideByTheAngleSum)
{
    struct Case {
        cVertex point;
        int64_t count;
        int inside;
    };
    // Seen from the centre each side spans 90 degrees, 360 in all. From (1.01, 0.5) the sum is
    // about 355.4, a ratio of 0.987, so it is outside; from (1.00001, 0.5) the ratio is above
    // 0.9999 and it counts as inside. Lifting the centre by 0.01 loses about 0.00013 of the turn,
    // just too much, while 0.001 loses about a hundredth of that.
    const Case cases[] = {
        {{0.5f, 0.5f, 0}, 4, 1},
        {{0.99f, 0.5f, 0}, 4, 1},
        {{0.01f, 0.01f, 0}, 4, 1},
        {{1.01f, 0.5f, 0}, 4, 0},
        {{1.001f, 0.5f, 0}, 4, 0},
        {{-0.5f, 0.5f, 0}, 4, 0},
        {{1.00001f, 0.5f, 0}, 4, 1},  // within the 0.9999 allowance of a full turn
        {{0.5f, 0.5f, 0.001f}, 4, 1},
        {{0.5f, 0.5f, 0.01f}, 4, 0},  // off the plane the sum falls short
        {{0, 0, 0}, 4, 0},            // on a corner the sum is undefined
        {{0.5f, 0.5f, 0}, 0, 0},      // no corners
        {{0.6f, 0.3f, 0}, 3, 1},
        {{0.3f, 0.6f, 0}, 3, 0},  // the triangle of the first three corners
    };
    for (const Case& c : cases)
        EXPECT_EQ(InsidePolygon(c.point, kSquare, c.count), c.inside) << Str(c.point) << " of " << c.count;
}

TEST(RayTests, FewerThanThreeCornersHaveNoPlane)
{
    const cVertex line[2] = {{0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}};
    // The segment passes through the middle of the square, so the 0 comes from the corner count
    // alone.
    EXPECT_EQ(IntersectedPolygon(kSquare, line, 2), 0);
    EXPECT_EQ(IntersectedPolygon(kSquare, line, 0), 0);
}

// --- Box and camera ray tests -------------------------------------------------------------------

class Rays : public ::testing::Test {
protected:
    void SetUp() override { scene = std::make_unique<cScene>(nullptr, nullptr, bundle.App().c_str()); }

    // Three active, visible objects in slots 0 to 2, each with two visible sub-objects; every box far away.
    void PlaceThree()
    {
        // The objects are filled in by hand instead of by a builder, so that each box and flag can
        // be chosen freely. Calling this again overwrites the slots, so the earlier objects have
        // to be released with CleanUp first.
        for (int i = 0; i < 3; ++i) {
            cObj* obj = new cObj(scene.get());
            obj->subCount = 2;
            // The empty parentheses zero the sub-objects, so fields that are not set here do not
            // hold random values.
            obj->subs = new cSubObj[2]();
            obj->active = true;
            obj->visible = 1;
            obj->worldBox = Far();
            for (int s = 0; s < 2; ++s) {
                obj->subs[s].visible = 1;
                obj->subs[s].worldBox = Far();
            }
            scene->objSlots[i] = obj;
        }
        scene->objCount = 3;
    }

    // Lies between y = 100 and 102, well away from the rays these tests send, so a box left at
    // this place cannot block.
    static cBox Far() { return Box({-1, 100, -1}, {1, 102, 1}); }
    // Across the way from the eye at the origin to the point (10, 0, 0).
    static cBox Blocker() { return Box({4, -1, -1}, {6, 1, 1}); }

    // A negative sub-object index selects the object's own box. The result is a reference, so a
    // test can assign a new box through it.
    cBox& BoxOf(int obj, int sub)
    {
        cObj& o = *scene->objSlots[obj];
        return sub < 0 ? o.worldBox : o.subs[sub].worldBox;
    }

    // Declared before the scene so that it is destroyed after it.
    TempBundle bundle{"picking"};
    std::unique_ptr<cScene> scene;
};

TEST_F(Rays, SegmentThroughAnyFaceOfTheBox)
{
    struct Case {
        cVertex start, end;
        int clear;
        const char* what;
    };
    // A result of 1 means the way is clear and 0 that it is blocked. What counts is crossing a
    // face: a segment wholly inside the box crosses none and is clear. The third segment enters at
    // (-1, -0.5) and leaves at (-0.5, -1), so it meets two neighbouring faces.
    const Case cases[] = {
        {{0, 0, 5}, {0, 0, -5}, 0, "through maximum z and minimum z"},
        {{0.5f, 5, 0.2f}, {0.5f, 0.5f, 0.2f}, 0, "in by maximum y, ending inside"},
        {{-2, 0.5f, 0}, {0.5f, -2, 0}, 0, "in by minimum x, out by minimum y"},
        {{-5, 0.2f, 0.3f}, {0, 0.2f, 0.3f}, 0, "in by minimum x, ending inside"},
        {{0.3f, -5, -0.1f}, {0.3f, -0.5f, -0.1f}, 0, "in by minimum y"},
        {{0.1f, 0.2f, -5}, {0.1f, 0.2f, -0.5f}, 0, "in by minimum z"},
        {{-0.5f, 0, 0}, {0.5f, 0, 0}, 1, "wholly inside"},
        {{5, 5, 5}, {6, 6, 6}, 1, "wholly outside"},
        {{3, 0, 0}, {3, 5, 0}, 1, "beside the box"},
    };
    const cBox box = Box({-1, -1, -1}, {1, 1, 1});
    for (const Case& c : cases) EXPECT_EQ(scene->RayTest(box, c.start, c.end), c.clear) << c.what;
}

TEST_F(Rays, CameraRaySkipsTheGivenObjectAndSubObject)
{
    enum Hide { kNone, kObjectHidden, kSubHidden, kInactive };
    // The fields obj and sub are what RayToCam is told to leave out, while blockObj and blockSub
    // say where the blocking box is put. With pointOnly set, obj and sub are not used. kSubHidden
    // needs a blockSub of 0 or more, since it indexes the sub-objects.
    struct Case {
        int blockObj, blockSub;  // the box across the way; sub -1 is the object's own box
        Hide hide;               // applied to the blocking object
        bool pointOnly;
        int obj, sub;
        int clear;
        const char* what;
    };
    const Case cases[] = {
        {2, -1, kNone, false, 2, 0, 1, "the given object's own box is left out"},
        {2, -1, kNone, false, 1, 0, 0, "another object's box blocks"},
        {1, 0, kNone, false, 2, 0, 1, "the given sub-object index is left out in every object"},
        {1, 0, kNone, false, 2, 1, 0, "other sub-object indices block"},
        {2, 1, kNone, false, 2, 0, 0, "the given object's other sub-objects block"},
        {1, -1, kObjectHidden, false, 2, 0, 1, "an object that is not visible never blocks"},
        {1, 1, kObjectHidden, false, 2, 0, 1, "nor do its sub-objects"},
        {1, 1, kSubHidden, false, 2, 0, 1, "a sub-object that is not visible never blocks"},
        {1, -1, kInactive, false, 2, 0, 1, "an inactive object never blocks"},
        {2, -1, kNone, true, 0, 0, 1, "the point-only form tests no object boxes"},
        {2, 0, kNone, true, 0, 0, 0, "and leaves no sub-object out"},
        {0, 1, kSubHidden, true, 0, 0, 1, "but only visible ones"},
    };
    const cVertex point = {10, 0, 0};
    for (const Case& c : cases) {
        // Fresh objects for each case, so a moved box or a cleared flag cannot carry over into the
        // next one; CleanUp at the end of the loop releases them.
        PlaceThree();
        BoxOf(c.blockObj, c.blockSub) = Blocker();
        cObj& o = *scene->objSlots[c.blockObj];
        if (c.hide == kObjectHidden) o.visible = 0;
        if (c.hide == kSubHidden) o.subs[c.blockSub].visible = 0;
        if (c.hide == kInactive) o.active = false;
        const int got = c.pointOnly ? scene->RayToCam(point) : scene->RayToCam(c.obj, c.sub, point);
        EXPECT_EQ(got, c.clear) << c.what;
        scene->CleanUp();
    }
}

TEST_F(Rays, CameraRayStartsAtTheEye)
{
    PlaceThree();
    // Spans y from 49 to 51 at x from 4 to 6. The way from the origin to (10, 50, 0) has only
    // reached y = 30 at x = 6 and passes below. From (0, 50, 0) it runs level at y = 50 and goes
    // straight through.
    scene->objSlots[1]->worldBox = Box({4, 49, -1}, {6, 51, 1});
    const cVertex point = {10, 50, 0};
    // Indices of -1 match no object or sub-object, so nothing is left out of the test.
    EXPECT_EQ(scene->RayToCam(-1, -1, point), 1) << "from the origin the way passes below the box";
    scene->SetPosition(0, 50, 0);  // stored negated: the eye is at (0, 50, 0)
    EXPECT_EQ(scene->RayToCam(-1, -1, point), 0);
}

TEST_F(Rays, NoObjectsMeansClear)
{
    // With no objects there is nothing to block, and both forms must still answer 1.
    EXPECT_EQ(scene->RayToCam(0, 0, {1, 2, 3}), 1);
    EXPECT_EQ(scene->RayToCam({1, 2, 3}), 1);
}

// --- Depth test and picking ---------------------------------------------------------------------

class PickingGL : public GLSceneTest {
protected:
    // The view is square, 64 pixels a side, so valid pixel coordinates run from 0 to 63.
    PickingGL() : GLSceneTest("picking", kSide, kSide) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the scene is used.
        if (HasFatalFailure()) return;
        scene->StartOpenGL();
        host = new cObj(scene.get());  // slot 0: no geometry and pick red 0, so never drawn
        scene->objSlots[0] = host;
        scene->objCount = 1;
    }

    // A cube of half side 10 at the given position (setter form) with the given pick colour.
    int Cube(cVertex at, uint8_t r, uint8_t g = 0, uint8_t b = 0)
    {
        // The builder is called on the host but puts the cube in a slot of its own. That slot
        // number is what PickObject is expected to return.
        const int slot = host->BuildCube(10, nullptr);
        cObj& obj = *scene->objSlots[slot];
        obj.SetPosition(at.x, at.y, at.z);
        obj.SetPickColor(r, g, b);
        return slot;
    }

    // The window pixel of a world point under the scene's view and projection.
    void Project(const cVertex& p, int& x, int& y)
    {
        // Lets the scene set up its view first, so that the matrices read back are the scene's own
        // and not whatever an earlier test step left behind.
        scene->PushStandardPosition();
        GLdouble mv[16], pr[16], wx, wy, wz;
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        gluProject(p.x, p.y, p.z, mv, pr, scene->viewportRect, &wx, &wy, &wz);
        // Cutting off the fraction gives the pixel that contains the point, as window coordinates
        // are continuous and pixel n covers n to n + 1.
        x = static_cast<int>(wx);
        y = static_cast<int>(wy);
    }

    // An opaque square facing the eye at depth z (world), covering the whole view.
    static void DepthWall(float z)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        // With an identity model view, z is a depth in eye space: the eye is at 0 and looks along
        // negative z.
        glLoadIdentity();
        // Without culling the wall is drawn whichever way its corners wind.
        glDisable(GL_CULL_FACE);
        glBegin(GL_QUADS);
        glVertex3f(-1000, -1000, z);
        glVertex3f(1000, -1000, z);
        glVertex3f(1000, 1000, z);
        glVertex3f(-1000, 1000, z);
        glEnd();
    }

    static constexpr int kSide = 64;
    static constexpr int kCentre = kSide / 2;
    cObj* host = nullptr;
};

TEST_F(PickingGL, RayToPixelComparesWithTheStoredDepth)
{
    struct Case {
        float wall;  // 0: depth cleared to the far plane
        cVertex point;
        int visible;
        const char* what;
    };
    // The pairs at -49.5 and -50.5 bracket a wall at -50, so the comparison must tell half a unit
    // apart at that depth. Points the projection cannot place in the view count as not visible
    // even when the depth buffer is empty.
    const Case cases[] = {
        {0, {0, 0, -50}, 1, "nothing drawn"},
        {-30, {0, 0, -50}, 0, "behind the wall"},
        {-30, {5, -3, -20}, 1, "in front of the wall"},
        {-50, {0, 0, -49.5f}, 1, "just in front of the surface"},
        {-50, {0, 0, -50.5f}, 0, "just behind the surface"},
        {0, {1000, 0, -50}, 0, "outside the view"},
        {0, {0, 0, 50}, 0, "behind the eye"},
        {0, {0, 0, -0.5f}, 0, "nearer than the near plane"},
    };
    for (const Case& c : cases) {
        if (c.wall != 0) {
            DepthWall(c.wall);
        } else {
            // Clearing sets the stored depth to the far plane by default, so any point within the
            // view lies in front of it.
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        // The point is given in the same eye space as the wall, so the model view must be the
        // identity again when RayToPixel runs.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        EXPECT_EQ(scene->RayToPixel(c.point), c.visible) << c.what;
    }
}

TEST_F(PickingGL, PicksTheObjectUnderThePixel)
{
    const int left = Cube({-15, 0, 100}, 30);
    const int right = Cube({15, 0, 100}, 40);
    int lx, ly, rx, ry;
    // Setter z 100 is stored as -100, so the front faces lie at z = -90 and these points are their
    // centres. The cubes span x from -25 to -5 and from 5 to 25, which leaves a gap between them.
    Project({-15, 0, -90}, lx, ly);
    Project({15, 0, -90}, rx, ry);
    struct Case {
        int x, y, want;
    };
    // Pixel (1, 1) and the one near the edge of the middle column show only background. -5 and
    // kSide lie outside the view, where the answer must also be -1.
    const Case cases[] = {{lx, ly, left},           {rx, ry, right}, {1, 1, -1},
                          {kCentre, kSide - 2, -1}, {-5, 10, -1},    {kSide, 10, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(scene->PickObject(c.x, c.y), c.want) << "pixel " << c.x << ", " << c.y;
        // The member follows the return value, so a miss overwrites the previous hit with -1.
        EXPECT_EQ(scene->pickedObject, c.want);
    }
}

TEST_F(PickingGL, OnlyTheRedByteIsComparedAndTheLastSlotWins)
{
    // This cube stands in front and covers the other, so the pixel shows its colour with green 0.
    // Both share red 10, however, and the search over the slots settles on the later one, although
    // it is hidden and its green differs.
    Cube({0, 0, 50}, 10);
    const int behind = Cube({0, 0, 80}, 10, 200);
    EXPECT_EQ(scene->PickObject(kCentre, kCentre), behind);
}

TEST_F(PickingGL, RedZeroIsNeitherDrawnNorPicked)
{
    const int front = Cube({0, 0, 50}, 0, 255, 255);
    // The background answers -1 although the cube covers this pixel: red 0 means an object takes
    // no part in picking.
    EXPECT_EQ(scene->PickObject(kCentre, kCentre), -1);
    const int back = Cube({0, 0, 80}, 20);
    EXPECT_EQ(scene->PickObject(kCentre, kCentre), back) << "the red-0 object in front hides nothing";
    EXPECT_NE(front, back);
}

TEST_F(PickingGL, InactiveAndOverlayObjectsAreNotPicked)
{
    const int cube = Cube({0, 0, 50}, 50);
    scene->objSlots[cube]->SetActive(false);
    EXPECT_EQ(scene->PickObject(kCentre, kCentre), -1) << "inactive";
    scene->objSlots[cube]->SetActive(true);
    // Overlay objects are counted from the end of the slots. The cube is the last object here, so
    // a count of 1 turns it into an overlay without touching the cube itself.
    scene->overlayCount = 1;
    EXPECT_EQ(scene->PickObject(kCentre, kCentre), -1) << "the trailing overlay slot is left to the overlay pass";
    scene->overlayCount = 0;
    // Picked again once the count is back at 0, which shows that the miss came from the overlay
    // count and not from a lasting change.
    EXPECT_EQ(scene->PickObject(kCentre, kCentre), cube);
}

TEST_F(PickingGL, StateAroundThePickPass)
{
    struct Case {
        bool fog, lighting;
    };
    // All four combinations are run, so a pass that simply switched fog or lighting on or off at
    // its end would fail in some of them.
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    const int cube = Cube({0, 0, 50}, 60);
    scene->SetColor(0.25f, 0.5f, 0.75f, 1);
    for (const Case& c : cases) {
        c.fog ? glEnable(GL_FOG) : glDisable(GL_FOG);
        c.lighting ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
        // Reset for each case so that the count covers a single pass. The host has no geometry, so
        // the 12 triangles are the cube's alone.
        scene->triangleCount = 0;
        EXPECT_EQ(scene->PickObject(kCentre, kCentre), cube) << "fog " << c.fog << " lighting " << c.lighting;
        EXPECT_EQ(glIsEnabled(GL_FOG), c.fog ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), c.lighting ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(scene->triangleCount, 12) << "six faces of two triangles";
        // Read at the very pixel where the cube was just found: the back buffer must hold the
        // clear colour, not the pick colour with red 60. The tolerance of 1 covers rounding, as
        // 0.25 · 255 is 63.75.
        const std::vector<uint8_t> px = gl->ReadPixels(kCentre, kCentre, 1, 1, GL_BACK);
        ASSERT_EQ(px.size(), 4u);
        EXPECT_NEAR(px[0], 0.25 * 255, 1) << "cleared to the scene's colour";
        EXPECT_NEAR(px[1], 0.5 * 255, 1);
        EXPECT_NEAR(px[2], 0.75 * 255, 1);
    }
}

TEST_F(PickingGL, PickPassUsesTheFramesSceneScale)
{
    const int cube = Cube({5, 0, 100}, 70);  // x from -5 to 15
    int x, y;
    // Worked out while the scale is still 1, so the pixel stands for x = 25. Doubled along x the
    // cube spans -10 to 30 and covers it; at scale 1 it ends at 15 and the same pixel misses.
    Project({25, 0, -90}, x, y);
    scene->SetScale(2, 1, 1);  // now x = 12.5 of the cube appears where x = 25 did
    EXPECT_EQ(scene->PickObject(x, y), cube);
    scene->SetScale(1, 1, 1);
    EXPECT_EQ(scene->PickObject(x, y), -1);
}

}  // namespace
