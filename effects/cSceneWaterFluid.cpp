// The scene's water and fluid surfaces: creation, binding and deletion.
#include "effects/cFluide.h"
#include "effects/cWater.h"
#include "engine/cScene.h"

int cScene::NewWater()
{
    return slots::Create(waterSlots, waterCount, this);
}

int cScene::NewWater(int obj)
{
    const int slot = NewWater();
    if (slot >= 0) waterSlots[slot]->SetObject(obj, 0);
    return slot;
}

int cScene::DeleteWater(int slot)
{
    slots::Delete(waterSlots, waterCount, slot);
    return 1;
}

int cScene::NewFluide()
{
    return slots::Create(fluidSlots, fluidCount, this);
}

int cScene::NewFluide(int obj)
{
    const int slot = NewFluide();
    if (slot < 0) return slot;
    fluidSlots[slot]->SetObject(obj, 0);
    fluidSlots[slot]->subIndex = 0;
    return slot;
}

int cScene::DeleteFluide(int slot)
{
    slots::Delete(fluidSlots, fluidCount, slot);
    return 1;
}
