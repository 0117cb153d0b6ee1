// The lightmap baker on a 256 x 256 offscreen view over a temporary bundle: bakes of OBJ scenes written
// here, the lightmap and model files, their reload, the scene's state, and scripts that change the scene
// between the bake and the baker's destruction.
#include "tests/support/GLSceneTest.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/cRad.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"

namespace {

namespace fs = std::filesystem;

// The default lightmap of 256 texels just fits a view this size. The bake is refused once the
// lightmap is wider than the view, so a smaller value here would turn off the bakes that use the
// default size.
constexpr int kView = 256;
// The red sky's colour, 64 of 255, doubled by the multiplier the red tests bake with.
constexpr float kSkyRed = 64.0f / 255.0f;
// 64 of 255 times the multiplier 2 gives 128, well below the 255 at which a channel clips, so a
// wrong multiplier still shows in the result.
constexpr int kBakedRed = 128;

struct Rgb {
    int r, g, b;
    // Exact comparison, with no tolerance. The expected colours come from uniformly coloured
    // views, where averaging many pixels has to give the same value back.
    bool operator==(const Rgb&) const = default;
};

// Lets gtest print a colour such as (128, 0, 0) in a failed expectation instead of its raw bytes.
// It has to stay in the namespace of Rgb to be found by argument lookup.
std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

const Rgb kRed = {kBakedRed, 0, 0};
const Rgb kBlack = {0, 0, 0};
const Rgb kWhite = {255, 255, 255};

// OBJ text of the vertices and the faces (1-based corners), one object.
std::string Obj(std::initializer_list<cVertex> vertices, std::initializer_list<std::array<int, 3>> faces)
{
    // %g keeps six significant digits, which is exact for the coordinates used here, such as -1000
    // or 1.5. Face corners are written as given, so they have to count from 1 as OBJ does.
    std::string text;
    char line[128];
    for (const cVertex& v : vertices) {
        std::snprintf(line, sizeof line, "v %g %g %g\n", v.x, v.y, v.z);
        text += line;
    }
    for (const auto& f : faces) {
        std::snprintf(line, sizeof line, "f %d %d %d\n", f[0], f[1], f[2]);
        text += line;
    }
    return text;
}

// Both triangles counter-clockwise seen from the side they face.
// A quad facing +z at z = 0.
const std::string kQuad = Obj({{-10, -10, 0}, {10, -10, 0}, {-10, 10, 0}, {10, 10, 0}}, {{1, 2, 3}, {2, 4, 3}});
// An unlit plane facing -z at z = 20, filling every 120 degree view from the quad.
const std::string kSky =
    Obj({{-1000, -1000, 20}, {-1000, 1000, 20}, {1000, -1000, 20}, {1000, 1000, 20}}, {{1, 2, 3}, {2, 4, 3}});
// A floor facing up; its first triangle has two corners at the edge z = -10, the third at the far edge.
const std::string kFloor = Obj({{10, 0, -10}, {-10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {{1, 2, 3}, {2, 4, 3}});
// A wall facing +z just beyond the floor's edge z = -10, 20 high.
const std::string kWall = Obj({{-10, 0, -11}, {10, 0, -11}, {10, 20, -11}, {-10, 20, -11}}, {{1, 2, 3}, {1, 3, 4}});
// One triangle facing +z.
const std::string kTriangle = Obj({{-10, -10, 0}, {10, -10, 0}, {-10, 10, 0}}, {{1, 2, 3}});

// Where the lightmap of a quad's first triangle (corners (0, 129), (129, 129), (0, 0)) and second
// triangle (corners (129, 1), (1, 1), (129, 129)) are painted, and texels outside both.
constexpr int kInsideFirst[2] = {10, 100};
// The two triangles meet along the diagonal x = y of their cell. (10, 100) has y above x and falls
// in the first, (100, 10) has x above y and falls in the second.
constexpr int kInsideSecond[2] = {100, 10};
// Both points have x beyond 129, the largest corner coordinate of either triangle, so they keep
// the colour the lightmap was cleared to.
constexpr int kOutside[2][2] = {{200, 200}, {250, 10}};

// The stored corners after the inward move, as a model file keeps them.
const cTexI kMovedQuad[6] = {{1, 128, 0, 256}, {127, 128, 0, 256}, {1, 2, 0, 256},
                             {128, 2, 0, 256}, {2, 2, 0, 256},     {128, 128, 0, 256}};

// Writes a 64 x 64 picture of one colour. A negative alpha gives a 24-bit file without an alpha
// channel, and 0 to 255 gives a 32-bit one. Returns false if the image can't be allocated or
// saved.
bool SolidPng(const std::string& path, int r, int g, int b, int a = -1)
{
    FIBITMAP* image = FreeImage_Allocate(64, 64, a < 0 ? 24 : 32);
    if (image == nullptr) return false;
    const int bytes = a < 0 ? 3 : 4;
    for (int y = 0; y < 64; ++y) {
        BYTE* row = FreeImage_GetScanLine(image, y);
        for (int x = 0; x < 64; ++x) {
            // The FI_RGBA constants give the channel's place within a pixel, since FreeImage's
            // byte order depends on the platform and is not plain red, green, blue.
            row[x * bytes + FI_RGBA_RED] = static_cast<BYTE>(r);
            row[x * bytes + FI_RGBA_GREEN] = static_cast<BYTE>(g);
            row[x * bytes + FI_RGBA_BLUE] = static_cast<BYTE>(b);
            if (a >= 0) row[x * bytes + FI_RGBA_ALPHA] = static_cast<BYTE>(a);
        }
    }
    const bool ok = FreeImage_Save(FIF_PNG, image, path.c_str(), 0);
    FreeImage_Unload(image);
    return ok;
}

// Expects tightly packed rows of three bytes a texel. With side 256, texel (10, 100) starts at
// byte 3 * (100 * 256 + 10) = 76830. No bounds are checked, so side has to be the size the buffer
// was baked with.
Rgb BufferTexel(const uint8_t* rgb, int side, int x, int y)
{
    const uint8_t* p = rgb + 3 * (static_cast<size_t>(y) * side + x);
    return {p[0], p[1], p[2]};
}

bool SameCorner(const cTexI& a, const cTexI& b)
{
    return a.x == b.x && a.y == b.y && a.r == b.r && a.q == b.q;
}

// The tests share one pattern: put objects in the scene, bake, check the state while the baker
// lives, then call DeleteRad and check what it restored and wrote. The order matters, because the
// files and the final texture layers come from the baker's destruction and not from Calc.
class RadiosityTest : public GLSceneTest {
protected:
    RadiosityTest() : GLSceneTest("radiosity", kView, kView) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A failed ASSERT in the base set-up only leaves that function, so without this check the
        // next line would use a scene that may not exist.
        if (HasFatalFailure()) return;
        scene->StartOpenGL();
    }

    // A fresh scene over an emptied data folder.
    void Restart()
    {
        // Slots and texture handles taken before this call belong to the previous scene and must
        // be fetched again.
        NewScene();
        scene->StartOpenGL();
        bundle.Clear();
    }

    // Writes the text as an OBJ file, loads it by its bare name and returns the slot. lit decides
    // whether the object gets lightmaps; an unlit one is still seen by the sampling views and so
    // acts as a light or a blocker.
    int Add(const std::string& name, const std::string& text, bool lit)
    {
        bundle.Write(name + ".obj", text);
        const int slot = scene->NewObj(name.c_str(), false);
        cObj& obj = *scene->objSlots[slot];
        obj.SetActive(true);
        obj.SetLight(lit);
        return slot;
    }

    // The red sky over a lit quad: the quad in slot 0 (or name), the sky after it.
    int AddRedSky()
    {
        const int slot = Add("sky", kSky, false);
        scene->objSlots[slot]->SetColor(kSkyRed, 0, 0, 1);
        return slot;
    }

    cObj& Object(int slot) { return *scene->objSlots[slot]; }
    // A bake swaps textures inside the material, so read the layers again through this after Calc,
    // DeleteRad or a reset instead of keeping earlier handles.
    cMat& Mat(int slot, int sub = 0, int mat = 0) { return scene->objSlots[slot]->subs[sub].materials[mat]; }

    // Returns 0 when the picture can't be written, which is why callers that depend on the handle
    // assert that it is above 0.
    int Texture(const std::string& name, int r, int g, int b)
    {
        if (!SolidPng(bundle.Data(name + ".png"), r, g, b)) return 0;
        return scene->LoadTexture(name.c_str(), GL_REPEAT, false);
    }

    // A new baker with the multiplier the red tests use, baked.
    cRad& Bake(float litPower = 2, int level = 1)
    {
        // The objects have to be in the scene by now, because constructing the baker gives them
        // its default angle and level. The setters come before Calc, since a second Calc on a
        // baked baker does nothing. The returned reference is good until DeleteRad.
        scene->NewRad();
        scene->radSlot->SetMultiplier(litPower);
        scene->radSlot->SetSubDiv(level);
        scene->radSlot->Calc();
        return *scene->radSlot;
    }

    // A new baker of 8 pixel views and 16 texel lightmaps, for bakes of many samples or many materials.
    cRad& SmallBaker()
    {
        // Calc is left to the caller, so that a test can still set angles and levels for single
        // objects after construction has reset them.
        scene->NewRad();
        cRad& baker = *scene->radSlot;
        baker.SetScreenSize(8);
        baker.SetLightmapSize(16);
        baker.SetMultiplier(2);
        return baker;
    }

    // Reads the whole top level back from OpenGL and picks one texel, with y counted from the
    // first row stored. An invalid handle gives -1 in the three channels, which can't equal a real
    // colour.
    Rgb Texel(int handle, int x, int y)
    {
        if (!scene->ValidTexture(handle)) return {-1, -1, -1};
        const TexSlot& entry = scene->texSlots[handle];
        std::vector<uint8_t> texels(3 * static_cast<size_t>(entry.texWidth) * entry.texHeight);
        glBindTexture(GL_TEXTURE_2D, entry.texId);
        // The pack alignment is saved and put back because some tests check that the baker itself
        // leaves it unchanged.
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        // The vector has no room for row padding. With the default alignment of 4, a texture 50
        // wide would have its 150-byte rows padded to 152 and run past the end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        glPopClientAttrib();
        return BufferTexel(texels.data(), entry.texWidth, x, y);
    }

    bool Exists(const std::string& name) const { return fs::exists(bundle.Data(name)); }

    // Directory order is unspecified, so the names are sorted to let two listings be compared
    // directly. A file rewritten under the same name does not show as a difference.
    std::vector<std::string> DataFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(bundle.Data())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The texel of a PNG in the data folder, y counted from the bottom; bpp and side are checked too.
    Rgb PngTexel(const std::string& name, int x, int y, int side = 256)
    {
        // -1 in the channels means the file is missing or unreadable, -2 that it is not 24-bit or
        // not of the expected side, so a failure message tells the two apart. FreeImage counts
        // rows from the bottom as OpenGL does, so one pair of coordinates fits the buffer, the
        // texture and the file.
        FIBITMAP* image = FreeImage_Load(FIF_PNG, bundle.Data(name).c_str(), 0);
        if (image == nullptr) return {-1, -1, -1};
        RGBQUAD c{};
        const bool shaped = FreeImage_GetBPP(image) == 24 && static_cast<int>(FreeImage_GetWidth(image)) == side &&
                            static_cast<int>(FreeImage_GetHeight(image)) == side;
        FreeImage_GetPixelColor(image, static_cast<unsigned>(x), static_cast<unsigned>(y), &c);
        FreeImage_Unload(image);
        if (!shaped) return {-2, -2, -2};
        return {c.rgbRed, c.rgbGreen, c.rgbBlue};
    }
};

TEST_F(RadiosityTest, FloorBesideAWallBakesDarkerTowardTheWall)
{
    // No mask in the bundle: the lightmap triangles are drawn with the front face RenderEffects leaves. The
    // floor faces straight up, along the views' usual up vector.
    scene->SetBackColor(1, 1, 1);
    const int floor = Add("floor", kFloor, true);
    Add("wall", kWall, true);
    ASSERT_GT(Mat(floor).faceNormals[0].y, 0.99f);
    // The multiplier is 1 because the background is white: at 2 a half-bright sample of 128 would
    // already clip to 255 and hide the shading. Level 2 samples more finely than the red tests'
    // level 1, so brightness can vary inside a triangle.
    cRad& baker = Bake(1, 2);
    EXPECT_EQ(baker.maskTex, 0);
    // Lightmaps are numbered from 1. A name is the model name, an underscore, the sub-object and
    // material indices run together, then _lite.
    EXPECT_STREQ(baker.lmNames[1], "floor_00_lite");
    EXPECT_STREQ(baker.lmNames[2], "wall_00_lite");
    scene->DeleteRad();

    const int lightmap = Mat(floor).texLightmap;
    ASSERT_TRUE(scene->ValidTexture(lightmap));
    // In the first triangle: beside its edge between the two corners at the wall, and at its far corner.
    const Rgb nearWall = Texel(lightmap, 64, 126);
    // The first triangle's corners go to (0, 129), (129, 129) and (0, 0). Row 126 therefore lies
    // beside the edge at the wall, and (3, 6) beside the corner at z = 10.
    const Rgb farEdge = Texel(lightmap, 3, 6);
    EXPECT_EQ(nearWall.r, nearWall.g);
    EXPECT_EQ(farEdge.r, farEdge.b);
    EXPECT_LT(nearWall.r, 215) << "the wall fills much of the views at its foot";
    // The margin of 30 asks for a clear gradient and not a rounding difference: a value of 180 at
    // the wall needs more than 210 at the far corner.
    EXPECT_LT(nearWall.r + 30, farEdge.r) << nearWall << " beside the wall, " << farEdge << " far from it";
    // The floor's centre lies right under the point its views look at; it sees more of the wall than the far
    // edge does.
    const Rgb centre = Texel(lightmap, 62, 66);
    EXPECT_LT(centre.r + 15, farEdge.r) << centre << " at the centre, " << farEdge << " far from the wall";
    // Unpainted texels take the scene's background colour, white here. In the red tests the same
    // texels are black.
    for (const auto& at : kOutside) EXPECT_EQ(Texel(lightmap, at[0], at[1]), kWhite);
}

TEST_F(RadiosityTest, RedSkyBakesARedLightmapFileThatReloadsRed)
{
    const int quad = Add("quad", kQuad, true);
    AddRedSky();
    cRad& baker = Bake();
    // Index 1 is the quad, the one lit object; the unlit sky takes no lightmap number.
    const uint8_t* buffer = baker.lmBuffers[1].get();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(BufferTexel(buffer, 256, kInsideFirst[0], kInsideFirst[1]), kRed);
    EXPECT_EQ(BufferTexel(buffer, 256, kInsideSecond[0], kInsideSecond[1]), kRed);
    for (const auto& at : kOutside) EXPECT_EQ(BufferTexel(buffer, 256, at[0], at[1]), kBlack);
    // Until the baker goes the lightmap shows in the base layer.
    EXPECT_EQ(Texel(Mat(quad).texBase, kInsideFirst[0], kInsideFirst[1]), kRed);
    // Destroying the baker is what writes the lightmap and model files, so they can't be checked
    // before this.
    scene->DeleteRad();

    EXPECT_EQ(PngTexel("quad_00_lite.png", kInsideFirst[0], kInsideFirst[1]), kRed);
    EXPECT_EQ(PngTexel("quad_00_lite.png", kInsideSecond[0], kInsideSecond[1]), kRed);
    EXPECT_EQ(PngTexel("quad_00_lite.png", kOutside[0][0], kOutside[0][1]), kBlack);
    EXPECT_FALSE(Exists("sky.gfx")) << "the sky is unlit";
    EXPECT_FALSE(Exists("sky_00_lite.png"));
    // Pins the byte size of this small model's file. A change to the written layout shows up here
    // and needs the expected number changed with it.
    EXPECT_EQ(ReadFile(bundle.Data("quad.gfx")).size(), 375u);

    // Empties the scene so that the quad and its lightmap have to come from the files and not from
    // textures still loaded.
    scene->CleanUp();
    const int again = scene->NewObj("quad", false);
    const int lightmap = Mat(again).texLightmap;
    ASSERT_TRUE(scene->ValidTexture(lightmap)) << "looked up as _LITE, written as _lite";
    EXPECT_STREQ(scene->texSlots[lightmap].fileName, "quad_00_LITE");
    EXPECT_EQ(Texel(lightmap, kInsideFirst[0], kInsideFirst[1]), kRed);
}

TEST_F(RadiosityTest, WrittenModelReloadsWithItsCoordinatesAndWritesTheSameBytes)
{
    const int quad = Add("quad", kQuad, true);
    AddRedSky();
    // OBJ sub-objects have no name, which the model reader would read back as "unknow".
    std::snprintf(Object(quad).subs[0].subName, sizeof Object(quad).subs[0].subName, "%s", "quad");
    // The name has to be set before the baker goes, because the model file is written then.
    Bake();
    scene->DeleteRad();
    ASSERT_NE(Mat(quad).extendedLightmapCoords, nullptr);
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(SameCorner(Mat(quad).extendedLightmapCoords[k], kMovedQuad[k])) << k;

    scene->CleanUp();
    // Without the OBJ file the load can only succeed from the written model.
    fs::remove(bundle.Data("quad.obj"));
    const int again = scene->NewObj("quad", false);
    ASSERT_EQ(Object(again).subCount, 1) << "read from the model file";
    const cTexI* coords = Mat(again).extendedLightmapCoords;
    ASSERT_NE(coords, nullptr);
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(SameCorner(coords[k], kMovedQuad[k])) << k;
    EXPECT_NE(Mat(again).texLightmap, 0);

    char path[SCENE_PATH_SIZE];
    // The format is %s followed directly by copy.gfx, so dataFolder has to end with its own
    // separator.
    ASSERT_TRUE(util_FormatPath(path, sizeof path, "%scopy.gfx", scene->dataFolder));
    ASSERT_EQ(Object(again).GFXWrite(path, GFX_TYPE_MESH), 1);
    // Writing, reading and writing again gives identical bytes, so a field that the reader drops
    // or alters on the way would show here.
    EXPECT_EQ(ReadFile(bundle.Data("copy.gfx")), ReadFile(bundle.Data("quad.gfx")));
}

TEST_F(RadiosityTest, SceneStateAfterTheBakeAndAfterTheBaker)
{
    const int base = Texture("tex", 255, 255, 255);
    ASSERT_GT(base, 0);
    const int quad = Add("quad", kQuad, true);
    const int sky = AddRedSky();
    Object(quad).SetTexture(base, LAYER_BASE);
    scene->SetPosition(1, 2, 3);
    scene->SetRotation(10, 20, 30);
    scene->SetFogRange(200, 250);
    // Pointers to the switches the bake turns off. They are first forced to true, so that false
    // during the bake and true after it both prove a change instead of matching a default.
    bool* flags[] = {&scene->bumpEnabled,    &scene->lightmapsEnabled, &scene->multisampleEnabled,
                     &scene->envMapsEnabled, &scene->shadowsEnabled,   &scene->dot3Enabled};
    for (bool* flag : flags) *flag = true;
    // Setting the fog range turns fog on. The bake turns it off, and unlike the switches above it
    // is not restored.
    ASSERT_TRUE(scene->fogEnabled);
    const cVertex camera = scene->cameraPos, rotation = scene->cameraRot;
    GLint packAlignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);

    cRad& baker = Bake();
    for (bool* flag : flags) EXPECT_FALSE(*flag);
    EXPECT_FALSE(scene->fogEnabled);
    EXPECT_FALSE(Object(quad).frustumCulling);
    EXPECT_FALSE(Object(sky).frustumCulling);
    // While the baker lives the layers are swapped: the lightmap sits in the base layer and the
    // original base texture is parked in the lightmap layer.
    EXPECT_NE(Mat(quad).texBase, base);
    EXPECT_EQ(Mat(quad).texLightmap, base);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], baker.viewSize);
    EXPECT_EQ(viewport[3], baker.viewSize);
    // The camera holds the last sample's eye, the last triangle's third corner, and its target point.
    EXPECT_FLOAT_EQ(scene->cameraPos.x, -10);
    // The quad's last face is 2, 4, 3, and vertex 3 is (-10, 10, 0).
    EXPECT_FLOAT_EQ(scene->cameraPos.y, 10);
    // During sampling cameraRot holds a point to look at and not angles. The quad faces +z, so
    // that point lies far out along z.
    EXPECT_FLOAT_EQ(scene->cameraRot.z, 100000);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "culling comes back after the lightmap is painted";
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, packAlignment);

    scene->DeleteRad();
    for (bool* flag : flags) EXPECT_TRUE(*flag);
    EXPECT_FALSE(scene->fogEnabled) << "fog stays off until it is set again";
    EXPECT_FLOAT_EQ(scene->cameraPos.x, camera.x);
    EXPECT_FLOAT_EQ(scene->cameraPos.y, camera.y);
    EXPECT_FLOAT_EQ(scene->cameraPos.z, camera.z);
    EXPECT_FLOAT_EQ(scene->cameraRot.x, rotation.x);
    EXPECT_FLOAT_EQ(scene->cameraRot.z, rotation.z);
    EXPECT_FALSE(Object(quad).frustumCulling) << "the frustum test stays off";
    EXPECT_EQ(Mat(quad).texBase, base);
    EXPECT_TRUE(scene->ValidTexture(Mat(quad).texLightmap));
    EXPECT_NE(Mat(quad).texLightmap, base);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kView);
    EXPECT_EQ(viewport[3], kView);
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // Element 5 of a perspective matrix is the cotangent of half the vertical angle: 1 / tan(30
    // degrees), about 1.732, for 60 degrees.
    EXPECT_NEAR(projection[5], 1 / std::tan(30 * M_PI / 180), 1e-4) << "the scene's 60 degree view again";
}

