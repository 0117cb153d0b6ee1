// libFuzzer target: any bytes as a model file of the engine's own format, read into an object of a scene without
// an OpenGL context. A file that reads must satisfy what the renderer relies on and must write back stably.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "objects/cObj.h"
#include "tests/fuzz/FuzzModel.h"

namespace {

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
void CheckRoundTrip(cObj& obj, const FuzzModel& model)
{
    std::string first = model.Path("first.gfx");
    std::string second = model.Path("second.gfx");
    Require(obj.GFXWrite(first.data(), GFX_TYPE_MESH) == 1);
    cObj copy(obj.ownerScene);
    Require(copy.GFXLoad(first.c_str()) == 1);
    Require(copy.GFXWrite(second.data(), GFX_TYPE_MESH) == 1);
    Require(ReadFile(first) == ReadFile(second));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Old versions announce their upgrade on every input.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const FuzzModel& model = FuzzModel::Get("fuzz-gfx");
    const std::string path = model.Input("input.gfx", bytes, size);
    if (path.empty()) return 0;
    cObj obj(model.Scene());
    if (obj.GFXLoad(path.c_str()) == 1) {
        CheckInvariants(obj);
        CheckRoundTrip(obj, model);
    } else {
        Require(obj.subCount == 0 && obj.subs == nullptr);
    }
    return 0;
}
