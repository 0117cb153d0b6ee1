// Rigid bodies: shapes from the local box, stepping on an injected clock, read-back, setters and teardown.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "tests/support/TempBundle.h"

namespace {

// Length of one world substep in seconds, about 16.67 ms; the expected speeds and drops below are
// worked out from it.
constexpr float kSubstep = 1.0f / 60.0f;
// Each tick overshoots a substep by a third of a millisecond. Over the 60 ticks of the free fall
// that surplus adds up to 20 ms, more than a whole substep, yet the test still expects exactly one
// substep per tick.
constexpr float kTick = 17;  // ms: just over one substep, so every tick runs exactly one

// One clock for the whole process: it only moves forward, so the stepping's remembered time never runs ahead.
int64_t fakeNow = 100000;
// Only Tick advances the value returned here, so time seen through the hook stands still while a
// test calls setters or inspects a body.
int64_t FakeClock()
{
    return fakeNow;
}

// Global because Bullet takes the tick callback as a plain function pointer, which cannot carry a
// test's state. A test that counts has to reset it first.
int substeps = 0;
void CountSubstep(btDynamicsWorld*, btScalar)
{
    ++substeps;
}

std::string Str(const btVector3& v)
{
    return "(" + std::to_string(v.x()) + ", " + std::to_string(v.y()) + ", " + std::to_string(v.z()) + ")";
}

// A tolerance of 0 demands equal components, which the callers use where a value must be stored or
// left alone rather than computed. The checks are non-fatal, so one call can report all three
// axes.
void ExpectNear(const btVector3& got, const btVector3& want, float tol, const std::string& what)
{
    EXPECT_NEAR(got.x(), want.x(), tol) << what << " got " << Str(got);
    EXPECT_NEAR(got.y(), want.y(), tol) << what << " got " << Str(got);
    EXPECT_NEAR(got.z(), want.z(), tol) << what << " got " << Str(got);
}

// Copies the components as they are, without negating z. A stored position therefore compares
// directly with a body's origin, whereas a position in setter form would differ in the sign of z.
btVector3 Bt(const cVertex& v)
{
    return btVector3(v.x, v.y, v.z);
}

// Gives each test a fresh scene whose world runs on the fake clock. The usual course is Cube to
// make an object, PhysicCreateObject to give it a body, then Tick to step the world and copy the
// bodies' motion back into the objects.
class Physics : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hooked before the scene is built, so that a clock read during construction would already
        // get fake time.
        util_SetClockHook(FakeClock);
        scene = std::make_unique<cScene>(nullptr, nullptr, bundle.App().c_str());
        host = new cObj(scene.get());
        // The host is filled in by hand as the first object. With objCount at 1 the builders are
        // expected to hand out slots above 0, which Cube checks.
        scene->objSlots[0] = host;
        scene->objCount = 1;
    }

    void TearDown() override
    {
        // The scene goes first, while the fake clock is still installed; only then is the hook
        // taken away.
        scene.reset();
        util_SetClockHook(nullptr);
    }

    // A cube of the given half side at the given position (setter form), scaled per axis.
    cObj& Cube(float half, cVertex at, cVertex scale = {1, 1, 1})
    {
        const int slot = host->BuildCube(half, nullptr);
        EXPECT_GT(slot, 0);
        cObj& obj = *scene->objSlots[slot];
        // Scale and position are set before any body exists, because PhysicCreateObject derives
        // the shape from the scaled box and starts the body at the stored position. Cube itself
        // creates no body.
        obj.SetScale(scale.x, scale.y, scale.z);
        obj.SetPosition(at.x, at.y, at.z);
        return obj;
    }

    // One timer tick: the world steps, then every dynamic object is drawn, i.e. read back.
    void Tick(float ms = kTick)
    {
        // The cast drops fractions of a millisecond. The largest step used, 10000000, is below
        // 2^24 and so is held exactly by a float.
        fakeNow += static_cast<int64_t>(ms);
        scene->PhysicIdle();
        // Runs after the step, so the objects receive the new transforms. Empty slots are skipped,
        // and so are objects flagged static, which includes those without a body.
        for (int i = 0; i < scene->objCount; ++i)
            if (scene->objSlots[i] && !scene->objSlots[i]->staticBody) scene->objSlots[i]->PhysicGetPos();
    }

    // Counts every collision object in the world, so most tests compare it with an earlier count.
    // It dereferences the world and must not be called after PhysicStop.
    int Bodies() const { return scene->dynamicsWorld->getNumCollisionObjects(); }

    // Declared before the scene, so it is destroyed after it and the path given to the scene's
    // constructor outlives the scene.
    TempBundle bundle{"physics"};
    std::unique_ptr<cScene> scene;
    cObj* host = nullptr;  // slot 0, without geometry: the builders are called on it
};

