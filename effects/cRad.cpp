/*
 * Bakes light by drawing the scene from points on each lit triangle and averaging what is seen.
 * Calc first gives the materials blank or earlier lightmaps to show, then handles one material at
 * a time: every corner of every sub-triangle is rendered, read back and reduced to a colour in
 * samples, and those colours are painted as smooth triangles and read into lmBuffers. New textures
 * are uploaded after the last material. The destructor puts the texture layers in their final
 * order, writes the files and restores the scene. The framebuffer serves both for views and for
 * painting, so each result is read before the next clear.
 */
#include "effects/cRad.h"

#include <epoxy/gl.h>
#include <GL/glu.h>
#include <FreeImage.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "effects/EffectGL.h"
#include "engine/TexFilter.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "platform/GLContext.h"

namespace {

// The flags savedFlags keeps, in its order.
constexpr bool cScene::*kSavedFlags[6] = {&cScene::bumpEnabled,        &cScene::lightmapsEnabled,
                                          &cScene::multisampleEnabled, &cScene::envMapsEnabled,
                                          &cScene::shadowsEnabled,     &cScene::dot3Enabled};
constexpr int kDefaultFov = 120;
constexpr int kDefaultLevel = 1;
// A face looks toward the point this far along its normal.
constexpr float kTargetDistance = 100000;

template <class F>
void ForEachObject(cScene& scene, F&& f)
{
    // Deleted objects leave null slots below objCount, so the walk skips holes instead of stopping
    // at the first one.
    for (int i = 0; i < scene.objCount && i < MAX_SLOTS; ++i)
        if (scene.objSlots[i]) f(*scene.objSlots[i]);
}

cObj* ObjectAt(const cScene& scene, int slot)
{
    return slot >= 0 && slot < MAX_SLOTS ? scene.objSlots[slot] : nullptr;
}

// The matrix is column-major as in OpenGL, with the translation in elements 12 to 14; the point
// (0, 0, 0) therefore maps to (m[12], m[13], m[14]).
cVertex Transform(const float (&m)[16], const cVertex& p)
{
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

std::vector<cVertex> WorldVertices(const cObj& obj, const cSubObj& sub)
{
    std::vector<cVertex> world;
    if (sub.vertices == nullptr || sub.vertexCount <= 0) return world;
    world.reserve(static_cast<size_t>(sub.vertexCount));
    for (int v = 0; v < sub.vertexCount; ++v) world.push_back(Transform(obj.modelMatrix, sub.vertices[v]));
    return world;
}

// Every corner a vertex of the sub-object and every face a normal to look along.
bool Samplable(const cSubObj& sub, const cMat& mat)
{
    if (sub.vertices == nullptr || mat.triangles == nullptr || mat.faceNormals == nullptr || mat.triCount <= 0)
        return false;
    // One index equal to vertexCount would already read past the world vertices, so a single bad
    // corner rules out the whole material. With no vertices, every index fails this test.
    for (size_t i = 0; i < 3 * static_cast<size_t>(mat.triCount); ++i)
        if (mat.triangles[i] >= sub.vertexCount) return false;
    return true;
}

// The lower-left side x side pixels as tightly packed RGB rows, whatever the side.
void ReadRgb(int side, uint8_t* out)
{
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // With the default alignment of 4, a row of 65 pixels would take 196 bytes instead of 195 and
    // the read would run past the buffer. The pushed client state gives callers their own packing
    // back.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, out);
    glPopClientAttrib();
}

// A 24-bit PNG in true channel order, written beside the target and renamed over it.
void SavePng(const uint8_t* rgb, int side, const char* path)
{
    char temporary[PATH_MAX];
    if (!util_FormatPath(temporary, sizeof temporary, "%s.tmp", path)) return;
    FIBITMAP* bitmap = FreeImage_Allocate(side, side, 24);
    if (bitmap == nullptr) return;
    // FreeImage's scan line 0 is the bottom row, as in the buffer.
    for (int y = 0; y < side; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        const uint8_t* source = rgb + 3 * static_cast<size_t>(y) * static_cast<size_t>(side);
        for (int x = 0; x < side; ++x) {
            // FreeImage's channel order depends on the platform, so the bytes are placed through
            // its index constants and not copied as a row.
            row[3 * x + FI_RGBA_RED] = source[3 * x];
            row[3 * x + FI_RGBA_GREEN] = source[3 * x + 1];
            row[3 * x + FI_RGBA_BLUE] = source[3 * x + 2];
        }
    }
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, temporary, PNG_Z_BEST_COMPRESSION) != 0;
    FreeImage_Unload(bitmap);
    // The target is replaced only after a complete save; on failure the partial file goes and an
    // earlier lightmap stays readable.
    if (!saved || std::rename(temporary, path) != 0) std::remove(temporary);
}

// The mask covers the small sampling view once per sample: mipmaps and anisotropy would only slow every
// sample, so it is made bilinear, the scene's filter settings put back afterwards.
int LoadMask(cScene& scene)
{
    const int filter = scene.texFilter;
    const bool anisotropic = scene.anisotropicEnabled, trilinear = scene.trilinearEnabled;
    scene.SetTexFilter(tf_bilinear);
    const int mask = scene.LoadTexture("lambert", GL_REPEAT, false);
    // The fields are written directly because SetTexFilter takes only a filter, while three
    // settings have to come back.
    scene.texFilter = filter;
    scene.anisotropicEnabled = anisotropic;
    scene.trilinearEnabled = trilinear;
    return mask;
}

}  // namespace

