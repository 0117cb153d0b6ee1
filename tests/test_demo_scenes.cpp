// The further demo scenes: what each builder puts in a fresh scene, and what the first frames show.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "effects/cFlare.h"
#include "effects/cLightScatter.h"
#include "effects/cParticle.h"
#include "engine/cLight.h"
#include "engine/util.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "platform/OffscreenContext.h"
#include "shell/GLView.h"
#include "tests/support/TempBundle.h"

namespace {

namespace fs = std::filesystem;

// Side in pixels of the offscreen window, the drawn rectangle and the square that is read back, so
// one readback is 128 * 128 * 4 = 65536 bytes.
constexpr int kSide = 128;

struct Rgb {
    int r, g, b;
};

// Allows each channel to be off by 2 so that rounding in the renderer does not matter: for an
// expected 76, the values 74 to 78 pass and 79 does not.
bool Near(const Rgb& c, int r, int g, int b)
{
    return std::abs(c.r - r) <= 2 && std::abs(c.g - g) <= 2 && std::abs(c.b - b) <= 2;
}

// A view on a fresh bundle whose data folder holds the shipped resources, or only the font.
class DemoScene : public ::testing::Test {
protected:
    // The order matters: the data folder is filled before the view is built on it, and the window
    // comes before the view because the view is constructed on it. The checks on scene come last,
    // once SelectScene and two draws have run.
    void Open(const char* sceneName, bool onlyFont = false)
    {
        for (const auto& entry : fs::directory_iterator(VORASTA_RESOURCES_DIR)) {
            const std::string stem = entry.path().stem().string();
            // Compares the stem, so the font is kept whatever its extension. Subdirectories are
            // skipped in both modes, so the copy is flat.
            if (entry.is_regular_file() && (!onlyFont || stem == "font"))
                fs::copy_file(entry.path(), bundle.Data(entry.path().filename().string()));
        }
        window = std::make_unique<OffscreenContext>(kSide, kSide);
        ASSERT_TRUE(window->IsOpen()) << window->Error();
        view = std::make_unique<GLView>(*window, bundle.App().c_str());
        ASSERT_TRUE(view->SelectScene(sceneName));
        view->DrawRect(kSide, kSide);
        view->DrawRect(kSide, kSide);
        ASSERT_NE(scene, nullptr);
    }

    // Enough ticks that pacing lets a few frames through; the last one is read from the front buffer.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) view->RenderTimer();
        // Sized and zeroed before the read, so no pixel of an earlier call can survive into the
        // checks.
        pixels.assign(kSide * kSide * 4, 0);
        glReadBuffer(GL_FRONT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }

    // Reads the last capture, so Frames must run first, and x and y must lie in 0 to 127. Rows
    // count upwards from the bottom, as glReadPixels delivers them: y = 0 is the bottom row and y
    // = kSide - 1 the top one. At(64, 64) starts at byte (64 * 128 + 64) * 4 = 33024.
    Rgb At(int x, int y) const
    {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * kSide + x) * 4];
        return {p[0], p[1], p[2]};
    }

    void TearDown() override
    {
        // The view was built on the window, so it goes first, while the window still exists.
        view.reset();
        window.reset();
    }

    // Declared first and therefore destroyed last: the folder outlives the view and the window
    // that work from it.
    TempBundle bundle{"demo_scene", "Vorasta"};
    std::unique_ptr<OffscreenContext> window;
    std::unique_ptr<GLView> view;
    std::vector<uint8_t> pixels;
};

TEST(DemoSceneNames, TheArgumentChoosesABuilderOrNone)
{
    // Names match exactly. Case and a trailing space count, and a null pointer is answered with
    // false like an unknown name.
    for (const char* name : {"cubes", "scattering", "shadowmap", "clock"}) EXPECT_TRUE(GLView::IsScene(name)) << name;
    for (const char* name : {"", "Cubes", "bullet", "clock "}) EXPECT_FALSE(GLView::IsScene(name)) << name;
    EXPECT_FALSE(GLView::IsScene(nullptr));
}

// Time handed out by FakeClock. It stands still until a test moves it, so a run of physics steps
// does not depend on how fast the machine is.
int64_t fakeNow = 100000;
int64_t FakeClock()
{
    return fakeNow;
}

