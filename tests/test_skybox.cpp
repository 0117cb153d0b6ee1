// The sky box: its size and setters, the scene's single slot, the face seen for each camera turn, and
// the GL state it leaves (none when inactive).
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "effects/cSkybox.h"
#include "engine/cScene.h"
#include "tests/support/EffectFrameTest.h"

namespace {

// The half size is fixed when the box is constructed, from the scene's far clip at that moment,
// and later changes only through SetDimension. That is why the first checks build a fresh
// temporary box for each far clip. They need no GL context.
TEST(SkyboxLogic, HalfSizeFromTheFarClipAndTheSetters)
{
    cScene scene(nullptr, nullptr, "/opt/Demo.app");
    EXPECT_EQ(cSkybox(&scene).halfSize, 40000);
    // The fraction plays no part in the result: 1001.9 gives 500.
    scene.farClip = 1001.9f;
    EXPECT_EQ(cSkybox(&scene).halfSize, 500);
    scene.farClip = 1e30f;
    EXPECT_EQ(cSkybox(&scene).halfSize, INT_MAX / 2) << "beyond int: the largest box";
    cSkybox box(&scene);
    // Halving is integer division that truncates toward zero, so 1 gives 0 and -7 gives -3. A
    // right shift would give -4 for the last one. Negative edges are stored as they come, not
    // rejected.
    struct Case {
        int edge, half;
    } cases[] = {{1001, 500}, {2, 1}, {1, 0}, {-7, -3}};
    for (const Case& c : cases) {
        box.SetDimension(c.edge);
        EXPECT_EQ(box.halfSize, c.half) << c.edge;
    }
    // The -3 is left over from the last row of the table, so the order of these steps matters.
    scene.farClip = 10;
    EXPECT_EQ(box.halfSize, -3) << "later far clips do not change it";
    box.SetRotation(1, 2, 3);
    EXPECT_FLOAT_EQ(box.rotation.z, 3);
    box.SetColor(0.5f, 0.25f, 1, 1);
    EXPECT_FLOAT_EQ(box.color.green, 0.25f);
    // A return of 0 means no texture was loaded. The GL fixture below expects a value above 0 from
    // the same call once the images and a context exist.
    EXPECT_EQ(box.SetTexture("sky"), 0) << "nothing loads without a context";
    EXPECT_FALSE(box.active);
}

// The scene owns the box and the return codes tell what happened: 1 for a created box, 0 when the
// slot is already taken. Deleting returns 1 even when the slot is empty, so callers need not check
// first.
TEST(SceneSkybox, OneAtATime)
{
    cScene scene(nullptr, nullptr, "/opt/Demo.app");
    EXPECT_EQ(scene.NewSkybox(), 1);
    cSkybox* first = scene.skyboxSlot;
    // A size that differs from the default marks this box, so the 40000 checked later proves that
    // the second box is a new one.
    first->SetDimension(10);
    EXPECT_EQ(scene.NewSkybox(), 0);
    EXPECT_EQ(scene.skyboxSlot, first);
    // From here on the pointer in first dangles and must not be used again.
    EXPECT_EQ(scene.DeleteSkybox(), 1);
    EXPECT_EQ(scene.skyboxSlot, nullptr);
    EXPECT_EQ(scene.DeleteSkybox(), 1);
    EXPECT_EQ(scene.NewSkybox(), 1);
    EXPECT_EQ(scene.skyboxSlot->halfSize, 40000);
    EXPECT_TRUE(scene.CleanUp());
    EXPECT_EQ(scene.skyboxSlot, nullptr);
}

// Six colours that differ from one another by a full 255 in at least one channel, so a near match
// cannot confuse two faces. None is black, the colour the tests count as background.
const Rgb kTop = {255, 0, 0}, kBottom = {0, 255, 0}, kLeft = {0, 0, 255}, kRight = {255, 255, 0}, kBack = {0, 255, 255},
          kFront = {255, 0, 255};

class SkyboxGL : public EffectFrameTest {
protected:
    SkyboxGL() : EffectFrameTest("skybox") {}

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would go on with a scene that may not exist.
        if (HasFatalFailure()) return;
        const struct {
            const char* face;
            Rgb colour;
        } faces[] = {{"top", kTop},     {"bottom", kBottom}, {"left", kLeft},
                     {"right", kRight}, {"back", kBack},     {"front", kFront}};
        // The files must exist before SetTexture runs. It gets only the prefix "sky", while the
        // images are named sky_top, sky_bottom and so on.
        for (const auto& f : faces) WriteImage(std::string("sky_") + f.face, f.colour);
        ASSERT_EQ(scene->NewSkybox(), 1);
        sky = scene->skyboxSlot;
        ASSERT_GT(sky->SetTexture("sky"), 0);
        sky->SetActive(true);
    }

    // Writes the stored rotation directly instead of going through a setter, so the signs in the
    // test table are those of cameraRot. UpdateObjects follows before the next frame is drawn.
    void Turn(cVertex stored)
    {
        scene->cameraRot = stored;
        scene->UpdateObjects();
    }

    // Borrowed from the scene, which frees the box in DeleteSkybox and CleanUp.
    cSkybox* sky = nullptr;
};

