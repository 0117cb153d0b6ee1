#include "effects/cShadowMap.h"

#include <epoxy/gl.h>

#include <GL/glu.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/cLight.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"

namespace {

constexpr GLfloat kBias[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
constexpr float kLightAngle = 45;
constexpr float kLightHeight = -1000;
constexpr float kLightDistance = -1000;
constexpr GLint kShadowUnit = 7;

// Identity modelview and the map's own projection, the modelview matrix selected.
void LoadMapProjection(const cScene& scene)
{
    const float aspect = scene.viewHeight > 0 ? static_cast<float>(scene.viewWidth) / scene.viewHeight : 1.0f;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, aspect, 1, 8000);
    glMatrixMode(GL_MODELVIEW);
}

// Only the key light's x moves the light view; an empty slot 0 puts it at the origin.
float LightX(const cScene& scene)
{
    const cLight* light = scene.lightSlots[0];
    return light ? light->position.x : 0;
}

float PixelOffset(int side)
{
    return 1.0f / static_cast<float>(std::max(side, 1));
}

// The inverse of a column-major 4 x 4 matrix by cofactors; the identity for a singular one.
void Invert(const float* m, float* out)
{
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    for (int i = 0; i < 16; ++i) out[i] = det != 0 ? inv[i] / det : (i % 5 == 0 ? 1.0f : 0.0f);
}

}  // namespace

void setTextureMatrix()
{
    GLfloat modelview[16];
    GLfloat projection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_TEXTURE);
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glLoadIdentity();
    glLoadMatrixf(kBias);
    glMultMatrixf(projection);
    glMultMatrixf(modelview);
    glMatrixMode(GL_MODELVIEW);
}

cShadowMap::cShadowMap(cScene* scene) : ownerScene(scene), mapWidth(scene->viewWidth), mapHeight(scene->viewHeight)
{
    std::memcpy(cameraView, scene->modelviewMatrix, sizeof cameraView);
    GenerateShadowFBO();
    LoadShadowShader();
}

cShadowMap::~cShadowMap()
{
    active = false;
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &depthTex);
    glUseProgram(0);
    glDeleteProgram(program);
    for (GLuint shader : shaders) glDeleteShader(shader);
    ownerScene->Resize(-1, -1, 0);
}

void cShadowMap::SetActive(bool on)
{
    active = on;
}

void cShadowMap::GenerateShadowFBO()
{
    glGenTextures(1, &depthTex);
    glBindTexture(GL_TEXTURE_2D, depthTex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, mapWidth, mapHeight, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        WriteLog("GL_FRAMEBUFFER_COMPLETE_EXT failed, CANNOT use FBO");
        std::exit(EXIT_FAILURE);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void cShadowMap::LoadShadowShader()
{
    cScene& scene = *ownerScene;
    const std::string folder = scene.dataFolder;
    shaders[0] = scene.LoadShaderHandle((folder + "shadow.vert").c_str(), GL_VERTEX_SHADER);
    shaders[1] = scene.LoadShaderHandle((folder + "shadow.frag").c_str(), GL_FRAGMENT_SHADER);
    program = glCreateProgram();
    glAttachShader(program, shaders[0]);
    glAttachShader(program, shaders[1]);
    glLinkProgram(program);
    uniformLocs[0] = glGetUniformLocation(program, "ShadowMap");
    uniformLocs[1] = glGetUniformLocation(program, "xPixelOffset");
    uniformLocs[2] = glGetUniformLocation(program, "yPixelOffset");
    cameraInverseLoc = glGetUniformLocation(program, "cameraInverse");
    glUseProgram(0);
}

void cShadowMap::DrawObjects(int layer)
{
    cScene& scene = *ownerScene;
    const int count = std::min(scene.objCount - scene.overlayCount, MAX_SLOTS);
    for (int i = 0; i < count; ++i)
        if (cObj* obj = scene.objSlots[i]) obj->RenderSingleTex(layer, 0);
}

void cShadowMap::Store()
{
    cScene& scene = *ownerScene;
    std::memcpy(cameraView, scene.modelviewMatrix, sizeof cameraView);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // The view may have been resized or halved for an eye since the texture was made.
    glViewport(0, 0, mapWidth, mapHeight);
    glClear(GL_DEPTH_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    LoadMapProjection(scene);
    glRotatef(kLightAngle, 1, 0, 0);
    glRotatef(0, 0, 1, 0);
    glRotatef(0, 0, 0, 1);
    glTranslatef(LightX(scene), kLightHeight, kLightDistance);
    scene.UpdateMatrix();
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    // The scene's object pass enables these only after this pass.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    DrawObjects(LAYER_COLOR);
    setTextureMatrix();
}

void cShadowMap::Apply()
{
    cScene& scene = *ownerScene;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, scene.viewWidth, scene.viewHeight);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    LoadMapProjection(scene);
    glLoadMatrixf(cameraView);
    scene.UpdateMatrix();
    GLfloat cameraInverse[16];
    Invert(cameraView, cameraInverse);
    glUseProgram(program);
    glUniform1i(uniformLocs[0], kShadowUnit);
    glUniform1f(uniformLocs[1], PixelOffset(scene.viewWidth));
    glUniform1f(uniformLocs[2], PixelOffset(scene.viewHeight));
    glUniformMatrix4fv(cameraInverseLoc, 1, GL_FALSE, cameraInverse);
    // The objects bind their base textures on the selected unit: unit 0, leaving the depth map on 7.
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_2D, depthTex);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    DrawObjects(LAYER_BASE);
    glUseProgram(0);
    // Unit 7 left on would modulate every later fixed-function draw by the depth comparison.
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glActiveTexture(GL_TEXTURE0);
}
