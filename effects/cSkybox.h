// The sky box: six textured faces of a cube centred on the eye, turned by the camera's rotation and
// a rotation of its own, drawn behind everything at the start of the object pass.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cScene;

class cSkybox {
public:
    explicit cSkybox(cScene* scene);
    cSkybox(const cSkybox&) = delete;
    cSkybox& operator=(const cSkybox&) = delete;

    void Render();

    void SetActive(bool on);
    // halfSize = edge / 2, toward zero.
    void SetDimension(int edge);
    void SetRotation(float x, float y, float z);
    void SetColor(float r, float g, float b, float a);
    // Loads the six faces "<name>_top" ... "<name>_front" into consecutive slots; the new firstTex.
    int SetTexture(const char* baseName);

    bool active = false;
    cVertex rotation{};
    cScene* ownerScene;
    int16_t firstTex = 0;
    int32_t halfSize;
    cColor color = {1, 1, 1, 1};
};