cRad::cRad(cScene* scene) : ownerScene(scene)
{
    for (int i = 0; i < 6; ++i) savedFlags[i] = scene->*kSavedFlags[i];
    const cVertex& pos = scene->cameraPos;
    const cVertex& rot = scene->cameraRot;
    const float camera[6] = {pos.x, pos.y, pos.z, rot.x, rot.y, rot.z};
    std::memcpy(savedCamera, camera, sizeof savedCamera);
    std::memset(lmNames, 0, sizeof lmNames);
    // Only objects that exist now get these defaults. Objects added later keep the values they
    // were made with until a setter reaches them.
    ForEachObject(*scene, [](cObj& obj) {
        obj.radFov = kDefaultFov;
        obj.radSubDiv = kDefaultLevel;
    });
    if (!Current()) return;
    glDisable(GL_LIGHTING);
    if (scene->multisampleEnabled) glDisable(GL_MULTISAMPLE);
    maskTex = LoadMask(*scene);
    if (maskTex == 0) return;
    maskList = static_cast<int32_t>(glGenLists(1));
    // The list records just the quad; Render sets the texture, blending and depth state before
    // each call of it.
    glNewList(static_cast<GLuint>(maskList), GL_COMPILE);
    effect::DrawViewQuad();
    glEndList();
}

cRad::~cRad()
{
    const bool gl = Current();
    if (maskTex != 0) {
        ownerScene->FreeTexture(maskTex);
        if (gl && maskList != 0) glDeleteLists(static_cast<GLuint>(maskList), 1);
    }
    readBuffer.reset();
    // Materials are restored before WriteModels runs, because the models must be written with the
    // base texture and lightmap back in their own layers and with the adjusted coordinates.
    for (int n = 1; n <= rad::kMaxLightmaps; ++n) {
        if (!lmBuffers[n]) continue;
        RestoreMaterial(n);
        lmBuffers[n].reset();
    }
    if (saveMode) WriteModels();
    RestoreScene();
}

bool cRad::Current() const
{
    if (ownerScene->glContext == nullptr) return false;
    ownerScene->glContext->MakeCurrent();
    return true;
}

