// The scene's operations on the radiosity baker and on the lightmaps of its materials.
#include "effects/RadLayout.h"
#include "effects/cRad.h"
#include "engine/cScene.h"
#include "objects/cObj.h"

int cScene::NewRad()
{
    DeleteRad();
    radSlot = new cRad(this);
    return 1;
}

int cScene::DeleteRad()
{
    cRad* baker = radSlot;
    radSlot = nullptr;
    delete baker;
    return 1;
}

void cScene::DeleteLightmaps()
{
    MakeCurrent();
    for (int i = 0; i < objCount && i < MAX_SLOTS; ++i) {
        cObj* obj = objSlots[i];
        if (obj == nullptr || obj->subs == nullptr) continue;
        for (int s = 0; s < obj->subCount; ++s) {
            cSubObj& sub = obj->subs[s];
            for (int m = 0; sub.materials != nullptr && m < sub.materialCount; ++m) {
                cMat& mat = sub.materials[m];
                const int lightmap = mat.texLightmap;
                mat.texLightmap = 0;
                // Name-cached textures are shared; while a bake's results are in place this layer holds base
                // textures that other materials may still show.
                if (lightmap != 0 && ValidTexture(lightmap) && !rad::MaterialsUse(*this, lightmap))
                    FreeTexture(lightmap);
                delete[] mat.extendedLightmapCoords;
                mat.extendedLightmapCoords = nullptr;
            }
        }
    }
}
