/*
 * Draws the steps that turn a picture in a texture into a soft glow added over the view, using
 * fixed-function GL. TextureSizedView shrinks the view to the texture's size while the picture is
 * made, BrightPass keeps what exceeds a threshold, AdditiveBlur spreads it, and AddOverView or
 * ApplyOverView adds the result to the screen. The stages hand the picture on through the viewport
 * and the texture, so their order matters. The drawing passes do nothing when Owned rejects the
 * texture handle.
 */
#include "effects/BloomPasses.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "effects/EffectGL.h"
#include "engine/cScene.h"

namespace effect {

namespace {

void BindTexture(const cScene& scene, int handle)
{
    glBindTexture(GL_TEXTURE_2D, scene.texSlots[handle].texId);
}

// One direction of the blur: the copies side by side, dx and dy apart.
void BlurDirection(const BlurLayout& copies, float dx, float dy)
{
    ClearAll();
    glLoadIdentity();
    // Starts at the first copy's offset, then moves one step after each quad: four copies land at
    // -1, 0, 1 and 2 steps.
    glTranslatef(static_cast<float>(copies.first) * dx, static_cast<float>(copies.first) * dy, 0);
    for (int i = 0; i < copies.count; ++i) {
        DrawViewQuad();
        glTranslatef(dx, dy, 0);
    }
}

void DefaultBlendAndDepth()
{
    // The function is reset even though blending goes off, so code that later only enables
    // blending gets ordinary alpha blending.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace

BlurLayout BlurCopies(int numElems)
{
    // Zero or a negative number gives no copies; 5 gives first = -2, centred on the picture. An
    // even count has one copy more on the positive side.
    const int count = std::clamp(numElems, 0, kMaxBlurCopies);
    return {-((count - 1) / 2), count};
}

TextureSizedView::TextureSizedView(cScene& owner, int texture)
    : scene(owner), savedWidth(owner.viewWidth), savedHeight(owner.viewHeight)
{
    // Taken from the window's size before the view fields are overwritten; a zero height gives 0
    // instead of a division by zero.
    const float aspect = savedHeight != 0 ? static_cast<float>(savedWidth) / static_cast<float>(savedHeight) : 0;
    const TexSlot& entry = scene.texSlots[texture];
    scene.viewWidth = entry.texWidth;
    scene.viewHeight = entry.texHeight;
    scene.Resize(entry.texWidth, entry.texHeight, aspect);
}

TextureSizedView::~TextureSizedView()
{
    // Harmless if RestoreViewSize has already run, since the saved values do not change. It must
    // come before Resize, which is passed the restored size.
    RestoreViewSize();
    scene.Resize(scene.viewWidth, scene.viewHeight, 0);
}

void TextureSizedView::RestoreViewSize()
{
    scene.viewWidth = savedWidth;
    scene.viewHeight = savedHeight;
}

void BrightPass(const cScene& scene, int source, const cColor& threshold, float u, float v)
{
    if (!Owned(scene, source)) return;
    AllAttributes saved;
    const GLfloat constant[4] = {threshold.red, threshold.green, threshold.blue, threshold.alpha};
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // Subtracts the constant from the texel, and the scale then doubles the difference: with a
    // threshold of 0.5, 0.75 becomes 0.5 and 0.4 clamps to 0.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_SUBTRACT);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
    BindTexture(scene, source);
    DrawViewQuad(u, v);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void AdditiveBlur(const cScene& scene, int texture, int numElems, int offset, float alpha)
{
    if (!Owned(scene, texture)) return;
    const BlurLayout copies = BlurCopies(numElems);
    // The view spans two units, so 1 / width is half a texel: offset 2 on a 256-wide texture moves
    // each copy one texel. The width sets the vertical step as well.
    const float step = static_cast<float>(offset) * (1.0f / static_cast<float>(scene.texSlots[texture].texWidth));
    BindTexture(scene, texture);
    // The copies lie at one depth: with the depth test on, a strict depth function would keep only the first.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Copies add up weighted by alpha, so four at 0.25 keep the brightness of an even area.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1, 1, 1, alpha);
    BlurDirection(copies, step, 0);
    // The second direction must read the first one's result. Four copies each way then cost 8
    // quads for a 4 × 4 spread.
    CopyIntoTexture(scene, texture);
    BlurDirection(copies, 0, step);
    CopyIntoTexture(scene, texture);
    DefaultBlendAndDepth();
}

void AddOverView(const cScene& scene, int texture)
{
    if (!Owned(scene, texture)) return;
    ScreenMatrices screen;
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glColor4f(1, 1, 1, 1);
    BindTexture(scene, texture);
    DrawViewQuad();
    DefaultBlendAndDepth();
}

void ApplyOverView(const cScene& scene, int texture)
{
    // Both objects stay in scope until the composite has been drawn.
    WholeViewInStereo whole(scene);
    MultisampleOff multisample(scene);
    AddOverView(scene, texture);
}

}  // namespace effect
