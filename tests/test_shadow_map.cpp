// The depth-texture shadow map: its framebuffer, the state its two passes leave, the lookup matrix against
// the CPU product, shadows on a textured floor through the shipped shaders, and its exits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <unistd.h>

#include <GL/glu.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "effects/cShadowMap.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/GLSceneTest.h"
#include "tests/support/Meshes.h"
#include "tests/support/ScenePixels.h"

namespace {

// The view is 192 x 128, so its aspect is 1.5 where an integer division would give 1. The width is
// no power of two, so a map with a rounded size would show up at once.
constexpr int kWidth = 192;
constexpr int kHeight = 128;
constexpr cColor kWhite = {1, 1, 1, 1};
// The same colour is written out as bytes in AddFloorAndCaster; the two must change together.
constexpr Rgb kFloorTexel = {60, 180, 240};

// Column-major 4 x 4 matrices in double precision, for the expected lookup matrix.
using Mat = std::array<double, 16>;

// Gives a * b, so b acts on a point first. Element (row r, column c) sits at c * 4 + r, the order
// in which GL returns its matrices.
Mat Multiply(const Mat& a, const Mat& b)
{
    // The braces zero all 16 elements, which the += below builds on.
    Mat m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}

// The matrix gluPerspective makes, with fovy as the full vertical angle in degrees.
Mat Perspective(double fovy, double aspect, double n, double f)
{
    // Dividing by 360 halves the angle and turns it into radians in one step: 45 degrees becomes
    // 22.5, and t is about 2.414.
    const double t = 1 / std::tan(fovy * std::numbers::pi / 360);
    return {t / aspect, 0, 0, 0, 0, t, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
}

// Column-major like the rest: the sine at index 6 is row 2 of column 1, so a positive angle turns
// +y towards +z, as glRotate does about x.
Mat RotateX(double degrees)
{
    const double c = std::cos(degrees * std::numbers::pi / 180), s = std::sin(degrees * std::numbers::pi / 180);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

Mat Translate(double x, double y, double z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// The light's view: 45 degrees about x, then only the key light's x.
Mat LightView(double lightX)
{
    // The translation acts first. With lightX 0 the point (0, 1000, 1000) moves to the eye, and
    // the world origin lands at (0, 0, -1414) after the turn, straight ahead of the light.
    return Multiply(RotateX(45), Translate(lightX, -1000, -1000));
}

// Takes a world position to map coordinates: light view, then projection, then bias. No camera
// matrix takes part.
Mat Lookup(double aspect, double lightX)
{
    // Scales and shifts -1..1 to 0..1 on all three axes, since texture coordinates and stored
    // depths run from 0 to 1: -1 * 0.5 + 0.5 = 0 and 1 * 0.5 + 0.5 = 1.
    const Mat bias = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0.5, 0.5, 0.5, 1};
    return Multiply(Multiply(bias, Perspective(45, aspect, 1, 8000)), LightView(lightX));
}

::testing::AssertionResult Near(const float* got, const Mat& want)
{
    for (int i = 0; i < 16; ++i) {
        // Relative for large elements and absolute for small ones: an element of -1000 may be off
        // by 0.01, one of 0.5 by 0.00001. The values compared come back as floats.
        const double tolerance = 1e-5 * std::max(1.0, std::abs(want[i]));
        if (std::abs(got[i] - want[i]) > tolerance)
            return ::testing::AssertionFailure() << "element " << i << ": got " << got[i] << ", want " << want[i];
    }
    return ::testing::AssertionSuccess();
}

// GL_TEXTURE_MATRIX reports the active unit's matrix, so unit 7 is selected for the query and the
// former unit put back. Tests can therefore call this without disturbing the state they check.
std::array<float, 16> TextureMatrixOfUnit7()
{
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE7);
    std::array<float, 16> m{};
    glGetFloatv(GL_TEXTURE_MATRIX, m.data());
    glActiveTexture(static_cast<GLenum>(unit));
    return m;
}

// For queries that return a single value. GL_VIEWPORT and the colour mask write four, so the tests
// read those into arrays.
GLint Int(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// The scene is started and the two shader files are in place before each test, but there is no
// map, light or object until a test asks for them.
class ShadowMapScene : public GLSceneTest {
protected:
    ShadowMapScene() : GLSceneTest("shadowmap", kWidth, kHeight) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before the scene is used.
        if (HasFatalFailure()) return;
        for (const char* name : {"shadow.vert", "shadow.frag"})
            std::filesystem::copy_file(std::string(VORASTA_RESOURCES_DIR) + "/" + name, bundle.Data(name));
        scene->StartOpenGL();
        scene->Start();
        // High above the floor, looking straight down.
        scene->cameraPos = {0, -300, 0};
        // The quarter turn about x points the view down; the camera position holds the negated eye
        // height, so -300 above means 300 units over the floor.
        scene->cameraRot = {90, 0, 0};
        scene->matrixDirty = true;
    }

    cShadowMap& NewMap()
    {
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. The reference is to the scene's own map and must not be used after
        // DeleteShadowMap.
        EXPECT_EQ(scene->NewShadowMap(), 1);
        return *scene->shadowMapSlot;
    }

    // Takes z in world direction and negates it for the setter. The slot is returned so that a
    // test can move the light later.
    int AddLight(float x, float y, float z)
    {
        const int slot = scene->NewLight();
        scene->lightSlots[slot]->SetPosition(x, y, -z);
        scene->lightSlots[slot]->SetActive(true);
        return slot;
    }

    // A floor textured in one colour and a cube above the origin, some texels of the map wide.
    void AddFloorAndCaster()
    {
        std::vector<uint8_t> texels;
        // Sixteen texels of three bytes make the 48 bytes of a 4 x 4 RGB image.
        for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {60, 180, 240});
        const int texture = scene->Buffer2Texture(texels.data(), 4, 4, GL_REPEAT, 3);
        ASSERT_GT(texture, 0);
        // The top face lies at y = 0, the height of the points that the shadow test samples.
        floor = AddBox(*scene, {-200, -2, -200}, {200, 0, 200}, kWhite);
        // texBase is 16 bits wide, hence the cast; the check above has ruled out a failed texture.
        scene->objSlots[floor]->subs[0].materials[0].texBase = static_cast<int16_t>(texture);
        // Built around its own origin and then lifted, so the cube spans y from 50 to 110.
        caster = AddBox(*scene, {-30, -30, -30}, {30, 30, 30}, kWhite);
        scene->objSlots[caster]->SetPosition(0, 80, 0);
    }

    // The camera's view loaded and captured, as step 2 has it before the depth pass.
    void LoadCamera()
    {
        // Store replaces the captured matrix with the light's view, so this has to run again
        // before every further Store.
        scene->PushStandardPosition();
        scene->UpdateMatrix();
    }

    // Object slots, valid once AddFloorAndCaster has run.
    int floor = -1;
    int caster = -1;
};

TEST_F(ShadowMapScene, DepthFramebufferOfTheViewsExactSize)
{
    const cShadowMap& map = NewMap();
    EXPECT_EQ(Int(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_FALSE(map.active);
    EXPECT_EQ(map.ownerScene, scene.get());
    // Draw and read buffers belong to the bound framebuffer, so the map's own has to be bound
    // while they are queried. Both are GL_NONE because it has no colour attachment.
    glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(Int(GL_DRAW_BUFFER), GL_NONE);
    EXPECT_EQ(Int(GL_READ_BUFFER), GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, map.depthTex);
    GLint width = 0, height = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(width, kWidth) << "not rounded to a power of two";
    EXPECT_EQ(height, kHeight);
    // The compare mode makes a lookup return the outcome of r <= stored depth instead of the
    // depth, and GL_INTENSITY spreads that outcome over all four channels.
    struct Parameter {
        GLenum name;
        GLint value;
    } parameters[] = {{GL_TEXTURE_MIN_FILTER, GL_NEAREST},
                      {GL_TEXTURE_MAG_FILTER, GL_NEAREST},
                      {GL_TEXTURE_WRAP_S, GL_CLAMP},
                      {GL_TEXTURE_WRAP_T, GL_CLAMP},
                      {GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE},
                      {GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL},
                      {GL_DEPTH_TEXTURE_MODE, GL_INTENSITY}};
    for (const Parameter& p : parameters) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, p.name, &value);
        EXPECT_EQ(value, p.value) << std::hex << p.name;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    GLint linked = 0;
    glGetProgramiv(map.program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE) << "the shipped shaders link";
    // A location of -1 would mean that the linked program has no such active uniform.
    for (int location : map.uniformLocs) EXPECT_GE(location, 0);
    EXPECT_EQ(Int(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(scene->NewShadowMap(), 0) << "one map at most";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShadowMapScene, StoreLeavesTheDepthPassBoundWithTheLookupMatrix)
{
    AddFloorAndCaster();
    const int light = AddLight(30, 5, 7);
    cShadowMap& map = NewMap();
    LoadCamera();
    map.Store();
    EXPECT_EQ(Int(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(map.fbo));
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0] || mask[1] || mask[2] || mask[3]);
    EXPECT_EQ(Int(GL_ACTIVE_TEXTURE), GL_TEXTURE7);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // With front faces culled, the depth pass stores the back faces, which helps to keep lit
    // surfaces from shadowing themselves.
    EXPECT_EQ(Int(GL_CULL_FACE_MODE), GL_FRONT);
    const std::array<float, 16> lookup = TextureMatrixOfUnit7();
    EXPECT_TRUE(Near(lookup.data(), Lookup(1.5, 30))) << "aspect 192 / 128 as a float division";
    EXPECT_TRUE(Near(scene->modelviewMatrix, LightView(30))) << "the light's view is the stored matrix";

    // Only the light's x moves the view.
    scene->lightSlots[light]->SetPosition(30, 400, -900);
    LoadCamera();
    map.Store();
    const std::array<float, 16> moved = TextureMatrixOfUnit7();
    // Compared exactly, not with Near: y and z must not enter the computation at all, and the same
    // x gives the same floats.
    EXPECT_EQ(moved, lookup);
    scene->lightSlots[light]->SetPosition(-20, 400, -900);
    LoadCamera();
    map.Store();
    EXPECT_TRUE(Near(TextureMatrixOfUnit7().data(), Lookup(1.5, -20)));
    // Leaves the depth pass, so the test ends with the window's framebuffer and colour writes
    // restored.
    map.Apply();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShadowMapScene, StoreDrawsWithArraysAndViewportOfItsOwn)
{
    AddFloorAndCaster();
    AddLight(0, 0, 0);
    cShadowMap& map = NewMap();
    // The view grew after the map was made, and nothing enabled the client arrays before this pass.
    scene->viewWidth = 160;
    // Store has to enable the arrays it draws with; otherwise no vertices would reach the depth
    // texture.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    LoadCamera();
    map.Store();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kWidth) << "the texture's size";
    EXPECT_EQ(viewport[3], kHeight);
    // Waits for the drawing to complete before the texture is read back.
    glFinish();
    std::vector<float> depth(kWidth * kHeight, -1);
    glBindTexture(GL_TEXTURE_2D, map.depthTex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Cleared texels hold 1. The origin, some 1414 units from the light with planes at 1 and 8000,
    // lands near 0.9994, so drawn depths are only just below 1 and the comparison has to be
    // strict.
    const float nearest = *std::min_element(depth.begin(), depth.end());
    EXPECT_LT(nearest, 1.0f) << "the objects' depth reached the map";
    map.Apply();
}

// No light is added here. The view must then be the one for light x 0, with the fixed height and
// distance unchanged.
TEST_F(ShadowMapScene, EmptyLightSlotZeroViewsFromTheOrigin)
{
    AddFloorAndCaster();
    cShadowMap& map = NewMap();
    LoadCamera();
    map.Store();
    EXPECT_TRUE(Near(TextureMatrixOfUnit7().data(), Lookup(1.5, 0)));
    map.Apply();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShadowMapScene, ApplyReturnsToTheWindowTheCameraAndUnitZero)
{
    AddFloorAndCaster();
    AddLight(0, 0, 0);
    cShadowMap& map = NewMap();
    LoadCamera();
    float camera[16];
    // Copied before Store, which overwrites the scene's matrix with the light's view.
    std::copy(scene->modelviewMatrix, scene->modelviewMatrix + 16, camera);
    map.Store();
    scene->RenderObjects();
    map.Apply();
    EXPECT_EQ(Int(GL_FRAMEBUFFER_BINDING), 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kWidth);
    EXPECT_EQ(viewport[3], kHeight);
    EXPECT_EQ(Int(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(Int(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(scene->modelviewMatrix[i], camera[i]) << "camera element " << i;
    const std::array<float, 16> unit7 = TextureMatrixOfUnit7();
    // Indices 0, 5, 10 and 15 are the diagonal, so this expects the identity.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(unit7[i], i % 5 == 0 ? 1 : 0) << "unit 7 matrix element " << i;
    glActiveTexture(GL_TEXTURE7);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "later fixed-function draws are not modulated by the map";
    glActiveTexture(GL_TEXTURE0);
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_TRUE(Near(projection, Perspective(45, 1.5, 1, 8000))) << "the map's projection stays loaded";
    GLfloat offsets[2] = {0, 0};
    // Locations 1 and 2 hold the size of one texel in x and y, 1/192 and 1/128; location 0 is the
    // sampler, which must name the unit that Store left active.
    glGetUniformfv(map.program, map.uniformLocs[1], &offsets[0]);
    glGetUniformfv(map.program, map.uniformLocs[2], &offsets[1]);
    EXPECT_FLOAT_EQ(offsets[0], 1.0f / kWidth);
    EXPECT_FLOAT_EQ(offsets[1], 1.0f / kHeight);
    GLint unit = -1;
    glGetUniformiv(map.program, map.uniformLocs[0], &unit);
    EXPECT_EQ(unit, 7);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The ray from (0, 1000, 1000) through the cube's centre at (0, 80, 0) reaches y = 0 at z = 1000 -
// 1000 * 1000 / 920, about -87. From 300 units up the cube covers the floor only to about z = 47,
// so both sampled points stay visible to the camera.
TEST_F(ShadowMapScene, FloorHiddenFromTheLightIsDarkerOnItsTexture)
{
    // The light looks at the origin from (0, 1000, 1000): the cube above the origin hides the floor
    // around (0, 0, -87) from it.
    struct Case {
        const char* what;
        cVertex casterAt, floorAt, hidden, seen;
    } cases[] = {
        {"as placed", {0, 80, 0}, {0, 0, 0}, {0, 0, -87}, {0, 0, 87}},
        {"moved caster", {90, 80, 0}, {0, 0, 0}, {90, 0, -87}, {0, 0, -87}},
        {"moved floor", {0, 80, 0}, {30, 0, 0}, {0, 0, -87}, {0, 0, 87}},
    };
    AddFloorAndCaster();
    AddLight(0, 300, 0);
    NewMap();
    // All rows share one scene and one map. The second row samples the first row's shadow point as
    // lit, so a depth image left from the previous frame would fail it.
    for (const Case& c : cases) {
        // Positions are given to the setters with z negated.
        scene->objSlots[caster]->SetPosition(c.casterAt.x, c.casterAt.y, -c.casterAt.z);
        scene->objSlots[floor]->SetPosition(c.floorAt.x, c.floorAt.y, -c.floorAt.z);
        scene->Render();
        const Rgb hidden = ShownAt(*gl, *scene, c.hidden);
        const Rgb seen = ShownAt(*gl, *scene, c.seen);
        EXPECT_NEAR(seen.r, kFloorTexel.r, 3) << c.what << ": the floor keeps its texture " << Str(seen);
        EXPECT_NEAR(seen.g, kFloorTexel.g, 3) << c.what << Str(seen);
        EXPECT_NEAR(seen.b, kFloorTexel.b, 3) << c.what << Str(seen);
        // Shadow scales the texture by 0.4: green 180 becomes 72 and blue 240 becomes 96.
        EXPECT_NEAR(hidden.g, 0.4 * kFloorTexel.g, 3) << c.what << ": in the shadow " << Str(hidden);
        EXPECT_NEAR(hidden.b, 0.4 * kFloorTexel.b, 3) << c.what << Str(hidden);
    }
}

TEST_F(ShadowMapScene, DeleteReleasesItsObjectsAndGivesBackTheProjection)
{
    AddFloorAndCaster();
    AddLight(0, 0, 0);
    float before[16];
    glGetFloatv(GL_PROJECTION_MATRIX, before);
    const cShadowMap& map = NewMap();
    // The names are copied out because the map they come from is gone after DeleteShadowMap.
    const GLuint fbo = map.fbo, texture = map.depthTex, program = map.program;
    scene->Render();
    float during[16];
    glGetFloatv(GL_PROJECTION_MATRIX, during);
    // Element 0 is t / aspect, about 2.414 / 1.5 = 1.61 under the map's projection.
    EXPECT_NE(during[0], before[0]) << "the map's 45 degrees are loaded";
    EXPECT_EQ(scene->DeleteShadowMap(), 1);
    EXPECT_EQ(scene->shadowMapSlot, nullptr);
    EXPECT_FALSE(glIsFramebuffer(fbo));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsProgram(program));
    float after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], before[i]) << "projection element " << i;
    // The emptied slot takes a new map, and CleanUp has to release that one without a separate
    // delete.
    EXPECT_EQ(scene->NewShadowMap(), 1);
    EXPECT_TRUE(scene->CleanUp());
    EXPECT_EQ(scene->shadowMapSlot, nullptr);
}

// Runs without the fixture, so there is no GL context. Creation reports 0, and deleting an absent
// map still counts as success.
TEST(ShadowMapWithoutGL, NothingToMakeItWith)
{
    cScene scene(nullptr, nullptr, "/tmp/ShadowMapTest.app");
    EXPECT_EQ(scene.NewShadowMap(), 0);
    EXPECT_EQ(scene.shadowMapSlot, nullptr);
    EXPECT_EQ(scene.DeleteShadowMap(), 1);
}

using ShadowMapDeathTest = ShadowMapScene;

TEST_F(ShadowMapDeathTest, MissingShaderFileEndsTheProcessWithItsMessage)
{
    // The threadsafe style starts the test program again for the child, which repeats the
    // fixture's SetUp and the lines before EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::filesystem::remove(bundle.Data("shadow.vert"));
    // EXPECT_EXIT matches only what the child writes to stderr, so stdout is redirected there
    // first. The pattern leaves the folder open because the bundle's path is temporary.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            scene->NewShadowMap();
        },
        testing::ExitedWithCode(1),
        testing::ContainsRegex("Sorry, can't open file: '/.*/Contents/Resources/shadow.vert'"));
}

TEST_F(ShadowMapDeathTest, IncompleteFramebufferEndsTheProcessWithItsMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A depth texture of width 0 cannot complete the framebuffer, which forces the error exit.
    scene->viewWidth = 0;
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            scene->NewShadowMap();
        },
        testing::ExitedWithCode(1), testing::HasSubstr("GL_FRAMEBUFFER_COMPLETE_EXT failed, CANNOT use FBO\n"));
}

}  // namespace
