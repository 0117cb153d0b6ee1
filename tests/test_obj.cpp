// The OBJ reader on small texts: object breaks, face forms and indices, number fields, texture
// coordinates and seams, long lines and large objects, with the mesh invariants after every read; the
// triangles of texts in every corner form are checked against tinyobjloader's reading of the same text.
#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/TempBundle.h"

namespace {

using Tris = std::vector<uint16_t>;

// What one loaded sub-object must look like. The triangles are flat corner indices, three to a
// triangle, counted from 0 within the sub-object, while face lines in the text count from 1 over
// the whole file.
struct SubExpect {
    int vertexCount;
    Tris triangles;
};

// One text and the sub-objects it must load into. The count of subs is itself checked, so a text
// that must give an empty object still lists one entry, {0, {}}.
struct ObjCase {
    const char* what;
    std::string text;
    std::vector<SubExpect> subs;
};

// Copies a material's index array into a vector, so that a mismatch prints both whole lists. With
// triCount 0 the range is empty and so is the result.
Tris Triangles(const cMat& mat)
{
    return {mat.triangles, mat.triangles + 3 * mat.triCount};
}

// Fixture that gives each test a temporary bundle to write texts into and a scene for the objects
// to belong to. Tests go through Load, so that the invariants are checked after each successful
// read and not just where a test thinks of it.
class ObjTest : public ::testing::Test {
protected:
    void SetUp() override { scene = std::make_unique<cScene>(nullptr, nullptr, bundle.App().c_str()); }

    // OBJLoad of the text; every read must leave arrays that drawing can index.
    int Load(cObj& obj, const std::string& text)
    {
        // Every text is written under the one name m.obj, so a test with several cases has to load
        // them one after another, each into its own cObj.
        EXPECT_TRUE(bundle.Write("m.obj", text));
        const int result = obj.OBJLoad(bundle.Data("m.obj").c_str());
        // After a failed read there may be no sub-objects to look at, so the invariants are
        // checked on success only; the caller judges the result itself.
        if (result) ExpectInvariants(obj);
        return result;
    }

    static void ExpectInvariants(const cObj& obj)
    {
        EXPECT_TRUE(obj.GeometryConsistent());
        // Even an empty text yields one sub-object, which lets tests look at subs[0] straight
        // after a successful load.
        EXPECT_GE(obj.subCount, 1);
        for (int s = 0; s < obj.subCount; ++s) {
            const cSubObj& sub = obj.subs[s];
            // One index picks both the vertex and its texture coordinate, so there must be at
            // least as many coordinates as vertices. There may be more: a text with one v and two
            // vt lines keeps both coordinates.
            EXPECT_GE(sub.uvCount, sub.vertexCount) << "sub-object " << s;
            EXPECT_EQ(sub.materialCount, 1) << "sub-object " << s;
            EXPECT_STREQ(sub.subName, "");
        }
    }

    // Each text must load into the sub-objects listed, in order.
    void Run(const std::vector<ObjCase>& cases)
    {
        // A fresh object for each case keeps one text's sub-objects out of the next. A failed
        // ASSERT leaves Run at once, so the cases after it are not tried.
        for (const ObjCase& c : cases) {
            cObj obj(scene.get());
            ASSERT_EQ(Load(obj, c.text), 1) << c.what;
            // This must stop the case when the counts differ, since the loop below indexes c.subs
            // by the object's own count.
            ASSERT_EQ(obj.subCount, static_cast<int>(c.subs.size())) << c.what;
            for (int s = 0; s < obj.subCount; ++s) {
                EXPECT_EQ(obj.subs[s].vertexCount, c.subs[s].vertexCount) << c.what << ", sub-object " << s;
                EXPECT_EQ(Triangles(obj.subs[s].materials[0]), c.subs[s].triangles) << c.what << ", sub-object " << s;
            }
        }
    }

    // Declared before scene because members are destroyed in reverse order: the scene goes first,
    // while the bundle whose path it was given still exists.
    TempBundle bundle{"obj"};
    std::unique_ptr<cScene> scene;
};

// Pins down what the loader fills in by itself for the plainest text: zero coordinates, computed
// normals and default material values, none of which the text mentions.
TEST_F(ObjTest, OneTriangle)
{
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), 1);
    ASSERT_EQ(obj.subCount, 1);
    const cSubObj& sub = obj.subs[0];
    ASSERT_EQ(sub.vertexCount, 3);
    EXPECT_FLOAT_EQ(sub.vertices[1].x, 1);
    EXPECT_FLOAT_EQ(sub.vertices[2].y, 1);
    ASSERT_EQ(sub.uvCount, 3);
    // The text has no vt line, so the coordinates are filled up with zeros to one for each vertex.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sub.uvs[i].u == 0 && sub.uvs[i].v == 0);
    EXPECT_EQ(sub.visible, 0);
    EXPECT_EQ(sub.blendMode, 0);
    const cMat& mat = sub.materials[0];
    EXPECT_EQ(Triangles(mat), (Tris{0, 1, 2}));
    // The corners run counterclockwise seen from +z: edge (1, 0, 0) crossed with edge (0, 1, 0)
    // gives (0, 0, 1). Reversing the winding would flip the sign here and in the vertex normal
    // below.
    EXPECT_FLOAT_EQ(mat.faceNormals[0].z, 1);
    EXPECT_FLOAT_EQ(sub.normals[0].z, 1);
    const cColor* colors[] = {&mat.ambient, &mat.diffuse, &mat.specular};
    // Indexed by material colour, not by channel: ambient is 1 in red, green and blue, diffuse and
    // specular are 0 in all three. Alpha is 1 for each of them.
    const float rgb[] = {1, 0, 0};
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(colors[c]->red, rgb[c]) << "colour " << c;
        EXPECT_FLOAT_EQ(colors[c]->green, rgb[c]) << "colour " << c;
        EXPECT_FLOAT_EQ(colors[c]->blue, rgb[c]) << "colour " << c;
        EXPECT_FLOAT_EQ(colors[c]->alpha, 1) << "colour " << c;
    }
    EXPECT_EQ(mat.shininess[0], 0);
    EXPECT_EQ(mat.texBase, 0);
    EXPECT_FALSE(mat.isTransparent);
    // Loading alone makes neither tangents nor a shadow cache; both pointers must be null, not
    // left unset.
    EXPECT_EQ(mat.tangents, nullptr);
    EXPECT_EQ(mat.shadowCache, nullptr);
}

