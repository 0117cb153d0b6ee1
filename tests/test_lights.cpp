// Lights: stored position forms, colours and spot settings as OpenGL light state, enabling and moved marking.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <filesystem>
#include <memory>

#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/GLSceneTest.h"

namespace {

using Vec4 = std::array<float, 4>;

// Base for the light tests: a GL scene whose modelview matrix is the identity and whose error flag
// is clear when the test body starts.
class LightTest : public GLSceneTest {
protected:
    LightTest() : GLSceneTest("lights") {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so without this
        // check the GL calls below would run after a failed set-up.
        if (HasFatalFailure()) return;
        // GL transforms a light position by the modelview matrix at the moment it is sent. With
        // the identity, the value read back equals the value sent.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Errors left by set-up are drained here, so the tests' later glGetError checks see their
        // own calls.
        while (glGetError() != GL_NO_ERROR) {}
    }
};

Vec4 LightValue(GLenum light, GLenum parameter)
{
    // GL writes as many floats as the parameter has: four for a colour or position, three for a
    // spot direction, one for a scalar. The others keep -99, as does the whole array if the query
    // fails.
    Vec4 v{-99, -99, -99, -99};
    glGetLightfv(light, parameter, v.data());
    return v;
}

float LightScalar(GLenum light, GLenum parameter)
{
    return LightValue(light, parameter)[0];
}

void ExpectVec(const Vec4& got, const Vec4& want, const char* what)
{
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << what << " component " << i;
}

TEST_F(LightTest, EverySlotDrivesItsOwnOpenGLLight)
{
    for (int slot = 0; slot < MAX_LIGHTS; ++slot) {
        // GL numbers its light names consecutively, so slot 2 is GL_LIGHT2.
        const auto id = static_cast<GLenum>(GL_LIGHT0 + slot);
        // Scribble over the light first so that the constructor's values are seen, not GL's defaults.
        const GLfloat junk[4] = {0.25f, 0.5f, 0.75f, 0};
        for (GLenum p : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_POSITION}) glLightfv(id, p, junk);
        cLight light(scene.get(), slot);
        EXPECT_EQ(light.glLightId, static_cast<int32_t>(id));
        ExpectVec(LightValue(id, GL_POSITION), {1, 1, 1, 1}, "position");
        ExpectVec(LightValue(id, GL_AMBIENT), {1, 1, 1, 1}, "ambient");
        ExpectVec(LightValue(id, GL_DIFFUSE), {1, 1, 1, 1}, "diffuse");
        ExpectVec(LightValue(id, GL_SPECULAR), {1, 1, 1, 1}, "specular");
        EXPECT_FALSE(glIsEnabled(id));
    }
    // A slot beyond the number of lights GL offers would have left GL_INVALID_ENUM here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LightTest, NewLightDefaults)
{
    // Switched off first, so that the check at the end proves the constructor switches it on.
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    cLight light(scene.get(), 0);
    EXPECT_FLOAT_EQ(light.position.x, 0);
    EXPECT_FLOAT_EQ(light.position.y, 0);
    EXPECT_FLOAT_EQ(light.position.z, 0);
    EXPECT_FALSE(light.active);
    EXPECT_EQ(light.followedObject, -1);
    EXPECT_EQ(light.ownerScene, scene.get());
    EXPECT_FLOAT_EQ(light.shininess, 1);
    for (const cColor& c : {light.diffuse, light.ambient, light.specular})
        ExpectVec({c.red, c.green, c.blue, c.alpha}, {1, 1, 1, 1}, "colour field");
    // A new light's two position fields disagree: position is the origin while glPosition is all
    // ones, until SetPosition writes both.
    ExpectVec({light.glPosition[0], light.glPosition[1], light.glPosition[2], light.glPosition[3]}, {1, 1, 1, 1},
              "glPosition");
    GLint localViewer = 0;
    glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &localViewer);
    EXPECT_EQ(localViewer, GL_TRUE);
}

