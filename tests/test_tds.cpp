// The 3DS reader on chunk files built byte by byte: chunk kinds, colour and transparency rules,
// face groups and meshes without them, skipped chunks and malformed files, with the mesh invariants after
// every read; texture names against image files of each format read, on an offscreen context.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cScene.h"
#include "objects/TdsFile.h"
#include "objects/cObj.h"
#include "tests/support/GLSceneTest.h"
#include "tests/support/SceneCounts.h"
#include "tests/support/TempBundle.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the low byte first, whatever the byte order of the host, so U16(0x4D4D) gives 4D 4D and
// U16(0x0130) gives 30 01. Counts and indices wider than 16 bits must be cut by the caller.
Bytes U16(uint16_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

// Four bytes, lowest first, as U16 does for two. U32(129) gives 81 00 00 00, the form each chunk
// length takes.
Bytes U32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Copies the bit pattern of the float rather than converting its value, then lets U32 fix the byte
// order. F32(1) has the bits 0x3F800000 and is written 00 00 80 3F.
Bytes F32(float f)
{
    uint32_t bits;
    // memcpy is the defined way to view a float as an integer; a pointer cast would break the
    // aliasing rules.
    std::memcpy(&bits, &f, sizeof bits);
    return U32(bits);
}

// The terminating NUL is part of the content and so counts in the chunk length: Name("M") is two
// bytes, Name("") is one.
Bytes Name(const std::string& s)
{
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// Joins the parts in order with nothing between them. An empty part adds nothing, which lets a
// test leave a chunk out by passing empty Bytes in its place.
Bytes Cat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A chunk whose length field says `length` whatever its content.
Bytes ChunkLen(uint16_t id, uint32_t length, const std::vector<Bytes>& parts)
{
    return Cat({U16(id), U32(length), Cat(parts)});
}

// The length counts the six header bytes (two for the id, four for the length) as well as the
// content, nested chunks included. Chunk(0x7777, {U16(1)}) is therefore 77 77 08 00 00 00 01 00.
Bytes Chunk(uint16_t id, const std::vector<Bytes>& parts)
{
    return ChunkLen(id, static_cast<uint32_t>(6 + Cat(parts).size()), parts);
}

// Wraps the materials and objects in the two outer containers. Their order is kept, and it
// matters: a face group finds a material defined ahead of it, not one that follows.
Bytes File(const std::vector<Bytes>& meshData)
{
    return Chunk(0x4D4D, {Chunk(0x3D3D, meshData)});
}

// The three colour bytes sit one level down, in an inner chunk whose id is kind, so the whole
// takes 6 + 6 + 3 = 15 bytes.
Bytes Color(uint16_t which, uint8_t r, uint8_t g, uint8_t b, uint16_t kind = 0x0011)
{
    return Chunk(which, {Chunk(kind, {{r, g, b}})});
}

// The percentage is a 16-bit integer in an inner chunk of its own. TransparencyRule also builds
// the outer chunk by hand, to leave the inner one out or to repeat it.
Bytes Percent(uint16_t p)
{
    return Chunk(0xA050, {Chunk(0x0030, {U16(p)})});
}

// The name chunk goes ahead of the others, and the name is what Group refers to. Further chunks
// follow in the order given, so tests can check which of two repeated chunks wins.
Bytes Material(const std::string& name, const std::vector<Bytes>& more = {})
{
    std::vector<Bytes> parts{Chunk(0xA000, {Name(name)})};
    parts.insert(parts.end(), more.begin(), more.end());
    return Chunk(0xAFFF, parts);
}

// Holds the image file name as the modelling file would spell it, extension included. The reader
// derives the bare name from it.
Bytes Texture(const std::string& file)
{
    return Chunk(0xA200, {Chunk(0xA300, {Name(file)})});
}

struct V3 {
    float x, y, z;
};

struct Face {
    uint16_t a, b, c;
};

// A 16-bit count, then twelve bytes for each vertex. The count comes from the list, so it fits the
// content; a test that wants a wrong count builds the 0x4110 chunk by hand.
Bytes Verts(const std::vector<V3>& v)
{
    Bytes out = U16(static_cast<uint16_t>(v.size()));
    for (const V3& p : v) out = Cat({out, F32(p.x), F32(p.y), F32(p.z)});
    return Chunk(0x4110, {out});
}

// Each face takes eight bytes: three vertex indices and a fourth 16-bit word, written as 0. The
// chunks in sub follow the face list inside the same chunk, so the reader must step over exactly 8
// * count bytes to reach them.
Bytes Faces(const std::vector<Face>& f, const std::vector<Bytes>& sub = {})
{
    Bytes out = U16(static_cast<uint16_t>(f.size()));
    for (const Face& t : f) out = Cat({out, U16(t.a), U16(t.b), U16(t.c), U16(0)});
    return Chunk(0x4120, {out, Cat(sub)});
}

// Lists face numbers, not vertex indices, under a material name. It may be nested in Faces or
// stand beside it in the mesh; the tests use both places.
Bytes Group(const std::string& material, const std::vector<uint16_t>& faces)
{
    Bytes out = Cat({Name(material), U16(static_cast<uint16_t>(faces.size()))});
    for (uint16_t f : faces) out = Cat({out, U16(f)});
    return Chunk(0x4130, {out});
}

// A 16-bit count and eight bytes for each pair. The count is independent of the vertex count, so a
// list can be shorter or longer than the vertices.
Bytes UVs(const std::vector<std::pair<float, float>>& uv)
{
    Bytes out = U16(static_cast<uint16_t>(uv.size()));
    for (const auto& [u, v] : uv) out = Cat({out, F32(u), F32(v)});
    return Chunk(0x4140, {out});
}

Bytes Mesh(const std::vector<Bytes>& parts)
{
    return Chunk(0x4100, parts);
}

// The name is not a chunk but bare text ahead of the first sub-chunk. A reader that miscounts its
// length loses its place for everything after it in the object.
Bytes Object(const std::string& name, const std::vector<Bytes>& meshes)
{
    return Chunk(0x4000, {Name(name), Cat(meshes)});
}

// Counter-clockwise seen from +z, so the face normal and the three vertex normals are (0, 0, 1),
// which WorkedFixtureLoadsItsTriangle checks.
const std::vector<V3> kTriangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// A strip of n vertices in the z = 0 plane and n - 2 faces over them.
std::vector<V3> StripVerts(int n)
{
    std::vector<V3> v;
    // Vertices alternate between y = 0 and y = 1 and x moves on at each second one: n = 5 gives
    // (0,0), (0,1), (1,0), (1,1), (2,0).
    for (int i = 0; i < n; ++i) v.push_back({static_cast<float>(i / 2), static_cast<float>(i % 2), 0});
    return v;
}

std::vector<Face> StripFaces(int n)
{
    std::vector<Face> f;
    // Odd faces swap their first two corners so that all faces wind the same way. For n = 5 the
    // faces are 0 1 2, then 2 1 3, then 2 3 4. With fewer than three vertices there are none.
    for (int i = 0; i + 2 < n; ++i)
        f.push_back(i % 2 ? Face{uint16_t(i + 1), uint16_t(i), uint16_t(i + 2)}
                          : Face{uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    return f;
}

// The material "M" in red and one triangle mesh "Box" whose face lies in the group "M".
Bytes WorkedFixture()
{
    return File({Material("M", {Color(0xA020, 255, 0, 0)}),
                 Object("Box", {Mesh({Verts(kTriangle), Faces({{0, 1, 2}}, {Group("M", {0})})})})});
}

// Runs the reader without a window or GL context, so texture handles stay 0 and the tests look at
// geometry, colours and names. Each test gets a folder of its own for the files it writes.
class TdsTest : public ::testing::Test {
protected:
    void SetUp() override { scene = std::make_unique<cScene>(nullptr, nullptr, bundle.App().c_str()); }

    // Successive writes under the default name replace one another, so a test can load many files
    // but should not expect an earlier one to be still there. EXPECT rather than ASSERT, because
    // ASSERT needs a void function.
    std::string Write(const Bytes& bytes, const char* name = "m.3ds")
    {
        EXPECT_TRUE(bundle.Write(name, bytes));
        return bundle.Data(name);
    }

    // TDSLoad of the bytes; after a successful read the arrays must satisfy what drawing relies on.
    int Load(cObj& obj, const Bytes& bytes)
    {
        const int result = obj.TDSLoad(Write(bytes).c_str());
        // A refused file has no arrays to check; such results go through ExpectRefused instead.
        if (result) ExpectInvariants(obj);
        return result;
    }

    static void ExpectInvariants(const cObj& obj)
    {
        EXPECT_TRUE(obj.GeometryConsistent());
        for (int s = 0; s < obj.subCount; ++s) {
            const cSubObj& sub = obj.subs[s];
            // A vertex index is used for positions and texture coordinates alike, so there must be
            // at least one pair for each vertex. More are allowed, which is why this is not an
            // equality.
            EXPECT_GE(sub.uvCount, sub.vertexCount) << "sub-object " << s;
            if (sub.vertexCount > 0) {
                EXPECT_NE(sub.normals, nullptr);
            }
            // A material that ended up with no triangle must have been left out, not kept with a
            // count of 0.
            for (int m = 0; m < sub.materialCount; ++m) EXPECT_GT(sub.materials[m].triCount, 0);
        }
    }

    // Declared ahead of scene, since SetUp takes the scene's path from it, and destroyed after it,
    // since members go in reverse order.
    TempBundle bundle{"tds"};
    std::unique_ptr<cScene> scene;
};

// The label tells table-driven tests apart in the output. EXPECT_FLOAT_EQ allows a few units in
// the last place, which values such as 51 / 255 against 0.2 need.
void ExpectColor(const cColor& c, float r, float g, float b, float a, const std::string& what)
{
    EXPECT_FLOAT_EQ(c.red, r) << what;
    EXPECT_FLOAT_EQ(c.green, g) << what;
    EXPECT_FLOAT_EQ(c.blue, b) << what;
    EXPECT_FLOAT_EQ(c.alpha, a) << what;
}

std::vector<uint16_t> Triangles(const cMat& mat)
{
    // triCount counts triangles, so the range is three times as long. The braces pick the
    // iterator-pair constructor, because pointers cannot become uint16_t elements.
    return {mat.triangles, mat.triangles + 3 * mat.triCount};
}

TEST_F(TdsTest, WorkedFixtureLoadsItsTriangle)
{
    const Bytes file = WorkedFixture();
    // Guards the builders themselves: material 29 bytes, vertices 44, faces with their group 28,
    // so mesh 78 and object 88; with the two outer headers 6 + 6 + 29 + 88 = 129.
    EXPECT_EQ(file.size(), 129u);
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, file), 1);
    ASSERT_EQ(obj.subCount, 1);
    const cSubObj& sub = obj.subs[0];
    EXPECT_STREQ(sub.subName, "Box");
    ASSERT_EQ(sub.vertexCount, 3);
    for (int v = 0; v < 3; ++v) {
        EXPECT_FLOAT_EQ(sub.vertices[v].x, kTriangle[v].x);
        EXPECT_FLOAT_EQ(sub.vertices[v].y, kTriangle[v].y);
        EXPECT_FLOAT_EQ(sub.vertices[v].z, kTriangle[v].z);
        EXPECT_FLOAT_EQ(sub.normals[v].z, 1) << "vertex normal " << v;
    }
    // The file has no texture-coordinate list, yet three pairs of zeros are expected, one for each
    // vertex.
    ASSERT_EQ(sub.uvCount, 3);
    for (int v = 0; v < 3; ++v) EXPECT_TRUE(sub.uvs[v].u == 0 && sub.uvs[v].v == 0);
    EXPECT_EQ(sub.visible, 0);
    EXPECT_EQ(sub.blendMode, 0);
    ASSERT_EQ(sub.materialCount, 1);
    const cMat& mat = sub.materials[0];
    EXPECT_EQ(Triangles(mat), (std::vector<uint16_t>{0, 1, 2}));
    ExpectColor(mat.diffuse, 1, 0, 0, 1, "diffuse");
    // Only the diffuse colour was given. The others come out black, with the same alpha of 1.
    ExpectColor(mat.ambient, 0, 0, 0, 1, "ambient");
    ExpectColor(mat.specular, 0, 0, 0, 1, "specular");
    EXPECT_FLOAT_EQ(mat.faceNormals[0].z, 1);
    EXPECT_EQ(mat.shininess[0], 0);
    EXPECT_EQ(mat.texBase, 0);
    EXPECT_FALSE(mat.isTransparent);
    // The reader must leave these unset at load time, not filled with stale pointers.
    EXPECT_EQ(mat.tangents, nullptr);
    EXPECT_EQ(mat.extendedLightmapCoords, nullptr);
    EXPECT_EQ(mat.shadowCache, nullptr);
    EXPECT_FALSE(obj.hasTransparency);
}

// One mesh whose single face uses the first material given.
Bytes WithMaterials(const std::vector<Bytes>& materials, const std::string& used = "A")
{
    // The materials go ahead of the object so that its group can find them. When used matches none
    // of them the mesh loads with no material, which ReaderStateDoesNotCarryOver relies on.
    std::vector<Bytes> parts = materials;
    parts.push_back(Object("o", {Mesh({Verts(kTriangle), Faces({{0, 1, 2}}, {Group(used, {0})})})}));
    return File(parts);
}

// Expected colours are for material "A", whatever other materials the file holds; alpha and
// ambient are the same for all cases and are checked in the loop.
struct ColourCase {
    const char* what;
    std::vector<Bytes> materials;
    float diffuse[3];
    float specular[3];
};

TEST_F(TdsTest, ColourRule)
{
    // A missing diffuse colour becomes white. A black one becomes white only if no diffuse or
    // specular colour in the whole file is non-black: with B's specular of (0, 51, 0) present, A
    // stays black. An ambient colour does not count, so a white ambient beside a black diffuse
    // still gives white. Where byte colours repeat within one chunk, the last one wins; where
    // material names repeat, the first one does.
    const ColourCase cases[] = {
        {"no colour chunks at all", {Material("A")}, {1, 1, 1}, {0, 0, 0}},
        {"only black colours", {Material("A", {Color(0xA020, 0, 0, 0), Color(0xA030, 0, 0, 0)})}, {1, 1, 1}, {0, 0, 0}},
        {"a non-black colour elsewhere keeps black",
         {Material("A", {Color(0xA020, 0, 0, 0)}), Material("B", {Color(0xA030, 0, 51, 0)})},
         {0, 0, 0},
         {0, 0, 0}},
        {"specular read as given", {Material("A", {Color(0xA030, 0, 0, 255)})}, {1, 1, 1}, {0, 0, 1}},
        {"0x0012 after 0x0011 wins",
         {Material("A", {Chunk(0xA020, {Chunk(0x0011, {{255, 0, 0}}), Chunk(0x0012, {{0, 255, 0}})})})},
         {0, 1, 0},
         {0, 0, 0}},
        {"0x0011 after 0x0012 wins",
         {Material("A", {Chunk(0xA020, {Chunk(0x0012, {{0, 255, 0}}), Chunk(0x0011, {{255, 0, 0}})})})},
         {1, 0, 0},
         {0, 0, 0}},
        {"float colour chunk is skipped",
         {Material("A", {Chunk(0xA020, {Chunk(0x0010, {F32(0), F32(1), F32(0)}), Chunk(0x0011, {{0, 0, 255}})})})},
         {0, 0, 1},
         {0, 0, 0}},
        {"ambient colour is never read",
         {Material("A", {Color(0xA010, 255, 255, 255), Color(0xA020, 0, 0, 0)})},
         {1, 1, 1},
         {0, 0, 0}},
        {"the first of two materials of one name",
         {Material("A", {Color(0xA020, 255, 0, 0)}), Material("A", {Color(0xA020, 0, 255, 0)})},
         {1, 0, 0},
         {0, 0, 0}},
        {"colour bytes divided by 255", {Material("A", {Color(0xA020, 51, 102, 255)})}, {0.2f, 0.4f, 1}, {0, 0, 0}},
    };
    for (const ColourCase& c : cases) {
        cObj obj(scene.get());
        ASSERT_EQ(Load(obj, WithMaterials(c.materials)), 1) << c.what;
        ASSERT_EQ(obj.subs[0].materialCount, 1) << c.what;
        const cMat& mat = obj.subs[0].materials[0];
        ExpectColor(mat.diffuse, c.diffuse[0], c.diffuse[1], c.diffuse[2], 1, c.what);
        ExpectColor(mat.specular, c.specular[0], c.specular[1], c.specular[2], 1, c.what);
        ExpectColor(mat.ambient, 0, 0, 0, 1, c.what);
    }
}

// The chunks are those put into the material ahead of its colour; alpha is the value expected in
// all three of its colours.
struct AlphaCase {
    const char* what;
    std::vector<Bytes> chunks;
    float alpha;
};

TEST_F(TdsTest, TransparencyRule)
{
    // The percentage divided by 100 becomes the alpha directly: 40 gives 0.4 and 70 gives 0.7.
    // Zero is the exception and gives 1, not 0. A transparency chunk that yields no integer
    // percentage gives 0.1, which differs from having no such chunk at all, where alpha is 1.
    const AlphaCase cases[] = {
        {"no transparency chunk", {}, 1.0f},
        {"percentage 0", {Percent(0)}, 1.0f},
        {"percentage 40", {Percent(40)}, 0.4f},
        {"percentage 100", {Percent(100)}, 1.0f},
        {"chunk without percentage", {Chunk(0xA050, {})}, 0.1f},
        {"chunk with only a float percentage", {Chunk(0xA050, {Chunk(0x0031, {F32(50)})})}, 0.1f},
        {"later percentage wins", {Chunk(0xA050, {Chunk(0x0030, {U16(40)}), Chunk(0x0030, {U16(70)})})}, 0.7f},
    };
    for (const AlphaCase& c : cases) {
        std::vector<Bytes> chunks = c.chunks;
        // A non-black colour is added so that the black-file rule stays out of these cases, and it
        // comes last to show that reading a colour does not reset the alpha.
        chunks.push_back(Color(0xA020, 255, 255, 0));
        cObj obj(scene.get());
        ASSERT_EQ(Load(obj, WithMaterials({Material("A", chunks)})), 1) << c.what;
        const cMat& mat = obj.subs[0].materials[0];
        EXPECT_FLOAT_EQ(mat.diffuse.alpha, c.alpha) << c.what;
        EXPECT_FLOAT_EQ(mat.ambient.alpha, c.alpha) << c.what;
        EXPECT_FLOAT_EQ(mat.specular.alpha, c.alpha) << c.what;
        // Alpha from the percentage does not mark the material transparent. That flag follows the
        // image's channels, as ImageAsWrittenKeepsTheBareNamesCompanionsAndItsAlpha shows.
        EXPECT_FALSE(mat.isTransparent) << c.what;
        EXPECT_FALSE(obj.hasTransparency) << c.what;
    }
}

struct GroupCase {
    const char* what;
    std::vector<Bytes> meshParts;                  // after ten strip faces over twelve vertices
    std::vector<std::vector<uint16_t>> triangles;  // per material
};

TEST_F(TdsTest, FaceGroups)
{
    const std::vector<Face> strip = StripFaces(12);
    // Turns a face number into its three vertex indices, so the expected lists follow from the
    // strip: tri(1) is 2, 1, 3.
    auto tri = [&](int f) { return std::vector<uint16_t>{strip[f].a, strip[f].b, strip[f].c}; };
    auto cat = [](std::vector<std::vector<uint16_t>> parts) {
        std::vector<uint16_t> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Ten faces means valid numbers 0 to 9, so 10 and 65535 are dropped while 0 and 4 from the
    // same group survive. Triangles keep the order of the group's list, not of the faces, and
    // materials keep the order of the groups, not of their definitions. A group with no usable
    // face or no known material produces no material.
    const GroupCase cases[] = {
        {"six of ten faces, in list order",
         {Group("A", {5, 0, 9, 2, 3, 7})},
         {cat({tri(5), tri(0), tri(9), tri(2), tri(3), tri(7)})}},
        {"two groups, group order", {Group("B", {1}), Group("A", {0, 2})}, {tri(1), cat({tri(0), tri(2)})}},
        {"material defined later is not found", {Group("Later", {0, 1})}, {}},
        {"unknown material", {Group("Nope", {0, 1})}, {}},
        {"empty group", {Group("A", {})}, {}},
        {"face index beyond the faces dropped", {Group("A", {0, 10, 65535, 4})}, {cat({tri(0), tri(4)})}},
        {"only bad face indices", {Group("A", {10, 11})}, {}},
        {"usable group beside an unknown one", {Group("X", {0}), Group("A", {3})}, {tri(3)}},
    };
    for (const GroupCase& c : cases) {
        std::vector<Bytes> parts{Verts(StripVerts(12)), Faces(strip)};
        parts.insert(parts.end(), c.meshParts.begin(), c.meshParts.end());
        // "Later" follows the object that names it. The reader resolves a name against the
        // materials read so far, so that group finds nothing.
        const Bytes file = File({Material("A"), Material("B"), Object("strip", {Mesh(parts)}), Material("Later")});
        cObj obj(scene.get());
        ASSERT_EQ(Load(obj, file), 1) << c.what;
        ASSERT_EQ(obj.subCount, 1) << c.what;
        const cSubObj& sub = obj.subs[0];
        EXPECT_EQ(sub.vertexCount, 12) << c.what;
        // Must stop the test on a mismatch, because the loop below indexes c.triangles by the
        // sub-object's own count.
        ASSERT_EQ(sub.materialCount, static_cast<int>(c.triangles.size())) << c.what;
        for (int m = 0; m < sub.materialCount; ++m) {
            EXPECT_EQ(Triangles(sub.materials[m]), c.triangles[m]) << c.what << ", material " << m;
            EXPECT_EQ(sub.materials[m].triCount * 3, static_cast<int>(c.triangles[m].size())) << c.what;
        }
    }
}

// Three vertices allow indices 0 to 2. Face 1 has one index too high and face 2 has three; both
// are dropped whole, while faces 0 and 3 remain in order. The group's numbers still refer to the
// list as written, so dropping a face must not shift the ones after it.
TEST_F(TdsTest, FacesBeyondTheVerticesAreDropped)
{
    const Bytes file =
        File({Material("A"), Object("o", {Mesh({Verts(kTriangle), Faces({{0, 1, 2}, {0, 1, 3}, {3, 4, 5}, {2, 1, 0}},
                                                                        {Group("A", {0, 1, 2, 3})})})})});
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, file), 1);
    ASSERT_EQ(obj.subs[0].materialCount, 1);
    EXPECT_EQ(Triangles(obj.subs[0].materials[0]), (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
}

// Here the group is a sibling of the face chunk instead of its child, and the result must be the
// same.
TEST_F(TdsTest, GroupDirectlyInsideTheMesh)
{
    const Bytes file =
        File({Material("A"), Object("o", {Mesh({Verts(kTriangle), Faces({{0, 1, 2}}), Group("A", {0})})})});
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, file), 1);
    ASSERT_EQ(obj.subs[0].materialCount, 1);
    EXPECT_EQ(Triangles(obj.subs[0].materials[0]), (std::vector<uint16_t>{0, 1, 2}));
}

struct DefaultCase {
    const char* what;
    std::vector<Bytes> meshParts;
    std::vector<uint16_t> triangles;  // of the one material; none when empty
};

// A mesh without any face-material record draws its faces in one material of the default colours; a mesh
// with records keeps only the faces they list with a known material.
TEST_F(TdsTest, MeshWithoutFaceMaterialRecordsUsesTheDefaultColours)
{
    const std::vector<Face> strip = StripFaces(5);
    // What counts is whether a record exists, not whether it was usable: an unknown name or an
    // empty list still switches the default material off and leaves the mesh with none. The
    // default also needs at least one valid face, so a mesh whose faces all point beyond its
    // vertices gets no material either.
    const DefaultCase cases[] = {
        {"every face, in order", {Verts(StripVerts(5)), Faces(strip)}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {"faces beyond the vertices dropped",
         {Verts(kTriangle), Faces({{0, 1, 2}, {0, 1, 9}, {2, 1, 0}})},
         {0, 1, 2, 2, 1, 0}},
        {"no faces", {Verts(kTriangle)}, {}},
        {"no face beyond the vertices", {Verts(kTriangle), Faces({{3, 4, 5}})}, {}},
        {"a record naming no material", {Verts(StripVerts(5)), Faces(strip, {Group("Nope", {0, 1, 2})})}, {}},
        {"an empty record", {Verts(StripVerts(5)), Faces(strip, {Group("A", {})})}, {}},
    };
    // The default colours must not depend on the file. Neither a red and blue material nor a black
    // one, which brings in the black-file rule, may change them.
    for (const bool coloured : {true, false}) {
        const Bytes red = Material("A", {Color(0xA020, 255, 0, 0), Color(0xA030, 0, 0, 255)});
        const Bytes black = Material("A", {Color(0xA020, 0, 0, 0)});
        for (const DefaultCase& c : cases) {
            const std::string what = std::string(c.what) + (coloured ? ", coloured file" : ", black file");
            cObj obj(scene.get());
            ASSERT_EQ(Load(obj, File({coloured ? red : black, Object("o", {Mesh(c.meshParts)})})), 1) << what;
            ASSERT_EQ(obj.subCount, 1) << what;
            const cSubObj& sub = obj.subs[0];
            ASSERT_EQ(sub.materialCount, c.triangles.empty() ? 0 : 1) << what;
            // With no material there is no materials[0] to read.
            if (c.triangles.empty()) continue;
            const cMat& mat = sub.materials[0];
            EXPECT_EQ(Triangles(mat), c.triangles) << what;
            ExpectColor(mat.diffuse, 1, 1, 1, 1, what + ", diffuse");
            ExpectColor(mat.ambient, 0, 0, 0, 1, what + ", ambient");
            ExpectColor(mat.specular, 0, 0, 0, 1, what + ", specular");
            EXPECT_EQ(mat.texBase, 0) << what;
            EXPECT_FALSE(mat.isTransparent) << what;
            EXPECT_EQ(obj.BaseTextureName(0, 0), nullptr) << what;
        }
    }
}

// The choice between records and the default is made for each mesh separately: the first mesh's
// record must not stop the second, in the same object, from getting the default material.
TEST_F(TdsTest, MeshesWithAndWithoutRecordsSideBySide)
{
    const Bytes file = File({Material("A", {Color(0xA020, 0, 255, 0)}),
                             Object("o", {Mesh({Verts(kTriangle), Faces({{0, 1, 2}}, {Group("A", {0})})}),
                                          Mesh({Verts(kTriangle), Faces({{2, 1, 0}})})})});
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, file), 1);
    ASSERT_EQ(obj.subCount, 2);
    ASSERT_EQ(obj.subs[0].materialCount, 1);
    ASSERT_EQ(obj.subs[1].materialCount, 1);
    ExpectColor(obj.subs[0].materials[0].diffuse, 0, 1, 0, 1, "the mesh's own material");
    ExpectColor(obj.subs[1].materials[0].diffuse, 1, 1, 1, 1, "the default material");
    EXPECT_EQ(Triangles(obj.subs[1].materials[0]), (std::vector<uint16_t>{2, 1, 0}));
}

