// Texture animator: defaults and setters, the changer's target table, timing and wrap, the shift, the gating
// by the animator and its object, bindings that address nothing, and the scene's animator slots, without
// OpenGL; with OpenGL the 2D and cube-map reflections: what they fill, the targets they may use, rebuilt
// textures, the due rule, the field of view and the scene's view given back, and the frame loop's call.
#include <gtest/gtest.h>

#include <FreeImage.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/cTexGfx.h"
#include "engine/TexFilter.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/GLSceneTest.h"
#include "tests/support/Geometry.h"
#include "tests/support/HeadlessSceneTest.h"
#include "tests/support/XzGrid.h"

namespace {

// The layers of a material, in the order texBase, texEnv, texLightmap, texBump, texBump2, texNormal.
std::vector<int> Layers(const cMat& m)
{
    return {m.texBase, m.texEnv, m.texLightmap, m.texBump, m.texBump2, m.texNormal};
}

class TexGfxTest : public HeadlessSceneTest {
protected:
    void SetUp() override
    {
        SetUpWithGrid({.n = 4});
        if (HasFatalFailure()) return;
        for (int i = 0; i < 16; ++i) Grid().uvs[i] = {0.5f, 0.25f};
    }

    cTexGfx& Animator(int obj = 0)
    {
        const int slot = scene->NewTexGfx(obj);
        EXPECT_GE(slot, 0);
        gfx = scene->texGfxSlots[slot];
        return *gfx;
    }

    cMat& Material() { return Grid().materials[0]; }

    // Moves the clock and steps the animator.
    void StepAt(int64_t t)
    {
        scene->frameTime = t;
        gfx->Update();
    }

