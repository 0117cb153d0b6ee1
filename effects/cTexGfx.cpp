#include "effects/cTexGfx.h"

#include <epoxy/gl.h>

#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"

namespace {

constexpr int16_t kDefaultInterval = 10;
// SetChanger appends only to a list with room for at least two more.
constexpr int kChangerListLimit = 997;
constexpr int kNameSize = 255;

}  // namespace

cTexGfx::cTexGfx(cScene* scene)
    : ownerScene(scene),
      objIndex(0),
      subIndex(0),
      matIndex(0),
      target(0),
      active(false),
      changerOn(false),
      texCount(0),
      changeSpeed(kDefaultInterval),
      nextChange(scene->frameTime + kDefaultInterval),
      textures{},
      currentTex(0),
      shiftOn(false),
      shiftMs(kDefaultInterval),
      nextShift(scene->frameTime + kDefaultInterval),
      shiftU(0),
      shiftV(0),
      reflectEnabled(false),
      reflectPosition{0, 0, 0},
      reflectAngle{0, 0, 0},
      reflectFov(-1),
      liveVideo(false),
      reflectMs(kDefaultInterval),
      nextReflect(scene->frameTime + kDefaultInterval)
{
}

cTexGfx::~cTexGfx()
{
    VideoDelete();
}

void cTexGfx::SetActive(bool on)
{
    active = on;
}

void cTexGfx::SetObject(int obj, int sub, int mat)
{
    objIndex = obj;
    subIndex = sub;
    matIndex = mat;
}

void cTexGfx::SetTarget(int value)
{
    const bool cubeMaps = ownerScene->glContext && ownerScene->checkGLExtension("GL_ARB_texture_cube_map");
    target = cubeMaps ? value : LAYER_ENV;
}

void cTexGfx::SetTexture(int slot)
{
    if (texCount >= TEXGFX_MAX_TEXTURES) return;
    textures[texCount++] = static_cast<int16_t>(slot);
    changerOn = true;
}

void cTexGfx::SetChangeSpeed(int ms)
{
    changeSpeed = static_cast<int16_t>(ms);
    changerOn = true;
}

void cTexGfx::SetChanger(const char* data, const char* base, int count, int16_t ms)
{
    changeSpeed = ms;
    if (!data && base && texCount <= kChangerListLimit) {
        for (int i = 0; i < count && texCount < TEXGFX_MAX_TEXTURES; ++i) {
            // A name that does not fit is an image that cannot be loaded.
            char name[kNameSize];
            const bool fits = util_FormatPath(name, sizeof name, "%s%d", base, i);
            textures[texCount++] = static_cast<int16_t>(fits ? ownerScene->LoadTexture(name, GL_REPEAT) : 0);
        }
    }
    changerOn = true;
}

void cTexGfx::SetShift(float du, float dv, int16_t ms)
{
    shiftU = du;
    shiftV = dv;
    shiftMs = ms;
    shiftOn = true;
}

void cTexGfx::SetReflect(bool on, cVertex position, cVertex angle, int16_t ms)
{
    reflectPosition = position;
    reflectAngle = angle;
    reflectMs = ms;
    reflectEnabled = on;
}

void cTexGfx::SetReflectPosition(float x, float y, float z)
{
    reflectPosition = {x, y, z};
    reflectEnabled = true;
}

void cTexGfx::SetReflectAngle(float x, float y, float z)
{
    reflectAngle = {x, y, z};
    reflectEnabled = true;
}

void cTexGfx::SetReflectParam(int16_t ms, int fov)
{
    reflectMs = ms;
    reflectFov = fov;
    reflectEnabled = true;
}

cObj* cTexGfx::BoundObject() const
{
    return objIndex >= 0 && objIndex < MAX_SLOTS ? ownerScene->objSlots[objIndex] : nullptr;
}

cSubObj* cTexGfx::BoundSub() const
{
    return ownerScene->objCheck(objIndex, subIndex, -1, -1) ? &ownerScene->objSlots[objIndex]->subs[subIndex] : nullptr;
}

// objCheck takes a material of -1 for none to check: here it addresses nothing.
cMat* cTexGfx::BoundMaterial() const
{
    const bool found = matIndex >= 0 && ownerScene->objCheck(objIndex, subIndex, matIndex, -1);
    cSubObj* sub = found ? BoundSub() : nullptr;
    return sub ? &sub->materials[matIndex] : nullptr;
}

void cTexGfx::Update()
{
    const cObj* obj = BoundObject();
    if (!active || !obj || !obj->active) return;
    const int64_t now = ownerScene->frameTime;
    if (changerOn && now > nextChange)
        if (cMat* mat = BoundMaterial()) {
            ChangeTexture(*mat);
            nextChange = now + changeSpeed;
        }
    if (shiftOn && now > nextShift)
        if (cSubObj* sub = BoundSub()) {
            Shift(*sub);
            nextShift = now + shiftMs;
        }
    if (liveVideo) VideoSnapshot();
}

// The list wraps once the index reaches the count, so an empty list keeps writing its first entry, 0.
void cTexGfx::ChangeTexture(cMat& mat)
{
    if (currentTex < 0 || currentTex >= TEXGFX_MAX_TEXTURES) currentTex = 0;
    const int16_t slot = textures[currentTex];
    switch (target) {
    case LAYER_ENV:
        mat.texEnv = slot;
        break;
    case LAYER_LIGHTMAP:
        mat.texLightmap = slot;
        break;
    case LAYER_BUMP:
        mat.texBump = slot;
        mat.texBump2 = slot;
        break;
    case LAYER_NORMAL:
        mat.texNormal = slot;
        break;
    default:
        mat.texBase = slot;
        break;
    }
    if (++currentTex >= texCount) currentTex = 0;
}

void cTexGfx::Shift(cSubObj& sub)
{
    if (!sub.uvs) return;
    for (int i = 0; i < sub.uvCount; ++i) {
        sub.uvs[i].u += shiftU;
        sub.uvs[i].v += shiftV;
    }
}
