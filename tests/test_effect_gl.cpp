// The effects' shared plumbing: render textures on the ladder, the view quad, copies and guards.
#include "tests/support/GLSceneTest.h"

#include <gtest/gtest.h>

#include <vector>

#include "effects/EffectGL.h"
#include "engine/TexFilter.h"
#include "engine/cScene.h"

namespace {

// Starts each test with a 64 by 64 view. Tests that need another size overwrite viewWidth and
// viewHeight, which changes what the helpers compute but not the surface itself.
class EffectGLTest : public GLSceneTest {
protected:
    EffectGLTest() : GLSceneTest("effect_gl", 64, 64) {}

    // Uploads white 1 by 1 textures until GetFreeTexSlot reports a negative slot. The loop ends
    // because each upload takes one entry of the table.
    void FillTable()
    {
        std::vector<uint8_t> pixel(3, 255);
        while (scene->GetFreeTexSlot() >= 0) scene->Buffer2Texture(pixel.data(), 1, 1, GL_CLAMP, 3);
    }
};

TEST_F(EffectGLTest, LadderSideKeepsEveryValueOnTheLadder)
{
    // The ladder holds powers of two from 64 to 4096. A side between two rungs goes up, as 65
    // gives 128. Zero and negative sides give the foot, and anything above the top gives 4096.
    struct Case {
        int side, expected;
    } cases[] = {{0, 64}, {-5, 64}, {64, 64}, {65, 128}, {100, 128}, {512, 512}, {100000, 4096}};
    for (const Case& c : cases) EXPECT_EQ(effect::LadderSide(c.side), c.expected) << c.side;
}

TEST_F(EffectGLTest, ViewTextureRoundsUpAndRestoresFilterAndLimit)
{
    scene->SetTexFilter(tf_mipmap);
    // The limit is smaller than the 128 by 64 texture asked for below, and the filter is a
    // mipmapping one. The helper has to set both aside while it creates the texture and put them
    // back afterwards.
    scene->textureSizeLimit = 32;
    // Starts as true so that the later check proves the call itself wrote false.
    bool tooLarge = true;
    const int handle = effect::MakeViewTexture(*scene, 100, 40, GL_CLAMP_TO_EDGE, tooLarge);
    ASSERT_GT(handle, 0);
    EXPECT_FALSE(tooLarge);
    EXPECT_EQ(scene->texSlots[handle].texWidth, 128);
    EXPECT_EQ(scene->texSlots[handle].texHeight, 64);
    EXPECT_EQ(scene->texFilter, tf_mipmap);
    EXPECT_EQ(scene->textureSizeLimit, 32);

    // 5000 lies above the ladder's top of 4096. The call gives handle 0 and sets the flag, which
    // lets a caller tell this case from a full table.
    EXPECT_EQ(effect::MakeViewTexture(*scene, 5000, 64, GL_CLAMP_TO_EDGE, tooLarge), 0);
    EXPECT_TRUE(tooLarge);
}

TEST_F(EffectGLTest, FullTableGivesNoTextureAndEntryZeroIsNeverOwned)
{
    FillTable();
    EXPECT_EQ(effect::MakeSquareTexture(*scene, 64, GL_CLAMP), 0);
    EXPECT_FALSE(effect::Owned(*scene, 0));
    // Entry 0 holds the font, and 0 is also the value for no texture. Fitting or copying with
    // handle 0 must therefore leave that entry alone, which the unchanged GL name shows.
    const uint32_t fontId = scene->texSlots[0].texId;
    int handle = 0;
    effect::FitToView(*scene, handle);
    effect::CopyIntoTexture(*scene, 0);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(scene->texSlots[0].texId, fontId);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EffectGLTest, FitToViewRebuildsOnlyWhenTheSideChanges)
{
    int handle = effect::MakeSquareTexture(*scene, 512, GL_CLAMP);
    ASSERT_GT(handle, 0);
    // Fitting rounds down, so that the texture stays inside the view: 200 gives 128, not 256.
    // MakeViewTexture goes the other way and rounds 100 up to 128.
    scene->viewWidth = scene->viewHeight = 200;
    effect::FitToView(*scene, handle);
    EXPECT_EQ(scene->texSlots[handle].texWidth, 128);

    // Below the ladder's foot the rebuilt side is 64 again: the texture keeps its GL name.
    scene->viewWidth = scene->viewHeight = 40;
    // This call brings 128 down to 64. The next one still finds 64 larger than the view of 40, but
    // a rebuild could give nothing smaller, so it must leave the texture as it is.
    effect::FitToView(*scene, handle);
    const uint32_t id = scene->texSlots[handle].texId;
    effect::FitToView(*scene, handle);
    EXPECT_EQ(scene->texSlots[handle].texWidth, 64);
    EXPECT_EQ(scene->texSlots[handle].texId, id);
}

TEST_F(EffectGLTest, MakeOrFitGivesTheFittedSideAtOnceAndReleaseFreesIt)
{
    scene->viewWidth = scene->viewHeight = 200;
    int handle = 0;
    // Asks for 512 in a view of 200 and gets 128 straight away, with no further FitToView needed.
    ASSERT_TRUE(effect::MakeOrFit(*scene, handle, 512));
    EXPECT_EQ(scene->texSlots[handle].texWidth, 128);
    EXPECT_TRUE(effect::FitsView(*scene, handle));
    // Release overwrites handle with the value passed as its last argument, so the old number is
    // kept to check that its entry is gone.
    const int made = handle;
    effect::Release(*scene, handle, -1);
    EXPECT_EQ(handle, -1);
    EXPECT_FALSE(scene->ValidTexture(made));
    // A second release with nothing owned must be harmless. Entry 0 in particular has to survive
    // it.
    effect::Release(*scene, handle, -1);
    EXPECT_TRUE(scene->ValidTexture(0)) << "nothing owned, nothing freed";
}

TEST_F(EffectGLTest, CullingOffGivesTheFlagBack)
{
    // Both starting states are tried, because a guard that simply enabled culling at the end would
    // pass with only the first.
    for (bool culled : {true, false}) {
        if (culled)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        {
            effect::CullingOff off;
            EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        }
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, culled);
    }
}