TEST_F(RadiosityTest, EveryObjectTakesTheDefaultAnglesAndLevelsAtConstruction)
{
    const int quad = Add("quad", kQuad, true);
    const int sky = AddRedSky();
    // Values set before construction are overwritten, 10 by 120 and 3 by 1, so scripts have to set
    // angles and levels after NewRad.
    Object(quad).radFov = 10;
    Object(sky).radSubDiv = 3;
    scene->NewRad();
    for (int slot : {quad, sky}) {
        EXPECT_EQ(Object(slot).radFov, 120);
        EXPECT_EQ(Object(slot).radSubDiv, 1);
    }
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    // The baker is still alive when the test ends; with saving off its destruction writes no
    // files.
    scene->radSlot->SetSaveMode(false);
}

TEST_F(RadiosityTest, SaveModeOffWritesNothingButPutsEverythingBack)
{
    const int base = Texture("tex", 255, 255, 255);
    const int quad = Add("quad", kQuad, true);
    AddRedSky();
    Object(quad).SetTexture(base, LAYER_BASE);
    // Taken after the objects and the texture have put their own files in the folder, so a
    // difference later can only come from the bake.
    const std::vector<std::string> before = DataFiles();
    cRad& baker = Bake();
    // Turned off after Calc on purpose: the setting is read when the baker is destroyed, so it can
    // still be changed once the bake is done.
    baker.SetSaveMode(false);
    scene->DeleteRad();
    EXPECT_EQ(DataFiles(), before);
    EXPECT_EQ(Mat(quad).texBase, base);
    EXPECT_EQ(Texel(Mat(quad).texLightmap, kInsideFirst[0], kInsideFirst[1]), kRed);
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(SameCorner(Mat(quad).extendedLightmapCoords[k], kMovedQuad[k])) << k;
}

