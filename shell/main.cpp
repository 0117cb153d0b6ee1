// Vorasta: the falling-cubes demo in one window.
#include <cstdio>

#include "platform/BundlePath.h"
#include "shell/AppDelegate.h"

int main()
{
    char bundle[255];
    if (!platform_BundlePath(bundle, sizeof bundle)) {
        std::fprintf(stderr, "Vorasta: the application path is too long\n");
        return 1;
    }
    AppDelegate app;
    return app.Run(bundle);
}
