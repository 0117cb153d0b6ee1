// Reading, writing and upgrading model files of the engine's own format, without an OpenGL context.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/TempBundle.h"

// Every allocation of this program passes here, so that a test can see the largest single request.
static std::atomic<size_t> largestAllocation{0};

// Raises the recorded maximum before asking malloc, so a huge request counts even when it fails.
// It returns null on failure and leaves each operator new to throw or pass the null on.
static void* Allocate(size_t bytes) noexcept
{
    size_t seen = largestAllocation.load();
    // A failed exchange reloads seen with the current maximum, so the loop ends once this size is
    // stored or another thread has stored one at least as large.
    while (bytes > seen && !largestAllocation.compare_exchange_weak(seen, bytes)) {}
    // malloc(0) may return null, which the throwing operators would take for exhausted memory, so
    // an empty request asks for one byte.
    return std::malloc(bytes != 0 ? bytes : 1);
}

void* operator new(size_t bytes)
{
    if (void* p = Allocate(bytes)) return p;
    throw std::bad_alloc();
}

void* operator new[](size_t bytes)
{
    if (void* p = Allocate(bytes)) return p;
    throw std::bad_alloc();
}

void* operator new(size_t bytes, const std::nothrow_t&) noexcept
{
    return Allocate(bytes);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept
{
    return Allocate(bytes);
}
// Kept out of line: inlined, the compiler would see free() meet a pointer from operator new.
[[gnu::noinline]] static void Release(void* p) noexcept
{
    std::free(p);
}

// Memory from all four operator new forms comes from malloc, so each delete form must end in
// free(). Replacing only some of them would mix two allocators.
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, size_t) noexcept
{
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The first letter goes with the byte order in these tests: 'I' for little-endian files, 'M' for
// swapped ones. An empty text is also expected to read as swapped.
const std::string kMagic = "IX86 VorastaEngine <****runel****>";

// The "tri" model: one triangle in the xy plane, every value exact in binary.
const float kVertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
// These equal what the triangle itself gives: edges (1,0,0) and (0,1,0) have the cross product
// (0,0,1). A version 1 file, which stores no normals, can therefore be checked against the same
// values.
const float kNormals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
const float kUVs[6] = {0, 0, 1, 0, 0, 1};
const uint16_t kTriangle[3] = {0, 1, 2};
const float kFaceNormal[3] = {0, 0, 1};
const cColor kAmbient = {0.2f, 0.2f, 0.2f, 1};
const cColor kDiffuse = {1, 0.5f, 0.25f, 1};
const cColor kSpecular = {0, 0, 0, 1};
// One cTexI of four integers for each of the three corners. All twelve differ, so a swapped or
// skipped value shows up.
const int32_t kCoords[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// One description drives the file bytes (TriFile), the object in memory (BuildTri) and the
// expected result (ExpectTri). The defaults give a little-endian version 2 file. bigEndian does
// not touch magic, so a test for a swapped file sets both.
struct TriFields {
    uint8_t version = 2;
    uint8_t type = 0;
    bool bigEndian = false;
    std::string magic = kMagic;
    int32_t index = 0;
    std::string subName = "tri";
    std::vector<float> uvs = std::vector<float>(std::begin(kUVs), std::end(kUVs));
    std::string texName;
    bool lightmap = false;
    // Written only when lightmap is true; otherwise the flag in the file is 0.
    int32_t lightmapFlag = 1;
};

// The model file laid out field by field as the format lists them, recording where named fields start.
class FileBuilder {
public:
    explicit FileBuilder(bool bigEndian) : big(bigEndian) {}
    void U8(uint8_t v) { bytes.push_back(v); }
    void I32(int32_t v) { Scalar(&v, 4); }
    void F32(float v) { Scalar(&v, 4); }
    void U16(uint16_t v) { Scalar(&v, 2); }
    // The length goes into a single byte and no terminator follows, so text may hold at most 255
    // characters.
    void Text(const std::string& text)
    {
        U8(static_cast<uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    // Records the offset of the next byte to be appended, so it must be called just before the
    // field it names.
    void Mark(const std::string& field) { offsets[field] = bytes.size(); }
    void Floats(const float* v, size_t n)
    {
        for (size_t i = 0; i < n; ++i) F32(v[i]);
    }
    // Reads four floats starting at red, which relies on cColor holding red, green, blue and alpha
    // next to each other in that order.
    void Colour(const cColor& c) { Floats(&c.red, 4); }

    Bytes bytes;
    std::map<std::string, size_t> offsets;

private:
    // Copies memory order as it is, or backwards for a swapped file. On a little-endian host the
    // 32-bit value 3 becomes 03 00 00 00, or 00 00 00 03 when big is set.
    void Scalar(const void* v, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(v);
        for (size_t i = 0; i < size; ++i) bytes.push_back(p[big ? size - 1 - i : i]);
    }
    bool big;
};

// The order of the calls is the format itself. Versions below 2 leave out the vertex normals (36
// bytes) and the face normal (12 bytes), so they are 48 bytes shorter; nothing else depends on the
// version.
FileBuilder TriFile(const TriFields& fields)
{
    FileBuilder f(fields.bigEndian);
    f.Text(fields.magic);
    f.Mark("version");
    f.U8(fields.version);
    f.Mark("type");
    f.U8(fields.type);
    f.Mark("S");
    f.I32(1);
    f.I32(fields.index);
    f.Text(fields.subName);
    f.Mark("V");
    f.I32(3);
    f.Floats(kVertices, 9);
    if (fields.version >= 2) f.Floats(kNormals, 9);
    f.Mark("T");
    // Texture coordinates have a count of their own, in pairs, which may be lower than the vertex
    // count: two floats give 1, none give 0.
    f.I32(static_cast<int32_t>(fields.uvs.size() / 2));
    f.Floats(fields.uvs.data(), fields.uvs.size());
    f.Mark("M");
    f.I32(1);
    f.Text(fields.texName);
    f.Mark("N");
    f.I32(1);
    // Each corner gets its own mark, index0 to index2, so that a test can damage one of them
    // alone.
    for (int i = 0; i < 3; ++i) {
        f.Mark("index" + std::to_string(i));
        f.U16(kTriangle[i]);
    }
    if (fields.version >= 2) f.Floats(kFaceNormal, 3);
    f.Mark("flag");
    // A non-zero flag announces the twelve coordinates that follow it; with 0 the colours come
    // next.
    f.I32(fields.lightmap ? fields.lightmapFlag : 0);
    if (fields.lightmap)
        for (int32_t c : kCoords) f.I32(c);
    f.Colour(kAmbient);
    f.Colour(kDiffuse);
    f.Colour(kSpecular);
    return f;
}

Bytes Golden(const TriFields& fields)
{
    return TriFile(fields).bytes;
}

// Returns a new[] array that the caller owns. With a count of 0 the result is still a non-null
// pointer, and memcpy is skipped because an empty vector may hand over null data.
template <class T>
T* Copy(const T* data, size_t count)
{
    T* out = new T[count];
    if (count > 0) std::memcpy(out, data, sizeof(T) * count);
    return out;
}

// The tri model built by hand in memory, as a reader would leave it.
void BuildTri(cObj& obj, const TriFields& fields)
{
    // The empty parentheses value-initialise the entry, so plain members that are not set below
    // start at zero instead of holding leftovers. The material array relies on the same.
    obj.subs = new cSubObj[1]();
    obj.subCount = 1;
    cSubObj& sub = obj.subs[0];
    // Cuts the name to the size of the buffer. WriterIsByteExact needs the 11 letters of
    // "elevenchars" to survive this, although the reader keeps only 8.
    std::snprintf(sub.subName, sizeof sub.subName, "%s", fields.subName.c_str());
    sub.vertexCount = 3;
    // The casts here treat packed floats as structures, so cVertex must be exactly three floats
    // and cTex two, without padding.
    sub.vertices = reinterpret_cast<cVertex*>(Copy(kVertices, 9));
    sub.normals = reinterpret_cast<cVertex*>(Copy(kNormals, 9));
    sub.uvCount = static_cast<int32_t>(fields.uvs.size() / 2);
    sub.uvs = reinterpret_cast<cTex*>(Copy(fields.uvs.data(), fields.uvs.size()));
    sub.materials = new cMat[1]();
    sub.materialCount = 1;
    cMat& mat = sub.materials[0];
    mat.triCount = 1;
    mat.triangles = Copy(kTriangle, 3);
    mat.faceNormals = reinterpret_cast<cVertex*>(Copy(kFaceNormal, 3));
    mat.ambient = kAmbient;
    mat.diffuse = kDiffuse;
    mat.specular = kSpecular;
    // Shininess has no place in the file. A non-zero value here shows that the writer leaves it
    // out, since the output must still equal Golden.
    mat.shininess[0] = 5;
    if (fields.lightmap) mat.extendedLightmapCoords = reinterpret_cast<cTexI*>(Copy(kCoords, 12));
}

void ExpectColour(const cColor& got, const cColor& want, const char* what)
{
    EXPECT_EQ(got.red, want.red) << what;
    EXPECT_EQ(got.green, want.green) << what;
    EXPECT_EQ(got.blue, want.blue) << what;
    EXPECT_EQ(got.alpha, want.alpha) << what;
}

// Takes untyped pointers so that vertices, normals and texture coordinates can all be compared as
// plain floats. A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectFloats(const void* got, const float* want, size_t n, const char* what)
{
    ASSERT_NE(got, nullptr) << what;
    const auto* g = static_cast<const float*>(got);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(g[i], want[i]) << what << " [" << i << "]";
}

// The object read from TriFile(fields): its uvs padded to the vertices, its normals read or computed.
void ExpectTri(const cObj& obj, const TriFields& fields)
{
    ASSERT_EQ(obj.subCount, 1);
    const cSubObj& sub = obj.subs[0];
    // A name whose first byte is zero reads as empty even if more bytes follow, and both kinds
    // come back as "unknow".
    const bool unnamed = fields.subName.empty() || fields.subName[0] == '\0';
    // Longer names are cut on reading: "abcdefghij" is expected as "abcdefgh".
    EXPECT_STREQ(sub.subName, unnamed ? "unknow" : fields.subName.substr(0, 8).c_str());
    ASSERT_EQ(sub.vertexCount, 3);
    ExpectFloats(sub.vertices, kVertices, 9, "vertices");
    ExpectFloats(sub.normals, kNormals, 9, "normals");
    ASSERT_EQ(sub.uvCount, 3);
    std::vector<float> uvs = fields.uvs;
    // Mirrors the reader's padding: the single pair {0.5, 0.25} becomes {0.5, 0.25, 0, 0, 0, 0},
    // giving three pairs for three vertices.
    uvs.resize(6, 0);
    ExpectFloats(sub.uvs, uvs.data(), 6, "uvs");
    ASSERT_EQ(sub.materialCount, 1);
    const cMat& mat = sub.materials[0];
    ASSERT_EQ(mat.triCount, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mat.triangles[i], kTriangle[i]);
    ExpectFloats(mat.faceNormals, kFaceNormal, 3, "face normal");
    ExpectColour(mat.ambient, kAmbient, "ambient");
    ExpectColour(mat.diffuse, kDiffuse, "diffuse");
    ExpectColour(mat.specular, kSpecular, "specular");
    // Shininess and the members checked below are not stored in the file, so after loading they
    // must be zero or null rather than uninitialised.
    for (float s : mat.shininess) EXPECT_EQ(s, 0);
    EXPECT_EQ(mat.shadowCache, nullptr);
    EXPECT_EQ(mat.tangents, nullptr);
    EXPECT_EQ(mat.texBase, 0);
    EXPECT_EQ(mat.texLightmap, 0);
    if (!fields.lightmap) {
        EXPECT_EQ(mat.extendedLightmapCoords, nullptr);
        return;
    }
    ASSERT_NE(mat.extendedLightmapCoords, nullptr);
    EXPECT_EQ(std::memcmp(mat.extendedLightmapCoords, kCoords, sizeof kCoords), 0);
}

// Overwrites sizeof(T) bytes in the host's byte order. The type of the argument therefore decides
// the width, int32_t for counts and uint16_t for indices, and the range must lie inside bytes.
template <class T>
void Patch(Bytes& bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The exact text, newline included, that loading an old version prints to standard output; the
// upgrade tests compare it whole.
std::string Warning(const std::string& path)
{
    return "*** warning " + path + " will be updated ***\n";
}

// Each test gets its own temporary folder and its own scene working on it, so changed texture
// slots and written files do not carry over to the next test.
class GfxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<cScene>(nullptr, nullptr, bundle.App().c_str());
        // Tests build paths from the bundle while the scene resolves names through dataFolder, so
        // both must be the same string.
        ASSERT_STREQ(scene->dataFolder, bundle.Data().c_str());
    }
    // A test may take write access away from the data folder; the bundle must still be removable.
    void TearDown() override
    {
        // The scene goes first, while its folder still exists.
        scene.reset();
        fs::permissions(bundle.Data(), fs::perms::owner_all, fs::perm_options::add);
    }

    // Writes bytes as a model file and loads it into obj.
    int Load(cObj& obj, const Bytes& bytes, const std::string& name = "m.gfx")
    {
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
        // void.
        EXPECT_TRUE(bundle.Write(name, bytes));
        return obj.GFXLoad(bundle.Data(name).c_str());
    }

    // Writes obj to the data folder as name and returns the file's bytes (empty when it failed).
    Bytes Write(cObj& obj, const std::string& name = "out.gfx")
    {
        // GFXWrite takes a writable path and may change its extension, so it gets a terminated
        // copy. The file is then read back under the name left in that buffer.
        std::string path = bundle.Data(name);
        std::vector<char> buffer(path.begin(), path.end());
        buffer.push_back('\0');
        if (obj.GFXWrite(buffer.data(), GFX_TYPE_MESH) != 1) return {};
        return ReadFile(buffer.data());
    }

    // Declared before scene so that it is destroyed after it.
    TempBundle bundle{"gfx"};
    std::unique_ptr<cScene> scene;
};

// Ties Golden to files stored on disk. Without this, a mistake shared by the builder and the
// reader or writer would pass in all the other tests.
TEST_F(GfxTest, HandBuiltLayoutMatchesCommittedFiles)
{
    // The variable must name the folder that contains gfx/; the test fails when it is not set.
    const char* folder = std::getenv("VORASTA_TEST_DATA");
    ASSERT_NE(folder, nullptr);
    TriFields swapped;
    swapped.bigEndian = true;
    swapped.magic[0] = 'M';
    TriFields v1;
    v1.version = 1;
    TriFields lightmap;
    lightmap.lightmap = true;
    const struct {
        const char* file;
        TriFields fields;
    } cases[] = {
        {"tri_v2.gfx", {}}, {"tri_v1.gfx", v1}, {"tri_v2_swapped.gfx", swapped}, {"tri_v2_lightmap.gfx", lightmap}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes committed = ReadFile(std::string(folder) + "/gfx/" + c.file);
        EXPECT_EQ(committed, Golden(c.fields));
        // Loaded from a copy: an old version is rewritten where it lies.
        cObj obj(scene.get());
        // The version 1 case prints its upgrade warning; capturing keeps that out of the test log.
        // Its text is checked in OldVersionsAreUpgradedInPlace.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Load(obj, committed), 1);
        testing::internal::GetCapturedStdout();
        ExpectTri(obj, c.fields);
    }
}

// The writer keeps what the reader would alter: an empty name stays empty instead of becoming
// "unknow", all 11 letters are written, and a texture coordinate count of 0 stays 0.
TEST_F(GfxTest, WriterIsByteExact)
{
    TriFields lightmap;
    lightmap.lightmap = true;
    TriFields unnamed;
    unnamed.subName = "";
    TriFields noUVs;
    noUVs.uvs.clear();
    TriFields longest;
    longest.subName = "elevenchars";
    const TriFields cases[] = {{}, lightmap, unnamed, noUVs, longest};
    for (const TriFields& fields : cases) {
        SCOPED_TRACE(fields.subName + (fields.lightmap ? " with lightmap coordinates" : ""));
        cObj obj(scene.get());
        BuildTri(obj, fields);
        EXPECT_EQ(Write(obj), Golden(fields));
    }
}

TEST_F(GfxTest, WriterTakesTheNameOfTheLiveBaseTexture)
{
    TexSlot& slot = scene->texSlots[7];
    std::snprintf(slot.fileName, sizeof slot.fileName, "wall");
    slot.inUse = 1;
    TriFields named;
    named.texName = "wall";
    // Only an index that points at a slot in use yields a name. A released slot, the indices 300
    // and -2, and 0, which the reader leaves when no texture is loaded, all write an empty name.
    const struct {
        int16_t texBase;
        bool inUse;
        TriFields expected;
    } cases[] = {{7, true, named}, {7, false, {}}, {300, true, {}}, {-2, true, {}}, {0, true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texBase);
        slot.inUse = c.inUse;
        cObj obj(scene.get());
        BuildTri(obj, {});
        obj.subs[0].materials[0].texBase = c.texBase;
        EXPECT_EQ(Write(obj), Golden(c.expected));
    }
}

TEST_F(GfxTest, ReaderTable)
{
    TriFields swapped;
    swapped.bigEndian = true;
    swapped.magic[0] = 'M';
    TriFields noMagic = swapped;
    noMagic.magic = "";
    TriFields garbageIndex;
    // The number after the sub-object count is skipped, so even extreme values must not change the
    // result.
    garbageIndex.index = 0x7FFFFFFF;
    TriFields swappedIndex = swapped;
    swappedIndex.index = -5;
    TriFields v3;
    v3.version = 3;
    TriFields flag7;
    flag7.lightmap = true;
    flag7.lightmapFlag = 7;
    TriFields swappedLightmap = swapped;
    swappedLightmap.lightmap = true;
    TriFields tenChars;
    tenChars.subName = "abcdefghij";
    TriFields unnamed;
    unnamed.subName = "";
    TriFields blankName;
    // The explicit length is needed: built from the literal alone, the string would stop at the
    // leading zero byte and be empty.
    blankName.subName = std::string("\0ab", 3);
    TriFields longName;
    // 255 is the largest length its one-byte prefix can express; the reader must step over the
    // letters it does not keep.
    longName.subName = std::string(255, 'n');
    TriFields noUVs;
    noUVs.uvs.clear();
    TriFields fewUVs;
    fewUVs.uvs = {0.5f, 0.25f};
    TriFields longMagic;
    // Only the first letter matches the usual text, and the file must still read as little-endian.
    longMagic.magic = "I" + std::string(254, 'x');
    const struct {
        const char* what;
        TriFields fields;
    } cases[] = {{"little-endian", {}},
                 {"byte-swapped", swapped},
                 {"no magic text reads swapped", noMagic},
                 {"index ignored", garbageIndex},
                 {"swapped index ignored", swappedIndex},
                 {"version 3 as 2", v3},
                 {"any non-zero flag", flag7},
                 {"swapped lightmap coordinates", swappedLightmap},
                 {"name kept to 8", tenChars},
                 {"empty name", unnamed},
                 {"name reading as empty", blankName},
                 {"255-character name", longName},
                 {"no texture coordinates", noUVs},
                 {"fewer texture coordinates than vertices", fewUVs},
                 {"255-character magic", longMagic}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj obj(scene.get());
        ASSERT_EQ(Load(obj, Golden(c.fields)), 1);
        ExpectTri(obj, c.fields);
        EXPECT_FALSE(obj.hasTransparency);
    }
}

// Counts and values differ between sub-objects and between materials, so data that lands in the
// wrong place is noticed.
TEST_F(GfxTest, RoundTripKeepsEverySubObjectAndMaterial)
{
    cObj source(scene.get());
    source.subCount = 2;
    source.subs = new cSubObj[2]();
    for (int s = 0; s < 2; ++s) {
        cSubObj& sub = source.subs[s];
        std::snprintf(sub.subName, sizeof sub.subName, "part%d", s);
        // As many texture coordinates as vertices, so the reader adds no padding and the second
        // file can equal the first.
        sub.vertexCount = sub.uvCount = 5 + s;
        sub.vertices = new cVertex[sub.vertexCount];
        sub.normals = new cVertex[sub.vertexCount];
        sub.uvs = new cTex[sub.uvCount];
        for (int v = 0; v < sub.vertexCount; ++v) {
            sub.vertices[v] = {v * 1.5f, -v * 0.25f, s + 0.125f};
            sub.normals[v] = {0, 1, 0};
            sub.uvs[v] = {v / 8.0f, s / 4.0f};
        }
        sub.materialCount = 2;
        sub.materials = new cMat[2]();
        for (int m = 0; m < 2; ++m) {
            cMat& mat = sub.materials[m];
            mat.triCount = 1 + m;
            mat.triangles = new uint16_t[3 * mat.triCount];
            mat.faceNormals = new cVertex[mat.triCount];
            // Modulo 5 keeps each index valid for the smaller sub-object, which has 5 vertices.
            // For m = 1 the six indices are 1, 2, 3, 4, 0, 1.
            for (int i = 0; i < 3 * mat.triCount; ++i) mat.triangles[i] = static_cast<uint16_t>((i + m) % 5);
            for (int t = 0; t < mat.triCount; ++t) mat.faceNormals[t] = {0, 0, -1};
            mat.diffuse = {0.5f, 0.25f * m, 0.125f * s, 0.75f};
            // Only the second material has lightmap coordinates, so the flag must be handled per
            // material.
            if (m == 1) {
                mat.extendedLightmapCoords = new cTexI[3 * mat.triCount];
                for (int i = 0; i < 3 * mat.triCount; ++i) mat.extendedLightmapCoords[i] = {i, -i, s, m};
            }
        }
    }
    const Bytes first = Write(source);
    ASSERT_FALSE(first.empty());
    cObj copy(scene.get());
    ASSERT_EQ(Load(copy, first), 1);
    ASSERT_EQ(copy.subCount, 2);
    for (int s = 0; s < 2; ++s) {
        const cSubObj& a = source.subs[s];
        const cSubObj& b = copy.subs[s];
        EXPECT_STREQ(a.subName, b.subName);
        ASSERT_EQ(a.vertexCount, b.vertexCount);
        EXPECT_EQ(std::memcmp(a.vertices, b.vertices, sizeof(cVertex) * a.vertexCount), 0);
        EXPECT_EQ(std::memcmp(a.uvs, b.uvs, sizeof(cTex) * a.uvCount), 0);
        ASSERT_EQ(b.materialCount, 2);
        for (int m = 0; m < 2; ++m) {
            ASSERT_EQ(a.materials[m].triCount, b.materials[m].triCount);
            // Six bytes per triangle: three 16-bit indices.
            EXPECT_EQ(std::memcmp(a.materials[m].triangles, b.materials[m].triangles, 6 * a.materials[m].triCount), 0);
            ExpectColour(b.materials[m].diffuse, a.materials[m].diffuse, "diffuse");
            EXPECT_EQ(b.materials[m].extendedLightmapCoords != nullptr, m == 1);
        }
    }
    // Also covers what the loop above does not compare, such as the normals and the lightmap
    // values: a loss in any of them would change the bytes.
    EXPECT_EQ(Write(copy, "again.gfx"), first);
}

TEST_F(GfxTest, OldVersionsAreUpgradedInPlace)
{
    for (uint8_t version : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(version));
        TriFields old;
        old.version = version;
        const std::string path = bundle.Data("m.gfx");
        cObj obj(scene.get());
        testing::internal::CaptureStdout();
        ASSERT_EQ(Load(obj, Golden(old)), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), Warning(path));
        ExpectTri(obj, {});
        EXPECT_EQ(ReadFile(path), Golden({}));
        EXPECT_FALSE(fs::exists(path + ".tmp"));

        // The file on disk is now version 2, so a second load must print nothing.
        cObj again(scene.get());
        testing::internal::CaptureStdout();
        ASSERT_EQ(again.GFXLoad(path.c_str()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ExpectTri(again, {});
    }
}

// The texture cannot load without GL; the upgrade must still write its name back.
TEST_F(GfxTest, UpgradeKeepsATextureNameThatDidNotLoad)
{
    TriFields old;
    old.version = 1;
    old.texName = "wall";
    TriFields upgraded;
    upgraded.texName = "wall";
    cObj obj(scene.get());
    testing::internal::CaptureStdout();
    ASSERT_EQ(Load(obj, Golden(old)), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(obj.subs[0].materials[0].texBase, 0);
    // The name is kept apart from the texture index, which is 0 here; the writer needs it to avoid
    // replacing "wall" with an empty name.
    EXPECT_STREQ(obj.BaseTextureName(0, 0), "wall");
    EXPECT_EQ(ReadFile(bundle.Data("m.gfx")), Golden(upgraded));
}

// Names with path separators or of the greatest length give no texture, yet they must return to
// the file unchanged.
TEST_F(GfxTest, UnsafeOrOverlongTextureNamesAreKeptForTheWriter)
{
    for (const std::string& name : {std::string("../x"), std::string("a/b"), std::string(255, 't')}) {
        SCOPED_TRACE(name);
        TriFields fields;
        fields.texName = name;
        cObj obj(scene.get());
        ASSERT_EQ(Load(obj, Golden(fields)), 1);
        EXPECT_EQ(obj.subs[0].materials[0].texBase, 0);
        EXPECT_STREQ(obj.BaseTextureName(0, 0), name.c_str());
        EXPECT_EQ(Write(obj), Golden(fields));
    }
}

TEST_F(GfxTest, FailedUpgradeLeavesTheOldFileAndWarnsAgain)
{
    TriFields old;
    old.version = 1;
    const std::string path = bundle.Data("m.gfx");
    ASSERT_TRUE(WriteFile(path, Golden(old)));
    // A folder where the temporary file would go makes the rewrite fail, also for root.
    fs::create_directory(path + ".tmp");
    // The load itself succeeds each time, because the object is already complete in memory. The
    // second round shows that a failed rewrite leaves the file old and the warning in place.
    for (int load = 0; load < 2; ++load) {
        cObj obj(scene.get());
        testing::internal::CaptureStdout();
        ASSERT_EQ(obj.GFXLoad(path.c_str()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), Warning(path));
        ExpectTri(obj, {});
        EXPECT_EQ(ReadFile(path), Golden(old));
    }
}

TEST_F(GfxTest, ReadOnlyFolderLeavesTheOldFile)
{
    TriFields old;
    old.version = 1;
    const std::string path = bundle.Data("m.gfx");
    ASSERT_TRUE(WriteFile(path, Golden(old)));
    // Execute permission stays, since without it the file inside the folder could not be opened at
    // all.
    fs::permissions(bundle.Data(), fs::perms::owner_read | fs::perms::owner_exec);
    // Root can write regardless of the permission bits, so the rewrite would succeed and the
    // checks below would not apply. TearDown still runs after a skip.
    if (access(bundle.Data().c_str(), W_OK) == 0) GTEST_SKIP() << "permissions do not bind this user";
    cObj obj(scene.get());
    testing::internal::CaptureStdout();
    ASSERT_EQ(obj.GFXLoad(path.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), Warning(path));
    EXPECT_EQ(ReadFile(path), Golden(old));
}

TEST_F(GfxTest, DeletedLightmapCoordinatesAreNotWritten)
{
    TriFields lightmap;
    lightmap.lightmap = true;
    cObj obj(scene.get());
    BuildTri(obj, lightmap);
    EXPECT_EQ(Write(obj), Golden(lightmap));
    // After this the flag must be written as 0 and the 48 bytes of coordinates must be gone.
    obj.DeleteExtendedLightmapCoords();
    EXPECT_EQ(obj.subs[0].materials[0].extendedLightmapCoords, nullptr);
    EXPECT_EQ(Write(obj), Golden({}));
}

// Loading pads the count from 0 to 3, so writing the object again stores three zero pairs instead
// of the original empty list.
TEST_F(GfxTest, MissingTextureCoordinatesAreWrittenAsZeros)
{
    TriFields noUVs;
    noUVs.uvs.clear();
    TriFields zeros;
    zeros.uvs.assign(6, 0);
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, Golden(noUVs)), 1);
    EXPECT_EQ(Write(obj), Golden(zeros));
}

// A refused type must be noticed before the object's old contents are released: the same pointer
// and count have to survive the failed load.
TEST_F(GfxTest, NonZeroTypeLeavesTheObjectUntouched)
{
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, Golden({})), 1);
    cSubObj* subs = obj.subs;
    for (uint8_t type : {1, 2, 255}) {
        TriFields typed;
        typed.type = type;
        EXPECT_EQ(Load(obj, Golden(typed), "typed.gfx"), 0);
        EXPECT_EQ(obj.subs, subs);
        EXPECT_EQ(obj.subCount, 1);
    }
}