// --- Stepping and read-back ---------------------------------------------------------------------

TEST_F(Physics, FreeFallDropsOneSubstepPerTick)
{
    cObj& box = Cube(10, {3, 100, 4});
    // The arguments are the shape kind, the mass and a size factor. The tests show kind 0 as
    // plane, 1 as box, 2 as sphere and 4 as convex hull; mass 0 makes the body static.
    box.PhysicCreateObject(1, 1, 1);
    ASSERT_NE(box.rigidBody, nullptr);
    EXPECT_FALSE(box.staticBody);
    const float g = 10;
    for (int n = 1; n <= 60; ++n) {
        // Cleared before every tick, so the check below proves that this tick's read-back set it
        // again.
        box.moved = false;
        Tick();
        // Semi-implicit Euler: the k-th substep moves by k·g·dt².
        const float drop = g * kSubstep * kSubstep * n * (n + 1) / 2;
        // After one tick the drop is 10/3600, about 0.0028; after 60 it is 10/3600 · 1830, about
        // 5.083, so y is near 94.917. The exact parabola would give 5, and the difference is what
        // the step-by-step integration adds.
        ASSERT_NEAR(box.position.y, 100 - drop, 1e-3f) << "after " << n << " ticks";
        EXPECT_TRUE(box.moved);
    }
    EXPECT_FLOAT_EQ(box.position.x, 3);
    EXPECT_FLOAT_EQ(box.position.z, -4) << "the stored form keeps z negated";
    ExpectNear(Bt(box.angle), {0, 0, 0}, 1e-4f, "angles of a straight fall");
}

TEST_F(Physics, ReadBackRestoresAnObjectMovedBetweenSubsteps)
{
    cObj& box = Cube(10, {3, 100, 4});
    box.PhysicCreateObject(1, 1, 1);
    Tick();
    // Snapshots of what the first read-back wrote. The object is then moved through its setters
    // alone, which leaves the body where it is.
    const cVertex bodyPosition = box.position;
    const cVertex bodyAngle = box.angle;
    const cBox bodyBox = box.worldBox;
    // Ticks too close to run a substep leave the body where it was: the read-back must still win.
    box.SetPosition(500, 600, 700);
    box.SetAngle(10, 20, 30);
    // One millisecond is far short of the 16.67 a substep needs, so the body stays put and only
    // the read-back can undo the setters.
    Tick(1);
    EXPECT_EQ(box.angle.x, bodyAngle.x);
    EXPECT_EQ(box.angle.y, bodyAngle.y);
    EXPECT_EQ(box.angle.z, bodyAngle.z);
    EXPECT_NEAR(box.position.x, bodyPosition.x, 1e-4f);
    EXPECT_NEAR(box.position.y, bodyPosition.y, 1e-4f);
    EXPECT_NEAR(box.position.z, bodyPosition.z, 1e-4f);
    // The world box has to return along with the position; otherwise ray tests would go on using
    // the box of the place the object was moved to.
    for (int c = 0; c < 8; ++c) {
        EXPECT_NEAR(box.worldBox.v[c].x, bodyBox.v[c].x, 1e-3f) << "world box corner " << c;
        EXPECT_NEAR(box.worldBox.v[c].y, bodyBox.v[c].y, 1e-3f) << "world box corner " << c;
        EXPECT_NEAR(box.worldBox.v[c].z, bodyBox.v[c].z, 1e-3f) << "world box corner " << c;
    }
}

