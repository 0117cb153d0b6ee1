// The scene's frustum planes and tests, the pick of the object under the view centre and camera collision.
#include <epoxy/gl.h>
// GLU after epoxy, which must come before any GL header.
#include <GL/glu.h>

#include "engine/cScene.h"
#include "objects/BoxExtremes.h"
#include "objects/Frustum.h"
#include "objects/cObj.h"

namespace {

// A box's axis-aligned extremes widened by one unit on every side.
struct Widened {
    cVertex lo;
    cVertex hi;

    explicit Widened(const cBox& box)
    {
        const BoxExtremes e = BoxExtremes::Of(box);
        lo = {e.min.x - 1, e.min.y - 1, e.min.z - 1};
        hi = {e.max.x + 1, e.max.y + 1, e.max.z + 1};
    }

    static bool Between(float lo, float v, float hi) { return lo < v && v < hi; }
    bool X(float v) const { return Between(lo.x, v, hi.x); }
    bool Y(float v) const { return Between(lo.y, v, hi.y); }
    bool Z(float v) const { return Between(lo.z, v, hi.z); }
    bool Holds(const cVertex& p) const { return X(p.x) && Y(p.y) && Z(p.z); }
    bool HoldsClosed(const cVertex& p) const
    {
        return lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y && lo.z <= p.z && p.z <= hi.z;
    }
};

bool Pickable(const cObj* obj)
{
    return obj && obj->active && obj->visible;
}

cVertex Eye(const cVertex& stored)
{
    return {-stored.x, -stored.y, -stored.z};
}

// Puts back the coordinates of the move that crossed a face of the box, judged by where the eye was.
void RestoreBlocked(const Widened& box, const cVertex& was, cVertex& current, const cVertex& previous)
{
    if (box.Y(was.y) && box.Z(was.z)) current.x = previous.x;
    if (!box.X(was.x)) return;
    if (box.Z(was.z)) current.y = previous.y;
    if (!box.Y(was.y)) return;
    current.z = previous.z;
}

// The window depth under (x, y); a pixel pack buffer left bound would take the read as an offset.
float ReadDepth(int x, int y)
{
    GLint packBuffer = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    if (packBuffer) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    GLfloat depth = 1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    if (packBuffer) glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    return depth;
}

}  // namespace

void cScene::StoreFOV()
{
    if (!glContext) return;
    double projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    frustum::PlanesFrom(projection, modelview, frustumPlanes);
}

bool cScene::FOV_PointTest(const cVertex& p)
{
    return frustum::PointInside(frustumPlanes, p);
}

bool cScene::FOV_TriangleTest(const cVertex& a, const cVertex& b, const cVertex& c)
{
    const cVertex corners[3] = {a, b, c};
    return !frustum::AnyPlaneRejects(frustumPlanes, corners, 3);
}

int cScene::Detect()
{
    if (!glContext) return -1;
    double modelview[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const float depth = ReadDepth(viewWidth / 2, viewHeight / 2);
    double wx = 0, wy = 0, wz = 0;
    if (!gluUnProject(viewWidth * 0.5, viewHeight * 0.5, depth, modelview, projection, viewportRect, &wx, &wy, &wz))
        return -1;
    const cVertex w = {static_cast<float>(wx), static_cast<float>(wy), static_cast<float>(wz)};
    for (int i = 0; i < objCount && i < MAX_SLOTS; ++i)
        if (Pickable(objSlots[i]) && Widened(objSlots[i]->worldBox).HoldsClosed(w)) return i;
    return -1;
}

int cScene::CollisionTest(int skip, cVertex& current, const cVertex& previous)
{
    const cVertex eye = Eye(current), was = Eye(previous);
    for (int i = 0; i < objCount && i < MAX_SLOTS; ++i) {
        const cObj* obj = objSlots[i];
        if (i == skip || !Pickable(obj) || obj->subCount <= 0 || !obj->subs) continue;
        for (int s = 0; s < obj->subCount; ++s) {
            if (!obj->subs[s].visible) continue;
            const Widened box(obj->subs[s].worldBox);
            // A box the eye was already inside has no face to stop at; holding the eye there would trap it.
            if (!box.Holds(eye) || box.Holds(was)) continue;
            RestoreBlocked(box, was, current, previous);
            return 1;
        }
    }
    return 0;
}