void cRad::Calc()
{
    cScene& scene = *ownerScene;
    // Pixels outside the view read back undefined.
    const int viewSide = std::min(scene.viewWidth, scene.viewHeight);
    // A refused call leaves baked false, so it can be repeated with other sizes. On an 800 x 600
    // view the limit is 600: a lightmap side of 1024 is refused, and 512 is accepted.
    if (baked || lmSize > viewSide || viewSize > viewSide || !Current()) return;
    baked = true;
    PrepareTextures();
    const cObj* object = nullptr;
    int worldSub = -1;
    std::vector<cVertex> world;
    for (const rad::LightmapEntry& e : rad::LightmapOrder(scene)) {
        if (e.object != object) {
            RestoreRadio(e.slot);
            object = e.object;
            // Sub-object indices start again with each object. Without this reset, sub-object 0 of
            // the next object would be sampled from the vertices of the previous object's
            // sub-object 0.
            worldSub = -1;
        }
        if (e.sub != worldSub) {
            world = WorldVertices(*e.object, e.object->subs[e.sub]);
            worldSub = e.sub;
        }
        BakeMaterial(*e.object, e.sub, e.mat, world.data(), e.number);
        RestoreRadio(e.slot);
    }
    // Uploading waits until all sampling is over, so no material sees light baked earlier in the
    // same run and the order of the materials does not affect the result.
    UpdateObjectsTextures();
}

void cRad::BakeMaterial(cObj& obj, int sub, int mat, const cVertex* world, int number)
{
    const cSubObj& s = obj.subs[sub];
    cMat& m = s.materials[mat];
    if (!Samplable(s, m)) return;
    const int level = rad::SubdivisionLevel(obj.radSubDiv);
    const uint64_t count = static_cast<uint64_t>(m.triCount) * static_cast<uint64_t>(rad::SamplesPerTriangle(level));
    samples.reset(new (std::nothrow) uint8_t[3 * count]);
    // On failure the material keeps its zeroed buffer and so ends up with a black lightmap.
    if (!samples) return;
    int64_t sample = 0;
    for (int t = 0; t < m.triCount; ++t) {
        const cVertex& n = m.faceNormals[t];
        // The target is measured from the object's origin, not from the corner being sampled. The
        // great distance makes the difference small: with an unscaled matrix, a corner 100 units
        // off the origin tilts the view by about 0.001 radian at most.
        const cVertex target =
            Transform(obj.modelMatrix, {n.x * kTargetDistance, n.y * kTargetDistance, n.z * kTargetDistance});
        const uint16_t* corner = m.triangles + 3 * static_cast<size_t>(t);
        // The running sample index carries over from triangle to triangle, so the colours lie in
        // triangle order, which FillLightmap relies on when it reads them from the start.
        TexellateFace(world[corner[0]], world[corner[1]], world[corner[2]], target, sample, level);
    }
    FillLightmap(number, 0, level, m);
    samples.reset();
}

void cRad::PrepareTextures()
{
    cScene& scene = *ownerScene;
    ForEachObject(scene, [](cObj& obj) {
        obj.frustumCulling = false;
        obj.moved = true;
    });
    // Fixed here because lmSize can still be set after the bake, while the buffers, the packing
    // and the PNG size must agree until destruction.
    bakedSide = lmSize;
    for (const rad::LightmapEntry& e : rad::LightmapOrder(scene)) {
        if (e.number > rad::kMaxLightmaps) break;
        PrepareMaterial(e);
    }
    // If this allocation fails the bake still runs, with each sample computed from an average of
    // zero.
    readBuffer.reset(new (std::nothrow) uint8_t[3 * static_cast<size_t>(viewSize) * static_cast<size_t>(viewSize)]);
}

