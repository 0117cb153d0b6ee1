/*
 * Builds, edits and tears down a scene mesh object. Loading tries several model formats in turn,
 * then derives bounding boxes and normal maps from the geometry. Transform setters store their
 * values with z flipped, refresh the world bounds and raise moved, while scale and shift rewrite
 * the vertices themselves and so also rebuild the local bounds and normals. Colour and texture
 * setters walk the materials of the sub-objects, so they have no effect before geometry exists.
 * The owning scene supplies texture checks, deformers and shader programs, and must still be alive
 * when the object is destroyed.
 */
#include "objects/cObj.h"

#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <epoxy/gl.h>

#include "effects/cDeform.h"
#include "engine/cScene.h"
#include "engine/util.h"

namespace {

// Shares the frontFace field with GL_CW (0x0900) and GL_CCW (0x0901), so it must differ from both.
constexpr int kNoCulling = 2;

cVertex Stored(float x, float y, float z)
{
    // Used for angles as well as positions: (1, 2, 3) is kept as (1, 2, -3).
    return {x, y, -z};
}

// The deformer an object's deformIndex names, or null.
cDeform* LinkedDeformer(const cScene& scene, int index)
{
    // The default index of -1 fails the range test, and an empty slot gives null too, so callers
    // need just one null check.
    return index >= 0 && index < MAX_SLOTS ? scene.deformSlots[index] : nullptr;
}

// A colour component given as exactly -1 keeps the current one.
void Keep(float& target, float value)
{
    if (value != -1) target = value;
}

}  // namespace

// The scene is dereferenced here and must not be null. Its draw mode is copied, so a later change
// of the scene's mode does not reach this object.
cObj::cObj(cScene* scene) : drawPrimitive(scene->drawMode), ownerScene(scene), frontFace(GL_CCW)
{
}

cObj::~cObj()
{
    PhysicRelease();
    ReleasePrograms();
    ReleaseGeometry();
}

// Several objects may carry the same program: it goes with the last of them.
bool cObj::ProgramInUseElsewhere(int program, bool glsl) const
{
    // Every non-null slot is dereferenced, so the scene's slots may hold no deleted objects when
    // this runs.
    for (int i = 0; i < ownerScene->objCount; ++i) {
        const cObj* other = ownerScene->objSlots[i];
        if (!other || other == this) continue;
        // Vertex and fragment programs are deleted through the same call and share one set of
        // handles, so a handle must be looked for in both fields; GLSL handles are compared apart.
        if (glsl ? other->glslProgram == program : other->vertexProgram == program || other->fragmentProgram == program)
            return true;
    }
    return false;
}

void cObj::ReleasePrograms()
{
    if (vertexProgram >= 0 && !ProgramInUseElsewhere(vertexProgram, false)) ownerScene->DeleteShader(vertexProgram);
    // One handle may fill both fields; the comparison with vertexProgram keeps it from being
    // deleted twice.
    if (fragmentProgram >= 0 && fragmentProgram != vertexProgram && !ProgramInUseElsewhere(fragmentProgram, false))
        ownerScene->DeleteShader(fragmentProgram);
    if (glslProgram >= 0 && !ProgramInUseElsewhere(glslProgram, true)) ownerScene->GLSLShaderDelete(glslProgram);
    vertexProgram = fragmentProgram = glslProgram = -1;
}

// The destructor needs every array pointer to be null or allocated with new[], including the
// optional material arrays. The fields are reset at the end, so a second call finds nothing to
// free.
void cObj::ReleaseGeometry()
{
    for (int s = subCount - 1; s >= 0; --s) {
        cSubObj& sub = subs[s];
        delete[] sub.uvs;
        delete[] sub.normals;
        delete[] sub.vertices;
        for (int m = sub.materialCount - 1; m >= 0; --m) {
            cMat& mat = sub.materials[m];
            delete[] mat.faceNormals;
            delete[] mat.triangles;
            delete[] mat.shadowCache;
            delete[] mat.tangents;
            delete[] mat.binormals;
            delete[] mat.extendedLightmapCoords;
        }
        delete[] sub.materials;
    }
    delete[] subs;
    subs = nullptr;
    subCount = 0;
    textureNames.Clear();
}

