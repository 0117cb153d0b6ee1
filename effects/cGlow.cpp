/*
 * Renders the lit layers into a texture and blurs them there, then lays the result over the view.
 * Store does the drawing, copying and blurring, and Apply only reads the texture Store left, so
 * Store has to succeed first. Both do nothing while inactive.
 */
#include "effects/cGlow.h"

#include <epoxy/gl.h>

#include "effects/BloomPasses.h"
#include "effects/EffectGL.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"

cGlow::cGlow(cScene* scene, int side, int copies, float step, float alpha)
    : ownerScene(scene),
      glowTex(0),
      color{1, 1, 1, alpha},
      active(false),
      texSize(side),
      numElems(copies),
      offset(util_FloatToInt(step))
{
}

cGlow::~cGlow()
{
    active = false;
    effect::Release(*ownerScene, glowTex, 0);
}

void cGlow::SetActive(bool on)
{
    active = on;
}

void cGlow::SetColor(float r, float g, float b, float a)
{
    color = {r, g, b, a};
}

void cGlow::SetParams(int side, int copies, float step)
{
    texSize = side;
    numElems = copies;
    offset = util_FloatToInt(step);
}

// A positive size limit below texSize caps the side; a negative one keeps the aspect of mipmapped
// textures and says nothing about a square.
int cGlow::FirstSide() const
{
    // With texSize 1024, a limit of 512 gives 512, while 0 or -1 leaves 1024.
    const int limit = ownerScene->textureSizeLimit;
    return (limit > 0 && limit < texSize) ? limit : texSize;
}

void cGlow::Store()
{
    cScene& scene = *ownerScene;
    if (!active || !effect::MakeOrFit(scene, glowTex, FirstSide())) return;
    effect::MultisampleOff multisample(scene);
    // Sizes the view from glowTex, so the texture must already exist; MakeOrFit above ensures
    // that.
    effect::TextureSizedView view(scene, glowTex);
    effect::ClearAll();
    effect::EnableObjectArrays();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    for (int eye = 0; eye < effect::EyeCount(scene); ++eye) {
        effect::PlaceEye(scene, eye);
        effect::DrawObjectsSingleLayer(scene, LAYER_LIGHTMAP, 0);
    }
    effect::EndEyes(scene);
    view.RestoreViewSize();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glFrontFace(GL_CW);
    glColor4f(1, 1, 1, 1);
    effect::CopyIntoTexture(scene, glowTex);
    effect::ScreenMatrices screen;
    // Works on the copy just taken, so it must follow CopyIntoTexture. The copies add up, so more
    // of them or a higher alpha brighten the glow.
    effect::AdditiveBlur(scene, glowTex, numElems, offset, color.alpha);
}

void cGlow::Apply()
{
    cScene& scene = *ownerScene;
    if (!active || !effect::Owned(scene, glowTex)) return;
    effect::ApplyOverView(scene, glowTex);
    scene.triangleCount += 2;
}