bool cRad::PrepareMaterial(const rad::LightmapEntry& e)
{
    cScene& scene = *ownerScene;
    cObj& obj = *e.object;
    cMat& mat = obj.subs[e.sub].materials[e.mat];
    const size_t side = static_cast<size_t>(bakedSide);
    const size_t corners = 3 * static_cast<size_t>(std::max(mat.triCount, 0));
    // Both allocations come before the first change to the material, so a failure leaves it as it
    // was, with no buffer and no entry in prepared. The trailing parentheses zero the pixels,
    // which makes the first texture black.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[side * side * 3]());
    std::unique_ptr<cTexI[]> coords(new (std::nothrow) cTexI[corners]());
    if (!buffer || !coords) return false;
    // A name that does not fit gives no file.
    rad::LightmapName(lmNames[e.number], obj.modelName, e.sub, e.mat);
    if (mat.texLightmap != 0 && mat.extendedLightmapCoords != nullptr) {
        // Baked before: the previous lightmap shows while this bake samples.
        std::swap(mat.texBase, mat.texLightmap);
    } else {
        mat.texLightmap = mat.texBase;
        mat.texBase = static_cast<int16_t>(scene.Buffer2Texture(buffer.get(), bakedSide, bakedSide, GL_CLAMP, 3));
    }
    delete[] mat.extendedLightmapCoords;
    // The material owns the coordinates from here on. The pointer kept in prepared is only
    // compared, never freed, and tells whether the material still carries this bake's coordinates.
    mat.extendedLightmapCoords = coords.release();
    rad::PackTriangles(mat.extendedLightmapCoords, mat.triCount, bakedSide);
    lmBuffers[e.number] = std::move(buffer);
    prepared[e.number] = {&obj, e.slot, e.sub, e.mat, mat.triCount, mat.extendedLightmapCoords};
    return true;
}

void cRad::TexellateFace(const cVertex& a, const cVertex& b, const cVertex& c, const cVertex& target, int64_t& sample,
                         int level)
{
    // The order of sub-triangles and of the corners p, q, r must match TexellateTexture: the two
    // share nothing but the sample index, and a difference would paint colours at the wrong
    // corners.
    rad::ForEachSubTriangle(a, b, c, level, [&](const cVertex& p, const cVertex& q, const cVertex& r) {
        for (const cVertex* eye : {&p, &q, &r}) {
            Render(*eye, target);
            ParseFrameBuffer(sample++);
        }
    });
}

void cRad::Render(const cVertex& eye, const cVertex& target)
{
    cScene& scene = *ownerScene;
    scene.cameraPos = eye;
    // During sampling cameraRot holds the point looked at, not the scene's own camera value, which
    // RestoreScene puts back from savedCamera.
    scene.cameraRot = target;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    // gluLookAt has no valid result when the up vector is parallel to the line of sight, so up is
    // chosen for each view instead of being a fixed axis.
    const cVertex up = rad::ViewUp(eye, target);
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
    scene.reflectionPass = true;
    scene.UpdateMatrix();
    scene.RenderObjects();
    scene.RenderEffects();
    scene.reflectionPass = false;
    if (maskTex != 0) {
        effect::ScreenMatrices screen;
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, scene.ValidTexture(maskTex) ? scene.texSlots[maskTex].texId : 0);
        glFrontFace(GL_CW);
        glColor4f(1, 1, 1, 1);
        glEnable(GL_BLEND);
        // The mask's alpha sets how much of the view it covers: at alpha 0.25 a pixel becomes a
        // quarter mask and three quarters scene. This has to happen before ParseFrameBuffer reads
        // the view.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Over the whole view: geometry near the eye must not escape the weighting.
        glDisable(GL_DEPTH_TEST);
        glCallList(static_cast<GLuint>(maskList));
    }
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // glClear honours the depth mask. If an effect left depth writes off, the next view would
    // start with this view's depth values.
    glDepthMask(GL_TRUE);
    glPopMatrix();
}

void cRad::ParseFrameBuffer(int64_t sample)
{
    float average[3] = {0, 0, 0};
    if (readBuffer) {
        ReadRgb(viewSize, readBuffer.get());
        rad::AverageView(readBuffer.get(), static_cast<int64_t>(viewSize) * viewSize, average);
    }
    // A sample starts at three times its index: sample 5 is written from byte 15.
    rad::SampleOf(average, darkLevel, litPower, samples.get() + 3 * sample);
}

