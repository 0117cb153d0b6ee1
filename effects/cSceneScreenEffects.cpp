// The scene's screen effects: bloom, glow, the motion trail and light scattering, one of each.
#include "effects/cBloom.h"
#include "effects/cBlur.h"
#include "effects/cGlow.h"
#include "effects/cLightScatter.h"
#include "engine/SlotRegistry.h"
#include "engine/cScene.h"

// The effects make and free GL objects: the scene's context is current for both.

int cScene::NewBloom()
{
    MakeCurrent();
    return slots::CreateSingle(bloomSlot, this, 512, 4, 2.0f, 0.3f, false);
}

int cScene::DeleteBloom()
{
    MakeCurrent();
    slots::Destroy(bloomSlot, true);
    return 1;
}

int cScene::NewGlow()
{
    MakeCurrent();
    return slots::CreateSingle(glowSlot, this, 512, 4, 2.0f, 0.3f);
}

int cScene::DeleteGlow()
{
    MakeCurrent();
    slots::Destroy(glowSlot, true);
    return 1;
}

int cScene::NewBlur()
{
    MakeCurrent();
    return slots::CreateSingle(blurSlot, this, 0.5f);
}

int cScene::DeleteBlur()
{
    MakeCurrent();
    slots::Destroy(blurSlot, true);
    return 1;
}

int cScene::NewLightScatter()
{
    MakeCurrent();
    return slots::CreateSingle(lightScatterSlot, this, 1.0f);
}

int cScene::DeleteLightScatter()
{
    MakeCurrent();
    slots::Destroy(lightScatterSlot, true);
    return 1;
}
