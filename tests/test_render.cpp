// Object drawing on an offscreen view: colours, the texture stages, the blend table, the single-layer draw,
// the GL state each call leaves, triangle counts, placement and the debug displays.
#include "tests/support/GLSceneTest.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FontFile.h"
#include "engine/TexFilter.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/BlendTable.h"
#include "objects/cObj.h"

namespace {

// Side of the square view in pixels. With the default projection of -1 to 1 each pixel covers 1/32
// of a unit, so the fixed sample positions in the tests, such as (48, 16), hold for this size
// alone.
constexpr int kView = 64;
// Slack per channel, in 8-bit steps, for rounding in GL and in the integer helpers below.
constexpr int kTolerance = 2;
// Suffixes that GlobalCube puts between the stem and ".png". SetCubemap is given the bare stem, so
// these must stay the names it looks for.
constexpr const char* kCubeFaces[] = {"_right", "_left", "_top", "_bottom", "_back", "_front"};
// The characters that the debug labels are made of, as in "0-3" or "0,1,1". The label tests expect
// two triangles per character, so a character without a glyph here would upset their counts.
constexpr const char* kGlyphs = "0123456789-,";

// Holds 8-bit channel values as int, so that differences and sums can go below 0 or above 255
// without wrapping.
struct Rgb {
    int r, g, b;
};

// A test of hue with a loose lower bound, so that a green line blended over black still passes:
// (0, 128, 0) counts, (128, 128, 0) does not because of its red.
bool IsGreen(const Rgb& c)
{
    return c.r < 40 && c.g > 100 && c.b < 40;
}

// Red and green must lie within 10 of each other, and the limit on blue keeps greys out: (128,
// 128, 128) fails on its blue.
bool IsYellow(const Rgb& c)
{
    return c.r > 100 && std::abs(c.r - c.g) < 10 && c.b < 40;
}

// White counts as grey too. No colour can satisfy two of the three kinds: green needs red below 40
// while the others need it above 100, and a grey has blue above 80 where a yellow has it below 40.
bool IsGrey(const Rgb& c)
{
    return c.r > 100 && std::abs(c.r - c.g) < 10 && std::abs(c.g - c.b) < 10;
}

Rgb Grey(int v)
{
    return {v, v, v};
}

// The arithmetic of the texture stages and the blender on 8-bit values.
int Mul(int a, int b)
{
    // 255 stands for 1.0, so the product is scaled back by 255 and rounded: 128 × 64 / 255 = 32.1
    // gives 32. Multiplying by 255 returns the other operand unchanged.
    return static_cast<int>(std::lround(a * b / 255.0));
}

int Add(int a, int b)
{
    // Stops at 255 as the framebuffer does: 128 + 64 = 192, while 200 + 100 = 255.
    return std::min(255, a + b);
}

// DST_COLOR, SRC_COLOR blending: twice the product.
int Twice(int a, int b)
{
    // Source × destination plus destination × source. The product is rounded before it is doubled,
    // so the result can be off by one, which the tolerance of Near absorbs: 128 and 64 give 2 × 32
    // = 64, where the exact value is 64.25.
    return std::min(255, 2 * Mul(a, b));
}

::testing::AssertionResult Near(const Rgb& got, const Rgb& want, int tolerance = kTolerance)
{
    // Each channel is judged by itself, so a large error in one cannot be averaged away by the
    // others. Returning an AssertionResult lets the caller's EXPECT_TRUE print both colours at its
    // own line.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r
                                         << ", " << want.g << ", " << want.b << ")";
}

// One texture unit's share of the fixed-function state.
struct UnitState {
    // The array flag is client state, chosen by glClientActiveTexture; the other members follow
    // glActiveTexture. Snapshot therefore has to move both selectors to fill one of these.
    bool tex2D, cube, genS, genT, genR, array;
    GLint mode, binding, cubeBinding, matrixDepth;
    bool operator==(const UnitState&) const = default;
};

// What the tests watch of the GL state. The defaulted comparison covers each member and all three
// units, so InactiveObjectDrawsNothingAndLeavesTheState can compare two snapshots at once, and a
// member added here joins that check if Snapshot fills it.
struct GLState {
    GLint modelviewDepth, activeTexture, clientTexture, blendSrc, blendDst, shadeModel, frontFace;
    bool blend, alphaTest, lighting, fog, cull, colorMaterial;
    GLboolean depthMask;
    UnitState unit[3];
    bool operator==(const GLState&) const = default;
};

// Reads the state without changing it for the caller: the two texture selectors are saved first,
// moved through units 0 to 2, and put back at the end.
GLState Snapshot()
{
    // Zeroed first, because a glGet call that raises an error leaves its output untouched.
    GLState s{};
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
    // Both selectors must be read before the loop below, which overwrites them.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &s.clientTexture);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrc);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDst);
    glGetIntegerv(GL_SHADE_MODEL, &s.shadeModel);
    glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
    s.blend = glIsEnabled(GL_BLEND);
    s.alphaTest = glIsEnabled(GL_ALPHA_TEST);
    s.lighting = glIsEnabled(GL_LIGHTING);
    s.fog = glIsEnabled(GL_FOG);
    s.cull = glIsEnabled(GL_CULL_FACE);
    s.colorMaterial = glIsEnabled(GL_COLOR_MATERIAL);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    for (int u = 0; u < 3; ++u) {
        UnitState& t = s.unit[u];
        // The two selectors are independent. Without the client one, the coordinate array flag of
        // a single unit would be reported for all three.
        glActiveTexture(GL_TEXTURE0 + u);
        glClientActiveTexture(GL_TEXTURE0 + u);
        t.tex2D = glIsEnabled(GL_TEXTURE_2D);
        t.cube = glIsEnabled(GL_TEXTURE_CUBE_MAP);
        t.genS = glIsEnabled(GL_TEXTURE_GEN_S);
        t.genT = glIsEnabled(GL_TEXTURE_GEN_T);
        t.genR = glIsEnabled(GL_TEXTURE_GEN_R);
        t.array = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &t.mode);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &t.binding);
        glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &t.cubeBinding);
        glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &t.matrixDepth);
    }
    // Callers go on drawing after a snapshot, so the units must be selected as they were found.
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    glClientActiveTexture(static_cast<GLenum>(s.clientTexture));
    return s;
}

