/*
 * Makes a glow by keeping the picture's parts above a threshold, blurring them in one texture and
 * adding that to the frame. Store and Apply choose between two paths by the fullscreen flag. In
 * re-render mode StoreRender draws the scene again at texture size and reduces it to the glow,
 * which ApplyRender lays over the view. In full-screen mode the work runs the other way round:
 * ApplyFull makes the textures, copies the finished frame and adds the glow it already has, then
 * StoreFull turns that copy into the glow for the next ApplyFull. The glow there trails the
 * picture by one frame.
 */
#include "effects/cBloom.h"

#include <epoxy/gl.h>

#include "effects/BloomPasses.h"
#include "effects/EffectGL.h"
#include "engine/cScene.h"
#include "engine/util.h"

// Makes no textures: they come with the first active StoreRender or ApplyFull, which is why both
// handles start at 0.
cBloom::cBloom(cScene* scene, int side, int copies, float step, float alpha, bool full)
    : ownerScene(scene),
      texSize(side),
      threshold{0.5f, 0.5f, 0.5f, 1},
      numElems(copies),
      offset(util_FloatToInt(step)),
      blurAlpha(alpha),
      active(false),
      fullscreen(full),
      bloomTex(0),
      screenTex(0)
{
}

cBloom::~cBloom()
{
    active = false;
    effect::Release(*ownerScene, bloomTex, 0);
    effect::Release(*ownerScene, screenTex, 0);
}

// The outcome is assigned either way, so a request that fails a check also switches off an effect
// that was running. The textures are kept.
void cBloom::SetActive(bool on)
{
    cScene& scene = *ownerScene;
    // The extension strings need a context.
    active = on && scene.glContext != nullptr && scene.checkGLExtension("GL_ARB_multitexture") &&
             scene.checkGLExtension("GL_ARB_texture_env_combine");
}

// This is the threshold the bright pass works with from the next Store on, not a tint for the
// glow.
void cBloom::SetColor(float r, float g, float b, float a)
{
    threshold = {r, g, b, a};
}

void cBloom::SetFullscreen(bool on)
{
    fullscreen = on;
}

void cBloom::SetParams(int side, int copies, float step)
{
    texSize = side;
    numElems = copies;
    offset = util_FloatToInt(step);
}

void cBloom::Store()
{
    if (fullscreen)
        StoreFull();
    else
        StoreRender();
}

void cBloom::Apply()
{
    if (fullscreen)
        ApplyFull();
    else
        ApplyRender();
}

void cBloom::StoreRender()
{
    cScene& scene = *ownerScene;
    if (!active || !effect::MakeOrFit(scene, bloomTex, texSize)) return;
    effect::MultisampleOff multisample(scene);
    glEnable(GL_TEXTURE_2D);
    effect::TextureSizedView view(scene, bloomTex);
    effect::ClearAll();
    glLoadIdentity();
    effect::EnableObjectArrays();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    for (int eye = 0; eye < effect::EyeCount(scene); ++eye) {
        effect::PlaceEye(scene, eye);
        // Flares read the captured view and viewport: they must be this texture-sized pass's.
        if (!scene.stereoEnabled) scene.UpdateMatrix();
        scene.RenderObjects();
        scene.RenderEffects();
    }
    effect::EndEyes(scene);
    view.RestoreViewSize();
    glEnable(GL_TEXTURE_2D);
    effect::CopyIntoTexture(scene, bloomTex);
    effect::ScreenMatrices screen;
    // The picture is in the texture by now, so the buffer can be cleared and reused for the bright
    // pass.
    effect::ClearAll();
    glDisable(GL_BLEND);
    glFrontFace(GL_CW);
    glColor4f(1, 1, 1, 1);
    // 1, 1 takes the whole texture, since this picture was drawn at the texture's size; StoreFull
    // has to pass a smaller part.
    effect::BrightPass(scene, bloomTex, threshold, 1, 1);
    // The bright parts replace the full picture in the same texture, and the blur starts from
    // them.
    effect::CopyIntoTexture(scene, bloomTex);
    effect::AdditiveBlur(scene, bloomTex, numElems, offset, blurAlpha);
}