// A unit square, counterclockwise from the origin. Its corners are file indices 1 to 4 when it
// comes first in a text.
const std::string kQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
// The same square moved to x = 5, so that its vertices can be told from the first one's. Placed
// after kQuad, its corners are file indices 5 to 8, but 0 to 3 within a sub-object of their own.
const std::string kQuad2 = "v 5 0 0\nv 6 0 0\nv 6 1 0\nv 5 1 0\n";
// Each coordinate equals the x and y of the kQuad vertex at the same place in the list, so pairing
// by order and naming 1/1, 2/2 and so on give the same result.
const std::string kUVs = "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

// A v, vn or vt line after a face begins a new sub-object; o, g, usemtl and s lines do not. File
// indices keep counting across the break: "f 5 6 7" in the second object becomes {0, 1, 2}.
TEST_F(ObjTest, ObjectBreaks)
{
    Run({
        {"empty file", "", {{0, {}}}},
        {"no faces", kQuad, {{4, {}}}},
        {"vertices after faces start an object",
         kQuad + "f 1 2 3\nf 1 3 4\n" + kQuad2 + "f 5 6 7\n",
         {{4, {0, 1, 2, 0, 2, 3}}, {4, {0, 1, 2}}}},
        {"normal after a face starts an object",
         kQuad + "f 1 2 3\nvn 0 0 1\n" + kQuad2 + "f 5 6 7\n",
         {{4, {0, 1, 2}}, {4, {0, 1, 2}}}},
        {"bare v after a face starts an object", kQuad + "f 1 2 3\nv\n", {{4, {0, 1, 2}}, {0, {}}}},
        {"texture coordinate after a face starts an object", kQuad + "f 1 2 3\nvt 0 0\n", {{4, {0, 1, 2}}, {0, {}}}},
        {"groups and names do not break objects",
         kQuad + "o a\ng b\nusemtl m\ns 1\nf 1 2 3\nf 2 3 4\n",
         {{4, {0, 1, 2, 1, 2, 3}}}},
        {"normals before faces stay in the object", kQuad + "vn 0 0 1\nf 1 2 3\n", {{4, {0, 1, 2}}}},
        {"trailing vertices make a faceless object", kQuad + "f 1 2 3\n" + kQuad2, {{4, {0, 1, 2}}, {4, {}}}},
        {"no final line feed", kQuad + "f 1 2 3", {{4, {0, 1, 2}}}},
    });
}