    cTexGfx* gfx = nullptr;
};

TEST_F(TexGfxTest, Defaults)
{
    cTexGfx& g = Animator();
    EXPECT_EQ(g.ownerScene, scene.get());
    EXPECT_EQ(g.objIndex, 0);
    EXPECT_EQ(g.subIndex, 0);
    EXPECT_EQ(g.matIndex, 0);
    EXPECT_EQ(g.target, 0);
    EXPECT_FALSE(g.active);
    EXPECT_FALSE(g.changerOn);
    EXPECT_FALSE(g.shiftOn);
    EXPECT_FALSE(g.reflectEnabled);
    EXPECT_FALSE(g.liveVideo);
    EXPECT_EQ(g.texCount, 0);
    EXPECT_EQ(g.changeSpeed, 10);
    EXPECT_EQ(g.shiftMs, 10);
    EXPECT_EQ(g.reflectMs, 10);
    EXPECT_EQ(g.reflectFov, -1);
    EXPECT_EQ(g.currentTex, 0);
    EXPECT_EQ(g.nextChange, kStart + 10);
    EXPECT_EQ(g.nextShift, kStart + 10);
    EXPECT_EQ(g.nextReflect, kStart + 10);
    for (int16_t t : g.textures) ASSERT_EQ(t, 0);
}

TEST_F(TexGfxTest, SettersSwitchTheirFeaturesOn)
{
    cTexGfx& g = Animator();
    g.SetTexture(70000);
    EXPECT_EQ(g.textures[0], static_cast<int16_t>(70000 & 0xFFFF));
    EXPECT_TRUE(g.changerOn);
    for (int i = 1; i < 1005; ++i) g.SetTexture(i);
    EXPECT_EQ(g.texCount, TEXGFX_MAX_TEXTURES);
    EXPECT_EQ(g.textures[998], 998);

    cTexGfx& c = Animator();
    c.SetChangeSpeed(65536 + 25);
    EXPECT_EQ(c.changeSpeed, 25);
    EXPECT_TRUE(c.changerOn);
    c.SetShift(0.1f, -0.2f, 40);
    EXPECT_TRUE(c.shiftOn);
    EXPECT_EQ(c.shiftMs, 40);
    c.SetReflectPosition(1, 2, 3);
    EXPECT_TRUE(c.reflectEnabled);
    c.SetReflect(false, {4, 5, 6}, {7, 8, 9}, 30);
    EXPECT_FALSE(c.reflectEnabled);
    EXPECT_EQ(c.reflectPosition.z, 6);
    EXPECT_EQ(c.reflectAngle.x, 7);
    EXPECT_EQ(c.reflectMs, 30);
    c.SetReflectAngle(1, 1, 1);
    EXPECT_TRUE(c.reflectEnabled);
    c.SetReflect(false, {}, {}, 0);
    c.SetReflectParam(-5, 45);
    EXPECT_TRUE(c.reflectEnabled);
    EXPECT_EQ(c.reflectMs, -5);
    EXPECT_EQ(c.reflectFov, 45);
    c.SetObject(3, 4, 5);
    EXPECT_EQ(c.objIndex, 3);
    EXPECT_EQ(c.subIndex, 4);
    EXPECT_EQ(c.matIndex, 5);
    // Without a context there are no cube maps: every target becomes the environment layer.
    c.SetTarget(TARGET_CUBEMAP);
    EXPECT_EQ(c.target, LAYER_ENV);
}

// Without a context no image loads, so every name appends 0; the list takes at most 997 before a call.
TEST_F(TexGfxTest, ChangerListFromNumberedImages)
{
    struct Case {
        bool data, base;
        int before, count, after;
    } cases[] = {{false, true, 0, 3, 3},       {true, true, 0, 3, 0},      {false, false, 0, 3, 0},
                 {false, true, 997, 5, 999},   {false, true, 998, 1, 998}, {false, true, 5, -2, 5},
                 {false, true, 0, 100000, 999}};
    for (const Case& c : cases) {
        cTexGfx& g = Animator();
        for (int i = 0; i < c.before; ++i) g.SetTexture(7);
        g.changerOn = false;
        g.SetChanger(c.data ? "pixels" : nullptr, c.base ? "frame" : nullptr, c.count, 33);
        EXPECT_EQ(g.texCount, c.after) << c.before << " " << c.count;
        EXPECT_EQ(g.changeSpeed, 33);
        EXPECT_TRUE(g.changerOn);
        for (int i = c.before; i < c.after; ++i) ASSERT_EQ(g.textures[i], 0) << i;
        scene->DeleteTexGfx(scene->texGfxCount - 1);
    }
}

TEST_F(TexGfxTest, ChangerTargetTable)
{
    struct Case {
        int target;
        std::vector<int> layers;
    } cases[] = {
        {0, {7, 0, 0, 0, 0, 0}},    {1, {0, 7, 0, 0, 0, 0}},    {2, {0, 0, 7, 0, 0, 0}},    {3, {0, 0, 0, 7, 7, 0}},
        {4, {0, 0, 0, 0, 0, 7}},    {5, {7, 0, 0, 0, 0, 0}},    {998, {7, 0, 0, 0, 0, 0}},  {999, {7, 0, 0, 0, 0, 0}},
        {1000, {7, 0, 0, 0, 0, 0}}, {1001, {7, 0, 0, 0, 0, 0}}, {5000, {7, 0, 0, 0, 0, 0}}, {-1, {7, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        cMat& m = Material();
        m.texBase = m.texEnv = m.texLightmap = m.texBump = m.texBump2 = m.texNormal = 0;
        cTexGfx& g = Animator();
        g.target = c.target;
        g.SetTexture(7);
        g.SetActive(true);
        StepAt(g.nextChange + 1);
        EXPECT_EQ(Layers(m), c.layers) << c.target;
        scene->DeleteTexGfx(scene->texGfxCount - 1);
    }
}

// The changer steps when the clock is strictly past its due time, cycles through the list and wraps.
TEST_F(TexGfxTest, ChangerTimingAndWrap)
{
    cTexGfx& g = Animator();
    for (int slot : {5, 6, 7}) g.SetTexture(slot);
    g.SetActive(true);
    struct Step {
        int64_t t;
        int texBase;
        int64_t nextChange;
    } steps[] = {{kStart + 10, 0, kStart + 10}, {kStart + 11, 5, kStart + 21}, {kStart + 21, 5, kStart + 21},
                 {kStart + 22, 6, kStart + 32}, {kStart + 40, 7, kStart + 50}, {kStart + 51, 5, kStart + 61}};
    for (const Step& s : steps) {
        StepAt(s.t);
        EXPECT_EQ(Material().texBase, s.texBase) << s.t;
        EXPECT_EQ(g.nextChange, s.nextChange) << s.t;
    }
    EXPECT_EQ(g.currentTex, 1);
}

TEST_F(TexGfxTest, EmptyListWritesNoTextureAndNegativeSpeedStepsEveryUpdate)
{
    Material().texBase = 9;
    cTexGfx& g = Animator();
    g.SetChangeSpeed(-5);
    g.SetActive(true);
    StepAt(kStart + 11);
    EXPECT_EQ(Material().texBase, 0);
    EXPECT_EQ(g.nextChange, kStart + 6);
    for (int i = 0; i < 2000; ++i) {
        Material().texBase = 9;
        StepAt(kStart + 11);
        ASSERT_EQ(Material().texBase, 0) << i;
        ASSERT_EQ(g.currentTex, 0) << i;
    }
    // An index written from outside the list is brought back to its start.
    g.currentTex = 30000;
    g.SetTexture(4);
    StepAt(kStart + 11);
    EXPECT_EQ(Material().texBase, 4);
}

TEST_F(TexGfxTest, ShiftMovesEveryCoordinateWhenDue)
{
    cTexGfx& g = Animator();
    g.SetShift(0.25f, -0.5f, 20);
    g.SetActive(true);
    StepAt(kStart + 10);
    EXPECT_FLOAT_EQ(Grid().uvs[15].u, 0.5f);
    StepAt(kStart + 11);
    for (int i = 0; i < 16; ++i) {
        ASSERT_FLOAT_EQ(Grid().uvs[i].u, 0.75f) << i;
        ASSERT_FLOAT_EQ(Grid().uvs[i].v, -0.25f) << i;
    }
    EXPECT_EQ(g.nextShift, kStart + 31);
    StepAt(kStart + 31);
    EXPECT_FLOAT_EQ(Grid().uvs[0].u, 0.75f);
    StepAt(kStart + 32);
    EXPECT_FLOAT_EQ(Grid().uvs[0].u, 1.0f);

    // Only the first uvCount coordinates move; none without any.
    Grid().uvCount = 2;
    StepAt(kStart + 100);
    EXPECT_FLOAT_EQ(Grid().uvs[1].u, 1.25f);
    EXPECT_FLOAT_EQ(Grid().uvs[2].u, 1.0f);
    Grid().uvCount = 0;
    StepAt(kStart + 200);
    EXPECT_FLOAT_EQ(Grid().uvs[0].u, 1.25f);
}

// An inactive animator or object suspends every feature without moving a due time.
TEST_F(TexGfxTest, GatedByTheAnimatorAndItsObject)
{
    cTexGfx& g = Animator();
    g.SetTexture(5);
    g.SetShift(1, 1, 10);
    struct Case {
        bool animator, object;
        int texBase;
    } cases[] = {{false, true, 0}, {true, false, 0}, {false, false, 0}, {true, true, 5}};
    for (const Case& c : cases) {
        g.active = c.animator;
        scene->objSlots[gridSlot]->active = c.object;
        StepAt(kStart + 50);
        EXPECT_EQ(Material().texBase, c.texBase) << c.animator << c.object;
        EXPECT_EQ(g.nextChange, c.texBase ? kStart + 60 : kStart + 10);
        EXPECT_EQ(g.nextShift, c.texBase ? kStart + 60 : kStart + 10);
    }
}

// Bindings that address nothing (no object, a deleted one, a sub-object or material the object lacks) do
// nothing; each feature needs only what it touches.
TEST_F(TexGfxTest, BindingsThatAddressNothing)
{
    struct Case {
        int obj, sub, mat;
        bool changes, shifts;
    } cases[] = {{-1, 0, 0, false, false}, {300, 0, 0, false, false}, {999, 0, 0, false, false},
                 {1, 0, 0, false, false},  {0, 1, 0, false, false},   {0, -1, 0, false, false},
                 {0, 0, 1, false, true},   {0, 0, -1, false, true},   {0, 0, 0, true, true}};
    for (const Case& c : cases) {
        Material().texBase = 0;
        Grid().uvs[0] = {0, 0};
        cTexGfx& g = Animator(c.obj);
        g.SetObject(c.obj, c.sub, c.mat);
        g.SetTexture(5);
        g.SetShift(1, 0, 10);
        g.SetActive(true);
        StepAt(g.nextChange + 1);
        g.Reflect2Tex();
        g.Reflect2Cube();
        EXPECT_EQ(Material().texBase, c.changes ? 5 : 0) << c.obj << " " << c.sub << " " << c.mat;
        EXPECT_FLOAT_EQ(Grid().uvs[0].u, c.shifts ? 1.0f : 0.0f) << c.obj << " " << c.sub << " " << c.mat;
        scene->DeleteTexGfx(scene->texGfxCount - 1);
    }

    cTexGfx& g = Animator();
    g.SetTexture(5);
    g.SetActive(true);
    scene->DeleteObj(gridSlot);
    const int64_t due = g.nextChange;
    StepAt(due + 1);
    EXPECT_EQ(g.nextChange, due);
}

// Without a context a reflection never renders, so its due time stays.
TEST_F(TexGfxTest, NoReflectionWithoutAContext)
{
    cTexGfx& g = Animator();
    g.SetActive(true);
    g.SetReflectParam(10, -1);
    scene->objSlots[gridSlot]->visible = 1;
    Grid().visible = 1;
    scene->frameTime = g.nextReflect;
    g.Reflect2Tex();
    g.target = TARGET_CUBEMAP;
    g.Reflect2Tex();
    EXPECT_EQ(g.nextReflect, kStart + 10);
}

TEST_F(TexGfxTest, SceneSlotsOfAnimators)
{
    const int a = scene->NewTexGfx(300);
    ASSERT_EQ(a, 0);
    EXPECT_EQ(scene->texGfxSlots[a]->objIndex, 300);
    EXPECT_EQ(scene->texGfxSlots[a]->subIndex, 0);
    EXPECT_EQ(scene->texGfxSlots[a]->matIndex, 0);
    const int b = scene->NewTexGfx();
    EXPECT_EQ(b, 1);
    EXPECT_EQ(scene->texGfxSlots[b]->objIndex, 0);
    EXPECT_EQ(scene->texGfxCount, 2);

    // The operator step drives them.
    cTexGfx& g = *scene->texGfxSlots[b];
    g.SetTexture(6);
    g.SetActive(true);
    scene->frameTime = kStart + 11;
    scene->RenderOperators();
    EXPECT_EQ(Material().texBase, 6);

    for (int slot : {-1, 999, 5000, 7}) EXPECT_EQ(scene->DeleteTexGfx(slot), 1);
    EXPECT_EQ(scene->texGfxCount, 2);
    EXPECT_EQ(scene->DeleteTexGfx(b), 1);
    EXPECT_EQ(scene->texGfxSlots[b], nullptr);
    EXPECT_EQ(scene->texGfxCount, 1);
    EXPECT_EQ(scene->NewTexGfx(), 1);
    EXPECT_TRUE(scene->CleanUp());
    EXPECT_EQ(scene->texGfxCount, 0);
    for (cTexGfx* slot : scene->texGfxSlots) ASSERT_EQ(slot, nullptr);
    for (int i = 0; i < MAX_SLOTS; ++i) ASSERT_EQ(scene->NewTexGfx(), i);
    EXPECT_EQ(scene->NewTexGfx(), -1);
    EXPECT_EQ(scene->texGfxCount, MAX_SLOTS);
}

constexpr int kView = 128;

struct Rgba {
    int r, g, b, a;
};

bool IsRed(const uint8_t* p)
{
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
}

bool IsBlue(const uint8_t* p)
{
    return p[2] > 200 && p[0] < 60 && p[1] < 60;
}

// A scene on a 128 × 128 view; objects are unlit cubes drawn whatever the frustum says.
class ReflectionTest : public GLSceneTest {
protected:
    ReflectionTest() : GLSceneTest("reflections", kView, kView) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure()) return;
        scene->StartOpenGL();
        scene->SetBackColor(0, 1, 0);
        glClearColor(0, 1, 0, 1);
        scene->cameraPos = {1, 2, 3};
        scene->cameraRot = {4, 5, 6};
        scene->SetFOVAngle(60);
    }

    // A cube of that half side, colour and (stored) position in the first free slot; the last frame saw it.
    cObj& Cube(float half, cColor color, cVertex position)
    {
        cObj builder(scene.get());
        const int slot = builder.BuildCube(half, nullptr);
        EXPECT_GE(slot, 0);
        cObj& obj = *scene->objSlots[slot];
        obj.SetColor(color);
        obj.position = position;
        obj.SetTest(false);
        obj.visible = 1;
        for (int s = 0; s < obj.subCount; ++s) obj.subs[s].visible = 1;
        return obj;
    }

    // A square RGB texture of one colour.
    int Texture(int side, uint8_t r, uint8_t g, uint8_t b)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 3);
        for (size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
        }
        const int handle = scene->Buffer2Texture(pixels.data(), side, side, GL_CLAMP, 3);
        EXPECT_GT(handle, 0);
        return handle;
    }

    // The animator bound to the object in slot obj, active, reflecting now.
    cTexGfx& Animator(int obj)
    {
        const int slot = scene->NewTexGfx(obj);
        EXPECT_GE(slot, 0);
        cTexGfx& g = *scene->texGfxSlots[slot];
        g.SetActive(true);
        g.SetReflectParam(0, -1);
        g.nextReflect = scene->frameTime;
        return g;
    }

    int SlotOf(const cObj& obj) const
    {
        for (int i = 0; i < MAX_SLOTS; ++i)
            if (scene->objSlots[i] == &obj) return i;
        return -1;
    }

    // The texels of level 0 of a 2D texture or a cube face (target), RGBA.
    std::vector<uint8_t> Texels(unsigned target, uint32_t id, unsigned binding)
    {
        glBindTexture(binding, id);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
        std::vector<uint8_t> texels(static_cast<size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }

    std::vector<uint8_t> Texels2D(int slot)
    {
        return Texels(GL_TEXTURE_2D, scene->texSlots[slot].texId, GL_TEXTURE_2D);
    }

    std::vector<uint8_t> Face(int slot, int face)
    {
        return Texels(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, scene->texSlots[slot].texId, GL_TEXTURE_CUBE_MAP);
    }

    static int Count(const std::vector<uint8_t>& texels, bool (*kind)(const uint8_t*))
    {
        int n = 0;
        for (size_t i = 0; i < texels.size(); i += 4) n += kind(&texels[i]) ? 1 : 0;
        return n;
    }

    static Rgba Centre(const std::vector<uint8_t>& texels, int side)
    {
        const uint8_t* p = &texels[(static_cast<size_t>(side / 2) * side + side / 2) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // A red cube ahead of a reflection camera at the origin looking down -z, and the object it is bound to
    // behind that camera, its environment layer a texture of that side.
    cTexGfx& RedAhead(int envSide)
    {
        Cube(1, {1, 0, 0, 1}, {0, 0, -10});
        cObj& bound = Cube(0.5f, {1, 1, 1, 1}, {0, 0, 20});
        env = Texture(envSide, 0, 0, 255);
        for (int s = 0; s < bound.subCount; ++s) bound.subs[s].materials[0].texEnv = static_cast<int16_t>(env);
        cTexGfx& g = Animator(SlotOf(bound));
        g.target = LAYER_ENV;
        return g;
    }

    void ExpectViewGivenBack(const int32_t (&viewport)[4])
    {
        EXPECT_EQ(scene->viewWidth, kView);
        EXPECT_EQ(scene->viewHeight, kView);
        EXPECT_EQ(scene->cameraPos.x, 1);
        EXPECT_EQ(scene->cameraPos.z, 3);
        EXPECT_EQ(scene->cameraRot.y, 5);
        EXPECT_EQ(scene->fovAngle, 60);
        EXPECT_FALSE(scene->reflectionPass);
        GLint gl[4];
        glGetIntegerv(GL_VIEWPORT, gl);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(scene->viewportRect[i], viewport[i]) << i;
            EXPECT_EQ(gl[i], viewport[i]) << i;
        }
        GLint depth = 0;
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    int env = 0;
};

// The viewport stored before is given back, half a view as a stereo eye leaves it.
TEST_F(ReflectionTest, RedObjectReflectedIntoTheEnvironmentLayer)
{
    cTexGfx& g = RedAhead(64);
    const int32_t eye[4] = {64, 0, 64, kView};
    for (int i = 0; i < 4; ++i) scene->viewportRect[i] = eye[i];
    glViewport(64, 0, 64, kView);
    scene->frameTime = 200000;
    g.nextReflect = 200000;
    g.reflectMs = 25;
    glEnable(GL_MULTISAMPLE);
    g.Reflect2Tex();
    const std::vector<uint8_t> texels = Texels2D(env);
    const Rgba c = Centre(texels, 64);
    EXPECT_TRUE(IsRed(&texels[(32 * 64 + 32) * 4])) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(texels[1], 255) << "the clear colour around the object";
    EXPECT_EQ(scene->texSlots[env].texWidth, 64);
    EXPECT_EQ(g.nextReflect, 200025);
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
    ExpectViewGivenBack(eye);
}

TEST_F(ReflectionTest, OversizedTargetIsRebuiltInPlace)
{
    cTexGfx& g = RedAhead(256);
    const int before = env;
    g.Reflect2Tex();
    EXPECT_EQ(scene->texSlots[env].texWidth, kView);
    EXPECT_EQ(scene->texSlots[env].texHeight, kView);
    EXPECT_STREQ(scene->texSlots[env].fileName, ("BUF" + std::to_string(env)).c_str());
    cObj& bound = *scene->objSlots[g.objIndex];
    EXPECT_EQ(bound.subs[0].materials[0].texEnv, before);
    const std::vector<uint8_t> texels = Texels2D(env);
    EXPECT_TRUE(IsRed(&texels[(64 * kView + 64) * 4]));
    const int32_t full[4] = {0, 0, kView, kView};
    ExpectViewGivenBack(full);

    // A target that fits keeps its texture.
    const uint32_t id = scene->texSlots[env].texId;
    g.nextReflect = scene->frameTime;
    g.Reflect2Tex();
    EXPECT_EQ(scene->texSlots[env].texId, id);
}

// Reflections are due once the clock reaches their time; the changer's rule is strictly later.
TEST_F(ReflectionTest, DueWhenTheClockReachesIt)
{
    cTexGfx& g = RedAhead(64);
    g.reflectMs = 100;
    scene->frameTime = 300000;
    g.nextReflect = 300001;
    g.Reflect2Tex();
    EXPECT_EQ(Count(Texels2D(env), IsRed), 0);
    EXPECT_EQ(g.nextReflect, 300001);
    scene->frameTime = 300001;
    g.Reflect2Tex();
    EXPECT_GT(Count(Texels2D(env), IsRed), 0);
    EXPECT_EQ(g.nextReflect, 300101);
}

// Fields of view outside 1..179 keep the scene's; a narrower one shows the object larger.
TEST_F(ReflectionTest, FieldOfViewOfTheReflection)
{
    cTexGfx& g = RedAhead(64);
    g.Reflect2Tex();
    const int atSceneFov = Count(Texels2D(env), IsRed);
    ASSERT_GT(atSceneFov, 0);
    for (int fov : {-1, 0, 180, 500, -30}) {
        g.reflectFov = fov;
        g.nextReflect = scene->frameTime;
        g.Reflect2Tex();
        EXPECT_EQ(Count(Texels2D(env), IsRed), atSceneFov) << fov;
        EXPECT_EQ(scene->fovAngle, 60) << fov;
    }
    g.reflectFov = 30;
    g.nextReflect = scene->frameTime;
    g.Reflect2Tex();
    EXPECT_GT(Count(Texels2D(env), IsRed), 3 * atSceneFov);
    EXPECT_EQ(scene->fovAngle, 60);
}

// Targets 1001.. name scene slots 1..254 in use; slot 0 (the font) and everything else take nothing.
TEST_F(ReflectionTest, TargetsThatMayBeDrawnInto)
{
    cTexGfx& g = RedAhead(64);
    const int spare = Texture(64, 0, 0, 255);
    const uint32_t fontId = scene->texSlots[0].texId;
    struct Case {
        int target;
        int filled;  // the slot that turns red, 0 none
    } cases[] = {{1000 + spare, spare}, {1000, 0}, {1255, 0}, {1000 + 200, 0}, {1000 + 100000, 0}, {LAYER_ENV, -1}};
    for (const Case& c : cases) {
        for (int slot : {env, spare}) {
            std::vector<uint8_t> blue(64 * 64 * 3, 0);
            for (size_t i = 2; i < blue.size(); i += 3) blue[i] = 255;
            glBindTexture(GL_TEXTURE_2D, scene->texSlots[slot].texId);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 64, GL_RGB, GL_UNSIGNED_BYTE, blue.data());
        }
        g.target = c.target;
        const int64_t due = g.nextReflect = scene->frameTime;
        g.reflectMs = 5;
        g.Reflect2Tex();
        const int filled = c.filled < 0 ? env : c.filled;
        EXPECT_EQ(Count(Texels2D(spare), IsRed) > 0, filled == spare) << c.target;
        EXPECT_EQ(Count(Texels2D(env), IsRed) > 0, filled == env) << c.target;
        EXPECT_EQ(g.nextReflect, filled ? due + 5 : due) << c.target;
    }
    // The base layer (target 1000) holds 0: nothing is drawn into the font's slot.
    EXPECT_EQ(scene->texSlots[0].texId, fontId);
    cObj& bound = *scene->objSlots[g.objIndex];
    bound.subs[0].materials[0].texEnv = 0;
    g.target = LAYER_ENV;
    g.Reflect2Tex();
    EXPECT_EQ(scene->texSlots[0].texId, fontId);
}

// A reflection needs its animator, the animator's object active and both object and sub-object seen.
TEST_F(ReflectionTest, GatedLikeEveryFeature)
{
    cTexGfx& g = RedAhead(64);
    cObj& bound = *scene->objSlots[g.objIndex];
    struct Case {
        bool enabled, active, objActive;
        int16_t objVisible, subVisible;
    } cases[] = {{false, true, true, 1, 1},
                 {true, false, true, 1, 1},
                 {true, true, false, 1, 1},
                 {true, true, true, 0, 1},
                 {true, true, true, 1, 0}};
    for (const Case& c : cases) {
        g.reflectEnabled = c.enabled;
        g.active = c.active;
        bound.active = c.objActive;
        bound.visible = c.objVisible;
        bound.subs[0].visible = c.subVisible;
        g.Reflect2Tex();
        EXPECT_EQ(Count(Texels2D(env), IsRed), 0);
        EXPECT_EQ(g.nextReflect, scene->frameTime);
    }
}

// Bound at the origin, a red cube at +x and a blue one at -z: each shows in its own face only.
TEST_F(ReflectionTest, CubeFacesSeeTheirSide)
{
    Cube(1, {1, 0, 0, 1}, {5, 0, 0});
    Cube(1, {0, 0, 1, 1}, {0, 0, -5});
    cObj& bound = Cube(0.5f, {1, 1, 1, 1}, {0, 0, 0});
    int cube = scene->GetFreeTexSlot();
    ASSERT_TRUE(scene->BuildOffscreenTexture(cube, true));
    const uint32_t id = scene->texSlots[cube].texId;
    bound.cubeMap = cube;
    cTexGfx& g = Animator(SlotOf(bound));
    g.target = TARGET_CUBEMAP;
    scene->SetTexFilter(tf_mipmap);
    g.Reflect2Tex();
    const int enough = kView * kView / 50;
    for (int face = 0; face < 6; ++face) {
        const std::vector<uint8_t> texels = Face(cube, face);
        EXPECT_EQ(Count(texels, IsRed) > enough, face == 0) << face;
        EXPECT_EQ(Count(texels, IsBlue) > enough, face == 5) << face;
        EXPECT_EQ(Count(texels, IsRed) + Count(texels, IsBlue) == 0, face != 0 && face != 5) << face;
    }
    EXPECT_TRUE(bound.active);
    EXPECT_EQ(scene->texFilter, tf_mipmap);
    EXPECT_EQ(scene->texSlots[cube].texId, id);
    const int32_t full[4] = {0, 0, kView, kView};
    ExpectViewGivenBack(full);
}

// The cube camera: from the object when the position is all zero, else the camera's coordinates kept (1),
// mirrored (-1) or zeroed (0). A red cube below the camera's mirror image shows in +x only from there.
TEST_F(ReflectionTest, CubeCameraPosition)
{
    scene->cameraPos = {0, -10, 0};
    Cube(1, {1, 0, 0, 1}, {5, -10, 0});
    cObj& bound = Cube(0.5f, {1, 1, 1, 1}, {0, 0, 0});
    int cube = scene->GetFreeTexSlot();
    ASSERT_TRUE(scene->BuildOffscreenTexture(cube, true));
    scene->globalEnvCube = cube;
    cTexGfx& g = Animator(SlotOf(bound));
    struct Case {
        cVertex position;
        int redFace;
    } cases[] = {{{1, -1, 1}, 0}, {{0, 0, 0}, 3}, {{1, 1, 1}, 3}};
    for (const Case& c : cases) {
        g.reflectPosition = c.position;
        g.nextReflect = scene->frameTime;
        g.Reflect2Cube();
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(Count(Face(cube, face), IsRed) > 0, face == c.redFace) << Str(c.position) << " " << face;
        EXPECT_EQ(scene->cameraPos.y, -10);
    }
}

TEST_F(ReflectionTest, CubeTexturesThatMayBeDrawnInto)
{
    Cube(1, {1, 0, 0, 1}, {5, 0, 0});
    cObj& bound = Cube(0.5f, {1, 1, 1, 1}, {0, 0, 0});
    cTexGfx& g = Animator(SlotOf(bound));
    g.target = TARGET_CUBEMAP;
    const uint32_t fontId = scene->texSlots[0].texId;
    // No cube map anywhere: nothing rendered, slot 0 left alone.
    g.Reflect2Tex();
    EXPECT_EQ(g.nextReflect, scene->frameTime);
    EXPECT_EQ(scene->texSlots[0].texId, fontId);
    bound.cubeMap = 250;
    g.Reflect2Tex();
    EXPECT_EQ(g.nextReflect, scene->frameTime);

    // An oversized cube map is rebuilt to fit the view; without environment maps nothing happens.
    scene->viewWidth = scene->viewHeight = 256;
    int cube = scene->GetFreeTexSlot();
    ASSERT_TRUE(scene->BuildOffscreenTexture(cube, true));
    scene->viewWidth = scene->viewHeight = kView;
    bound.cubeMap = cube;
    scene->envMapsEnabled = false;
    g.Reflect2Cube();
    EXPECT_EQ(scene->texSlots[cube].texWidth, 256);
    scene->envMapsEnabled = true;
    g.Reflect2Cube();
    EXPECT_EQ(scene->texSlots[cube].texWidth, kView);
    EXPECT_EQ(scene->texSlots[cube].texHeight, kView);
    EXPECT_GT(Count(Face(cube, 0), IsRed), 0);
    GLint side = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_WIDTH, &side);
    EXPECT_EQ(side, kView);
}

