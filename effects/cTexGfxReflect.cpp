// The texture animator's reflections: the scene rendered again from a reflection camera into a 2D texture, or
// six times from the bound object into the faces of a cube map.
#include <epoxy/gl.h>

#include "effects/EffectGL.h"
#include "effects/cTexGfx.h"
#include "engine/TexFilter.h"
#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

constexpr float kCubeFov = 90;

// Camera angles (stored form, degrees) of the faces +X, -X, +Y, -Y, +Z, -Z in turn.
constexpr cVertex kFaceAngles[6] = {{180, -90, 0}, {180, 90, 0}, {-90, 0, 0}, {90, 0, 0}, {180, 0, 0}, {180, 180, 0}};

// A field of view a reflection may set; anything else keeps the scene's.
bool UsableFov(int fov)
{
    return fov >= 1 && fov <= 179;
}

// What a reflection changes of the scene's view, given back by Restore. The stored viewport is saved too:
// the passes overwrite it, and the main view would otherwise draw into a texture-sized corner.
class SavedView {
public:
    explicit SavedView(cScene& s)
        : scene(s),
          position(s.cameraPos),
          rotation(s.cameraRot),
          width(s.viewWidth),
          height(s.viewHeight),
          fov(s.fovAngle),
          viewport{s.viewportRect[0], s.viewportRect[1], s.viewportRect[2], s.viewportRect[3]}
    {
    }

    const cVertex& Position() const { return position; }

    // The texture's size as the view's, the projection made for it.
    void UseTextureSize(const TexSlot& texture)
    {
        scene.viewWidth = texture.texWidth;
        scene.viewHeight = texture.texHeight;
        scene.Resize(texture.texWidth, texture.texHeight, 0);
    }

    // fovChanged: the field of view was set for the reflection and is set back; else the objects are only
    // marked for a new visibility test.
    void Restore(bool fovChanged)
    {
        scene.cameraPos = position;
        scene.cameraRot = rotation;
        scene.viewWidth = width;
        scene.viewHeight = height;
        scene.Resize(width, height, 0);
        if (fovChanged)
            scene.SetFOVAngle(fov);
        else
            scene.UpdateObjects();
        for (int i = 0; i < 4; ++i) scene.viewportRect[i] = viewport[i];
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }

private:
    cScene& scene;
    const cVertex position;
    const cVertex rotation;
    const int16_t width;
    const int16_t height;
    const float fov;
    const int32_t viewport[4];
};

void ClearView()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The scene's ordinary object and effect passes, marked as a reflection's.
void RenderPasses(cScene& scene)
{
    scene.reflectionPass = true;
    scene.RenderObjects();
    scene.RenderEffects();
    scene.reflectionPass = false;
}

}  // namespace

bool cTexGfx::ReflectionDue() const
{
    if (!reflectEnabled || !active || !ownerScene->glContext) return false;
    const cObj* obj = BoundObject();
    const cSubObj* sub = BoundSub();
    return obj && sub && obj->active && obj->visible && sub->visible && ownerScene->frameTime >= nextReflect;
}

int cTexGfx::ReflectionSlot() const
{
    int slot = 0;
    if (target > TARGET_SCENE_SLOT) {
        slot = target - TARGET_SCENE_SLOT;
    } else if (const cMat* mat = BoundMaterial()) {
        switch (target) {
        case LAYER_ENV:
            slot = mat->texEnv;
            break;
        case LAYER_LIGHTMAP:
            slot = mat->texLightmap;
            break;
        case LAYER_BUMP:
            slot = mat->texBump;
            break;
        case LAYER_NORMAL:
            slot = mat->texNormal;
            break;
        default:
            slot = mat->texBase;
            break;
        }
    }
    // Slot 0 is the font's: never drawn into.
    return effect::Owned(*ownerScene, slot) ? slot : 0;
}

// A reflection without a texture to fill is not rendered at all.
void cTexGfx::Reflect2Tex()
{
    if (target == TARGET_CUBEMAP) {
        Reflect2Cube();
        return;
    }
    if (!ReflectionDue()) return;
    int slot = ReflectionSlot();
    if (slot == 0) return;
    cScene& scene = *ownerScene;
    const effect::MultisampleOff multisample(scene);
    SavedView saved(scene);
    const bool fov = UsableFov(reflectFov);
    {
        const effect::AllAttributes attributes;
        nextReflect = scene.frameTime + reflectMs;
        effect::FitToView(scene, slot);
        // A rebuild that failed leaves the slot free.
        if (!effect::Owned(scene, slot)) return;
        scene.cameraPos = reflectPosition;
        scene.cameraRot = reflectAngle;
        const TexSlot& texture = scene.texSlots[slot];
        saved.UseTextureSize(texture);
        if (fov) scene.SetFOVAngle(static_cast<float>(reflectFov));
        scene.UpdateObjects();
        ClearView();
        scene.PushStandardPosition();
        // The objects are culled against the frustum stored for the main view.
        glViewport(0, 0, texture.texWidth, texture.texHeight);
        glGetIntegerv(GL_VIEWPORT, scene.viewportRect);
        RenderPasses(scene);
        glEnable(GL_TEXTURE_2D);
        effect::CopyIntoTexture(scene, slot);
    }
    saved.Restore(fov);
}

void cTexGfx::Reflect2Cube()
{
    cScene& scene = *ownerScene;
    if (!scene.envMapsEnabled || !ReflectionDue()) return;
    cObj& obj = *BoundObject();
    int cube = obj.cubeMap != 0 ? obj.cubeMap : scene.globalEnvCube;
    if (!effect::Owned(scene, cube)) return;
    const int savedFilter = scene.texFilter;
    scene.SetTexFilter(tf_bilinear);
    effect::FitToView(scene, cube, true);
    if (!effect::Owned(scene, cube)) {
        scene.SetTexFilter(savedFilter);
        return;
    }
    {
        const effect::MultisampleOff multisample(scene);
        SavedView saved(scene);
        const TexSlot& texture = scene.texSlots[cube];
        {
            const effect::AllAttributes attributes;
            nextReflect = scene.frameTime + reflectMs;
            saved.UseTextureSize(texture);
            scene.SetFOVAngle(kCubeFov);
            const cVertex& p = reflectPosition;
            const cVertex& eye = saved.Position();
            const bool scaled = p.x != 0 || p.y != 0 || p.z != 0;
            for (int face = 0; face < 6; ++face) {
                scene.UpdateObjects();
                // Components of 1 keep the camera's coordinate, -1 mirror it; all zero: from the object.
                scene.cameraPos = scaled ? cVertex{p.x * eye.x, p.y * eye.y, p.z * eye.z}
                                         : cVertex{-obj.position.x, -obj.position.y, -obj.position.z};
                scene.cameraRot = kFaceAngles[face];
                ClearView();
                scene.PushStandardPosition();
                scene.UpdateMatrix();
                // The object would occlude its own reflection.
                obj.active = false;
                RenderPasses(scene);
                obj.active = true;
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_CUBE_MAP, texture.texId);
                glCopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 0, 0, 0, 0, texture.texWidth,
                                    texture.texHeight);
            }
        }
        saved.Restore(true);
        scene.SetTexFilter(savedFilter);
    }
}