TEST_F(EffectGLTest, ViewQuadCopiedBackFillsTheTexture)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // With depth test, texturing, culling and lighting off, the quad's pixels take the plain
    // glColor4f value, so the texels can be compared exactly.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    {
        // Lives only for the inner block, so its matrices are undone before the copy. The check on
        // GL_MATRIX_MODE at the end covers that clean-up.
        effect::ScreenMatrices screen;
        glColor4f(1, 0, 0, 1);
        effect::DrawViewQuad(1, 1, 0.5f, 0.5f);
    }
    const int handle = effect::MakeSquareTexture(*scene, 64, GL_CLAMP);
    ASSERT_GT(handle, 0);
    effect::CopyIntoTexture(*scene, handle);
    std::vector<uint8_t> texels(64 * 64 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads whichever texture is bound, so this relies on the helpers above leaving the new
    // texture bound.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    auto red = [&](int x, int y) { return texels[(y * 64 + x) * 3]; };
    // The quad covers the middle of the view but not the corner, so (32, 32) is red while (4, 4)
    // keeps the black clear colour.
    EXPECT_EQ(red(32, 32), 255);
    EXPECT_EQ(red(4, 4), 0);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(EffectGLTest, GuardsGiveBackMultisampleAndViewport)
{
    scene->multisampleEnabled = true;
    scene->stereoEnabled = true;
    glEnable(GL_MULTISAMPLE);
    // Half the width of the 64 pixel view. Inside the block the second guard must widen it to the
    // full view, and at the end of the block the 32 must return.
    glViewport(0, 0, 32, 64);
    {
        effect::MultisampleOff off(*scene);
        effect::WholeViewInStereo whole(*scene);
        EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], scene->viewWidth);
    }
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
}

}  // namespace
