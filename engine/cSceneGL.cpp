// OpenGL start state, extension probing, projection, fog and clear colour.
#include <epoxy/gl.h>
#include <GL/glu.h>

#include <cstring>

#include "engine/RendererQuirks.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "platform/GLContext.h"

namespace {

// A view side the scene accepts; anything else keeps the stored size.
bool ValidViewSide(int side)
{
    // The upper bound is the largest int16_t, the type of viewWidth and viewHeight, so the casts
    // in Resize lose nothing.
    return side >= 1 && side <= 32767;
}

}  // namespace

// Whole names only: "GL_ARB_fragment_program" must not be found inside "GL_ARB_fragment_program_shadow".
bool cScene::checkGLExtension(const char* name)
{
    // An empty name would match everywhere and let the search step past the terminator.
    if (!name || !*name) return false;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions) return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
        // The start test comes first so that at[-1] is never read before the string.
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// Before the first texture, the font's, is made.
void cScene::CheckRenderer()
{
    if (!glContext) return;
    MakeCurrent();
    const char* renderer = quirks_RendererName();
    anisotropyCapped = quirks_AnisotropyStalls(renderer);
    if (anisotropyCapped)
        WriteLog(
            "OpenGL renderer \"%s\" stalls on anisotropic filtering: textures are made with a maximum "
            "anisotropy of 1",
            renderer);
}

// The flags enter as requests and leave as verdicts: a missing extension clears its flag, and
// nothing here sets one again. Programs are probed before dot3Enabled, which depends on them.
int cScene::InitExtensions()
{
    MakeCurrent();
    if (programsEnabled)
        programsEnabled = checkGLExtension("GL_ARB_fragment_program") && checkGLExtension("GL_ARB_vertex_program");

    if (multisampleEnabled) multisampleEnabled = checkGLExtension("GL_ARB_multisample");
    if (multisampleEnabled) {
        glEnable(GL_MULTISAMPLE);
        if (checkGLExtension("GL_NV_multisample_filter_hint")) glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_FASTEST);
    } else {
        // GL starts with multisampling enabled, so it has to be switched off explicitly.
        glDisable(GL_MULTISAMPLE);
    }

    if (anisotropicEnabled) {
        anisotropicEnabled = checkGLExtension("GL_EXT_texture_filter_anisotropic");
        if (!anisotropicEnabled) anisotropyLevel = 0;
    }
    if (compressionEnabled) compressionEnabled = checkGLExtension("GL_EXT_texture_compression_s3tc");
    if (dot3Enabled)
        dot3Enabled = programsEnabled && checkGLExtension("GL_ARB_texture_env_combine") &&
                      checkGLExtension("GL_ARB_texture_env_dot3") && checkGLExtension("GL_EXT_secondary_color");

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The limit is only lowered, so the value fits int16_t: a limit of 4096 becomes 2048 where GL
    // allows 2048, and stays 4096 where GL allows 16384.
    if (textureSizeLimit > maxSize) textureSizeLimit = static_cast<int16_t>(maxSize);
    return 1;
}

int cScene::StartOpenGL()
{
    if (glContext) glContext->SetSwapInterval(vsyncEnabled ? 1 : 0);
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glPolygonMode(GL_FRONT, GL_FILL);
    glClearColor(0, 0, 0, 0);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearDepth(1.0);
    glClearStencil(0);
    glShadeModel(GL_FLAT);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_AUTO_NORMAL);
    // Restores unit length to normals after the modelview matrix has scaled them, which lighting
    // relies on.
    glEnable(GL_NORMALIZE);
    glLineWidth(1.0f);
    InitExtensions();
    // With a context, this replaces the black clear colour set above with the scene's own.
    UpdateFog();
    // Both sides are rejected, so the stored view size stays, and aspect 0 derives the ratio from
    // it; the call still sets viewport and projection.
    Resize(-1, -1, 0);
    // The built-in programs need the probe's verdict on ARB programs.
    InitBaseVP();
    return 1;
}