// A face is fanned from its first corner, and a triangle with an unusable corner is dropped alone:
// in "f 1 2 3 9 4" with four vertices, 1 2 3 stays while 1 3 9 and 1 9 4 go. A face that yields
// nothing still counts as a face for object breaks, as "a vertex not read yet" shows. A relative
// index counts back from the last vertex read, so -4 after eight vertices is the fifth, local
// index 0 in the second object.
TEST_F(ObjTest, FaceForms)
{
    Run({
        {"four corners give two triangles", kQuad + "f 1 2 3 4\n", {{4, {0, 1, 2, 0, 2, 3}}}},
        {"a fan from the first corner", kQuad + "v 0 2 0\nf 1 2 3 5 4\n", {{5, {0, 1, 2, 0, 2, 4, 0, 4, 3}}}},
        {"v/vt corners after vt", kQuad + kUVs + "f 1/1 2/2 3/3\n", {{4, {0, 1, 2}}}},
        {"bare corners after vt", kQuad + kUVs + "f 1 2 3\n", {{4, {0, 1, 2}}}},
        {"v/vt/vn corners", kQuad + "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\n", {{4, {0, 1, 2}}}},
        {"v/vt/vn corners after vt", kQuad + kUVs + "f 1/1/1 2/2/2 3/3/3 4/4/4\n", {{4, {0, 1, 2, 0, 2, 3}}}},
        {"v//vn corners", kQuad + "f 1//1 2//2 3//3\n", {{4, {0, 1, 2}}}},
        {"corner forms mixed in one face", kQuad + kUVs + "f 1 2/2 3/3/1 4//1\n", {{4, {0, 1, 2, 0, 2, 3}}}},
        {"bare f", kQuad + "f 1 2 3\nf\n", {{4, {0, 1, 2}}}},
        {"two corners", kQuad + "f 1 2\nf 1 2 3\n", {{4, {0, 1, 2}}}},
        {"first face from the second vertex", kQuad + "f 2 3 4\nf 4 3 2\n", {{4, {1, 2, 3, 3, 2, 1}}}},
        {"faces in any order of the vertices", kQuad + "f 2 3 4\nf 1 2 3\n", {{4, {1, 2, 3, 0, 1, 2}}}},
        {"index beyond the vertices", kQuad + "f 1 2 5\nf 1 2 4\n", {{4, {0, 1, 3}}}},
        {"a bad corner drops only its triangles", kQuad + "f 1 2 3 9 4\n", {{4, {0, 1, 2}}}},
        {"index 0", kQuad + "f 0 1 2\nf 1 2 3\n", {{4, {0, 1, 2}}}},
        {"index beyond 32 bits", kQuad + "f 1 2 3\nf 1 2 99999999999\n", {{4, {0, 1, 2}}}},
        {"relative indices", kQuad + "f -4 -3 -2\nf -1 -2 -3\n", {{4, {0, 1, 2, 3, 2, 1}}}},
        {"relative indices after absolute ones", kQuad + "f 1 2 3\nf -1 -2 -3\n", {{4, {0, 1, 2, 3, 2, 1}}}},
        {"relative indices in a later object",
         kQuad + "f 1 2 3\n" + kQuad2 + "f -4 -3 -2\n",
         {{4, {0, 1, 2}}, {4, {0, 1, 2}}}},
        {"relative index before the first vertex", kQuad + "f 1 2 3\nf -5 1 2\n", {{4, {0, 1, 2}}}},
        {"a vertex not read yet", kQuad + "f 1 2 5\n" + kQuad2 + "f 5 6 7\n", {{4, {}}, {4, {0, 1, 2}}}},
        {"another object's vertices are added to this one",
         kQuad + "f 1 2 3\n" + kQuad2 + "f 5 6 7\nf 1 2 3\nf 8 3 1\n",
         {{4, {0, 1, 2}}, {7, {0, 1, 2, 4, 5, 6, 3, 6, 4}}}},
        {"lines and points are ignored", kQuad + "l 1 2 3 4\np 1 2\nf 1 2 3\nl 3 4\n", {{4, {0, 1, 2}}}},
        {"tabs and carriage returns", kQuad + "f 1\t2\t3\r\n", {{4, {0, 1, 2}}}},
        {"face line far longer than a hundred characters",
         kQuad + "f 1 2 3" + std::string(300, ' ') + "v 9 9 9\n",
         {{4, {0, 1, 2}}}},
    });
}

// Texts whose faces the reader read whole before faces of every corner form were: they read as they did.
TEST_F(ObjTest, TextsOfTriangleFacesReadAsBefore)
{
    const std::string uvs2 = "vt 0.5 0\nvt 0.5 0.5\nvt 1 0.5\nvt 1 1\n";
    cObj obj(scene.get());
    // Vertex and coordinate numbers both run on through the file, so the second object names 5/5
    // to 7/7. The third object has no vt lines and no named coordinates, and must get zeros
    // instead of leftovers from the objects before it.
    ASSERT_EQ(Load(obj, kQuad + kUVs + "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n" + kQuad2 + uvs2 + "f 5/5 6/6 7/7\n" + kQuad2 +
                            "f 9 10 11\nf 9 11 12\n"),
              1);
    ASSERT_EQ(obj.subCount, 3);
    const float want[3][4][2] = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                 {{0.5f, 0}, {0.5f, 0.5f}, {1, 0.5f}, {1, 1}},
                                 {{0, 0}, {0, 0}, {0, 0}, {0, 0}}};
    // The second object has one face only, so its fourth vertex is in no triangle; it still gets
    // the fourth coordinate of its own object, (1, 1), by order.
    const Tris tris[3] = {{0, 1, 2, 0, 2, 3}, {0, 1, 2}, {0, 1, 2, 0, 2, 3}};
    for (int s = 0; s < 3; ++s) {
        const cSubObj& sub = obj.subs[s];
        ASSERT_EQ(sub.vertexCount, 4) << s;
        ASSERT_EQ(sub.uvCount, 4) << s;
        EXPECT_FLOAT_EQ(sub.vertices[0].x, s == 0 ? 0 : 5) << s;
        for (int v = 0; v < 4; ++v) {
            EXPECT_FLOAT_EQ(sub.uvs[v].u, want[s][v][0]) << s << " " << v;
            EXPECT_FLOAT_EQ(sub.uvs[v].v, want[s][v][1]) << s << " " << v;
        }
        EXPECT_EQ(Triangles(sub.materials[0]), tris[s]) << s;
    }
}

// One corner of a triangle: its position, and its texture coordinate when the reference names one.
struct Corner {
    float x, y, z;
    bool hasCoord;
    float u, v;
};