bool cObj::TryLoad(const char* name, const char* extension, int (cObj::*reader)(const char*))
{
    char path[SCENE_PATH_SIZE];
    // With data folder "data/", name "box" and extension "3ds" the path is "data/box.3ds"; a path
    // that does not fit counts as a failed attempt.
    if (!util_FormatPath(path, sizeof path, "%s%s.%s", ownerScene->dataFolder, name, extension)) return false;
    return util_exists(path) && (this->*reader)(path) != 0;
}

int cObj::Load(const char* name, bool center)
{
    if (!name || !util_FormatPath(modelName, sizeof modelName, "%s", name)) return 0;
    // The first format whose file exists and whose reader succeeds wins, so a gfx file that is
    // rejected still lets a 3ds or obj file of the same name load.
    if (!TryLoad(name, "gfx", &cObj::GFXLoad) && !TryLoad(name, "3ds", &cObj::TDSLoad) &&
        !TryLoad(name, "obj", &cObj::OBJLoad))
        return 0;
    LoadCubemap();
    CreateBoundBoxes();
    position = {0, 0, 0};
    angle = {0, 0, 0};
    // The world bounds depend on both the local bounds and the transform, so this follows the box
    // creation and the reset to the origin.
    UpdateBoundBoxes();
    moved = true;
    if (center) Center();
    CalcNormalMaps();
    return 1;
}

void cObj::SetPosition(float x, float y, float z)
{
    position = Stored(x, y, z);
    UpdateBoundBoxes();
    moved = true;
}

void cObj::SetPosition(const cVertex& p)
{
    // Expects caller coordinates, not the stored field: passing back a stored position of (1, 2,
    // -3) would turn it into (1, 2, 3).
    SetPosition(p.x, p.y, p.z);
}

void cObj::SetPosition(float x, float y, float z, float ax, float ay, float az)
{
    position = Stored(x, y, z);
    angle = Stored(ax, ay, az);
    UpdateBoundBoxes();
    moved = true;
}

void cObj::SetPosition(const cVertex& p, const cVertex& a)
{
    SetPosition(p.x, p.y, p.z, a.x, a.y, a.z);
}

void cObj::SetAngle(float x, float y, float z)
{
    angle = Stored(x, y, z);
    UpdateBoundBoxes();
    moved = true;
}

void cObj::SetRotation(float x, float y, float z)
{
    SetAngle(x, y, z);
}

void cObj::SetAngleWorld(float x, float y, float z)
{
    worldAngle = Stored(x, y, z);
    UpdateBoundBoxes();
    moved = true;
}

void cObj::SetRotationWorld(float x, float y, float z)
{
    SetAngleWorld(x, y, z);
}

// Must follow any change to the vertices: local bounds come first because the world bounds build
// on them. It leaves moved alone, so callers that need the flag raise it themselves.
void cObj::AfterGeometryEdit()
{
    CreateBoundBoxes();
    UpdateBoundBoxes();
    CalcNormals();
}

// Scaling is baked into the vertices and accumulates: SetScale(2) twice gives four times the size,
// and a factor of 0 flattens the axis for good. A linked deformer gets the same factors.
void cObj::SetScale(const cVertex& f)
{
    if (cDeform* deform = LinkedDeformer(*ownerScene, deformIndex)) deform->SetScale(f);
    for (int s = 0; s < subCount; ++s)
        for (int v = 0; v < subs[s].vertexCount; ++v) {
            cVertex& p = subs[s].vertices[v];
            p = {p.x * f.x, p.y * f.y, p.z * f.z};
        }
    AfterGeometryEdit();
    moved = true;
}

void cObj::SetScale(float x, float y, float z)
{
    SetScale(cVertex{x, y, z});
}

void cObj::SetScale(float s)
{
    SetScale(cVertex{s, s, s});
}

// Adds the offsets as given, without the z flip of SetPosition, and unlike SetShift does not raise
// moved.
void cObj::TranslateVertices(float x, float y, float z)
{
    for (int s = 0; s < subCount; ++s)
        for (int v = 0; v < subs[s].vertexCount; ++v) {
            cVertex& p = subs[s].vertices[v];
            p = {p.x + x, p.y + y, p.z + z};
        }
    AfterGeometryEdit();
}