// The fourteen characters of the name are cut to seven. Both meshes carry the object's name, so a
// name does not identify a sub-object; their differing vertex counts show that they stay separate
// and in file order.
TEST_F(TdsTest, TwoMeshesInOneObjectShareTheCutName)
{
    const Bytes file =
        File({Material("A"), Object("LongObjectName", {Mesh({Verts(kTriangle)}), Mesh({Verts(StripVerts(4))})})});
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, file), 1);
    ASSERT_EQ(obj.subCount, 2);
    EXPECT_STREQ(obj.subs[0].subName, "LongObj");
    EXPECT_STREQ(obj.subs[1].subName, "LongObj");
    EXPECT_EQ(obj.subs[0].vertexCount, 3);
    EXPECT_EQ(obj.subs[1].vertexCount, 4);
}

// Mesh i has 3 + i vertices and i + 1 faces, and its group lists its last face, number i. No two
// meshes therefore expect the same triangle, and a group attached to the wrong mesh would show, as
// would links lost while the number of meshes grows to 40.
TEST_F(TdsTest, ManyMeshesKeepTheirOwnGroups)
{
    std::vector<Bytes> meshes;
    for (int i = 0; i < 40; ++i)
        meshes.push_back(Mesh({Verts(StripVerts(3 + i)), Faces(StripFaces(3 + i), {Group("A", {uint16_t(i)})})}));
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, File({Material("A"), Object("o", meshes)})), 1);
    ASSERT_EQ(obj.subCount, 40);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(obj.subs[i].materialCount, 1) << i;
        const Face f = StripFaces(3 + i)[i];
        EXPECT_EQ(Triangles(obj.subs[i].materials[0]), (std::vector<uint16_t>{f.a, f.b, f.c})) << i;
    }
}