TEST_F(RadiosityTest, BakerDestroyedUnbakedWritesTheModelWithoutLightmaps)
{
    Add("quad", kQuad, true);
    AddRedSky();
    scene->NewRad();
    scene->DeleteRad();
    // An active, lit object has its model written even though Calc never ran, but with no baked
    // coordinates there is no lightmap to write.
    EXPECT_TRUE(Exists("quad.gfx"));
    EXPECT_FALSE(Exists("quad_00_lite.png"));
    scene->CleanUp();
    fs::remove(bundle.Data("quad.obj"));
    const int again = scene->NewObj("quad", false);
    ASSERT_EQ(Object(again).subCount, 1);
    EXPECT_EQ(Mat(again).extendedLightmapCoords, nullptr);
}

TEST_F(RadiosityTest, ReBakeOfTwoInstancesKeepsTheirSharedBaseAndGivesEachItsLightmap)
{
    const int base = Texture("tex", 255, 255, 255);
    const int first = Add("quad", kQuad, true);
    AddRedSky();
    Object(first).SetTexture(base, LAYER_BASE);
    Bake();
    scene->DeleteRad();

    // Both instances read the baked model: one base texture and one lightmap texture, shared by name.
    scene->CleanUp();
    const int a = scene->NewObj("quad", false);
    const int b = scene->NewObj("quad", false);
    for (int slot : {a, b}) {
        Object(slot).SetActive(true);
        Object(slot).SetLight(true);
    }
    AddRedSky();
    const int previous = Mat(a).texLightmap;
    ASSERT_TRUE(scene->ValidTexture(previous));
    // The reloaded texture comes back under the same handle as before the clean-up, so base can
    // stand for it in the checks that follow.
    ASSERT_EQ(Mat(a).texBase, base);
    ASSERT_EQ(Mat(b).texBase, base);
    ASSERT_EQ(Mat(b).texLightmap, previous);

    cRad& baker = Bake();
    // Both instances park the same base texture in their lightmap layer, where the shared old
    // lightmap was. Dropping that old lightmap for one instance must not take the base from the
    // other.
    EXPECT_EQ(Mat(a).texLightmap, base);
    EXPECT_EQ(Mat(b).texLightmap, base);
    EXPECT_NE(Mat(a).texBase, Mat(b).texBase);
    (void)baker;
    scene->DeleteRad();

    for (int slot : {a, b}) {
        EXPECT_EQ(Mat(slot).texBase, base);
        EXPECT_TRUE(scene->ValidTexture(Mat(slot).texLightmap));
        EXPECT_EQ(Texel(Mat(slot).texLightmap, kInsideFirst[0], kInsideFirst[1]), kRed);
    }
    EXPECT_NE(Mat(a).texLightmap, Mat(b).texLightmap);
    EXPECT_TRUE(scene->ValidTexture(base));
    EXPECT_STREQ(scene->texSlots[base].fileName, "tex");
    // CheckTexture gives -1 when no loaded texture has that name.
    EXPECT_EQ(scene->CheckTexture("quad_00_LITE"), -1) << "the previous lightmap goes with its last user";
}