// tinyobjloader's reading of the text: the corners of each face, fanned from its first corner (its own
// triangulation splits a quad along the shorter diagonal instead).
std::vector<Corner> ReferenceCorners(const std::string& text)
{
    std::istringstream in(text);
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    // The null argument is the material reader, so an mtllib line opens no file. The final false
    // turns triangulation off and leaves faces whole for the fan below. EXPECT is used because
    // ASSERT cannot return from a function that gives back a value.
    EXPECT_TRUE(tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, nullptr, false)) << err;
    std::vector<Corner> out;
    auto corner = [&](const tinyobj::index_t& i) {
        const float* p = &attrib.vertices[3 * static_cast<size_t>(i.vertex_index)];
        // tinyobjloader marks a corner without a coordinate by a negative index, which must not
        // reach the lookup below.
        Corner c{p[0], p[1], p[2], i.texcoord_index >= 0, 0, 0};
        if (c.hasCoord) {
            c.u = attrib.texcoords[2 * static_cast<size_t>(i.texcoord_index)];
            c.v = attrib.texcoords[2 * static_cast<size_t>(i.texcoord_index) + 1];
        }
        return c;
    };
    // Lines and points are kept outside shape.mesh, so l and p statements add no corners here.
    for (const tinyobj::shape_t& shape : shapes) {
        size_t first = 0;
        for (const unsigned char n : shape.mesh.num_face_vertices) {
            const tinyobj::index_t* face = &shape.mesh.indices[first];
            // Triangle k takes corners 0, k - 1 and k: a quad gives 0 1 2 and 0 2 3. This is the
            // order the loader writes, and the comparison depends on it.
            for (size_t k = 2; k < n; ++k)
                for (size_t c : {size_t{0}, k - 1, k}) out.push_back(corner(face[c]));
            first += n;
        }
    }
    return out;
}

// The triangles the object draws, sub-object by sub-object.
std::vector<Corner> ReadCorners(const cObj& obj)
{
    std::vector<Corner> out;
    for (int s = 0; s < obj.subCount; ++s) {
        const cSubObj& sub = obj.subs[s];
        const cMat& mat = sub.materials[0];
        for (int i = 0; i < 3 * mat.triCount; ++i) {
            const cVertex& p = sub.vertices[mat.triangles[i]];
            const cTex& t = sub.uvs[mat.triangles[i]];
            // hasCoord is set for every corner because each vertex here has a coordinate, if only
            // a filled-in one. The comparison looks at the reference's flag instead.
            out.push_back({p.x, p.y, p.z, true, t.u, t.v});
        }
    }
    return out;
}

void ExpectSameCorners(const std::vector<Corner>& read, const std::vector<Corner>& reference, const std::string& what)
{
    ASSERT_EQ(read.size(), reference.size()) << what;
    // Two empty lists would compare as equal, so a text from which neither reader got a triangle
    // has to fail here.
    ASSERT_FALSE(read.empty()) << what;
    for (size_t i = 0; i < read.size(); ++i) {
        const Corner& a = read[i];
        const Corner& b = reference[i];
        // Exact comparison without tolerance: both sides are floats read from the same text, and
        // the order of triangles and corners must agree too.
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z)
            << what << ": corner " << i << " at (" << a.x << ", " << a.y << ", " << a.z << "), not (" << b.x << ", "
            << b.y << ", " << b.z << ")";
        // Where the text names no coordinate the reference has none to offer, while the loader
        // pairs one by order, so there is nothing to compare.
        if (b.hasCoord) {
            EXPECT_TRUE(a.u == b.u && a.v == b.v) << what << ": corner " << i << " coordinate (" << a.u << ", " << a.v
                                                  << "), not (" << b.u << ", " << b.v << ")";
        }
    }
}

// A cube as a common exporter writes it: an object line, positions, coordinates, normals, then quads.
const std::string kExportedCube =
    "# exported\nmtllib cube.mtl\no Cube\n"
    "v 1.000000 1.000000 -1.000000\nv 1.000000 -1.000000 -1.000000\nv 1.000000 1.000000 1.000000\n"
    "v 1.000000 -1.000000 1.000000\nv -1.000000 1.000000 -1.000000\nv -1.000000 -1.000000 -1.000000\n"
    "v -1.000000 1.000000 1.000000\nv -1.000000 -1.000000 1.000000\n"
    "vt 0.625000 0.500000\nvt 0.875000 0.500000\nvt 0.875000 0.750000\nvt 0.625000 0.750000\n"
    "vt 0.375000 0.750000\nvt 0.625000 1.000000\nvt 0.375000 1.000000\nvt 0.375000 0.000000\n"
    "vt 0.625000 0.000000\nvt 0.625000 0.250000\nvt 0.375000 0.250000\nvt 0.125000 0.500000\n"
    "vt 0.375000 0.500000\nvt 0.125000 0.750000\n"
    "vn 0.0000 1.0000 0.0000\nvn 0.0000 0.0000 1.0000\nvn -1.0000 0.0000 0.0000\n"
    "vn 0.0000 -1.0000 0.0000\nvn 1.0000 0.0000 0.0000\nvn 0.0000 0.0000 -1.0000\n"
    "usemtl Material\ns off\n"
    "f 1/1/1 5/2/1 7/3/1 3/4/1\nf 4/5/2 3/4/2 7/6/2 8/7/2\nf 8/8/3 7/9/3 5/10/3 6/11/3\n"
    "f 6/12/4 2/13/4 4/5/4 8/14/4\nf 2/13/5 1/1/5 3/4/5 4/5/5\nf 6/11/6 5/10/6 1/1/6 2/13/6\n";

