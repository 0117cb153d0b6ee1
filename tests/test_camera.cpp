// Camera setters, orbit placement and keyboard, mouse and wheel navigation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/cScene.h"

namespace {

// Runs the camera without a window: each test gets a started scene that accepts input, calls the
// drive methods directly and then reads the scene's fields.
class Camera : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<cScene>(nullptr, nullptr, "/tmp/Camera.app");
        // KeyDrive does nothing while the scene is stopped or inputEnabled is 0, so both are set
        // before each test.
        scene->Start();
        scene->inputEnabled = 1;
    }

    // Expects the values as the scene stores them, which differ in sign from what the setters are
    // given.
    void ExpectStored(const cVertex& v, float x, float y, float z, float tolerance = 1e-3f)
    {
        EXPECT_NEAR(v.x, x, tolerance);
        EXPECT_NEAR(v.y, y, tolerance);
        EXPECT_NEAR(v.z, z, tolerance);
    }

    void Drag(int dx, int dy)
    {
        scene->mousePrev = {100, 100};
        // The first member of a point takes the vertical distance and the second the horizontal
        // one, so Drag(10, 0) goes from {100, 100} to {100, 110}. The casts are needed because
        // braces refuse to narrow int to int16_t.
        scene->mouseCur = {static_cast<int16_t>(100 + dy), static_cast<int16_t>(100 + dx)};
        scene->MouseDrive();
    }

    std::unique_ptr<cScene> scene;
};

TEST_F(Camera, SettersStoreTheNegatedForm)
{
    // Cleared first, so the check below shows that SetPosition itself marks the matrix.
    scene->matrixDirty = false;
    scene->SetPosition(0, 2000, -2000);
    // Only x and y change sign and z is stored as given: (0, 2000, -2000) becomes (0, -2000,
    // -2000).
    ExpectStored(scene->cameraPos, 0, -2000, -2000);
    EXPECT_TRUE(scene->matrixDirty);
    scene->SetRotation(-40, 0, 0);
    ExpectStored(scene->cameraRot, 40, 0, 0);
    scene->SetPosition(1, 2, 3, 10, 20, 30);
    ExpectStored(scene->cameraPos, -1, -2, 3);
    // Of the angles only x is negated; y and z keep their sign.
    ExpectStored(scene->cameraRot, -10, 20, 30);

    scene->matrixDirty = false;
    scene->SetScale(2, 3, 4);
    ExpectStored(scene->sceneScale, 2, 3, 4);
    EXPECT_FALSE(scene->matrixDirty) << "the scene scale does not mark";

    scene->SetUserSpeed(5, 2);
    EXPECT_FLOAT_EQ(scene->moveSpeed, 5);
    EXPECT_FLOAT_EQ(scene->turnSpeed, 2);
    scene->SetCollision(true);
    EXPECT_EQ(scene->collisionEnabled, 1);
    scene->SetFeedback(false);
    EXPECT_EQ(scene->inputEnabled, 0);
    scene->ShowFPS(true);
    EXPECT_TRUE(scene->showFps);
    scene->SetObjMode(-2);
    EXPECT_EQ(scene->objectMode, -2);
}

TEST_F(Camera, MoveKeysFollowTheViewDirection)
{
    struct Case {
        float rotX, rotY;
        int key;
        float dx, dy, dz;
    };
    // Each press moves 10 units along the view. In the last two rows the turn and the key are both
    // reversed, which cancels out, so both end at x - 10.
    const Case cases[] = {
        {0, 0, 125, 0, 0, 10},   // forward adds to the stored z
        {0, 0, 126, 0, 0, -10},  // backward subtracts
        {90, 0, 125, 0, 10, 0},  // looking along x 90: forward moves y
        {0, 90, 125, -10, 0, 0}, {0, -90, 126, -10, 0, 0},
    };
    for (const auto& c : cases) {
        // Set anew for each case, and not to zero, so that a key which overwrote the position
        // instead of adding to it would fail.
        scene->cameraPos = {1, 2, 3};
        scene->cameraRot = {c.rotX, c.rotY, 0};
        scene->KeyDrive(c.key);
        ExpectStored(scene->cameraPos, 1 + c.dx, 2 + c.dy, 3 + c.dz);
    }
}

