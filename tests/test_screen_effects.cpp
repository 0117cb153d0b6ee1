// The four screen effects together in the frame loop, their scene operations, and the faults they
// must survive: a full texture table, script sizes and counts, tiny views, no context.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "effects/cBloom.h"
#include "effects/cBlur.h"
#include "effects/cGlow.h"
#include "effects/cLightScatter.h"
#include "engine/cLight.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/EffectSceneTest.h"
#include "tests/support/SceneCounts.h"
#include "tests/support/TempBundle.h"

namespace {

// A quad drawn at brightness 0.6 with nothing added on top reads back as 0.6 * 255 = 153.
constexpr int kGrey = 153;
// Red of the same quad once bloom is added. A trail of the bloomed picture leaves half of this,
// 113, against 76 for a trail of the plain grey, so kTolerance cannot confuse the two.
constexpr int kBloomed = 226;
constexpr int kTolerance = 3;

// The effects that keep render textures in the scene's table.
enum class Kind { bloom, fullScreenBloom, glow, trail };
// Both bloom kinds use the scene's one bloomSlot, so tests that run the effects side by side list
// just one of them, while loops over this table delete each kind before the next.
constexpr Kind kKinds[] = {Kind::bloom, Kind::fullScreenBloom, Kind::glow, Kind::trail};

const char* Name(Kind kind)
{
    switch (kind) {
    case Kind::bloom:
        return "bloom";
    case Kind::fullScreenBloom:
        return "full-screen bloom";
    case Kind::glow:
        return "glow";
    case Kind::trail:
        return "trail";
    }
    return "";
}

// The New call has to fill the scene's slot before the slot is dereferenced. Bloom refuses
// SetActive without a GL context, which is why the test without one sets the flag by hand.
void Activate(cScene& scene, Kind kind)
{
    switch (kind) {
    case Kind::bloom:
    case Kind::fullScreenBloom:
        scene.NewBloom();
        scene.bloomSlot->SetFullscreen(kind == Kind::fullScreenBloom);
        scene.bloomSlot->SetActive(true);
        return;
    case Kind::glow:
        scene.NewGlow();
        scene.glowSlot->SetActive(true);
        return;
    case Kind::trail:
        scene.NewBlur();
        scene.blurSlot->SetActive(true);
        return;
    }
}

void Delete(cScene& scene, Kind kind)
{
    if (kind == Kind::glow)
        scene.DeleteGlow();
    else if (kind == Kind::trail)
        scene.DeleteBlur();
    else
        scene.DeleteBloom();
}

// The effect's texture handles: 0 (or the trail's -1) while it has none.
std::vector<int> Handles(const cScene& scene, Kind kind)
{
    // The slot is dereferenced unchecked, so the effect must exist. Full-screen bloom lists
    // bloomTex first and the view-following screenTex last; callers pick with [0] or back().
    switch (kind) {
    case Kind::bloom:
        return {scene.bloomSlot->bloomTex};
    case Kind::fullScreenBloom:
        return {scene.bloomSlot->bloomTex, scene.bloomSlot->screenTex};
    case Kind::glow:
        return {scene.glowSlot->glowTex};
    case Kind::trail:
        return {scene.blurSlot->trailTex};
    }
    return {};
}

class ScreenEffectsTest : public EffectSceneTest {
protected:
    explicit ScreenEffectsTest(int side = 64) : EffectSceneTest("screen", side, side) {}

    // Every free entry taken by a 1 x 1 texture; the handles, so that some can be freed again.
    std::vector<int> FillTable()
    {
        std::vector<int> taken;
        // One texel of three bytes, matching the 1 x 1 size and the 3 components passed below. The
        // loop ends because each upload takes an entry, until GetFreeTexSlot answers with a
        // negative number.
        uint8_t pixel[3] = {255, 255, 255};
        while (scene->GetFreeTexSlot() >= 0) taken.push_back(scene->Buffer2Texture(pixel, 1, 1, GL_CLAMP, 3));
        return taken;
    }

