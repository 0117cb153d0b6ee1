#include "objects/TdsFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"

namespace {

enum : uint16_t {
    CHUNK_MAIN = 0x4D4D,
    CHUNK_MESHDATA = 0x3D3D,
    CHUNK_MATERIAL = 0xAFFF,
    CHUNK_MATNAME = 0xA000,
    CHUNK_DIFFUSE = 0xA020,
    CHUNK_SPECULAR = 0xA030,
    CHUNK_TRANSPARENCY = 0xA050,
    CHUNK_TWOSIDED = 0xA081,
    CHUNK_TEXMAP = 0xA200,
    CHUNK_MAPFILE = 0xA300,
    CHUNK_RGB24 = 0x0011,
    CHUNK_LINRGB24 = 0x0012,
    CHUNK_PERCENT = 0x0030,
    CHUNK_OBJECT = 0x4000,
    CHUNK_TRIMESH = 0x4100,
    CHUNK_VERTLIST = 0x4110,
    CHUNK_FACELIST = 0x4120,
    CHUNK_FACEMAT = 0x4130,
    CHUNK_MAPLIST = 0x4140,
    CHUNK_TRMATRIX = 0x4160,
};

constexpr long kHeaderSize = 6;
constexpr int kPathSize = 256;

struct TdsChunk {
    uint16_t id;
    long end;
};

// The reader's state: one reader at a time, reset by every TDS_ReadScene.
FILE* InFile;
H3dsScene* tds_Scene;
H3dsMaterial* tds_CurrMaterial;
int tds_ColorFound;
size_t (*tds_dread)(void* buffer, size_t count);
void (*tds_dsetpos)(long pos);
long (*tds_dgetpos)();
// Any short read, chunk length that loops or leaves its parent, or list longer than its chunk sets it;
// the walk then stops and the file is refused.
bool tds_Failed;
// The finished materials by name, the first of each name, so that a face group finds only earlier ones.
std::unordered_map<std::string_view, H3dsMaterial*> tds_MaterialIndex;

// The position is kept here rather than asked of the stream: ftell costs a system call, and the walk
// asks before every read.
long tds_FilePos;

size_t TDS_FileRead(void* buffer, size_t count)
{
    const size_t n = std::fread(buffer, 1, count, InFile);
    tds_FilePos += static_cast<long>(n);
    return n;
}

void TDS_FileSetpos(long pos)
{
    tds_FilePos = std::fseek(InFile, pos, SEEK_SET) == 0 ? pos : -1;
}

long TDS_FileGetpos()
{
    return tds_FilePos;
}

long TDS_FileLength()
{
    const long here = std::ftell(InFile);
    if (here < 0 || std::fseek(InFile, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(InFile);
    std::fseek(InFile, here, SEEK_SET);
    return length;
}

uint16_t LE16(const uint8_t* b)
{
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t LE32(const uint8_t* b)
{
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// Puts little-endian words of wordSize bytes (2 or 4) read straight into an array into host order.
void TDS_FromLittle([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes, [[maybe_unused]] size_t wordSize)
{
    if constexpr (std::endian::native == std::endian::big) {
        auto* b = static_cast<uint8_t*>(data);
        for (size_t i = 0; i + wordSize <= bytes; i += wordSize) std::reverse(b + i, b + i + wordSize);
    }
}

bool TDS_Fits(size_t count, long end)
{
    const long pos = tds_dgetpos();
    if (pos >= 0 && pos <= end && count <= static_cast<size_t>(end - pos)) return true;
    tds_Failed = true;
    return false;
}

// Reads count bytes, which must lie before end.
bool TDS_Read(void* buffer, size_t count, long end)
{
    if (tds_Failed || !TDS_Fits(count, end)) return false;
    if (tds_dread(buffer, count) == count) return true;
    tds_Failed = true;
    return false;
}

uint16_t TDS_ReadAmountChunk(long end)
{
    uint8_t b[2] = {0, 0};
    TDS_Read(b, sizeof b, end);
    return LE16(b);
}

// The header at the current position; a length shorter than the header would read it again forever,
// one beyond the parent would leave it.
bool TDS_ReadChunk(TdsChunk& chunk, long parentEnd)
{
    const long start = tds_dgetpos();
    uint8_t header[kHeaderSize];
    if (!TDS_Read(header, sizeof header, parentEnd)) return false;
    const uint32_t length = LE32(header + 2);
    if (length < kHeaderSize || length > static_cast<unsigned long>(parentEnd - start)) {
        tds_Failed = true;
        return false;
    }
    chunk = {LE16(header), start + static_cast<long>(length)};
    return true;
}

// Hands each chunk before end to handle, which returns false for an id it does not take: those are
// skipped by their length. Data handlers leave the position where their content ends.
template <class Handler>
void TDS_Walk(long end, Handler&& handle)
{
    TdsChunk chunk;
    while (!tds_Failed && tds_dgetpos() < end && TDS_ReadChunk(chunk, end))
        if (!handle(chunk)) tds_dsetpos(chunk.end);
}

// A NUL-terminated name into size bytes. A longer one keeps size - 1 characters and the rest of it
// is skipped, so that its tail is not read as chunks; false then, or when the chunk ends first.
bool TDS_ReadName(char* name, int size, long end)
{
    int n = 0;
    char c = 1;
    while (c != '\0' && n < size) {
        if (!TDS_Read(&c, 1, end)) {
            name[0] = '\0';
            return false;
        }
        name[n++] = c;
    }
    name[n - 1] = '\0';
    if (c == '\0') return true;
    while (c != '\0' && TDS_Read(&c, 1, end)) {}
    return false;
}

char* TDS_NameBuffer(char*& name)
{
    if (!name) name = new char[TDS_NAME_SIZE]();
    return name;
}

void TDS_InitMaterial(H3dsMaterial* mat)
{
    *mat = H3dsMaterial{};
    mat->diffuse = {1, 1, 1};
    mat->transparency = 1.0f;
}

void TDS_ReadMatName(long end)
{
    TDS_ReadName(TDS_NameBuffer(tds_CurrMaterial->name), TDS_NAME_SIZE, end);
}

void TDS_ReadTexFileName(long end)
{
    if (TDS_ReadName(TDS_NameBuffer(tds_CurrMaterial->texName), TDS_NAME_SIZE, end)) return;
    // A cut name would name some other file: load none.
    delete[] tds_CurrMaterial->texName;
    tds_CurrMaterial->texName = nullptr;
}

void TDS_ReadTexture(long end)
{
    TDS_Walk(end, [](const TdsChunk& c) {
        if (c.id != CHUNK_MAPFILE) return false;
        TDS_ReadTexFileName(c.end);
        return true;
    });
}

void TDS_SetTwoSidedMaterial(long pos)
{
    tds_CurrMaterial->twoSided = 1;
    tds_dsetpos(pos);
}

void TDS_ReadRGBByte(long end, H3dsRGBColor* color)
{
    uint8_t rgb[3];
    if (!TDS_Read(rgb, sizeof rgb, end)) return;
    *color = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
    if (rgb[0] || rgb[1] || rgb[2]) tds_ColorFound = 1;
}

void TDS_ReadShadingChunk(long end, H3dsRGBColor* color)
{
    TDS_Walk(end, [color](const TdsChunk& c) {
        if (c.id != CHUNK_RGB24 && c.id != CHUNK_LINRGB24) return false;
        TDS_ReadRGBByte(c.end, color);
        return true;
    });
}

float TDS_ReadAlphaChunk(long end)
{
    int percentage = 10;  // what a transparency chunk without its percentage counts as
    TDS_Walk(end, [&percentage](const TdsChunk& c) {
        if (c.id != CHUNK_PERCENT) return false;
        percentage = TDS_ReadAmountChunk(c.end);
        return true;
    });
    const float value = percentage / 100.0f;
    return value < 0.01f ? 1.0f : value;
}

void TDS_ReadMaterial(long end)
{
    TDS_Walk(end, [](const TdsChunk& c) {
        switch (c.id) {
        case CHUNK_MATNAME:
            TDS_ReadMatName(c.end);
            return true;
        case CHUNK_DIFFUSE:
            TDS_ReadShadingChunk(c.end, &tds_CurrMaterial->diffuse);
            return true;
        case CHUNK_SPECULAR:
            TDS_ReadShadingChunk(c.end, &tds_CurrMaterial->specular);
            return true;
        case CHUNK_TRANSPARENCY:
            tds_CurrMaterial->transparency = TDS_ReadAlphaChunk(c.end);
            return true;
        case CHUNK_TWOSIDED:
            TDS_SetTwoSidedMaterial(c.end);
            return true;
        case CHUNK_TEXMAP:
            TDS_ReadTexture(c.end);
            return true;
        default:
            return false;
        }
    });
    H3dsMaterial* done = tds_CurrMaterial;
    if (done->name) tds_MaterialIndex.try_emplace(done->name, done);
    auto* fresh = new H3dsMaterial;
    TDS_InitMaterial(fresh);
    fresh->prev = done;
    done->next = fresh;
    tds_CurrMaterial = fresh;
}

H3dsMeshObj* TDS_GetMeshObj()
{
    H3dsScene* scene = tds_Scene;
    if (scene->meshCount == scene->meshCapacity) {
        const int32_t capacity = scene->meshCapacity ? scene->meshCapacity * 2 : 4;
        auto* grown = new H3dsMeshObj[capacity];
        std::copy_n(scene->meshes, scene->meshCount, grown);
        delete[] scene->meshes;
        scene->meshes = grown;
        scene->meshCapacity = capacity;
    }
    H3dsMeshObj* mesh = &scene->meshes[scene->meshCount++];
    *mesh = H3dsMeshObj{};
    mesh->firstGroup = mesh->lastGroup = new H3dsFaceGroup{};
    return mesh;
}

// A 16-bit count, then that many entries of wordSize-byte words, which must fit before end.
// A second list of the same kind replaces the first.
template <class Entry>
void TDS_ReadCountedList(Entry*& list, int32_t& count, long end, size_t wordSize)
{
    delete[] list;
    list = nullptr;
    count = 0;
    const uint16_t n = TDS_ReadAmountChunk(end);
    const size_t bytes = n * sizeof(Entry);
    if (n == 0 || !TDS_Fits(bytes, end)) return;
    list = new Entry[n];
    if (!TDS_Read(list, bytes, end)) return;
    TDS_FromLittle(list, bytes, wordSize);
    count = n;
}

void TDS_ReadVertList(long end, H3dsMeshObj* mesh)
{
    static_assert(sizeof(cVertex) == 3 * sizeof(float));
    TDS_ReadCountedList(mesh->vertices, mesh->vertexCount, end, sizeof(float));
}

void TDS_ReadFaceList(long end, H3dsMeshObj* mesh)
{
    TDS_ReadCountedList(mesh->faces, mesh->faceCount, end, sizeof(uint16_t));
}

void TDS_ReadMapList(long end, H3dsMeshObj* mesh)
{
    static_assert(sizeof(cTex) == 2 * sizeof(float));
    TDS_ReadCountedList(mesh->uvs, mesh->uvCount, end, sizeof(float));
}

void TDS_ReadTraMatrix(long end, H3dsMeshObj* mesh)
{
    if (!TDS_Read(mesh->matrix, sizeof mesh->matrix, end)) return;
    TDS_FromLittle(mesh->matrix, sizeof mesh->matrix, sizeof(float));
    mesh->hasMatrix = 1;
}

void TDS_ReadFaceMaterials(long end, H3dsMeshObj* mesh)
{
    char name[TDS_NAME_SIZE];
    TDS_ReadName(name, sizeof name, end);
    H3dsFaceGroup* group = mesh->lastGroup;
    const auto found = tds_MaterialIndex.find(name);
    group->material = found == tds_MaterialIndex.end() ? nullptr : found->second;
    TDS_ReadCountedList(group->faces, group->faceCount, end, sizeof(uint16_t));
    auto* fresh = new H3dsFaceGroup{};
    fresh->prev = group;
    group->next = fresh;
    mesh->lastGroup = fresh;
}

void TDS_ReadTriMeshBlocks(long end, const char* objName)
{
    H3dsMeshObj* mesh = TDS_GetMeshObj();
    std::memcpy(mesh->name, objName, sizeof mesh->name);
    TDS_Walk(end, [mesh](const TdsChunk& c) {
        switch (c.id) {
        case CHUNK_VERTLIST:
            TDS_ReadVertList(c.end, mesh);
            return true;
        case CHUNK_FACELIST:
            TDS_ReadFaceList(c.end, mesh);
            return true;
        case CHUNK_FACEMAT:
            TDS_ReadFaceMaterials(c.end, mesh);
            return true;
        case CHUNK_MAPLIST:
            TDS_ReadMapList(c.end, mesh);
            return true;
        case CHUNK_TRMATRIX:
            TDS_ReadTraMatrix(c.end, mesh);
            return true;
        default:
            return false;
        }
    });
}

void TDS_ReadObjBlocks(long end)
{
    char name[TDS_OBJ_NAME_SIZE];
    TDS_ReadName(name, sizeof name, end);
    TDS_Walk(end, [&name](const TdsChunk& c) {
        if (c.id != CHUNK_TRIMESH) return false;
        TDS_ReadTriMeshBlocks(c.end, name);
        return true;
    });
}

void TDS_ReadObjMeshBlocks(long end)
{
    TDS_Walk(end, [](const TdsChunk& c) {
        switch (c.id) {
        case CHUNK_MATERIAL:
            TDS_ReadMaterial(c.end);
            return true;
        case CHUNK_OBJECT:
            TDS_ReadObjBlocks(c.end);
            return true;
        default:
            return false;
        }
    });
}

void TDS_ReadMainBlocks(long end)
{
    TDS_Walk(end, [](const TdsChunk& c) {
        if (c.id != CHUNK_MESHDATA) return false;
        TDS_ReadObjMeshBlocks(c.end);
        return true;
    });
}

// A file without a single colour other than black gets the default colours on every material its faces use.
void TDS_WhitenUsedMaterials(H3dsScene* scene)
{
    for (int m = 0; m < scene->meshCount; ++m)
        for (H3dsFaceGroup* g = scene->meshes[m].firstGroup; g; g = g->next)
            if (g->material) {
                g->material->ambient = {0, 0, 0};
                g->material->diffuse = {1, 1, 1};
            }
}

// A texture name without its extension: the name up to its first full stop.
void TDS_BareName(char (&bare)[TDS_NAME_SIZE], const char* written)
{
    const size_t n = std::min(std::strcspn(written, "."), sizeof bare - 1);
    std::memcpy(bare, written, n);
    bare[n] = '\0';
}

// The file a texture is read from when it is not the bare name's: the name as written, when it has an
// extension and names a file of the data folder that the bare name and its variants do not find first
// (a ".tga" or ".bmp", or "WALL.V2.JPG" beside "WALL.jpg"); else null.
const char* TDS_WrittenFile(const cScene& scene, const char* written, const char* bare)
{
    if (std::strcmp(written, bare) == 0) return nullptr;
    char asWritten[kPathSize];
    char asBare[kPathSize];
    if (!util_ResolveResource(asWritten, sizeof asWritten, scene.dataFolder, written)) return nullptr;
    const bool same =
        util_ResolveImage(asBare, sizeof asBare, scene.dataFolder, bare) && std::strcmp(asWritten, asBare) == 0;
    return same ? nullptr : written;
}

// The base texture and its companions by the bare name; the image itself as written when that names a file.
void TDS_LoadTextures(cObj& obj, int sub, int index, const char* written)
{
    char bare[TDS_NAME_SIZE];
    TDS_BareName(bare, written);
    if (bare[0] == '\0') return;
    obj.LoadTextures(sub, index, bare, TDS_WrittenFile(*obj.ownerScene, written, bare));
}

bool TDS_FaceUsable(const H3dsMeshObj& mesh, int face)
{
    if (face >= mesh.faceCount) return false;
    const uint16_t* corners = mesh.faces[face];
    return corners[0] < mesh.vertexCount && corners[1] < mesh.vertexCount && corners[2] < mesh.vertexCount;
}

// The group's faces that exist and lie on the mesh's vertices; none without a material.
int TDS_UsableFaces(const H3dsMeshObj& mesh, const H3dsFaceGroup& group)
{
    if (!group.material) return 0;
    int n = 0;
    for (int i = 0; i < group.faceCount; ++i) n += TDS_FaceUsable(mesh, group.faces[i]);
    return n;
}

cColor TDS_Rgba(const H3dsRGBColor& c, float alpha)
{
    return {c.r, c.g, c.b, alpha};
}

void TDS_ConvertGroup(cObj& obj, int sub, int index, const H3dsMeshObj& mesh, const H3dsFaceGroup& group)
{
    cMat& mat = obj.subs[sub].materials[index];
    const H3dsMaterial& src = *group.material;
    const float alpha = src.transparency;
    cObj::FillReaderMat(mat, TDS_UsableFaces(mesh, group), TDS_Rgba(src.ambient, alpha), TDS_Rgba(src.diffuse, alpha),
                        TDS_Rgba(src.specular, alpha));
    if (src.texName) TDS_LoadTextures(obj, sub, index, src.texName);
    uint16_t* out = mat.triangles;
    for (int i = 0; i < group.faceCount; ++i) {
        if (!TDS_FaceUsable(mesh, group.faces[i])) continue;
        out = std::copy_n(mesh.faces[group.faces[i]], 3, out);
    }
}

// The face groups a mesh is drawn with: its own, or, when it has no face-material record at all, one group
// of all its faces in a material of the default colours.
class TDS_MeshGroups {
public:
    explicit TDS_MeshGroups(const H3dsMeshObj& mesh) : first(mesh.firstGroup)
    {
        if (mesh.firstGroup->next) return;
        TDS_InitMaterial(&defaults);
        every.resize(static_cast<size_t>(mesh.faceCount));
        std::iota(every.begin(), every.end(), uint16_t{0});
        all = H3dsFaceGroup{nullptr, nullptr, &defaults, mesh.faceCount, every.data()};
        first = &all;
    }
    TDS_MeshGroups(const TDS_MeshGroups&) = delete;
    TDS_MeshGroups& operator=(const TDS_MeshGroups&) = delete;

    const H3dsFaceGroup* First() const { return first; }

private:
    H3dsMaterial defaults{};
    std::vector<uint16_t> every;
    H3dsFaceGroup all{};
    const H3dsFaceGroup* first;
};

void TDS_ConvertMesh(cObj& obj, int index, const H3dsMeshObj& mesh)
{
    cSubObj& sub = obj.subs[index];
    const TDS_MeshGroups groups(mesh);
    int usable = 0;
    for (const H3dsFaceGroup* g = groups.First(); g; g = g->next) usable += TDS_UsableFaces(mesh, *g) > 0;
    cObj::FillReaderSub(sub, mesh.vertices, mesh.vertexCount, mesh.uvs, mesh.uvCount, usable);
    util_FormatPath(sub.subName, sizeof sub.subName, "%.7s", mesh.name);
    int m = 0;
    for (const H3dsFaceGroup* g = groups.First(); g; g = g->next)
        if (TDS_UsableFaces(mesh, *g) > 0) TDS_ConvertGroup(obj, index, m++, mesh, *g);
}

}  // namespace

H3dsScene* TDS_ReadScene(void* file, int mode, void*)
{
    tds_ColorFound = 0;
    tds_Failed = false;
    tds_MaterialIndex.clear();
    if (!file || mode != 0) return nullptr;
    InFile = static_cast<FILE*>(file);
    tds_FilePos = std::ftell(InFile);
    tds_dread = TDS_FileRead;
    tds_dsetpos = TDS_FileSetpos;
    tds_dgetpos = TDS_FileGetpos;
    tds_Scene = new (std::nothrow) H3dsScene{};
    if (!tds_Scene) return nullptr;
    TDS_InitMaterial(&tds_Scene->firstMaterial);
    tds_CurrMaterial = &tds_Scene->firstMaterial;

    TdsChunk main;
    if (TDS_ReadChunk(main, TDS_FileLength()) && main.id == CHUNK_MAIN)
        TDS_ReadMainBlocks(main.end);
    else
        tds_Failed = true;

    H3dsScene* scene = tds_Scene;
    tds_Scene = nullptr;
    tds_CurrMaterial = nullptr;
    tds_MaterialIndex.clear();
    InFile = nullptr;
    if (tds_Failed) {
        TDS_FreeScene(scene);
        return nullptr;
    }
    if (!tds_ColorFound) TDS_WhitenUsedMaterials(scene);
    return scene;
}

void TDS_FreeScene(H3dsScene* scene)
{
    if (!scene) return;
    for (int m = 0; m < scene->meshCount; ++m) {
        H3dsMeshObj& mesh = scene->meshes[m];
        delete[] mesh.vertices;
        delete[] mesh.faces;
        delete[] mesh.uvs;
        for (H3dsFaceGroup* g = mesh.firstGroup; g;) {
            H3dsFaceGroup* next = g->next;
            delete[] g->faces;
            delete g;
            g = next;
        }
    }
    delete[] scene->meshes;
    for (H3dsMaterial* mat = &scene->firstMaterial; mat;) {
        H3dsMaterial* next = mat->next;
        delete[] mat->name;
        delete[] mat->texName;
        if (mat != &scene->firstMaterial) delete mat;
        mat = next;
    }
    delete scene;
}

int cObj::TDSLoad(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) return 0;
    H3dsScene* scene = TDS_ReadScene(file, 0, nullptr);
    std::fclose(file);
    if (!scene) return 0;
    subCount = scene->meshCount;
    subs = subCount > 0 ? new cSubObj[subCount]() : nullptr;
    for (int s = 0; s < subCount; ++s) TDS_ConvertMesh(*this, s, scene->meshes[s]);
    TDS_FreeScene(scene);
    CalcNormals();
    return 1;
}

// The sub-object and material set-up below is shared with the OBJ reader.

void cObj::FillReaderSub(cSubObj& sub, const cVertex* vertices, int vertexCount, const cTex* uvs, int uvCount,
                         int materialCount)
{
    sub.vertexCount = vertexCount;
    sub.uvCount = std::max(uvCount, vertexCount);
    sub.materialCount = materialCount;
    sub.vertices = vertexCount > 0 ? new cVertex[vertexCount] : nullptr;
    std::copy_n(vertices, vertexCount, sub.vertices);
    sub.uvs = sub.uvCount > 0 ? new cTex[sub.uvCount]() : nullptr;
    std::copy_n(uvs, uvCount, sub.uvs);
    sub.normals = vertexCount > 0 ? new cVertex[vertexCount]() : nullptr;
    sub.materials = materialCount > 0 ? new cMat[materialCount]() : nullptr;
    sub.visible = 0;
    sub.blendMode = 0;
}

void cObj::FillReaderMat(cMat& mat, int triCount, const cColor& ambient, const cColor& diffuse, const cColor& specular)
{
    mat.triCount = triCount;
    mat.ambient = ambient;
    mat.diffuse = diffuse;
    mat.specular = specular;
    mat.triangles = triCount > 0 ? new uint16_t[3 * static_cast<size_t>(triCount)] : nullptr;
    mat.faceNormals = triCount > 0 ? new cVertex[triCount]() : nullptr;
}

namespace {

// Reads every byte of an array that must hold n elements, so that a sanitizer reports a short one.
template <class T>
bool Touch(const T* array, int64_t n)
{
    if (n > 0 && !array) return false;
    const auto* bytes = reinterpret_cast<const volatile unsigned char*>(array);
    for (int64_t i = 0; i < n * static_cast<int64_t>(sizeof(T)); ++i) (void)bytes[i];
    return true;
}

bool MatConsistent(const cMat& mat, int vertexCount)
{
    if (mat.triCount < 0 || !Touch(mat.faceNormals, mat.triCount)) return false;
    if (mat.triCount > 0 && !mat.triangles) return false;
    for (int64_t i = 0; i < 3 * static_cast<int64_t>(mat.triCount); ++i)
        if (mat.triangles[i] >= vertexCount) return false;
    const int64_t corners = 3 * static_cast<int64_t>(mat.triCount);
    return (!mat.tangents || Touch(mat.tangents, corners)) && (!mat.binormals || Touch(mat.binormals, corners)) &&
           (!mat.extendedLightmapCoords || Touch(mat.extendedLightmapCoords, corners)) &&
           (!mat.shadowCache || Touch(mat.shadowCache, mat.triCount));
}

bool SubConsistent(const cSubObj& sub)
{
    const int v = sub.vertexCount;
    if (v < 0 || sub.materialCount < 0 || (sub.uvCount != 0 && sub.uvCount < v)) return false;
    if (!Touch(sub.vertices, v) || !Touch(sub.normals, v) || !Touch(sub.uvs, sub.uvCount)) return false;
    if (sub.materialCount > 0 && !sub.materials) return false;
    for (int m = 0; m < sub.materialCount; ++m)
        if (!MatConsistent(sub.materials[m], v)) return false;
    return true;
}

}  // namespace

bool cObj::GeometryConsistent() const
{
    if (subCount < 0 || (subCount > 0 && !subs)) return false;
    for (int s = 0; s < subCount; ++s)
        if (!SubConsistent(subs[s])) return false;
    return true;
}