TEST_F(Camera, TurnAndDebugKeys)
{
    // Key 124 adds one degree and 123 takes one off: 0 + 1 - 1 - 1 leaves -1.
    scene->KeyDrive(124);
    EXPECT_FLOAT_EQ(scene->cameraRot.y, 1);
    scene->KeyDrive(123);
    scene->KeyDrive(123);
    EXPECT_FLOAT_EQ(scene->cameraRot.y, -1);

    // The key switches between modes 1 and 4; the first press on a new scene gives 1.
    scene->KeyDrive(2);
    EXPECT_EQ(scene->drawMode, 1);
    scene->KeyDrive(2);
    EXPECT_EQ(scene->drawMode, 4);

    // Five presses go once round the cycle, from the initial 0 back to 0.
    for (int expected : {1, 2, 3, 4, 0}) {
        scene->KeyDrive(34);
        EXPECT_EQ(scene->geometryMode, expected);
    }
    // A value beyond the cycle has to fall back to 0 instead of counting on to 8.
    scene->geometryMode = 7;
    scene->KeyDrive(34);
    EXPECT_EQ(scene->geometryMode, 0);

    scene->KeyDrive(3);
    EXPECT_TRUE(scene->showFps);
    scene->KeyDrive(1);
    EXPECT_TRUE(scene->stereoEnabled);
    // Key 19 adds 0.01 and key 18 takes it off, so the three presses give 0.31, 0.30 and 0.29. The
    // tolerance allows for the rounding of repeated float sums.
    scene->KeyDrive(19);
    EXPECT_NEAR(scene->stereoEye, 0.31f, 1e-6);
    scene->KeyDrive(18);
    scene->KeyDrive(18);
    EXPECT_NEAR(scene->stereoEye, 0.29f, 1e-6);
    scene->KeyDrive(21);
    EXPECT_NEAR(scene->stereoLen, 0.45f, 1e-6);
    scene->KeyDrive(20);
    EXPECT_NEAR(scene->stereoLen, 0.40f, 1e-6);
}

TEST_F(Camera, KeysIgnoredWhileStoppedOrWithoutInput)
{
    // Stopped, with input still enabled, so only the stopped state can hold the keys back.
    scene->Stop();
    scene->KeyDrive(125);
    scene->KeyDrive(3);
    EXPECT_FLOAT_EQ(scene->cameraPos.z, 0);
    EXPECT_FALSE(scene->showFps);
    // Started again, so that this time only inputEnabled stands in the way.
    scene->Start();
    scene->inputEnabled = 0;
    scene->KeyDrive(125);
    EXPECT_FLOAT_EQ(scene->cameraPos.z, 0);
}

TEST_F(Camera, ObjectModeKeyCyclesOrbitWalkOrbit)
{
    // -2 is orbit, -1 is walk, and 0 or more selects an object slot. From walk the key looks for
    // an object at the view centre; this scene has none, so the mode stays.
    scene->objectMode = -2;
    scene->KeyDrive(8);
    EXPECT_EQ(scene->objectMode, -1);
    scene->KeyDrive(8);
    EXPECT_EQ(scene->objectMode, -1) << "nothing under the view centre keeps walk mode";
    // Set by hand, as the empty scene offers no object to pick; the key leads from an object back
    // to orbit.
    scene->objectMode = 5;
    scene->KeyDrive(8);
    EXPECT_EQ(scene->objectMode, -2);
}

TEST_F(Camera, OrbitPlacement)
{
    // The orbit distance is taken from the camera's current distance to the origin, here 100, so
    // the position has to be set before the call.
    scene->cameraPos = {0, 0, -100};
    scene->SetSpinCamera(0, 0);
    ExpectStored(scene->cameraPos, 0, 0, -100);
    ExpectStored(scene->cameraRot, 0, 0, 0);
    EXPECT_FLOAT_EQ(scene->spinDistance, 100);
    // Adds to the current angles, where SetSpinCamera sets them. A quarter turn takes the camera
    // from -z to -x, and its y rotation follows to -90.
    scene->SpinCamera(90, 0);
    ExpectStored(scene->cameraPos, -100, 0, 0);
    ExpectStored(scene->cameraRot, 0, -90, 0);

    // At distance 0 there is no direction to orbit in: the position has to stay at the origin,
    // while the angles still advance.
    scene->cameraPos = {0, 0, 0};
    scene->SpinCamera(10, 10);
    ExpectStored(scene->cameraPos, 0, 0, 0);
    EXPECT_FLOAT_EQ(scene->cameraRot.x, -10);
}

