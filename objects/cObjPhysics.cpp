// An object's rigid body: shape and body creation, read-back into the stored transform, and the body setters.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

constexpr int kPlane = 0;
constexpr int kBox = 1;
constexpr int kSphere = 2;
constexpr int kHull = 4;
constexpr double kDegToRad = 3.14159265359 / 180;
constexpr double kRadToDeg = 57.29577951307855;
// Sine of y beyond which the cosine (about 1e-3) no longer separates x from z.
constexpr double kGimbalLock = 0.9999995;

bool HasVertices(const cObj& obj)
{
    for (int s = 0; s < obj.subCount; ++s)
        if (obj.subs[s].vertices && obj.subs[s].vertexCount > 0) return true;
    return false;
}

// Half the local box along each axis; corner 1 holds the maxima, corner 0 minX and maxY, corner 4 minZ.
btVector3 HalfExtents(const cBox& box)
{
    return btVector3(std::fabs(box.v[1].x - box.v[0].x) / 2, std::fabs(box.v[0].y - box.v[3].y) / 2,
                     std::fabs(box.v[0].z - box.v[4].z) / 2);
}

btCollisionShape* NewHull(const cObj& obj)
{
    auto* hull = new btConvexHullShape();
    // One bounds update at the end gives the same hull as one per point, without the quadratic cost.
    for (int s = 0; s < obj.subCount; ++s) {
        const cSubObj& sub = obj.subs[s];
        for (int v = 0; sub.vertices && v < sub.vertexCount; ++v)
            hull->addPoint(btVector3(sub.vertices[v].x, sub.vertices[v].y, sub.vertices[v].z), false);
    }
    hull->recalcLocalAabb();
    return hull;
}

btCollisionShape* NewSphere(btScalar radius)
{
    auto* sphere = new btSphereShape(radius);
    sphere->setMargin(radius);
    return sphere;
}

// Bullet normalises the plane normal, so a zero one would turn the plane into NaN.
btCollisionShape* NewPlane(const btVector3& normal, float s)
{
    if (normal.isZero()) return nullptr;
    return new btStaticPlaneShape(normal, 10 * s);
}

btCollisionShape* NewShape(const cObj& obj, int kind, float s)
{
    const btVector3 half = HalfExtents(obj.localBox) * s;
    switch (kind) {
    case kPlane:
        return NewPlane(half, s);
    case kBox:
        return new btBoxShape(half);
    case kSphere:
        return NewSphere(half.x());
    case kHull:
        return NewHull(obj);
    default:
        return nullptr;
    }
}

// Stored position and angles as Bullet's yaw (y), pitch (x) and roll (z).
btTransform StoredTransform(const cVertex& position, const cVertex& angle)
{
    const btQuaternion rotation(static_cast<btScalar>(angle.y * kDegToRad), static_cast<btScalar>(angle.x * kDegToRad),
                                static_cast<btScalar>(angle.z * kDegToRad));
    return btTransform(rotation, btVector3(position.x, position.y, position.z));
}

float Degrees(double radians)
{
    return static_cast<float>(radians * kRadToDeg);
}

// Degrees about x, y and z of the rotation Rz·Ry·Rx. The sine of y is clamped since rounding can push it past
// ±1. At a quarter turn about y only x − z (or x + z) is defined and the general formulas divide rounding noise
// by rounding noise, so there the whole turn is put on x.
cVertex AnglesOf(const btQuaternion& q)
{
    const double x = q.x(), y = q.y(), z = q.z(), w = q.w();
    const double sinY = std::clamp(-2 * (x * z - w * y), -1.0, 1.0);
    if (std::fabs(sinY) > kGimbalLock)
        return {Degrees(std::atan2(sinY * 2 * (x * y - w * z), w * w - x * x + y * y - z * z)),
                Degrees(std::asin(sinY)), 0};
    return {Degrees(std::atan2(2 * (y * z + w * x), w * w - x * x - y * y + z * z)), Degrees(std::asin(sinY)),
            Degrees(std::atan2(2 * (x * y + w * z), w * w + x * x - y * y - z * z))};
}

