// Drawing of an object: the opaque and transparent passes, the texture stages of one material, the
// single-layer draw the effects use, placement at the object's transform and the debug displays.
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>

#include "engine/cLight.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/BlendTable.h"
#include "objects/cObj.h"

namespace {

constexpr int kNoCulling = 2;
constexpr float kLabelScale = 0.01f;
constexpr int kLabelSize = 48;

// Material slots read 0 as none; any other handle must still address a live entry of the table,
// since scripts can write any 16-bit value and slots can be freed after they were stored.
bool Usable(const cScene& scene, int handle)
{
    return handle != 0 && scene.ValidTexture(handle);
}

void Bind(const cScene& scene, GLenum target, int handle)
{
    glBindTexture(target, Usable(scene, handle) ? scene.texSlots[handle].texId : 0);
}

// Binds the texture with 2D texturing on the active unit, or switches the unit's texturing off.
void TextureOrOff(const cScene& scene, int handle)
{
    if (!Usable(scene, handle)) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    Bind(scene, GL_TEXTURE_2D, handle);
    glEnable(GL_TEXTURE_2D);
}

void TexEnvMode(GLint mode)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
}

// A combiner stage: function(source0, source1) on the colours of both sources.
void Combine(GLint function, GLint source0, GLint source1)
{
    TexEnvMode(GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, function);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
}

void CurrentColor(const cColor& c)
{
    glColor4f(c.red, c.green, c.blue, c.alpha);
}

void SendMaterial(GLenum parameter, const cColor& c)
{
    const GLfloat values[4] = {c.red, c.green, c.blue, c.alpha};
    glMaterialfv(GL_FRONT, parameter, values);
}

void SetBlend(const BlendFactors& factors)
{
    glBlendFunc(factors.source, factors.destination);
}

void DefaultBlend()
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Light slot 0 is the key light of the per-pixel passes.
bool KeyLightActive(const cScene& scene)
{
    return scene.lightCount != 0 && scene.lightSlots[0] && scene.lightSlots[0]->active;
}

// The arrays every draw of a sub-object reads, indexed by the vertices of its triangles.
bool Drawable(const cSubObj& sub)
{
    return sub.vertices && sub.normals && sub.uvs && sub.uvCount >= sub.vertexCount && sub.materials;
}

bool HasTriangles(const cMat& mat)
{
    return mat.triangles && mat.triCount > 0;
}

// The material the indices address, or null when there is none or nothing of it can be drawn.
cMat* MaterialAt(cObj& obj, int s, int m)
{
    if (s < 0 || s >= obj.subCount || !Drawable(obj.subs[s])) return nullptr;
    cSubObj& sub = obj.subs[s];
    if (m < 0 || m >= sub.materialCount) return nullptr;
    return HasTriangles(sub.materials[m]) ? &sub.materials[m] : nullptr;
}

void SetArrays(const cSubObj& sub)
{
    glTexCoordPointer(2, GL_FLOAT, 0, sub.uvs);
    glNormalPointer(GL_FLOAT, 0, sub.normals);
    glVertexPointer(3, GL_FLOAT, 0, sub.vertices);
}

void DrawElements(GLenum primitive, const cMat& mat)
{
    glDrawElements(primitive, 3 * mat.triCount, GL_UNSIGNED_SHORT, mat.triangles);
}

// One draw call from the arrays SetArrays pointed at.
void DrawMaterial(cObj& obj, const cMat& mat)
{
    if (!HasTriangles(mat)) return;
    DrawElements(static_cast<GLenum>(obj.drawPrimitive), mat);
    obj.ownerScene->triangleCount += mat.triCount;
}

// Calls corner(t, k, v) for corner k of triangle t with vertex index v, in drawing order.
template <class F>
void EachCorner(const cMat& mat, F&& corner)
{
    if (!HasTriangles(mat)) return;
    for (int t = 0; t < mat.triCount; ++t)
        for (int k = 0; k < 3; ++k) corner(t, k, mat.triangles[3 * t + k]);
}

