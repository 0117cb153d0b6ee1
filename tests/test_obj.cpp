// The OBJ reader on small texts: object breaks, face forms and rebasing, number fields, texture
// coordinates and long lines, with the mesh invariants after every read.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/TempBundle.h"

namespace {

using Tris = std::vector<uint16_t>;

struct SubExpect {
    int vertexCount;
    Tris triangles;
};

struct ObjCase {
    const char* what;
    std::string text;
    std::vector<SubExpect> subs;
};

Tris Triangles(const cMat& mat)
{
    return {mat.triangles, mat.triangles + 3 * mat.triCount};
}

class ObjTest : public ::testing::Test {
protected:
    void SetUp() override { scene = std::make_unique<cScene>(nullptr, nullptr, bundle.App().c_str()); }

    // OBJLoad of the text; every read must leave arrays that drawing can index.
    int Load(cObj& obj, const std::string& text)
    {
        EXPECT_TRUE(bundle.Write("m.obj", text));
        const int result = obj.OBJLoad(bundle.Data("m.obj").c_str());
        if (result) ExpectInvariants(obj);
        return result;
    }

    static void ExpectInvariants(const cObj& obj)
    {
        EXPECT_TRUE(obj.GeometryConsistent());
        EXPECT_GE(obj.subCount, 1);
        for (int s = 0; s < obj.subCount; ++s) {
            const cSubObj& sub = obj.subs[s];
            EXPECT_GE(sub.uvCount, sub.vertexCount) << "sub-object " << s;
            EXPECT_EQ(sub.materialCount, 1) << "sub-object " << s;
            EXPECT_STREQ(sub.subName, "");
        }
    }

    // Each text must load into the sub-objects listed, in order.
    void Run(const std::vector<ObjCase>& cases)
    {
        for (const ObjCase& c : cases) {
            cObj obj(scene.get());
            ASSERT_EQ(Load(obj, c.text), 1) << c.what;
            ASSERT_EQ(obj.subCount, static_cast<int>(c.subs.size())) << c.what;
            for (int s = 0; s < obj.subCount; ++s) {
                EXPECT_EQ(obj.subs[s].vertexCount, c.subs[s].vertexCount) << c.what << ", sub-object " << s;
                EXPECT_EQ(Triangles(obj.subs[s].materials[0]), c.subs[s].triangles) << c.what << ", sub-object " << s;
            }
        }
    }

    TempBundle bundle{"obj"};
    std::unique_ptr<cScene> scene;
};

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
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sub.uvs[i].u == 0 && sub.uvs[i].v == 0);
    EXPECT_EQ(sub.visible, 0);
    EXPECT_EQ(sub.blendMode, 0);
    const cMat& mat = sub.materials[0];
    EXPECT_EQ(Triangles(mat), (Tris{0, 1, 2}));
    EXPECT_FLOAT_EQ(mat.faceNormals[0].z, 1);
    EXPECT_FLOAT_EQ(sub.normals[0].z, 1);
    const cColor* colors[] = {&mat.ambient, &mat.diffuse, &mat.specular};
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
    EXPECT_EQ(mat.tangents, nullptr);
    EXPECT_EQ(mat.shadowCache, nullptr);
}

const std::string kQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
const std::string kQuad2 = "v 5 0 0\nv 6 0 0\nv 6 1 0\nv 5 1 0\n";
const std::string kUVs = "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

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

TEST_F(ObjTest, FaceForms)
{
    Run({
        {"four corners give the first three", kQuad + "f 1 2 3 4\n", {{4, {0, 1, 2}}}},
        {"v/vt corners after vt", kQuad + kUVs + "f 1/1 2/2 3/3\n", {{4, {0, 1, 2}}}},
        {"bare corners after vt read only the first", kQuad + kUVs + "f 1 2 3\n", {{4, {}}}},
        {"v/vt/vn corners read only the first", kQuad + "f 1/1/1 2/2/2 3/3/3\n", {{4, {}}}},
        {"v/vt/vn corners after vt read only the first", kQuad + kUVs + "f 1/1/1 2/2/2 3/3/3\n", {{4, {}}}},
        {"v//vn corners read only the first", kQuad + "f 1//1 2//2 3//3\n", {{4, {}}}},
        {"bare f", kQuad + "f 1 2 3\nf\n", {{4, {0, 1, 2}}}},
        {"first face from the second vertex shifts the object down",
         kQuad + "f 2 3 4\nf 4 3 2\n",
         {{4, {0, 1, 2, 2, 1, 0}}}},
        {"a face shifted below the object is dropped", kQuad + "f 2 3 4\nf 1 2 3\n", {{4, {0, 1, 2}}}},
        {"index beyond the vertices", kQuad + "f 1 2 5\nf 1 2 4\n", {{4, {0, 1, 3}}}},
        {"index beyond 32 bits", kQuad + "f 1 2 3\nf 1 2 99999999999\n", {{4, {0, 1, 2}}}},
        {"relative indices", kQuad + "f -4 -3 -2\nf -1 -2 -3\n", {{4, {0, 1, 2, 3, 2, 1}}}},
        {"relative indices after absolute ones", kQuad + "f 1 2 3\nf -1 -2 -3\n", {{4, {0, 1, 2, 3, 2, 1}}}},
        {"relative indices in a later object",
         kQuad + "f 1 2 3\n" + kQuad2 + "f -4 -3 -2\n",
         {{4, {0, 1, 2}}, {4, {0, 1, 2}}}},
        {"relative index before the first vertex", kQuad + "f 1 2 3\nf -5 1 2\n", {{4, {0, 1, 2}}}},
        {"another object's vertices",
         kQuad + "f 1 2 3\n" + kQuad2 + "f 5 6 7\nf 1 2 3\n",
         {{4, {0, 1, 2}}, {4, {0, 1, 2}}}},
        {"tabs and carriage returns", kQuad + "f 1\t2\t3\r\n", {{4, {0, 1, 2}}}},
        {"face line far longer than a hundred characters",
         kQuad + "f 1 2 3" + std::string(300, ' ') + "v 9 9 9\n",
         {{4, {0, 1, 2}}}},
    });
}

