// The scene's key framers and deformers: creation, the link between a deformer and its object,
// deletion, and the application of a key framer's frame to its object or the camera.
#include "effects/cDeform.h"
#include "effects/cKeyFramer.h"
#include "engine/cScene.h"
#include "objects/cObj.h"

int cScene::NewKeyframer()
{
    return slots::Create(keyFramerSlots, keyFramerCount, this);
}

int cScene::NewKeyframer(int obj)
{
    const int slot = NewKeyframer();
    if (slot >= 0) keyFramerSlots[slot]->objIndex = obj;
    return slot;
}

int cScene::DeleteKeyframer(int slot)
{
    slots::Delete(keyFramerSlots, keyFramerCount, slot);
    return 1;
}

int cScene::NewDeform()
{
    return slots::Create(deformSlots, deformCount, this);
}

// The object names its new deformer in deformIndex: its range and scale words reach the morph through it.
int cScene::NewDeform(int obj)
{
    const int slot = NewDeform();
    if (slot < 0) return slot;
    cDeform& deform = *deformSlots[slot];
    deform.SetParams(obj, deform.speed);
    if (deform.objIndex >= 0 && objSlots[deform.objIndex]) objSlots[deform.objIndex]->deformIndex = slot;
    return slot;
}

int cScene::DeleteDeform(int slot)
{
    if (slots::InRange(deformSlots, slot) && deformSlots[slot])
        for (int i = 0; i < objCount; ++i)
            if (objSlots[i] && objSlots[i]->deformIndex == slot) objSlots[i]->deformIndex = -1;
    slots::Delete(deformSlots, deformCount, slot);
    return 1;
}

// A frame is applied only when one was produced: the zeros passed in would pin the target at the origin.
void cScene::DriveKeyFramer(cKeyFramer& framer)
{
    cVertex p = {0, 0, 0}, a = {0, 0, 0};
    if (!framer.GetFrame(p, a)) return;
    if (framer.objIndex >= 0) {
        cObj* obj = framer.objIndex < MAX_SLOTS ? objSlots[framer.objIndex] : nullptr;
        if (!obj) return;
        if (framer.freeAngle)
            obj->SetPosition(p);
        else
            obj->SetPosition(p, a);
        return;
    }
    cameraPos = {-p.x, -p.y, p.z};
    if (!framer.freeAngle) cameraRot = {-a.x, a.y, a.z};
    UpdateObjects();
}
