/*
 * Keeps the emitter table of an effect and turns its entries into positions to draw at. Append and
 * SetOffset fill two parallel arrays that share one index; at draw time Host finds the carrying
 * object, Place resolves one entry to a point, and BillboardAxes gives the directions to spread a
 * sprite along.
 */
#include "effects/EmitterRef.h"

#include <epoxy/gl.h>

#include "engine/cScene.h"
#include "objects/cObj.h"

namespace emitter {

int Append(EmitterRef (&refs)[MAX_EMITTERS], cVertex (&offsets)[MAX_EMITTERS], int16_t& count, int limit, int sub,
           int vertex, const cVertex& offset)
{
    // The capacity is tested apart from limit, so a limit above 999 cannot write past the arrays.
    if (count < 0 || count >= limit || count >= MAX_EMITTERS) return 0;
    refs[count] = {static_cast<int16_t>(sub), static_cast<int16_t>(vertex)};
    offsets[count] = offset;
    return ++count;
}

bool SetOffset(cVertex (&offsets)[MAX_EMITTERS], int index, int16_t x, int16_t y, int16_t z)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(MAX_EMITTERS)) return false;
    offsets[index] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    return true;
}

cObj* Host(cScene& scene, int obj)
{
    if (!scene.objCheck(obj, 0, -1, -1)) return nullptr;
    cObj* host = scene.objSlots[obj];
    return host->active && host->visible ? host : nullptr;
}

bool Place(cScene& scene, int obj, const EmitterRef& ref, const cVertex& offset, cVertex& out)
{
    if (!scene.objCheck(obj, ref.subIndex, -1, ref.vertexIndex)) return false;
    const cSubObj& sub = scene.objSlots[obj]->subs[ref.subIndex];
    // out is written only on success; after false the caller must not use it.
    if (!sub.visible || !sub.vertices) return false;
    const cVertex& v = sub.vertices[ref.vertexIndex];
    out = {v.x + offset.x, v.y + offset.y, v.z + offset.z};
    return true;
}

void BillboardAxes(float size, cVertex& right, cVertex& up)
{
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // GL stores matrices by column, so elements 0, 4 and 8 form the first row: the view's right
    // axis in object coordinates. The length equals size only if the matrix does not scale.
    right = {size * m[0], size * m[4], size * m[8]};
    up = {size * m[1], size * m[5], size * m[9]};
}

}  // namespace emitter
