// Vorasta: a demo scene in one window; the one argument names the scene (the falling cubes by default).
#include <cstdio>

#include "platform/BundlePath.h"
#include "shell/AppDelegate.h"
#include "shell/GLView.h"

int main(int argc, char** argv)
{
    const char* sceneName = argc > 1 ? argv[1] : nullptr;
    if (argc > 2 || (sceneName != nullptr && !GLView::IsScene(sceneName))) {
        std::fprintf(stderr, "usage: vorasta [scene]\nthe scenes: %s\n", GLView::SceneNames());
        return 1;
    }
    char bundle[255];
    if (!platform_BundlePath(bundle, sizeof bundle)) {
        std::fprintf(stderr, "Vorasta: the application path is too long\n");
        return 1;
    }
    AppDelegate app;
    return app.Run(bundle, sceneName);
}