TEST_F(GfxTest, TruncatedFilesAreRefused)
{
    TriFields lightmap;
    lightmap.lightmap = true;
    TriFields swapped;
    swapped.bigEndian = true;
    swapped.magic[0] = 'M';
    TriFields named;
    named.texName = "wall";
    for (const TriFields& fields : {TriFields{}, lightmap, swapped, named}) {
        const Bytes whole = Golden(fields);
        // Tries each length from 0 up to one byte short of the whole, so a cut inside any field is
        // covered, even in the last colour.
        for (size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE(length);
            cObj obj(scene.get());
            EXPECT_EQ(Load(obj, Bytes(whole.begin(), whole.begin() + static_cast<long>(length))), 0);
            EXPECT_EQ(obj.subCount, 0);
            EXPECT_EQ(obj.subs, nullptr);
            // The kept texture names must go too, which matters for the file named "wall" when it
            // is cut after that name.
            EXPECT_EQ(obj.BaseTextureName(0, 0), nullptr);
        }
    }
}

TEST_F(GfxTest, MalformedCountsAndIndicesAreRefused)
{
    // Negative, slightly too large and huge counts. Setting the flag to 1 makes the reader take
    // the 48 bytes of the three colours for coordinates, which leaves nothing for the colours
    // themselves.
    const struct {
        const char* field;
        int32_t value;
    } counts[] = {{"S", -1}, {"S", 2},   {"S", INT32_MAX}, {"V", -1},  {"V", 4}, {"V", INT32_MAX},
                  {"T", -1}, {"T", 100}, {"T", INT32_MAX}, {"M", -1},  {"M", 2}, {"M", INT32_MAX},
                  {"N", -1}, {"N", 2},   {"N", INT32_MAX}, {"flag", 1}};
    const FileBuilder golden = TriFile({});
    for (const auto& c : counts) {
        SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
        Bytes bytes = golden.bytes;
        Patch(bytes, golden.offsets.at(c.field), c.value);
        cObj obj(scene.get());
        EXPECT_EQ(Load(obj, bytes), 0);
        EXPECT_EQ(obj.subs, nullptr);
    }
    // With three vertices the valid indices are 0 to 2, so 3 is the first one out of range. The
    // loop variable is uint16_t so that Patch overwrites just two bytes.
    for (uint16_t index : {3, 4, 0xFFFF}) {
        for (int corner = 0; corner < 3; ++corner) {
            SCOPED_TRACE("corner " + std::to_string(corner) + " = " + std::to_string(index));
            Bytes bytes = golden.bytes;
            Patch(bytes, golden.offsets.at("index" + std::to_string(corner)), index);
            cObj obj(scene.get());
            EXPECT_EQ(Load(obj, bytes), 0);
            EXPECT_EQ(obj.subs, nullptr);
        }
    }
}