TEST_F(ObjTest, LongLinesAreReadWhole)
{
    const std::string comment = "#" + std::string(99, 'c') + "v 1 2 3 f 1 2 3" + std::string(50, 'c') + "\n";
    Run({
        {"long comment", kQuad + comment + "f 1 2 3\n", {{4, {0, 1, 2}}}},
        {"long group name", kQuad + "f 1 2 3\ng " + std::string(98, 'g') + "vvv\nf 2 3 4\n", {{4, {0, 1, 2, 1, 2, 3}}}},
    });
}

struct VertexCase {
    const char* line;
    float x, y, z;
};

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

TEST_F(ObjTest, TextureCoordinatesPairWithVerticesByOrder)
{
    const UvCase cases[] = {
        {"faces name other coordinates",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/3 2/2 3/1\n",
         {{0, 0}, {1, 0}, {0, 1}}},
        {"fewer than vertices are padded",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.25\nf 1/1 2/1 3/1\n",
         {{0.5f, 0.25f}, {0, 0}, {0, 0}}},
        {"more than vertices are kept", "v 0 0 0\nvt 1 2\nvt 3 4\n", {{1, 2}, {3, 4}}},
        {"missing field stays 0", "v 0 0 0\nvt 0.75\n", {{0.75f, 0}}},
        {"none", "v 0 0 0\nv 1 0 0\n", {{0, 0}, {0, 0}}},
    };
    for (const UvCase& c : cases) {
        cObj obj(scene.get());
        ASSERT_EQ(Load(obj, c.text), 1) << c.what;
        const cSubObj& sub = obj.subs[0];
        ASSERT_EQ(sub.uvCount, static_cast<int>(c.uvs.size())) << c.what;
        for (int i = 0; i < sub.uvCount; ++i) {
            EXPECT_FLOAT_EQ(sub.uvs[i].u, c.uvs[i].first) << c.what << " " << i;
            EXPECT_FLOAT_EQ(sub.uvs[i].v, c.uvs[i].second) << c.what << " " << i;
        }
    }
}

TEST_F(ObjTest, TextureCoordinateFlagIsPerObject)
{
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, kQuad + kUVs + "f 1/1 2/2 3/3\n" + kQuad2 + "f 5 6 7\n"), 1);
    ASSERT_EQ(obj.subCount, 2);
    EXPECT_EQ(Triangles(obj.subs[1].materials[0]), (Tris{0, 1, 2})) << "bare corners read whole in the next object";
}

TEST_F(ObjTest, IndicesBeyondSixteenBitsAreDropped)
{
    std::string text;
    const int n = 70000;
    for (int i = 0; i < n; ++i) text += "v " + std::to_string(i % 7) + " " + std::to_string(i / 7) + " 0\n";
    text += "f 1 2 8\nf 65534 65535 65536\nf 65535 65536 65537\nf 69998 69999 70000\n";
    cObj obj(scene.get());
    ASSERT_EQ(Load(obj, text), 1);
    ASSERT_EQ(obj.subCount, 1);
    EXPECT_EQ(obj.subs[0].vertexCount, n);
    EXPECT_EQ(Triangles(obj.subs[0].materials[0]), (Tris{0, 1, 7, 65533, 65534, 65535}));
}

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
    for (int i = 0; i < 4096; ++i) text += static_cast<char>((i * 7919 + 13) % 256);
    text += "\nf 1 2 3\nv 1\nf -1 -1 -1\nf 0 0 0\n";
    cObj obj(scene.get());
    EXPECT_EQ(Load(obj, text), 1);
}

}  // namespace