TEST_F(Physics, DynamicBoxComesToRestOnStaticBox)
{
    // Scaled to half extents of 100, 10 and 100, so the floor's top lies at y = 10. The box starts
    // with its underside at 30 and has 20 units to fall.
    cObj& floor = Cube(10, {0, 0, 0}, {10, 1, 10});
    cObj& box = Cube(10, {0, 40, 0});
    floor.PhysicCreateObject(1, 0, 1);
    box.PhysicCreateObject(1, 1, 1);
    ASSERT_TRUE(floor.staticBody);
    // 600 substeps are 10 seconds. The fall takes about 2 of them, since 20 = 10 · t² / 2, which
    // leaves some 8 seconds for the contact to settle.
    for (int i = 0; i < 600; ++i) Tick();
    EXPECT_NEAR(box.position.y, 20, 0.1f) << "floor top 10 plus the half height 10";
    EXPECT_NEAR(box.position.x, 0, 1e-3f);
    EXPECT_NEAR(box.position.z, 0, 1e-3f);
    EXPECT_NEAR(box.rigidBody->getLinearVelocity().length(), 0, 0.05f);
    ExpectNear(Bt(floor.position), {0, 0, 0}, 0, "the static floor");
    ExpectNear(floor.rigidBody->getWorldTransform().getOrigin(), {0, 0, 0}, 0, "the static body");
}

TEST_F(Physics, FirstStepOfHoursStillAdvancesOneSubstep)
{
    cObj& box = Cube(10, {0, 100, 0});
    box.PhysicCreateObject(1, 1, 1);
    // Bullet calls this once per internal substep, not once per stepSimulation call, so the
    // counter shows how far a long step was split.
    scene->dynamicsWorld->setInternalTickCallback(CountSubstep);
    substeps = 0;
    // CTest runs each test in its own process, so this is the first step: the remembered time is still 0 and
    // the step asks for the whole clock value. Run together with other tests it is a jump of hours.
    Tick(10000000);
    // Ten million milliseconds would hold about 600000 substeps; only one may run. The rest is
    // dropped rather than saved up, as the next tick again adds just one. The speed after one
    // substep is 10/60, about 0.167, and the drop about 0.0028.
    EXPECT_EQ(substeps, 1);
    EXPECT_NEAR(box.rigidBody->getLinearVelocity().y(), -10 * kSubstep, 1e-5f);
    EXPECT_NEAR(box.position.y, 100 - 10 * kSubstep * kSubstep, 1e-4f);
    Tick();
    EXPECT_EQ(substeps, 2) << "the next ordinary tick steps as usual";
}

TEST_F(Physics, StaticBodiesNeverReadBack)
{
    cObj& wall = Cube(10, {5, 7, 9});
    wall.SetAngle(0, 30, 0);
    wall.PhysicCreateObject(1, 0, 1);
    const cVertex position = wall.position, angle = wall.angle;
    wall.position = {1, 2, 3};  // what scene code set after creation stays
    for (int i = 0; i < 30; ++i) {
        wall.moved = false;
        Tick();
        // Tick passes over static objects, so the method is called directly to show that it leaves
        // a static object alone by itself.
        wall.PhysicGetPos();
        EXPECT_FALSE(wall.moved);
    }
    ExpectNear(Bt(wall.position), {1, 2, 3}, 0, "object");
    ExpectNear(Bt(wall.angle), Bt(angle), 0, "angles");
    // The body still has the stored position from the moment of creation, (5, 7, -9), and not the
    // (1, 2, 3) written to the object afterwards.
    ExpectNear(wall.rigidBody->getWorldTransform().getOrigin(), Bt(position), 0, "body keeps its start");
}