void Vertex(const cVertex& p)
{
    glVertex3f(p.x, p.y, p.z);
}

// Pushes the object's transform; false, leaving the matrix as it was, when the object is outside the view.
// The test reads the world boxes, not GL's matrix, so an object found outside is never placed at all.
bool Place(cObj& obj, bool test)
{
    if (test) obj.VisibilityTest();
    if (!obj.visible) return false;
    obj.PushPosition();
    if (obj.scaleMatrix) glScalef(obj.scaleFactors[0], obj.scaleFactors[1], obj.scaleFactors[2]);
    return true;
}

void ApplyCulling(int frontFace)
{
    if (frontFace == kNoCulling) {
        glDisable(GL_CULL_FACE);
        return;
    }
    glFrontFace(static_cast<GLenum>(frontFace));
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT, GL_FILL);
    glCullFace(GL_BACK);
}

void ApplyAlphaTest(const cObj& obj)
{
    if (!obj.alphaTest) return;
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, obj.ownerScene->alphaThreshold);
}

void SetRenderState(const cObj& obj)
{
    const cScene& scene = *obj.ownerScene;
    if (obj.unlit)
        glDisable(GL_LIGHTING);
    else if (scene.lightCount != 0)
        glEnable(GL_LIGHTING);
    ApplyCulling(obj.frontFace);
    if (obj.fogged && scene.fogEnabled)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
    glShadeModel(obj.smoothShading ? GL_SMOOTH : GL_FLAT);
    glDepthMask(obj.depthWrite ? GL_TRUE : GL_FALSE);
    ApplyAlphaTest(obj);
}

void ProgramsOn(cObj& obj)
{
    cScene& scene = *obj.ownerScene;
    if (obj.vertexProgram >= 0 || obj.fragmentProgram >= 0) {
        const cVertex l = obj.LightInObjectSpace();
        scene.ShaderOn(true, obj.vertexProgram, l.x, l.y, l.z, 0);
        scene.ShaderOn(false, obj.fragmentProgram, l.x, l.y, l.z, 0);
    }
    if (obj.glslProgram >= 0) scene.GLSLShaderOn(obj.glslProgram, true);
}

// Only what ProgramsOn bound: a program a caller made current (the shadow map's) stays current.
void ProgramsOff(cObj& obj)
{
    cScene& scene = *obj.ownerScene;
    if (obj.glslProgram >= 0) scene.GLSLShaderOn(obj.glslProgram, false);
    if (obj.vertexProgram >= 0) scene.ShaderOff(true);
    if (obj.fragmentProgram >= 0) scene.ShaderOff(false);
}

// The stages a material takes part in, decided before any of them runs.
struct Stages {
    bool normalMap;
    bool bump;
    bool baked;
    bool lightmap;
    bool env;
};

Stages StagesOf(const cObj& obj, const cMat& mat)
{
    const cScene& scene = *obj.ownerScene;
    const bool lightmap = Usable(scene, mat.texLightmap) && scene.lightmapsEnabled;
    // The normal-map pass reads per-corner tangents: without them the material takes the ordinary stages.
    const bool tangentSpace = mat.tangents && mat.binormals;
    return {Usable(scene, mat.texNormal) && scene.dot3Enabled && tangentSpace,
            KeyLightActive(scene) && Usable(scene, mat.texBump) && Usable(scene, mat.texBump2) && scene.bumpEnabled,
            lightmap && mat.extendedLightmapCoords, lightmap && !mat.extendedLightmapCoords,
            Usable(scene, mat.texEnv) && scene.envMapsEnabled};
}

// The main draw that follows multiplies what an extra pass left in the frame buffer (twice the product).
void MultiplyNextDraw()
{
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
}

void ModulateUnit0()
{
    glActiveTexture(GL_TEXTURE0);
    TexEnvMode(GL_MODULATE);
}

void FinishOnUnit0()
{
    ModulateUnit0();
    glClientActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
}

void BaseStage(const cScene& scene, const cMat& mat)
{
    glActiveTexture(GL_TEXTURE0);
    TextureOrOff(scene, mat.texBase);
    TexEnvMode(GL_MODULATE);
}