// Leaves the modelview matrix as identity, so a view transform has to be loaded again afterwards.
void cScene::LoadPerspective(double aspect)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovAngle, aspect, nearClip, farClip);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void cScene::SetClipFOVAngle(float nearDistance, float farDistance, float fov)
{
    fovAngle = (fov == 0) ? 60 : fov;
    // A perspective projection needs a near plane above 0; anything below 1 becomes 1.
    nearClip = (nearDistance < 1) ? 1 : nearDistance;
    farClip = farDistance;
    if (glContext) LoadPerspective(static_cast<float>(viewWidth) / static_cast<float>(viewHeight));
    UpdateObjects();
}

void cScene::SetFOVAngle(float fov)
{
    SetClipFOVAngle(nearClip, farClip, fov);
}

void cScene::SetClip(float nearDistance, float farDistance)
{
    SetClipFOVAngle(nearDistance, farDistance, fovAngle);
}

void cScene::Resize(int width, int height, float aspect)
{
    if (!glContext) return;
    MakeCurrent();
    // One bad side rejects both: 0 by 600 keeps the old width and height.
    if (ValidViewSide(width) && ValidViewSide(height)) {
        viewWidth = static_cast<int16_t>(width);
        viewHeight = static_cast<int16_t>(height);
    }
    glViewport(0, 0, viewWidth, viewHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (orthoProjection) {
        // Top is 0 and bottom is viewHeight, so y grows downwards in this projection.
        glOrtho(0, viewWidth, viewHeight, 0, nearClip, farClip);
    } else {
        // The cast avoids integer division: 800 by 600 gives about 1.333, not 1.
        const double ratio = (aspect == 0) ? static_cast<double>(viewWidth) / viewHeight : aspect;
        gluPerspective(fovAngle, ratio, nearClip, farClip);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glGetIntegerv(GL_VIEWPORT, viewportRect);
    UpdateObjects();
}

int cScene::UpdateFog()
{
    // Passing the stored values back puts them through the same lower limits and, with a context,
    // reloads the projection, so a fog change also resets the modelview matrix.
    SetClipFOVAngle(nearClip, farClip, fovAngle);
    // Equal distances mean no fog: linear fog divides by end minus start, which would be 0.
    fogEnabled = (fogStart != fogEnd);
    if (glContext) ApplyFog();
    return 1;
}

void cScene::ApplyFog()
{
    if (!fogEnabled) {
        glDisable(GL_FOG);
    } else {
        // Fog takes the clear colour, so distant geometry fades into the background. With start 10
        // and end 50, a fragment at distance 30 is half fogged.
        const GLfloat color[4] = {clearColor.red, clearColor.green, clearColor.blue, 0};
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, fogStart);
        glFogf(GL_FOG_END, fogEnd);
        glFogf(GL_FOG_DENSITY, 0.035f);
        glFogfv(GL_FOG_COLOR, color);
        glHint(GL_FOG_HINT, GL_DONT_CARE);
        glEnable(GL_FOG);
    }
    glClearColor(clearColor.red, clearColor.green, clearColor.blue, 0);
    glClearStencil(0);
}

void cScene::SetFogRange(float start, float end)
{
    fogStart = start;
    fogEnd = end;
    UpdateFog();
}

void cScene::SetColor(float r, float g, float b, float a)
{
    clearColor = {r, g, b, a};
    if (glContext) {
        glDrawBuffer(GL_BACK);
        glClearColor(r, g, b, a);
    }
    if (fogEnabled) UpdateFog();
}

void cScene::SetBackColor(float r, float g, float b)
{
    SetColor(r, g, b, 0);
}

void cScene::SetFogColor(float r, float g, float b)
{
    // Background and fog share clearColor, so this changes the background as well.
    SetColor(r, g, b, 0);
}

void cScene::SetFog(float start, float end, float r, float g, float b)
{
    // Only stores the values; GL receives them at the next UpdateFog, so this also works before a
    // context exists.
    fogStart = start;
    fogEnd = end;
    clearColor = {r, g, b, 1};
    fogEnabled = (start != end);
}

void cScene::SetVSync(int on)
{
    // Kept without a context too; StartOpenGL applies it later.
    vsyncEnabled = (on != 0);
    if (glContext) glContext->SetSwapInterval(vsyncEnabled ? 1 : 0);
}