struct NameCase {
    std::string objectName;
    const char* subName;
};

// A name is shortened when stored, but the reader must still consume all of it up to the NUL. The
// mesh that follows proves it: were the rest of a 300-character name left unread, its bytes would
// be taken for a chunk header.
TEST_F(TdsTest, ObjectNamesAreCutAndTheWalkStaysInStep)
{
    const NameCase cases[] = {
        {"", ""},
        {"ABCDEFG", "ABCDEFG"},
        {"ABCDEFGHIJKLMNO", "ABCDEFG"},       // 15 characters: kept whole in the record
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFG"},  // longer than the record holds
        {std::string(300, 'x'), "xxxxxxx"},
    };
    for (const NameCase& c : cases) {
        const Bytes file = File(
            {Material("A"), Object(c.objectName, {Mesh({Verts(kTriangle), Faces({{0, 1, 2}}, {Group("A", {0})})})})});
        cObj obj(scene.get());
        ASSERT_EQ(Load(obj, file), 1) << c.objectName;
        ASSERT_EQ(obj.subCount, 1) << c.objectName;
        EXPECT_STREQ(obj.subs[0].subName, c.subName);
        EXPECT_EQ(obj.subs[0].vertexCount, 3) << c.objectName;
        EXPECT_EQ(obj.subs[0].materialCount, 1) << c.objectName;
    }
}