// Unit 1 (also as the client unit) with the sub-object's coordinates as its own array.
void LightmapStage(const cObj& obj, const cSubObj& sub, const cMat& mat)
{
    const cScene& scene = *obj.ownerScene;
    glActiveTexture(GL_TEXTURE1);
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, sub.uvs);
    Bind(scene, GL_TEXTURE_2D, mat.texLightmap);
    glEnable(GL_TEXTURE_2D);
    TexEnvMode(Usable(scene, mat.texBase) && !obj.shadowMapped ? GL_ADD : GL_MODULATE);
}

void ResetUnit1()
{
    glActiveTexture(GL_TEXTURE1);
    TexEnvMode(GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
}

// The client unit must be 1 here: switching off unit 0's array would leave later materials without coordinates.
void UndoLightmapStage()
{
    glClientActiveTexture(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    ResetUnit1();
}

int CubeMapOf(const cObj& obj)
{
    const cScene& scene = *obj.ownerScene;
    if (Usable(scene, obj.cubeMap)) return obj.cubeMap;
    return Usable(scene, scene.globalEnvCube) ? scene.globalEnvCube : 0;
}

void GenerateCoordinates(GLint mode, bool withR)
{
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    if (!withR) return;
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
    glEnable(GL_TEXTURE_GEN_R);
}

// The environment map on the given unit; true when it is a cube map, whose texture matrix is then pushed.
bool EnvStage(const cObj& obj, const cMat& mat, GLenum unit)
{
    const cScene& scene = *obj.ownerScene;
    glActiveTexture(unit);
    TexEnvMode(Usable(scene, mat.texBase) && obj.envAdditive ? GL_ADD : GL_MODULATE);
    const int cube = CubeMapOf(obj);
    if (cube == 0) {
        glEnable(GL_TEXTURE_2D);
        GenerateCoordinates(GL_SPHERE_MAP, false);
        Bind(scene, GL_TEXTURE_2D, mat.texEnv);
        return false;
    }
    // The inverse of the view rotation, so that reflection vectors come out in world space.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(-scene.cameraRot.z, 0, 0, 1);
    glRotatef(-scene.cameraRot.y, 0, 1, 0);
    glRotatef(-scene.cameraRot.x, 1, 0, 0);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_CUBE_MAP);
    GenerateCoordinates(GL_REFLECTION_MAP, true);
    Bind(scene, GL_TEXTURE_CUBE_MAP, cube);
    return true;
}

// Leaves the unit in GL_MODULATE whether or not the stage ran; pops only what EnvStage pushed.
void UndoEnvStage(GLenum unit, bool cube)
{
    glActiveTexture(unit);
    glDisable(GL_TEXTURE_2D);
    TexEnvMode(GL_MODULATE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    if (!cube) return;
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// Units 1 and 2 as every material draw leaves them: texturing, generation and the coordinate array off,
// modulating. Selecting another unit makes the driver revalidate all texture state at the next draw, so while
// one of the scene's object passes runs (nothing but object draws touch GL there) units known to be left so
// are not reset again; a material whose stages use them still resets them.
bool objectPassRunning = false;
bool unitsKnownReset = false;

void ResetUnits(bool cube)
{
    UndoEnvStage(GL_TEXTURE2, cube);
    UndoLightmapStage();
    unitsKnownReset = objectPassRunning;
}

// Unit 0 takes the dot product of the light direction (primary colour) with the normal map; unit 1 combines
// that with the base texture, or takes no part without one.
void Dot3Stages(const cScene& scene, const cMat& mat, GLint unit1Function, GLint unit1Source1)
{
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    Bind(scene, GL_TEXTURE_2D, mat.texNormal);
    Combine(GL_DOT3_RGB_ARB, GL_PRIMARY_COLOR_ARB, GL_TEXTURE);
    glActiveTexture(GL_TEXTURE1);
    TextureOrOff(scene, mat.texBase);
    Combine(unit1Function, GL_PREVIOUS_ARB, unit1Source1);
}

// The inputs of the tangent-space programs: unit 0 coordinates, unit 1 tangent, secondary-colour binormal.
void DrawTangentTriangles(const cSubObj& sub, const cMat& mat)
{
    glBegin(GL_TRIANGLES);
    EachCorner(mat, [&](int t, int k, int v) {
        const cVertex& tangent = mat.tangents[3 * t + k];
        const cVertex& binormal = mat.binormals[3 * t + k];
        const cVertex& normal = sub.normals[v];
        glMultiTexCoord2f(GL_TEXTURE0, sub.uvs[v].u, sub.uvs[v].v);
        glMultiTexCoord3f(GL_TEXTURE1, tangent.x, tangent.y, tangent.z);
        glSecondaryColor3f(binormal.x, binormal.y, binormal.z);
        glNormal3f(normal.x, normal.y, normal.z);
        Vertex(sub.vertices[v]);
    });
    glEnd();
}

// Emboss without a program: unit 1 reads the bump map shifted towards the light, one shift per triangle.
void DrawEmbossTriangles(const cSubObj& sub, const cMat& mat, const cVertex& light, float level)
{
    cTex shift = {0, 0};
    glBegin(GL_TRIANGLES);
    EachCorner(mat, [&](int, int k, int v) {
        if (k == 0) {
            const cVertex& p = sub.vertices[v];
            float dx = light.x - p.x, dy = light.y - p.y;
            const float dz = light.z - p.z;
            const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (length != 0) {
                dx /= length;
                dy /= length;
            }
            shift = {dx * level, dy * level};
        }
        const cTex& uv = sub.uvs[v];
        glMultiTexCoord2f(GL_TEXTURE0, uv.u, uv.v);
        glMultiTexCoord2f(GL_TEXTURE1, uv.u + shift.u, uv.v + shift.v);
        Vertex(sub.vertices[v]);
    });
    glEnd();
}

// The texture of a TexLayer; 0 for LAYER_COLOR and every layer below it.
int LayerHandle(const cMat& mat, int layer)
{
    switch (layer) {
    case LAYER_ENV:
        return mat.texEnv;
    case LAYER_LIGHTMAP:
        return mat.texLightmap;
    case LAYER_BUMP:
        return mat.texBump;
    case LAYER_NORMAL:
        return mat.texNormal;
    default:
        return layer < LAYER_BASE ? 0 : mat.texBase;
    }
}

void SetSingleTexState(const cObj& obj, int layer)
{
    if (layer >= LAYER_BASE) ApplyCulling(obj.frontFace);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glShadeModel(GL_FLAT);
    glDepthMask(obj.depthWrite ? GL_TRUE : GL_FALSE);
    if (layer >= LAYER_BASE) ApplyAlphaTest(obj);
}

// Blending, once switched on for a material, stays on for the rest of the call.
void DrawLayer(cObj& obj, const cSubObj& sub, const cMat& mat, int layer, int mode)
{
    const cScene& scene = *obj.ownerScene;
    if (layer >= LAYER_BASE && (mat.isTransparent || sub.blendMode != 0)) {
        glEnable(GL_BLEND);
        SetBlend(blendtable::ForSingleTex(sub.blendMode));
    }
    const int handle = LayerHandle(mat, layer);
    if (layer == LAYER_COLOR) {
        CurrentColor(mode == 1 ? cColor{0, 0, 0, 1} : mat.diffuse);
        glDisable(GL_TEXTURE_2D);
    } else if (Usable(scene, handle) && !mat.extendedLightmapCoords) {
        CurrentColor(mat.diffuse);
        glEnable(GL_TEXTURE_2D);
        Bind(scene, GL_TEXTURE_2D, handle);
    } else {
        // Black, with the base texture's alpha still cutting a transparent shape out.
        glColor4f(0, 0, 0, mat.diffuse.alpha);
        if (mat.isTransparent)
            TextureOrOff(scene, mat.texBase);
        else
            glDisable(GL_TEXTURE_2D);
    }
    DrawMaterial(obj, mat);
}

void RestoreAfterSingleTex()
{
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_BLEND);
    DefaultBlend();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_COLOR_MATERIAL);
}

void Label(cScene& scene, const cVertex& at, const cColor& c, const char* text)
{
    scene.DrawChars(at.x, at.y, at.z, kLabelScale, kLabelScale, text, c.red, c.green, c.blue, c.alpha);
}

// The ID displays: labels at the object's place, on every visible sub-object.
template <class F>
void LabelPass(cObj& obj, F&& labels)
{
    obj.PushPosition();
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    for (int s = 0; s < obj.subCount; ++s)
        if (obj.subs[s].visible && obj.subs[s].vertices) labels(s, obj.subs[s]);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    obj.PopPosition();
}

}  // namespace

