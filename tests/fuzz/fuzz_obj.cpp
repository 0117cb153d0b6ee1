// libFuzzer target: any bytes as an OBJ file, read into an object of a scene without an OpenGL context.
// Every file reads, into at least one sub-object of one material, with arrays the renderer can index.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

// A data folder in memory-backed storage and a scene on it, removed when the fuzzer exits.
struct Harness {
    ~Harness()
    {
        scene.reset();
        if (!root.empty()) std::filesystem::remove_all(root);
    }
    std::string root;
    std::string path;
    std::unique_ptr<cScene> scene;
};

Harness& Setup()
{
    static Harness harness;
    if (harness.scene) return harness;
    char pattern[] = "/dev/shm/vorasta-fuzz-obj-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    harness.root = pattern;
    const std::string bundle = harness.root + "/T.app";
    std::filesystem::create_directories(bundle + "/Contents/Resources");
    harness.scene = std::make_unique<cScene>(nullptr, nullptr, bundle.c_str());
    harness.path = std::string(harness.scene->dataFolder) + "input.obj";
    return harness;
}

bool WriteAll(const std::string& path, const uint8_t* bytes, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

void Require(bool condition)
{
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    Harness& harness = Setup();
    if (!WriteAll(harness.path, bytes, size)) return 0;
    cObj obj(harness.scene.get());
    Require(obj.OBJLoad(harness.path.c_str()) == 1);
    Require(obj.subCount >= 1 && obj.GeometryConsistent());
    for (int s = 0; s < obj.subCount; ++s)
        Require(obj.subs[s].materialCount == 1 && obj.subs[s].uvCount >= obj.subs[s].vertexCount);
    return 0;
}
