/*
 * Keeps a light's position and colours in fields and mirrors them to one fixed-function OpenGL
 * light, with no GL calls when the scene has no context. Colours go through SendColor and
 * positions through StorePosition, while Render sends the position again each frame. Switching the
 * light or changing its position also calls the scene's UpdateObjects, which marks the objects as
 * moved.
 */
#include "engine/cLight.h"

#include <epoxy/gl.h>

#include "engine/cScene.h"
#include "objects/cObj.h"

cLight::cLight(cScene* scene, int slot)
    : position{0, 0, 0},
      active(false),
      followedObject(-1),
      diffuse{1, 1, 1, 1},
      ownerScene(scene),
      ambient{1, 1, 1, 1},
      specular{1, 1, 1, 1},
      shininess(1),
      glLightId(static_cast<int32_t>(GL_LIGHT0) + slot),
      glPosition{1, 1, 1, 1}
{
    // OpenGL starts lights other than GL_LIGHT0 with black diffuse and specular colours, so the
    // white defaults have to be sent for the light to match its fields.
    SendColor(GL_AMBIENT, ambient, 1, 1, 1);
    SendColor(GL_DIFFUSE, diffuse, 1, 1, 1);
    SendColor(GL_SPECULAR, specular, 1, 1, 1);
    SendPosition();
    if (HasContext()) glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
}

cLight::~cLight()
{
    if (HasContext()) glDisable(static_cast<GLenum>(glLightId));
}

void cLight::SetPosition(float x, float y, float z)
{
    // A free light's z is negated: (1, 2, 3) is stored as (1, 2, -3). With an object set, z is
    // kept as given, just as Render copies the object's stored position unchanged.
    StorePosition(followedObject == -1 ? cVertex{x, y, -z} : cVertex{x, y, z});
}

void cLight::SetObject(int objectSlot)
{
    followedObject = objectSlot;
}

void cLight::SetActive(bool on)
{
    active = on;
    if (HasContext()) {
        if (on)
            glEnable(static_cast<GLenum>(glLightId));
        else
            glDisable(static_cast<GLenum>(glLightId));
    }
    ownerScene->UpdateObjects();
}

void cLight::SetDiffuse(float r, float g, float b)
{
    SendColor(GL_DIFFUSE, diffuse, r, g, b);
}

void cLight::SetAmbient(float r, float g, float b)
{
    SendColor(GL_AMBIENT, ambient, r, g, b);
}

void cLight::SetSpecular(float r, float g, float b)
{
    SendColor(GL_SPECULAR, specular, r, g, b);
}

// Lights have no shininess in OpenGL (only materials do), so the value is only kept.
void cLight::SetShininess(float value)
{
    shininess = value;
}

void cLight::SetSpotExponent(float value)
{
    if (HasContext()) glLightf(static_cast<GLenum>(glLightId), GL_SPOT_EXPONENT, value);
}

void cLight::SetSpotCutoff(float degrees)
{
    if (HasContext()) glLightf(static_cast<GLenum>(glLightId), GL_SPOT_CUTOFF, degrees);
}

void cLight::SetAttenuation(float value)
{
    // Only the constant term is set; with the linear and quadratic terms at their default of 0, a
    // value of 2 halves the light at every distance.
    if (HasContext()) glLightf(static_cast<GLenum>(glLightId), GL_CONSTANT_ATTENUATION, value);
}

void cLight::SetDirection(float x, float y, float z)
{
    const GLfloat direction[3] = {x, y, z};
    if (HasContext()) glLightfv(static_cast<GLenum>(glLightId), GL_SPOT_DIRECTION, direction);
}

// Sent every frame so that the light keeps its place in the world as the camera moves. A following light
// takes its object's stored position while the object is there, visible and active, else sends nothing.
void cLight::Render()
{
    if (followedObject == -1) {
        SendPosition();
        return;
    }
    const cObj* followed = FollowedObject();
    if (followed) StorePosition(followed->position);
}

const cObj* cLight::FollowedObject() const
{
    // SetObject accepts any number, so the range is tested here, before the slot is read.
    if (followedObject < 0 || followedObject >= MAX_SLOTS) return nullptr;
    const cObj* obj = ownerScene->objSlots[followedObject];
    return obj && obj->visible != 0 && obj->active ? obj : nullptr;
}

void cLight::StorePosition(const cVertex& stored)
{
    // Render comes here every frame for a following light; without this comparison a resting light
    // would mark all objects as moved each time. The position itself is sent regardless.
    const bool moved = stored.x != position.x || stored.y != position.y || stored.z != position.z;
    position = stored;
    glPosition[0] = stored.x;
    glPosition[1] = stored.y;
    glPosition[2] = stored.z;
    glPosition[3] = 1;
    SendPosition();
    if (moved) ownerScene->UpdateObjects();
}

bool cLight::HasContext() const
{
    return ownerScene->glContext != nullptr;
}

void cLight::SendPosition()
{
    if (HasContext()) glLightfv(static_cast<GLenum>(glLightId), GL_POSITION, glPosition);
}

void cLight::SendColor(unsigned parameter, cColor& color, float r, float g, float b)
{
    color = {r, g, b, 1};
    const GLfloat values[4] = {r, g, b, 1};
    if (HasContext()) glLightfv(static_cast<GLenum>(glLightId), parameter, values);
}