TEST_F(Physics, ReadBackAnglesDrawTheBodysRotation)
{
    struct Case {
        cVertex angle;  // setter form
        bool singleAxis;
        float tol;  // a quarter turn about y is where the angles lose precision
    };
    const Case cases[] = {
        {{30, 0, 0}, true, 2e-5f},     {{0, 30, 0}, true, 2e-5f},       {{0, 0, 30}, true, 2e-5f},
        {{0, -75, 0}, true, 2e-5f},    {{0, 90, 0}, false, 1e-3f},      {{30, 40, 0}, false, 2e-5f},
        {{10, -20, 70}, false, 2e-5f}, {{-90, 0, 45}, false, 2e-5f},    {{-170, 90, 0}, false, 1e-3f},
        {{40, -90, 25}, false, 1e-3f}, {{20, 89.9f, 10}, false, 1e-3f},
    };
    // Without gravity the bodies neither move nor turn, so after a tick the angles read back must
    // describe the rotation the body was created with.
    scene->PhysicSetGravity(0, 0, 0);
    float x = 0;
    for (const Case& c : cases) {
        const std::string what = "angle " + Str(Bt(c.angle));
        // The cubes of earlier cases stay in the world. A cube of half side 10 reaches at most
        // about 17.3 from its centre in any rotation, so a spacing of 100 keeps them from
        // touching.
        cObj& obj = Cube(10, {x += 100, 0, 0});  // apart, so that no contact turns them
        obj.SetAngle(c.angle.x, c.angle.y, c.angle.z);
        const cVertex stored = obj.angle;
        obj.PhysicCreateObject(1, 1, 1);
        Tick();
        ASSERT_FALSE(std::isnan(obj.angle.x) || std::isnan(obj.angle.y) || std::isnan(obj.angle.z)) << what;
        // Angles are compared only for turns about a single axis. For combined turns, different
        // angle triples can describe the same rotation, so those cases rely on the matrix check
        // below.
        if (c.singleAxis) ExpectNear(Bt(obj.angle), Bt(stored), 1e-3f, what);
        // The drawn rotation (z, then y, then x with a body) is the body's rotation.
        const btMatrix3x3& basis = obj.rigidBody->getWorldTransform().getBasis();
        // The model matrix is stored column by column, as OpenGL expects, while Bullet's basis is
        // indexed by row first. Row 2 of column 1, for example, is element 4 · 1 + 2 = 6.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(obj.modelMatrix[4 * col + row], basis[row][col], c.tol) << what;
    }
}

TEST_F(Physics, SetPosMovesTheBodyAndKeepsItsVelocity)
{
    cObj& box = Cube(10, {0, 0, 0});
    box.PhysicCreateObject(1, 1, 1);
    box.PhysicApplyVelocity(1, 2, 3, 0.1f, 0.2f, 0.3f);
    box.SetPosition(3, 4, 5, 0, 45, 0);
    // The setter above changed only the object; this call carries its position and angles over to
    // the body. No tick runs in this test, so gravity cannot alter the velocities and they can be
    // compared exactly.
    box.PhysicSetPos();
    const btTransform& t = box.rigidBody->getWorldTransform();
    ExpectNear(t.getOrigin(), {3, 4, -5}, 0, "origin is the stored position");
    // Bullet's three-argument constructor takes yaw, pitch and roll in radians, so this is a turn
    // of 45 degrees about y.
    const btQuaternion want(static_cast<btScalar>(45 * 3.14159265359 / 180), 0, 0);
    // A quaternion and its negative stand for the same rotation, hence the absolute value: equal
    // rotations give a dot product of 1 or -1.
    EXPECT_NEAR(std::fabs(t.getRotation().dot(want)), 1, 1e-6f);
    ExpectNear(box.rigidBody->getLinearVelocity(), {1, 2, 3}, 0, "linear velocity");
    ExpectNear(box.rigidBody->getAngularVelocity(), {0.1f, 0.2f, 0.3f}, 0, "angular velocity");
}

// --- Shapes -------------------------------------------------------------------------------------