TEST_F(RadiosityTest, ResetDuringABakeKeepsABaseTextureAnotherMaterialShows)
{
    const int base = Texture("tex", 255, 255, 255);
    const int quad = Add("quad", kQuad, true);
    const int sky = AddRedSky();
    Object(quad).SetTexture(base, LAYER_BASE);
    Object(sky).SetTexture(base, LAYER_BASE);
    cRad& baker = Bake();
    ASSERT_EQ(Mat(quad).texLightmap, base);
    // At this moment the quad's lightmap layer holds the parked base texture, so a reset that
    // simply deleted what it found there would take the texture away from the sky.
    baker.ResetLightmaps();
    EXPECT_EQ(Mat(quad).texLightmap, 0);
    EXPECT_EQ(Mat(quad).extendedLightmapCoords, nullptr);
    EXPECT_TRUE(scene->ValidTexture(base));
    EXPECT_STREQ(scene->texSlots[base].fileName, "tex");
    EXPECT_EQ(Mat(sky).texBase, base);
    // Taken after the reset and before DeleteRad: the base layer still shows the baked lightmap.
    const int lightmap = Mat(quad).texBase;
    scene->DeleteRad();
    // Its coordinates are gone: the material is left as the reset left it, and no lightmap file is written.
    EXPECT_EQ(Mat(quad).texBase, lightmap);
    EXPECT_FALSE(Exists("quad_00_lite.png"));
    EXPECT_TRUE(Exists("quad.gfx"));
}