// SetPosition negates z when the light follows nothing (-1) and stores it as given when a slot is
// followed: z = 3 becomes -3 with follow -1, but stays 3 with follow 7.
TEST_F(LightTest, SetPositionStoredFormTable)
{
    struct Case {
        int follow;
        float x, y, z;
        cVertex stored;
    };
    const Case cases[] = {
        {-1, 1, 2, 3, {1, 2, -3}},
        {-1, -4, 0.5f, -6, {-4, 0.5f, 6}},
        {7, 1, 2, 3, {1, 2, 3}},
        {0, -4, 0.5f, -6, {-4, 0.5f, -6}},
    };
    for (const Case& c : cases) {
        cLight light(scene.get(), 2);
        // This must come before SetPosition, which picks the sign of z from the followed slot;
        // SetObject does not convert a position already stored.
        light.SetObject(c.follow);
        light.SetPosition(c.x, c.y, c.z);
        EXPECT_FLOAT_EQ(light.position.x, c.stored.x);
        EXPECT_FLOAT_EQ(light.position.y, c.stored.y);
        EXPECT_FLOAT_EQ(light.position.z, c.stored.z) << "follow " << c.follow;
        ExpectVec({light.glPosition[0], light.glPosition[1], light.glPosition[2], light.glPosition[3]},
                  {c.stored.x, c.stored.y, c.stored.z, 1}, "glPosition");
        ExpectVec(LightValue(GL_LIGHT2, GL_POSITION), {c.stored.x, c.stored.y, c.stored.z, 1}, "GL position");
    }
}

TEST_F(LightTest, PositionIsSentThroughTheCurrentModelview)
{
    cLight light(scene.get(), 0);
    light.SetPosition(1, 2, 3);
    // Moved after SetPosition has already sent the light through the identity, so the expected
    // value can come only from Render sending it again: stored z -3, shifted by -10, gives -13.
    glTranslatef(0, 0, -10);
    light.Render();
    ExpectVec(LightValue(GL_LIGHT0, GL_POSITION), {1, 2, -13, 1}, "eye-space position after Render");
    EXPECT_FLOAT_EQ(light.position.z, -3) << "the stored form does not change";
}

// A started scene with the shipped cube in slot 0, followed by the light in slot 0; the camera stays at the
// origin looking along the public +z axis, so the view transform is the identity and eye coordinates are the
// stored ones.
class FollowingLightTest : public LightTest {
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        if (HasFatalFailure()) return;
        // The file has to be in the bundle before NewObj asks for the cube by name.
        std::filesystem::copy_file(VORASTA_RESOURCES_DIR "/cube.gfx", bundle.Data("cube.gfx"));
        scene->StartOpenGL();
        scene->Start();
        ASSERT_EQ(scene->NewObj("cube", false), 0);
        cube = scene->objSlots[0];
        ASSERT_GT(cube->subCount, 0);
        cube->SetActive(true);
        ASSERT_EQ(scene->NewLight(0), 0);
        light = scene->lightSlots[0];
        light->SetActive(true);
    }

    // One drawn frame with GL's copy of the light put elsewhere first, so that what the frame sends is seen.
    Vec4 Frame()
    {
        // Under the identity, kElsewhere is held by GL unchanged, so reading it back after the
        // frame means that the frame sent no position.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glLightfv(GL_LIGHT0, GL_POSITION, kElsewhere.data());
        scene->Render();
        return LightValue(GL_LIGHT0, GL_POSITION);
    }

    static constexpr Vec4 kElsewhere{9, 9, 9, 1};
    cObj* cube = nullptr;
    cLight* light = nullptr;
};