// Pins the sign conventions: a stored yaw of 90 looks at the right face and -90 at the left, while
// a pitch of -90 looks up and 90 looks down. A mirrored or swapped face fails in at least one row.
TEST_F(SkyboxGL, TheCentreShowsTheFaceTheCameraTurnsTo)
{
    struct Case {
        cVertex rot;
        Rgb face;
        const char* what;
    } cases[] = {{{0, 0, 0}, kFront, "front"}, {{0, 90, 0}, kRight, "right"}, {{0, -90, 0}, kLeft, "left"},
                 {{0, 180, 0}, kBack, "back"}, {{-90, 0, 0}, kTop, "top"},    {{90, 0, 0}, kBottom, "bottom"}};
    for (const Case& c : cases) {
        Turn(c.rot);
        Frame();
        EXPECT_TRUE(Near(Centre(), c.face)) << c.what;
    }
}

// The box has to stay centred on the camera, so even a large move leaves the front face in the
// middle. Turning the sky itself by 90 about y shows the same face as turning the camera by a
// stored 90.
TEST_F(SkyboxGL, MovingTheCameraChangesNothingAndItsOwnRotationTurnsTheSky)
{
    scene->SetPosition(5000, -300, 12345);
    scene->UpdateObjects();
    Frame();
    EXPECT_TRUE(Near(Centre(), kFront));
    sky->SetRotation(0, 90, 0);
    Frame();
    EXPECT_TRUE(Near(Centre(), kRight));
}

TEST_F(SkyboxGL, TheCornersShowSkyAlsoBehindAShortFarClip)
{
    // The box got its size in SetUp and does not follow SetClip, so with the far clip at 1000 it
    // keeps its old extent and must still fill the view.
    for (float farClip : {80000.0f, 1000.0f}) {
        scene->SetClip(1, farClip);
        scene->UpdateObjects();
        Frame();
        // CountOther with tolerance 0 counts the pixels that are not exactly black, so side * side
        // means no background pixel is left.
        EXPECT_EQ(CountOther({0, 0, 0}, 0), side * side) << "far " << farClip << ": every pixel shows sky";
        for (int x : {0, side - 1})
            for (int y : {0, side - 1}) EXPECT_TRUE(Near(Pixel(x, y), kFront)) << x << ", " << y;
    }
}

// The GL state that drawing the sky may touch. The defaulted comparison covers each member,
// including the four colour floats one by one, so a field added here is compared without further
// work.
struct SkyState {
    GLint frontFace, cullMode, boundTexture, depthFunc;
    bool cull, lighting, depthTest, texture2D, fog, depthClamp;
    GLboolean depthMask;
    GLfloat colour[4];
    bool operator==(const SkyState&) const = default;
};

SkyState Snapshot()
{
    // Zeroed first, so that a query that fails leaves a fixed value rather than garbage in the
    // comparison.
    SkyState s{};
    glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
    glGetIntegerv(GL_CULL_FACE_MODE, &s.cullMode);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.boundTexture);
    glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
    s.cull = glIsEnabled(GL_CULL_FACE);
    s.lighting = glIsEnabled(GL_LIGHTING);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.texture2D = glIsEnabled(GL_TEXTURE_2D);
    s.fog = glIsEnabled(GL_FOG);
    s.depthClamp = glIsEnabled(GL_DEPTH_CLAMP);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    return s;
}

TEST_F(SkyboxGL, AnInactiveBoxLeavesTheStateAsItWas)
{
    // Culling, lighting, fog, the depth mask and texturing are set to the opposite of what an
    // active box leaves behind, as the next test shows. If Render touched any of them before
    // looking at the active flag, the snapshots would differ.
    sky->SetActive(false);
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_FOG);
    glDepthMask(GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    const SkyState before = Snapshot();
    sky->Render();
    EXPECT_TRUE(Snapshot() == before);
    // Back to ordinary drawing state before a whole frame is drawn. With the depth mask off,
    // glClear would not clear the depth buffer either.
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDepthMask(GL_TRUE);
    Frame();
    EXPECT_EQ(CountOther({0, 0, 0}, 0), 0) << "nothing drawn";
}

TEST_F(SkyboxGL, AnActiveBoxLeavesThePassesAfterItTheirState)
{
    sky->SetColor(1, 1, 1, 1);
    // Switched on so that finding them off below proves Render did it.
    glEnable(GL_LIGHTING);
    glEnable(GL_FOG);
    scene->PushStandardPosition();
    GLint stackBefore = 0, stackAfter = 0;
    // Read after PushStandardPosition, so the comparison covers only what Render itself pushes and
    // pops. A missing pop would move the passes that follow and in time overflow the matrix stack.
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stackBefore);
    sky->Render();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stackAfter);
    const SkyState s = Snapshot();
    EXPECT_EQ(s.frontFace, GL_CCW);
    EXPECT_TRUE(s.cull);
    EXPECT_EQ(s.cullMode, GL_BACK);
    EXPECT_FALSE(s.lighting);
    EXPECT_FALSE(s.fog);
    EXPECT_TRUE(s.depthTest);
    EXPECT_EQ(s.depthMask, GL_TRUE);
    EXPECT_TRUE(s.texture2D);
    EXPECT_FALSE(s.depthClamp);
    EXPECT_EQ(stackAfter, stackBefore);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