// A second exported object: its indices go on counting from the cube's.
const std::string kExportedPlane =
    "o Plane\nv -1.000000 -2.000000 1.000000\nv 1.000000 -2.000000 1.000000\nv -1.000000 -2.000000 -1.000000\n"
    "v 1.000000 -2.000000 -1.000000\nvt 1.000000 0.000000\nvt 0.000000 1.000000\nvt 0.000000 0.000000\n"
    "vt 1.000000 1.000000\nvn 0.0000 1.0000 0.0000\nusemtl None\ns off\nf 9/15/7 10/16/7 12/18/7 11/17/7\n";

// Checks only what is drawn, so the number of sub-objects and vertices is free to differ. The
// other tests pin those down.
TEST_F(ObjTest, TrianglesMatchTinyObjLoader)
{
    const std::string normal = "vn 0 0 1\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"v triangles", kQuad + "f 1 2 3\nf 1 3 4\n"},
        {"v quad", kQuad + "f 1 2 3 4\n"},
        {"v pentagon", kQuad + "v 0.5 1.5 0\nf 1 2 3 5 4\n"},
        {"v/vt quad", kQuad + kUVs + "f 1/1 2/2 3/3 4/4\n"},
        {"v/vt quad naming other coordinates", kQuad + kUVs + "f 1/4 2/3 3/2 4/1\n"},
        {"v/vt/vn quads of an exported cube", kExportedCube},
        {"two exported objects", kExportedCube + kExportedPlane},
        {"v//vn quad", kQuad + normal + "f 1//1 2//1 3//1 4//1\n"},
        {"relative v/vt/vn", kQuad + kUVs + normal + "f -4/-4/-1 -3/-3/-1 -2/-2/-1 -1/-1/-1\n"},
        {"relative v//vn and v", kQuad + normal + "f -4//-1 -3//-1 -2//-1\nf -4 -2 -1\n"},
        {"corner forms mixed in one face", kQuad + kUVs + normal + "f 1 2/2 3/3/1 4//1\n"},
        {"an object's faces naming earlier vertices", kQuad + "f 1 2 3\n" + kQuad2 + "f 4 5 6\nf 5 6 7 8\nf 1 2 7\n"},
        {"first face from the second vertex", kQuad + "f 2 3 4\nf 1 2 3\n"},
        {"groups over one list of vertices", kQuad + kQuad2 + kUVs + "g a\nf 1/1 2/2 3/3\ng b\nf 5/1 6/2 7/3 8/4\n"},
        {"lines and points", kQuad + "l 1 2 3 4\np 1 2\nf 1 2 3\nl 3 4\n"},
        {"carriage returns", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nvt 0 0\r\nvt 1 0\r\nf 1/1 2/2 3/1\r\n"},
    };
    for (const auto& c : cases) {
        cObj obj(scene.get());
        ASSERT_EQ(Load(obj, c.text), 1) << c.what;
        ExpectSameCorners(ReadCorners(obj), ReferenceCorners(c.text), c.what);
    }
}

// Two quads share an edge whose two vertices have other texture coordinates in the second quad.
TEST_F(ObjTest, SeamKeepsBothCoordinates)
{
    // Vertices 2 and 3 form the seam: the first quad names them with coordinates 2 and 3, the
    // second with 5 and 8.
    const std::string text =
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
        "vt 0 0\nvt 0.5 0\nvt 0.5 1\nvt 0 1\nvt 0.75 0\nvt 1 0\nvt 1 1\nvt 0.75 1\n"
        "f 1/1 2/2 3/3 4/4\nf 2/5 5/6 6/7 3/8\n";
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, text), 1);
    ExpectSameCorners(ReadCorners(obj), ReferenceCorners(text), "seam");
    ASSERT_EQ(obj.subCount, 1);
    const cSubObj& sub = obj.subs[0];
    ASSERT_EQ(sub.vertexCount, 8) << "six positions, two of them on the seam twice";
    ASSERT_EQ(sub.uvCount, 8);
    // The six positions keep their file order and the two copies follow at the end, in the order
    // the second quad needs them: vertex 2 becomes index 6, vertex 3 becomes index 7.
    const float positions[8][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}, {1, 0}, {1, 1}};
    const float coords[8][2] = {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}, {1, 0}, {1, 1}, {0.75f, 0}, {0.75f, 1}};
    for (int v = 0; v < 8; ++v) {
        EXPECT_FLOAT_EQ(sub.vertices[v].x, positions[v][0]) << v;
        EXPECT_FLOAT_EQ(sub.vertices[v].y, positions[v][1]) << v;
        EXPECT_FLOAT_EQ(sub.uvs[v].u, coords[v][0]) << v;
        EXPECT_FLOAT_EQ(sub.uvs[v].v, coords[v][1]) << v;
    }
    // The second quad, 2 5 6 3 in the file, becomes 6 4 5 7. Its fan is therefore 6 4 5 and 6 5 7,
    // and the first quad's indices stay untouched.
    EXPECT_EQ(Triangles(sub.materials[0]), (Tris{0, 1, 2, 0, 2, 3, 6, 4, 5, 6, 5, 7}));
    for (int v = 0; v < 8; ++v) EXPECT_FLOAT_EQ(sub.normals[v].z, 1) << "every copy is lit as its face, vertex " << v;
}