    void Reset()
    {
        // The effects hold handles into the texture table, so they go before the table is emptied.
        // InitTextures then puts the font back in entry 0, which the full-table test reads right
        // after.
        scene->CleanUp();
        scene->FreeTextures();
        scene->InitTextures();
    }
};

class ScreenEffectsMidView : public ScreenEffectsTest {
protected:
    // A 128 view leaves room for two texture sides, 64 and 128, so that rounding up and capping at
    // the view can be told apart.
    ScreenEffectsMidView() : ScreenEffectsTest(128) {}
};

class ScreenEffectsStereo : public EffectSceneTest {
protected:
    // Each eye gets a 64 x 64 half, with its centre at x = 32 on the left and x = 96 on the right.
    ScreenEffectsStereo() : EffectSceneTest("stereo", 128, 64) {}
};

// A view whose width is not on the ladder: the view-following textures are 128 x 64.
class ScreenEffectsWideView : public EffectSceneTest {
protected:
    ScreenEffectsWideView() : EffectSceneTest("wide", 96, 64) {}
};

class ScreenEffectsTinyView : public ScreenEffectsTest {
protected:
    ScreenEffectsTinyView() : ScreenEffectsTest(40) {}
};

TEST_F(ScreenEffectsTest, AllFourInOneFrameAndTheTrailHoldsTheBloomedPicture)
{
    cObj& quad = FullQuad(0.6f);
    // NewLight returns the index of the light's slot, so 0 is the first light, whereas 1 from
    // NewLightScatter means success.
    ASSERT_EQ(scene->NewLight(), 0);
    scene->lightSlots[0]->SetPosition(0, 0, 100);
    ASSERT_EQ(scene->NewLightScatter(), 1);
    scene->lightScatterSlot->SetActive(true);
    for (Kind kind : {Kind::bloom, Kind::glow, Kind::trail}) Activate(*scene, kind);
    Frame();
    EXPECT_NEAR(CentreRed(), kBloomed, kTolerance) << "no lightmap glows and the occluders are black";
    // With the quad gone the second frame has only the trail to show, so its centre reveals what
    // was captured at the end of the first: 226 / 2 = 113 if bloom was already in the picture.
    quad.SetActive(false);
    Frame();
    EXPECT_NEAR(CentreRed(), kBloomed / 2, kTolerance) << "the capture came after bloom";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ScreenEffectsStereo, EachEyeIsBloomedAndPlacesTheLightInItsHalf)
{
    scene->stereoEnabled = true;
    FullQuad(0.6f);
    ASSERT_EQ(scene->NewLight(), 0);
    scene->lightSlots[0]->SetPosition(0, 0, 100);
    ASSERT_EQ(scene->NewLightScatter(), 1);
    scene->lightScatterSlot->SetActive(true);
    for (Kind kind : {Kind::bloom, Kind::glow, Kind::trail}) Activate(*scene, kind);
    scene->RenderStereo();
    EXPECT_NEAR(Red(32, 32), kBloomed, kTolerance) << "left eye";
    EXPECT_NEAR(Red(96, 32), kBloomed, kTolerance) << "right eye";
    for (int eye = 0; eye < 2; ++eye) {
        // The position is a fraction of the eye's own half, so both eyes expect 0.5; measured over
        // the whole window it would be about 0.25 and 0.75. The horizontal tolerance is wider
        // because stereo eyes are offset sideways and not in height.
        EXPECT_NEAR(scene->lightScatterSlot->lightScreenX[eye], 0.5f, 0.05f) << eye;
        EXPECT_NEAR(scene->lightScatterSlot->lightScreenY[eye], 0.5f, 0.01f) << eye;
    }
    scene->bloomSlot->SetFullscreen(true);
    scene->RenderStereo();
    // The second render starts with the full-screen texture already made, so the pixels read below
    // come from a settled frame.
    scene->RenderStereo();
    EXPECT_NEAR(Red(32, 32), kBloomed, kTolerance) << "full-screen, left eye";
    EXPECT_NEAR(Red(96, 32), kBloomed, kTolerance) << "full-screen, right eye";
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The full width must be back after the two halves; a viewport left on one eye would read 64.
    EXPECT_EQ(viewport[2], 128);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ScreenEffectsWideView, ViewFollowingTexturesAreReadInTheirCapturedCorner)
{
    struct Case {
        Kind kind;
        int left;  // inside the grey quad on the left
    } cases[] = {{Kind::fullScreenBloom, kBloomed}, {Kind::trail, kGrey / 2}};
    for (const Case& c : cases) {
        scene->CleanUp();
        cObj& left = Quad(-8, -8, 40, 72, 0.6f);
        Activate(*scene, c.kind);
        Frame();
        // Only the trail needs the quad gone, to be seen by itself at 153 / 2 = 76. Bloom works on
        // the current picture, so its quad stays.
        if (c.kind == Kind::trail) left.SetActive(false);
        Frame();
        const std::vector<int> handles = Handles(*scene, c.kind);
        ASSERT_GT(handles.back(), 0) << Name(c.kind);
        EXPECT_EQ(scene->texSlots[handles.back()].texWidth, 128) << Name(c.kind);
        EXPECT_NEAR(Red(8, 32), c.left, kTolerance) << Name(c.kind);
        // The view covers 96 of the 128 texels. Read correctly, x = 88 shows texel 88, which is
        // black; with the whole texture stretched over the view it would show texel 117, beyond
        // the captured part.
        EXPECT_EQ(Red(88, 32), 0) << Name(c.kind) << ": only the view's part of the copy, stretched over the view";
    }
}

TEST_F(ScreenEffectsTest, LightScatteringStoresEveryFrameActiveOrNot)
{
    ASSERT_EQ(scene->NewLight(), 0);
    scene->lightSlots[0]->SetPosition(0, 0, 100);
    ASSERT_EQ(scene->NewLightScatter(), 1);
    // The effect is not activated here, yet the light straight ahead must still be stored at the
    // middle of the view.
    Frame();
    EXPECT_NEAR(scene->lightScatterSlot->lightScreenX[0], 0.5f, 0.01f);
}

TEST_F(ScreenEffectsTest, FullTableGivesNoTextureAndLeavesTheFontAlone)
{
    for (Kind kind : kKinds) {
        Reset();
        FullQuad(0.6f);
        // A copy and not a reference, so that damage to entry 0 shows up in the comparisons below.
        // An effect without a texture holds handle 0, the font's own entry, and must not write
        // through it.
        const TexSlot font = scene->texSlots[0];
        std::vector<int> taken = FillTable();
        Activate(*scene, kind);
        Frame();
        Frame();
        for (int handle : Handles(*scene, kind)) EXPECT_LE(handle, 0) << Name(kind);
        EXPECT_EQ(scene->texSlots[0].texId, font.texId) << Name(kind);
        EXPECT_EQ(scene->texSlots[0].inUse, 1) << Name(kind);
        EXPECT_EQ(scene->texSlots[0].texWidth, font.texWidth) << Name(kind);
        EXPECT_EQ(CentreRed(), kGrey) << Name(kind) << ": nothing drawn";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << Name(kind);
        // Room again: the effect takes it at its next pass.
        scene->FreeTexture(taken.back());
        // Two entries are freed because full-screen bloom needs two textures; the other kinds take
        // one and leave the second empty.
        scene->FreeTexture(taken[taken.size() - 2]);
        Frame();
        for (int handle : Handles(*scene, kind)) EXPECT_GT(handle, 0) << Name(kind);
        Delete(*scene, kind);
    }
}

TEST_F(ScreenEffectsMidView, ScriptSidesStayOnTheLadder)
{
    // Zero and negative sides rise to 64, 100 rounds up to 128, and 100000 stops at 128, the side
    // of the view.
    struct Case {
        int side, expected;
    } cases[] = {{0, 64}, {-5, 64}, {100, 128}, {100000, 128}};
    FullQuad(0.6f);
    for (Kind kind : {Kind::bloom, Kind::glow}) {
        for (const Case& c : cases) {
            Activate(*scene, kind);
            if (kind == Kind::bloom)
                scene->bloomSlot->SetParams(c.side, 4, 2);
            else
                scene->glowSlot->SetParams(c.side, 4, 2);
            Frame();
            const int handle = Handles(*scene, kind)[0];
            ASSERT_GT(handle, 0) << Name(kind) << " " << c.side;
            EXPECT_EQ(scene->texSlots[handle].texWidth, c.expected) << Name(kind) << " " << c.side;
            EXPECT_EQ(scene->texSlots[handle].texHeight, c.expected) << Name(kind) << " " << c.side;
            Delete(*scene, kind);
        }
    }
}

TEST_F(ScreenEffectsTest, HugeCopyCountsSaturateInsteadOfHanging)
{
    cObj& quad = FullQuad(0.6f);
    // Glow draws from lightmaps, so without one on the quad its huge count would have nothing to
    // repeat.
    Lightmap(quad, 51);
    Activate(*scene, Kind::bloom);
    Activate(*scene, Kind::glow);
    // Written straight to the field, so the drawing code meets the full billion. Adding that many
    // copies can only end at white, 255, and the test must finish in ordinary time.
    scene->bloomSlot->numElems = 1000000000;
    scene->glowSlot->numElems = 1000000000;
    Frame();
    EXPECT_EQ(CentreRed(), 255);
}

TEST_F(ScreenEffectsTinyView, TexturesBelowTheLadderFootAreKeptAndBloomShows)
{
    FullQuad(0.6f);
    for (Kind kind : kKinds) {
        Activate(*scene, kind);
        Frame();
        std::vector<uint32_t> names;
        for (int handle : Handles(*scene, kind)) {
            ASSERT_GT(handle, 0) << Name(kind);
            EXPECT_EQ(scene->texSlots[handle].texWidth, 64) << Name(kind);
            // The texId is kept besides the handle, since a texture rebuilt in the same table
            // entry would leave the handle unchanged.
            names.push_back(scene->texSlots[handle].texId);
        }
        Frame();
        Frame();
        std::vector<uint32_t> again;
        for (int handle : Handles(*scene, kind)) again.push_back(scene->texSlots[handle].texId);
        EXPECT_EQ(again, names) << Name(kind) << ": not rebuilt every frame";
        if (kind == Kind::bloom || kind == Kind::fullScreenBloom) {
            EXPECT_NEAR(CentreRed(), kBloomed, kTolerance) << Name(kind);
        }
        Delete(*scene, kind);
    }
}

TEST_F(ScreenEffectsTest, DeletesAndCleanUpFreeEveryEntry)
{
    FullQuad(0.6f);
    // The baseline includes what the scene holds without effects, such as the font, so the later
    // counts are compared with it and not with zero.
    const int before = TexturesInUse(*scene);
    for (Kind kind : kKinds) {
        Activate(*scene, kind);
        Frame();
        Frame();
        EXPECT_GT(TexturesInUse(*scene), before) << Name(kind);
        Delete(*scene, kind);
        EXPECT_EQ(TexturesInUse(*scene), before) << Name(kind);
    }
    for (Kind kind : {Kind::fullScreenBloom, Kind::glow, Kind::trail}) Activate(*scene, kind);
    ASSERT_EQ(scene->NewLightScatter(), 1);
    Frame();
    Frame();
    scene->CleanUp();
    EXPECT_EQ(scene->bloomSlot, nullptr);
    EXPECT_EQ(scene->glowSlot, nullptr);
    EXPECT_EQ(scene->blurSlot, nullptr);
    EXPECT_EQ(scene->lightScatterSlot, nullptr);
    EXPECT_EQ(TexturesInUse(*scene), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ScreenEffectsWithoutContext, MakeNothingAndDrawNothing)
{
    TempBundle bundle("screen-none");
    cScene scene(nullptr, nullptr, bundle.App().c_str());
    scene.viewWidth = 64;
    scene.viewHeight = 64;
    ASSERT_EQ(scene.NewBloom(), 1);
    ASSERT_EQ(scene.NewGlow(), 1);
    ASSERT_EQ(scene.NewBlur(), 1);
    ASSERT_EQ(scene.NewLightScatter(), 1);
    scene.bloomSlot->SetActive(true);
    EXPECT_FALSE(scene.bloomSlot->active) << "no extension strings without a context";
    // Set by hand after the refusal above, so that Store and Apply get past the active flag and
    // have to cope with the missing context themselves.
    scene.bloomSlot->active = true;
    scene.glowSlot->SetActive(true);
    scene.blurSlot->SetActive(true);
    scene.lightScatterSlot->SetActive(true);
    for (bool fullscreen : {false, true}) {
        scene.bloomSlot->fullscreen = fullscreen;
        // The Store calls that read the scene come before the Apply calls that draw over it. The
        // trail's Store is last, after bloom's Apply, because the trail keeps the bloomed picture.
        scene.lightScatterSlot->Store();
        scene.glowSlot->Store();
        scene.bloomSlot->Store();
        scene.blurSlot->Apply();
        scene.lightScatterSlot->Apply();
        scene.glowSlot->Apply();
        scene.bloomSlot->Apply();
        scene.blurSlot->Store();
    }
    EXPECT_EQ(scene.lightScatterSlot->fbo, 0u);
    EXPECT_EQ(scene.lightScatterSlot->program, 0u);
    EXPECT_EQ(scene.bloomSlot->bloomTex, 0);
    EXPECT_EQ(scene.bloomSlot->screenTex, 0);
    EXPECT_EQ(scene.glowSlot->glowTex, 0);
    EXPECT_EQ(scene.blurSlot->trailTex, -1);
    EXPECT_EQ(scene.triangleCount, 0);
    EXPECT_TRUE(scene.CleanUp());
}

}  // namespace
