// Glow on an offscreen view: the lightmap layers blurred and added, its texture side and the
// triangles it counts.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "effects/cGlow.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/EffectSceneTest.h"

namespace {

// A 0.2 lightmap blurred by four copies of 0.3 each way: 0.2 x 1.2 x 1.2 = 0.288.
constexpr int kGlowOfLightmap = 73;
constexpr int kTolerance = 3;

class GlowTest : public EffectSceneTest {
protected:
    explicit GlowTest(int side = 64) : EffectSceneTest("glow", side, side) {}

    cGlow& Glow()
    {
        EXPECT_EQ(scene->NewGlow(), 1);
        scene->glowSlot->SetActive(true);
        return *scene->glowSlot;
    }
};

class GlowLargeView : public GlowTest {
protected:
    GlowLargeView() : GlowTest(256) {}
};

TEST_F(GlowTest, DefaultsAndOneInstance)
{
    ASSERT_EQ(scene->NewGlow(), 1);
    const cGlow& glow = *scene->glowSlot;
    EXPECT_EQ(glow.texSize, 512);
    EXPECT_EQ(glow.numElems, 4);
    EXPECT_EQ(glow.offset, 2);
    EXPECT_FLOAT_EQ(glow.color.alpha, 0.3f);
    EXPECT_FALSE(glow.active);
    EXPECT_EQ(glow.glowTex, 0);
    scene->glowSlot->SetParams(256, 3, 2.9f);
    EXPECT_EQ(glow.offset, 2);
    EXPECT_EQ(scene->NewGlow(), 0);
    EXPECT_EQ(scene->glowSlot->texSize, 256);
}

TEST_F(GlowTest, LightmapLayersGlowAndOthersAddNothing)
{
    struct Case {
        const char* what;
        int lightmap;  // grey of the lightmap, -1 none
        cColor color;
        int gain;
    } cases[] = {
        {"uniform 0.2 lightmap", 51, {1, 1, 1, 0.3f}, kGlowOfLightmap},
        {"no lightmap", -1, {1, 1, 1, 0.3f}, 0},
        {"red, green and blue are never read", 51, {0, 0, 0, 0.3f}, kGlowOfLightmap},
        {"half the copy opacity: 0.2 x 0.6 x 0.6", 51, {1, 1, 1, 0.15f}, 18},
    };
    for (const Case& c : cases) {
        scene->CleanUp();
        cObj& obj = FullQuad(1);
        if (c.lightmap >= 0) Lightmap(obj, c.lightmap);
        Frame();
        const int without = CentreRed();
        cGlow& glow = Glow();
        glow.SetColor(c.color.red, c.color.green, c.color.blue, c.color.alpha);
        Frame();
        EXPECT_NEAR(CentreRed() - without, c.gain, kTolerance) << c.what;
    }
}

TEST_F(GlowTest, CompositeAddsTwoTriangles)
{
    FullQuad(0.5f);
    Frame();
    const int without = scene->triangleCount;
    Glow();
    Frame();
    EXPECT_EQ(scene->triangleCount, without + 2 + 2) << "the quad's two triangles again, and the composite";
}

TEST_F(GlowLargeView, TextureSideFollowsAPositiveSizeLimit)
{
    struct Case {
        int limit, side;
    } cases[] = {{256, 256}, {0, 256}, {1024, 256}, {128, 128}, {-1000, 256}, {-128, 128}};
    // The view is 256: a 512 side is fitted to it, so every side up to 256 shows as made. A negative
    // limit leaves the side at texSize; the table itself then shrinks the mipmapped texture to it.
    for (const Case& c : cases) {
        scene->DeleteGlow();
        scene->textureSizeLimit = static_cast<int16_t>(c.limit);
        cGlow& glow = Glow();
        glow.Store();
        ASSERT_GT(glow.glowTex, 0) << c.limit;
        EXPECT_EQ(scene->texSlots[glow.glowTex].texWidth, c.side) << c.limit;
        EXPECT_EQ(scene->texSlots[glow.glowTex].texHeight, c.side) << c.limit;
    }
}

}  // namespace
