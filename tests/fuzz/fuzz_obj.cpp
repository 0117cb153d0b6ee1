// libFuzzer target: any bytes as an OBJ file, read into an object of a scene without an OpenGL context.
// Every file reads, into at least one sub-object of one material, with arrays the renderer can index.
#include <cstdint>
#include <string>

#include "objects/cObj.h"
#include "tests/fuzz/FuzzModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const FuzzModel& model = FuzzModel::Get("fuzz-obj");
    const std::string path = model.Input("input.obj", bytes, size);
    if (path.empty()) return 0;
    cObj obj(model.Scene());
    Require(obj.OBJLoad(path.c_str()) == 1);
    Require(obj.subCount >= 1 && obj.GeometryConsistent());
    for (int s = 0; s < obj.subCount; ++s)
        Require(obj.subs[s].materialCount == 1 && obj.subs[s].uvCount >= obj.subs[s].vertexCount);
    return 0;
}
