// The scene's texture animators: creation, binding and deletion.
#include "effects/cTexGfx.h"
#include "engine/cScene.h"

int cScene::NewTexGfx()
{
    return slots::Create(texGfxSlots, texGfxCount, this);
}

// The object is bound as given: the animator checks it whenever it uses it.
int cScene::NewTexGfx(int obj)
{
    const int slot = NewTexGfx();
    if (slot >= 0) texGfxSlots[slot]->objIndex = obj;
    return slot;
}

int cScene::DeleteTexGfx(int slot)
{
    slots::Delete(texGfxSlots, texGfxCount, slot);
    return 1;
}