// Multiplies a point by a column-major GL matrix, taking w as 1; elements 12 to 14 are the
// translation. There is no division by w, so it suits the affine modelview matrices it is used on
// and not a perspective projection.
cVertex Apply(const GLfloat (&m)[16], const cVertex& p)
{
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Writes a square PNG in which each byte has the same value, so neither channel order nor row
// direction matters. With alpha the opacity takes that value as well: 255 gives opaque white.
bool SaveImage(const std::string& path, int side, uint8_t value, bool alpha)
{
    FIBITMAP* dib = FreeImage_Allocate(side, side, alpha ? 32 : 24);
    if (dib == nullptr) return false;
    // Fills by pitch and not by width, which also covers the padding at the end of a row; each
    // scanline holds that many bytes.
    for (int y = 0; y < side; ++y)
        std::memset(FreeImage_GetScanLine(dib, y), value, static_cast<size_t>(FreeImage_GetPitch(dib)));
    // The result is kept in a variable so that the bitmap is released whether or not saving
    // worked.
    const bool ok = FreeImage_Save(FIF_PNG, dib, path.c_str(), 0);
    FreeImage_Unload(dib);
    return ok;
}

// A rectangle of sub-object geometry at z = 0 facing +z; every material holds the same two triangles.
struct QuadSpec {
    // Lower left and upper right corners. Keeping x0 < x1 and y0 < y1 makes the triangles run
    // counterclockwise seen from +z, which the default culling needs to show them.
    float x0, y0, x1, y1;
    int materials;
};

// Fills one sub-object with freshly allocated arrays and hands them over; nothing here frees them.
// The arrays already in the sub-object are overwritten, so it must be a new one.
void FillQuad(cSubObj& sub, const QuadSpec& q)
{
    sub.vertexCount = sub.uvCount = 4;
    sub.vertices = new cVertex[4]{{q.x0, q.y0, 0}, {q.x1, q.y0, 0}, {q.x1, q.y1, 0}, {q.x0, q.y1, 0}};
    // Texture coordinate (0, 0) sits at the lower left corner, so the first row of an uploaded
    // image appears at the bottom of the quad. BaseTextureMapsOntoTheQuad counts on this.
    sub.uvs = new cTex[4]{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    sub.normals = new cVertex[4]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    sub.materialCount = q.materials;
    sub.materials = new cMat[q.materials]();
    std::strcpy(sub.subName, "quad");
    for (int m = 0; m < q.materials; ++m) {
        cMat& mat = sub.materials[m];
        mat.triCount = 2;
        // Both triangles share the diagonal from corner 0 to corner 2 and have the same winding,
        // so one front-face setting shows or culls the whole quad.
        mat.triangles = new uint16_t[6]{0, 1, 2, 0, 2, 3};
        mat.faceNormals = new cVertex[2]{{0, 0, 1}, {0, 0, 1}};
        // White at full alpha, so that a textured pixel shows the texture's own value until a test
        // sets another colour.
        mat.ambient = mat.diffuse = mat.specular = {1, 1, 1, 1};
    }
}

// Gives each test a scene with textures ready, helpers that build quads, textures and lights, and
// a frame set-up to be called before each draw. The usual order is to build the object, call
// BeginFrame, draw, then read pixels or a Snapshot.
class RenderTest : public GLSceneTest {
protected:
    RenderTest() : GLSceneTest("render", kView, kView) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal assertion in the base class leaves that function only, so without this check the
        // code below would go on with a scene that may not exist.
        if (HasFatalFailure()) return;
        // The font files are written before the scene starts GL and its textures, so that they are
        // in place when it loads them. The label tests assert that the glyph table is there.
        WriteFont();
        scene->StartOpenGL();
        scene->InitTextures();
        scene->SetTexFilter(tf_bilinear);
    }

    // Objects go first, since they were built with a pointer to the scene, then the light, and the
    // base class comes last. GoogleTest calls this even when SetUp has failed, hence the check
    // that the scene exists.
    void TearDown() override
    {
        objects.clear();
        if (scene && scene->lightSlots[0]) {
            delete scene->lightSlots[0];
            // Clearing the slot after the delete keeps the scene from reaching a dead light while
            // the base class tears it down.
            scene->lightSlots[0] = nullptr;
            scene->lightCount = 0;
        }
        GLSceneTest::TearDown();
    }

    // Square white glyphs of 100 font units for the label characters, so that labels show at scale 0.01.
    void WriteFont()
    {
        // The whole sheet is opaque white, so a label pixel takes the label's own colour wherever
        // in the sheet a glyph is sampled.
        ASSERT_TRUE(SaveImage(bundle.Data("font.png"), 128, 255, true));
        FontTables tables;
        for (const char* c = kGlyphs; *c; ++c)
            tables.glyphs.push_back({static_cast<uint16_t>(*c), 0, 0, 100, 100, 0, 0, 100, 0, 0});
        ASSERT_TRUE(bundle.Write("font.fnt", fontfile::Encode(tables)));
    }

    // Builds an object with one sub-object per spec, active and with the view test off. The
    // reference stays good as more objects are added, because the vector holds pointers; the
    // object lives until TearDown. Earlier objects in a loop do not disturb later cases, since
    // nothing draws them again.
    cObj& MakeObject(const std::vector<QuadSpec>& quads)
    {
        objects.push_back(std::make_unique<cObj>(scene.get()));
        cObj& obj = *objects.back();
        obj.subCount = static_cast<int32_t>(quads.size());
        // Value-initialised before FillQuad runs. One FillQuad call per sub-object then supplies
        // the geometry.
        obj.subs = new cSubObj[quads.size()]();
        for (size_t s = 0; s < quads.size(); ++s) FillQuad(obj.subs[s], quads[s]);
        // The boxes are built from the vertices, so this has to follow the FillQuad calls.
        obj.CreateBoundBoxes();
        obj.UpdateBoundBoxes();
        // With the view test off a draw does not depend on StoreFOV having been called.
        // VisibilityDecidesDrawing turns the test back on.
        obj.SetTest(false);
        obj.SetActive(true);
        return obj;
    }

    // A quad that fills the view.
    cObj& Quad(int materials = 1) { return MakeObject({{-1, -1, 1, 1, materials}}); }

    // What the scene's object pass sets up, on a cleared view of `extent` units each way from the centre.
    void BeginFrame(Rgb background = Grey(64), float extent = 1)
    {
        // An orthographic projection makes positions easy to turn into pixels: with extent 1 a
        // unit is 32 pixels, with extent 4 it is 8. Depth covers 10 units to either side, enough
        // for the flat quads at z = 0.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-extent, extent, -extent, extent, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1);
        // glClear obeys the depth mask, so the depth buffer is cleared only while depth writes are
        // on.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        // As the previous frame's effects pass left them.
        glFrontFace(GL_CCW);
        glEnable(GL_CULL_FACE);
        // Restarting the count makes the triangle expectations apply to one frame and not to the
        // sum of all cases.
        scene->triangleCount = 0;
    }

    // The state the scene's geometry mode draws the debug displays in.
    void BeginGeometryFrame(float extent)
    {
        // Must come first: it turns culling on and blending off, and the lines below reverse both.
        // The black background keeps blended lines and labels recognisable by hue.
        BeginFrame(Grey(0), extent);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glDisable(GL_LIGHTING);
    }

    Rgb PixelAt(int x, int y)
    {
        // Coordinates run from the lower left corner, as in GL. The back buffer is read, so the
        // pixel is the one just drawn and no swap is needed.
        const std::vector<uint8_t> p = gl->ReadPixels(x, y, 1, 1, GL_BACK);
        return {p[0], p[1], p[2]};
    }

    // Pixel (32, 32), whose middle lies 1/64 of a unit right of and above the origin at extent 1.
    // It is just off the exact centre but well inside the default quad.
    Rgb Centre() { return PixelAt(kView / 2, kView / 2); }

    // Pixels of a kind in a rectangle; overlapping labels and lines add up, so kinds are hues, not values.
    int Count(bool (*kind)(const Rgb&), int x0 = 0, int y0 = 0, int x1 = kView, int y1 = kView)
    {
        // Reads the view once and walks the rectangle in memory. The upper bounds are exclusive,
        // so the defaults cover all 64 × 64 pixels.
        const std::vector<uint8_t> p = gl->ReadPixels(0, 0, kView, kView, GL_BACK);
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Four bytes per pixel, rows from the bottom up: pixel (2, 1) starts at byte (64 +
                // 2) × 4 = 264.
                const uint8_t* q = &p[(y * kView + x) * 4];
                count += kind({q[0], q[1], q[2]}) ? 1 : 0;
            }
        return count;
    }

    // An 8 × 8 texture of one colour.
    int Texture(Rgb c, int alpha = 255, int channels = 3)
    {
        // Tightly packed rows of 24 or 32 bytes. Both are multiples of four, so they also suit
        // GL's default unpack alignment.
        std::vector<uint8_t> pixels(8 * 8 * static_cast<size_t>(channels));
        for (size_t i = 0; i < pixels.size(); i += static_cast<size_t>(channels)) {
            pixels[i] = static_cast<uint8_t>(c.r);
            pixels[i + 1] = static_cast<uint8_t>(c.g);
            pixels[i + 2] = static_cast<uint8_t>(c.b);
            // The alpha argument counts only with four channels; with the default three it is
            // ignored.
            if (channels == 4) pixels[i + 3] = static_cast<uint8_t>(alpha);
        }
        // The result is the scene's own handle and not a GL name; the name is in
        // texSlots[handle].texId. Zero means that no texture was made, which is also what the
        // materials use for "none".
        const int handle = scene->Buffer2Texture(pixels.data(), 8, 8, GL_REPEAT, channels);
        EXPECT_NE(handle, 0);
        return handle;
    }

    int Uniform(int grey) { return Texture(Grey(grey)); }

    // A cube map of one grey on every face, made the scene's global one.
    int GlobalCube(int grey)
    {
        // The same grey on all six faces makes the reflection direction irrelevant, so the
        // expected pixel follows from this one value.
        for (const char* face : kCubeFaces)
            EXPECT_TRUE(SaveImage(bundle.Data("env" + std::string(face) + ".png"), 8, grey, false));
        const int handle = scene->SetCubemap("env", true);
        EXPECT_NE(handle, 0);
        return handle;
    }

    // Light slot 0 far in front of the view, with no ambient or specular share.
    cLight& KeyLight(bool active)
    {
        // Allocates a light and stores it in slot 0 without looking at what was there. The slot
        // must be empty on entry, so a test that calls this in a loop deletes the light at the end
        // of each case; TearDown takes care of the last one.
        cLight* light = new cLight(scene.get(), 0);
        scene->lightSlots[0] = light;
        scene->lightCount = 1;
        const GLfloat none[4] = {0, 0, 0, 1};
        // GL's default model ambient of 0.2 would brighten a surface turned away from the light,
        // and UnlitAndLitColour expects pure black there.
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        light->SetAmbient(0, 0, 0);
        light->SetSpecular(0, 0, 0);
        light->SetActive(active);
        // At 1000 units the direction to the light is practically the same all over a quad 2 units
        // wide, so the lighting is even.
        PlaceLight(0, 0, 1000);
        return *light;
    }

    // At stored coordinates, in the eye space of an identity view.
    void PlaceLight(float x, float y, float z)
    {
        glMatrixMode(GL_MODELVIEW);
        // GL transforms a light position by the modelview matrix current at the call. The identity
        // pushed here keeps the caller's matrix out of it, and the pop gives that matrix back.
        glPushMatrix();
        glLoadIdentity();
        // The stored z has the opposite sign to the argument, hence the minus: PlaceLight(0, 0,
        // 1000) passes -1000 and the light ends up in front of the quad.
        scene->lightSlots[0]->SetPosition(x, y, -z);
        glPopMatrix();
    }

    // Every corner addresses texel (0, 0) of an 8-texel lightmap.
    static void BakeCoordinates(cMat& mat)
    {
        // One entry per triangle corner and not per vertex: a quad's two triangles need 6. The
        // presence of this array is what makes the tests' materials count as baked.
        mat.extendedLightmapCoords = new cTexI[3 * static_cast<size_t>(mat.triCount)];
        for (int i = 0; i < 3 * mat.triCount; ++i) mat.extendedLightmapCoords[i] = {0, 0, 0, 8};
    }

    void BuildTangents(cObj& obj)
    {
        // Without tangents a material falls back to the ordinary stages, as
        // NormalMapPassAndItsFallback shows. The assertion stops a test from measuring that path
        // by mistake.
        obj.normalMapped = true;
        obj.CalcNormalMaps();
        ASSERT_NE(obj.subs[0].materials[0].tangents, nullptr);
    }

    // Keeps the objects alive for the whole test, so the references that MakeObject returned
    // remain usable.
    std::vector<std::unique_ptr<cObj>> objects;
};

// Blend table -----------------------------------------------------------------------------------------

struct FactorRow {
    // A blend mode with the factors expected from each draw. The two pairs are kept apart because
    // Render and the single-layer draw do not agree on all modes.
    int mode;
    GLenum renderSource, renderDestination, singleSource, singleDestination;
};

// Modes 2 to 6 have the same factors in both draws. Modes 7 to 10 have a pair of their own in
// Render but plain alpha blending in the single-layer draw. The rows for -1, 11 and 1000 check
// that a mode outside the table also ends up as alpha blending.
constexpr FactorRow kFactorRows[] = {
    {-1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {2, GL_DST_COLOR, GL_SRC_COLOR, GL_DST_COLOR, GL_SRC_COLOR},
    {3, GL_DST_COLOR, GL_ONE, GL_DST_COLOR, GL_ONE},
    {4, GL_SRC_ALPHA, GL_DST_COLOR, GL_SRC_ALPHA, GL_DST_COLOR},
    {5, GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE},
    {6, GL_ONE, GL_ONE, GL_ONE, GL_ONE},
    {7, GL_SRC_COLOR, GL_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {8, GL_DST_COLOR, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {9, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {10, GL_SRC_COLOR, GL_ZERO, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {11, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {1000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
};

// Calls the two lookups directly, without the fixture, so it needs no GL view. The pixels that the
// factors produce are checked in BlendModesOfRenderAndSingleTex.
TEST(BlendTable, FactorsByMode)
{
    for (const FactorRow& row : kFactorRows) {
        SCOPED_TRACE(row.mode);
        const BlendFactors render = blendtable::ForRender(row.mode);
        const BlendFactors single = blendtable::ForSingleTex(row.mode);
        EXPECT_EQ(render.source, row.renderSource);
        EXPECT_EQ(render.destination, row.renderDestination);
        EXPECT_EQ(single.source, row.singleSource);
        EXPECT_EQ(single.destination, row.singleDestination);
    }
}

// The blender on floats: source factor × source + destination factor × destination, clamped.
float Factor(GLenum f, int channel, const float (&src)[4], const float (&dst)[3])
{
    // Colour factors differ per channel, alpha factors are one number for all three. Only the
    // factors that occur in kFactorRows are handled; a new one there fails the test here instead
    // of giving a silently wrong expectation.
    switch (f) {
    case GL_ZERO:
        return 0;
    case GL_ONE:
        return 1;
    case GL_SRC_COLOR:
        return src[channel];
    case GL_DST_COLOR:
        return dst[channel];
    case GL_SRC_ALPHA:
        return src[3];
    case GL_ONE_MINUS_SRC_ALPHA:
        return 1 - src[3];
    default:
        ADD_FAILURE() << "factor " << f;
        return 0;
    }
}

Rgb Blended(GLenum sf, GLenum df, const float (&src)[4], const float (&dst)[3])
{
    int out[3];
    for (int c = 0; c < 3; ++c) {
        // Mode 2 on red with source 0.9 and destination 0.2 gives 0.9 × 0.2 + 0.2 × 0.9 = 0.36,
        // which becomes 92. Neither term can be negative for these inputs, so only the upper end
        // is clamped.
        const float v = src[c] * Factor(sf, c, src, dst) + dst[c] * Factor(df, c, src, dst);
        out[c] = static_cast<int>(std::lround(std::min(1.0f, v) * 255));
    }
    return {out[0], out[1], out[2]};
}

// Draws one quad in each mode with both functions and compares the pixel with a blend computed on
// the CPU. The channels and the alpha of 0.4 all differ, so that exchanged factors would move at
// least one channel.
TEST_F(RenderTest, BlendModesOfRenderAndSingleTex)
{
    const float src[4] = {0.9f, 0.5f, 0.2f, 0.4f};
    const float dst[3] = {0.2f, 0.4f, 0.6f};
    // The same colour as dst in 8-bit steps: 0.2, 0.4 and 0.6 times 255.
    const Rgb background = {51, 102, 153};
    cObj& obj = Quad();
    cMat& mat = obj.subs[0].materials[0];
    mat.diffuse = {src[0], src[1], src[2], src[3]};
    // White leaves the diffuse colour as it is. It is needed for RenderSingleTex, which draws a
    // material black when the requested layer is missing.
    mat.texBase = static_cast<int16_t>(Texture({255, 255, 255}));
    for (const FactorRow& row : kFactorRows) {
        SCOPED_TRACE(row.mode);
        obj.subs[0].blendMode = row.mode;
        // An opaque material in mode 0 is drawn without blending.
        const Rgb plain = {static_cast<int>(std::lround(src[0] * 255)), static_cast<int>(std::lround(src[1] * 255)),
                           static_cast<int>(std::lround(src[2] * 255))};
        const bool off = row.mode == 0;
        BeginFrame(background);
        EXPECT_EQ(obj.Render(false), 1);
        EXPECT_TRUE(Near(Centre(), off ? plain : Blended(row.renderSource, row.renderDestination, src, dst)));
        BeginFrame(background);
        EXPECT_EQ(obj.RenderSingleTex(LAYER_BASE, 0), 1);
        EXPECT_TRUE(Near(Centre(), off ? plain : Blended(row.singleSource, row.singleDestination, src, dst)));
    }
}

TEST_F(RenderTest, TransparentMaterialsDrawOnlyInTheTransparentPass)
{
    // A material is drawn exactly when its flag equals the pass, so each flag is tried in both
    // passes.
    const struct {
        bool transparent;
        bool pass;
        bool drawn;
    } cases[] = {{false, false, true}, {false, true, false}, {true, false, false}, {true, true, true}};
    const float alpha = 0.5f;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.transparent << " in pass " << c.pass);
        cObj& obj = Quad();
        cMat& mat = obj.subs[0].materials[0];
        // All four cases share this alpha, which shows that the flag and not the alpha picks the
        // pass. The opaque case is drawn unblended and still reaches 255.
        mat.diffuse = {1, 1, 1, alpha};
        mat.isTransparent = c.transparent;
        obj.hasTransparency = c.transparent;
        BeginFrame(Grey(0));
        // The opaque pass goes first, as in a real frame, because the transparent pass can depend
        // on it; see VisibilityDecidesDrawing. The second BeginFrame wipes its pixels and its
        // count, so that only the pass under test is measured.
        obj.Render(false);
        BeginFrame(Grey(0));
        // The return value is 1 even when the pass had nothing to draw; it says that the object
        // was handled, not that pixels changed.
        EXPECT_EQ(obj.Render(c.pass), 1);
        // A transparent material blends by its alpha over the black background.
        const int expected = !c.drawn ? 0 : c.transparent ? Mul(255, 128) : 255;
        EXPECT_TRUE(Near(Centre(), Grey(expected)));
        EXPECT_EQ(scene->triangleCount, c.drawn ? 2 : 0);
    }
}

// Colours, lighting and textures --------------------------------------------------------------------------

TEST_F(RenderTest, UnlitAndLitColour)
{
    const cColor diffuse = {0.2f, 0.4f, 0.6f, 1};
    // The diffuse colour times 255. A light straight ahead, with a cosine of practically 1, gives
    // the same value as no lighting at all.
    const Rgb full = {51, 102, 153};
    const struct {
        bool unlit;
        float lightZ;  // stored, in front of the quad when positive
        Rgb expected;
    } cases[] = {{true, 1000, full}, {false, 1000, full}, {false, -1000, {0, 0, 0}}, {true, -1000, full}};
    KeyLight(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "unlit " << c.unlit << " light z " << c.lightZ);
        cObj& obj = Quad();
        obj.subs[0].materials[0].diffuse = diffuse;
        obj.unlit = c.unlit;
        BeginFrame();
        // Position and light state are renewed for each case before the object draws. With the
        // light behind the quad the cosine is negative, so the lit case turns black while the
        // unlit one keeps its colour.
        PlaceLight(0, 0, c.lightZ);
        scene->lightSlots[0]->Render();
        EXPECT_EQ(obj.Render(false), 1);
        EXPECT_TRUE(Near(Centre(), c.expected));
        // Render leaves the lighting switch as the object needed it and does not put it back.
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), !c.unlit);
    }
}

TEST_F(RenderTest, BaseTextureMapsOntoTheQuad)
{
    // Quadrants of a 16 × 16 texture, bottom row first: red, green below; blue, white above.
    const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<uint8_t> pixels(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Halves of 8 texels select the quadrant: texel (12, 3) gives 0 × 2 + 1 = 1, which is
            // green.
            const Rgb& c = colours[(y / 8) * 2 + x / 8];
            uint8_t* p = &pixels[static_cast<size_t>(y * 16 + x) * 3];
            p[0] = static_cast<uint8_t>(c.r);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.b);
        }
    cObj& obj = Quad();
    cMat& mat = obj.subs[0].materials[0];
    // Clamped to the edge so that bilinear filtering at the border does not mix in colours from
    // the opposite side.
    mat.texBase = static_cast<int16_t>(scene->Buffer2Texture(pixels.data(), 16, 16, GL_CLAMP_TO_EDGE, 3));
    mat.diffuse = {1, 1, 1, 1};
    BeginFrame();
    ASSERT_EQ(obj.Render(false), 1);
    // The middles of the four quadrants. Pixel 48 falls on texel 12, well away from the seam at
    // pixel 32 where filtering blends neighbours.
    const struct {
        int x, y;
        Rgb expected;
    } samples[] = {{16, 16, colours[0]}, {48, 16, colours[1]}, {16, 48, colours[2]}, {48, 48, colours[3]}};
    for (const auto& s : samples) EXPECT_TRUE(Near(PixelAt(s.x, s.y), s.expected)) << s.x << ", " << s.y;

    // The diffuse colour modulates the texture.
    mat.diffuse = {0.5f, 0.5f, 0.5f, 1};
    BeginFrame();
    obj.Render(false);
    EXPECT_TRUE(Near(PixelAt(48, 48), Grey(128)));
}

// The texture stages of the ordinary draw, with uniform textures so that coordinates do not matter.
TEST_F(RenderTest, TextureStagesModulateOrAdd)
{
    // Even all three added together give 240, so no sum is cut off at 255 and a missing stage
    // would show.
    constexpr int kBase = 128, kLightmap = 64, kEnv = 48;
    const int base = Uniform(kBase), lightmap = Uniform(kLightmap), env = Uniform(kEnv);
    const int cube = GlobalCube(kEnv);
    // Where the cube map comes from: nowhere, the scene, the object, or an object handle that
    // addresses nothing while the scene has a usable one.
    enum Cube { kNone, kGlobal, kOwn, kOwnInvalid };
    // The switches come in the order of the material's textures, the object's flags and the
    // scene's settings. A cube map does not draw by itself: in "cube without texEnv" the base is
    // left unchanged, because the material's env handle is what turns the stage on.
    const struct {
        const char* what;
        bool base, lightmap, env;
        Cube cube;
        bool shadowMapped, envAdditive, baked, lightmapsOn, envMapsOn;
        int expected;
    } cases[] = {
        {"base only", true, false, false, kNone, false, true, false, true, true, kBase},
        {"no texture", false, false, false, kNone, false, true, false, true, true, 255},
        {"lightmap added", true, true, false, kNone, false, true, false, true, true, Add(kBase, kLightmap)},
        {"lightmap shadow-mapped", true, true, false, kNone, true, true, false, true, true, Mul(kBase, kLightmap)},
        {"lightmap without base", false, true, false, kNone, false, true, false, true, true, kLightmap},
        {"lightmaps off", true, true, false, kNone, false, true, false, false, true, kBase},
        {"sphere env added", true, false, true, kNone, false, true, false, true, true, Add(kBase, kEnv)},
        {"sphere env modulated", true, false, true, kNone, false, false, false, true, true, Mul(kBase, kEnv)},
        {"env without base", false, false, true, kNone, false, true, false, true, true, kEnv},
        {"env maps off", true, false, true, kNone, false, true, false, true, false, kBase},
        {"global cube added", true, false, true, kGlobal, false, true, false, true, true, Add(kBase, kEnv)},
        {"global cube modulated", true, false, true, kGlobal, false, false, false, true, true, Mul(kBase, kEnv)},
        {"own cube", true, false, true, kOwn, false, true, false, true, true, Add(kBase, kEnv)},
        {"dead own cube falls back", true, false, true, kOwnInvalid, false, true, false, true, true, Add(kBase, kEnv)},
        {"cube without texEnv", true, false, false, kGlobal, false, true, false, true, true, kBase},
        {"lightmap and env", true, true, true, kNone, false, true, false, true, true, Add(Add(kBase, kLightmap), kEnv)},
        {"baked lightmap", true, true, false, kNone, false, true, true, true, true, Twice(kBase, kLightmap)},
        {"baked without base", false, true, false, kNone, false, true, true, true, true, Twice(255, kLightmap)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = Quad();
        cMat& mat = obj.subs[0].materials[0];
        mat.texBase = static_cast<int16_t>(c.base ? base : 0);
        mat.texLightmap = static_cast<int16_t>(c.lightmap ? lightmap : 0);
        mat.texEnv = static_cast<int16_t>(c.env ? env : 0);
        if (c.baked) BakeCoordinates(mat);
        obj.shadowMapped = c.shadowMapped;
        obj.envAdditive = c.envAdditive;
        // 300 stands for a handle that addresses no texture. The scene's global cube is set for
        // that case too, since it is what the draw has to fall back to.
        obj.cubeMap = c.cube == kOwn ? cube : c.cube == kOwnInvalid ? 300 : 0;
        scene->globalEnvCube = c.cube == kGlobal || c.cube == kOwnInvalid ? cube : 0;
        // Scene settings outlive a case, so each one sets them in full instead of relying on what
        // the previous one left.
        scene->lightmapsEnabled = c.lightmapsOn;
        scene->envMapsEnabled = c.envMapsOn;
        BeginFrame();
        EXPECT_EQ(obj.Render(false), 1);
        EXPECT_TRUE(Near(Centre(), Grey(c.expected)));
        // The baked pass adds nothing to the count: only the main draw does.
        EXPECT_EQ(scene->triangleCount, 2);
    }
}

TEST_F(RenderTest, EmbossBumpMultipliesTheMainDraw)
{
    constexpr int kBase = 128, kBump = 64, kInverted = 32;
    const int base = Uniform(kBase), bump = Uniform(kBump), inverted = Uniform(kInverted);
    // Creates the programs, so it must run before the handle is read. The handle is kept because
    // some cases replace it with -1, meaning no program.
    scene->InitBaseVP();
    const int program = scene->bumpProgram;
    ASSERT_NE(program, -1);
    // The bump map and its inverted companion are added, 64 + 32 = 96, and the main draw is then
    // multiplied in twice over: 128 and 96 give 96. That is clearly below the 128 of a plain base.
    const int embossed = Twice(kBase, Add(kBump, kInverted));
    const struct {
        const char* what;
        bool lightActive, companion, bumpOn, useProgram;
        // The bump pass draws the quad's two triangles and the main draw repeats them, hence 4.
        // Where a requirement is missing the main draw alone counts 2.
        int expected, triangles;
    } cases[] = {
        {"with the program", true, true, true, true, embossed, 4},
        {"immediate shift", true, true, true, false, embossed, 4},
        {"light off", false, true, true, true, kBase, 2},
        {"no companion", true, false, true, true, kBase, 2},
        {"bump maps off", true, true, false, true, kBase, 2},
    };
    cLight& light = KeyLight(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = Quad();
        cMat& mat = obj.subs[0].materials[0];
        mat.texBase = static_cast<int16_t>(base);
        mat.texBump = static_cast<int16_t>(bump);
        mat.texBump2 = static_cast<int16_t>(c.companion ? inverted : 0);
        light.SetActive(c.lightActive);
        scene->bumpEnabled = c.bumpOn;
        // With and without the program the same pixel is expected: the textures are uniform, so
        // the shift of the coordinates has no effect on the sum.
        scene->bumpProgram = c.useProgram ? program : -1;
        BeginFrame();
        EXPECT_EQ(obj.Render(false), 1);
        EXPECT_TRUE(Near(Centre(), Grey(c.expected)));
        EXPECT_EQ(scene->triangleCount, c.triangles);
    }
    scene->bumpProgram = program;
}

TEST_F(RenderTest, NormalMapPassAndItsFallback)
{
    // A normal leaning towards +x: with the light straight ahead the dot product is 2 × (230 / 255 - 0.5).
    const int normalMap = Texture({204, 128, 230});
    const int white = Uniform(255);
    // In 8-bit terms 2 × (230 - 127.5) = 205, far enough from 255 to tell this pass from the
    // ordinary stages, which show the white base.
    const int dot3 = static_cast<int>(std::lround(255 * std::min(1.0, 2 * (230 / 255.0 - 0.5))));
    scene->InitBaseVP();
    ASSERT_TRUE(scene->dot3Enabled);
    const int normalProgram = scene->normalMapProgram;
    ASSERT_NE(normalProgram, -1);
    // An inactive light occupies slot 0 but is off; kEmpty leaves the slot without a light. Both
    // must keep the normal-mapped material from being drawn.
    enum Light { kActive, kInactive, kEmpty };
    const struct {
        const char* what;
        bool tangents;
        Light light;
        bool dot3On, program;
        int expected;  // -1: the background
        int triangles;
    } cases[] = {
        {"normal map", true, kActive, true, true, dot3, 2},
        {"no tangents: ordinary stages", false, kActive, true, true, 255, 2},
        {"light inactive: not drawn", true, kInactive, true, true, -1, 0},
        {"no light: not drawn", true, kEmpty, true, true, -1, 0},
        {"no program: not drawn", true, kActive, true, false, -1, 0},
        {"dot3 off: ordinary stages", true, kActive, false, true, 255, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = Quad();
        cMat& mat = obj.subs[0].materials[0];
        mat.texBase = static_cast<int16_t>(white);
        mat.texNormal = static_cast<int16_t>(normalMap);
        if (c.tangents) BuildTangents(obj);
        if (c.light != kEmpty) KeyLight(c.light == kActive);
        scene->dot3Enabled = c.dot3On;
        scene->normalMapProgram = c.program ? normalProgram : -1;
        BeginFrame();
        EXPECT_EQ(obj.Render(false), 1);
        EXPECT_TRUE(Near(Centre(), Grey(c.expected < 0 ? 64 : c.expected), 4));
        EXPECT_EQ(scene->triangleCount, c.triangles);
        // KeyLight needs an empty slot, and the switches changed above would leak into the next
        // case, so everything is put back here. Deleting a null pointer in the case without a
        // light does nothing.
        delete scene->lightSlots[0];
        scene->lightSlots[0] = nullptr;
        scene->lightCount = 0;
        scene->dot3Enabled = true;
        scene->normalMapProgram = normalProgram;
    }
}

TEST_F(RenderTest, SpecularMapAddsToTheNormalPass)
{
    const int map = Texture({128, 128, 255});
    scene->InitBaseVP();
    ASSERT_NE(scene->specularProgram, -1);
    KeyLight(true);
    int normalOnly = 0;
    // The run without the specular map has to come first, since its brightness is what the second
    // run is compared with.
    for (bool specular : {false, true}) {
        SCOPED_TRACE(specular);
        cObj& obj = Quad();
        cMat& mat = obj.subs[0].materials[0];
        // Half brightness leaves room above the normal pass, so the sum is not cut off at once.
        mat.diffuse = {0.5f, 0.5f, 0.5f, 1};
        mat.texNormal = static_cast<int16_t>(map);
        mat.texSpecular = static_cast<int16_t>(specular ? map : 0);
        BuildTangents(obj);
        BeginFrame();
        obj.Render(false);
        EXPECT_EQ(scene->triangleCount, specular ? 4 : 2);
        const Rgb centre = Centre();
        if (!specular)
            normalOnly = centre.r;
        else
            EXPECT_GE(centre.r, normalOnly);
    }
}

// State, counts and refusals ------------------------------------------------------------------------------

TEST_F(RenderTest, StateAfterRender)
{
    const int base = Uniform(128), other = Uniform(64), cube = GlobalCube(64);
    scene->InitBaseVP();
    const struct {
        const char* what;
        // A std::function, because most of these lambdas capture the texture handles above and so
        // cannot be plain function pointers.
        std::function<void(cObj&, cMat&)> setup;
        bool transparentPass;
    } cases[] = {
        {"plain", [](cObj&, cMat&) {}, false},
        {"base", [&](cObj&, cMat& m) { m.texBase = static_cast<int16_t>(base); }, false},
        {"lightmap",
         [&](cObj&, cMat& m) {
             m.texBase = static_cast<int16_t>(base);
             m.texLightmap = static_cast<int16_t>(other);
         },
         false},
        {"sphere env", [&](cObj&, cMat& m) { m.texEnv = static_cast<int16_t>(other); }, false},
        {"cube env",
         [&](cObj& o, cMat& m) {
             m.texEnv = static_cast<int16_t>(other);
             o.cubeMap = cube;
         },
         false},
        {"bump",
         [&](cObj&, cMat& m) {
             m.texBump = static_cast<int16_t>(base);
             m.texBump2 = static_cast<int16_t>(other);
         },
         false},
        {"baked",
         [&](cObj&, cMat& m) {
             m.texLightmap = static_cast<int16_t>(other);
             BakeCoordinates(m);
         },
         false},
        {"normal map",
         [&](cObj& o, cMat& m) {
             m.texNormal = static_cast<int16_t>(base);
             BuildTangents(o);
         },
         false},
        {"normal and specular",
         [&](cObj& o, cMat& m) {
             m.texNormal = m.texSpecular = static_cast<int16_t>(base);
             BuildTangents(o);
         },
         false},
        {"transparent",
         [](cObj& o, cMat& m) {
             m.isTransparent = o.hasTransparency = true;
             m.diffuse.alpha = 0.5f;
         },
         true},
        {"blend mode 6", [](cObj& o, cMat&) { o.subs[0].blendMode = 6; }, false},
        {"alpha test, no depth writes",
         [](cObj& o, cMat&) {
             o.alphaTest = true;
             o.depthWrite = false;
         },
         false},
        {"lines", [](cObj& o, cMat&) { o.drawPrimitive = GL_LINES; }, false},
    };
    KeyLight(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = Quad();
        c.setup(obj, obj.subs[0].materials[0]);
        BeginFrame();
        // GL keeps error flags until they are read. Draining them first makes the check after the
        // draw speak for Render alone.
        while (glGetError() != GL_NO_ERROR) {}
        const GLState before = Snapshot();
        // As in a frame, the opaque pass comes before the transparent one; the snapshot is taken
        // after both.
        if (c.transparentPass) obj.Render(false);
        EXPECT_EQ(obj.Render(c.transparentPass), 1);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const GLState after = Snapshot();
        // The matrix stack depths are compared with the snapshot from before, which catches a push
        // without a pop. The other checks use fixed values, the state that Render leaves whichever
        // feature was used.
        EXPECT_EQ(after.modelviewDepth, before.modelviewDepth);
        EXPECT_EQ(after.activeTexture, GL_TEXTURE0);
        EXPECT_EQ(after.clientTexture, GL_TEXTURE0);
        EXPECT_FALSE(after.blend);
        EXPECT_EQ(after.blendSrc, GL_SRC_ALPHA);
        EXPECT_EQ(after.blendDst, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_FALSE(after.alphaTest);
        EXPECT_EQ(after.depthMask, GL_TRUE);
        EXPECT_TRUE(after.unit[0].tex2D);
        EXPECT_EQ(after.unit[0].mode, GL_MODULATE);
        EXPECT_TRUE(after.unit[0].array);
        EXPECT_FALSE(after.unit[1].array);
        EXPECT_FALSE(after.unit[1].tex2D);
        for (int u = 1; u < 3; ++u) {
            SCOPED_TRACE(u);
            EXPECT_EQ(after.unit[u].matrixDepth, before.unit[u].matrixDepth);
            EXPECT_EQ(after.unit[u].mode, GL_MODULATE);
            // Coordinate generation left on would replace the texture coordinates of whatever is
            // drawn next on that unit.
            EXPECT_FALSE(after.unit[u].genS || after.unit[u].genT || after.unit[u].genR);
            EXPECT_FALSE(after.unit[u].cube);
        }
        EXPECT_FALSE(after.unit[2].tex2D);
    }
}

TEST_F(RenderTest, StateAfterRenderSingleTex)
{
    const int base = Uniform(128);
    const struct {
        // Besides the real layers, -2 and 7 try numbers outside the range. They must leave the
        // same state as the others.
        int layer, mode;
        bool transparent;
    } cases[] = {{LAYER_COLOR, 0, false},
                 {LAYER_COLOR, 1, false},
                 {LAYER_BASE, 0, false},
                 {LAYER_ENV, 0, true},
                 {LAYER_LIGHTMAP, 0, false},
                 {LAYER_BUMP, 0, true},
                 {LAYER_NORMAL, 0, false},
                 {-2, 0, false},
                 {7, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "layer " << c.layer << " mode " << c.mode);
        cObj& obj = Quad();
        cMat& mat = obj.subs[0].materials[0];
        mat.texBase = static_cast<int16_t>(base);
        mat.isTransparent = c.transparent;
        // These settings make the draw change the alpha test and the depth mask, so that the
        // checks below show them being put back.
        obj.alphaTest = true;
        obj.depthWrite = false;
        obj.fogged = true;
        scene->fogEnabled = true;
        BeginFrame();
        // Both are switched on by hand so that finding them off afterwards proves that the draw
        // turned them off.
        glEnable(GL_LIGHTING);
        glEnable(GL_FOG);
        while (glGetError() != GL_NO_ERROR) {}
        const GLState before = Snapshot();
        EXPECT_EQ(obj.RenderSingleTex(c.layer, c.mode), 1);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const GLState after = Snapshot();
        EXPECT_EQ(after.modelviewDepth, before.modelviewDepth);
        // Here the two draws differ: the single-layer one leaves blending on, Render leaves it
        // off.
        EXPECT_TRUE(after.blend);
        EXPECT_EQ(after.blendSrc, GL_SRC_ALPHA);
        EXPECT_EQ(after.blendDst, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_TRUE(after.unit[0].tex2D);
        EXPECT_FALSE(after.lighting);
        EXPECT_FALSE(after.fog);
        EXPECT_FALSE(after.alphaTest);
        EXPECT_EQ(after.depthMask, GL_TRUE);
        EXPECT_EQ(after.shadeModel, GL_SMOOTH);
        EXPECT_TRUE(after.colorMaterial);
        EXPECT_EQ(scene->triangleCount, 2);
    }
    scene->fogEnabled = false;
}

TEST_F(RenderTest, ObjectSettingsReachGL)
{
    // The object's settings, the state before the draw, and the state expected after it. A lit
    // object turns lighting on if the scene has lights and otherwise keeps what it finds, hence
    // the pair of cases without lights. A frontFace of 2 means no culling, and fog needs both the
    // object's flag and the scene's.
    const struct {
        const char* what;
        bool unlit;
        int lights;
        bool lightingBefore;
        int frontFace;
        bool fogged, fogOn, smooth;
        bool lighting, cull, fog;
        GLint shade;
    } cases[] = {
        {"unlit", true, 1, true, GL_CCW, false, false, true, false, true, false, GL_SMOOTH},
        {"lit with a light", false, 1, false, GL_CCW, false, false, true, true, true, false, GL_SMOOTH},
        {"lit without lights keeps on", false, 0, true, GL_CCW, false, false, true, true, true, false, GL_SMOOTH},
        {"lit without lights keeps off", false, 0, false, GL_CCW, false, false, true, false, true, false, GL_SMOOTH},
        {"clockwise", true, 1, false, GL_CW, false, false, true, false, true, false, GL_SMOOTH},
        {"no culling", true, 1, false, 2, false, false, true, false, false, false, GL_SMOOTH},
        {"fogged in fog", true, 1, false, GL_CCW, true, true, true, false, true, true, GL_SMOOTH},
        {"fogged without fog", true, 1, false, GL_CCW, true, false, true, false, true, false, GL_SMOOTH},
        {"not fogged", true, 1, false, GL_CCW, false, true, true, false, true, false, GL_SMOOTH},
        {"flat", true, 1, false, GL_CCW, false, false, false, false, true, false, GL_FLAT},
    };
    KeyLight(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = Quad();
        obj.unlit = c.unlit;
        obj.frontFace = c.frontFace;
        obj.fogged = c.fogged;
        obj.smoothShading = c.smooth;
        // The count is changed directly while the light stays in slot 0, which is enough for the
        // draw to see a scene without lights.
        scene->lightCount = c.lights;
        scene->fogEnabled = c.fogOn;
        BeginFrame();
        if (c.lightingBefore)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
        // BeginFrame has turned culling on. Turning it off again means that a later "on" must come
        // from Render.
        glDisable(GL_CULL_FACE);
        EXPECT_EQ(obj.Render(false), 1);
        const GLState after = Snapshot();
        EXPECT_EQ(after.lighting, c.lighting);
        EXPECT_EQ(after.cull, c.cull);
        // The winding matters only while culling is on, so the case without culling does not check
        // it. With GL_CW the quad itself counts as a back face, which is why this test looks at
        // state and not at pixels.
        if (c.cull) {
            EXPECT_EQ(after.frontFace, c.frontFace);
        }
        EXPECT_EQ(after.fog, c.fog);
        EXPECT_EQ(after.shadeModel, c.shade);
    }
    // The light is still in slot 0, so the count is made to match it again.
    scene->lightCount = 1;
    scene->fogEnabled = false;
}

TEST_F(RenderTest, TriangleCounts)
{
    const int base = Uniform(128), other = Uniform(64);
    scene->InitBaseVP();
    KeyLight(true);
    const struct {
        const char* what;
        int materials;
        std::function<void(cObj&, cMat&)> setup;
        // Render counts each extra pass: bump and specular add the quad's two triangles a second
        // time. The single-layer draw makes one pass, so it gives two triangles per material
        // whatever maps are set, and it draws a material of alpha 0 that Render skips.
        int render, singleTex;
    } cases[] = {
        {"one material", 1, [](cObj&, cMat&) {}, 2, 2},
        {"two materials", 2, [](cObj&, cMat&) {}, 4, 4},
        {"bump", 1,
         [&](cObj&, cMat& m) {
             m.texBump = static_cast<int16_t>(base);
             m.texBump2 = static_cast<int16_t>(other);
         },
         4, 2},
        {"baked lightmap", 1,
         [&](cObj&, cMat& m) {
             m.texLightmap = static_cast<int16_t>(other);
             BakeCoordinates(m);
         },
         2, 2},
        {"normal map", 1,
         [&](cObj& o, cMat& m) {
             m.texNormal = static_cast<int16_t>(base);
             BuildTangents(o);
         },
         2, 2},
        {"normal and specular", 1,
         [&](cObj& o, cMat& m) {
             m.texNormal = m.texSpecular = static_cast<int16_t>(base);
             BuildTangents(o);
         },
         4, 2},
        {"alpha 0", 1, [](cObj&, cMat& m) { m.diffuse.alpha = 0; }, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = Quad(c.materials);
        c.setup(obj, obj.subs[0].materials[0]);
        BeginFrame();
        obj.Render(false);
        EXPECT_EQ(scene->triangleCount, c.render);
        BeginFrame();
        obj.RenderSingleTex(LAYER_BASE, 0);
        EXPECT_EQ(scene->triangleCount, c.singleTex);
    }
}

TEST_F(RenderTest, InactiveObjectDrawsNothingAndLeavesTheState)
{
    cObj& obj = Quad();
    obj.SetActive(false);
    BeginFrame();
    // Everything set from here on differs from what a draw normally leaves, so even a well-meant
    // reset by a refused call would show in the comparison.
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_ALPHA_TEST);
    glDepthMask(GL_FALSE);
    const GLState before = Snapshot();
    EXPECT_EQ(obj.Render(false), 0);
    EXPECT_EQ(obj.Render(true), 0);
    EXPECT_EQ(obj.RenderSingleTex(LAYER_BASE, 0), 0);
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Brings unit 0 and depth writes back once the comparison is done, before the pixel is read.
    glActiveTexture(GL_TEXTURE0);
    glDepthMask(GL_TRUE);
    EXPECT_TRUE(Near(Centre(), Grey(64)));
    EXPECT_EQ(scene->triangleCount, 0);
}

TEST_F(RenderTest, AlphaZeroSkippedByRenderDrawnBySingleTex)
{
    cObj& obj = Quad();
    obj.subs[0].materials[0].diffuse = {1, 1, 1, 0};
    obj.subs[0].materials[0].texBase = static_cast<int16_t>(Uniform(255));
    BeginFrame(Grey(64));
    EXPECT_EQ(obj.Render(false), 1);
    EXPECT_TRUE(Near(Centre(), Grey(64)));
    BeginFrame(Grey(64));
    // Mode 1 of the colour layer draws black and does not blend, so the background of 64 becomes 0
    // in spite of the alpha. Render above returned 1 as well although it skipped the material.
    EXPECT_EQ(obj.RenderSingleTex(LAYER_COLOR, 1), 1);
    EXPECT_TRUE(Near(Centre(), Grey(0)));
}

TEST_F(RenderTest, VisibilityDecidesDrawing)
{
    // The expected columns are return values; -1 marks a call that is not made. Without an earlier
    // opaque pass the transparent pass returns 0 even for an object in full view, while the
    // single-layer draw decides for itself.
    const struct {
        const char* what;
        float x;  // object position
        bool opaqueFirst;
        int opaque, transparent, singleTex;
    } cases[] = {
        {"in view", 0, true, 1, 1, 1},
        {"transparent pass before any opaque pass", 0, false, -1, 0, 1},
        {"outside the view", 20, true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = Quad();
        obj.SetTest(true);
        obj.SetPosition(c.x, 0, 0);
        BeginFrame();
        // Must follow BeginFrame, which sets the matrices of the view that the object is tested
        // against.
        scene->StoreFOV();
        GLint depth = 0, after = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        if (c.opaqueFirst) {
            EXPECT_EQ(obj.Render(false), c.opaque);
        }
        EXPECT_EQ(obj.Render(true), c.transparent);
        EXPECT_EQ(obj.RenderSingleTex(LAYER_BASE, 0), c.singleTex);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
        // The stack must balance on the refused calls as well, where a return comes early.
        EXPECT_EQ(after, depth);
    }
}

TEST_F(RenderTest, ScaleMatrixAppliesToBothDraws)
{
    cObj& obj = Quad();
    // Half size covers -0.5 to 0.5, which is pixels 16 to 48. The centre is still covered, while
    // pixel (4, 4), inside the unscaled quad, shows the background.
    obj.SetScaleMatrix(true, 0.5f, 0.5f, 1);
    using Draw = std::function<int()>;
    const Draw draws[] = {[&] { return obj.Render(false); }, [&] { return obj.RenderSingleTex(LAYER_COLOR, 0); }};
    for (const Draw& draw : draws) {
        BeginFrame();
        EXPECT_EQ(draw(), 1);
        EXPECT_TRUE(Near(Centre(), Grey(255)));
        EXPECT_TRUE(Near(PixelAt(4, 4), Grey(64)));
    }
}

TEST_F(RenderTest, FixedModesAgainstTheCamera)
{
    scene->cameraPos = {1.5f, 0, 0};
    // The camera offset moves the small quad to 1.25 and beyond, outside a view that ends at 1, so
    // mode 0 leaves the centre empty. The other modes cancel the offset. The values -1 and 5 show
    // that this is not limited to modes 1 and 2.
    const struct {
        int16_t fixedMode;
        bool atCentre;
    } cases[] = {{0, false}, {1, true}, {-1, true}, {2, true}, {5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixedMode);
        cObj& obj = MakeObject({{-0.25f, -0.25f, 0.25f, 0.25f, 1}});
        obj.fixedMode = c.fixedMode;
        BeginFrame();
        glTranslatef(scene->cameraPos.x, scene->cameraPos.y, scene->cameraPos.z);
        EXPECT_EQ(obj.Render(false), 1);
        EXPECT_TRUE(Near(Centre(), Grey(c.atCentre ? 255 : 64)));
    }
}

TEST_F(RenderTest, PushPositionPlacesTheObject)
{
    // GL applies the last rotation to a point first. Without a body the point (1, 0, 0) is turned
    // about z to (0, 1, 0) and then about x to (0, 0, 1). With a body x comes first and leaves it
    // alone, and z then gives (0, 1, 0). The world angle acts after the translation: (1, 0, 0)
    // turned 90 degrees about y is (0, 0, -1).
    const struct {
        const char* what;
        int16_t fixedMode;
        float viewX;
        cVertex worldAngle, position, angle;
        bool body;
        cVertex point, expected;
    } cases[] = {
        {"translation", 0, 0, {0, 0, 0}, {1, 2, -3}, {0, 0, 0}, false, {0, 0, 0}, {1, 2, -3}},
        {"about z", 0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 90}, false, {1, 0, 0}, {0, 1, 0}},
        {"x then z without a body", 0, 0, {0, 0, 0}, {0, 0, 0}, {90, 0, 90}, false, {1, 0, 0}, {0, 0, 1}},
        {"z then x with a body", 0, 0, {0, 0, 0}, {0, 0, 0}, {90, 0, 90}, true, {1, 0, 0}, {0, 1, 0}},
        {"world angle before translation", 0, 0, {0, 90, 0}, {1, 0, 0}, {0, 0, 0}, false, {0, 0, 0}, {0, 0, -1}},
        {"under a view", 0, 5, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, false, {0, 0, 0}, {6, 0, 0}},
        {"at the camera", 1, 5, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, false, {0, 0, 0}, {1, 0, 0}},
        {"identity view", 2, 5, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, false, {0, 0, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = Quad();
        if (c.body) {
            // A body changes the order in which the angles are applied, so its existence is
            // asserted before the matrix is judged.
            obj.PhysicCreateObject(1, 0, 1);
            ASSERT_NE(obj.rigidBody, nullptr);
        }
        obj.fixedMode = c.fixedMode;
        obj.worldAngle = c.worldAngle;
        obj.position = c.position;
        obj.angle = c.angle;
        scene->cameraPos = {c.viewX, 0, 0};
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The view is a shift by the same amount as cameraPos, so a mode that follows the camera
        // has to bring the object back to its plain position.
        glTranslatef(c.viewX, 0, 0);
        GLfloat view[16], placed[16], restored[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, view);
        obj.PushPosition();
        glGetFloatv(GL_MODELVIEW_MATRIX, placed);
        obj.PopPosition();
        glGetFloatv(GL_MODELVIEW_MATRIX, restored);
        const cVertex p = Apply(placed, c.point);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5);
        EXPECT_NEAR(p.y, c.expected.y, 1e-5);
        EXPECT_NEAR(p.z, c.expected.z, 1e-5);
        // Exact equality is right here: popping the stack brings back the saved matrix itself, and
        // nothing is computed.
        EXPECT_TRUE(std::equal(view, view + 16, restored));
    }
}

TEST_F(RenderTest, LightInObjectSpace)
{
    // The expected vector is the light minus the object's position, turned back by the object's
    // angle. For "both", (2, 0, -1) minus (2, 0, 0) is (0, 0, -1), and undoing 90 degrees about y
    // gives (1, 0, 0). Without a light the result is the zero vector, whatever the object's
    // position.
    const struct {
        const char* what;
        bool light;
        cVertex position, angle, lightAt, expected;
    } cases[] = {
        {"no light", false, {3, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"translated", true, {0, 0, -5}, {0, 0, 0}, {1, 2, -5}, {1, 2, 0}},
        {"rotated about z", true, {0, 0, 0}, {0, 0, 90}, {1, 0, 0}, {0, -1, 0}},
        {"both", true, {2, 0, 0}, {0, 90, 0}, {2, 0, -1}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = Quad();
        obj.position = c.position;
        obj.angle = c.angle;
        // Position and angle were written straight into the fields, so what the object derives
        // from them is refreshed before the light is asked for.
        obj.UpdateBoundBoxes();
        if (c.light) {
            KeyLight(true);
            scene->lightSlots[0]->position = c.lightAt;
        }
        const cVertex l = obj.LightInObjectSpace();
        EXPECT_NEAR(l.x, c.expected.x, 1e-5);
        EXPECT_NEAR(l.y, c.expected.y, 1e-5);
        EXPECT_NEAR(l.z, c.expected.z, 1e-5);
        // Empties the slot for the next KeyLight; in the case without a light the delete acts on
        // null.
        delete scene->lightSlots[0];
        scene->lightSlots[0] = nullptr;
        scene->lightCount = 0;
    }
}

TEST_F(RenderTest, DynamicBodyIsReadBackBeforeDrawing)
{
    cObj& obj = Quad();
    obj.PhysicCreateObject(1, 1, 1);
    ASSERT_FALSE(obj.staticBody);
    // Moved behind the body's back: the draw follows the body, which stayed at the centre.
    obj.position.x = 5;
    BeginFrame();
    EXPECT_EQ(obj.Render(false), 1);
    // The position field itself is overwritten from the body, not just the matrix used for the
    // draw.
    EXPECT_NEAR(obj.position.x, 0, 1e-4);
    EXPECT_TRUE(Near(Centre(), Grey(255)));
}

// Programs ----------------------------------------------------------------------------------------------

GLuint ArbVertexProgram(const char* text)
{
    // Leaves the new program bound but does not enable the target; turning it on is up to the
    // draw. The caller deletes the program.
    GLuint id = 0;
    glGenProgramsARB(1, &id);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, id);
    glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(text)),
                       text);
    return id;
}

GLuint GlslProgram(const char* fragment)
{
    // ftransform gives the same positions as the fixed pipeline, so the quad lands where the other
    // tests expect it.
    const char* vertex = "void main() { gl_Position = ftransform(); }";
    const GLuint program = glCreateProgram();
    for (const auto& [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // The shader stays attached, so it is only marked here and goes away together with the
        // program.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // Compilation is not checked separately: a shader that fails to compile makes the link fail,
    // and that shows here.
    EXPECT_EQ(linked, GL_TRUE);
    return program;
}

TEST_F(RenderTest, VertexProgramGetsTheLightInObjectSpace)
{
    // The program's colour is its parameter: the light vector shows as the pixel.
    const GLuint program =
        ArbVertexProgram("!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.color, program.local[0];\nEND\n");
    ASSERT_NE(program, 0u);
    KeyLight(true);
    // Chosen so that each component of the difference lies between 0 and 1. A colour is clamped to
    // that range, so a larger or negative component could not be read back.
    scene->lightSlots[0]->position = {1.5f, 1.5f, 0.25f};
    cObj& obj = Quad();
    obj.position = {0.5f, 1, 0};
    obj.UpdateBoundBoxes();
    obj.vertexProgram = static_cast<int32_t>(program);
    BeginFrame();
    EXPECT_EQ(obj.Render(false), 1);
    // The light minus the object's translation: (1, 0.5, 0.25).
    EXPECT_TRUE(Near(PixelAt(48, 56), {255, 128, 64}));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    // The object lets go of the program before it is deleted, so that it does not keep the name of
    // a dead one.
    obj.vertexProgram = -1;
    glDeleteProgramsARB(1, &program);
}

TEST_F(RenderTest, GlslProgramOfTheObjectOrOfTheCaller)
{
    const GLuint red = GlslProgram("void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }");
    const GLuint blue = GlslProgram("void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }");
    // An object without a program draws with the one its caller has bound and leaves it bound. An
    // object with its own replaces the caller's and ends with program 0, so a caller must bind its
    // program again afterwards.
    const struct {
        const char* what;
        GLuint callers;
        bool own;
        Rgb expected;
        GLuint currentAfter;
    } cases[] = {
        {"own program", 0, true, {255, 0, 0}, 0},
        {"caller's program stays", blue, false, {0, 0, 255}, blue},
        {"own over the caller's", blue, true, {255, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = Quad();
        obj.glslProgram = c.own ? static_cast<int32_t>(red) : -1;
        BeginFrame();
        glUseProgram(c.callers);
        EXPECT_EQ(obj.Render(false), 1);
        EXPECT_TRUE(Near(Centre(), c.expected));
        GLint current = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, static_cast<GLint>(c.currentAfter));
        // Unbinds before the next case and before the deletions at the end, since GL postpones
        // deleting a program that is in use.
        glUseProgram(0);
        obj.glslProgram = -1;
    }
    glDeleteProgram(red);
    glDeleteProgram(blue);
}

// Single-layer draw -------------------------------------------------------------------------------------

TEST_F(RenderTest, SingleTexLayers)
{
    // Five different greys, so that the pixel tells which layer was sampled.
    const int base = Uniform(128), env = Uniform(96), lightmap = Uniform(64), bump = Uniform(48), normal = Uniform(32);
    const cColor diffuse = {0.8f, 0.6f, 0.4f, 1};
    const Rgb diffuseRgb = {204, 153, 102};
    const struct {
        const char* what;
        int layer, mode;
        // withLayer removes only the env texture, which is the layer that the "missing layer" case
        // asks for. The products follow Mul: base is 204 × 128 / 255 = 102 in red.
        bool withLayer, baked;
        Rgb expected;
    } cases[] = {
        {"colour, black", LAYER_COLOR, 1, true, false, {0, 0, 0}},
        {"colour, diffuse", LAYER_COLOR, 0, true, false, diffuseRgb},
        {"base", LAYER_BASE, 0, true, false, {Mul(204, 128), Mul(153, 128), Mul(102, 128)}},
        {"env", LAYER_ENV, 0, true, false, {Mul(204, 96), Mul(153, 96), Mul(102, 96)}},
        {"lightmap", LAYER_LIGHTMAP, 0, true, false, {Mul(204, 64), Mul(153, 64), Mul(102, 64)}},
        {"bump", LAYER_BUMP, 0, true, false, {Mul(204, 48), Mul(153, 48), Mul(102, 48)}},
        {"normal", LAYER_NORMAL, 0, true, false, {Mul(204, 32), Mul(153, 32), Mul(102, 32)}},
        {"above 4 is base", 9, 0, true, false, {Mul(204, 128), Mul(153, 128), Mul(102, 128)}},
        {"below -1 has none", -2, 0, true, false, {0, 0, 0}},
        {"missing layer", LAYER_ENV, 0, false, false, {0, 0, 0}},
        {"baked coordinates", LAYER_BASE, 0, true, true, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = Quad();
        cMat& mat = obj.subs[0].materials[0];
        mat.diffuse = diffuse;
        mat.texBase = static_cast<int16_t>(base);
        mat.texEnv = static_cast<int16_t>(c.withLayer ? env : 0);
        mat.texLightmap = static_cast<int16_t>(lightmap);
        mat.texBump = static_cast<int16_t>(bump);
        mat.texNormal = static_cast<int16_t>(normal);
        if (c.baked) BakeCoordinates(mat);
        // A white background, so that the cases expecting black show a quad that was drawn and not
        // an empty view.
        BeginFrame(Grey(255));
        EXPECT_EQ(obj.RenderSingleTex(c.layer, c.mode), 1);
        EXPECT_TRUE(Near(Centre(), c.expected));
    }
}

TEST_F(RenderTest, SingleTexTransparentMaterialKeepsTheBaseAlpha)
{
    // Left half transparent, right half opaque.
    std::vector<uint8_t> pixels(16 * 16 * 4, 255);
    // Byte 3 of each texel is its alpha; the colour stays white throughout.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) pixels[static_cast<size_t>(y * 16 + x) * 4 + 3] = 0;
    cObj& obj = Quad();
    cMat& mat = obj.subs[0].materials[0];
    mat.texBase = static_cast<int16_t>(scene->Buffer2Texture(pixels.data(), 16, 16, GL_CLAMP_TO_EDGE, 4));
    // Just the combination of a transparent material and a base texture lets the background of 200
    // through where the alpha is 0. Without the flag or the texture the whole quad is black.
    const struct {
        bool transparent, withBase;
        Rgb left, right;
    } cases[] = {
        {true, true, Grey(200), Grey(0)},
        {false, true, Grey(0), Grey(0)},
        {true, false, Grey(0), Grey(0)},
    };
    // Kept aside because the loop overwrites the material's handle.
    const int16_t texture = mat.texBase;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "transparent " << c.transparent << " base " << c.withBase);
        mat.isTransparent = c.transparent;
        mat.texBase = c.withBase ? texture : 0;
        BeginFrame(Grey(200));
        // The requested layer (env) is missing, so the material is drawn black.
        EXPECT_EQ(obj.RenderSingleTex(LAYER_ENV, 0), 1);
        // Pixels 8 and 56 are far from the seam in the middle, where filtering mixes the two
        // alphas.
        EXPECT_TRUE(Near(PixelAt(8, 32), c.left));
        EXPECT_TRUE(Near(PixelAt(56, 32), c.right));
    }
}

// Texture handles ---------------------------------------------------------------------------------------

TEST_F(RenderTest, HandlesThatAddressNothingAreNeverBound)
{
    const int sentinel = Uniform(255);
    const int freed = Texture({255, 0, 0});
    // The texture still exists in GL but its slot is marked free. A draw that skipped this check
    // would bind it, and its red would show in the pixel as well.
    scene->texSlots[freed].inUse = 0;
    scene->InitBaseVP();
    KeyLight(true);
    const GLuint sentinelName = scene->texSlots[sentinel].texId;
    enum Slot { kBase, kEnv, kLightmap, kBump, kNormal, kCube };
    // Zero, a negative number, numbers beyond the usable slots up to the largest int16_t, and the
    // freed slot. All of them fit the material's 16-bit fields.
    const int handles[] = {0, -1, 255, 300, 32767, freed};
    const Slot slots[] = {kBase, kEnv, kLightmap, kBump, kNormal, kCube};
    for (int handle : handles)
        for (Slot slot : slots) {
            SCOPED_TRACE(::testing::Message() << "handle " << handle << " in slot " << slot);
            cObj& obj = Quad();
            cMat& mat = obj.subs[0].materials[0];
            const auto h = static_cast<int16_t>(handle);
            switch (slot) {
            case kBase:
                mat.texBase = h;
                break;
            case kEnv:
                mat.texEnv = h;
                break;
            case kLightmap:
                mat.texLightmap = h;
                break;
            case kBump:
                mat.texBump = mat.texBump2 = h;
                break;
            case kNormal:
                mat.texNormal = mat.texSpecular = h;
                BuildTangents(obj);
                break;
            case kCube:
                // The object's and the scene's cube are set to the same bad handle, so that the
                // fallback finds nothing either. The material gets a valid env texture to reach
                // the env stage; since that is the sentinel, binding it does not disturb the
                // check.
                obj.cubeMap = scene->globalEnvCube = handle;
                mat.texEnv = static_cast<int16_t>(sentinel);
                break;
            }
            // Makes the transparent pass of Render draw the material as well, and takes the
            // single-layer draw through its handling of the base alpha.
            mat.isTransparent = true;
            using Draw = std::function<void()>;
            const Draw draws[] = {[&] {
                                      obj.Render(false);
                                      obj.Render(true);
                                  },
                                  [&] {
                                      for (int layer = -1; layer <= 4; ++layer) obj.RenderSingleTex(layer, 0);
                                  }};
            for (const Draw& draw : draws) {
                BeginFrame();
                for (int u = 0; u < 3; ++u) {
                    glActiveTexture(GL_TEXTURE0 + u);
                    // The sentinel on each unit is the trap: binding any other texture, or 0,
                    // changes the name read back afterwards.
                    glBindTexture(GL_TEXTURE_2D, sentinelName);
                    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
                }
                glActiveTexture(GL_TEXTURE0);
                draw();
                const GLState after = Snapshot();
                for (int u = 0; u < 3; ++u) {
                    EXPECT_EQ(after.unit[u].binding, static_cast<GLint>(sentinelName)) << "unit " << u;
                    EXPECT_EQ(after.unit[u].cubeBinding, 0) << "unit " << u;
                }
                // Untextured: the white diffuse colour, or black in the single-layer draw.
                const Rgb centre = Centre();
                // Equal channels are enough to rule out the freed texture, the only coloured one
                // here.
                EXPECT_EQ(centre.r, centre.g);
                EXPECT_EQ(centre.g, centre.b);
            }
            scene->globalEnvCube = 0;
        }
    // The slot is in use again, so the scene's own clean-up sees it as it was when the texture was
    // made.
    scene->texSlots[freed].inUse = 1;
}

// Stand-alone passes ------------------------------------------------------------------------------------

TEST_F(RenderTest, StandaloneLightmapAndEnvPasses)
{
    constexpr int kBase = 128, kOther = 64;
    const int base = Uniform(kBase), other = Uniform(kOther);
    using Pass = int (cObj::*)(int, int);
    const struct {
        const char* what;
        Pass pass;
        // One value drives two flags that work in opposite ways: shadowMapped makes the lightmap
        // multiply, envAdditive makes the env map add. Hence true stands for a product in the
        // second case and for a sum in the third.
        bool additive;
        int expected;
    } cases[] = {
        {"lightmap added", &cObj::ApplyLightmap, false, Add(kBase, kOther)},
        {"lightmap shadow-mapped", &cObj::ApplyLightmap, true, Mul(kBase, kOther)},
        {"env added", &cObj::ApplyEnvmap, true, Add(kBase, kOther)},
        {"env modulated", &cObj::ApplyEnvmap, false, Mul(kBase, kOther)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = Quad();
        cMat& mat = obj.subs[0].materials[0];
        mat.texBase = static_cast<int16_t>(base);
        mat.texLightmap = mat.texEnv = static_cast<int16_t>(other);
        obj.shadowMapped = c.additive;
        obj.envAdditive = c.additive;
        BeginFrame();
        glDisable(GL_CULL_FACE);
        glColor4f(1, 1, 1, 1);
        const cSubObj& sub = obj.subs[0];
        // Render normally sets these pointers before it calls a pass. Called alone, a pass relies
        // on its caller for the arrays and the current colour.
        glTexCoordPointer(2, GL_FLOAT, 0, sub.uvs);
        glNormalPointer(GL_FLOAT, 0, sub.normals);
        glVertexPointer(3, GL_FLOAT, 0, sub.vertices);
        // The arguments are the sub-object and the material. Base and second texture are combined
        // in a single draw, so the count is 2.
        EXPECT_EQ((obj.*c.pass)(0, 0), 1);
        EXPECT_TRUE(Near(Centre(), Grey(c.expected)));
        EXPECT_EQ(scene->triangleCount, 2);
        const GLState after = Snapshot();
        EXPECT_EQ(after.activeTexture, GL_TEXTURE0);
        EXPECT_EQ(after.clientTexture, GL_TEXTURE0);
        EXPECT_TRUE(after.unit[0].tex2D);
        EXPECT_EQ(after.unit[0].mode, GL_MODULATE);
        const UnitState& unit1 = after.unit[1];
        EXPECT_FALSE(unit1.tex2D || unit1.cube || unit1.array || unit1.genS || unit1.genT);
        EXPECT_EQ(unit1.mode, GL_MODULATE);
    }
}

TEST_F(RenderTest, PassesRefuseIndicesThatAddressNothing)
{
    cObj& obj = Quad();
    using Pass = int (cObj::*)(int, int);
    const Pass passes[] = {&cObj::ApplyCombinedARB, &cObj::ApplyNormalMap,         &cObj::ApplySpecularMap,
                           &cObj::ApplyBumpmap,     &cObj::ApplySecondaryLightmap, &cObj::ApplyLightmap,
                           &cObj::ApplyEnvmap};
    // The object has one sub-object with one material, so (0, 0) is the only valid pair. Each
    // index is tried just below and just above its range with the other one valid, and then both
    // far outside.
    const struct {
        int sub, mat;
    } indices[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {100000, 100000}};
    BeginFrame();
    for (Pass pass : passes)
        for (const auto& i : indices) EXPECT_EQ((obj.*pass)(i.sub, i.mat), 0) << i.sub << ", " << i.mat;
    EXPECT_EQ(scene->triangleCount, 0);
    EXPECT_TRUE(Near(Centre(), Grey(64)));
}

// Debug displays ----------------------------------------------------------------------------------------

TEST_F(RenderTest, BoundingBoxesOfEverySubObject)
{
    // Without glyphs no label would be drawn, and the grey pixels and the triangle count below
    // would fail for that reason.
    ASSERT_NE(scene->fontGlyphs, nullptr);
    cObj& obj = MakeObject({{-3, -3, -1, -1, 1}, {1, 1, 3, 3, 1}});
    // A hidden sub-object must still get its box and its label.
    obj.subs[1].visible = 0;
    BeginGeometryFrame(4);
    obj.ShowBoundingBoxes();
    // The sub-objects' own edges at x, y = -1 and 1 (pixels 24 and 40) are not on the object's box.
    EXPECT_GT(Count(IsGreen, 12, 12, 28, 28), 0);
    // The two regions leave out the object's own box, whose edges at -3 and 3 fall on pixels 8 and
    // 56. Green found here therefore comes from the box of each sub-object.
    EXPECT_GT(Count(IsGreen, 36, 36, 52, 52), 0);
    EXPECT_GT(Count(IsYellow), 0);
    EXPECT_GT(Count(IsGrey), 0);
    // The labels "0" and "1", two triangles per glyph.
    EXPECT_EQ(scene->triangleCount, 4);
    // BeginGeometryFrame had turned both off, so the display itself turned them on again at its
    // end.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(RenderTest, VertexAndFaceLabels)
{
    ASSERT_NE(scene->fontGlyphs, nullptr);
    using Show = void (cObj::*)();
    const struct {
        const char* what;
        Show show;
        float x;
        // Vertices are labelled sub-object and index, faces sub-object, material and triangle.
        // Only the visible sub-object 0 is labelled. Its two materials hold two triangles each,
        // which gives four face labels of 5 characters: 20 glyphs and 40 triangles. The vertex
        // labels make 12 glyphs and 24 triangles.
        std::vector<std::string> labels;
        bool (*colour)(const Rgb&);
    } cases[] = {
        {"vertices", &cObj::ShowVerticesID, 0, {"0-0", "0-1", "0-2", "0-3"}, IsGreen},
        {"faces", &cObj::ShowFacesID, 0, {"0,0,0", "0,0,1", "0,1,0", "0,1,1"}, IsYellow},
        {"vertices elsewhere", &cObj::ShowVerticesID, 20, {"0-0", "0-1", "0-2", "0-3"}, IsGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObj& obj = MakeObject({{-3, -3, -1, -1, 2}, {1, 1, 3, 3, 1}});
        obj.subs[0].visible = 1;
        obj.subs[1].visible = 0;
        // At x = 20 the labels lie far outside a view that ends at 4, but their triangles are
        // still counted.
        obj.position = {c.x, 0, 0};
        BeginGeometryFrame(4);
        GLint depth = 0, after = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        (obj.*c.show)();
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
        EXPECT_EQ(after, depth);
        size_t glyphs = 0;
        for (const std::string& label : c.labels) glyphs += label.size();
        EXPECT_EQ(scene->triangleCount, static_cast<int>(2 * glyphs));
        // Drawn at the object's place: nothing shows once it is moved out of the view.
        if (c.x == 0)
            EXPECT_GT(Count(c.colour), 0);
        else
            EXPECT_EQ(Count(c.colour), 0);
        // The display ends with blending off and culling on, the reverse of what
        // BeginGeometryFrame set.
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    }
}

}  // namespace
