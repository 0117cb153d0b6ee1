// One fixed-function OpenGL light of the scene: colours, position and spot settings.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cScene;
class cObj;

class cLight {
public:
    // slot is the light's index in the scene's light slots (0 to 7); it names the OpenGL light.
    cLight(cScene* scene, int slot);
    ~cLight();
    cLight(const cLight&) = delete;
    cLight& operator=(const cLight&) = delete;

    void SetPosition(float x, float y, float z);
    void SetObject(int objectSlot);
    void SetActive(bool on);
    void SetDiffuse(float r, float g, float b);
    void SetAmbient(float r, float g, float b);
    void SetSpecular(float r, float g, float b);
    void SetShininess(float value);
    void SetSpotExponent(float value);
    void SetSpotCutoff(float degrees);
    void SetAttenuation(float value);
    void SetDirection(float x, float y, float z);
    // Once per drawn frame, after the view transform: OpenGL keeps the position in eye coordinates.
    void Render();

    cVertex position;
    bool active;
    int32_t followedObject;
    cColor diffuse;
    cScene* ownerScene;
    cColor ambient;
    cColor specular;
    float shininess;
    int32_t glLightId;
    float glPosition[4];

private:
    // The object followed, while its slot holds one that is visible and active; else null.
    const cObj* FollowedObject() const;
    // A scene without a context keeps the light's fields and sends nothing to GL.
    bool HasContext() const;
    void StorePosition(const cVertex& stored);
    void SendPosition();
    void SendColor(unsigned parameter, cColor& color, float r, float g, float b);
};