TEST_F(RadiosityTest, ScriptChangesBeforeTheBakerGoesTouchOnlyWhatIsStillThere)
{
    // Things a script may do between Calc and the baker's destruction, when the baker has to put
    // back layers on objects that may have changed or gone.
    enum class Change { unlit, inactive, deleted, coordinatesDropped, lightmapsReset };
    for (Change change :
         {Change::unlit, Change::inactive, Change::deleted, Change::coordinatesDropped, Change::lightmapsReset}) {
        // The number in a failure message counts from 0 in the order of the enum, so change 2 is
        // the deleted object.
        const std::string what = "change " + std::to_string(static_cast<int>(change));
        Restart();
        // The two objects have different base textures, so a baker that put one object's texture
        // back on the other would be caught.
        const int baseA = Texture("ta", 255, 255, 255);
        const int baseB = Texture("tb", 200, 200, 200);
        const int a = Add("a", kQuad, true);
        const int b = Add("b", kQuad, true);
        AddRedSky();
        Object(a).SetTexture(baseA, LAYER_BASE);
        Object(b).SetTexture(baseB, LAYER_BASE);
        cRad& baker = Bake();
        // Read while the layers are swapped, so this is the baked lightmap and not ta.
        const int lightmapA = Mat(a).texBase;
        switch (change) {
        case Change::unlit:
            Object(a).SetLight(false);
            break;
        case Change::inactive:
            Object(a).SetActive(false);
            break;
        case Change::deleted:
            scene->DeleteObj(a);
            break;
        case Change::coordinatesDropped:
            Object(a).DeleteExtendedLightmapCoords();
            break;
        case Change::lightmapsReset:
            baker.ResetLightmaps();
            break;
        }
        scene->DeleteRad();

        if (change == Change::lightmapsReset) {
            EXPECT_EQ(Mat(b).extendedLightmapCoords, nullptr) << what;
            EXPECT_FALSE(Exists("b_00_lite.png")) << what;
            // The reset drops the coordinates of b as well, so the checks below for a restored b
            // do not apply.
            continue;
        }
        EXPECT_EQ(Mat(b).texBase, baseB) << what;
        EXPECT_EQ(Texel(Mat(b).texLightmap, kInsideFirst[0], kInsideFirst[1]), kRed) << what;
        EXPECT_TRUE(SameCorner(Mat(b).extendedLightmapCoords[0], kMovedQuad[0])) << what;
        EXPECT_EQ(PngTexel("b_00_lite.png", kInsideFirst[0], kInsideFirst[1]), kRed) << what;
        EXPECT_TRUE(Exists("b.gfx")) << what;
        // Only a case that leaves a active and lit has its model written. Dropped coordinates do
        // that; unlit, inactive and deleted do not.
        EXPECT_EQ(Exists("a.gfx"), change == Change::coordinatesDropped) << what << ": only active, lit objects";
        // The layers and moved coordinates of a are still put in order here, although no file is
        // written for it. A deleted object is left out because its slot must not be read.
        if (change == Change::unlit || change == Change::inactive) {
            EXPECT_EQ(Mat(a).texBase, baseA) << what;
            EXPECT_TRUE(SameCorner(Mat(a).extendedLightmapCoords[0], kMovedQuad[0])) << what;
        }
        // Without coordinates there is nothing to show a lightmap with, so a stays as the bake
        // left it, with the layers still swapped.
        if (change == Change::coordinatesDropped) {
            EXPECT_EQ(Mat(a).texBase, lightmapA) << what;
            EXPECT_EQ(Mat(a).texLightmap, baseA) << what;
            EXPECT_FALSE(Exists("a_00_lite.png")) << what;
        }
    }
}

