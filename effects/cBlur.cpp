/*
 * Leaves a fading trail by feeding the picture back into itself. Store copies the finished view
 * into a texture every persistFrames calls, and Apply draws that copy, tinted and scaled, before
 * the next frame's objects. Since a capture includes the trail visible in it, the tint acts again
 * on each round: with a grey of 0.5 and a capture every frame, an old picture shows at 0.5, then
 * 0.25, then 0.125.
 */
#include "effects/cBlur.h"

#include <epoxy/gl.h>

#include <cstdint>

#include "effects/EffectGL.h"
#include "engine/cScene.h"

namespace {

// 0 cannot mean "none" here, because it is a real entry of the texture table.
constexpr int kNoTexture = -1;

}  // namespace

cBlur::cBlur(cScene* scene, float grey)
    : ownerScene(scene),
      persistFrames(0),
      framesSinceCapture(0),
      scale{1, 1},
      color{grey, grey, grey, 1},
      active(false),
      trailTex(kNoTexture)
{
}

cBlur::~cBlur()
{
    active = false;
    effect::Release(*ownerScene, trailTex, kNoTexture);
}

void cBlur::SetActive(bool on)
{
    active = on;
}

void cBlur::SetColor(float r, float g, float b, float a)
{
    color = {r, g, b, a};
}

void cBlur::SetPersistence(int frames)
{
    persistFrames = frames;
}

void cBlur::SetScale(float x, float y)
{
    scale = {x, y};
}

void cBlur::SetScale(float both)
{
    SetScale(both, both);
}

bool cBlur::HoldsTexture() const
{
    return effect::Owned(*ownerScene, trailTex);
}

void cBlur::Store()
{
    cScene& scene = *ownerScene;
    if (!active) return;
    // Stops at the maximum so that a long run without a capture cannot overflow the counter.
    if (framesSinceCapture < INT32_MAX) ++framesSinceCapture;
    // With persistFrames 3 the counter reaches 1, 2, 3 and the third call captures. It is reset
    // only after a capture, so a failed attempt is repeated at the next call.
    if (framesSinceCapture < persistFrames) return;
    effect::WholeViewInStereo whole(scene);
    effect::MultisampleOff multisample(scene);
    // Entry 0 only gives the reference something to refer to; its sizes are not read when no
    // texture is held.
    const TexSlot& entry = scene.texSlots[HoldsTexture() ? trailTex : 0];
    if (!HoldsTexture() || scene.viewWidth > entry.texWidth || scene.viewHeight > entry.texHeight) {
        effect::Release(scene, trailTex, kNoTexture);
        bool tooLarge = false;
        // Kept in a local so that trailTex never takes the font's entry, which a later Release
        // would then be given.
        const int made = effect::MakeViewTexture(scene, scene.viewWidth, scene.viewHeight, GL_CLAMP_TO_EDGE, tooLarge);
        if (tooLarge) {
            active = false;
            return;
        }
        // A full table hands out the font's entry 0: no capture, another try at the next frame.
        if (made == 0) return;
        trailTex = made;
    }
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    effect::CopyView(scene, trailTex, scene.viewWidth, scene.viewHeight);
    framesSinceCapture = 0;
}

void cBlur::Apply()
{
    cScene& scene = *ownerScene;
    if (!active || !HoldsTexture()) return;
    effect::MultisampleOff multisample(scene);
    effect::WholeViewInStereo whole(scene);
    const TexSlot& entry = scene.texSlots[trailTex];
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    {
        effect::ScreenMatrices screen;
        // The captured part of the texture: its lower-left view-sized corner.
        const float u = static_cast<float>(scene.viewWidth) / static_cast<float>(entry.texWidth);
        const float v = static_cast<float>(scene.viewHeight) / static_cast<float>(entry.texHeight);
        glBindTexture(GL_TEXTURE_2D, entry.texId);
        glColor4f(color.red, color.green, color.blue, color.alpha);
        effect::DrawViewQuad(u, v, scale.x, scale.y);
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
}
