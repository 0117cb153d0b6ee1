// libFuzzer target: any bytes as a 3DS file, read into an object of a scene without an OpenGL context.
// A file that reads must leave arrays the renderer can index, and reading it again must give the same
// object: nothing of one read may carry over into the next. A refused file leaves the object empty.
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
    char pattern[] = "/dev/shm/vorasta-fuzz-tds-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    harness.root = pattern;
    const std::string bundle = harness.root + "/T.app";
    std::filesystem::create_directories(bundle + "/Contents/Resources");
    harness.scene = std::make_unique<cScene>(nullptr, nullptr, bundle.c_str());
    harness.path = std::string(harness.scene->dataFolder) + "input.3ds";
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

bool SameShape(const cObj& a, const cObj& b)
{
    if (a.subCount != b.subCount) return false;
    for (int s = 0; s < a.subCount; ++s) {
        const cSubObj& x = a.subs[s];
        const cSubObj& y = b.subs[s];
        if (x.vertexCount != y.vertexCount || x.uvCount != y.uvCount || x.materialCount != y.materialCount) return false;
        for (int m = 0; m < x.materialCount; ++m)
            if (x.materials[m].triCount != y.materials[m].triCount) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    Harness& harness = Setup();
    if (!WriteAll(harness.path, bytes, size)) return 0;
    cObj obj(harness.scene.get());
    const int result = obj.TDSLoad(harness.path.c_str());
    if (result == 1) {
        Require(obj.GeometryConsistent());
        for (int s = 0; s < obj.subCount; ++s) Require(obj.subs[s].uvCount >= obj.subs[s].vertexCount);
    } else {
        Require(result == 0 && obj.subCount == 0 && obj.subs == nullptr);
    }
    cObj again(harness.scene.get());
    Require(again.TDSLoad(harness.path.c_str()) == result && SameShape(obj, again));
    return 0;
}