void cObj::SetShift(float x, float y, float z)
{
    TranslateVertices(x, y, z);
    moved = true;
}

void cObj::SetShift(const cVertex& o)
{
    SetShift(o.x, o.y, o.z);
}

void cObj::SetActive(bool on)
{
    active = on;
}
void cObj::SetFog(bool on)
{
    fogged = on;
}
void cObj::SetLight(bool lit)
{
    // Stored inverted, and a new object starts out unlit, so lighting has to be asked for.
    unlit = !lit;
}
void cObj::SetEnvMode(bool additive)
{
    envAdditive = additive;
}
void cObj::SetTest(bool on)
{
    frustumCulling = on;
}
void cObj::SetMask(bool on)
{
    depthWrite = on;
}
void cObj::SetAlphaTest(bool on)
{
    alphaTest = on;
}
void cObj::SetShadowMap(bool on)
{
    shadowMapped = on;
}
void cObj::SetTransparent(bool on)
{
    hasTransparency = on;
}
void cObj::SetSmooth(bool on)
{
    smoothShading = on;
}
void cObj::SetFixed(int16_t mode)
{
    fixedMode = mode;
}
void cObj::SetDrawMode(bool solid)
{
    drawPrimitive = solid ? 4 : 1;
}
void cObj::SetBumpLevel(float level)
{
    bumpLevel = level;
}

// Stores factors without touching the vertices, unlike SetScale; they are kept even when on is
// false.
void cObj::SetScaleMatrix(bool on, float x, float y, float z)
{
    scaleMatrix = on;
    scaleFactors[0] = x;
    scaleFactors[1] = y;
    scaleFactors[2] = z;
}

void cObj::SetSpecularColor(float r, float g, float b)
{
    specularColor.red = r;
    specularColor.green = g;
    specularColor.blue = b;
}

void cObj::SetPickColor(uint8_t r, uint8_t g, uint8_t b)
{
    pickColor = {r, g, b, 255};
}

void cObj::SetShader(bool vertex, int program)
{
    // Negative handles are ignored, so this cannot detach a program, whereas SetGLSLShader accepts
    // -1 for that.
    if (!ownerScene->programsEnabled || program < 0) return;
    (vertex ? vertexProgram : fragmentProgram) = program;
}

void cObj::SetGLSLShader(int program)
{
    glslProgram = program < -1 ? -1 : program;
}

void cObj::SetCull(int mode)
{
    const int wanted = mode == 0 ? GL_CCW : mode == 1 ? GL_CW : kNoCulling;
    // Asking for the winding already in force switches culling off. A new object holds GL_CCW, so
    // a first call with mode 0 stores kNoCulling and a second one stores GL_CCW again.
    // frustumCulling stays false until SetTest turns it back on.
    if (wanted == kNoCulling || frontFace == wanted) {
        frontFace = kNoCulling;
        frustumCulling = false;
        return;
    }
    frontFace = wanted;
    CalcNormals();
}

void cObj::SetBlendMode(int sub, int mode)
{
    if (mode == 9) return;
    // A sub of -1 addresses every sub-object; an index that matches none changes nothing.
    for (int s = 0; s < subCount; ++s)
        if (sub == -1 || sub == s) subs[s].blendMode = mode;
}

template <class F>
void cObj::ForEachMaterial(F&& f)
{
    for (int s = 0; s < subCount; ++s)
        for (int m = 0; m < subs[s].materialCount; ++m) f(subs[s], subs[s].materials[m]);
}

// The marks are one-way here: raising alpha back to 1 does not clear them, and
// SetTransparent(false) resets the object's flag but not those of its materials.
void cObj::MarkTransparent()
{
    hasTransparency = true;
    ForEachMaterial([](cSubObj&, cMat& mat) { mat.isTransparent = true; });
}

void cObj::SetColor(float r, float g, float b)
{
    ForEachMaterial([&](cSubObj&, cMat& mat) {
        mat.diffuse.red = r;
        mat.diffuse.green = g;
        mat.diffuse.blue = b;
    });
}

// Sets alpha without touching the transparency marks; the cColor overload adds them when alpha is
// below 1.
void cObj::SetColor(float r, float g, float b, float a)
{
    ForEachMaterial([&](cSubObj&, cMat& mat) { mat.diffuse = {r, g, b, a}; });
}