// Definition and reference carry the same 120 characters, so however much of a name is kept, both
// sides must be treated alike for the lookup to succeed. The green diffuse shows that the material
// was really found.
TEST_F(TdsTest, OverlongMaterialNamesStillMatch)
{
    const std::string name(120, 'm');
    const Bytes file = File({Material(name, {Color(0xA020, 0, 255, 0)}),
                             Object("o", {Mesh({Verts(kTriangle), Faces({{0, 1, 2}}, {Group(name, {0})})})})});
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, file), 1);
    ASSERT_EQ(obj.subs[0].materialCount, 1);
    ExpectColor(obj.subs[0].materials[0].diffuse, 0, 1, 0, 1, "diffuse");
}

// A file without meshes is a success with an empty object, so callers cannot take a result of 1 to
// mean that subs is usable.
TEST_F(TdsTest, MaterialsWithoutMeshesLoadEmpty)
{
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, File({Material("A", {Color(0xA020, 9, 9, 9)}), Material("B")})), 1);
    EXPECT_EQ(obj.subCount, 0);
    EXPECT_EQ(obj.subs, nullptr);
}

struct UvCase {
    const char* what;
    std::vector<Bytes> uvChunks;
    int uvCount;
    std::vector<std::pair<float, float>> expected;  // the first ones; the rest must be 0
};

