#include "effects/cCSG.h"

#include <epoxy/gl.h>

#include "engine/SlotRegistry.h"
#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

// The object fields a pass changes and gives back.
struct OperandFields {
    int32_t frontFace;
    bool frustumCulling;
    bool depthWrite;
};

OperandFields Save(const cObj& obj)
{
    return {obj.frontFace, obj.frustumCulling, obj.depthWrite};
}

void Restore(cObj& obj, const OperandFields& saved)
{
    obj.frontFace = saved.frontFace;
    obj.frustumCulling = saved.frustumCulling;
    obj.depthWrite = saved.depthWrite;
}

void ColorWrites(GLboolean on)
{
    glColorMask(on, on, on, on);
}

}  // namespace

cCSG::cCSG(cScene* scene, int16_t a, int b, bool intersect)
    : object1(a), object2(b), opMode(intersect), ownerScene(scene)
{
}

cCSG::~cCSG()
{
    Unmark(object1);
    Unmark(object2);
}

// The script writes object1 and object2 directly: each use checks them.
cObj* cCSG::Operand(int index) const
{
    return index < ownerScene->objCount ? slots::At(ownerScene->objSlots, index) : nullptr;
}

void cCSG::Unmark(int index)
{
    if (cObj* obj = slots::At(ownerScene->objSlots, index)) obj->csgOperand = false;
}

void cCSG::Set(int16_t a, int b, bool intersect)
{
    object1 = a;
    object2 = b;
    opMode = intersect;
    active = false;
}

bool cCSG::SetActive(bool)
{
    const cScene& scene = *ownerScene;
    auto inRange = [&](int index) { return index >= 0 && index < scene.objCount && index < MAX_SLOTS; };
    if (!scene.shadowsEnabled || !inRange(object1) || !inRange(object2)) return false;
    if (cObj* a = scene.objSlots[object1]) a->csgOperand = true;
    if (cObj* b = scene.objSlots[object2]) b->csgOperand = true;
    active = true;
    return true;
}

void cCSG::Apply(cObj* x, cObj* y, int winding, unsigned int stencilTest)
{
    if (!x || !y) return;
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    ColorWrites(GL_FALSE);
    x->depthWrite = true;
    x->frontFace = winding;
    x->Render(false);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    y->frontFace = GL_CCW;
    y->depthWrite = false;
    y->Render(false);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    y->frontFace = GL_CW;
    y->Render(false);
    // The decrement stays set: every fragment coloured below takes its count back to even, which is what
    // lets the second step start right without a clear.
    ColorWrites(GL_TRUE);
    glStencilFunc(static_cast<GLenum>(stencilTest), 0, 1);
    glDisable(GL_DEPTH_TEST);
    x->depthWrite = true;
    y->depthWrite = true;
    x->frontFace = winding;
    x->Render(false);
    glDisable(GL_STENCIL_TEST);
}

void cCSG::Render()
{
    cObj* a = Operand(object1);
    cObj* b = Operand(object2);
    if (!active || !a || !b) return;
    // The shadow volumes drawn just before leave their counts, which would flip the parity.
    glClear(GL_STENCIL_BUFFER_BIT);
    glFrontFace(GL_CCW);
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glCullFace(GL_BACK);
    const OperandFields savedA = Save(*a);
    const OperandFields savedB = Save(*b);
    a->frustumCulling = false;
    b->frustumCulling = false;
    b->active = true;
    Apply(b, a, opMode ? GL_CCW : GL_CW, GL_NOTEQUAL);
    // A's back faces (its winding is still clockwise) into the depth buffer.
    ColorWrites(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    a->Render(false);
    glDepthFunc(GL_LESS);
    Apply(a, b, GL_CCW, opMode ? GL_NOTEQUAL : GL_EQUAL);
    Restore(*b, savedB);
    Restore(*a, savedA);
    b->active = false;
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT, GL_FILL);
    glCullFace(GL_BACK);
}
