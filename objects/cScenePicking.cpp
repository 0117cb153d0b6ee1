// Ray tests against object boxes, the depth test of a point, and colour picking of the object under a pixel.
#include <epoxy/gl.h>

#include <GL/glu.h>

#include <cstdint>

#include "engine/cScene.h"
#include "objects/RayTests.h"
#include "objects/cObj.h"

namespace {

constexpr int kNoCulling = 2;

// The six faces of a box by corner index; a segment can enter and leave through any pair of them.
constexpr int kBoxFaces[6][4] = {
    {0, 1, 2, 3}, {4, 5, 1, 0}, {1, 5, 6, 2},  // maximum z, y, x
    {4, 5, 6, 7}, {4, 0, 3, 7}, {3, 2, 6, 7},  // minimum z, x, y
};

// Capabilities that would change the pick colours: fog tints, lighting shades, multisampling mixes edges.
constexpr GLenum kPickOff[] = {GL_FOG, GL_LIGHTING, GL_MULTISAMPLE};
constexpr int kPickOffCount = sizeof kPickOff / sizeof kPickOff[0];

void SwitchOff(bool (&wasOn)[kPickOffCount])
{
    for (int i = 0; i < kPickOffCount; ++i) {
        wasOn[i] = glIsEnabled(kPickOff[i]) == GL_TRUE;
        glDisable(kPickOff[i]);
    }
}

void Restore(const bool (&wasOn)[kPickOffCount])
{
    for (int i = 0; i < kPickOffCount; ++i)
        if (wasOn[i]) glEnable(kPickOff[i]);
}

cVertex Negated(const cVertex& v)
{
    return {-v.x, -v.y, -v.z};
}

// Half-open ranges: with an origin of 0 and a width of 800, x = 799.9 is inside and 800 is not.
bool InViewport(const int32_t (&viewport)[4], double x, double y)
{
    return x >= viewport[0] && x < viewport[0] + viewport[2] && y >= viewport[1] && y < viewport[1] + viewport[3];
}

void ApplyCulling(int frontFace)
{
    if (frontFace == kNoCulling) {
        glDisable(GL_CULL_FACE);
        return;
    }
    glFrontFace(static_cast<GLenum>(frontFace));
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

}  // namespace

// Gives 0 for a hit and 1 for a clear line, so callers read 1 as visible. Testing stops at the
// first face crossed.
int cScene::RayTest(cBox box, cVertex start, cVertex end)
{
    const cVertex line[2] = {start, end};
    for (const auto& face : kBoxFaces) {
        const cVertex corners[4] = {box.v[face[0]], box.v[face[1]], box.v[face[2]], box.v[face[3]]};
        if (IntersectedPolygon(corners, line, 4)) return 0;
    }
    return 1;
}

int cScene::RayToCam(int obj, int sub, cVertex point)
{
    // cameraPos holds the negated eye position, so it is turned round before it serves as a world
    // point.
    const cVertex eye = Negated(cameraPos);
    for (int i = 0; i < objCount && i < MAX_SLOTS; ++i) {
        const cObj* o = objSlots[i];
        if (!o || !o->active || o->visible == 0) continue;
        // The object's own box is left out: a point inside it would be cut off from an eye outside
        // by the box itself.
        if (i != obj && !RayTest(o->worldBox, eye, point)) return 0;
        for (int s = 0; s < o->subCount; ++s)
            if (s != sub && o->subs[s].visible != 0 && !RayTest(o->subs[s].worldBox, eye, point)) return 0;
    }
    return 1;
}

// Unlike the overload with indices, this one tests sub-object boxes alone, so a line through an
// object's outer box but past its visible parts stays clear.
int cScene::RayToCam(cVertex point)
{
    const cVertex eye = Negated(cameraPos);
    for (int i = 0; i < objCount && i < MAX_SLOTS; ++i) {
        const cObj* o = objSlots[i];
        if (!o || !o->active || o->visible == 0) continue;
        for (int s = 0; s < o->subCount; ++s)
            if (o->subs[s].visible != 0 && !RayTest(o->subs[s].worldBox, eye, point)) return 0;
    }
    return 1;
}

// Works on the matrices and the depth buffer as they are now, so the occluding geometry must be
// drawn first. A point at depth 0.7 gives 1 where 0.9 is stored and 0 where 0.5 is; equal depths
// count as visible.
int cScene::RayToPixel(cVertex point)
{
    GLdouble modelview[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    GLdouble wx, wy, wz;
    if (!gluProject(point.x, point.y, point.z, modelview, projection, viewportRect, &wx, &wy, &wz)) return 0;
    // Outside the window the read-back is undefined; behind the eye the depth leaves 0..1.
    if (!InViewport(viewportRect, wx, wy) || wz < 0 || wz > 1) return 0;
    GLfloat stored = 0;
    glReadPixels(static_cast<GLint>(wx), static_cast<GLint>(wy), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &stored);
    return static_cast<double>(stored) >= wz ? 1 : 0;
}

int cObj::PickRender()
{
    // Red 0 marks an object that cannot be picked, as the background is cleared to black.
    if (!active || pickColor.r == 0) return 0;
    PushPosition();
    ApplyCulling(frontFace);
    // Another object's normal array may be shorter than this object's indices reach.
    const bool normalArray = glIsEnabled(GL_NORMAL_ARRAY) == GL_TRUE;
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glColor4ub(pickColor.r, pickColor.g, pickColor.b, pickColor.a);
    for (int s = 0; s < subCount; ++s) {
        const cSubObj& sub = subs[s];
        if (!sub.vertices) continue;
        glVertexPointer(3, GL_FLOAT, 0, sub.vertices);
        for (int m = 0; sub.materials && m < sub.materialCount; ++m) {
            const cMat& mat = sub.materials[m];
            if (!mat.triangles || mat.triCount <= 0) continue;
            glDrawElements(static_cast<GLenum>(drawPrimitive), 3 * mat.triCount, GL_UNSIGNED_SHORT, mat.triangles);
            ownerScene->triangleCount += mat.triCount;
        }
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (normalArray) glEnableClientState(GL_NORMAL_ARRAY);
    PopPosition();
    return 1;
}

// Draws objects in their flat pick colours, reads one pixel and maps its red back to a slot; -1
// means none. Colour and depth are cleared before and after, so a call must come before the frame
// is drawn, not between drawing and showing it.
int cScene::PickObject(int x, int y)
{
    pickedObject = -1;
    if (!glContext) return pickedObject;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    bool wasOn[kPickOffCount];
    SwitchOff(wasOn);
    // The frame's own view, scene scale included, so that the pick pass matches the picture.
    PushStandardPosition();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    // The last overlayCount objects are left to RenderFullScreen: with 10 objects and 2 overlays,
    // slots 0 to 7 are drawn here.
    for (int i = 0; i < objCount - overlayCount && i < MAX_SLOTS; ++i) {
        if (!objSlots[i]) continue;
        glPushMatrix();
        objSlots[i]->PickRender();
        glPopMatrix();
    }
    if (overlayCount != 0) RenderFullScreen(true);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // A position outside the view keeps this black and so matches no object.
    GLubyte pixel[4] = {0, 0, 0, 0};
    // GL counts rows from the bottom, so y must too.
    if (x >= 0 && x < viewWidth && y >= 0 && y < viewHeight) glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glFlush();
    glClearColor(clearColor.red, clearColor.green, clearColor.blue, clearColor.alpha);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Only red is compared; should two objects share a value, the higher slot wins, as the loop
    // runs on after a match.
    for (int i = 0; i < objCount && i < MAX_SLOTS; ++i)
        if (objSlots[i] && pixel[0] != 0 && objSlots[i]->pickColor.r == pixel[0]) pickedObject = i;
    Restore(wasOn);
    return pickedObject;
}
