// A material's base texture and its companions, baked lightmaps and the object's cube map, found by name in a
// temporary data folder on an offscreen context, and the same calls without a context.
#include "tests/support/GLSceneTest.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/SceneCounts.h"
#include "tests/support/TempBundle.h"

namespace {

namespace fs = std::filesystem;

// Suffixes that CubeMaps puts after "m_CUBEMAP" and "sky" to write two full sets of face images.
// The test later removes the "_front" image of one set to show that five faces do not make a cube
// map.
const char* const kFaces[] = {"_right", "_left", "_top", "_bottom", "_back", "_front"};

// The image has no picture in it: what the tests look at is whether it loads and whether it has an
// alpha channel. With alpha it is a 32-bit PNG, without it a 24-bit one. The result is false when
// the bitmap cannot be allocated or the file cannot be written.
bool SaveImage(const std::string& path, bool alpha)
{
    FIBITMAP* dib = FreeImage_Allocate(64, 64, alpha ? 32 : 24);
    if (dib == nullptr) return false;
    for (int y = 0; y < 64; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, y);
        // The pitch is the row's length in bytes, 256 at 32 bits and 192 at 24, so one fill covers
        // each channel. In the 32-bit image alpha becomes 0x80 too, 128 of 255, which makes it
        // half transparent and not just an opaque image with an alpha channel.
        std::memset(row, 0x80, static_cast<size_t>(FreeImage_GetPitch(dib)));
    }
    const bool ok = FreeImage_Save(FIF_PNG, dib, path.c_str(), 0);
    // Runs whether or not the save worked, so a failed write does not leak the bitmap.
    FreeImage_Unload(dib);
    return ok;
}

// Zeroed sub-objects and materials, as a reader has them when it asks for textures.
void MakeMaterials(cObj& obj, int subCount, int materialCount)
{
    obj.subCount = subCount;
    // The empty parentheses value-initialise the array. Without them, plain members would hold
    // indeterminate values, and a check that a texture slot is 0 would prove nothing.
    obj.subs = new cSubObj[subCount]();
    for (int s = 0; s < subCount; ++s) {
        obj.subs[s].materialCount = materialCount;
        obj.subs[s].materials = new cMat[materialCount]();
    }
}

class ObjTextureTest : public GLSceneTest {
protected:
    ObjTextureTest() : GLSceneTest("objtex") {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base SetUp ends that function but not this one, so without the
        // check the next line could use a scene that was never made.
        if (HasFatalFailure()) return;
        scene->InitTextures();
    }

    // An empty data folder and a new scene on the same context.
    void FreshScene()
    {
        // The old scene goes before its folder is emptied and before the new one is made, so no
        // texture handle or switch carries over. InitTextures has to be called again here because
        // SetUp runs once per test, not once per table case.
        scene.reset();
        bundle.Clear();
        NewScene();
        scene->InitTextures();
    }

    // The name comes without its extension. A failed ASSERT returns from this helper alone; the
    // calling test is marked failed but runs on.
    void Image(const std::string& name, bool alpha = false)
    {
        ASSERT_TRUE(SaveImage(bundle.Data(name + ".png"), alpha));
    }

    // The table name of a material slot, "" for none.
    std::string NameOf(int handle) const
    {
        // The handle is checked before it indexes texSlots, so a stale or invented number gives ""
        // and not a read outside the table. A result of "" therefore does not prove that the slot
        // is 0.
        return handle != 0 && scene->ValidTexture(handle) ? scene->texSlots[handle].fileName : "";
    }
};

// The table fills this by position: {true, true, false, true} turns off dot3 alone.
struct Switches {
    bool lightmaps, envMaps, dot3, bump;
};

