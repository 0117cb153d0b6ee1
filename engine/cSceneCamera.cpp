// The camera: setters in public coordinates, orbit placement, and keyboard, mouse and wheel navigation.
#include <cmath>

#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

// Keeps the camera in stored coordinates, where x, y and the x angle have the opposite sign of the
// public ones, so stored values fed back through a setter are negated first. Input either steps
// along the view direction or, in orbit mode, changes the spin angles and lets PlaceOnOrbit derive
// position and rotation around the scene origin. The mode is -1 for walk, -2 for orbit, and
// otherwise an object slot that the mouse turns. Each placement ends in UpdateObjects; only steps
// along the view direction run CollisionTest.
constexpr int kWalk = -1;
constexpr int kOrbit = -2;

double Radians(float degrees)
{
    return degrees * 3.14159265359 / 180.0;
}

float Length(const cVertex& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Sines and cosines of the stored x and y camera angles, the frame of the move keys and the walk wheel.
struct ViewAngles {
    float sx, cx, sy, cy;
};

// The z angle is left out, so roll does not change the direction of a step.
ViewAngles AnglesOf(const cVertex& rotation)
{
    const double ax = Radians(rotation.x);
    const double ay = Radians(rotation.y);
    return {static_cast<float>(std::sin(ax)), static_cast<float>(std::cos(ax)), static_cast<float>(std::sin(ay)),
            static_cast<float>(std::cos(ay))};
}

}  // namespace

void cScene::SetPosition(float x, float y, float z)
{
    cameraPos = {-x, -y, z};
    UpdateObjects();
}

void cScene::SetPosition(const cVertex& p)
{
    SetPosition(p.x, p.y, p.z);
}

void cScene::SetPosition(float x, float y, float z, float ax, float ay, float az)
{
    cameraPos = {-x, -y, z};
    cameraRot = {-ax, ay, az};
    UpdateObjects();
}

void cScene::SetPosition(const cVertex& p, const cVertex& a)
{
    SetPosition(p.x, p.y, p.z, a.x, a.y, a.z);
}

void cScene::SetRotation(float ax, float ay, float az)
{
    cameraRot = {-ax, ay, az};
    UpdateObjects();
}

// The radius is the camera's current distance from the origin, but the direction comes from the
// spin angles alone, so a camera placed by SetPosition jumps onto the orbit.
void cScene::SpinCamera(float da, float de)
{
    spinAzimuth += da;
    spinElevation += de;
    PlaceOnOrbit(Length(cameraPos));
}

void cScene::SetSpinCamera(float a, float e)
{
    // The offset cancels against 90 - spinAzimuth in PlaceOnOrbit: a = 0 and e = 0 at distance 10
    // give the stored position (0, 0, -10) with both angles 0.
    spinAzimuth = a + 90;
    spinElevation = e;
    PlaceOnOrbit(Length(cameraPos));
}

void cScene::PlaceOnOrbit(float distance)
{
    spinDistance = distance;
    const double e = Radians(spinElevation);
    const double a = Radians(spinAzimuth);
    // Each product of two trigonometric factors is rounded once, then scaled in single precision.
    const double cosE = std::cos(e);
    cameraPos = {static_cast<float>(cosE * std::cos(a)) * distance, static_cast<float>(std::sin(e)) * distance,
                 static_cast<float>(-std::sin(a) * cosE) * distance};
    // Written in stored form, so no setter's sign change applies; any roll is reset to 0.
    cameraRot = {-spinElevation, 90 - spinAzimuth, 0};
    UpdateObjects();
}

void cScene::SetScale(float x, float y, float z)
{
    sceneScale = {x, y, z};
}

void cScene::SetUserSpeed(float move, float turn)
{
    moveSpeed = move;
    turnSpeed = turn;
}

void cScene::SetObjMode(int mode)
{
    // Stored unchecked: MouseDrive tests the range and the slot before it turns an object.
    objectMode = mode;
}

void cScene::ShowFPS(bool on)
{
    showFps = on;
}

void cScene::SetCollision(bool on)
{
    collisionEnabled = on ? 1 : 0;
}

void cScene::SetFeedback(bool on)
{
    inputEnabled = on ? 1 : 0;
}