// The frame loop renders due reflections before it clears the frame, and the frame then draws the whole view.
TEST_F(ReflectionTest, FrameLoopRendersReflections)
{
    cTexGfx& g = RedAhead(64);
    g.nextReflect = 0;
    scene->Start();
    scene->Render();
    EXPECT_GT(Count(Texels2D(env), IsRed), 0);
    const int32_t full[4] = {0, 0, kView, kView};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(scene->viewportRect[i], full[i]);
    EXPECT_GT(g.nextReflect, 0);
}

// The changer's images come from numbered files; one that cannot be loaded gives 0.
TEST_F(ReflectionTest, ChangerLoadsNumberedImages)
{
    FIBITMAP* image = FreeImage_Allocate(8, 8, 24);
    ASSERT_NE(image, nullptr);
    const bool saved = FreeImage_Save(FIF_PNG, image, bundle.Data("frame1.png").c_str(), 0);
    FreeImage_Unload(image);
    ASSERT_TRUE(saved);
    cTexGfx& g = *scene->texGfxSlots[scene->NewTexGfx(0)];
    g.SetChanger(nullptr, "frame", 3, 20);
    EXPECT_EQ(g.texCount, 3);
    EXPECT_EQ(g.textures[0], 0);
    ASSERT_GT(g.textures[1], 0);
    EXPECT_STREQ(scene->texSlots[g.textures[1]].fileName, "frame1");
    EXPECT_EQ(g.textures[2], 0);
    // This context has cube maps, so the target is taken as asked.
    g.SetTarget(TARGET_CUBEMAP);
    EXPECT_EQ(g.target, TARGET_CUBEMAP);
}

}  // namespace