TEST_F(ObjTest, LongLinesAreReadWhole)
{
    // The # and 99 letters make exactly 100 characters, so a reader taking lines in pieces of that
    // size would find the next piece starting with "v 1 2 3" and add a vertex. The group name in
    // the second case is placed the same way.
    const std::string comment = "#" + std::string(99, 'c') + "v 1 2 3 f 1 2 3" + std::string(50, 'c') + "\n";
    Run({
        {"long comment", kQuad + comment + "f 1 2 3\n", {{4, {0, 1, 2}}}},
        {"long group name", kQuad + "f 1 2 3\ng " + std::string(98, 'g') + "vvv\nf 2 3 4\n", {{4, {0, 1, 2, 1, 2, 3}}}},
        {"comment of megabytes", kQuad + "#" + std::string(3 << 20, 'v') + "\nf 1 2 3\n", {{4, {0, 1, 2}}}},
        {"face of megabytes", kQuad + "f 1 2 3" + std::string(3 << 20, ' ') + "4\n", {{4, {0, 1, 2, 0, 2, 3}}}},
    });
}

// A single v line and the position it must give.
struct VertexCase {
    const char* line;
    float x, y, z;
};

// A field that cannot be read ends the line's numbers, and it and the fields after it stay 0: "1,5
// 2 3" gives 1, 0, 0. A number also ends where the next sign begins, so "1-2-3" is three numbers.
// Overflow and underflow do not end the line: -1e50 becomes minus infinity and 2 and 3 are still
// read.
TEST_F(ObjTest, VertexFields)
{
    const VertexCase cases[] = {
        {"v 1.5 -2 3e2", 1.5f, -2, 300},
        {"v 1 2", 1, 2, 0},
        {"v x 2 3", 0, 0, 0},
        {"v 1 y 3", 1, 0, 0},
        {"v +1 .5 -.25", 1, 0.5f, -0.25f},
        {"v 1-2-3", 1, -2, -3},
        {"v   7\t8   9\r", 7, 8, 9},
        {"v 1,5 2 3", 1, 0, 0},
        {"v 1e-50 0 0", 0, 0, 0},
        {"v -1e50 2 3", -INFINITY, 2, 3},
        {"v", 0, 0, 0},
    };
    for (const VertexCase& c : cases) {
        cObj obj(scene.get());
        ASSERT_EQ(Load(obj, std::string(c.line) + "\n"), 1) << c.line;
        const cSubObj& sub = obj.subs[0];
        // A v without any field adds no vertex at all, so there is no vertices[0] to compare.
        if (std::string(c.line) == "v") {
            EXPECT_EQ(sub.vertexCount, 0);
            continue;
        }
        ASSERT_EQ(sub.vertexCount, 1) << c.line;
        EXPECT_FLOAT_EQ(sub.vertices[0].x, c.x) << c.line;
        EXPECT_FLOAT_EQ(sub.vertices[0].y, c.y) << c.line;
        EXPECT_FLOAT_EQ(sub.vertices[0].z, c.z) << c.line;
    }
}

// Every number reads as the float nearest its text, as the standard library's conversion gives it: plain
// decimals of every length and numbers lying next to the midpoints between two floats.
TEST_F(ObjTest, NumbersReadAsTheNearestFloat)
{
    std::vector<std::string> numbers;
    unsigned seed = 12345;
    // A small generator with a fixed seed, whose unsigned arithmetic wraps, so the numbers tried
    // do not change from run to run and a failure can be repeated.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    char text[64];
    for (int i = 0; i < 6000; ++i) {
        const int decimals = i % 10;
        const double value = (next() % 100000000) / std::pow(10.0, next() % 9) * ((next() & 1) ? 1 : -1);
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        numbers.push_back(text);
        const float f = static_cast<float>(value);
        // Two neighbouring floats have their midpoint exactly in a double. Printed with few or
        // many decimals it lands just below, on or just above the true midpoint, where the
        // slightest error in conversion picks the wrong neighbour.
        const double midpoint = (static_cast<double>(f) + std::nextafter(f, INFINITY)) / 2;
        for (int d : {6, 7, 8, 9, 12}) {
            std::snprintf(text, sizeof text, "%.*f", d, midpoint);
            numbers.push_back(text);
        }
    }
    for (const char* odd : {"0", "-0", "5.", ".5", "-.25", "00000001.5", "12345678.5", "1.234567891", "1e3", "2.5E-3"})
        numbers.push_back(odd);
    while (numbers.size() % 3) numbers.push_back("1");
    // The numbers go three to a v line. The 36 010 collected were filled up with two ones to 36
    // 012, so no line is short and all 12 004 vertices fit in one sub-object.
    std::string obj;
    for (size_t i = 0; i < numbers.size(); i += 3)
        obj += "v " + numbers[i] + " " + numbers[i + 1] + " " + numbers[i + 2] + "\n";
    cObj read(scene.get());
    ASSERT_EQ(Load(read, obj), 1);
    ASSERT_EQ(read.subs[0].vertexCount, static_cast<int>(numbers.size() / 3));
    // Walks over the vertices as one run of floats, which holds only while x, y and z are the
    // whole of cVertex, in that order and without padding.
    const float* got = &read.subs[0].vertices[0].x;
    for (size_t i = 0; i < numbers.size(); ++i) {
        float want = 0;
        const std::string& n = numbers[i];
        const char* first = n.c_str();
        ASSERT_EQ(std::from_chars(first, first + n.size(), want).ec, std::errc()) << n;
        // Compares bits and not values, so that "-0" has to keep its sign; == would accept 0 for
        // it.
        EXPECT_EQ(std::memcmp(&got[i], &want, sizeof want), 0) << n << " read as " << got[i] << ", not " << want;
    }
}

