// The scene's physics world: creation, stepping and teardown.
#include <btBulletDynamicsCommon.h>

#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"

namespace {

// Clock of the stepping in milliseconds: the current step and the previous one (0 before the first).
double bt_currTime = 0;
double bt_lastTime = 0;

constexpr float kFixedSubstep = 1.0f / 60.0f;

template <class T>
void DeleteAndClear(T*& pointer)
{
    delete pointer;
    pointer = nullptr;
}

}  // namespace

void cScene::PhysicStart(float gx, float gy, float gz)
{
    collisionConfig = new btDefaultCollisionConfiguration();
    dispatcher = new btCollisionDispatcher(collisionConfig);
    broadphase = new btDbvtBroadphase();
    solver = new btSequentialImpulseConstraintSolver();
    dynamicsWorld = new btDiscreteDynamicsWorld(dispatcher, broadphase, solver, collisionConfig);
    dynamicsWorld->setGravity(btVector3(gx, gy, gz));
}

void cScene::PhysicIdle()
{
    if (!dynamicsWorld) return;
    bt_currTime = static_cast<double>(GetTickCount());
    // At most one substep runs per call and Bullet drops the time beyond it: a 40 ms gap holds two
    // whole substeps, but one is simulated. The first call, whose gap is the full tick count, is
    // held to one substep the same way.
    dynamicsWorld->stepSimulation(static_cast<float>((bt_currTime - bt_lastTime) * 0.001), 1, kFixedSubstep);
    bt_lastTime = bt_currTime;
}

void cScene::PhysicSetGravity(float gx, float gy, float gz)
{
    if (dynamicsWorld) dynamicsWorld->setGravity(btVector3(gx, gy, gz));
}

void cScene::PhysicStop()
{
    // Objects let go of their physics while the world still exists.
    for (int i = 0; i < objCount && i < MAX_SLOTS; ++i)
        if (objSlots[i]) objSlots[i]->PhysicRelease();
    // Reverse order of creation, because the world's destructor still uses the broadphase and the
    // dispatcher. The nulled pointer turns later PhysicIdle and PhysicSetGravity calls into
    // no-ops.
    DeleteAndClear(dynamicsWorld);
    DeleteAndClear(solver);
    DeleteAndClear(broadphase);
    DeleteAndClear(dispatcher);
    DeleteAndClear(collisionConfig);
}