// The count is the larger of the list length and the vertex count. One pair for three vertices
// leaves two pairs of zeros, while four pairs for three vertices stay four. After a second list of
// one pair, entries 1 and 2 must be 0, not the values 2 and 3 of the first list.
TEST_F(TdsTest, TextureCoordinates)
{
    const UvCase cases[] = {
        {"none", {}, 3, {}},
        {"one per vertex", {UVs({{0.5f, 1}, {1, 0.25f}, {0, 0.75f}})}, 3, {{0.5f, 1}, {1, 0.25f}, {0, 0.75f}}},
        {"fewer than vertices are padded", {UVs({{0.5f, 1}})}, 3, {{0.5f, 1}}},
        {"more than vertices are kept", {UVs({{1, 1}, {2, 2}, {3, 3}, {4, 4}})}, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"empty list", {UVs({})}, 3, {}},
        {"a second list replaces the first", {UVs({{1, 1}, {2, 2}, {3, 3}}), UVs({{7, 7}})}, 3, {{7, 7}}},
    };
    for (const UvCase& c : cases) {
        std::vector<Bytes> parts{Verts(kTriangle)};
        parts.insert(parts.end(), c.uvChunks.begin(), c.uvChunks.end());
        cObj obj(scene.get());
        ASSERT_EQ(Load(obj, File({Object("o", {Mesh(parts)})})), 1) << c.what;
        const cSubObj& sub = obj.subs[0];
        ASSERT_EQ(sub.uvCount, c.uvCount) << c.what;
        for (int i = 0; i < sub.uvCount; ++i) {
            const auto want = i < static_cast<int>(c.expected.size()) ? c.expected[i] : std::pair<float, float>{0, 0};
            EXPECT_FLOAT_EQ(sub.uvs[i].u, want.first) << c.what << " " << i;
            EXPECT_FLOAT_EQ(sub.uvs[i].v, want.second) << c.what << " " << i;
        }
    }
}

// Loads a file into a fresh object and gives a comparable digest of everything the reader fills.
struct Digest {
    std::vector<float> floats;
    std::vector<int> ints;
    bool operator==(const Digest&) const = default;
};

Digest DigestOf(const cObj& obj)
{
    Digest d;
    d.ints.push_back(obj.subCount);
    for (int s = 0; s < obj.subCount; ++s) {
        const cSubObj& sub = obj.subs[s];
        d.ints.insert(d.ints.end(), {sub.vertexCount, sub.uvCount, sub.materialCount});
        // Takes the whole array, including what lies after the NUL, so leftover bytes there would
        // count as a difference.
        d.ints.insert(d.ints.end(), sub.subName, sub.subName + sizeof sub.subName);
        for (int v = 0; v < sub.vertexCount; ++v)
            d.floats.insert(d.floats.end(), {sub.vertices[v].x, sub.vertices[v].y, sub.vertices[v].z});
        for (int v = 0; v < sub.uvCount; ++v) d.floats.insert(d.floats.end(), {sub.uvs[v].u, sub.uvs[v].v});
        for (int m = 0; m < sub.materialCount; ++m) {
            const cMat& mat = sub.materials[m];
            d.ints.push_back(mat.triCount);
            d.ints.insert(d.ints.end(), mat.triangles, mat.triangles + 3 * mat.triCount);
            for (const cColor& c : {mat.ambient, mat.diffuse, mat.specular})
                d.floats.insert(d.floats.end(), {c.red, c.green, c.blue, c.alpha});
            // Records only whether a texture name exists, not its text. That is enough to notice a
            // name picked up from a chunk that should be ignored.
            d.ints.insert(d.ints.end(), {mat.texBase, mat.isTransparent, obj.BaseTextureName(s, m) != nullptr});
        }
    }
    return d;
}