TEST_F(FollowingLightTest, TakesTheObjectsStoredPositionEachFrame)
{
    cube->SetPosition(0, 0, 500);
    Frame();  // the object's first visibility test
    ASSERT_EQ(cube->visible, 1);
    const cVertex places[] = {{10, 20, 300}, {-40, 5, 800}};
    for (const cVertex& p : places) {
        cube->SetPosition(p.x, p.y, p.z);
        // The cube's own SetPosition has already turned z = 300 into -300, and the light copies
        // that stored value.
        ExpectVec(Frame(), {p.x, p.y, -p.z, 1}, "GL position of the followed object's place");
        EXPECT_FLOAT_EQ(light->position.z, -p.z) << "the object's stored form, not negated again";
        EXPECT_TRUE(scene->matrixDirty) << "a changed position marks the objects moved";
    }
    ExpectVec(Frame(), {-40, 5, -800, 1}, "the same place is sent again");
    // The flag was still set when this frame began, so the frame clears it, and the light sets it
    // again only for a new position.
    EXPECT_FALSE(scene->matrixDirty) << "an unchanged position marks nothing";
}

TEST_F(FollowingLightTest, SendsNothingWhileTheObjectIsHiddenInactiveOrGone)
{
    cube->SetPosition(0, 0, 500);
    Frame();
    // The second frame starts with the visibility settled by the first one's culling, so the light
    // has the cube's place before the cube moves away.
    Frame();
    // Behind the camera: the light still takes this place, then the frame's culling hides the object.
    cube->SetPosition(0, 0, -500);
    ExpectVec(Frame(), {0, 0, 500, 1}, "followed up to the frame that hides it");
    ASSERT_EQ(cube->visible, 0);
    cube->SetPosition(0, 0, -600);
    ExpectVec(Frame(), kElsewhere, "hidden: nothing sent");
    // Still the place from the frame that hid the cube; the move to -600 was not taken over.
    EXPECT_FLOAT_EQ(light->position.z, 500);

    cube->SetPosition(0, 0, 500);
    ExpectVec(Frame(), kElsewhere, "still hidden when the frame starts; its culling shows it again");
    ExpectVec(Frame(), {0, 0, -500, 1}, "visible again: followed");
    cube->SetActive(false);
    // The new x would show up in the light's position if an inactive object were still followed;
    // the check at the end expects 0.
    cube->SetPosition(7, 0, 500);
    ExpectVec(Frame(), kElsewhere, "inactive: nothing sent");

    // The cube pointer must not be used after this call.
    scene->DeleteObj(0);
    ExpectVec(Frame(), kElsewhere, "deleted: nothing sent");
    // Slots below, just past and far past the table. -5 is not treated like -1, with which Render
    // sends the light's own position.
    for (int slot : {-5, MAX_SLOTS, 100000}) {
        light->SetObject(slot);
        ExpectVec(Frame(), kElsewhere, "a slot that holds no object");
    }
    EXPECT_FLOAT_EQ(light->position.x, 0) << "the light keeps its last place";
    EXPECT_FLOAT_EQ(light->position.z, -500);
}

TEST_F(LightTest, ObjectsAreMarkedMovedOnlyWhenThePositionChanges)
{
    cLight light(scene.get(), 0);
    struct Step {
        float x, y, z;
        bool moved;
    };
    // The light starts at 0, 0, 0, so the first step is a move. The last changes just the sign of
    // zero, which compares equal and marks nothing.
    const Step steps[] = {{1, 2, 3, true}, {1, 2, 3, false}, {1, 2, 4, true}, {0, 0, 0, true}, {0, 0, -0.0f, false}};
    for (const Step& s : steps) {
        scene->matrixDirty = false;
        // Put GL elsewhere so that every call is seen to send the position.
        const GLfloat elsewhere[4] = {9, 9, 9, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, elsewhere);
        light.SetPosition(s.x, s.y, s.z);
        EXPECT_EQ(scene->matrixDirty, s.moved) << s.x << "," << s.y << "," << s.z;
        EXPECT_FLOAT_EQ(LightValue(GL_LIGHT0, GL_POSITION)[2], -s.z);
    }
}