// Each row lists the files present, the switches and the texture expected in each slot. A normal
// map beats the specular and bump maps; a specular map without a normal map fills both the normal
// and specular slots; the bump map is used when neither applies. With dot3 off, "wall_BUMP" is
// taken although "wall_NORMAL" exists.
TEST_F(ObjTextureTest, CompanionTextures)
{
    const Switches all{true, true, true, true};
    const struct {
        const char* what;
        std::vector<std::string> files;
        Switches on;
        std::string base, lightmap, env, normal, specular, bump;
        bool normalMapped;
    } cases[] = {
        {"normal map wins",
         {"wall", "wall_LITE", "wall_ENV", "wall_NORMAL", "wall_SPECULAR", "wall_BUMP"},
         all,
         "wall",
         "wall_LITE",
         "wall_ENV",
         "wall_NORMAL",
         "",
         "",
         true},
        {"specular map in both slots",
         {"wall", "wall_SPECULAR", "wall_BUMP"},
         all,
         "wall",
         "",
         "",
         "wall_SPECULAR",
         "wall_SPECULAR",
         "",
         true},
        {"bump pair", {"wall", "wall_BUMP"}, all, "wall", "", "", "", "", "wall_BUMP", false},
        {"switches off",
         {"wall", "wall_LITE", "wall_ENV", "wall_NORMAL", "wall_BUMP"},
         {false, false, false, false},
         "wall",
         "",
         "",
         "",
         "",
         "",
         false},
        {"bump without dot3",
         {"wall", "wall_NORMAL", "wall_BUMP"},
         {true, true, false, true},
         "wall",
         "",
         "",
         "",
         "",
         "wall_BUMP",
         false},
        {"companions without base", {"wall_LITE", "wall_ENV"}, all, "", "wall_LITE", "wall_ENV", "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share file names, so a "wall_NORMAL" left by the first row would change the
        // result of the second.
        FreshScene();
        for (const std::string& file : c.files) Image(file);
        scene->lightmapsEnabled = c.on.lightmaps;
        scene->envMapsEnabled = c.on.envMaps;
        scene->dot3Enabled = c.on.dot3;
        scene->bumpEnabled = c.on.bump;
        cObj obj(scene.get());
        MakeMaterials(obj, 1, 1);
        obj.LoadTextures(0, 0, "wall");
        const cMat& mat = obj.subs[0].materials[0];
        EXPECT_EQ(NameOf(mat.texBase), c.base);
        EXPECT_EQ(NameOf(mat.texLightmap), c.lightmap);
        EXPECT_EQ(NameOf(mat.texEnv), c.env);
        EXPECT_EQ(NameOf(mat.texNormal), c.normal);
        EXPECT_EQ(NameOf(mat.texSpecular), c.specular);
        EXPECT_EQ(NameOf(mat.texBump), c.bump);
        // A bump map takes two neighbouring handles: if texBump is 5, texBump2 has to be 6. With
        // no bump map both are 0.
        EXPECT_EQ(mat.texBump2, mat.texBump != 0 ? mat.texBump + 1 : 0);
        EXPECT_EQ(obj.normalMapped, c.normalMapped);
        EXPECT_FALSE(mat.isTransparent);
        EXPECT_FALSE(obj.hasTransparency);
        // The requested name is kept even in the last row, where no image called "wall" exists.
        EXPECT_STREQ(obj.BaseTextureName(0, 0), "wall");
    }
}

// The flag exists on two levels: one material with alpha marks itself and the whole object, while
// its opaque neighbour stays unmarked. Loading "wall" first shows that the object's flag is off
// until "glass" arrives.
TEST_F(ObjTextureTest, AlphaInTheBaseMarksTransparency)
{
    Image("glass", true);
    Image("wall");
    cObj obj(scene.get());
    MakeMaterials(obj, 1, 2);
    obj.LoadTextures(0, 0, "wall");
    EXPECT_FALSE(obj.subs[0].materials[0].isTransparent);
    EXPECT_FALSE(obj.hasTransparency);
    obj.LoadTextures(0, 1, "glass");
    EXPECT_TRUE(obj.subs[0].materials[1].isTransparent);
    EXPECT_TRUE(obj.hasTransparency);
    EXPECT_FALSE(obj.subs[0].materials[0].isTransparent);
}

TEST_F(ObjTextureTest, ReloadClearsTheSlotsFirst)
{
    Image("wall", true);
    Image("wall_LITE");
    cObj obj(scene.get());
    MakeMaterials(obj, 1, 1);
    obj.LoadTextures(0, 0, "wall");
    // Shows that the first load did fill the slot; otherwise the zeros checked after the second
    // load would be no evidence of clearing.
    ASSERT_NE(obj.subs[0].materials[0].texLightmap, 0);
    // No "stone" image exists, so nothing overwrites the old handles: the zeros below can come
    // only from clearing them before the search.
    obj.LoadTextures(0, 0, "stone");
    const cMat& mat = obj.subs[0].materials[0];
    EXPECT_EQ(mat.texBase, 0);
    EXPECT_EQ(mat.texLightmap, 0);
    EXPECT_FALSE(mat.isTransparent);
    EXPECT_STREQ(obj.BaseTextureName(0, 0), "stone");
}

TEST_F(ObjTextureTest, NamesThatLeaveTheFolderOrDoNotFitLoadNothing)
{
    // The image really is written beside the data folder, as are those for "sub/inner", "a\b" and
    // "a..b" inside it. An empty slot for these names thus means that the name was refused, not
    // that a file was absent.
    ASSERT_TRUE(SaveImage(bundle.Data("../outside.png"), false));
    fs::create_directories(bundle.Data("sub"));
    Image("sub/inner");
    Image("a\\b");
    Image("a..b");
    Image("up_LITE");
    const std::string tooLong(255, 'x');
    const std::string names[] = {"../outside", "sub/inner", "a\\b", "a..b", "..", tooLong, ""};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Counted anew for each name, so a slot taken by one refused name cannot hide behind
        // another.
        const int before = TexturesInUse(*scene);
        cObj obj(scene.get());
        MakeMaterials(obj, 1, 1);
        obj.LoadTextures(0, 0, name.c_str());
        const cMat& mat = obj.subs[0].materials[0];
        EXPECT_EQ(mat.texBase, 0);
        EXPECT_EQ(mat.texLightmap, 0);
        EXPECT_EQ(mat.texEnv, 0);
        EXPECT_EQ(TexturesInUse(*scene), before);
        // A refused name is still recorded in full: all 255 characters of the long one, and "" for
        // the empty one.
        EXPECT_STREQ(obj.BaseTextureName(0, 0), name.c_str());
    }
}

