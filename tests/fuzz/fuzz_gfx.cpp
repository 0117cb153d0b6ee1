// libFuzzer target: any bytes as a model file of the engine's own format, read into an object of a scene without
// an OpenGL context. A file that reads must satisfy what the renderer relies on and must write back stably.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
    std::string data;
    std::unique_ptr<cScene> scene;
};

Harness& Setup()
{
    static Harness harness;
    if (harness.scene) return harness;
    char pattern[] = "/dev/shm/vorasta-fuzz-gfx-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    harness.root = pattern;
    const std::string bundle = harness.root + "/T.app";
    harness.data = bundle + "/Contents/Resources/";
    std::filesystem::create_directories(harness.data);
    // Old versions announce their upgrade on every input.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    harness.scene = std::make_unique<cScene>(nullptr, nullptr, bundle.c_str());
    return harness;
}

bool WriteAll(const std::string& path, const uint8_t* bytes, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    uint8_t chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return bytes;
}

void Require(bool condition)
{
    if (!condition) __builtin_trap();
}

void CheckInvariants(const cObj& obj)
{
    Require(obj.subCount >= 0 && (obj.subCount == 0 || obj.subs != nullptr));
    for (int s = 0; s < obj.subCount; ++s) {
        const cSubObj& sub = obj.subs[s];
        Require(sub.normals != nullptr && sub.vertices != nullptr && sub.uvs != nullptr);
        Require(sub.uvCount >= sub.vertexCount);
        for (int m = 0; m < sub.materialCount; ++m) {
            const cMat& mat = sub.materials[m];
            for (int i = 0; i < 3 * mat.triCount; ++i) Require(mat.triangles[i] < sub.vertexCount);
        }
    }
}

// Written, read and written again, an object gives the same bytes.
void CheckRoundTrip(cObj& obj, const std::string& data)
{
    std::string first = data + "first.gfx";
    std::string second = data + "second.gfx";
    Require(obj.GFXWrite(first.data(), GFX_TYPE_MESH) == 1);
    cObj copy(obj.ownerScene);
    Require(copy.GFXLoad(first.c_str()) == 1);
    Require(copy.GFXWrite(second.data(), GFX_TYPE_MESH) == 1);
    Require(ReadAll(first) == ReadAll(second));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    Harness& harness = Setup();
    const std::string path = harness.data + "input.gfx";
    if (!WriteAll(path, bytes, size)) return 0;
    cObj obj(harness.scene.get());
    if (obj.GFXLoad(path.c_str()) == 1) {
        CheckInvariants(obj);
        CheckRoundTrip(obj, harness.data);
    } else {
        Require(obj.subCount == 0 && obj.subs == nullptr);
    }
    return 0;
}
