#include "effects/cSkybox.h"

#include <epoxy/gl.h>

#include "effects/EffectGL.h"
#include "engine/cScene.h"
#include "engine/util.h"

namespace {

// Each face's corners in drawing order as signs of the half size, taking the texture coordinates
// (0, 1), (1, 1), (1, 0), (0, 0); faces in slot order from firstTex: top, bottom, left, right, back, front.
constexpr int kFaces[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}, {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}},
    {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},     {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
};

constexpr int kTexCoords[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

}  // namespace

// A far clip beyond the int range gives the largest box rather than an undefined conversion.
cSkybox::cSkybox(cScene* scene) : ownerScene(scene), halfSize(util_FloatToInt(scene->farClip) / 2)
{
}

// The box's corners can lie beyond the far plane (a smaller box or a later, shorter far clip): depth
// clamping keeps them from being clipped away, which the depth test being off makes harmless.
void cSkybox::Render()
{
    if (!active) return;
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glColor4f(color.red, color.green, color.blue, color.alpha);
    const bool clamped = glIsEnabled(GL_DEPTH_CLAMP);
    glEnable(GL_DEPTH_CLAMP);
    glPushMatrix();
    glLoadIdentity();
    const cVertex& camera = ownerScene->cameraRot;
    glRotatef(camera.x, 1, 0, 0);
    glRotatef(camera.y, 0, 1, 0);
    glRotatef(camera.z, 0, 0, 1);
    glRotatef(rotation.x, 1, 0, 0);
    glRotatef(rotation.y, 0, 1, 0);
    glRotatef(rotation.z, 0, 0, 1);
    const int s = halfSize;
    for (int face = 0; face < 6; ++face) {
        effect::BindHandle(*ownerScene, firstTex + face);
        glBegin(GL_QUADS);
        for (int c = 0; c < 4; ++c) {
            glTexCoord2i(kTexCoords[c][0], kTexCoords[c][1]);
            glVertex3i(kFaces[face][c][0] * s, kFaces[face][c][1] * s, kFaces[face][c][2] * s);
        }
        glEnd();
    }
    glPopMatrix();
    if (!clamped) glDisable(GL_DEPTH_CLAMP);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CCW);
}

void cSkybox::SetActive(bool on)
{
    active = on;
}

void cSkybox::SetDimension(int edge)
{
    halfSize = edge / 2;
}

void cSkybox::SetRotation(float x, float y, float z)
{
    rotation = {x, y, z};
}

void cSkybox::SetColor(float r, float g, float b, float a)
{
    color = {r, g, b, a};
}

int cSkybox::SetTexture(const char* baseName)
{
    firstTex = static_cast<int16_t>(ownerScene->LoadSkybox(baseName));
    return firstTex;
}
