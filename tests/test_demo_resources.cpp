// The shipped data files the demo scenes name: sizes, shapes and textures as the scenes expect them.
#include "tests/support/GLSceneTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

namespace fs = std::filesystem;

class DemoResources : public GLSceneTest {
protected:
    DemoResources() : GLSceneTest("demo_resources") {}
    void SetUp() override
    {
        // The data is copied before the base SetUp runs, so the files are already in the bundle
        // when the scene comes into use. Overwriting lets the copy succeed if a file of the same
        // name is there.
        fs::copy(VORASTA_RESOURCES_DIR, bundle.Data(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        GLSceneTest::SetUp();
    }

    cObj& Load(const char* name)
    {
        const int slot = scene->NewObj(name, false);
        EXPECT_GE(slot, 0);
        return *scene->objSlots[slot];
    }
};

// The member pointer picks the axis, so one loop serves x and y. Without vertices the result is
// hugely negative and fails a lower limit.
float Extent(const cSubObj& sub, float cVertex::*axis)
{
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < sub.vertexCount; ++i) {
        lo = std::min(lo, sub.vertices[i].*axis);
        hi = std::max(hi, sub.vertices[i].*axis);
    }
    return hi - lo;
}

TEST_F(DemoResources, ImagesHavePowerOfTwoSides)
{
    for (const char* name : {"Plain", "sky", "star", "smoke", "ast1", "orologio_dial", "global_env"}) {
        const int handle = scene->LoadTexture(name, GL_REPEAT, false);
        // 0 counts as failure as well, since the material fields below use it for no texture. The
        // assertion also keeps a bad handle from being used as an index.
        ASSERT_GT(handle, 0) << name;
        const int w = scene->texSlots[handle].texWidth;
        const int h = scene->texSlots[handle].texHeight;
        // A power of two has a single bit set, so clearing its lowest bit leaves 0: 64 & 63 = 0,
        // but 96 & 95 = 64.
        EXPECT_EQ(w & (w - 1), 0) << name;
        EXPECT_EQ(h & (h - 1), 0) << name;
    }
}

TEST_F(DemoResources, TheRockIsSmallAndTexturedAsItself)
{
    cObj& rock = Load("ast1");
    ASSERT_EQ(rock.subCount, 1);
    const cSubObj& sub = rock.subs[0];
    EXPECT_LE(sub.vertexCount, 200);
    for (int i = 0; i < sub.vertexCount; ++i) {
        const cVertex& p = sub.vertices[i];
        // The distance is measured from the model's origin, so the limit also catches a small rock
        // that sits off centre.
        EXPECT_LE(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 15.0f);
    }
    ASSERT_EQ(sub.materialCount, 1);
    EXPECT_GT(sub.materials[0].triCount, 0);
    EXPECT_STREQ(rock.BaseTextureName(0, 0), "ast1");
}

TEST_F(DemoResources, TheClockHasColouredMaterialsAndItsOwnDial)
{
    cObj& clock = Load("orologio");
    ASSERT_EQ(clock.subCount, 1);
    const cSubObj& sub = clock.subs[0];
    // Takes the larger of width and height; depth along z does not count.
    const float across = std::max(Extent(sub, &cVertex::x), Extent(sub, &cVertex::y));
    EXPECT_GE(across, 50.0f);
    EXPECT_LE(across, 60.0f);
    // Must be fatal, because materials 0 and 1 are indexed below.
    ASSERT_GE(sub.materialCount, 3);
    for (int m = 0; m < sub.materialCount; ++m) EXPECT_GT(sub.materials[m].triCount, 0) << "material " << m;
    EXPECT_NE(sub.materials[0].diffuse.blue, sub.materials[1].diffuse.blue);
    EXPECT_GT(sub.materials[0].texBase, 0);
    EXPECT_EQ(sub.materials[0].texEnv, 0);
    EXPECT_EQ(sub.materials[0].texLightmap, 0);
}

// A base texture with companions ("_LITE", "_ENV", "_BUMP", ...) would change how the scenes look.
TEST_F(DemoResources, ModelsLoadNoCompanionTextures)
{
    // All three features are switched on before loading. Otherwise an empty slot could just mean
    // that the search for companions was turned off.
    scene->lightmapsEnabled = scene->envMapsEnabled = scene->bumpEnabled = true;
    for (const char* name : {"cube", "floor", "ast1", "orologio"}) {
        const cObj& obj = Load(name);
        for (int s = 0; s < obj.subCount; ++s)
            for (int m = 0; m < obj.subs[s].materialCount; ++m) {
                const cMat& mat = obj.subs[s].materials[m];
                // texBase is left out, since a base texture is allowed; the other six slots must
                // stay at 0.
                for (int16_t slot :
                     {mat.texBump, mat.texBump2, mat.texNormal, mat.texSpecular, mat.texEnv, mat.texLightmap})
                    EXPECT_EQ(slot, 0) << name << " material " << m;
            }
    }
}

}  // namespace