// Bit for bit: a zero read back with the other sign still replaces the stored one.
bool SameBits(const cVertex& a, const cVertex& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

void cObj::PhysicCreateObject(int kind, int mass, float s)
{
    btDiscreteDynamicsWorld* world = ownerScene->dynamicsWorld;
    if (!world || !HasVertices(*this)) return;
    btCollisionShape* shape = NewShape(*this, kind, s);
    if (!shape) return;
    PhysicRelease();
    const btScalar bodyMass = static_cast<btScalar>(mass);
    btVector3 inertia(0, 0, 0);
    shape->calculateLocalInertia(bodyMass, inertia);
    staticBody = (mass == 0);
    auto* motion = new btDefaultMotionState(StoredTransform(position, angle));
    collisionShape = shape;
    rigidBody = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(bodyMass, motion, shape, inertia));
    world->addRigidBody(rigidBody);
    // The angles now apply in the body's order.
    UpdateBoundBoxes();
}

void cObj::PhysicGetPos()
{
    if (staticBody || !rigidBody || !ownerScene->dynamicsWorld) return;
    const btTransform& transform = rigidBody->getWorldTransform();
    // The stored values are a function of the body's transform alone: while neither has changed since the last
    // read-back (most ticks run no substep), reading again would give them again.
    float matrix[16];
    transform.getOpenGLMatrix(matrix);
    if (std::memcmp(matrix, readBackMatrix, sizeof matrix) == 0 && SameBits(position, readBackPosition) &&
        SameBits(angle, readBackAngle)) {
        moved = true;
        return;
    }
    const btVector3& origin = transform.getOrigin();
    // What SetPosition(x, y, -z) would store.
    const cVertex read = {origin.x(), origin.y(), origin.z()};
    btQuaternion rotation;
    transform.getBasis().getRotation(rotation);
    const cVertex angles = AnglesOf(rotation);
    // Every change of the stored transform refreshes matrix and boxes, so a body that has not moved since the
    // last read-back leaves them current; most ticks run no substep.
    if (!SameBits(read, position) || !SameBits(angles, angle)) {
        position = read;
        angle = angles;
        UpdateBoundBoxes();
    }
    std::memcpy(readBackMatrix, matrix, sizeof matrix);
    readBackPosition = position;
    readBackAngle = angle;
    moved = true;
}

void cObj::PhysicSetPos()
{
    if (rigidBody) rigidBody->setWorldTransform(StoredTransform(position, angle));
}

void cObj::PhysicSetDamping(float linear, float angular)
{
    if (rigidBody) rigidBody->setDamping(linear, angular);
}

void cObj::PhysicSetRestitution(float restitution)
{
    if (rigidBody) rigidBody->setRestitution(restitution);
}

void cObj::PhysicSetFriction(float friction)
{
    if (rigidBody) rigidBody->setFriction(friction);
}

void cObj::PhysicApplyVelocity(float lx, float ly, float lz, float ax, float ay, float az)
{
    if (!rigidBody) return;
    rigidBody->setLinearVelocity(btVector3(lx, ly, lz));
    rigidBody->setAngularVelocity(btVector3(ax, ay, az));
}

void cObj::PhysicApplyImpulse(float ix, float iy, float iz, float px, float py, float pz)
{
    if (rigidBody) rigidBody->applyImpulse(btVector3(ix, iy, iz), btVector3(px, py, pz));
}

void cObj::PhysicApplyForce(float fx, float fy, float fz, float px, float py, float pz)
{
    if (rigidBody) rigidBody->applyForce(btVector3(fx, fy, fz), btVector3(px, py, pz));
}

void cObj::PhysicSetGravity(float x, float y, float z)
{
    if (rigidBody) rigidBody->setGravity(btVector3(x, y, z));
}

void cObj::PhysicSetActivationState(bool alwaysActive)
{
    if (rigidBody) rigidBody->setActivationState(alwaysActive ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
}

void cObj::PhysicSetBodyAngularVelocity(float x, float y, float z)
{
    if (rigidBody) rigidBody->setAngularVelocity(btVector3(x, y, z));
}

void cObj::PhysicRelease()
{
    if (!rigidBody || !collisionShape) return;
    delete rigidBody->getMotionState();
    if (ownerScene->dynamicsWorld) ownerScene->dynamicsWorld->removeCollisionObject(rigidBody);
    delete rigidBody;
    rigidBody = nullptr;
    delete collisionShape;
    collisionShape = nullptr;
    // No body is left to follow.
    staticBody = true;
}