void cBloom::ApplyRender()
{
    const cScene& scene = *ownerScene;
    if (active && effect::Owned(scene, bloomTex)) effect::ApplyOverView(scene, bloomTex);
}

// The frame copy rounded up from the view and the bloom texture fitted to it; false when a view
// side cannot be rounded, and the effect has switched itself off.
bool cBloom::MakeFullTextures()
{
    cScene& scene = *ownerScene;
    effect::Release(scene, screenTex, 0);
    bool tooLarge = false;
    screenTex = effect::MakeViewTexture(scene, scene.viewWidth, scene.viewHeight, GL_CLAMP, tooLarge);
    if (tooLarge) {
        active = false;
        return false;
    }
    // The result is not tested here because ApplyFull checks both handles right after this
    // returns.
    effect::MakeOrFit(scene, bloomTex, texSize);
    return true;
}

void cBloom::ApplyFull()
{
    cScene& scene = *ownerScene;
    if (!active) return;
    effect::MultisampleOff multisample(scene);
    glEnable(GL_TEXTURE_2D);
    const bool haveBoth = effect::Owned(scene, bloomTex) && effect::Owned(scene, screenTex);
    const TexSlot& screen = scene.texSlots[screenTex];
    // The order matters: the sizes in screen mean something only once haveBoth holds, as screenTex
    // may still be 0.
    const bool remake = !haveBoth || screen.texWidth < scene.viewWidth || screen.texHeight < scene.viewHeight ||
                        !effect::FitsView(scene, bloomTex);
    if (remake && !MakeFullTextures()) return;
    // A full texture table: no pass this frame, another try at the next.
    if (!effect::Owned(scene, bloomTex) || !effect::Owned(scene, screenTex)) return;
    // The slot is looked up again because MakeFullTextures may have changed screenTex, while
    // screen still refers to the earlier slot.
    glViewport(0, 0, scene.texSlots[screenTex].texWidth, scene.texSlots[screenTex].texHeight);
    effect::CopyIntoTexture(scene, screenTex);
    glViewport(0, 0, scene.viewWidth, scene.viewHeight);
    effect::AddOverView(scene, bloomTex);
}

void cBloom::StoreFull()
{
    cScene& scene = *ownerScene;
    // Makes no textures itself, so it does nothing until ApplyFull has made them and copied a
    // frame.
    if (!active || !effect::Owned(scene, bloomTex) || !effect::Owned(scene, screenTex)) return;
    effect::MultisampleOff multisample(scene);
    glEnable(GL_TEXTURE_2D);
    const TexSlot& bloom = scene.texSlots[bloomTex];
    const TexSlot& screen = scene.texSlots[screenTex];
    {
        effect::ScreenMatrices matrices;
        glColor4f(1, 1, 1, 1);
        glViewport(0, 0, bloom.texWidth, bloom.texHeight);
        effect::ClearAll();
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glFrontFace(GL_CW);
        // Only the frame's part of the copy: its lower-left view-sized corner.
        const float u = static_cast<float>(scene.viewWidth) / static_cast<float>(screen.texWidth);
        // For example, a view 600 high in a copy 1024 high gives v = 0.586, which keeps the rows
        // above the frame out of the bright pass.
        const float v = static_cast<float>(scene.viewHeight) / static_cast<float>(screen.texHeight);
        effect::BrightPass(scene, screenTex, threshold, u, v);
        effect::CopyIntoTexture(scene, bloomTex);
        effect::AdditiveBlur(scene, bloomTex, numElems, offset, blurAlpha);
    }
    glViewport(0, 0, scene.viewWidth, scene.viewHeight);
}
