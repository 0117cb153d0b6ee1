// The engine's own model files ("gfx"): a header, then one record per sub-object followed by its materials.
#include "objects/cObj.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>

#include "engine/cScene.h"
#include "engine/util.h"

static_assert(std::endian::native == std::endian::little, "model files are written in the host's byte order");

namespace {

constexpr char kMagic[] = "IX86 VorastaEngine <****runel****>";
constexpr uint8_t kMagicLength = sizeof kMagic - 1;
constexpr uint8_t kVersion = 2;
constexpr uint8_t kFirstMagicByte = 'I';
constexpr unsigned char kShortHeader = 255;
// A length byte names at most 255 characters; one more for the terminator.
constexpr int kNameBuffer = 256;
constexpr int kKeptSubNameLength = 8;
constexpr uint8_t kMaxStoredName = 255;
// The smallest records a count has to leave room for, so that no count allocates beyond the file's size.
constexpr int64_t kMinSubRecord = 4 + 1 + 4 + 4 + 4;
constexpr int64_t kMinMaterialRecord = 1 + 4 + 4 + 3 * sizeof(cColor);
constexpr int64_t kVertexBytes = sizeof(cVertex);
constexpr int64_t kTriangleBytes = 3 * sizeof(uint16_t);
constexpr int64_t kCornerCoordBytes = 3 * sizeof(cTexI);

// A model file being read: every read is checked against the bytes the file still holds.
struct GfxIn {
    FILE* file;
    int64_t left;
    bool swapped;
};

struct GfxHeader {
    bool swapped;
    uint8_t version;
    uint8_t type;
};

// A model file being written; ok turns false at the first failed write.
struct GfxOut {
    FILE* file;
    bool ok;
};

GfxIn InputOf(FILE* file)
{
    struct stat info;
    const long at = std::ftell(file);
    const int64_t left = fstat(fileno(file), &info) == 0 && at >= 0 ? static_cast<int64_t>(info.st_size) - at : 0;
    return {file, std::max<int64_t>(left, 0), false};
}

bool Holds(const GfxIn& in, int64_t bytes)
{
    return bytes >= 0 && bytes <= in.left;
}

bool ReadBytes(GfxIn& in, void* out, int64_t bytes)
{
    if (!Holds(in, bytes)) return false;
    if (bytes > 0 && std::fread(out, 1, static_cast<size_t>(bytes), in.file) != static_cast<size_t>(bytes))
        return false;
    in.left -= bytes;
    return true;
}

bool ReadByte(GfxIn& in, uint8_t& out)
{
    return ReadBytes(in, &out, 1);
}

// 32-bit words (counts, floats, flags, cTexI components), reversed when the file's order is not ours.
bool ReadWords(GfxIn& in, void* out, int64_t words)
{
    if (!ReadBytes(in, out, words * 4)) return false;
    if (in.swapped)
        for (int64_t i = 0; i < words; ++i) swap(static_cast<uint8_t*>(out) + 4 * i);
    return true;
}

bool ReadShorts(GfxIn& in, uint16_t* out, int64_t count)
{
    if (!ReadBytes(in, out, count * 2)) return false;
    if (in.swapped)
        for (int64_t i = 0; i < count; ++i) swap16(out + i);
    return true;
}

bool ReadInt(GfxIn& in, int32_t& out)
{
    return ReadWords(in, &out, 1);
}

// A count of elements taking at least `each` bytes of the file apiece.
bool ReadCount(GfxIn& in, int32_t& count, int64_t each)
{
    return ReadInt(in, count) && count >= 0 && count <= in.left / each;
}

// A length byte and that many characters into out, terminated; the length read comes back.
bool ReadName(GfxIn& in, char (&out)[kNameBuffer], uint8_t& length)
{
    if (!ReadByte(in, length) || !ReadBytes(in, out, length)) return false;
    out[length] = '\0';
    return true;
}

bool ReadHeaderFields(GfxIn& in, GfxHeader& header)
{
    uint8_t length = 0;
    char magic[kNameBuffer] = {};
    if (!ReadName(in, magic, length) || !ReadByte(in, header.version) || !ReadByte(in, header.type)) return false;
    // With no magic text at all the zeroed buffer's first byte decides, and it is not 'I'.
    header.swapped = static_cast<uint8_t>(magic[0]) != kFirstMagicByte;
    in.swapped = header.swapped;
    return true;
}

bool IndicesBelow(const uint16_t* indices, int64_t count, int32_t vertexCount)
{
    uint16_t highest = 0;
    for (int64_t i = 0; i < count; ++i) highest = std::max(highest, indices[i]);
    return count == 0 || highest < vertexCount;
}

bool ReadTriangles(GfxIn& in, cMat& mat, int32_t vertexCount, bool withNormals)
{
    int32_t n = 0;
    if (!ReadCount(in, n, kTriangleBytes + (withNormals ? kVertexBytes : 0))) return false;
    mat.triangles = new (std::nothrow) uint16_t[3 * static_cast<size_t>(n)];
    // Older files have no face normals: they stay zero until the upgrade computes them.
    mat.faceNormals = withNormals ? new (std::nothrow) cVertex[n] : new (std::nothrow) cVertex[n]();
    if (mat.triangles == nullptr || mat.faceNormals == nullptr) return false;
    mat.triCount = n;
    return ReadShorts(in, mat.triangles, 3 * static_cast<int64_t>(n)) &&
           IndicesBelow(mat.triangles, 3 * static_cast<int64_t>(n), vertexCount) &&
           (!withNormals || ReadWords(in, mat.faceNormals, 3 * static_cast<int64_t>(n)));
}

bool ReadLightmapCoords(cObj& obj, int s, int m, GfxIn& in)
{
    int32_t flag = 0;
    if (!ReadInt(in, flag)) return false;
    if (flag == 0) return true;
    cMat& mat = obj.subs[s].materials[m];
    const int64_t corners = 3 * static_cast<int64_t>(mat.triCount);
    if (!Holds(in, corners * static_cast<int64_t>(sizeof(cTexI)))) return false;
    mat.extendedLightmapCoords = new (std::nothrow) cTexI[static_cast<size_t>(corners)];
    if (mat.extendedLightmapCoords == nullptr ||
        !ReadWords(in, mat.extendedLightmapCoords, corners * (sizeof(cTexI) / 4)))
        return false;
    obj.LoadELightmap(s, m);
    return true;
}

bool ReadMaterial(cObj& obj, int s, int m, GfxIn& in, bool withNormals)
{
    char name[kNameBuffer];
    uint8_t length = 0;
    if (!ReadName(in, name, length)) return false;
    // Textures load as the name is met, so their table slots follow the file's order.
    if (length > 0) obj.LoadTextures(s, m, name);
    cMat& mat = obj.subs[s].materials[m];
    return ReadTriangles(in, mat, obj.subs[s].vertexCount, withNormals) && ReadLightmapCoords(obj, s, m, in) &&
           ReadWords(in, &mat.ambient, 4) && ReadWords(in, &mat.diffuse, 4) && ReadWords(in, &mat.specular, 4);
}

bool ReadVertices(GfxIn& in, cSubObj& sub, bool withNormals)
{
    int32_t v = 0;
    if (!ReadCount(in, v, kVertexBytes * (withNormals ? 2 : 1))) return false;
    sub.vertices = new (std::nothrow) cVertex[v];
    sub.normals = withNormals ? new (std::nothrow) cVertex[v] : new (std::nothrow) cVertex[v]();
    if (sub.vertices == nullptr || sub.normals == nullptr) return false;
    sub.vertexCount = v;
    return ReadWords(in, sub.vertices, 3 * static_cast<int64_t>(v)) &&
           (!withNormals || ReadWords(in, sub.normals, 3 * static_cast<int64_t>(v)));
}

// Texture coordinates are indexed like the vertices: a file with fewer (none included) gets zeros for the rest.
bool ReadUVs(GfxIn& in, cSubObj& sub)
{
    int32_t t = 0;
    if (!ReadCount(in, t, sizeof(cTex))) return false;
    const int32_t kept = std::max(t, sub.vertexCount);
    sub.uvs = new (std::nothrow) cTex[kept];
    if (sub.uvs == nullptr) return false;
    std::fill(sub.uvs + t, sub.uvs + kept, cTex{0, 0});
    sub.uvCount = kept;
    return ReadWords(in, sub.uvs, 2 * static_cast<int64_t>(t));
}

bool ReadMaterials(cObj& obj, int s, GfxIn& in, bool withNormals)
{
    int32_t m = 0;
    if (!ReadCount(in, m, kMinMaterialRecord)) return false;
    cSubObj& sub = obj.subs[s];
    if (m > 0) {
        sub.materials = new (std::nothrow) cMat[m]();
        if (sub.materials == nullptr) return false;
        sub.materialCount = m;
    }
    for (int i = 0; i < m; ++i)
        if (!ReadMaterial(obj, s, i, in, withNormals)) return false;
    return true;
}

bool ReadSubObject(cObj& obj, int s, GfxIn& in, bool withNormals)
{
    cSubObj& sub = obj.subs[s];
    util_FormatPath(sub.subName, sizeof sub.subName, "%s", "unknow");
    int32_t index = 0;
    char name[kNameBuffer];
    uint8_t length = 0;
    if (!ReadInt(in, index) || !ReadName(in, name, length)) return false;
    // A stored name that reads as empty counts as none, as the writer stores an empty name as length 0.
    if (name[0] != '\0') util_FormatPath(sub.subName, sizeof sub.subName, "%.*s", kKeptSubNameLength, name);
    return ReadVertices(in, sub, withNormals) && ReadUVs(in, sub) && ReadMaterials(obj, s, in, withNormals);
}

bool ReadSubObjects(cObj& obj, GfxIn& in, bool withNormals)
{
    int32_t count = 0;
    if (!ReadCount(in, count, kMinSubRecord)) return false;
    if (count == 0) return true;
    obj.subs = new (std::nothrow) cSubObj[count]();
    if (obj.subs == nullptr) return false;
    obj.subCount = count;
    for (int s = 0; s < count; ++s)
        if (!ReadSubObject(obj, s, in, withNormals)) return false;
    return true;
}

void Put(GfxOut& out, const void* data, size_t bytes)
{
    if (out.ok && bytes > 0 && std::fwrite(data, 1, bytes, out.file) != bytes) out.ok = false;
}

void PutByte(GfxOut& out, uint8_t value)
{
    Put(out, &value, 1);
}

void PutInt(GfxOut& out, int32_t value)
{
    Put(out, &value, 4);
}

// An array missing while its count says otherwise is written as zeros, so the record keeps its layout.
void PutArray(GfxOut& out, const void* data, size_t bytes)
{
    if (data != nullptr) {
        Put(out, data, bytes);
        return;
    }
    static const uint8_t zeros[4096] = {};
    for (size_t done = 0; done < bytes; done += sizeof zeros) Put(out, zeros, std::min(sizeof zeros, bytes - done));
}

void PutName(GfxOut& out, const char* name, size_t length)
{
    PutByte(out, static_cast<uint8_t>(length));
    Put(out, name, length);
}

void PutHeader(GfxOut& out, gfx_type type)
{
    PutName(out, kMagic, kMagicLength);
    PutByte(out, kVersion);
    PutByte(out, static_cast<uint8_t>(type));
}

size_t Count(int32_t count)
{
    return count > 0 ? static_cast<size_t>(count) : 0;
}

// The live base texture's table name; else the name the material was read with, even if it never loaded.
const char* StoredBaseName(const cObj& obj, int s, int m)
{
    const cScene& scene = *obj.ownerScene;
    const int16_t base = obj.subs[s].materials[m].texBase;
    if (base != 0 && scene.ValidTexture(base)) return scene.texSlots[base].fileName;
    return obj.BaseTextureName(s, m);
}

void PutMaterial(GfxOut& out, const cObj& obj, int s, int m)
{
    const cMat& mat = obj.subs[s].materials[m];
    const char* name = StoredBaseName(obj, s, m);
    PutName(out, name, name != nullptr ? strnlen(name, kMaxStoredName) : 0);
    const size_t n = Count(mat.triCount);
    PutInt(out, static_cast<int32_t>(n));
    PutArray(out, mat.triangles, n * kTriangleBytes);
    PutArray(out, mat.faceNormals, n * kVertexBytes);
    PutInt(out, mat.extendedLightmapCoords != nullptr ? 1 : 0);
    if (mat.extendedLightmapCoords != nullptr) PutArray(out, mat.extendedLightmapCoords, n * kCornerCoordBytes);
    Put(out, &mat.ambient, sizeof mat.ambient);
    Put(out, &mat.diffuse, sizeof mat.diffuse);
    Put(out, &mat.specular, sizeof mat.specular);
}

void PutSubObject(GfxOut& out, const cObj& obj, int s)
{
    const cSubObj& sub = obj.subs[s];
    PutInt(out, s);
    PutName(out, sub.subName, strnlen(sub.subName, sizeof sub.subName - 1));
    const size_t v = Count(sub.vertexCount);
    PutInt(out, static_cast<int32_t>(v));
    PutArray(out, sub.vertices, v * kVertexBytes);
    PutArray(out, sub.normals, v * kVertexBytes);
    const size_t t = Count(sub.uvCount);
    PutInt(out, static_cast<int32_t>(t));
    PutArray(out, sub.uvs, t * sizeof(cTex));
    const size_t m = Count(sub.materialCount);
    PutInt(out, static_cast<int32_t>(m));
    for (size_t i = 0; i < m; ++i) PutMaterial(out, obj, s, static_cast<int>(i));
}

// Replacing a file is refused where opening it for writing would be, so a read-only model stays as it is.
bool Replaceable(const char* path)
{
    return access(path, F_OK) != 0 || access(path, W_OK) == 0;
}

// The new file takes the permissions of the one it replaces.
void KeepMode(FILE* file, const char* path)
{
    struct stat info;
    if (stat(path, &info) == 0) fchmod(fileno(file), info.st_mode & 07777);
}

bool Finish(FILE* file, bool ok)
{
    ok = std::fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    return std::fclose(file) == 0 && ok;
}

void Upgrade(cObj& obj, const char* path)
{
    WriteLog("*** warning %s will be updated ***", path);
    obj.CalcNormals();
    char target[PATH_MAX];
    // A file that cannot be rewritten is upgraded in memory only and warned about again at its next load.
    if (util_FormatPath(target, sizeof target, "%s", path)) obj.GFXWrite(target, GFX_TYPE_MESH);
}

}  // namespace

