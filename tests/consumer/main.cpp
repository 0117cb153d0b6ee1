// Builds a scene without a window and checks that the engine links and runs.
#include <cstdio>
#include <cstring>

#include "engine/vorasta.h"

int main()
{
    cScene scene(nullptr, nullptr, "/tmp/Consumer.app");
    const bool ok = std::strcmp(scene.GetFolderData(), "/tmp/Consumer.app/Contents/Resources/") == 0;
    std::printf("consumer: %s\n", ok ? "ok" : "wrong data folder");
    return ok ? 0 : 1;
}