// Moves the stored camera along its view direction by `step` (negative: backwards) in two setter calls.
void cScene::StepCamera(float step)
{
    // CollisionTest needs the starting point to put blocked coordinates back, so it is copied
    // before the setters overwrite cameraPos.
    cVertex before = cameraPos;
    const ViewAngles v = AnglesOf(cameraRot);
    // The cosine of the x angle shortens the horizontal part so that, with the sine in y, the move
    // has length step: at a stored x angle of 30 and step 2, y gains 1 and the horizontal part is
    // about 1.73.
    const cVertex flat = {before.x - v.sy * step * v.cx, before.y, before.z + v.cy * step * v.cx};
    SetPosition(-flat.x, -flat.y, flat.z);
    SetPosition(-flat.x, -(before.y + v.sx * step), flat.z);
    if (collisionEnabled) CollisionTest(-1, cameraPos, before);
}

void cScene::KeyDrive(int key)
{
    if (!renderRunning || inputEnabled == 0) return;
    if (key == keyForward)
        StepCamera(moveSpeed);
    else if (key == keyBackward)
        StepCamera(-moveSpeed);
    else if (key == keyTurnRight)
        SetRotation(-cameraRot.x, cameraRot.y + turnSpeed, cameraRot.z);
    else if (key == keyTurnLeft)
        SetRotation(-cameraRot.x, cameraRot.y - turnSpeed, cameraRot.z);
    else if (key == keyScreenshot)
        ++screenshotsPending;

    // A second chain, not a continuation: a key bound to both a movement and a switch does both.
    if (key == keyObjectMode)
        CycleObjectMode();
    else if (key == keyDrawMode)
        SetDrawMode(drawMode == 1);
    else if (key == keyGeometry)
        geometryMode = geometryMode <= 3 ? geometryMode + 1 : 0;
    else if (key == keyShowFps)
        showFps = !showFps;
    else if (key == keyStereo)
        stereoEnabled = !stereoEnabled;
    else if (key == keyEyeMinus)
        stereoEye -= 0.01f;
    else if (key == keyEyePlus)
        stereoEye += 0.01f;
    else if (key == keyLenMinus)
        stereoLen -= 0.05f;
    else if (key == keyLenPlus)
        stereoLen += 0.05f;
}

void cScene::CycleObjectMode()
{
    if (objectMode <= kOrbit) {
        objectMode = kWalk;
    } else if (objectMode == kWalk) {
        // With no object under the view centre the mode stays at walk; with one in slot 7 the key
        // cycles -1, 7, -2, -1.
        const int picked = Detect();
        if (picked >= 0 && picked < MAX_SLOTS && objSlots[picked]) objectMode = picked;
    } else {
        objectMode = kOrbit;
    }
}

void cScene::MouseDrive()
{
    if (inputEnabled == 0 || (mouseCur.x == mousePrev.x && mouseCur.y == mousePrev.y)) return;
    const int dx = mouseCur.x - mousePrev.x;
    const int dy = mouseCur.y - mousePrev.y;
    const float t = turnSpeed;
    if (objectMode == kWalk) {
        if (dy != 0) SetRotation(-(cameraRot.x - dy * t), cameraRot.y, cameraRot.z);
        if (dx != 0) SetRotation(-cameraRot.x, cameraRot.y + dx * t, cameraRot.z);
    } else if (objectMode == kOrbit) {
        if (dx != 0) {
            spinAzimuth -= dx * t;
            PlaceOnOrbit(Length(cameraPos));
        }
        if (dy != 0) {
            spinElevation += dy * t;
            PlaceOnOrbit(Length(cameraPos));
        }
    } else if (objectMode >= 0 && objectMode < MAX_SLOTS && objSlots[objectMode]) {
        TurnObject(*objSlots[objectMode], -dy * t, dx * t);
    }
    // Makes the next call measure only new movement; reached even when the mode names an empty
    // slot.
    mousePrev = mouseCur;
}

// Turns an object by the given degrees about x and y in public coordinates, keeping its place and z angle.
void cScene::TurnObject(cObj& obj, float aboutX, float aboutY)
{
    const cVertex p = obj.position;
    const cVertex a = obj.angle;
    obj.SetPosition(p.x, p.y, -p.z, a.x + aboutX, a.y + aboutY, -a.z);
}

void cScene::WheelDrive(float delta)
{
    const float m = delta * moveSpeed;
    if (objectMode == kWalk) {
        cVertex before = cameraPos;
        const ViewAngles v = AnglesOf(cameraRot);
        SetPosition(-(before.x - v.sy * m * v.cx), -(before.y + v.sx * m), before.z + v.cy * m * v.cx);
        if (collisionEnabled) CollisionTest(-1, cameraPos, before);
        return;
    }
    // Every mode but walk zooms by radius: from stored (0, 0, -10), m = 2 gives distance 8 at the
    // current spin angles.
    PlaceOnOrbit(Length({cameraPos.x, cameraPos.y, cameraPos.z + m}));
}