// A count is believed only as far as the file can hold its elements.
TEST_F(GfxTest, AllocationsStayWithinTheFilesSize)
{
    const FileBuilder golden = TriFile({});
    TriFields old;
    old.version = 1;
    const FileBuilder v1 = TriFile(old);
    const struct {
        const FileBuilder& file;
        const char* field;
        int32_t value;
    } cases[] = {{golden, "S", INT32_MAX},  {golden, "V", INT32_MAX},  {golden, "T", INT32_MAX},
                 {golden, "M", INT32_MAX},  {golden, "N", INT32_MAX},  {golden, "S", 0x00FFFFFF},
                 {golden, "V", 0x00FFFFFF}, {golden, "N", 0x00FFFFFF}, {v1, "N", 0x00FFFFFF},
                 {v1, "V", 0x00FFFFFF},     {v1, "T", 0x00FFFFFF},     {golden, "flag", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
        Bytes bytes = c.file.bytes;
        Patch(bytes, c.file.offsets.at(c.field), c.value);
        ASSERT_TRUE(bundle.Write("m.gfx", bytes));
        cObj obj(scene.get());
        // Reset after the file is written and the object is built, so that the maximum belongs to
        // the load.
        largestAllocation = 0;
        EXPECT_EQ(obj.GFXLoad(bundle.Data("m.gfx").c_str()), 0);
        // 0x00FFFFFF vertices of 12 bytes would ask for about 201 MB, which malloc may well grant,
        // so the refusal alone would not reveal it. The bound grows with the file and leaves 8192
        // bytes for small fixed buffers.
        EXPECT_LE(largestAllocation.load(), 16 * bytes.size() + 8192);
    }
}

// The patched number equals the true vertex count when read without reversal, so a check made
// before the bytes are turned round would accept it.
TEST_F(GfxTest, SwappedCountsAreCheckedAfterReversal)
{
    TriFields swapped;
    swapped.bigEndian = true;
    swapped.magic[0] = 'M';
    const FileBuilder golden = TriFile(swapped);
    // 3 stored little-endian reads as 0x03000000 in a swapped file, far beyond its size.
    Bytes bytes = golden.bytes;
    Patch(bytes, golden.offsets.at("V"), int32_t{3});
    cObj obj(scene.get());
    EXPECT_EQ(Load(obj, bytes), 0);
    EXPECT_EQ(obj.subs, nullptr);
}

TEST_F(GfxTest, WriterFailuresReturnZero)
{
    cObj obj(scene.get());
    BuildTri(obj, {});
    // An array, not a literal, because GFXWrite takes a writable path. This one is too short to
    // carry an extension and must come back unchanged.
    char shortPath[] = "ab";
    EXPECT_EQ(obj.GFXWrite(shortPath, GFX_TYPE_MESH), 0);
    EXPECT_STREQ(shortPath, "ab");
    EXPECT_EQ(obj.GFXWrite(nullptr, GFX_TYPE_MESH), 0);
    std::string missing = bundle.Data("no/such/folder/m.gfx");
    EXPECT_EQ(obj.GFXWrite(missing.data(), GFX_TYPE_MESH), 0);
    EXPECT_FALSE(fs::exists(bundle.Data("no")));
}

TEST_F(GfxTest, WriterReplacesTheExtensionInTheCallersBuffer)
{
    cObj obj(scene.get());
    BuildTri(obj, {});
    // Both extensions have three letters, so the change fits in place and the string's length
    // stays right.
    std::string path = bundle.Data("m.3ds");
    ASSERT_EQ(obj.GFXWrite(path.data(), GFX_TYPE_MESH), 1);
    EXPECT_EQ(path, bundle.Data("m.gfx"));
    EXPECT_FALSE(fs::exists(bundle.Data("m.3ds")));
    EXPECT_EQ(ReadFile(bundle.Data("m.gfx")), Golden({}));
}

// A file put in place of the old one would otherwise get default permissions; the mode set here,
// 0640, has to survive the rewrite.
TEST_F(GfxTest, RewriteKeepsTheFilesPermissions)
{
    const std::string path = bundle.Data("m.gfx");
    ASSERT_TRUE(WriteFile(path, Golden({})));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    cObj obj(scene.get());
    ASSERT_EQ(obj.GFXLoad(path.c_str()), 1);
    std::string buffer = path;
    ASSERT_EQ(obj.GFXWrite(buffer.data(), GFX_TYPE_MESH), 1);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(GfxTest, HeaderHelpers)
{
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    cObj obj(scene.get());
    EXPECT_EQ(obj.WriteHeader(file, GFX_TYPE_MESH), 1);
    const Bytes golden = Golden({});
    // Length byte, magic text, version and type: 1 + 34 + 2 = 37 bytes.
    const size_t headerSize = 1 + kMagic.size() + 2;
    // Room for one byte more than expected, so that fread would return a larger number if the
    // header were too long.
    Bytes written(headerSize + 1);
    std::rewind(file);
    EXPECT_EQ(std::fread(written.data(), 1, written.size(), file), headerSize);
    written.resize(headerSize);
    EXPECT_EQ(written, Bytes(golden.begin(), golden.begin() + static_cast<long>(headerSize)));
    std::fclose(file);

    TriFields swapped;
    swapped.bigEndian = true;
    swapped.magic[0] = 'M';
    swapped.version = 1;
    TriFields typed;
    typed.type = 3;
    // ReadHeader passes on a non-zero type such as 3 and leaves the refusal to GFXLoad. The last
    // case ends inside the magic text: the result is 255 and both outputs keep their starting
    // values.
    const struct {
        Bytes bytes;
        unsigned char type;
        bool swapped;
        unsigned char version;
    } cases[] = {{golden, 0, false, 2},
                 {Golden(swapped), 0, true, 1},
                 {Golden(typed), 3, false, 2},
                 {Bytes(golden.begin(), golden.begin() + 20), 255, false, 9}};
    for (const auto& c : cases) {
        FILE* in = std::tmpfile();
        ASSERT_NE(in, nullptr);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), in);
        std::rewind(in);
        bool isSwapped = false;
        // 9 is a value no case stores, so it shows whether ReadHeader wrote to version.
        unsigned char version = 9;
        EXPECT_EQ(obj.ReadHeader(in, isSwapped, version), c.type);
        EXPECT_EQ(isSwapped, c.swapped);
        EXPECT_EQ(version, c.version);
        std::fclose(in);
    }
}

// Load takes a bare name and finds the .gfx file in the data folder. A file cut to half its size
// must fail through this path too and leave the object empty.
TEST_F(GfxTest, LoadFindsTheModelFile)
{
    ASSERT_TRUE(bundle.Write("m.gfx", Golden({})));
    cObj obj(scene.get());
    ASSERT_EQ(obj.Load("m", false), 1);
    ExpectTri(obj, {});
    EXPECT_EQ(obj.cubeMap, 0);

    Bytes broken = Golden({});
    broken.resize(broken.size() / 2);
    ASSERT_TRUE(bundle.Write("b.gfx", broken));
    cObj none(scene.get());
    EXPECT_EQ(none.Load("b", false), 0);
    EXPECT_EQ(none.subCount, 0);
}

}  // namespace
