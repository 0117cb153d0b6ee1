/*
 * Adds streaks of light to a frame in two steps. Store draws the objects into an off-screen
 * texture and records where the light of slot 0 falls on screen for each eye; Apply then blends a
 * quad over the frame with a shader that gets that texture and those places. Store therefore has
 * to run before Apply, or Apply shows an earlier picture. The texture, framebuffer and program are
 * made in the constructor; without a context their ids stay 0, and Store and Apply return at once.
 */
#include "effects/cLightScatter.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <algorithm>

#include "effects/EffectGL.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"

namespace {

// The order must match Uniform below, whose values index uniformLocs.
constexpr const char* kUniformNames[6] = {
    "lightPositionOnScreen", "exposure", "decay", "density", "weight", "myTexture"};
// Room for the data folder (254 characters at most) and the shader's name.
constexpr int kShaderPathSize = SCENE_PATH_SIZE + 32;
constexpr double kOrthoFar = 50000;

enum Uniform { kLightPosition, kExposure, kDecay, kDensity, kWeight, kTexture };

// A side the texture and its framebuffer can have, whatever the view's size and the scale.
int TextureSide(float side)
{
    GLint maxSize = 1;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // At least 1 and at most what the driver reports; the inner max keeps the two bounds in order,
    // which std::clamp requires.
    return std::clamp(util_FloatToInt(side), 1, std::max<int>(maxSize, 1));
}

GLuint CompiledShader(cScene& scene, const char* name, GLenum type)
{
    char path[kShaderPathSize];
    util_FormatPath(path, sizeof path, "%s%s", scene.dataFolder, name);
    return scene.LoadShaderHandle(path, type);
}

}  // namespace

cLightScatter::cLightScatter(cScene* scene, float textureScale)
    : ownerScene(scene),
      active(false),
      fbo(0),
      occluderTex(0),
      program(0),
      scale(textureScale),
      exposure(0.003f),
      decay(1.0f),
      density(0.84f),
      weight(5.65f),
      lightScreenX{0, 0},
      lightScreenY{0, 0},
      invertOccluders(false),
      uniformLocs{-1, -1, -1, -1, -1, -1}
{
    // Without a context there is nothing to draw into or with.
    if (scene->glContext == nullptr) return;
    MakeTarget();
    LoadScatterShader();
}

cLightScatter::~cLightScatter()
{
    active = false;
    if (ownerScene->glContext == nullptr) return;
    if (fbo != 0) glDeleteFramebuffers(1, &fbo);
    if (occluderTex != 0) glDeleteTextures(1, &occluderTex);
    // The shaders were flagged for deletion once attached: they go with the program.
    if (program != 0) glDeleteProgram(program);
}