TEST_F(Physics, BoxIsTheLocalBoxTimesTheScale)
{
    struct Case {
        cVertex axes;
        float s;
    };
    const Case cases[] = {{{1, 1, 1}, 1}, {{1, 1, 1}, 2}, {{2, 0.5f, 3}, 2}, {{1, 1, 1}, 0.5f}, {{3, 1, 0.2f}, 1}};
    for (const Case& c : cases) {
        cObj& obj = Cube(10, {0, 0, 0}, c.axes);
        obj.PhysicCreateObject(1, 1, c.s);
        ASSERT_NE(obj.collisionShape, nullptr);
        ASSERT_EQ(obj.collisionShape->getShapeType(), BOX_SHAPE_PROXYTYPE);
        const auto* box = static_cast<const btBoxShape*>(obj.collisionShape);
        // Bullet stores box extents reduced by the collision margin, so the accessor that adds it
        // back is the one to compare. For axes (2, 0.5, 3) and factor 2 the result is (40, 10,
        // 60).
        ExpectNear(box->getHalfExtentsWithMargin(), Bt({10 * c.axes.x * c.s, 10 * c.axes.y * c.s, 10 * c.axes.z * c.s}),
                   1e-4f, "scale " + std::to_string(c.s));
    }
}

TEST_F(Physics, SphereRadiusIsHalfTheWidthAlongX)
{
    struct Case {
        cVertex axes;
        float s;
    };
    const Case cases[] = {{{1, 1, 1}, 1}, {{1, 4, 0.5f}, 1}, {{2, 1, 1}, 3}, {{0.5f, 1, 1}, 1}};
    for (const Case& c : cases) {
        cObj& obj = Cube(10, {0, 0, 0}, c.axes);
        obj.PhysicCreateObject(2, 1, c.s);
        ASSERT_NE(obj.collisionShape, nullptr);
        ASSERT_EQ(obj.collisionShape->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
        const auto* sphere = static_cast<const btSphereShape*>(obj.collisionShape);
        // The y and z scales play no part: axes (1, 4, 0.5) still give radius 10, while (2, 1, 1)
        // with factor 3 gives 60. Bullet reports a sphere's whole radius as its margin.
        EXPECT_FLOAT_EQ(sphere->getRadius(), 10 * c.axes.x * c.s);
        EXPECT_FLOAT_EQ(sphere->getMargin(), 10 * c.axes.x * c.s);
    }
}

TEST_F(Physics, HullHoldsEveryVertexUnscaled)
{
    cObj& obj = Cube(10, {0, 0, 0});
    // A factor of 3 is passed on purpose: the points checked below must equal the vertices, so the
    // factor has no effect on them.
    obj.PhysicCreateObject(4, 1, 3);
    ASSERT_NE(obj.collisionShape, nullptr);
    ASSERT_EQ(obj.collisionShape->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    const auto* hull = static_cast<const btConvexHullShape*>(obj.collisionShape);
    ASSERT_EQ(hull->getNumPoints(), 24) << "four corners for each of six faces";
    // Runs on across the sub-objects, since the hull lists the points of all of them one after
    // another in vertex order.
    int k = 0;
    for (int s = 0; s < obj.subCount; ++s)
        for (int v = 0; v < obj.subs[s].vertexCount; ++v, ++k)
            ExpectNear(hull->getUnscaledPoints()[k], Bt(obj.subs[s].vertices[v]), 0, "point " + std::to_string(k));
    // The bounds are those of a hull that recomputed them at every point.
    btConvexHullShape reference;
    // addPoint refreshes the bounds on each call by default, so this hull shows what the bounds
    // must be however the tested hull was filled.
    for (int s = 0; s < obj.subCount; ++s)
        for (int v = 0; v < obj.subs[s].vertexCount; ++v) reference.addPoint(Bt(obj.subs[s].vertices[v]));
    btVector3 lo, hi, refLo, refHi;
    hull->getAabb(btTransform::getIdentity(), lo, hi);
    reference.getAabb(btTransform::getIdentity(), refLo, refHi);
    ExpectNear(lo, refLo, 0, "lower bounds");
    ExpectNear(hi, refHi, 0, "upper bounds");
    // The points themselves reach x = 10; the collision margin pushes the bound slightly beyond.
    EXPECT_GT(hi.x(), 10) << "the bounds cover the points";
}

TEST_F(Physics, PlaneNormalComesFromTheHalfExtents)
{
    cObj& obj = Cube(10, {0, 0, 0}, {1, 2, 3});
    obj.PhysicCreateObject(0, 0, 2);
    ASSERT_NE(obj.collisionShape, nullptr);
    ASSERT_EQ(obj.collisionShape->getShapeType(), STATIC_PLANE_PROXYTYPE);
    const auto* plane = static_cast<const btStaticPlaneShape*>(obj.collisionShape);
    // The scaled half extents (10, 20, 30) have length of about 37.4, so the normal is about
    // (0.27, 0.53, 0.80). The size factor cannot change it, because normalizing cancels a common
    // factor.
    ExpectNear(plane->getPlaneNormal(), btVector3(10, 20, 30).normalized(), 1e-6f, "normal");
    EXPECT_FLOAT_EQ(plane->getPlaneConstant(), 20);
}

TEST_F(Physics, NothingIsBuiltWithoutGeometryOrShape)
{
    cObj& cube = Cube(10, {0, 0, 0});
    // Built as a cube first, then given a structure without vertices, and its boxes are computed
    // anew so that none of the cube's extents remain.
    cObj& empty = *scene->objSlots[host->BuildCube(1, nullptr)];
    ASSERT_EQ(empty.BuildStruct(0, 0), 1);
    empty.CreateBoundBoxes();
    cObj& point = Cube(0.4f, {0, 0, 0});  // its local box truncates to a point: no plane normal
    struct Case {
        cObj* obj;
        int kind;
        const char* what;
    };
    const Case cases[] = {
        {host, 1, "no sub-objects"},      {&empty, 1, "no vertices"}, {&empty, 4, "empty hull"},
        {&point, 0, "zero plane normal"}, {&cube, 3, "kind 3"},       {&cube, 99, "kind 99"},
        {&cube, -1, "kind -1"},
    };
    const int before = Bodies();
    for (const Case& c : cases) {
        c.obj->PhysicCreateObject(c.kind, 1, 1);
        EXPECT_EQ(c.obj->rigidBody, nullptr) << c.what;
        EXPECT_EQ(c.obj->collisionShape, nullptr) << c.what;
        // An object without a body must count as static, which keeps Tick from reading back from
        // it.
        EXPECT_TRUE(c.obj->staticBody) << c.what;
    }
    EXPECT_EQ(Bodies(), before);
}

TEST_F(Physics, NoBodyWithoutAWorld)
{
    cObj& cube = Cube(10, {0, 0, 0});
    // Takes the world away while the scene and cube live on. Creating a body, stepping and setting
    // gravity must then all cope with a null world and must not bring one back.
    scene->PhysicStop();
    cube.PhysicCreateObject(1, 1, 1);
    EXPECT_EQ(cube.rigidBody, nullptr);
    EXPECT_EQ(cube.collisionShape, nullptr);
    scene->PhysicIdle();
    scene->PhysicSetGravity(0, 1, 0);
    EXPECT_EQ(scene->dynamicsWorld, nullptr);
}

TEST_F(Physics, SecondCreationReplacesTheBody)
{
    cObj& cube = Cube(10, {0, 0, 0});
    const int before = Bodies();
    cube.PhysicCreateObject(1, 1, 1);
    cube.PhysicCreateObject(2, 0, 1);
    // One more than before, not two: the second creation takes the first body out of the world.
    EXPECT_EQ(Bodies(), before + 1);
    ASSERT_NE(cube.collisionShape, nullptr);
    EXPECT_EQ(cube.collisionShape->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    EXPECT_TRUE(cube.staticBody);
    // The kind has to be refused before the old body is released, or the object would be left
    // without one.
    cube.PhysicCreateObject(7, 1, 1);
    EXPECT_EQ(cube.collisionShape->getShapeType(), SPHERE_SHAPE_PROXYTYPE) << "a refused kind keeps the body";
}

// --- Body setters -------------------------------------------------------------------------------

TEST_F(Physics, ApplyVelocityReplacesBothVelocities)
{
    struct Case {
        btVector3 linear, angular;
    };
    // The last two cases are equal on purpose: setting -4 twice must leave -4, where adding would
    // give -8.
    const Case cases[] = {{{1, 2, 3}, {0.5f, -0.5f, 0}}, {{0, -4, 0}, {0, 0, 2}}, {{0, -4, 0}, {0, 0, 2}}};
    cObj& box = Cube(10, {0, 0, 0});
    box.PhysicCreateObject(1, 1, 1);
    for (const Case& c : cases) {
        box.PhysicApplyVelocity(c.linear.x(), c.linear.y(), c.linear.z(), c.angular.x(), c.angular.y(), c.angular.z());
        ExpectNear(box.rigidBody->getLinearVelocity(), c.linear, 0, "linear");
        ExpectNear(box.rigidBody->getAngularVelocity(), c.angular, 0, "angular");
    }
    box.PhysicSetBodyAngularVelocity(7, 8, 9);
    ExpectNear(box.rigidBody->getAngularVelocity(), {7, 8, 9}, 0, "angular alone");
    ExpectNear(box.rigidBody->getLinearVelocity(), cases[2].linear, 0, "linear untouched");
}

TEST_F(Physics, SettersReachTheBody)
{
    cObj& box = Cube(10, {0, 0, 0});
    box.PhysicCreateObject(1, 2, 1);
    btRigidBody& body = *box.rigidBody;
    box.PhysicSetDamping(0.25f, 0.75f);
    EXPECT_FLOAT_EQ(body.getLinearDamping(), 0.25f);
    EXPECT_FLOAT_EQ(body.getAngularDamping(), 0.75f);
    box.PhysicSetRestitution(1);
    EXPECT_FLOAT_EQ(body.getRestitution(), 1);
    box.PhysicSetFriction(0.125f);
    EXPECT_FLOAT_EQ(body.getFriction(), 0.125f);
    box.PhysicSetGravity(1, 2, 3);
    // Bullet keeps the acceleration apart from the force it derives from the mass, so a body of
    // mass 2 still reports (1, 2, 3).
    ExpectNear(body.getGravity(), {1, 2, 3}, 0, "gravity");
    box.PhysicSetActivationState(false);
    EXPECT_EQ(body.getActivationState(), ISLAND_SLEEPING);
    box.PhysicSetActivationState(true);
    // A body in this state does not fall asleep on its own. Bullet's plain setActivationState
    // would not change it afterwards, only forceActivationState does.
    EXPECT_EQ(body.getActivationState(), DISABLE_DEACTIVATION);
    box.PhysicApplyForce(0, 0, 5, 1, 0, 0);
    ExpectNear(body.getTotalForce(), {0, 0, 5}, 0, "force");
    // The point is the lever arm from the body's centre: (1, 0, 0) × (0, 0, 5) = (0, -5, 0). Both
    // totals can be read because no step has consumed them yet.
    ExpectNear(body.getTotalTorque(), btVector3(1, 0, 0).cross(btVector3(0, 0, 5)), 0, "torque of the point");
}

TEST_F(Physics, ImpulseAtThePointTurnsTheBody)
{
    struct Case {
        btVector3 point;
        float spinZ;  // sign of the angular velocity about z
    };
    const Case cases[] = {{{0, 0, 0}, 0}, {{0, 1, 0}, -1}, {{0, -1, 0}, 1}};
    for (const Case& c : cases) {
        cObj& box = Cube(10, {0, 0, 0});
        box.PhysicCreateObject(1, 2, 1);
        // A push along x above the centre gives (0, 1, 0) × (2, 0, 0) = (0, 0, -2), a negative
        // spin about z; below the centre the sign flips. The linear speed is 2 / 2 = 1 in each
        // case.
        box.PhysicApplyImpulse(2, 0, 0, c.point.x(), c.point.y(), c.point.z());
        ExpectNear(box.rigidBody->getLinearVelocity(), {1, 0, 0}, 1e-6f, "impulse over mass 2");
        const float spin = box.rigidBody->getAngularVelocity().z();
        EXPECT_EQ((spin > 0) - (spin < 0), c.spinZ) << "point " << Str(c.point);
    }
    cObj& fixed = Cube(10, {0, 0, 0});
    fixed.PhysicCreateObject(1, 0, 1);
    fixed.PhysicApplyImpulse(2, 0, 0, 0, 1, 0);
    ExpectNear(fixed.rigidBody->getLinearVelocity(), {0, 0, 0}, 0, "a static body does not move");
}

TEST_F(Physics, SettersWithoutABodyDoNothing)
{
    cObj& cube = Cube(10, {1, 2, 3});
    const cVertex position = cube.position;
    cube.PhysicSetPos();
    cube.PhysicSetDamping(1, 1);
    cube.PhysicSetRestitution(1);
    cube.PhysicSetFriction(1);
    cube.PhysicApplyVelocity(1, 1, 1, 1, 1, 1);
    cube.PhysicApplyImpulse(1, 1, 1, 1, 1, 1);
    cube.PhysicApplyForce(1, 1, 1, 1, 1, 1);
    cube.PhysicSetGravity(1, 1, 1);
    cube.PhysicSetActivationState(true);
    cube.PhysicSetBodyAngularVelocity(1, 1, 1);
    // With the flag cleared, the static check can no longer hide the missing body, so PhysicGetPos
    // has to handle the null pointer itself.
    cube.staticBody = false;
    cube.PhysicGetPos();
    ExpectNear(Bt(cube.position), Bt(position), 0, "position");
    EXPECT_EQ(cube.rigidBody, nullptr);
}

// --- Teardown -----------------------------------------------------------------------------------

TEST_F(Physics, StopReleasesTheObjectsBodiesThenTheWorld)
{
    cObj& a = Cube(10, {0, 0, 0});
    cObj& b = Cube(10, {0, 50, 0});
    a.PhysicCreateObject(1, 0, 1);
    b.PhysicCreateObject(4, 1, 1);
    scene->PhysicStop();
    // The objects outlive the world here, so their pointers must be cleared; a later setter would
    // otherwise reach into freed bodies.
    for (cObj* o : {&a, &b}) {
        EXPECT_EQ(o->rigidBody, nullptr);
        EXPECT_EQ(o->collisionShape, nullptr);
        EXPECT_TRUE(o->staticBody) << "no body left to follow";
    }
    EXPECT_EQ(scene->dynamicsWorld, nullptr);
    EXPECT_EQ(scene->solver, nullptr);
    EXPECT_EQ(scene->broadphase, nullptr);
    EXPECT_EQ(scene->dispatcher, nullptr);
    EXPECT_EQ(scene->collisionConfig, nullptr);
}

TEST_F(Physics, StopAfterCleanUpReleasesOnlyTheWorld)
{
    Cube(10, {0, 0, 0}).PhysicCreateObject(1, 1, 1);
    Cube(10, {0, 50, 0}).PhysicCreateObject(2, 1, 1);
    // Destroys the objects while the world still exists. The count of 0 shows that it holds no
    // bodies when PhysicStop then runs without any objects to visit.
    scene->CleanUp();
    EXPECT_EQ(Bodies(), 0) << "each object took its body out of the world";
    scene->PhysicStop();
    EXPECT_EQ(scene->dynamicsWorld, nullptr);
    EXPECT_EQ(scene->collisionConfig, nullptr);
}

TEST_F(Physics, DeletingAnObjectTakesItsBodyOut)
{
    cObj& a = Cube(10, {0, 0, 0});
    a.PhysicCreateObject(1, 1, 1);
    // The slot number is kept rather than a reference, since DeleteObj works by slot and the
    // object is gone afterwards.
    const int slot = host->BuildCube(10, nullptr);
    scene->objSlots[slot]->PhysicCreateObject(1, 1, 1);
    const int before = Bodies();
    scene->DeleteObj(slot);
    EXPECT_EQ(Bodies(), before - 1);
    // The count alone would not reveal that the wrong body was removed, so the one left is checked
    // to be that of the other object.
    EXPECT_EQ(scene->dynamicsWorld->getCollisionObjectArray()[0], a.rigidBody);
}

}  // namespace
