#include "effects/cShadow.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "effects/EffectGL.h"
#include "effects/ShadowVolume.h"
#include "engine/SlotRegistry.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

constexpr GLbitfield kPassAttributes =
    GL_POLYGON_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT;

void Vertex(const cVertex& p)
{
    glVertex3f(p.x, p.y, p.z);
}

// Each sub-object's materials, with the sub-object they belong to.
template <class F>
void EachMaterial(cObj& mesh, F&& f)
{
    for (int s = 0; s < mesh.subCount; ++s) {
        cSubObj& sub = mesh.subs[s];
        for (int m = 0; sub.materials && m < sub.materialCount; ++m) f(sub, sub.materials[m]);
    }
}

// The quads of one light over every material, emitted into the list being compiled.
int EmitVolume(cObj& mesh, const cVertex& light, int length)
{
    int quads = 0;
    EachMaterial(mesh, [&](cSubObj& sub, cMat& mat) {
        if (!mat.shadowCache) return;
        shadowvolume::MarkLit(sub, mat, light);
        quads += shadowvolume::ExtrudeSilhouette(
            sub, mat, light, length, [](const cVertex& a, const cVertex& a2, const cVertex& b2, const cVertex& b) {
                Vertex(a);
                Vertex(a2);
                Vertex(b2);
                Vertex(b);
            });
    });
    return quads;
}

}  // namespace

cShadow::cShadow(cScene* scene, int caster, int16_t mesh, bool, bool showVolumeOnly, int16_t extrusion)
    : ownerScene(scene),
      showVolume(showVolumeOnly),
      meshIndex(mesh < 0 ? caster : mesh),
      objIndex(caster),
      length(extrusion)
{
    CacheData();
}

cShadow::~cShadow()
{
    if (displayList) glDeleteLists(displayList, 1);
}

// Indices reach here unchecked from scripts, and slots change after they were stored.
cObj* cShadow::Caster() const
{
    return slots::At(ownerScene->objSlots, objIndex);
}

cObj* cShadow::Mesh() const
{
    return slots::At(ownerScene->objSlots, meshIndex);
}

void cShadow::SetObjects(int caster, int mesh)
{
    objIndex = caster;
    meshIndex = mesh < 0 ? caster : mesh;
    CacheData();
}

bool cShadow::SetActive(bool)
{
    const cScene& scene = *ownerScene;
    if (!scene.shadowsEnabled || meshIndex >= scene.objCount || scene.lightCount == 0 || !Mesh()) return false;
    active = true;
    return true;
}

void cShadow::SetColor(float r, float g, float b, float a)
{
    color = {r, g, b, a};
}

void cShadow::UseInactiveLights(bool on)
{
    useInactiveLights = on;
}

void cShadow::ShowVolume(bool on)
{
    showVolume = on;
}

void cShadow::SetLenght(int extrusion)
{
    length = extrusion;
}

void cShadow::CacheData()
{
    cObj* mesh = Mesh();
    if (!mesh || meshIndex >= ownerScene->objCount) return;
    EachMaterial(*mesh, [](cSubObj& sub, cMat& mat) { shadowvolume::PairEdges(sub, mat); });
    Update();
}

void cShadow::Update()
{
    cObj* caster = Caster();
    cObj* mesh = Mesh();
    if (!active || !caster || !mesh) return;
    // A mesh made or replaced after the pairing has no cache yet.
    EachMaterial(*mesh, [](cSubObj& sub, cMat& mat) {
        if (!mat.shadowCache) shadowvolume::PairEdges(sub, mat);
    });
    if (displayList) glDeleteLists(displayList, 1);
    displayList = glGenLists(1);
    glNewList(displayList, GL_COMPILE);
    glBegin(GL_QUADS);
    int quads = 0;
    cScene& scene = *ownerScene;
    for (int i = 0; i < std::min(scene.lightCount, MAX_LIGHTS); ++i) {
        const cLight* light = scene.lightSlots[i];
        if (light && (light->active || useInactiveLights))
            quads += EmitVolume(*mesh, caster->ToObjectSpace(light->position), length);
    }
    glEnd();
    glEndList();
    scene.triangleCount += 2 * quads;
}

void cShadow::CallList() const
{
    if (displayList) glCallList(displayList);
}

void cShadow::Apply()
{
    cObj* caster = Caster();
    if (!active || !ownerScene->shadowsEnabled || !caster) return;
    if (caster->moved) Update();
    glPushAttrib(kPassAttributes);
    caster->PushPosition();
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LESS);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);
    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 1, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    CallList();
    if (!showVolume) {
        glFrontFace(GL_CW);
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        CallList();
    }
    glDisable(GL_BLEND);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_STENCIL_TEST);
    caster->PopPosition();
    glPopAttrib();
}

void cShadow::ResetStencil()
{
    glPushAttrib(kPassAttributes);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LEQUAL);
    glPolygonMode(GL_FRONT, GL_FILL);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NOTEQUAL, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColor4f(color.red, color.green, color.blue, color.alpha);
    glFrontFace(GL_CW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    {
        // Normalised depth 0: with the scene's depth test it shades what lies at or behind mid-range.
        effect::ScreenMatrices screen;
        effect::DrawViewQuad();
    }
    glDisable(GL_BLEND);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_STENCIL_TEST);
    glPopAttrib();
}
