/*
 * Ties the window's display, timer and input to the one global scene. The first DrawRect stores
 * the size, creates the scene through InitOpenGL and leaves it stopped; later calls size and start
 * it, and RenderTimer then draws one frame per tick. Key, mouse-down, drag and wheel input is
 * dropped until the scene exists and while its inputEnabled is 0.
 */
#include "shell/GLView.h"

#include <cstdint>
#include <cstdio>

#include "engine/Sound.h"
#include "engine/cScene.h"
#include "platform/SdlWindow.h"

cScene* scene = nullptr;
int storedX = 0;
int storedY = 0;

GLView::GLView(SdlWindow& view, const char* bundlePath) : window(view)
{
    // A null path becomes an empty one, and a path over 254 characters is cut to fit.
    std::snprintf(bundle, sizeof bundle, "%s", bundlePath ? bundlePath : "");
}

GLView::~GLView()
{
    delete scene;
    scene = nullptr;
}

void GLView::InitOpenGL()
{
    GLContext* context = window.IsOpen() ? &window : nullptr;
    if (context) context->MakeCurrent();
    scene = new cScene(nullptr, context, bundle);
    scene->Stop();
    // Sounds resolve against the bundle's resource folder, which is the data folder without its slash.
    char sounds[SCENE_PATH_SIZE + 20];
    std::snprintf(sounds, sizeof sounds, "%s/Contents/Resources", bundle);
    SetSoundFolder(sounds);
    ApplyStartupSettings();
    // The builder loads textures and models, so it runs last, with the context current and the
    // settings applied.
    scene->StartOpenGL();
    (this->*builder)();
}

void GLView::ApplyStartupSettings()
{
    scene->orthoProjection = false;
    scene->envMapsEnabled = true;
    scene->bumpEnabled = true;
    scene->lightmapsEnabled = true;
    scene->programsEnabled = true;
    scene->dot3Enabled = true;
    scene->shadowsEnabled = true;
    scene->flareOcclusionEnabled = true;
    scene->multisampleEnabled = true;
    scene->textureSizeLimit = 0;
    scene->fovAngle = 60;
    scene->vsyncEnabled = true;
    scene->showFps = false;
    scene->compressionEnabled = false;
    scene->trilinearEnabled = true;
    scene->anisotropicEnabled = true;
    scene->anisotropyLevel = 2;
    scene->texFilter = 6;
    scene->wantedFps = 3000;
    scene->fullScreenView = 0;
    scene->inputEnabled = 1;
    scene->stereoEnabled = false;
    scene->viewWidth = static_cast<int16_t>(storedX);
    scene->viewHeight = static_cast<int16_t>(storedY);
}

void GLView::DrawRect(int width, int height)
{
    if (!scene) {
        // Stored before InitOpenGL because ApplyStartupSettings copies them into the scene's view
        // size.
        storedX = width;
        storedY = height;
        InitOpenGL();
        scene->Stop();
        return;
    }
    window.MakeCurrent();
    if (scene->fullScreenView != 0)
        EnterFullScreen();
    else
        scene->Resize(width, height, 0);
    scene->Start();
}

void GLView::EnterFullScreen()
{
    window.SetFullScreen(true);
    int width = 0;
    int height = 0;
    window.DrawableSize(width, height);
    scene->Resize(width, height, 0);
}

void GLView::RenderTimer()
{
    if (!scene) return;
    window.MakeCurrent();
    if (scene->stereoEnabled)
        scene->RenderStereo();
    else
        scene->Render();
}

void GLView::KeyDown(int keyCode)
{
    if (!scene || scene->inputEnabled == 0) return;
    scene->lastKeyCode = static_cast<uint16_t>(keyCode);
    scene->KeyDrive(scene->lastKeyCode);
}

void GLView::MouseDown(int x, int y)
{
    if (!scene || scene->inputEnabled == 0) return;
    // The vertical coordinate goes first, here and in MouseDragged; both must keep the same order.
    scene->mousePrev = {static_cast<int16_t>(y), static_cast<int16_t>(x)};
    dragging = true;
}

void GLView::MouseDragged(int x, int y)
{
    if (!scene || scene->inputEnabled == 0 || !dragging) return;
    scene->mouseCur = {static_cast<int16_t>(y), static_cast<int16_t>(x)};
    scene->MouseDrive();
}

void GLView::MouseUp()
{
    // Not tied to inputEnabled, so a drag ends even if input was switched off while the button was
    // down.
    dragging = false;
}

void GLView::ScrollWheel(float deltaY)
{
    if (!scene || scene->inputEnabled == 0) return;
    scene->WheelDrive(deltaY);
}
