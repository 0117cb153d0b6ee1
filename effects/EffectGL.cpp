/*
 * Supplies the building blocks of screen-effect passes: scope objects that change GL state when
 * constructed and put it back when destroyed, functions that make, refit and free render textures,
 * and helpers that copy the view, draw a quad and step through the eyes. Textures are named by
 * integer handles into the scene's texSlots, and the functions that copy into, free or refit one
 * ask Owned first. MakeOrFit chains the texture steps, from creation through FitToView to a last
 * ownership test. Scope objects that overlap must end in reverse order of construction, as locals
 * do.
 */
#include "effects/EffectGL.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "engine/TexFilter.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"

namespace effect {

namespace {

constexpr int kLadderTop = 4096;

int MaxTextureSize()
{
    // Stays 0 if the query writes nothing; LadderSide raises such a value to 64.
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

// A black RGB buffer of the given sides, or null when it cannot be had.
std::unique_ptr<uint8_t[]> BlackPixels(int width, int height)
{
    // Widened before multiplying: 32767 x 32767 x 3 is about 3.2 billion, more than a 32-bit int
    // holds. The trailing () below zeroes the bytes, which is what makes the picture black.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]());
}

int BlackTexture(cScene& scene, int width, int height, unsigned wrap)
{
    std::unique_ptr<uint8_t[]> pixels = BlackPixels(width, height);
    if (!pixels) return 0;
    return scene.Buffer2Texture(pixels.get(), width, height, wrap, 3);
}

}  // namespace

// The flag is copied, so the destructor undoes exactly what was done here even if the scene's
// setting changes during the pass.
MultisampleOff::MultisampleOff(const cScene& scene) : switched(scene.multisampleEnabled)
{
    if (switched) glDisable(GL_MULTISAMPLE);
}

MultisampleOff::~MultisampleOff()
{
    if (switched) glEnable(GL_MULTISAMPLE);
}

WholeViewInStereo::WholeViewInStereo(const cScene& scene) : pushed(scene.stereoEnabled)
{
    if (!pushed) return;
    glPushAttrib(GL_VIEWPORT_BIT);
    glViewport(0, 0, scene.viewWidth, scene.viewHeight);
}

WholeViewInStereo::~WholeViewInStereo()
{
    if (pushed) glPopAttrib();
}

// The old state is read in the initialiser, before the body disables culling; the other way round
// it would always read as off.
CullingOff::CullingOff() : culled(glIsEnabled(GL_CULL_FACE) == GL_TRUE)
{
    glDisable(GL_CULL_FACE);
}

CullingOff::~CullingOff()
{
    if (culled) glEnable(GL_CULL_FACE);
}

ScreenMatrices::ScreenMatrices()
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

ScreenMatrices::~ScreenMatrices()
{
    // Projection goes first so that the modelview stack is the one left selected. The pass itself
    // must leave both stacks at the depth it found them.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

AllAttributes::AllAttributes()
{
    // Covers server attributes only: matrix contents and client state, such as the arrays
    // EnableObjectArrays switches on, are not restored by the pop.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
}

AllAttributes::~AllAttributes()
{
    glPopAttrib();
}

void DrawViewQuad(float u, float v, float halfX, float halfY)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, v);
    glVertex2f(-halfX, halfY);
    glTexCoord2f(u, v);
    glVertex2f(halfX, halfY);
    glTexCoord2f(u, 0);
    glVertex2f(halfX, -halfY);
    glTexCoord2f(0, 0);
    glVertex2f(-halfX, -halfY);
    glEnd();
}

void BindHandle(const cScene& scene, int handle)
{
    glBindTexture(GL_TEXTURE_2D, scene.ValidTexture(handle) ? scene.texSlots[handle].texId : 0);
}

bool Owned(const cScene& scene, int handle)
{
    return handle > 0 && scene.ValidTexture(handle) && scene.glContext != nullptr;
}

void CopyView(const cScene& scene, int handle, int width, int height)
{
    if (!Owned(scene, handle) || width <= 0 || height <= 0) return;
    glBindTexture(GL_TEXTURE_2D, scene.texSlots[handle].texId);
    // The rectangle must lie within the texture, or GL rejects the copy with an error and the
    // texels stay as they were. The texture remains bound afterwards.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

void CopyIntoTexture(const cScene& scene, int handle)
{
    if (!Owned(scene, handle)) return;
    const TexSlot& entry = scene.texSlots[handle];
    CopyView(scene, handle, entry.texWidth, entry.texHeight);
}

int LadderSide(int side)
{
    // The inner max keeps top at 64 or more, because std::clamp is undefined when its lower bound
    // exceeds the upper. With a GL maximum of 16384, top is 4096, so a side of 5000 enters the
    // rounding as 4096 and a side of -5 as 64.
    const int top = std::min(kLadderTop, std::max(MaxTextureSize(), 64));
    int rounded = std::clamp(side, 64, top);
    if (!util_ClampToSizeLimit(rounded, top)) rounded = top;
    return rounded;
}

int MakeSquareTexture(cScene& scene, int side, unsigned wrap)
{
    if (scene.glContext == nullptr) return 0;
    const int rounded = LadderSide(side);
    return BlackTexture(scene, rounded, rounded, wrap);
}

int MakeViewTexture(cScene& scene, int width, int height, unsigned wrap, bool& tooLarge)
{
    tooLarge = false;
    if (scene.glContext == nullptr) return 0;
    int w = width;
    int h = height;
    // Both sides are rounded before any scene setting changes, so this early return has nothing to
    // restore.
    if (!util_ClampToSize(w) || !util_ClampToSize(h)) {
        tooLarge = true;
        return 0;
    }
    const int savedFilter = scene.texFilter;
    const int16_t savedLimit = scene.textureSizeLimit;
    scene.SetTexFilter(tf_bilinear);
    // The limit is a 16-bit field: a GL maximum of 32768 would turn negative in it, hence the cap
    // at 32767.
    scene.textureSizeLimit = static_cast<int16_t>(std::min(MaxTextureSize(), INT16_MAX));
    const int handle = BlackTexture(scene, w, h, wrap);
    scene.SetTexFilter(savedFilter);
    scene.textureSizeLimit = savedLimit;
    return handle;
}

void Release(cScene& scene, int& handle, int none)
{
    if (Owned(scene, handle)) scene.FreeTexture(handle);
    handle = none;
}

// Indexes the table unchecked, so the handle must be known to be owned, as FitToView makes sure
// before calling.
bool FitsView(const cScene& scene, int handle)
{
    const TexSlot& entry = scene.texSlots[handle];
    if (entry.texWidth <= scene.viewWidth && entry.texHeight <= scene.viewHeight) return true;
    const int side = util_ClampToMin(std::min(scene.viewWidth, scene.viewHeight));
    return entry.texWidth == side && entry.texHeight == side;
}

void FitToView(cScene& scene, int& handle, bool cube)
{
    if (!Owned(scene, handle) || FitsView(scene, handle)) return;
    // The rebuild frees the entry first: when it cannot make the new texture the handle is gone.
    if (!scene.BuildOffscreenTexture(handle, cube) && !scene.ValidTexture(handle)) handle = 0;
}

bool MakeOrFit(cScene& scene, int& handle, int side)
{
    // Only 0 counts as none here, so an effect using this must pass 0 as the none value to
    // Release.
    if (handle == 0) handle = MakeSquareTexture(scene, side, GL_CLAMP);
    FitToView(scene, handle);
    return Owned(scene, handle);
}

void ClearAll()
{
    // glClear obeys the write masks and the scissor box, so a pass that has masked depth writes
    // keeps its old depth.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void EnableObjectArrays()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
}

// A pass loops eye from 0 to EyeCount - 1, calls PlaceEye before drawing each one, and calls
// EndEyes once after the loop.
int EyeCount(const cScene& scene)
{
    return scene.stereoEnabled ? 2 : 1;
}

void PlaceEye(cScene& scene, int eye)
{
    if (!scene.stereoEnabled)
        scene.PushStandardPosition();
    else if (eye == 0)
        scene.PushRightPosition();
    else
        scene.PushLeftPosition();
}

void EndEyes(const cScene& scene)
{
    if (scene.stereoEnabled) glViewport(0, 0, scene.viewWidth, scene.viewHeight);
}

void DrawObjectsSingleLayer(const cScene& scene, int layer, int mode)
{
    // The overlays are taken to be the last overlayCount slots: with 10 objects and 2 overlays,
    // slots 0 to 7 are drawn. Empty slots are skipped.
    for (int i = 0; i < scene.objCount - scene.overlayCount; ++i)
        if (scene.objSlots[i]) scene.objSlots[i]->RenderSingleTex(layer, mode);
}

}  // namespace effect