void cLightScatter::MakeTarget()
{
    const cScene& scene = *ownerScene;
    // A view 800 wide at scale 0.5 gives 400, or 200 in stereo; the max below keeps a width of 1
    // from halving to 0.
    int width = TextureSide(static_cast<float>(scene.viewWidth) * scale);
    if (scene.stereoEnabled) width = std::max(width / 2, 1);
    const int height = TextureSide(static_cast<float>(scene.viewHeight) * scale);
    glGenTextures(1, &occluderTex);
    glBindTexture(GL_TEXTURE_2D, occluderTex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // No mipmaps are made, so the default minifying filter would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, occluderTex, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        WriteLog("** GL_FRAMEBUFFER_COMPLETE_EXT failed, CANNOT use FBO **");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void cLightScatter::LoadScatterShader()
{
    cScene& scene = *ownerScene;
    const GLuint vertex = CompiledShader(scene, "lightscatter.vert", GL_VERTEX_SHADER);
    const GLuint fragment = CompiledShader(scene, "lightscatter.frag", GL_FRAGMENT_SHADER);
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glLinkProgram(program);
    // A name the linked program does not use gives -1, which glUniform calls ignore.
    for (int i = 0; i < 6; ++i) uniformLocs[i] = glGetUniformLocation(program, kUniformNames[i]);
    glUseProgram(0);
}

void cLightScatter::SetActive(bool on)
{
    // Gates Apply alone; Store goes on refreshing the picture.
    active = on;
}

void cLightScatter::SetExposure(float value)
{
    // Like decay, density and weight, this is only stored: Composite passes it to the shader at
    // the next draw.
    exposure = value;
}

void cLightScatter::SetDecay(float value)
{
    decay = value;
}

void cLightScatter::SetDensity(float value)
{
    density = value;
}

void cLightScatter::SetWeight(float value)
{
    weight = value;
}

void cLightScatter::SetInvert(bool on)
{
    invertOccluders = on;
}

void cLightScatter::Store()
{
    cScene& scene = *ownerScene;
    if (fbo == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    effect::ClearAll();
    // The framebuffer has a colour attachment only, so there is no depth to test against.
    glDisable(GL_DEPTH_TEST);
    effect::EnableObjectArrays();
    {
        // The flat colour layer keeps whatever winding the last pass set: a silhouette has none.
        effect::CullingOff culling;
        for (int eye = 0; eye < effect::EyeCount(scene); ++eye) {
            effect::PlaceEye(scene, eye);
            effect::DrawObjectsSingleLayer(scene, LAYER_COLOR, invertOccluders ? 0 : 1);
            // This reads the matrices current in GL, so it has to run while this eye's are still
            // loaded.
            GetLightScreenCoord(eye);
        }
    }
    effect::EndEyes(scene);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_DEPTH_TEST);
}

// An empty light slot 0, a projection that fails or an empty view keeps the eye's last place.
void cLightScatter::GetLightScreenCoord(int eye)
{
    const cScene& scene = *ownerScene;
    const cLight* light = scene.lightSlots[0];
    if (light == nullptr) return;
    GLdouble modelview[16];
    GLdouble projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const GLint* viewport = scene.viewportRect;
    GLdouble wx = 0;
    GLdouble wy = 0;
    GLdouble wz = 0;
    if (gluProject(light->position.x, light->position.y, light->position.z, modelview, projection, viewport, &wx, &wy,
                   &wz) != GL_TRUE)
        return;
    float left = 0;
    float bottom = 0;
    float width = static_cast<float>(scene.viewWidth) * scale;
    float height = static_cast<float>(scene.viewHeight) * scale;
    // gluProject gives window positions, which become shares of the eye's area. In stereo with a
    // viewport of {400, 0, 400, 600}, wx = 600 gives (600 - 400) / 400 = 0.5; in mono, a view 800
    // wide at scale 0.5 divides by 400, counted from 0.
    if (scene.stereoEnabled) {
        left = static_cast<float>(viewport[0]);
        bottom = static_cast<float>(viewport[1]);
        width = static_cast<float>(viewport[2]);
        height = static_cast<float>(viewport[3]);
    }
    // Written as a negation so that NaN is turned away along with zero and negative sizes.
    if (!(width > 0) || !(height > 0)) return;
    // Not clamped: a light outside the view gives a place below 0 or above 1.
    lightScreenX[eye] = (static_cast<float>(wx) - left) / width;
    lightScreenY[eye] = (static_cast<float>(wy) - bottom) / height;
}

void cLightScatter::Composite(int eye, float halfWidth, float halfHeight) const
{
    glUseProgram(program);
    glUniform2f(uniformLocs[kLightPosition], lightScreenX[eye], lightScreenY[eye]);
    glUniform1f(uniformLocs[kExposure], exposure);
    glUniform1f(uniformLocs[kDecay], decay);
    glUniform1f(uniformLocs[kDensity], density);
    glUniform1f(uniformLocs[kWeight], weight);
    // 0 is the texture unit, not the texture's id; Apply binds occluderTex there.
    glUniform1i(uniformLocs[kTexture], 0);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-halfWidth, -halfHeight);
    glTexCoord2f(1, 0);
    glVertex2f(halfWidth, -halfHeight);
    glTexCoord2f(1, 1);
    glVertex2f(halfWidth, halfHeight);
    glTexCoord2f(0, 1);
    glVertex2f(-halfWidth, halfHeight);
    glEnd();
    glUseProgram(0);
}

void cLightScatter::Apply()
{
    const cScene& scene = *ownerScene;
    if (!active || program == 0) return;
    effect::WholeViewInStereo whole(scene);
    // The quad winds counter-clockwise, which the pass before may have made the culled side.
    effect::CullingOff culling;
    const int width = scene.stereoEnabled ? scene.viewWidth / 2 : scene.viewWidth;
    const float halfWidth = static_cast<float>(width) / 2;
    const float halfHeight = static_cast<float>(scene.viewHeight) / 2;
    effect::ScreenMatrices matrices;
    glMatrixMode(GL_PROJECTION);
    // The limits are the same half sizes that Composite uses for its corners, so the two must
    // change together.
    glOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, 0, kOrthoFar);
    glMatrixMode(GL_MODELVIEW);
    // The clear comes before glDepthMask(GL_FALSE) because clearing depth obeys that mask.
    glClear(GL_DEPTH_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, occluderTex);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // Additive: a shader result of 0.4 with alpha 0.5 brightens the frame by 0.2.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // The quad lies on the near plane: writing its depth would hide all that the frame draws later.
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    glDepthMask(GL_FALSE);
    if (!scene.stereoEnabled) {
        Composite(0, halfWidth, halfHeight);
    } else {
        // Eye 0 goes to the right half and eye 1 to the left: at a width of 800 the viewports
        // start at 400 and 0.
        const int half = static_cast<int>(scene.viewWidth * 0.5);
        glViewport(half, 0, half, scene.viewHeight);
        Composite(0, halfWidth, halfHeight);
        glViewport(0, 0, half, scene.viewHeight);
        Composite(1, halfWidth, halfHeight);
    }
    glDepthMask(depthWrites);
}