TEST_F(LightTest, SetActiveSwitchesTheLightAndMarksObjects)
{
    cLight light(scene.get(), 4);
    // Each state is set twice, because SetActive marks the objects even when nothing changes,
    // unlike SetPosition.
    for (bool on : {true, true, false, false}) {
        scene->matrixDirty = false;
        light.SetActive(on);
        EXPECT_EQ(light.active, on);
        EXPECT_EQ(glIsEnabled(GL_LIGHT4) == GL_TRUE, on);
        EXPECT_TRUE(scene->matrixDirty);
    }
}

TEST_F(LightTest, ColourSettersTable)
{
    cLight light(scene.get(), 3);
    // Ties each setter to the field and the GL parameter it must change. The setters take no
    // alpha, which is expected to stay 1.
    struct Case {
        void (cLight::*set)(float, float, float);
        cColor cLight::*field;
        GLenum parameter;
    };
    const Case cases[] = {
        {&cLight::SetDiffuse, &cLight::diffuse, GL_DIFFUSE},
        {&cLight::SetAmbient, &cLight::ambient, GL_AMBIENT},
        {&cLight::SetSpecular, &cLight::specular, GL_SPECULAR},
    };
    for (const Case& c : cases) {
        (light.*c.set)(0.25f, 0.5f, 0.75f);
        const cColor& stored = light.*c.field;
        ExpectVec({stored.red, stored.green, stored.blue, stored.alpha}, {0.25f, 0.5f, 0.75f, 1}, "stored colour");
        ExpectVec(LightValue(GL_LIGHT3, c.parameter), {0.25f, 0.5f, 0.75f, 1}, "GL colour");
    }
}

TEST_F(LightTest, SpotSettingsLiveOnlyInOpenGL)
{
    cLight light(scene.get(), 5);
    // GL accepts exponents from 0 to 128 and cutoffs from 0 to 90, or 180; it rejects others and
    // keeps the old value.
    light.SetSpotExponent(12);
    light.SetSpotCutoff(30);
    light.SetAttenuation(0.5f);
    light.SetDirection(0, -1, 2);
    EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT5, GL_SPOT_EXPONENT), 12);
    EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT5, GL_SPOT_CUTOFF), 30);
    EXPECT_FLOAT_EQ(LightScalar(GL_LIGHT5, GL_CONSTANT_ATTENUATION), 0.5f);
    // Compared by component because GL returns three floats here, leaving the fourth at -99.
    const Vec4 direction = LightValue(GL_LIGHT5, GL_SPOT_DIRECTION);
    EXPECT_FLOAT_EQ(direction[0], 0);
    EXPECT_FLOAT_EQ(direction[1], -1);
    EXPECT_FLOAT_EQ(direction[2], 2) << "the direction is not negated";
    EXPECT_FLOAT_EQ(light.position.z, 0);
}

TEST_F(LightTest, ShininessIsKeptWithoutAnOpenGLError)
{
    cLight light(scene.get(), 0);
    // Shininess is a material parameter in GL, and passing it to glLight would raise
    // GL_INVALID_ENUM.
    light.SetShininess(64);
    EXPECT_FLOAT_EQ(light.shininess, 64);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LightTest, DestroyingALightDisablesOnlyItsOwn)
{
    cLight first(scene.get(), 0);
    // Held by pointer so that it can be destroyed while the first light is still alive.
    auto second = std::make_unique<cLight>(scene.get(), 1);
    first.SetActive(true);
    second->SetActive(true);
    second.reset();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
}

TEST_F(LightTest, SetObjectChangesOnlyTheFollowedSlot)
{
    cLight light(scene.get(), 0);
    light.SetPosition(1, 2, 3);
    scene->matrixDirty = false;
    light.SetObject(12);
    EXPECT_EQ(light.followedObject, 12);
    // Still the negated form of 3, although the light now follows a slot.
    EXPECT_FLOAT_EQ(light.position.z, -3);
    EXPECT_FALSE(scene->matrixDirty);
    light.SetObject(-1);
    EXPECT_EQ(light.followedObject, -1);
}

}  // namespace
