// The frame loop: the three steps of a tick, the view transforms, overlays, fade and pacing.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>

#include "effects/cBloom.h"
#include "effects/cBlur.h"
#include "effects/cDeform.h"
#include "effects/cFlare.h"
#include "effects/cFluide.h"
#include "effects/cGlow.h"
#include "effects/cKeyFramer.h"
#include "effects/cLightScatter.h"
#include "effects/cParticle.h"
#include "effects/cShadowMap.h"
#include "effects/cSkybox.h"
#include "effects/cTexGfx.h"
#include "effects/cWater.h"
#include "engine/FrameTiming.h"
#include "engine/ScreenLayer.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "platform/GLContext.h"

namespace {

// The opaque pass leaves out CSG operands, and the transparent pass takes only objects with
// hasTransparency. An object with that flag is therefore rendered twice a frame, told by the
// argument which part to draw. Empty slots are skipped, and a count of zero or less still runs the
// begin and end calls.
void ObjectPass(cObj* const* slots, int count, bool transparent)
{
    cObj::BeginObjectPass();
    for (int i = 0; i < count; ++i) {
        cObj* obj = slots[i];
        if (obj && (transparent ? obj->hasTransparency : !obj->csgOperand)) obj->Render(transparent);
    }
    cObj::EndObjectPass();
}

// Update on every element of a slot array below its count.
template <class T, int N>
void UpdateEach(T* const (&table)[N], int count)
{
    for (int i = 0; i < count; ++i)
        if (table[i]) table[i]->Update();
}

// The reflection textures of a frame that is drawn, before it is cleared.
void RenderReflections(cTexGfx* const (&table)[MAX_SLOTS], int count)
{
    for (int i = 0; i < count; ++i) {
        cTexGfx* animator = table[i];
        if (!animator || !animator->reflectEnabled) continue;
        if (animator->target == TARGET_CUBEMAP)
            animator->Reflect2Cube();
        else
            animator->Reflect2Tex();
    }
}

}  // namespace

void cScene::Render()
{
    // The context is tested here because RenderStep1 only looks at it later, and GL must not be
    // called without one.
    if (glContext) glViewport(0, 0, viewWidth, viewHeight);
    if (RenderStep1()) {
        RenderStep2();
        RenderStep3();
    }
}

// Steps 1 and 3 run once for the pair of eyes, step 2 once per eye. Both halves thus share one
// clear, one swap and one frameTime. stereoEnabled has to be set, or RenderStep2 replaces the
// eye's transform with the centred one.
void cScene::RenderStereo()
{
    if (!RenderStep1()) return;
    PushRightPosition();
    RenderStep2();
    PushLeftPosition();
    RenderStep2();
    RenderStep3();
}

// Returns 0 when this tick draws nothing, and the caller must then skip the other two steps.
// Scripts are drained before the running and context tests, so they go on while rendering is
// stopped.
int cScene::RenderStep1()
{
    frameTime = GetTickCount();
    triangleCount = 0;
    DrainScript();
    if (!renderRunning || !glContext) return 0;
    PhysicIdle();
    MakeCurrent();
    // Runs ahead of the pacing test, so animation advances on ticks that end up not being drawn.
    RenderOperators();
    // With lastFrameTime 1000 and frameDelay 16, a tick at 1010 sleeps and gives up, while one at
    // 1016 draws.
    if (lastFrameTime + frameDelay > frameTime) {
        Sleep(10);
        return 0;
    }
    RenderReflections(texGfxSlots, texGfxCount);
    // These stores come before the clear, so whatever they leave in the back buffer is wiped
    // before the real picture starts. A fullscreen bloom is the exception and stores after the
    // swap in RenderStep3.
    if (lightScatterSlot) lightScatterSlot->Store();
    if (glowSlot) glowSlot->Store();
    if (bloomSlot && !bloomSlot->fullscreen) bloomSlot->Store();
    glDrawBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (blurSlot) blurSlot->Apply();
    return 1;
}

void cScene::RenderStep2()
{
    // In stereo PushEyePosition has already loaded the view, and loading it again would lose the
    // eye's offset.
    if (!stereoEnabled) LoadViewTransform(0, 0);
    if (matrixDirty) CaptureView();
    if (shadowMapSlot) shadowMapSlot->Store();
    RenderObjects();
    RenderEffects();
    if (shadowMapSlot) shadowMapSlot->Apply();
}

