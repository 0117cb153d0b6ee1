// The scene's shadow volumes, CSG operations and shadow map: creating and deleting them, and the stencil
// passes of the objects pass.
#include <epoxy/gl.h>

#include "effects/cCSG.h"
#include "effects/cShadow.h"
#include "effects/cShadowMap.h"
#include "engine/SlotRegistry.h"
#include "engine/cScene.h"

namespace {

constexpr int16_t kShadowLength = 100;

}  // namespace

int cScene::NewShadow(int caster, int mesh)
{
    return slots::Create(shadowSlots, shadowCount, this, static_cast<int>(static_cast<int16_t>(caster)),
                         static_cast<int16_t>(mesh), true, false, kShadowLength);
}

int cScene::DeleteShadow(int slot)
{
    MakeCurrent();
    slots::Delete(shadowSlots, shadowCount, slot);
    return 1;
}

int cScene::NewCSG(int a, int b, bool intersect)
{
    return slots::Create(csgSlots, csgCount, this, static_cast<int16_t>(a), b, intersect);
}

int cScene::DeleteCSG(int slot)
{
    slots::Delete(csgSlots, csgCount, slot);
    return 1;
}

// The map is made of GL objects: without a context there is nothing to make it with.
int cScene::NewShadowMap()
{
    if (shadowMapSlot || !glContext) return 0;
    MakeCurrent();
    shadowMapSlot = new cShadowMap(this);
    return 1;
}

int cScene::DeleteShadowMap()
{
    MakeCurrent();
    slots::Destroy(shadowMapSlot, true);
    return 1;
}

void cScene::RenderStencilPasses()
{
    if (shadowCount != 0) {
        glDepthMask(GL_FALSE);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glShadeModel(GL_FLAT);
        cShadow* last = nullptr;
        for (int i = 0; i < shadowCount && i < MAX_SLOTS; ++i) {
            if (!shadowSlots[i]) continue;
            shadowSlots[i]->Apply();
            last = shadowSlots[i];
        }
        // One shading for every volume, in the colour of the highest slot.
        if (last) last->ResetStencil();
        glShadeModel(GL_SMOOTH);
        glDepthMask(GL_TRUE);
        glEnable(GL_TEXTURE_2D);
    }
    for (int i = 0; i < csgCount && i < MAX_SLOTS; ++i)
        if (csgSlots[i]) csgSlots[i]->Render();
}