TEST_F(DemoScene, ScatteringBuildsSkyLightFlareSmokeRocksWallsAndRays)
{
    Open("scattering");
    // One object at slot 0, then 64 rocks in slots 1 to 64 and 6 walls in slots 65 to 70, which
    // makes 71. The slot ranges used further down and in the next test rest on this order.
    EXPECT_EQ(scene->objCount, 1 + 64 + 6);
    EXPECT_EQ(scene->lightCount, 1);
    EXPECT_EQ(scene->flareCount, 1);
    EXPECT_EQ(scene->particleCount, 1);
    ASSERT_NE(scene->lightScatterSlot, nullptr);
    EXPECT_TRUE(scene->lightScatterSlot->active);
    EXPECT_TRUE(scene->flareSlots[0]->active);
    EXPECT_GT(scene->flareSlots[0]->textures[0], 0) << "the star texture";
    EXPECT_EQ(scene->objectMode, -2);
    EXPECT_FLOAT_EQ(scene->fovAngle, 90);
    int bodies = 0;
    // Adds a bool, so bodies counts the objects that have a rigid body: 70 of the 71.
    for (int i = 0; i < scene->objCount; ++i) bodies += scene->objSlots[i]->rigidBody != nullptr;
    EXPECT_EQ(bodies, 64 + 6);
    for (int i = 65; i < 71; ++i) EXPECT_FALSE(scene->objSlots[i]->active) << "wall " << i;
    Frames(5);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Without gravity the rocks bounce off the six static walls and stay inside the box.
TEST_F(DemoScene, ScatteringKeepsItsRocksInTheBox)
{
    Open("scattering");
    // The hook goes in before the first PhysicIdle, so that call and the 600 in the loop all work
    // from the same fake clock.
    util_SetClockHook(FakeClock);
    scene->PhysicIdle();
    for (int step = 0; step < 600; ++step) {
        // Integer division gives 16 per step, so the 600 steps cover 9600 units of fake time, not
        // 10000.
        fakeNow += 1000 / 60;
        scene->PhysicIdle();
    }
    // Taken out before the checks, because the hook is not tied to the fixture and would otherwise
    // stay in place for later tests.
    util_SetClockHook(nullptr);
    for (int i = 1; i <= 64; ++i) {
        cObj& rock = *scene->objSlots[i];
        // Called before position is read, so that the checks look at where the simulation has put
        // the rock.
        rock.PhysicGetPos();
        for (float v : {rock.position.x, rock.position.y, rock.position.z}) {
            EXPECT_LE(v, 1000.0f) << "rock " << i;
            EXPECT_GE(v, -1000.0f) << "rock " << i;
        }
    }
}

TEST_F(DemoScene, ShadowmapBuildsTwoCubesAndALightAndNoShadowMap)
{
    Open("shadowmap");
    EXPECT_EQ(scene->objCount, 2);
    EXPECT_EQ(scene->lightCount, 1);
    EXPECT_EQ(scene->shadowMapSlot, nullptr);
    EXPECT_EQ(scene->objectMode, -1);
    EXPECT_FLOAT_EQ(scene->cameraPos.z, -3000);
    EXPECT_FLOAT_EQ(scene->objSlots[0]->position.y, -2200);

    Frames(20);
    // Eight samples along the top row, where nothing may cover the background colour.
    for (int x = 0; x < kSide; x += 16) EXPECT_TRUE(Near(At(x, kSide - 1), 0, 76, 127)) << "top row, x " << x;
    // The big unlit cube below fills the bottom rows but for their far corners.
    for (int x = 16; x < kSide - 16; x += 16) EXPECT_TRUE(Near(At(x, 0), 255, 255, 255)) << "bottom row, x " << x;
    // Only asks that something other than background is drawn in the middle. Its exact colour is
    // left open.
    const Rgb centre = At(kSide / 2, kSide / 2);
    EXPECT_FALSE(Near(centre, 0, 76, 127));
}

TEST_F(DemoScene, ClockStandsInWhiteFog)
{
    Open("clock");
    EXPECT_EQ(scene->objCount, 1);
    EXPECT_EQ(scene->lightCount, 1);
    EXPECT_TRUE(scene->envMapsEnabled);
    EXPECT_FLOAT_EQ(scene->fovAngle, 20);
    const cObj& clock = *scene->objSlots[0];
    EXPECT_TRUE(clock.active);
    // Handle 0 stands for no texture, so a value above 0 shows that the environment map was
    // loaded.
    EXPECT_GT(clock.subs[0].materials[0].texEnv, 0);

    Frames(20);
    // Only the first pair names its type. The element type of the list is deduced from it, and the
    // other braces convert to it. The four corners must be white and the centre must not, so the
    // clock has to show against the fog.
    for (const auto& [x, y] : {std::pair{0, 0}, {kSide - 1, 0}, {0, kSide - 1}, {kSide - 1, kSide - 1}})
        EXPECT_TRUE(Near(At(x, y), 255, 255, 255)) << x << ", " << y;
    EXPECT_FALSE(Near(At(kSide / 2, kSide / 2), 255, 255, 255));
}

// Reuses the whole fixture and adds the scene name as parameter, so one test body runs for each
// builder.
class DemoSceneWithoutData : public DemoScene, public ::testing::WithParamInterface<const char*> {};

// Missing models give empty objects and missing textures none: the builder goes on and the frames draw.
TEST_P(DemoSceneWithoutData, BuildsOnAFolderHoldingOnlyTheFont)
{
    Open(GetParam(), true);
    EXPECT_GT(scene->objCount, 0);
    EXPECT_EQ(scene->lightCount, 1);
    Frames(5);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The same four names that IsScene accepts above. A new builder needs an entry in both lists to be
// covered.
INSTANTIATE_TEST_SUITE_P(Builders, DemoSceneWithoutData,
                         ::testing::Values("cubes", "scattering", "shadowmap", "clock"));

}  // namespace