void cObj::BeginObjectPass()
{
    objectPassRunning = true;
    unitsKnownReset = false;
}

void cObj::EndObjectPass()
{
    objectPassRunning = false;
    unitsKnownReset = false;
}

void cObj::PushPosition()
{
    glPushMatrix();
    if (fixedMode >= 2) {
        glLoadIdentity();
    } else if (fixedMode != 0) {
        const cVertex& camera = ownerScene->cameraPos;
        glTranslatef(-camera.x, -camera.y, -camera.z);
    }
    glRotatef(worldAngle.x, 1, 0, 0);
    glRotatef(worldAngle.y, 0, 1, 0);
    glRotatef(worldAngle.z, 0, 0, 1);
    glTranslatef(position.x, position.y, position.z);
    // A body's read-back angles are meant for the order z, y, x.
    if (rigidBody) {
        glRotatef(angle.z, 0, 0, 1);
        glRotatef(angle.y, 0, 1, 0);
        glRotatef(angle.x, 1, 0, 0);
    } else {
        glRotatef(angle.x, 1, 0, 0);
        glRotatef(angle.y, 0, 1, 0);
        glRotatef(angle.z, 0, 0, 1);
    }
}

void cObj::PopPosition()
{
    glPopMatrix();
}

cVertex cObj::LightInObjectSpace() const
{
    const cLight* light = ownerScene->lightSlots[0];
    return light ? ToObjectSpace(light->position) : cVertex{0, 0, 0};
}