TEST_F(RadiosityTest, ObjectsBuiltInCodeBakeButWriteNoFiles)
{
    const int sky = AddRedSky();
    // The grid is made through the sky object but goes into a slot of its own, which is returned.
    const int grid = Object(sky).BuildGrid(10, 10, 2, nullptr);
    ASSERT_GE(grid, 0);
    ASSERT_STREQ(Object(grid).modelName, "");
    Object(grid).SetActive(true);
    Object(grid).SetLight(true);
    const std::vector<std::string> before = DataFiles();
    cRad& baker = Bake();
    ASSERT_NE(baker.lmBuffers[1], nullptr);
    // The model name is empty, so the lightmap name is just the suffix. With no model name there
    // is no file to write under.
    EXPECT_STREQ(baker.lmNames[1], "_00_lite");
    scene->DeleteRad();
    EXPECT_EQ(DataFiles(), before);
    EXPECT_TRUE(scene->ValidTexture(Mat(grid).texLightmap)) << "the bake itself is kept";
}

TEST_F(RadiosityTest, SizesThatAreNoMultipleOfFourReadBackWhole)
{
    Add("quad", kQuad, true);
    AddRedSky();
    scene->NewRad();
    cRad& baker = *scene->radSlot;
    // Rows of 30 pixels take 90 bytes and rows of 50 texels 150, which an alignment of 4 pads to
    // 92 and 152. A read-back that ignored this would shift the rows or run past its buffer.
    baker.SetScreenSize(30);
    baker.SetLightmapSize(50);
    baker.SetMultiplier(2);
    baker.Calc();
    const uint8_t* buffer = baker.lmBuffers[1].get();
    ASSERT_NE(buffer, nullptr);
    // 50 texels: cells of 25, the first triangle from (0, 26) to (26, 26) and (0, 0).
    EXPECT_EQ(BufferTexel(buffer, 50, 3, 20), kRed);
    EXPECT_EQ(BufferTexel(buffer, 50, 40, 40), kBlack);
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    // The lightmap size may change after the bake; the file keeps the size baked.
    baker.SetLightmapSize(256);
    scene->DeleteRad();
    EXPECT_EQ(PngTexel("quad_00_lite.png", 3, 20, 50), kRed);
}