// Only "4 5 6" becomes a vertex. A v followed directly by a tab is passed over like vn and vp,
// although tabs are accepted between the fields of a vertex.
TEST_F(ObjTest, OtherVertexStatementsAreIgnored)
{
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, "v\t1 2 3\nvn 0 0 1\nvp 1 2\nv 4 5 6\n"), 1);
    ASSERT_EQ(obj.subs[0].vertexCount, 1);
    EXPECT_FLOAT_EQ(obj.subs[0].vertices[0].x, 4);
}

struct UvCase {
    const char* what;
    std::string text;
    std::vector<std::pair<float, float>> uvs;  // all of them; uvCount is their number
};

// Coordinates are first paired with vertices by order and padded with zeros. A face that names one
// then replaces the pairing, and a vertex already used with another coordinate gets a copy at the
// end: after "f 1/1 2/2 3/3", the corner 1/3 adds a fourth entry (0, 1). An index that names no
// coordinate, such as 7, 0 or -9 with one vt line, counts as not given.
TEST_F(ObjTest, TextureCoordinates)
{
    const UvCase cases[] = {
        {"faces without coordinates pair them by order",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1 2 3\nf 3//1 2//1 1//1\n",
         {{0, 0}, {1, 0}, {0, 1}}},
        {"faces naming coordinates give each vertex its own",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/3 2/2 3/1\n",
         {{0, 1}, {1, 0}, {0, 0}}},
        {"one coordinate for every corner",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.25\nf 1/1 2/1 3/1\n",
         {{0.5f, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.25f}}},
        {"fewer than vertices are padded",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.25\nf 1 2 3\n",
         {{0.5f, 0.25f}, {0, 0}, {0, 0}}},
        {"an index naming no coordinate pairs by order",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.25\nf 1/7 2/0 3/-9\n",
         {{0.5f, 0.25f}, {0, 0}, {0, 0}}},
        {"a vertex used with a second coordinate is added",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\nf 1/3 3/3 2/2\n",
         {{0, 0}, {1, 0}, {0, 1}, {0, 1}}},
        {"unused vertices keep their paired coordinates",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nvt 0 0\nvt 1 0\nvt 0 1\nvt 0.5 0.5\nf 1/3 2/1 3/2\n",
         {{0, 1}, {0, 0}, {1, 0}, {0.5f, 0.5f}}},
        {"more than vertices are kept", "v 0 0 0\nvt 1 2\nvt 3 4\n", {{1, 2}, {3, 4}}},
        {"missing field stays 0", "v 0 0 0\nvt 0.75\n", {{0.75f, 0}}},
        {"none", "v 0 0 0\nv 1 0 0\n", {{0, 0}, {0, 0}}},
    };
    for (const UvCase& c : cases) {
        cObj obj(scene.get());
        ASSERT_EQ(Load(obj, c.text), 1) << c.what;
        const cSubObj& sub = obj.subs[0];
        // Compared before the loop, which indexes the expected list by the object's own count.
        ASSERT_EQ(sub.uvCount, static_cast<int>(c.uvs.size())) << c.what;
        for (int i = 0; i < sub.uvCount; ++i) {
            EXPECT_FLOAT_EQ(sub.uvs[i].u, c.uvs[i].first) << c.what << " " << i;
            EXPECT_FLOAT_EQ(sub.uvs[i].v, c.uvs[i].second) << c.what << " " << i;
        }
    }
}