cVertex cObj::ToObjectSpace(const cVertex& p) const
{
    const float* m = modelMatrix;
    const float dx = p.x - m[12], dy = p.y - m[13], dz = p.z - m[14];
    return {m[0] * dx + m[1] * dy + m[2] * dz, m[4] * dx + m[5] * dy + m[6] * dz, m[8] * dx + m[9] * dy + m[10] * dz};
}

int cObj::Render(bool transparentPass)
{
    if (!active) return 0;
    if (!staticBody) PhysicGetPos();
    // The transparent pass keeps the opaque pass's result; unmoved objects keep the last one.
    if (!Place(*this, !transparentPass && moved)) return 0;
    SetRenderState(*this);
    ProgramsOn(*this);
    for (int s = 0; s < subCount; ++s) {
        cSubObj& sub = subs[s];
        if (!sub.visible || !Drawable(sub)) continue;
        SetArrays(sub);
        for (int m = 0; m < sub.materialCount; ++m) {
            const cMat& mat = sub.materials[m];
            if (mat.isTransparent != transparentPass || mat.diffuse.alpha == 0) continue;
            if (mat.isTransparent || sub.blendMode != 0) {
                glEnable(GL_BLEND);
                SetBlend(blendtable::ForRender(sub.blendMode));
            }
            glEnable(GL_COLOR_MATERIAL);
            SendMaterial(GL_AMBIENT, mat.ambient);
            SendMaterial(GL_DIFFUSE, mat.diffuse);
            SendMaterial(GL_SPECULAR, mat.specular);
            glMaterialf(GL_FRONT, GL_SHININESS, mat.shininess[0]);
            CurrentColor(mat.diffuse);
            ApplyCombinedARB(s, m);
            DefaultBlend();
            glDisable(GL_BLEND);
        }
    }
    ProgramsOff(*this);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
    PopPosition();
    return 1;
}