TEST_F(RadiosityTest, BakeIsRefusedWhileTheLightmapOrViewIsLargerThanTheView)
{
    const int quad = Add("quad", kQuad, true);
    AddRedSky();
    // Shrinks the width the scene reports and leaves the window alone, which is enough to trigger
    // the size check.
    scene->viewWidth = 128;
    scene->NewRad();
    cRad& baker = *scene->radSlot;
    baker.Calc();
    EXPECT_EQ(Mat(quad).extendedLightmapCoords, nullptr) << "256 texels do not fit a view 128 wide";
    // The refusal comes before the scene's switches are touched, so nothing needs restoring.
    EXPECT_TRUE(scene->bumpEnabled);
    // 128 in a view 128 wide is allowed, as the limit itself still fits. Only the sampling size is
    // now too large.
    baker.SetLightmapSize(128);
    baker.SetScreenSize(200);
    baker.Calc();
    EXPECT_EQ(Mat(quad).extendedLightmapCoords, nullptr) << "a sampling view 200 wide does not fit either";
    // A refused Calc does not use the baker up: once the sizes fit, the same baker bakes.
    baker.SetScreenSize(64);
    baker.Calc();
    EXPECT_NE(Mat(quad).extendedLightmapCoords, nullptr);
    // 64 * 4 = 256 is above the largest byte and is held at 255; wrapping round would give 0.
    EXPECT_EQ(BufferTexel(baker.lmBuffers[1].get(), 128, 5, 50), (Rgb{255, 0, 0})) << "64 times the default 4";
}

TEST_F(RadiosityTest, SecondCalcOnOneBakerDoesNothing)
{
    const int base = Texture("tex", 255, 255, 255);
    const int quad = Add("quad", kQuad, true);
    AddRedSky();
    Object(quad).SetTexture(base, LAYER_BASE);
    cRad& baker = Bake();
    const int lightmap = Mat(quad).texBase;
    const cTexI* coords = Mat(quad).extendedLightmapCoords;
    const uint8_t* buffer = baker.lmBuffers[1].get();
    // Running again would find the lightmap in the base layer and park that, losing the real base
    // texture. The unchanged handles and pointers below show that nothing was swapped or allocated
    // twice.
    baker.Calc();
    EXPECT_EQ(Mat(quad).texBase, lightmap);
    EXPECT_EQ(Mat(quad).texLightmap, base);
    EXPECT_EQ(Mat(quad).extendedLightmapCoords, coords);
    EXPECT_EQ(baker.lmBuffers[1].get(), buffer);
    EXPECT_STREQ(scene->texSlots[base].fileName, "tex");
    scene->DeleteRad();
    EXPECT_EQ(Mat(quad).texBase, base);
}

TEST_F(RadiosityTest, ScriptLevelsAndAnglesAreClampedWhenUsed)
{
    struct Case {
        int fov, level;
    } cases[] = {{0, -3}, {-10, 40}, {1, 0}};
    // The setters take these values as they are and the limits apply at use, so the bake has to
    // finish and give the plain sky colour for angles of zero and below and for levels far out of
    // range.
    for (const Case& c : cases) {
        Restart();
        const int triangle = Add("tri", kTriangle, true);
        AddRedSky();
        cRad& baker = SmallBaker();
        // Set after construction, which would otherwise replace both values with the defaults.
        baker.SetFOVObj(triangle, c.fov);
        baker.SetDivObj(triangle, c.level);
        baker.Calc();
        ASSERT_NE(baker.lmBuffers[1], nullptr);
        // A one degree view sees nothing but the sky.
        EXPECT_EQ(BufferTexel(baker.lmBuffers[1].get(), 16, 2, 6), kRed) << c.fov << " degrees, level " << c.level;
        baker.SetSaveMode(false);
        scene->DeleteRad();
    }
}

TEST_F(RadiosityTest, MaskIsBlendedOverTheWholeViewWhateverIsNearTheEye)
{
    // The mask is loaded when the baker is constructed, so the file has to exist before NewRad.
    // With alpha 255 the green covers whatever was drawn beneath it.
    ASSERT_TRUE(SolidPng(bundle.Data("lambert.png"), 0, 255, 0, 255));
    Add("quad", kQuad, true);
    // Red, 1.5 in front of the quad: nearer than the mask quad's depth in the sampling views.
    const int blocker =
        Add("blocker",
            Obj({{-100, -100, 1.5f}, {-100, 100, 1.5f}, {100, -100, 1.5f}, {100, 100, 1.5f}}, {{1, 2, 3}, {2, 4, 3}}),
            false);
    Object(blocker).SetColor(1, 0, 0, 1);
    // The mask is loaded with its own filtering, so the scene's settings are noted here to check
    // that they were put back afterwards.
    const int filter = scene->texFilter;
    const bool anisotropic = scene->anisotropicEnabled, trilinear = scene->trilinearEnabled;
    scene->NewRad();
    cRad& baker = *scene->radSlot;
    ASSERT_NE(baker.maskTex, 0);
    ASSERT_NE(baker.maskList, 0);
    const int mask = baker.maskTex;
    // Drawn once over the small view: bilinear, with the scene's filter settings left as they were.
    GLint minFilter = 0;
    glBindTexture(GL_TEXTURE_2D, scene->texSlots[mask].texId);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(scene->texFilter, filter);
    EXPECT_EQ(scene->anisotropicEnabled, anisotropic);
    EXPECT_EQ(scene->trilinearEnabled, trilinear);
    // Kept in a local because the baker is gone when the list is checked for the last time.
    const GLuint list = static_cast<GLuint>(baker.maskList);
    EXPECT_TRUE(glIsList(list));
    baker.SetMultiplier(1);
    baker.Calc();
    // Pure green means the mask covered the whole view. If the depth test hid part of it behind
    // the near blocker, red would be mixed into the average.
    EXPECT_EQ(BufferTexel(baker.lmBuffers[1].get(), 256, kInsideFirst[0], kInsideFirst[1]), (Rgb{0, 255, 0}));
    scene->DeleteRad();
    EXPECT_FALSE(scene->ValidTexture(mask));
    EXPECT_FALSE(glIsList(list));
}

