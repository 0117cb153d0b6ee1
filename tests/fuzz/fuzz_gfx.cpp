// libFuzzer target: any bytes as a model file of the engine's own format, read into an object of a scene without
// an OpenGL context. The header reader agrees with the model reader. A file that reads must satisfy what the
// renderer relies on, must write back and read again to the same object and the same bytes, and must do so
// again once its baked lightmap coordinates are deleted; the header writer writes what the model writer does.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Bit for bit, so that a NaN equals itself.
template <class T>
bool SameArray(const T* a, const T* b, int64_t count)
{
    if (count <= 0) return true;
    if (a == nullptr || b == nullptr) return a == b;
    return std::memcmp(a, b, static_cast<size_t>(count) * sizeof(T)) == 0;
}

bool SameMaterial(const cMat& a, const cMat& b)
{
    const int64_t corners = 3 * static_cast<int64_t>(a.triCount);
    return a.triCount == b.triCount && SameArray(a.triangles, b.triangles, corners) &&
           SameArray(a.faceNormals, b.faceNormals, a.triCount) && SameArray(&a.ambient, &b.ambient, 1) &&
           SameArray(&a.diffuse, &b.diffuse, 1) && SameArray(&a.specular, &b.specular, 1) &&
           (a.extendedLightmapCoords == nullptr) == (b.extendedLightmapCoords == nullptr) &&
           SameArray(a.extendedLightmapCoords, b.extendedLightmapCoords, corners);
}

bool SameGeometry(const cObj& a, const cObj& b)
{
    if (a.subCount != b.subCount) return false;
    for (int s = 0; s < a.subCount; ++s) {
        const cSubObj& x = a.subs[s];
        const cSubObj& y = b.subs[s];
        if (x.vertexCount != y.vertexCount || x.uvCount != y.uvCount || x.materialCount != y.materialCount ||
            std::strcmp(x.subName, y.subName) != 0 || !SameArray(x.vertices, y.vertices, x.vertexCount) ||
            !SameArray(x.normals, y.normals, x.vertexCount) || !SameArray(x.uvs, y.uvs, x.uvCount))
            return false;
        for (int m = 0; m < x.materialCount; ++m)
            if (!SameMaterial(x.materials[m], y.materials[m])) return false;
    }
    return true;
}

struct Header {
    unsigned char type = 0;
    bool swapped = false;
    unsigned char version = 0;
};

Header ReadHeaderOf(cObj& obj, const std::string& path)
{
    Header header;
    FILE* file = std::fopen(path.c_str(), "rb");
    Require(file != nullptr);
    header.type = obj.ReadHeader(file, header.swapped, header.version);
    std::fclose(file);
    return header;
}

// Written, read and written again, an object gives the same object and the same bytes.
void CheckRoundTrip(cObj& obj, const FuzzModel& model)
{
    std::string first = model.Path("first.gfx");
    std::string second = model.Path("second.gfx");
    Require(obj.GFXWrite(first.data(), GFX_TYPE_MESH) == 1);
    cObj copy(obj.ownerScene);
    Require(copy.GFXLoad(first.c_str()) == 1 && SameGeometry(obj, copy));
    Require(copy.GFXWrite(second.data(), GFX_TYPE_MESH) == 1);
    Require(ReadFile(first) == ReadFile(second));
}

// The header alone, as WriteHeader writes it, is how every file the model writer makes begins.
void CheckHeaderWriter(cObj& obj, const FuzzModel& model)
{
    const std::string path = model.Path("header.gfx");
    FILE* file = std::fopen(path.c_str(), "wb");
    Require(file != nullptr);
    Require(obj.WriteHeader(file, GFX_TYPE_MESH) == 1);
    std::fclose(file);
    const std::vector<uint8_t> header = ReadFile(path);
    const std::vector<uint8_t> written = ReadFile(model.Path("first.gfx"));
    Require(!header.empty() && written.size() > header.size() &&
            std::equal(header.begin(), header.end(), written.begin()));
    const Header read = ReadHeaderOf(obj, path);
    Require(read.type == GFX_TYPE_MESH && !read.swapped);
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
    // Before the load: reading an old version rewrites the file.
    const Header header = ReadHeaderOf(obj, path);
    const int loaded = obj.GFXLoad(path.c_str());
    Require(loaded == 0 || header.type == GFX_TYPE_MESH);
    if (loaded != 1) {
        Require(obj.subCount == 0 && obj.subs == nullptr);
        return 0;
    }
    CheckInvariants(obj);
    CheckRoundTrip(obj, model);
    CheckHeaderWriter(obj, model);
    obj.DeleteExtendedLightmapCoords();
    CheckRoundTrip(obj, model);
    return 0;
}