TEST_F(ObjTextureTest, IndicesOutsideTheObjectDoNothing)
{
    Image("wall");
    cObj obj(scene.get());
    MakeMaterials(obj, 1, 1);
    const int before = TexturesInUse(*scene);
    // With one sub-object holding one material, {1, 0} and {0, 1} are the first indices past the
    // end, and the -1 pairs lie just before the start.
    const int bad[][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {1000, 1000}};
    for (const auto& at : bad) {
        obj.LoadTextures(at[0], at[1], "wall");
        obj.LoadELightmap(at[0], at[1]);
    }
    obj.LoadTextures(0, 0, nullptr);
    EXPECT_EQ(TexturesInUse(*scene), before);
    // A null name records nothing, so the result is a null pointer here, unlike the "" that an
    // empty name leaves.
    EXPECT_EQ(obj.BaseTextureName(0, 0), nullptr);
}

TEST_F(ObjTextureTest, BakedLightmaps)
{
    Image("m_00_LITE");
    Image("m_112_LITE");
    // The baker writes lower case; names resolve ignoring case in the data folder.
    Image("m_01_lite");
    cObj obj(scene.get());
    std::snprintf(obj.modelName, sizeof obj.modelName, "m");
    // Twelve sub-objects with thirteen materials are the least that make the index pairs 11/2 and
    // 1/12 exist.
    MakeMaterials(obj, 12, 13);
    const int withCoords[][2] = {{0, 0}, {0, 1}, {1, 12}, {11, 2}, {2, 2}};
    // The coordinate array is what makes LoadELightmap act on a material; its zeroed contents do
    // not matter here.
    for (const auto& at : withCoords) obj.subs[at[0]].materials[at[1]].extendedLightmapCoords = new cTexI[3]();
    const struct {
        int sub, mat;
        std::string expected;
    } cases[] = {{0, 0, "m_00_LITE"}, {0, 1, "m_01_LITE"}, {1, 12, "m_112_LITE"}, {11, 2, "m_112_LITE"}, {2, 2, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + "/" + std::to_string(c.mat));
        // A made-up old handle, so that a correct name afterwards shows that the load replaced it.
        obj.subs[c.sub].materials[c.mat].texLightmap = 99;
        obj.LoadELightmap(c.sub, c.mat);
        EXPECT_EQ(NameOf(obj.subs[c.sub].materials[c.mat].texLightmap), c.expected);
    }
    // Two materials that ask for the same name share one texture handle instead of loading the
    // image twice.
    EXPECT_EQ(obj.subs[1].materials[12].texLightmap, obj.subs[11].materials[2].texLightmap);

    // Without coordinates, or with lightmaps off, the material keeps its lightmap.
    obj.subs[3].materials[0].texLightmap = 7;
    // Material 3/0 was given no coordinates. The 7 is just a marker compared as a number, so it
    // need not be a real texture.
    obj.LoadELightmap(3, 0);
    EXPECT_EQ(obj.subs[3].materials[0].texLightmap, 7);
    // Material 0/0 has both coordinates and an image, so the switch alone can stop the load.
    scene->lightmapsEnabled = false;
    obj.subs[0].materials[0].texLightmap = 7;
    obj.LoadELightmap(0, 0);
    EXPECT_EQ(obj.subs[0].materials[0].texLightmap, 7);
}