void cObj::SetColor(const cColor& c)
{
    SetColor(c.red, c.green, c.blue, c.alpha);
    if (c.alpha < 1) MarkTransparent();
}

void cObj::SetAlpha(float a)
{
    ForEachMaterial([&](cSubObj&, cMat& mat) { mat.diffuse.alpha = a; });
    if (a < 1) MarkTransparent();
}

void cObj::SetMaterialColor(int sub, int mat, float r, float g, float b, float a)
{
    if (sub < 0 || sub >= subCount || mat < 0 || mat >= subs[sub].materialCount) return;
    cMat& m = subs[sub].materials[mat];
    Keep(m.diffuse.red, r);
    Keep(m.diffuse.green, g);
    Keep(m.diffuse.blue, b);
    Keep(m.diffuse.alpha, a);
    // For example, (-1, -1, -1, 0.5) keeps the colour, sets alpha to 0.5 and marks this material
    // and the object; an alpha of -1 means "keep" and must not count as below 1.
    if (a != -1 && a < 1) {
        m.isTransparent = true;
        hasTransparency = true;
    }
}

void cObj::SetAmbient(float r, float g, float b)
{
    ForEachMaterial([&](cSubObj&, cMat& mat) { mat.ambient = {r, g, b, mat.ambient.alpha}; });
}

void cObj::SetSpecular(float r, float g, float b)
{
    ForEachMaterial([&](cSubObj&, cMat& mat) { mat.specular = {r, g, b, mat.specular.alpha}; });
}

void cObj::SetShininess(float a, float b, float c)
{
    ForEachMaterial([&](cSubObj&, cMat& mat) {
        mat.shininess[0] = a;
        mat.shininess[1] = b;
        mat.shininess[2] = c;
    });
}

void cObj::SetDefaultTexture(int handle)
{
    if (!ownerScene->ValidTexture(handle)) return;
    ForEachMaterial([&](cSubObj& sub, cMat& mat) {
        if (sub.uvCount != 0) mat.texBase = static_cast<int16_t>(handle);
    });
}

void cObj::SetTexture(int handle, int layer)
{
    if (!ownerScene->ValidTexture(handle)) return;
    const auto value = static_cast<int16_t>(handle);
    ForEachMaterial([&](cSubObj& sub, cMat& mat) {
        // Without texture coordinates an image cannot be mapped, so such sub-objects keep their
        // slots.
        if (sub.uvCount == 0) return;
        switch (layer) {
        case LAYER_ENV:
            mat.texEnv = value;
            break;
        case LAYER_LIGHTMAP:
            mat.texLightmap = value;
            break;
        case LAYER_BUMP:
            mat.texBump = value;
            break;
        case LAYER_NORMAL:
            mat.texNormal = value;
            break;
        // LAYER_BASE and any unlisted number, LAYER_COLOR included, end up in the base slot.
        default:
            mat.texBase = value;
            break;
        }
    });
    // Runs after the slots are filled, once for the whole object rather than per material.
    if (layer == LAYER_NORMAL && ownerScene->dot3Enabled) {
        normalMapped = true;
        CalcNormalMaps();
    }
}

void cObj::SetMaterialTexture(int sub, int mat, int handle)
{
    if (!ownerScene->ValidTexture(handle)) return;
    if (sub < 0 || sub >= subCount || mat < 0 || mat >= subs[sub].materialCount) return;
    subs[sub].materials[mat].texBase = static_cast<int16_t>(handle);
}

int cObj::GetObjectsCount() const
{
    return subCount;
}

char* cObj::GetName(int sub)
{
    if (sub < 0 || sub >= subCount) return nullptr;
    // Points into the sub-object array, so it becomes invalid when the geometry is released, as on
    // destruction.
    return subs[sub].subName;
}

int cObj::GetBBox(int sub, cBox& out) const
{
    // On a bad index out is left untouched, so callers must check the result before using it.
    if (sub < 0 || sub >= subCount) return 0;
    out = subs[sub].worldBox;
    return 1;
}

void cObj::SetRange(int start, int end, int speed)
{
    if (cDeform* deform = LinkedDeformer(*ownerScene, deformIndex)) deform->SetFrames(start, end, speed);
}