void cRad::FillLightmap(int number, int64_t first, int level, cMat& mat)
{
    // Numbers above the limit have no buffer, and a material that was replaced or lost its
    // coordinates since PrepareMaterial is not painted.
    if (number < 1 || number > rad::kMaxLightmaps || !lmBuffers[number] || PreparedMaterial(number) != &mat) return;
    const int side = bakedSide;
    {
        effect::AllAttributes attributes;
        effect::ScreenMatrices screen;
        glMatrixMode(GL_PROJECTION);
        // One unit equals one pixel, since the viewport has the same side; the packed integer
        // coordinates can thus be used directly as pixel positions.
        glOrtho(0, side, 0, side, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glViewport(0, 0, side, side);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        // Smooth shading blends the three corner samples across each sub-triangle, so finer
        // subdivision gives more measured points and less interpolation.
        glShadeModel(GL_SMOOTH);
        // The packed triangles run clockwise and lie side by side: nothing may cull or hide them.
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glDisable(GL_ALPHA_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glBegin(GL_TRIANGLES);
        int64_t sample = first;
        const cTexI* c = mat.extendedLightmapCoords;
        for (int t = 0; t < mat.triCount; ++t) TexellateTexture(c[3 * t], c[3 * t + 1], c[3 * t + 2], sample, level);
        glEnd();
    }
    // Leaving the block ends the painting state but not the painted pixels, which stay in the
    // framebuffer until the next clear.
    ReadRgb(side, lmBuffers[number].get());
}

void cRad::TexellateTexture(const cTexI& a, const cTexI& b, const cTexI& c, int64_t& sample, int level)
{
    rad::ForEachSubTriangle(a, b, c, level, [&](const cTexI& p, const cTexI& q, const cTexI& r) {
        for (const cTexI* corner : {&p, &q, &r}) {
            glColor3ubv(samples.get() + 3 * sample++);
            glVertex2i(corner->x, corner->y);
        }
    });
}

void cRad::UpdateObjectsTextures()
{
    cScene& scene = *ownerScene;
    for (int n = 1; n <= rad::kMaxLightmaps; ++n) {
        cMat* mat = PreparedMaterial(n);
        if (mat == nullptr || !lmBuffers[n]) continue;
        const int replaced = mat->texBase;
        // Cleared first so that this material's own reference does not count as a use in
        // MaterialsUse, which would keep the texture from being freed.
        mat->texBase = 0;
        // The black texture of a first bake is this material's alone; a previous lightmap can be shared by
        // every instance of a model, and goes with the last of them.
        if (replaced != 0 && scene.ValidTexture(replaced) && !rad::MaterialsUse(scene, replaced))
            scene.FreeTexture(replaced);
        mat->texBase =
            static_cast<int16_t>(scene.Buffer2Texture(lmBuffers[n].get(), bakedSide, bakedSide, GL_CLAMP, 3));
    }
}

cMat* cRad::PreparedMaterial(int number) const
{
    if (number < 1 || number > rad::kMaxLightmaps) return nullptr;
    const Prepared& p = prepared[number];
    // Compared before use: the object may have been deleted.
    if (p.object == nullptr || ownerScene->objSlots[p.slot] != p.object) return nullptr;
    const cObj& obj = *p.object;
    if (obj.subs == nullptr || p.sub >= obj.subCount) return nullptr;
    const cSubObj& sub = obj.subs[p.sub];
    if (sub.materials == nullptr || p.mat >= sub.materialCount) return nullptr;
    cMat& mat = sub.materials[p.mat];
    // The address and the slot alone could match a new object placed in the same memory, so the
    // coordinates and the triangle count must agree too.
    return mat.extendedLightmapCoords == p.coords && mat.triCount == p.triCount ? &mat : nullptr;
}

void cRad::RestoreMaterial(int number)
{
    cMat* mat = PreparedMaterial(number);
    if (mat == nullptr) return;
    // Call this once per number: the material still matches afterwards, and a second call would
    // swap the layers back and move the coordinates inward again.
    std::swap(mat->texBase, mat->texLightmap);
    rad::MoveInward(mat->extendedLightmapCoords, mat->triCount);
    if (saveMode) WriteLightmap(number);
}

void cRad::WriteLightmap(int number) const
{
    const cScene& scene = *ownerScene;
    char path[SCENE_PATH_SIZE];
    // Objects built in code have no model name: their files would be shared by all of them.
    if (prepared[number].object->modelName[0] == '\0' || lmNames[number][0] == '\0') return;
    if (!util_FormatPath(path, sizeof path, "%s%s.png", scene.dataFolder, lmNames[number])) return;
    SavePng(lmBuffers[number].get(), bakedSide, path);
}

// The path depends only on the model name, so objects sharing a model write to the same file, one
// after another in slot order.
void cRad::WriteModels() const
{
    cScene& scene = *ownerScene;
    ForEachObject(scene, [&scene](cObj& obj) {
        // An object without geometry is one whose model could not be read: its file stays as it is.
        if (!rad::Baked(&obj) || obj.modelName[0] == '\0' || obj.subCount == 0) return;
        char path[SCENE_PATH_SIZE];
        if (util_FormatPath(path, sizeof path, "%s%s.%s", scene.dataFolder, obj.modelName, "gfx"))
            obj.GFXWrite(path, GFX_TYPE_MESH);
    });
}

void cRad::RestoreRadio(int slot)
{
    cScene& scene = *ownerScene;
    const cObj* obj = ObjectAt(scene, slot);
    if (obj == nullptr) return;
    scene.bumpEnabled = scene.dot3Enabled = scene.lightmapsEnabled = scene.envMapsEnabled = false;
    scene.shadowsEnabled = scene.fogEnabled = scene.multisampleEnabled = false;
    if (!Current()) return;
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The aspect ratio is 1 because the sampling viewport is square, whatever the shape of the
    // scene's window.
    gluPerspective(rad::FieldOfView(obj->radFov), 1.0, scene.nearClip, scene.farClip);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, viewSize, viewSize);
}

void cRad::RestoreScene()
{
    cScene& scene = *ownerScene;
    // The flags come back first because the multisample test below reads the restored value.
    for (int i = 0; i < 6; ++i) scene.*kSavedFlags[i] = savedFlags[i];
    scene.cameraPos = {savedCamera[0], savedCamera[1], savedCamera[2]};
    scene.cameraRot = {savedCamera[3], savedCamera[4], savedCamera[5]};
    const bool gl = Current();
    if (gl && scene.multisampleEnabled) glEnable(GL_MULTISAMPLE);
    scene.SetFOVAngle(scene.fovAngle);
    if (gl) glViewport(0, 0, scene.viewWidth, scene.viewHeight);
}

void cRad::SetMultiplier(float power)
{
    litPower = power;
}

void cRad::SetLightmapSize(int side)
{
    if (rad::LightmapSideAccepted(side)) lmSize = side;
}

void cRad::SetScreenSize(int side)
{
    // Must not change while Calc runs: readBuffer is sized from viewSize once, in PrepareTextures,
    // and each later read uses the current value.
    if (rad::ViewSideAccepted(side)) viewSize = side;
}

void cRad::SetFOV(int degrees)
{
    // The value is stored as given and passes through rad::FieldOfView only when RestoreRadio sets
    // the projection.
    ForEachObject(*ownerScene, [degrees](cObj& obj) { obj.radFov = degrees; });
}

void cRad::SetFOVObj(int slot, int degrees)
{
    if (cObj* obj = ObjectAt(*ownerScene, slot)) obj->radFov = degrees;
}

void cRad::SetSubDiv(int level)
{
    ForEachObject(*ownerScene, [level](cObj& obj) { obj.radSubDiv = level; });
}

void cRad::SetDivObj(int slot, int level)
{
    if (cObj* obj = ObjectAt(*ownerScene, slot)) obj->radSubDiv = level;
}

void cRad::SetShadowLevel(int level)
{
    darkLevel = level;
}

void cRad::SetSaveMode(bool save)
{
    saveMode = save ? 1 : 0;
}

void cRad::ResetLightmaps()
{
    // This also drops the coordinates that PreparedMaterial compares, so after a bake the
    // destructor neither swaps those materials' layers nor writes their lightmaps.
    ownerScene->DeleteLightmaps();
}