// LoadCubemap builds its name from the model name and "_CUBEMAP"; SetCubemap uses the name it is
// given. Both append the face suffixes, and both change this object's cube map while the scene's
// globalEnvCube stays as it was.
TEST_F(ObjTextureTest, CubeMaps)
{
    for (const char* face : kFaces) {
        Image(std::string("m_CUBEMAP") + face);
        Image(std::string("sky") + face);
    }
    cObj obj(scene.get());
    std::snprintf(obj.modelName, sizeof obj.modelName, "m");
    const int global = scene->globalEnvCube;
    obj.LoadCubemap();
    ASSERT_NE(obj.cubeMap, 0);
    // A cube map is listed under its own handle, not under a file name: handle 9 would be
    // "CUBEMAP9".
    EXPECT_EQ(NameOf(obj.cubeMap), "CUBEMAP" + std::to_string(obj.cubeMap));
    const int sky = obj.SetCubemap("sky");
    EXPECT_NE(sky, 0);
    EXPECT_EQ(obj.cubeMap, sky);
    EXPECT_EQ(scene->globalEnvCube, global);

    // A failed search drops the "sky" cube map instead of keeping it, so the return value and the
    // field agree.
    EXPECT_EQ(obj.SetCubemap("nothing"), 0);
    EXPECT_EQ(obj.cubeMap, 0);
    EXPECT_EQ(obj.SetCubemap(nullptr), 0);
    fs::remove(bundle.Data("m_CUBEMAP_front.png"));
    cObj partial(scene.get());
    std::snprintf(partial.modelName, sizeof partial.modelName, "m");
    partial.LoadCubemap();
    EXPECT_EQ(partial.cubeMap, 0);
}

TEST_F(ObjTextureTest, ModelFileLoadsItsTextures)
{
    Image("glass", true);
    Image("glass_LITE");
    // One triangle whose material names "glass", written by the engine's own writer.
    cObj source(scene.get());
    MakeMaterials(source, 1, 1);
    cSubObj& sub = source.subs[0];
    sub.vertexCount = sub.uvCount = 3;
    sub.vertices = new cVertex[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    sub.normals = new cVertex[3]();
    sub.uvs = new cTex[3]();
    sub.materials[0].triCount = 1;
    sub.materials[0].triangles = new uint16_t[3]{0, 1, 2};
    sub.materials[0].faceNormals = new cVertex[1]();
    // Gives the material the name "glass", which has to be there before GFXWrite for the file to
    // carry it.
    source.LoadTextures(0, 0, "glass");
    std::string path = bundle.Data("m.gfx");
    ASSERT_EQ(source.GFXWrite(path.data(), GFX_TYPE_MESH), 1);

    cObj obj(scene.get());
    ASSERT_EQ(obj.Load("m", false), 1);
    const cMat& mat = obj.subs[0].materials[0];
    EXPECT_EQ(NameOf(mat.texBase), "glass");
    // Both objects live in one scene, so loading the model finds the texture that source already
    // holds and reuses its handle.
    EXPECT_EQ(mat.texBase, source.subs[0].materials[0].texBase);
    EXPECT_EQ(NameOf(mat.texLightmap), "glass_LITE");
    EXPECT_TRUE(mat.isTransparent);
    EXPECT_TRUE(obj.hasTransparency);
}

// The images exist and the material has lightmap coordinates, so the empty slots below come from
// the missing context. The base image has alpha, yet the object is not marked transparent, because
// the image was never loaded. The name is recorded all the same.
TEST(ObjTexturesWithoutContext, NothingLoadsAndNothingBreaks)
{
    const TempBundle bundle("objtex");
    ASSERT_TRUE(SaveImage(bundle.Data("wall.png"), true));
    ASSERT_TRUE(SaveImage(bundle.Data("wall_LITE.png"), false));
    cScene scene(nullptr, nullptr, bundle.App().c_str());
    const int before = TexturesInUse(scene);
    cObj obj(&scene);
    std::snprintf(obj.modelName, sizeof obj.modelName, "wall");
    MakeMaterials(obj, 1, 1);
    obj.subs[0].materials[0].extendedLightmapCoords = new cTexI[3]();
    obj.LoadTextures(0, 0, "wall");
    obj.LoadELightmap(0, 0);
    obj.LoadCubemap();
    const cMat& mat = obj.subs[0].materials[0];
    for (int16_t slot :
         {mat.texBase, mat.texBump, mat.texBump2, mat.texNormal, mat.texSpecular, mat.texEnv, mat.texLightmap})
        EXPECT_EQ(slot, 0);
    EXPECT_FALSE(obj.hasTransparency);
    EXPECT_EQ(obj.cubeMap, 0);
    EXPECT_EQ(obj.SetCubemap("wall"), 0);
    EXPECT_STREQ(obj.BaseTextureName(0, 0), "wall");
    EXPECT_EQ(TexturesInUse(scene), before);
}

}  // namespace