void cScene::RenderStep3()
{
    if (lightScatterSlot) lightScatterSlot->Apply();
    if (glowSlot) glowSlot->Apply();
    if (bloomSlot) bloomSlot->Apply();
    // Blur stores after the three effects above are applied but before debug geometry, overlays
    // and the fade are drawn, which keeps those out of the back buffer at this point.
    if (blurSlot) blurSlot->Store();
    if (geometryMode != 0) RenderGeometry();
    RenderUserData();
    // A stereo frame leaves the viewport on the left half; the fade, overlays and screenshots need
    // the whole window.
    glViewport(0, 0, viewWidth, viewHeight);
    // The fade is already active here, so RenderTransition ignores these arguments and goes on
    // with the stored colour and step.
    if (transitionActive) RenderTransition(1, 1, 1, 1, -0.05f);
    if (overlayCount != 0 || showFps) RenderFullScreen(false);
    // Has to precede the swap, after which the back buffer's contents are undefined.
    for (; screenshotsPending > 0; --screenshotsPending) SaveScreen(GL_BACK);
    glContext->SwapBuffers();
    if (bloomSlot && bloomSlot->fullscreen) bloomSlot->Store();
    // The moved flags are dropped only now, so both stereo eyes see the same values.
    for (int i = 0; i < objCount; ++i)
        if (objSlots[i]) objSlots[i]->moved = false;
    frame::CountFrame(frameTime, lastFpsTime, frameCounter, measuredFps);
    if (frame::PacingOff(wantedFps)) {
        frameDelay = 0;
    } else {
        // The interval is measured from the previous drawn frame, so lastFrameTime may only be
        // overwritten after this call.
        frameDelay = frame::NextDelay(wantedFps, frameDelay, frameTime - lastFrameTime);
        lastFrameTime = frameTime;
    }
}

void cScene::RenderOperators()
{
    for (int i = 0; i < keyFramerCount; ++i)
        if (keyFramerSlots[i]) DriveKeyFramer(*keyFramerSlots[i]);
    UpdateEach(waterSlots, waterCount);
    UpdateEach(fluidSlots, fluidCount);
    UpdateEach(texGfxSlots, texGfxCount);
    UpdateEach(deformSlots, deformCount);
}

void cScene::RenderObjects()
{
    for (int i = 0; i < lightCount; ++i)
        if (lightSlots[i]) lightSlots[i]->Render();
    if (skyboxSlot) skyboxSlot->Render();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    if (objCount == 0) return;
    const int sceneObjects = SceneObjectCount();
    // Opaque objects fill the depth buffer first, the stencil passes run on that result, and
    // transparent surfaces blend over it last.
    ObjectPass(objSlots, sceneObjects, false);
    if (shadowsEnabled) RenderStencilPasses();
    ObjectPass(objSlots, sceneObjects, true);
}

// The object slots the 3D passes draw: the trailing overlay slots are left to the screen-space layer.
int cScene::SceneObjectCount() const
{
    // With 10 objects and 3 overlays the 3D passes draw slots 0 to 6 and the overlay layer slots 7
    // to 9. More overlays than objects give a negative number, which ObjectPass treats as nothing
    // to draw and RenderOverlayObjects clamps to 0.
    return objCount - overlayCount;
}

void cScene::RenderOverlayObjects(bool picking)
{
    for (int i = std::max(SceneObjectCount(), 0); i < objCount; ++i) {
        cObj* obj = objSlots[i];
        if (!obj || !obj->active) continue;
        // Without depth testing slot order is paint order: a later overlay covers an earlier one.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        if (picking)
            obj->PickRender();
        else
            obj->Render(false);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
}

void cScene::RenderEffects()
{
    glDisable(GL_LIGHTING);
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Additive blending gives the same sum in whatever order flares and particles come, so they
    // need no sorting. Depth is tested but not written, so the scene hides them while they never
    // hide each other.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_FOG);
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    if (alphaThreshold != 0) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GEQUAL, alphaThreshold);
    }
    for (int i = 0; i < flareCount; ++i)
        if (flareSlots[i]) flareSlots[i]->Render();
    for (int i = 0; i < particleCount; ++i)
        if (particleSlots[i]) particleSlots[i]->Render();
    glDisable(GL_ALPHA_TEST);
    glFrontFace(GL_CCW);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

// GL applies the last call to a vertex first: eye angle, translation, rotation about z, y and x,
// then scale. cameraPos is added unnegated, so it moves the scene: without rotation, z = -10 puts
// the origin 10 units in front of the viewer.
void cScene::LoadViewTransform(float eyeOffset, float eyeAngle)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(sceneScale.x, sceneScale.y, sceneScale.z);
    glRotatef(cameraRot.x, 1, 0, 0);
    glRotatef(cameraRot.y, 0, 1, 0);
    glRotatef(cameraRot.z, 0, 0, 1);
    glTranslatef(cameraPos.x + eyeOffset, cameraPos.y, cameraPos.z);
    if (eyeAngle != 0) glRotatef(eyeAngle, 0, 1, 0);
}