TEST_F(TdsTest, SkippedAndIgnoredChunksChangeNothing)
{
    // Builds the same model twice, with or without the extra chunks. Lengths are worked out from
    // the content at each level, so both files are well formed.
    auto build = [](bool extras) {
        // Without extras the chunk becomes empty Bytes, which Cat drops.
        auto x = [extras](Bytes b) { return extras ? b : Bytes{}; };
        // Five content bytes cannot be parsed as a chunk header, so the reader must skip an
        // unknown chunk by its length instead of looking inside.
        const Bytes unknown = Chunk(0x7777, {{1, 2, 3, 4, 5}});
        return Chunk(
            0x4D4D,
            {x(Chunk(0x0002, {U32(3)})),  // file version
             Chunk(0x3D3D, {x(Chunk(0x3D3E, {U32(3)})), x(Chunk(0x0100, {F32(1)})),
                            Material("A", {x(Color(0xA010, 9, 9, 9)), Color(0xA020, 255, 128, 0), x(Chunk(0xA081, {})),
                                           x(Chunk(0xA084, {Chunk(0x0030, {U16(50)})})), x(unknown),
                                           x(Chunk(0xA200, {Chunk(0x0030, {U16(100)}), unknown})),
                                           x(Chunk(0xA230, {Chunk(0xA300, {Name("BUMP.JPG")})}))}),
                            x(Object("light", {Chunk(0x4600, {F32(0), F32(0), F32(0)})})),
                            Object("o", {x(Chunk(0x4700, {F32(1)})),
                                         Mesh({x(Chunk(0x4111, {U16(0)})), Verts(kTriangle),
                                               Faces({{0, 1, 2}}, {Group("A", {0}), x(Chunk(0x4150, {U32(1)}))}),
                                               x(Chunk(0x4160, std::vector<Bytes>(12, F32(2)))), x(unknown)})}),
                            x(unknown)}),
             x(Chunk(0xB000, {Chunk(0xB002, {U16(1)})}))});
    };
    cObj plain(scene.get());
    cObj extended(scene.get());
    ASSERT_EQ(Load(plain, build(false)), 1);
    ASSERT_EQ(Load(extended, build(true)), 1);
    EXPECT_EQ(DigestOf(plain), DigestOf(extended));
    EXPECT_EQ(extended.subCount, 1);
}

// The name is cut at the first full stop, not the last, so "WALL.V2.JPG" becomes "WALL". If
// nothing is left, as with ".JPG", the material has no texture name at all rather than an empty
// one. The name is kept even though no image could be loaded.
TEST_F(TdsTest, TextureNamesLoseTheirExtension)
{
    struct Case {
        const char* fileName;
        const char* base;  // null: no texture name reaches the material
    } cases[] = {
        {"WALL.V2.JPG", "WALL"},
        {"wall", "wall"},
        {".JPG", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        cObj obj(scene.get());
        ASSERT_EQ(Load(obj, WithMaterials({Material("A", {Texture(c.fileName)})})), 1) << c.fileName;
        const char* base = obj.BaseTextureName(0, 0);
        if (c.base) {
            ASSERT_NE(base, nullptr) << c.fileName;
            EXPECT_STREQ(base, c.base);
        } else {
            EXPECT_EQ(base, nullptr) << c.fileName;
        }
        EXPECT_EQ(obj.subs[0].materials[0].texBase, 0) << "no GL context, no texture";
    }
}

// A name of 94 characters is dropped, not shortened, since a shortened one could name another
// image. The load still succeeds, and the colour placed after the texture chunk shows that the
// reader went on from the right place.
TEST_F(TdsTest, OverlongTextureNameLoadsNothing)
{
    const Bytes file = WithMaterials({Material("A", {Texture(std::string(90, 'T') + ".JPG"), Color(0xA020, 1, 2, 3)})});
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, file), 1);
    EXPECT_EQ(obj.BaseTextureName(0, 0), nullptr);
    ExpectColor(obj.subs[0].materials[0].diffuse, 1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1, "walk stayed in step");
}

// Three loads in one process, each of which would give another result if the reader kept its
// materials or its note of having seen a colour. The first also shows that a material without a
// diffuse colour is white even when the file has others.
TEST_F(TdsTest, ReaderStateDoesNotCarryOver)
{
    cObj first(scene.get());
    ASSERT_EQ(Load(first, WithMaterials({Material("A", {Color(0xA020, 0, 0, 255)}), Material("B")}, "B")), 1);
    ExpectColor(first.subs[0].materials[0].diffuse, 1, 1, 1, 1, "B has no colour of its own");

    // A colour seen in the previous file does not stop the black-file rule in this one.
    cObj second(scene.get());
    ASSERT_EQ(Load(second, WithMaterials({Material("A", {Color(0xA020, 0, 0, 0)})})), 1);
    ExpectColor(second.subs[0].materials[0].diffuse, 1, 1, 1, 1, "second file");

    // Materials of the previous file are not found by this one's groups.
    cObj third(scene.get());
    ASSERT_EQ(Load(third, WithMaterials({}, "A")), 1);
    EXPECT_EQ(third.subs[0].materialCount, 0);
}

// Holds for each failed load: the result is 0 and the object is left empty, with nothing half
// read. The object comes by reference, so its state is looked at after the load in the same call
// has finished.
void ExpectRefused(cObj& obj, int result, const std::string& what)
{
    EXPECT_EQ(result, 0) << what;
    EXPECT_EQ(obj.subCount, 0) << what;
    EXPECT_EQ(obj.subs, nullptr) << what;
}

struct BadCase {
    const char* what;
    Bytes file;
};