// Corners without a coordinate take their vertex's paired one, which a vertex of an earlier object has from
// that object's coordinates.
TEST_F(ObjTest, CornersWithoutCoordinatesPairByTheVertexsObject)
{
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, kQuad + kUVs + "f 1/1 2/2 3/3\n" + kQuad2 + "vt 9 9\nf 5/5 6/5 7/5\nf 1 2 6\nf 3/5 5/5 6/5\n"),
              1);
    ASSERT_EQ(obj.subCount, 2);
    const cSubObj& sub = obj.subs[1];
    ASSERT_EQ(sub.vertexCount, 8);
    // In "f 1 2 6", vertices 1 and 2 come from the first object and are added as 4 and 5. Vertex 6
    // was used with (9, 9), but without a named coordinate it takes its paired one; its object has
    // a single vt, so that is (0, 0), and it needs the copy at 6. Then 3/5 adds 7, while 5/5 and
    // 6/5 find 0 and 1 again.
    EXPECT_EQ(Triangles(sub.materials[0]), (Tris{0, 1, 2, 4, 5, 6, 7, 0, 1}));
    const float want[8][4] = {{5, 0, 9, 9}, {6, 0, 9, 9}, {6, 1, 9, 9}, {5, 1, 0, 0},
                              {0, 0, 0, 0}, {1, 0, 1, 0}, {6, 0, 0, 0}, {1, 1, 9, 9}};
    for (int v = 0; v < 8; ++v) {
        EXPECT_FLOAT_EQ(sub.vertices[v].x, want[v][0]) << v;
        EXPECT_FLOAT_EQ(sub.vertices[v].y, want[v][1]) << v;
        EXPECT_FLOAT_EQ(sub.uvs[v].u, want[v][2]) << v;
        EXPECT_FLOAT_EQ(sub.uvs[v].v, want[v][3]) << v;
    }
}

// A grid of columns x rows vertices with one coordinate each, as v/vt/vn quads.
std::string GridText(int columns, int rows)
{
    std::string text = "o grid\n";
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) text += "v " + std::to_string(c) + " " + std::to_string(r) + " 0\n";
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            text += "vt " + std::to_string(c * 0.25) + " " + std::to_string(r * 0.5) + "\n";
    text += "vn 0 0 1\n";
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            // The file index, from 1, of the quad's lower left vertex. With 350 columns the first
            // quad is 1 2 352 351, counterclockwise.
            const int n = r * columns + c + 1;
            text += "f";
            for (int v : {n, n + 1, n + columns + 1, n + columns})
                text += " " + std::to_string(v) + "/" + std::to_string(v) + "/1";
            text += "\n";
        }
    return text;
}

// Triangle indices are 16 bits wide and reach 65 536 vertices, fewer than the grid's 70 000, so
// the faces cannot all index one sub-object. The split must keep the triangles in file order,
// which the comparison with the reference checks.
TEST_F(ObjTest, LargeObjectsAreSplitSoNoTriangleIsLost)
{
    const std::string text = GridText(350, 200);  // 70 000 vertices
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, text), 1);
    ExpectSameCorners(ReadCorners(obj), ReferenceCorners(text), "70 000 vertices");
    ASSERT_EQ(obj.subCount, 2);
    int triangles = 0;
    for (int s = 0; s < obj.subCount; ++s) {
        EXPECT_LE(obj.subs[s].vertexCount, 65536) << s;
        triangles += obj.subs[s].materials[0].triCount;
    }
    // A grid of 350 by 200 vertices has 349 by 199 quads of two triangles each, 138 902 in all.
    EXPECT_EQ(triangles, 2 * 349 * 199);
    EXPECT_EQ(obj.subs[0].vertexCount, 65536) << "the first part is filled before the next begins";
}

// What decides on a split is the indices the faces need, not the number of vertices: the highest
// one used is 65536 in the file, 65535 from 0, the largest a 16-bit index can hold. The vertices
// beyond it are kept although no face could name them in this sub-object.
TEST_F(ObjTest, LargeObjectsWhoseFacesFitStayWhole)
{
    std::string text;
    const int n = 70000;
    for (int i = 0; i < n; ++i) text += "v " + std::to_string(i % 7) + " " + std::to_string(i / 7) + " 0\n";
    text += "f 1 2 8\nf 65534 65535 65536\n";
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, text), 1);
    ASSERT_EQ(obj.subCount, 1);
    EXPECT_EQ(obj.subs[0].vertexCount, n);
    EXPECT_EQ(Triangles(obj.subs[0].materials[0]), (Tris{0, 1, 7, 65533, 65534, 65535}));
}

// Calls OBJLoad directly, since Load would first write the file. A failed read must leave the
// object empty, with a null array and a count of 0 that agree.
TEST_F(ObjTest, UnreadableFileGivesZero)
{
    cObj obj(scene.get());
    EXPECT_EQ(obj.OBJLoad((std::string(scene->dataFolder) + "absent.obj").c_str()), 0);
    EXPECT_EQ(obj.subCount, 0);
    EXPECT_EQ(obj.subs, nullptr);
}

TEST_F(ObjTest, BinaryGarbageStillLoadsSafely)
{
    std::string text;
    // The factor is odd, so every run of 256 steps produces each byte value once, zero bytes and
    // line feeds included, and the text is the same on each run.
    for (int i = 0; i < 4096; ++i) text += static_cast<char>((i * 7919 + 13) % 256);
    // The line feed ends the last line of garbage so that these statements are seen as such. They
    // add a face with one vertex three times and one with index 0. No counts are pinned down: the
    // test asks only for success and for the invariants Load checks.
    text += "\nf 1 2 3\nv 1\nf -1 -1 -1\nf 0 0 0\n";
    cObj obj(scene.get());
    EXPECT_EQ(Load(obj, text), 1);
}

}  // namespace