void cScene::PushStandardPosition()
{
    LoadViewTransform(0, 0);
}

// viewportX is a flag, not a pixel position: non-zero picks the right half. A width of 1025 gives
// two halves of 512. The capture comes last because it reads back the viewport and matrix set just
// before.
void cScene::PushEyePosition(int viewportX, float eyeOffset, float eyeAngle)
{
    const int half = static_cast<int>(viewWidth * 0.5);
    glViewport(viewportX ? half : 0, 0, half, viewHeight);
    LoadViewTransform(eyeOffset, eyeAngle);
    CaptureView();
}

void cScene::PushRightPosition()
{
    // The offset moves the scene, not the eye, so the right eye takes the negative sign.
    PushEyePosition(1, -stereoLen, -stereoEye);
}

void cScene::PushLeftPosition()
{
    PushEyePosition(0, stereoLen, stereoEye);
}

void cScene::CaptureView()
{
    // Read back from GL, so the wanted view and viewport must be loaded and the context current.
    glGetFloatv(GL_MODELVIEW_MATRIX, modelviewMatrix);
    glGetIntegerv(GL_VIEWPORT, viewportRect);
    StoreFOV();
    matrixDirty = false;
}

void cScene::UpdateMatrix()
{
    CaptureView();
}

void cScene::RenderGeometry()
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    for (int i = 0; i < objCount; ++i) {
        cObj* obj = objSlots[i];
        if (!obj) continue;
        if (geometryMode == 1) obj->ShowBoundingBoxes();
        if (geometryMode == 2) obj->ShowVerticesID();
        if (geometryMode == 3) obj->ShowFacesID();
    }
    if (geometryMode == 4)
        for (int i = 0; i < keyFramerCount; ++i)
            if (keyFramerSlots[i]) keyFramerSlots[i]->ShowPath();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void cScene::RenderFullScreen(bool picking)
{
    if (!showFps && overlayCount == 0) return;
    // Constructed before both draws and destroyed after them, so it must stay a named local.
    ScreenLayer layer(viewWidth, viewHeight);
    if (overlayCount > 0) RenderOverlayObjects(picking);
    if (showFps) RenderFPS();
}

void cScene::RenderFPS()
{
    char text[256];
    std::snprintf(text, sizeof text, "%d @%d", triangleCount, measuredFps);
    DrawChars(10, 10, 0, 0.6f, 0.6f, text, 1, 1, 1, 1);
    if (!stereoEnabled) return;
    std::snprintf(text, sizeof text, "Eye %.2f Len %.2f", stereoEye, stereoLen);
    DrawChars(10, 45, 0, 0.6f, 0.6f, text, 1, 1, 1, 1);
}

void cScene::RenderUserData()
{
}

// The first call only stores the colour and step and draws nothing; later calls draw the fade and
// ignore their arguments until it ends.
void cScene::RenderTransition(float r, float g, float b, float a, float step)
{
    if (!transitionActive) {
        transitionActive = true;
        transitionColor = {r, g, b, a};
        transitionStep = step;
        transitionLastStep = 0;
        return;
    }
    // Without a context there is nothing to draw the fade over.
    if (!glContext) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The quad below is listed clockwise, so this makes it front-facing and culling keeps it.
    glFrontFace(GL_CW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // With both matrices at identity the corners at -1 and 1 are clip coordinates, so the quad
    // fills the viewport whatever the camera does.
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(transitionColor.red, transitionColor.green, transitionColor.blue, transitionColor.alpha);
    glBegin(GL_QUADS);
    glVertex3f(-1, 1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(-1, -1, 0);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Stepped after drawing, so the starting alpha is shown for one frame. The result decides
    // whether the next frame fades again.
    transitionActive = frame::StepFade(frameTime, transitionLastStep, transitionColor.alpha, transitionStep);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

void cScene::SetDrawMode(bool triangles)
{
    drawMode = triangles ? 4 : 1;
    // Reaches only the objects in the table at the time of the call.
    for (int i = 0; i < objCount; ++i)
        if (objSlots[i]) objSlots[i]->drawPrimitive = drawMode;
}

void cScene::SetFPS(int fps)
{
    wantedFps = fps;
    measuredFps = 0;
    frameCounter = 0;
    // With no delay left the next tick is not held back, and pacing is worked out anew from zero.
    frameDelay = 0;
}

void cScene::ShowGeometry(int mode)
{
    geometryMode = mode;
}

void cScene::Clear()
{
    if (!glContext) return;
    MakeCurrent();
    glDrawBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glContext->SwapBuffers();
}