// One fault for each file, placed among valid chunks where possible, so that a refusal comes from
// that fault. No partial result is accepted, even where a whole mesh precedes the damage.
TEST_F(TdsTest, MalformedFilesAreRefused)
{
    const Bytes mesh = Object("o", {Mesh({Verts(kTriangle), Faces({{0, 1, 2}}, {Group("A", {0})})})});
    // A length below the 6 header bytes is refused; with 0 the walk would never move on. A child
    // must end within its parent, and the top chunk within the file. A count must fit its own
    // chunk, as with 1000 vertices where there is room for one. Text needs its NUL before the
    // chunk ends. Inside a container, leftover bytes too few for a header are an error.
    const BadCase cases[] = {
        {"empty file", {}},
        {"first chunk not 0x4D4D", Chunk(0x3D3D, {Material("A"), mesh})},
        {"unknown chunk of length 0", File({Material("A"), ChunkLen(0x1234, 0, {}), mesh})},
        {"unknown chunk of length 5", File({ChunkLen(0x1234, 5, {{0, 0, 0, 0, 0, 0}}), mesh})},
        {"top chunk longer than the file", ChunkLen(0x4D4D, 4000, {Chunk(0x3D3D, {mesh})})},
        {"sub-chunk past its parent", File({Object("o", {ChunkLen(0x4100, 200, {Verts(kTriangle)})})})},
        {"vertex count beyond its chunk",
         File({Object("o", {Mesh({Chunk(0x4110, {U16(1000), F32(0), F32(0), F32(0)})})})})},
        {"face count beyond its chunk",
         File({Object("o", {Mesh({Verts(kTriangle), Chunk(0x4120, {U16(9), U16(0)})})})})},
        {"group count beyond its chunk",
         File({Material("A"),
               Object("o", {Mesh({Verts(kTriangle), Faces({{0, 1, 2}}), Chunk(0x4130, {Name("A"), U16(500)})})})})},
        {"texture-coordinate count beyond its chunk",
         File({Object("o", {Mesh({Verts(kTriangle), Chunk(0x4140, {U16(3), F32(0), F32(0)})})})})},
        {"name without its NUL", File({Chunk(0xAFFF, {Chunk(0xA000, {{'a', 'b', 'c'}})})})},
        {"object name to the chunk end", File({Chunk(0x4000, {{'o', 'b', 'j'}})})},
        {"colour cut short", File({Chunk(0xAFFF, {Chunk(0xA020, {Chunk(0x0011, {{255}})})})})},
        {"percentage cut short", File({Chunk(0xAFFF, {Chunk(0xA050, {Chunk(0x0030, {{40}})})})})},
        {"matrix cut short", File({Object("o", {Mesh({Chunk(0x4160, {F32(1), F32(2)})})})})},
        {"stray bytes before a container's end", File({Object("o", {Mesh({Verts(kTriangle), {1, 2, 3}})})})},
    };
    for (const BadCase& c : cases) {
        cObj obj(scene.get());
        ExpectRefused(obj, Load(obj, c.file), c.what);
    }
}

// Cuts the file at each length from 0 to 128. Below 6 bytes the first header is incomplete; from
// there on the top chunk claims 129 bytes that the file does not have.
TEST_F(TdsTest, EveryTruncationIsRefused)
{
    const Bytes whole = WorkedFixture();
    for (size_t n = 0; n < whole.size(); ++n) {
        cObj obj(scene.get());
        ExpectRefused(obj, Load(obj, Bytes(whole.begin(), whole.begin() + static_cast<long>(n))),
                      "cut at " + std::to_string(n));
    }
}

// The counterpart of the stray-bytes case above: inside a container such bytes are an error, but
// after the top chunk's own end they are outside the model.
TEST_F(TdsTest, TrailingBytesAfterTheTopChunkAreIgnored)
{
    Bytes file = WorkedFixture();
    file.insert(file.end(), {0xFF, 0xFF, 0xFF});
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, file), 1);
    EXPECT_EQ(obj.subCount, 1);
}

TEST_F(TdsTest, MissingFileGivesZero)
{
    cObj obj(scene.get());
    ExpectRefused(obj, obj.TDSLoad((std::string(scene->dataFolder) + "absent.3ds").c_str()), "absent");
}

// Calls the reader directly, below TDSLoad, to check the records it builds. The caller opens and
// closes the file and must give the scene back with TDS_FreeScene.
TEST_F(TdsTest, ReadSceneRefusesNullFileAndOtherModes)
{
    EXPECT_EQ(TDS_ReadScene(nullptr, 0, nullptr), nullptr);
    FILE* file = std::fopen(Write(WorkedFixture()).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(TDS_ReadScene(file, 1, nullptr), nullptr);
    // The refused call may have moved the file position, and the next read has to start at the
    // first chunk.
    std::rewind(file);
    H3dsScene* read = TDS_ReadScene(file, 0, nullptr);
    // The records are examined after the file is closed, so they must not depend on it.
    std::fclose(file);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->meshCount, 1);
    EXPECT_STREQ(read->meshes[0].name, "Box");
    ASSERT_NE(read->firstMaterial.name, nullptr);
    EXPECT_STREQ(read->firstMaterial.name, "M");
    // Both lists carry one extra, empty record at the end. Code that walks them must expect it: a
    // material with no name, or a group with no faces, is the end marker here and not an entry.
    ASSERT_NE(read->firstMaterial.next, nullptr) << "the list ends with an empty record";
    EXPECT_EQ(read->firstMaterial.next->name, nullptr);
    EXPECT_EQ(read->firstMaterial.next->next, nullptr);
    const H3dsFaceGroup* group = read->meshes[0].firstGroup;
    // The group points at the material record inside the scene rather than at a copy, so it is
    // valid until the scene is freed.
    EXPECT_EQ(group->material, &read->firstMaterial);
    ASSERT_NE(group->next, nullptr) << "the groups end with an empty one";
    EXPECT_EQ(group->next, read->meshes[0].lastGroup);
    EXPECT_EQ(group->next->faceCount, 0);
    TDS_FreeScene(read);
    // Freeing a null scene must do nothing.
    TDS_FreeScene(nullptr);
}

// The reader keeps both values in its records, although SkippedAndIgnoredChunksChangeNothing shows
// that neither alters the loaded object. The matrix has twelve floats, so element 11 is the last
// and shows that it was read to its end.
TEST_F(TdsTest, LocalMatrixAndTwoSidedAreRecorded)
{
    const Bytes file = File({Material("A", {Chunk(0xA081, {})}),
                             Object("o", {Mesh({Verts(kTriangle), Chunk(0x4160, std::vector<Bytes>(12, F32(3)))})})});
    FILE* f = std::fopen(Write(file).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    H3dsScene* read = TDS_ReadScene(f, 0, nullptr);
    std::fclose(f);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->firstMaterial.twoSided, 1);
    EXPECT_EQ(read->meshes[0].hasMatrix, 1);
    EXPECT_FLOAT_EQ(read->meshes[0].matrix[11], 3);
    TDS_FreeScene(read);
}

// A side x side image of one grey in the given format, with an alpha channel when asked.
bool SaveImage(const std::string& path, FREE_IMAGE_FORMAT format, int side, bool alpha)
{
    // At 32 bits a pixel there is a fourth channel, and the fill below gives it the same 0x60 as
    // the colours.
    FIBITMAP* dib = FreeImage_Allocate(side, side, alpha ? 32 : 24);
    if (dib == nullptr) return false;
    for (int y = 0; y < side; ++y)
        std::memset(FreeImage_GetScanLine(dib, y), 0x60, static_cast<size_t>(FreeImage_GetPitch(dib)));
    // The result is kept so that the bitmap is released whether or not the save worked.
    const bool ok = FreeImage_Save(format, dib, path.c_str(), 0);
    FreeImage_Unload(dib);
    return ok;
}