int cObj::GFXLoad(const char* path)
{
    FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) return 0;
    GfxIn in = InputOf(file);
    GfxHeader header{};
    if (!ReadHeaderFields(in, header) || header.type != GFX_TYPE_MESH) {
        std::fclose(file);
        return 0;
    }
    const bool wasTransparent = hasTransparency;
    const bool wasNormalMapped = normalMapped;
    ReleaseGeometry();
    textureNames.Clear();
    const bool read = ReadSubObjects(*this, in, header.version >= kVersion);
    std::fclose(file);
    if (!read) {
        ReleaseGeometry();
        textureNames.Clear();
        hasTransparency = wasTransparent;
        normalMapped = wasNormalMapped;
        return 0;
    }
    if (header.version < kVersion) Upgrade(*this, path);
    return 1;
}

int cObj::GFXWrite(char* path, gfx_type type)
{
    const size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length < 3) return 0;
    std::memcpy(path + length - 3, "gfx", 3);
    char temporary[PATH_MAX];
    if (!Replaceable(path) || !util_FormatPath(temporary, sizeof temporary, "%s.tmp", path)) return 0;
    FILE* file = std::fopen(temporary, "wb");
    if (file == nullptr) return 0;
    KeepMode(file, path);
    GfxOut out{file, true};
    PutHeader(out, type);
    PutInt(out, static_cast<int32_t>(Count(subCount)));
    for (int s = 0; s < subCount; ++s) PutSubObject(out, *this, s);
    if (!Finish(file, out.ok) || std::rename(temporary, path) != 0) {
        std::remove(temporary);
        return 0;
    }
    return 1;
}

int cObj::WriteHeader(FILE* file, gfx_type type)
{
    if (file == nullptr) return 0;
    GfxOut out{file, true};
    PutHeader(out, type);
    return out.ok ? 1 : 0;
}

unsigned char cObj::ReadHeader(FILE* file, bool& swapped, unsigned char& version)
{
    if (file == nullptr) return kShortHeader;
    GfxIn in = InputOf(file);
    GfxHeader header{};
    if (!ReadHeaderFields(in, header)) return kShortHeader;
    swapped = header.swapped;
    version = header.version;
    return header.type;
}

void cObj::DeleteExtendedLightmapCoords()
{
    for (int s = 0; s < subCount; ++s)
        for (int m = 0; m < subs[s].materialCount; ++m) {
            cMat& mat = subs[s].materials[m];
            delete[] mat.extendedLightmapCoords;
            mat.extendedLightmapCoords = nullptr;
        }
}
