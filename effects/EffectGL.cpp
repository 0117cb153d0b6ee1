#include "effects/EffectGL.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "engine/TexFilter.h"
#include "engine/cScene.h"
#include "engine/util.h"

namespace effect {

namespace {

constexpr int kLadderTop = 4096;

int MaxTextureSize()
{
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

// A black RGB buffer of the given sides, or null when it cannot be had.
std::unique_ptr<uint8_t[]> BlackPixels(int width, int height)
{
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
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

AllAttributes::AllAttributes()
{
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

bool Owned(const cScene& scene, int handle)
{
    return handle > 0 && scene.ValidTexture(handle) && scene.glContext != nullptr;
}

void CopyView(const cScene& scene, int handle, int width, int height)
{
    if (!Owned(scene, handle) || width <= 0 || height <= 0) return;
    glBindTexture(GL_TEXTURE_2D, scene.texSlots[handle].texId);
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
    if (!util_ClampToSize(w) || !util_ClampToSize(h)) {
        tooLarge = true;
        return 0;
    }
    const int savedFilter = scene.texFilter;
    const int16_t savedLimit = scene.textureSizeLimit;
    scene.SetTexFilter(tf_bilinear);
    scene.textureSizeLimit = static_cast<int16_t>(std::min(MaxTextureSize(), INT16_MAX));
    const int handle = BlackTexture(scene, w, h, wrap);
    scene.SetTexFilter(savedFilter);
    scene.textureSizeLimit = savedLimit;
    return handle;
}

void FitToView(cScene& scene, int& handle, bool cube)
{
    if (!Owned(scene, handle)) return;
    const TexSlot& entry = scene.texSlots[handle];
    if (entry.texWidth <= scene.viewWidth && entry.texHeight <= scene.viewHeight) return;
    const int side = util_ClampToMin(std::min(scene.viewWidth, scene.viewHeight));
    if (entry.texWidth == side && entry.texHeight == side) return;
    scene.BuildOffscreenTexture(handle, cube);
}

}  // namespace effect