int cObj::ApplyCombinedARB(int s, int m)
{
    const cMat* mat = MaterialAt(*this, s, m);
    if (!mat) return 0;
    const Stages stages = StagesOf(*this, *mat);
    TexEnvMode(GL_MODULATE);
    if (stages.normalMap) {
        // The DOT3 passes leave unit 1's combiner behind and reset nothing of unit 2.
        unitsKnownReset = false;
        const int normal = ApplyNormalMap(s, m);
        const int specular = Usable(*ownerScene, mat->texSpecular) ? ApplySpecularMap(s, m) : 0;
        return normal || specular;
    }
    if (stages.bump && ApplyBumpmap(s, m)) MultiplyNextDraw();
    if (stages.baked) {
        const bool coordinates = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
        if (coordinates) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        ApplySecondaryLightmap(s, m);
        if (coordinates) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        MultiplyNextDraw();
    }
    BaseStage(*ownerScene, *mat);
    if (stages.lightmap) LightmapStage(*this, subs[s], *mat);
    const bool cube = stages.env && EnvStage(*this, *mat, GL_TEXTURE2);
    DrawMaterial(*this, *mat);
    if (stages.bump || stages.lightmap || stages.env || !unitsKnownReset) ResetUnits(cube);
    FinishOnUnit0();
    DefaultBlend();
    return 1;
}

int cObj::ApplyNormalMap(int s, int m)
{
    const cMat* mat = MaterialAt(*this, s, m);
    cScene& scene = *ownerScene;
    if (!mat || !mat->tangents || !mat->binormals || !KeyLightActive(scene) || scene.normalMapProgram == -1) return 0;
    Dot3Stages(scene, *mat, GL_MODULATE, GL_TEXTURE);
    scene.ShaderOn(true, scene.normalMapProgram, 0, 0, 0, 0);
    CurrentColor(mat->diffuse);
    DrawTangentTriangles(subs[s], *mat);
    scene.triangleCount += mat->triCount;
    scene.ShaderOff(true);
    ResetUnit1();
    ModulateUnit0();
    return 1;
}

int cObj::ApplySpecularMap(int s, int m)
{
    const cMat* mat = MaterialAt(*this, s, m);
    cScene& scene = *ownerScene;
    if (!mat || !mat->tangents || !mat->binormals || !KeyLightActive(scene) || scene.specularProgram == -1) return 0;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Unit 1 yields (dot product - specularColor) × 4, clamped: only the brightest highlights remain.
    Dot3Stages(scene, *mat, GL_SUBTRACT_ARB, GL_CONSTANT_ARB);
    const GLfloat threshold[4] = {specularColor.red, specularColor.green, specularColor.blue, specularColor.alpha};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, threshold);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 4);
    scene.ShaderOn(true, scene.specularProgram, 0, 0, 0, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    CurrentColor(mat->diffuse);
    DrawTangentTriangles(subs[s], *mat);
    scene.ShaderOff(true);
    scene.triangleCount += mat->triCount;
    // Restores blending, both units' combiners, the constant colour and the scale.
    glPopAttrib();
    ModulateUnit0();
    return 1;
}