// The two factors of each horizontal coordinate are multiplied in double precision and rounded once; at these
// angles rounding cos e to float first gives other values.
TEST_F(Camera, OrbitPlacementRoundsEachProductOnce)
{
    const struct {
        float azimuth, elevation;
    } cases[] = {{65, -73}, {104, -73}, {221, -73}};
    for (const auto& c : cases) {
        // Gives a distance of exactly 1000: the square, 1000000, fits a float without rounding, so
        // the distance adds no error to the exact comparisons below.
        scene->cameraPos = {0, 0, -1000};
        // The orbit angle starts 90 degrees on from the argument, so 90 is taken off to arrive at
        // the azimuth used in the formulas.
        scene->SetSpinCamera(c.azimuth - 90, c.elevation);
        const double e = c.elevation * 3.14159265359 / 180.0;
        const double a = c.azimuth * 3.14159265359 / 180.0;
        const float x = static_cast<float>(std::cos(e) * std::cos(a)) * 1000.0f;
        const float z = static_cast<float>(-std::sin(a) * std::cos(e)) * 1000.0f;
        const float cosE = static_cast<float>(std::cos(e));
        // Guards the table itself: an angle at which both ways of rounding agree would prove
        // nothing.
        ASSERT_NE(x, static_cast<float>(cosE * std::cos(a)) * 1000.0f) << "a case where the rounding shows";
        EXPECT_EQ(scene->cameraPos.x, x) << c.azimuth << ", " << c.elevation;
        EXPECT_EQ(scene->cameraPos.y, static_cast<float>(std::sin(e)) * 1000.0f);
        EXPECT_EQ(scene->cameraPos.z, z) << c.azimuth << ", " << c.elevation;
    }
}

TEST_F(Camera, MouseDragTable)
{
    scene->objectMode = -2;
    scene->cameraPos = {0, 0, -50};
    // Read instead of assumed, because the orbit does not start at azimuth 0.
    const float azimuth = scene->spinAzimuth;
    Drag(10, 0);
    EXPECT_FLOAT_EQ(scene->spinAzimuth, azimuth - 10);
    Drag(0, 5);
    EXPECT_FLOAT_EQ(scene->spinElevation, 5);
    // The distance is measured from the position set above, and dragging must not change it.
    EXPECT_NEAR(scene->spinDistance, 50, 1e-3);

    scene->objectMode = -1;
    scene->cameraRot = {0, 0, 0};
    // In walk mode the drag turns the view itself, one degree per unit: 3 across adds 3 to y, 4
    // down takes 4 off x.
    Drag(3, 4);
    EXPECT_FLOAT_EQ(scene->cameraRot.x, -4) << "dragging up looks up";
    EXPECT_FLOAT_EQ(scene->cameraRot.y, 3);
    // The previous point catches up after each drag, so the next one counts only the new movement.
    EXPECT_EQ(scene->mousePrev.x, scene->mouseCur.x);

    scene->mousePrev = {7, 9};
    scene->mouseCur = {7, 9};
    scene->cameraRot = {1, 1, 1};
    scene->MouseDrive();
    ExpectStored(scene->cameraRot, 1, 1, 1);

    scene->objectMode = 12;  // empty slot: only the previous point moves
    scene->mousePrev = {0, 0};
    scene->mouseCur = {4, 4};
    scene->MouseDrive();
    EXPECT_EQ(scene->mousePrev.x, 4);
    ExpectStored(scene->cameraRot, 1, 1, 1);
}

TEST_F(Camera, WheelTable)
{
    scene->objectMode = -1;
    scene->cameraPos = {0, 0, 0};
    // In walk mode each wheel step moves 10 units along the view, so two steps give z = 20.
    scene->WheelDrive(2);
    ExpectStored(scene->cameraPos, 0, 0, 20);

    scene->objectMode = -2;
    scene->cameraPos = {0, 0, -100};
    // Azimuth 90 is the one that matches a camera on the -z axis, since cos 90 is 0 and -sin 90 is
    // -1. With another angle the camera would leave the axis when it is placed again.
    scene->spinAzimuth = 90;
    scene->WheelDrive(1);
    EXPECT_NEAR(scene->spinDistance, 90, 1e-3) << "a positive step brings the camera closer";
    ExpectStored(scene->cameraPos, 0, 0, -90);

    scene->objectMode = 40;  // an empty object slot still orbits
    // Goes on from the distance of 90 left above; one step back makes it 100 again.
    scene->WheelDrive(-1);
    EXPECT_NEAR(scene->spinDistance, 100, 1e-3);
}

}  // namespace
