/*
 * Makes the window's context current before building the scene, so that GL start-up and the swap
 * interval act on it.
 */
#include "bench/OffscreenScene.h"

std::unique_ptr<cScene> OpenScene(OffscreenContext& window, const char* app, int width, int height)
{
    window.MakeCurrent();
    auto scene = std::make_unique<cScene>(nullptr, &window, app);
    scene->viewWidth = static_cast<int16_t>(width);
    scene->viewHeight = static_cast<int16_t>(height);
    scene->StartOpenGL();
    scene->SetVSync(0);
    return scene;
}
