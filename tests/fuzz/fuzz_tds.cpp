// libFuzzer target: any bytes as a 3DS file, read into an object of a scene without an OpenGL context.
// A file that reads must leave arrays the renderer can index, and reading it again must give the same
// object: nothing of one read may carry over into the next. A refused file leaves the object empty.
#include <cstdint>
#include <string>

#include "objects/cObj.h"
#include "tests/fuzz/FuzzModel.h"

namespace {

bool SameShape(const cObj& a, const cObj& b)
{
    if (a.subCount != b.subCount) return false;
    for (int s = 0; s < a.subCount; ++s) {
        const cSubObj& x = a.subs[s];
        const cSubObj& y = b.subs[s];
        if (x.vertexCount != y.vertexCount || x.uvCount != y.uvCount || x.materialCount != y.materialCount)
            return false;
        for (int m = 0; m < x.materialCount; ++m)
            if (x.materials[m].triCount != y.materials[m].triCount) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const FuzzModel& model = FuzzModel::Get("fuzz-tds");
    const std::string path = model.Input("input.3ds", bytes, size);
    if (path.empty()) return 0;
    cObj obj(model.Scene());
    const int result = obj.TDSLoad(path.c_str());
    if (result == 1) {
        Require(obj.GeometryConsistent());
        for (int s = 0; s < obj.subCount; ++s) Require(obj.subs[s].uvCount >= obj.subs[s].vertexCount);
    } else {
        Require(result == 0 && obj.subCount == 0 && obj.subs == nullptr);
    }
    cObj again(model.Scene());
    Require(again.TDSLoad(path.c_str()) == result && SameShape(obj, again));
    return 0;
}