TEST_F(RadiosityTest, MaterialsPastTheLastLightmapAreSampledButKeepTheirTextures)
{
    // 256 one-triangle objects in one OBJ file: sub-objects 0..255 of one model, lightmaps 1..256.
    std::string text;
    char line[128];
    for (int k = 0; k < 256; ++k) {
        // Vertex numbers run on through the whole OBJ file, so triangle k uses 3k + 1 to 3k + 3;
        // for k = 1 that is 4 5 6. The triangles coincide, so they see the same sky.
        std::snprintf(line, sizeof line, "v -10 -10 0\nv 10 -10 0\nv -10 10 0\nf %d %d %d\n", 3 * k + 1, 3 * k + 2,
                      3 * k + 3);
        text += line;
    }
    const int many = Add("many", text, true);
    ASSERT_EQ(Object(many).subCount, 256);
    AddRedSky();
    cRad& baker = SmallBaker();
    baker.Calc();
    // Lightmap 254 belongs to sub-object 253, material 0, hence 2530 in the name. It is the last
    // one handed out.
    EXPECT_STREQ(baker.lmNames[254], "many_2530_lite");
    EXPECT_EQ(BufferTexel(baker.lmBuffers[254].get(), 16, 2, 6), kRed);
    // These two would need lightmaps 255 and 256. They get no coordinates and no texture, so
    // nothing has to be put back on them later.
    for (int s : {254, 255}) {
        EXPECT_EQ(Mat(many, s).extendedLightmapCoords, nullptr) << s;
        EXPECT_EQ(Mat(many, s).texBase, 0) << s;
        EXPECT_EQ(Mat(many, s).texLightmap, 0) << s;
    }
    scene->DeleteRad();
    const std::vector<std::string> files = DataFiles();
    // One file for each lightmap from 1 to 254, and none for the two materials past the limit.
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const std::string& f) { return f.find("_lite.png") != std::string::npos; }),
              254);
    EXPECT_FALSE(Exists("many_2540_lite.png"));
}

TEST_F(RadiosityTest, BakeMakesTheScenesContextCurrent)
{
    Add("quad", kQuad, true);
    AddRedSky();
    // The second context is 64 x 64, so its viewport can't be mistaken for the scene's 256.
    GLTestContext other(64, 64);
    ASSERT_TRUE(other.ok());
    scene->NewRad();
    cRad& baker = *scene->radSlot;
    baker.SetMultiplier(2);
    // Puts the wrong context in front right before Calc, so the bake only works if Calc switches
    // to the scene's own.
    other.context()->MakeCurrent();
    baker.Calc();
    ASSERT_NE(baker.lmBuffers[1], nullptr);
    EXPECT_EQ(BufferTexel(baker.lmBuffers[1].get(), 256, kInsideFirst[0], kInsideFirst[1]), kRed);
    other.context()->MakeCurrent();
    scene->DeleteRad();
    GLint viewport[4];
    // No context is selected in between, so this reads the one DeleteRad left current. If it had
    // stayed with the other context, the width would not be that of the scene.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kView) << "the scene's view was restored in the scene's context";
    EXPECT_EQ(PngTexel("quad_00_lite.png", kInsideFirst[0], kInsideFirst[1]), kRed);
}

TEST_F(RadiosityTest, FilesAreReplacedWholeAndPathsThatDoNotFitAreNotWritten)
{
    const int quad = Add("quad", kQuad, true);
    AddRedSky();
    // An unreadable file already holds the lightmap's name, so the check below passes only if it
    // was replaced.
    ASSERT_TRUE(bundle.Write("quad_00_lite.png", std::string("not a picture")));
    Bake();
    scene->DeleteRad();
    EXPECT_EQ(PngTexel("quad_00_lite.png", kInsideFirst[0], kInsideFirst[1]), kRed);
    EXPECT_FALSE(Exists("quad_00_lite.png.tmp"));

    // A model name whose lightmap name fits but whose paths in the data folder do not.
    Restart();
    const int named = Add("quad", kQuad, true);
    AddRedSky();
    // Folder and name come to 260 characters together however long the folder is: a folder of 40
    // gives a name of 220.
    const std::string longName(240 - std::string(scene->dataFolder).size() + 20, 'q');
    // The model is renamed after loading, so no file with this long name has to exist. The baker
    // builds its names from modelName as it stands at the bake.
    std::snprintf(Object(named).modelName, sizeof Object(named).modelName, "%s", longName.c_str());
    const std::vector<std::string> before = DataFiles();
    Bake();
    // The bare lightmap name has to fit in full. If it were cut short, the listing below would not
    // show that the path length is what stops the write.
    EXPECT_EQ(std::string(scene->radSlot->lmNames[1]), longName + "_00_lite");
    scene->DeleteRad();
    EXPECT_EQ(DataFiles(), before) << "nothing written, not even a temporary file";
    (void)quad;
}

}  // namespace