int cObj::ApplyBumpmap(int s, int m)
{
    const cMat* mat = MaterialAt(*this, s, m);
    cScene& scene = *ownerScene;
    // Without its inverted companion the emboss has nothing to subtract.
    if (!mat || !KeyLightActive(scene) || !Usable(scene, mat->texBump2)) return 0;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    CurrentColor(mat->diffuse);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    Combine(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
    Bind(scene, GL_TEXTURE_2D, mat->texBump);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    Combine(GL_ADD, GL_TEXTURE, GL_PREVIOUS_ARB);
    Bind(scene, GL_TEXTURE_2D, mat->texBump2);
    const cVertex light = LightInObjectSpace();
    // The program shifts unit 1's coordinates itself; it needs programs switched on to run at all.
    if (scene.bumpProgram != -1 && scene.programsEnabled) {
        scene.ShaderOn(true, scene.bumpProgram, light.x, light.y, light.z, bumpLevel);
        DrawElements(GL_TRIANGLES, *mat);
        scene.ShaderOff(true);
    } else {
        DrawEmbossTriangles(subs[s], *mat, light, bumpLevel);
    }
    scene.triangleCount += mat->triCount;
    // Restores lighting, blending, the depth function and both units, with unit 0 selected.
    glPopAttrib();
    return 1;
}

int cObj::ApplySecondaryLightmap(int s, int m)
{
    const cMat* mat = MaterialAt(*this, s, m);
    if (!mat || !mat->extendedLightmapCoords) return 0;
    const cSubObj& sub = subs[s];
    glEnable(GL_TEXTURE_2D);
    CurrentColor(mat->diffuse);
    Bind(*ownerScene, GL_TEXTURE_2D, mat->texLightmap);
    // q is the lightmap's side, so (x, y) address a texel.
    glBegin(GL_TRIANGLES);
    EachCorner(*mat, [&](int t, int k, int v) {
        const cTexI& c = mat->extendedLightmapCoords[3 * t + k];
        glTexCoord4i(c.x, c.y, c.r, c.q);
        Vertex(sub.vertices[v]);
    });
    glEnd();
    return 1;
}

int cObj::ApplyLightmap(int s, int m)
{
    const cMat* mat = MaterialAt(*this, s, m);
    if (!mat) return 0;
    BaseStage(*ownerScene, *mat);
    LightmapStage(*this, subs[s], *mat);
    DrawMaterial(*this, *mat);
    UndoLightmapStage();
    FinishOnUnit0();
    return 1;
}

int cObj::ApplyEnvmap(int s, int m)
{
    const cMat* mat = MaterialAt(*this, s, m);
    if (!mat) return 0;
    const bool cube = EnvStage(*this, *mat, GL_TEXTURE1);
    BaseStage(*ownerScene, *mat);
    DrawMaterial(*this, *mat);
    UndoEnvStage(GL_TEXTURE1, cube);
    FinishOnUnit0();
    return 1;
}

int cObj::RenderSingleTex(int layer, int mode)
{
    if (!active) return 0;
    if (!Place(*this, true)) return 0;
    SetSingleTexState(*this, layer);
    for (int s = 0; s < subCount; ++s) {
        const cSubObj& sub = subs[s];
        if (!sub.visible || !Drawable(sub)) continue;
        SetArrays(sub);
        for (int m = 0; m < sub.materialCount; ++m) DrawLayer(*this, sub, sub.materials[m], layer, mode);
    }
    RestoreAfterSingleTex();
    PopPosition();
    return 1;
}

void cObj::ShowBoundingBoxes()
{
    char text[kLabelSize];
    for (int s = 0; s < subCount; ++s) {
        glColor3f(0, 0.5f, 0);
        util_DrawBox(subs[s].worldBox);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        std::snprintf(text, sizeof text, "%d", s);
        Label(*ownerScene, subs[s].worldBox.v[0], {0.5f, 0.5f, 0.5f, 1}, text);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
    }
    glColor3f(1, 1, 0);
    util_DrawBox(worldBox);
}

void cObj::ShowVerticesID()
{
    LabelPass(*this, [this](int s, const cSubObj& sub) {
        char text[kLabelSize];
        for (int v = 0; v < sub.vertexCount; ++v) {
            std::snprintf(text, sizeof text, "%d-%d", s, v);
            Label(*ownerScene, sub.vertices[v], {0, 0.5f, 0, 1}, text);
        }
    });
}

void cObj::ShowFacesID()
{
    LabelPass(*this, [this](int s, const cSubObj& sub) {
        char text[kLabelSize];
        for (int m = 0; sub.materials && m < sub.materialCount; ++m)
            EachCorner(sub.materials[m], [&](int t, int k, int v) {
                if (k != 0 || v >= sub.vertexCount) return;
                std::snprintf(text, sizeof text, "%d,%d,%d", s, m, t);
                Label(*ownerScene, sub.vertices[v], {0.5f, 0.5f, 0, 1}, text);
            });
    });
}