// The side doubles as a mark: all images look alike, so where a case has two of them, 64 or 128
// tells which was loaded.
struct ImageOnDisk {
    std::string name;
    FREE_IMAGE_FORMAT format;
    int side;
    bool alpha;
};

// Unlike TdsTest this has a GL context, so texBase can hold a real handle and the table of texture
// slots can be examined.
class TdsTextureTest : public GLSceneTest {
protected:
    TdsTextureTest() : GLSceneTest("tdstex") {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base set-up only returns from that function; without this check
        // the next line would use a scene that may not exist.
        if (HasFatalFailure()) return;
        scene->InitTextures();
    }

    // An empty data folder holding only these images, and a new scene on the same context.
    void FreshScene(const std::vector<ImageOnDisk>& images)
    {
        // The old scene goes before its folder is emptied and its successor is made. Objects hold
        // a pointer to their scene, so none may outlive this call; the tests create theirs
        // afterwards, inside the loop body.
        scene.reset();
        bundle.Clear();
        NewScene();
        scene->InitTextures();
        for (const ImageOnDisk& i : images) ASSERT_TRUE(SaveImage(bundle.Data(i.name), i.format, i.side, i.alpha));
    }

    // TDSLoad of a textured triangle whose material's map names the file written.
    void LoadTextured(cObj& obj, const std::string& written)
    {
        const Bytes file =
            File({Material("A", {Texture(written)}), Object("o", {Mesh({Verts(kTriangle), UVs({{0, 0}, {1, 0}, {0, 1}}),
                                                                        Faces({{0, 1, 2}}, {Group("A", {0})})})})});
        // The model is written after the images, since FreshScene empties the folder. Callers must
        // check HasFatalFailure, because an ASSERT here leaves only this helper.
        ASSERT_TRUE(bundle.Write("m.3ds", file));
        ASSERT_EQ(obj.TDSLoad(bundle.Data("m.3ds").c_str()), 1);
        ASSERT_EQ(obj.subCount, 1);
        ASSERT_EQ(obj.subs[0].materialCount, 1);
    }

    // The table name of a texture slot, "" for none.
    std::string NameOf(int handle) const
    {
        // Handle 0 means no texture; other handles are checked before they index the slot table.
        return handle != 0 && scene->ValidTexture(handle) ? scene->texSlots[handle].fileName : "";
    }
};

// The name as written in the file first, then the bare name and its variants; PNG, JPEG, BMP and TGA images.
TEST_F(TdsTextureTest, TextureNameAsWrittenFirstThenTheBareName)
{
    // The table name tells which search succeeded. An image found only under its written name
    // keeps its extension, as "WALL.TGA"; one that the bare name would find as well is entered as
    // "Wall". Letter case may differ between model and disk. The bare name is kept for the
    // material in each case, even when no image is found.
    const struct {
        const char* what;
        std::string written;
        std::vector<ImageOnDisk> images;
        std::string loaded;  // the texture table's name of the base texture, "" for none
        int side;            // which image it is
        std::string bare;    // the base name kept for the material
    } cases[] = {
        {"TGA as written", "WALL.TGA", {{"wall.tga", FIF_TARGA, 64, false}}, "WALL.TGA", 64, "WALL"},
        {"BMP as written", "WALL.BMP", {{"WALL.BMP", FIF_BMP, 64, false}}, "WALL.BMP", 64, "WALL"},
        {"PNG the bare name finds too", "Wall.png", {{"Wall.png", FIF_PNG, 64, false}}, "Wall", 64, "Wall"},
        {"JPEG the bare name finds too", "WALL.JPG", {{"wall.jpg", FIF_JPEG, 64, false}}, "WALL", 64, "WALL"},
        {"as written before the bare name's variants",
         "WALL.TGA",
         {{"WALL.tga", FIF_TARGA, 128, false}, {"WALL.png", FIF_PNG, 64, false}},
         "WALL.TGA",
         128,
         "WALL"},
        {"a name of two full stops as written",
         "WALL.V2.JPG",
         {{"WALL.V2.JPG", FIF_JPEG, 128, false}, {"WALL.jpg", FIF_JPEG, 64, false}},
         "WALL.V2.JPG",
         128,
         "WALL"},
        {"the bare name when the written one is missing",
         "WALL.TGA",
         {{"WALL.png", FIF_PNG, 64, false}},
         "WALL",
         64,
         "WALL"},
        {"the bare name of a name of two full stops",
         "WALL.V2.JPG",
         {{"wall.JPG", FIF_JPEG, 64, false}},
         "WALL",
         64,
         "WALL"},
        {"a name without extension", "wall", {{"wall.png", FIF_PNG, 64, false}}, "wall", 64, "wall"},
        {"nothing found", "WALL.TGA", {{"OTHER.TGA", FIF_TARGA, 64, false}}, "", 0, "WALL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScene(c.images);
        if (HasFatalFailure()) return;
        // Counted after InitTextures, so slots already in use by then do not matter. A successful
        // load must take exactly one slot, and a failed search must leave none behind.
        const int before = TexturesInUse(*scene);
        cObj obj(scene.get());
        LoadTextured(obj, c.written);
        if (HasFatalFailure()) return;
        const cMat& mat = obj.subs[0].materials[0];
        EXPECT_EQ(NameOf(mat.texBase), c.loaded);
        EXPECT_EQ(TexturesInUse(*scene), before + (c.loaded.empty() ? 0 : 1));
        if (!c.loaded.empty()) {
            // Tells the 128 image from the 64 one where both names exist, which the table name
            // alone would not prove.
            EXPECT_EQ(scene->texSlots[mat.texBase].texWidth, c.side);
        }
        ASSERT_NE(obj.BaseTextureName(0, 0), nullptr);
        EXPECT_EQ(obj.BaseTextureName(0, 0), c.bare);
        EXPECT_FALSE(mat.isTransparent);
    }
}

TEST_F(TdsTextureTest, ImageAsWrittenKeepsTheBareNamesCompanionsAndItsAlpha)
{
    FreshScene({{"GLASS.TGA", FIF_TARGA, 64, true}, {"GLASS_LITE.png", FIF_PNG, 64, false}});
    if (HasFatalFailure()) return;
    // Set before the load, because the companion image is looked up while the material is being
    // built.
    scene->lightmapsEnabled = true;
    cObj obj(scene.get());
    LoadTextured(obj, "GLASS.TGA");
    if (HasFatalFailure()) return;
    const cMat& mat = obj.subs[0].materials[0];
    EXPECT_EQ(NameOf(mat.texBase), "GLASS.TGA");
    // The companion's name is built from the bare name, "GLASS" plus "_LITE", even though the base
    // image was found as "GLASS.TGA".
    EXPECT_EQ(NameOf(mat.texLightmap), "GLASS_LITE");
    // The model file has no transparency chunk, so the flag can come only from the image's alpha
    // channel, and it carries over to the whole object.
    EXPECT_TRUE(mat.isTransparent) << "four channels";
    EXPECT_TRUE(obj.hasTransparency);
}

}  // namespace
