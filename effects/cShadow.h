// A stencil shadow volume: an object's silhouette extruded from the scene's lights, counted and shaded.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cScene;
class cObj;

class cShadow {
public:
    // The caster's transform places the volume built from the mesh object's triangles (a negative mesh: the
    // caster's own); the unnamed flag is not kept.
    cShadow(cScene* scene, int caster, int16_t mesh, bool, bool showVolume, int16_t length);
    ~cShadow();
    cShadow(const cShadow&) = delete;
    cShadow& operator=(const cShadow&) = delete;

    void SetObjects(int caster, int mesh);
    // Activates whatever the argument: true when shadows are enabled, the scene has lights and the mesh slot
    // holds an object; otherwise false with nothing changed.
    bool SetActive(bool);
    void SetColor(float r, float g, float b, float a);
    void UseInactiveLights(bool on);
    void ShowVolume(bool on);
    void SetLenght(int extrusion);
    // Pairs the mesh's triangles across their edges, then rebuilds the volume.
    void CacheData();
    // Rebuilds the display list from the usable lights; pairs first the materials that have no cache yet.
    void Update();
    // Counts the volume into the stencil buffer (z-pass), rebuilding it first when the caster has moved.
    void Apply();
    // Shades the view in `color` wherever the stencil is not zero.
    void ResetStencil();

    cScene* ownerScene;
    bool useInactiveLights = false;
    bool active = false;
    bool showVolume;
    int32_t meshIndex;
    int32_t objIndex;
    int32_t length;
    uint32_t displayList = 0;
    cColor color = {0, 0, 0, 0.6f};

private:
    cObj* Caster() const;
    cObj* Mesh() const;
    void CallList() const;
};
