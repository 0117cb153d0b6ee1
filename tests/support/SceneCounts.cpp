/*
 * Adds up the inUse values over a scene's texture slots.
 */
#include "tests/support/SceneCounts.h"

#include "engine/cScene.h"

int TexturesInUse(const cScene& scene)
{
    int count = 0;
    for (const TexSlot& slot : scene.texSlots) count += slot.inUse;
    return count;
}
