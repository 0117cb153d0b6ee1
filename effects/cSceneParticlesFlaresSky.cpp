// The scene's operations on its particle systems, lens flares and sky box.
#include "effects/cFlare.h"
#include "effects/cParticle.h"
#include "effects/cSkybox.h"
#include "engine/SlotRegistry.h"
#include "engine/cScene.h"

int cScene::NewParticle()
{
    return slots::Create(particleSlots, particleCount, this);
}

// The object index is stored without a check, and a negative slot from a failed creation is passed
// on to the caller.
int cScene::NewParticle(int obj)
{
    const int slot = NewParticle();
    if (slot >= 0) particleSlots[slot]->objIndex = obj;
    return slot;
}

int cScene::DeleteParticle(int slot)
{
    slots::Delete(particleSlots, particleCount, slot);
    // Returns 1 whatever the slot held, so the result does not tell whether a particle system was
    // deleted.
    return 1;
}

int cScene::NewFlare()
{
    return slots::Create(flareSlots, flareCount, this);
}

int cScene::NewFlare(int obj)
{
    const int slot = NewFlare();
    if (slot >= 0) flareSlots[slot]->objIndex = obj;
    return slot;
}

int cScene::DeleteFlare(int slot)
{
    slots::Delete(flareSlots, flareCount, slot);
    return 1;
}

int cScene::NewSkybox()
{
    // A scene holds one sky box: a second request returns 0 and keeps the existing one.
    if (skyboxSlot) return 0;
    skyboxSlot = new cSkybox(this);
    return 1;
}

int cScene::DeleteSkybox()
{
    slots::Destroy(skyboxSlot, true);
    return 1;
}
