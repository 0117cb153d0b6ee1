// Particle systems: births, ticks and the update pass without GL, replayed from the shared generator's
// seed; the scene's particle operations; the pixels and GL state a drawn system leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effects/cParticle.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "tests/support/EffectFrameTest.h"
#include "tests/support/Geometry.h"

namespace {

// The two axes along which UpdatePosition lays each quad. With unit axes a quad reaches one unit
// to each side of its particle.
const cVertex kRight = {1, 0, 0};
const cVertex kUp = {0, 1, 0};

// A system on a scene without a context: everything but the draw.
class ParticleSim : public ::testing::Test {
protected:
    // The scene seeds the generator from the time of day: every case starts from one fixed seed instead.
    ParticleSim() : scene(std::make_unique<cScene>(nullptr, nullptr, "/opt/Demo.app")), p(scene.get())
    {
        // Runs in the constructor's body, after the scene has been built, because a seed set
        // earlier would be replaced by the scene's own.
        util_SeedRandom(1);
    }

    // The clock does not move, so a pass can give birth to particles but does not move them unless
    // a tick is already due.
    void Pass() { p.UpdatePosition(kRight, kUp); }
    void Passes(int n)
    {
        for (int i = 0; i < n; ++i) Pass();
    }
    // A pass with its tick due, as Render moves nextTick after each due frame.
    void TickPass()
    {
        // Sets the clock to the first moment at which the tick counts as due. One millisecond, or
        // whatever unit frameTime uses, less and nothing would move, as the end of the tick test
        // shows.
        scene->frameTime = p.nextTick;
        Pass();
        p.nextTick = scene->frameTime + p.speed;
    }

    // Declared before p because p is built with a pointer to the scene. Members are destroyed in
    // reverse order, so p also goes first.
    std::unique_ptr<cScene> scene;
    cParticle p;
};

TEST_F(ParticleSim, Defaults)
{
    EXPECT_FLOAT_EQ(p.size, 10);
    EXPECT_EQ(p.life, 20);
    EXPECT_EQ(p.particleTotal, 50);
    EXPECT_EQ(p.liveCount, 0);
    EXPECT_EQ(p.spawnRate, 1);
    EXPECT_EQ(p.depthTest, 1);
    EXPECT_EQ(p.blend, 1);
    EXPECT_EQ(p.dead, 1);
    EXPECT_EQ(p.texture, 0);
    EXPECT_FALSE(p.active);
    EXPECT_EQ(p.objIndex, -1);
    EXPECT_EQ(p.emitterCount, 0);
    EXPECT_EQ(p.speed, 10);
    EXPECT_EQ(p.nextTick, scene->frameTime + 10);
    EXPECT_FLOAT_EQ(p.endColor.alpha, 1);
    EXPECT_FLOAT_EQ(p.endColor.red, 0);
    const float corners[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    // Looks at the first and last entries of the default pool of 50, with eight floats each, so
    // entry 49 starts at float 392. The corners run in the same order as those in quadVertices:
    // upper left, upper right, lower right, lower left.
    for (int k : {0, 49})
        for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(p.quadTexCoords[8 * k + i], corners[i]) << k << ", " << i;
}

// A pass adds rate + 1 entries and stops at the total. With rate 3, twelve passes give 48 and the
// thirteenth adds just 2; rate 0 still adds one per pass, and rate -1 adds none.
TEST_F(ParticleSim, PoolGrowsBySpawnRatePlusOneUpToTheTotal)
{
    struct Case {
        int rate, passes, live;
    } cases[] = {{1, 1, 2}, {1, 2, 4},   {1, 24, 48}, {1, 25, 50}, {1, 26, 50},
                 {3, 1, 4}, {3, 12, 48}, {3, 13, 50}, {0, 5, 5},   {-1, 3, 0}};
    for (const Case& c : cases) {
        p.SetNumbers(50);
        // The cases share one system, so the pool is emptied by hand before each of them.
        p.liveCount = 0;
        p.SetRate(c.rate);
        Passes(c.passes);
        EXPECT_EQ(p.liveCount, c.live) << "rate " << c.rate << ", " << c.passes << " passes";
    }
}

// The draws of one birth in their order: life, three colours when random, three places, three velocities.
struct Birth {
    int life;
    cColor colour;
    cVertex position, velocity;
};

// Has to take the same number of std::rand values in the same order as a birth does. One draw too
// many or too few would shift each value after it, and in later births too.
Birth Replay(int maxLife, bool random, const cColor& start, const cVertex& at, const cVertex& volume, float radius)
{
    Birth b{};
    // The remainder runs from 0 to maxLife - 1, so a life lies between 1 and maxLife and no
    // particle is born already at 0.
    b.life = std::rand() % maxLife + 1;
    b.colour = start;
    if (random) {
        const float r = static_cast<float>(std::rand() % 101) / 100.0f;
        const float g = static_cast<float>(std::rand() % 101) / 100.0f;
        const float bl = static_cast<float>(std::rand() % 101) / 100.0f;
        b.colour = {r, g, bl, 1};
    }
    const float* E = &at.x;
    const float* V = &volume.x;
    float* P = &b.position.x;
    // Volume here is the full width of the box. Around 10 with width 5 the draw is 0 to 5, less
    // 2.5, so places run from 7.5 to 12.5 in whole steps. A width of 0 gives no offset but still
    // uses up a draw.
    for (int i = 0; i < 3; ++i)
        P[i] = static_cast<float>(std::rand() % static_cast<int>(V[i] + 1)) + E[i] - V[i] * 0.5f;
    float* W = &b.velocity.x;
    // The draw of 0 to 99 becomes -1 to 0.98 in steps of 0.02, then is scaled by the radius, so
    // the positive end is never quite reached.
    for (int i = 0; i < 3; ++i) W[i] = (static_cast<float>(std::rand() % 100) / 50.0f - 1) * radius;
    return b;
}

TEST_F(ParticleSim, BirthsReplayFromTheSeed)
{
    for (bool random : {false, true}) {
        p.SetNumbers(50);
        p.liveCount = 0;
        p.SetLife(30);
        p.SetVolume(2.5f, 1, 0);
        p.SetRadius(3);
        p.SetPosition(10, 20, -30);
        p.SetRandom(random);
        p.SetStartColor(0.5f, 0.25f, 1, 1);
        const cColor start = p.startColor;
        util_SeedRandom(1234);
        // Two passes at the default rate of 1 give four births. No tick is due, so the entries
        // still hold exactly what they were born with.
        Passes(2);
        ASSERT_EQ(p.liveCount, 4);
        // Restarts the C generator from the seed given to util_SeedRandom above. The exact
        // comparisons below hold because both lead to the same sequence.
        std::srand(1234);
        for (int k = 0; k < 4; ++k) {
            // These are the stored forms of the settings: SetPosition turns z = -30 into 30, and
            // SetVolume doubles (2.5, 1, 0) to (5, 2, 0).
            const Birth b = Replay(30, random, start, {10, 20, 30}, {5, 2, 0}, 3);
            const ParticleState& s = p.particles[k];
            EXPECT_EQ(s.life, b.life) << k;
            EXPECT_EQ(s.color.red, b.colour.red) << k;
            EXPECT_EQ(s.color.blue, b.colour.blue) << k;
            EXPECT_EQ(s.position.x, b.position.x) << k;
            EXPECT_EQ(s.position.y, b.position.y) << k;
            EXPECT_EQ(s.position.z, b.position.z) << k;
            EXPECT_EQ(s.velocity.x, b.velocity.x) << k;
            EXPECT_EQ(s.velocity.z, b.velocity.z) << k;
            // The colour moves by an equal step each tick, sized so that the end colour is reached
            // as the life runs out.
            EXPECT_FLOAT_EQ(s.colorStep.green, (p.endColor.green - b.colour.green) / static_cast<float>(b.life));
        }
    }
}

TEST_F(ParticleSim, BirthPlacesAreWholeNumbersInTheBoxAndVelocitiesStepsOfTheRadius)
{
    p.SetPosition(1, 2, 3);
    // Stored as 10, so the draw is 0 to 10 less 5: whole offsets from -5 to 5. An odd stored width
    // would put the places on halves instead.
    p.SetVolume(5, 0, 0);
    p.SetRadius(4);
    Passes(25);
    ASSERT_EQ(p.liveCount, 50);
    bool spread = false;
    for (int k = 0; k < 50; ++k) {
        const ParticleState& s = p.particles[k];
        const float dx = s.position.x - 1;
        EXPECT_EQ(dx, std::round(dx)) << k;
        EXPECT_GE(dx, -5) << k;
        EXPECT_LE(dx, 5) << k;
        EXPECT_EQ(s.position.y, 2) << k;
        EXPECT_EQ(s.position.z, -3) << k;
        spread |= s.position.x != p.particles[0].position.x;
        for (float v : {s.velocity.x, s.velocity.y, s.velocity.z}) {
            // Undoes the velocity formula to recover the number drawn: with radius 4, a velocity
            // of -4 gives 0 and 3.92 gives 99. The result has to be whole, within rounding.
            const float steps = (v / 4 + 1) * 50;
            EXPECT_NEAR(steps, std::round(steps), 1e-3) << k;
            EXPECT_GE(v, -4) << k;
            EXPECT_LE(v, 0.98f * 4 + 1e-5f) << k;
        }
    }
    // Without this, a system that put all its particles on one spot inside the box would pass the
    // range checks.
    EXPECT_TRUE(spread) << "fifty births all at one place";
}

TEST_F(ParticleSim, TicksMoveByDirectionVelocityAndDriftAndStepTheColour)
{
    p.SetNumbers(1);
    p.SetLife(1000);
    p.SetDirection(1, 0, 0);
    p.SetAcceleration(0, 1, 0);
    p.SetColor(1, 1, 1, 0, 0.5f, 0);
    p.SetPosition(4, 5, -6);
    util_SeedRandom(7);
    Pass();  // the birth; no tick is due yet
    const ParticleState& s = p.particles[0];
    const int firstLife = s.life;
    // The life is drawn from 1 to 1000. It has to outlast the thirty ticks below, or the particle
    // would be born again halfway through.
    ASSERT_GT(firstLife, 30);
    ExpectNear(s.position, {4, 5, 6}, 0, "at birth");
    for (int k = 1; k <= 30; ++k) {
        TickPass();
        const float kf = static_cast<float>(k);
        // x gains 1 per tick from the direction. The acceleration is added to the drift after the
        // move, so y gains 0, 1, 2 and so on: after three ticks that is 0 + 1 + 2 = 3, or k(k - 1)
        // / 2.
        ExpectNear(s.position, {4 + kf, 5 + kf * (kf - 1) / 2, 6}, 1e-4f, "after tick " + std::to_string(k));
        EXPECT_EQ(s.life, firstLife - k);
        EXPECT_NEAR(s.color.green, 1 - kf * 0.5f / static_cast<float>(firstLife), 1e-5f) << k;
    }
    const cVertex before = s.position;
    // One unit short of the due time: the pass still runs, but the particle has to stay where it
    // is.
    scene->frameTime = p.nextTick - 1;
    Pass();
    ExpectNear(s.position, before, 0, "a pass before the tick is due");
}

TEST_F(ParticleSim, AnEntryDrawnAtLifeZeroIsBornInTheNextPass)
{
    p.SetNumbers(1);
    // With a maximum of 1 the drawn life can only be 1, so a single tick ends it whatever the
    // seed.
    p.SetLife(1);
    p.SetDirection(1, 0, 0);
    Pass();
    ASSERT_EQ(p.particles[0].life, 1);
    TickPass();
    EXPECT_EQ(p.particles[0].life, 0);
    // The tick moved the particle to x = 1, and the quad's left edge lies one unit to its left, at
    // 0.
    EXPECT_FLOAT_EQ(p.quadVertices[0], p.particles[0].position.x - 1) << "still drawn in the pass that ended it";
    Pass();
    EXPECT_EQ(p.particles[0].life, 1);
    EXPECT_FLOAT_EQ(p.particles[0].position.x, 0) << "born again at the emitter";
}

TEST_F(ParticleSim, QuadsAndColoursFollowEachEntry)
{
    p.SetNumbers(2);
    p.SetPosition(1, 2, 0);
    p.SetStartColor(0.1f, 0.2f, 0.3f, 0.4f);
    p.UpdatePosition({2, 0, 0}, {0, 3, 0});
    // The particle is at (1, 2, 0), and each corner adds or subtracts the right axis (2) and the
    // up axis (3): x is 1 - 2 = -1 or 1 + 2 = 3, y is 2 + 3 = 5 or 2 - 3 = -1. The system's size
    // of 10 plays no part at this stage.
    const float corners[12] = {-1, 5, 0, 3, 5, 0, 3, -1, 0, -1, -1, 0};
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(p.quadVertices[12 * k + i], corners[i]) << k << ", " << i;
        for (int c = 0; c < 4; ++c) {
            // An entry has sixteen colour floats, the same four values for each of its corners.
            // Red and alpha are the first and last of the four.
            EXPECT_FLOAT_EQ(p.quadColors[16 * k + 4 * c], 0.1f);
            EXPECT_FLOAT_EQ(p.quadColors[16 * k + 4 * c + 3], 0.4f);
        }
    }
}

TEST_F(ParticleSim, StartColourRecoloursEveryEntryOnlyForParticlesThatNeverDie)
{
    Passes(25);
    std::vector<cColor> before;
    for (int k = 0; k < 50; ++k) before.push_back(p.particles[k].color);
    // Despite the name, true means that particles age and die. In that mode a new start colour
    // leaves those already in the pool alone.
    p.SetDead(true);
    p.SetStartColor(0.2f, 0.3f, 0.6f, 1);
    for (int k = 0; k < 50; ++k) EXPECT_EQ(p.particles[k].color.blue, before[k].blue) << k;

    p.SetDead(false);
    EXPECT_EQ(p.dead, 0);
    p.SetStartColor(0.2f, 0.3f, 0.6f, 1);
    for (int k = 0; k < 50; ++k) EXPECT_FLOAT_EQ(p.particles[k].color.blue, 0.6f) << k;
    const int life = p.particles[7].life;
    // Forty ticks are twice the default maximum life of 20, so an ageing entry would have died and
    // been born again by now.
    for (int i = 0; i < 40; ++i) TickPass();
    EXPECT_EQ(p.particles[7].life, life) << "no life is lost";

    // The first three values are the start colour and the last three the end colour. Alpha is not
    // among them, and the start alpha stays at 1.
    p.SetColor(0, 1, 0, 1, 0, 0);
    EXPECT_FLOAT_EQ(p.particles[3].color.green, 1);
    EXPECT_FLOAT_EQ(p.startColor.alpha, 1);
    EXPECT_FLOAT_EQ(p.endColor.red, 1);
}

TEST_F(ParticleSim, ADeployedEntryKeepsItsPlaceMotionAndColourAcrossLives)
{
    p.SetPosition(1, 2, -3);
    p.SetAcceleration(0, 0.5f, 0);
    Passes(25);
    // The offset is added to the emitter's stored place: (1, 2, 3) plus (0, 10, 0) gives (1, 12,
    // 3). The 25 passes before it have filled the pool, so entry 3 is alive.
    p.Deploy(3, 0, 10, 0);
    EXPECT_TRUE(p.deployed);
    ExpectNear(p.particles[3].position, {1, 12, 3}, 0, "deployed");
    ParticleState& s = p.particles[3];
    // Lives are at most 20 here, so the bound of 100 is not reached in a normal run; it stops the
    // loop if the life never comes to 0.
    for (int guard = 0; guard < 100 && s.life != 0; ++guard) TickPass();
    ASSERT_EQ(s.life, 0);
    // A copy, because s is a reference into the pool and the next pass changes that entry.
    const ParticleState ended = s;
    Pass();
    EXPECT_GT(s.life, 0);
    ExpectNear(s.position, ended.position, 0, "place");
    ExpectNear(s.velocity, ended.velocity, 0, "velocity");
    ExpectNear(s.drift, ended.drift, 0, "drift");
    EXPECT_EQ(s.color.red, ended.color.red);
    EXPECT_GT(s.position.y, 12) << "it moved on from where it was deployed";
}

// The two calls are opposites: Undead gives each entry a life of at least 1 at once, while Reset
// sets them all to 0, the value at which the update pass treats an entry as waiting to be born.
TEST_F(ParticleSim, UndeadAndResetRestartThePool)
{
    Passes(25);
    util_SeedRandom(99);
    p.Undead();
    for (int k = 0; k < 50; ++k) EXPECT_GE(p.particles[k].life, 1);
    EXPECT_TRUE(p.Reset());
    for (int k = 0; k < 50; ++k) EXPECT_EQ(p.particles[k].life, 0);
}

TEST_F(ParticleSim, Limits)
{
    // AddEmitter returns the new number of emitters, which makes 0 free to mean refused. Emitters
    // are stored from index 0, so the 998th is found at 997.
    for (int i = 1; i <= 998; ++i) ASSERT_EQ(p.AddEmitter(4, 0, i, 0, 0, 0), i);
    EXPECT_EQ(p.AddEmitter(5, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(p.objIndex, 4) << "a refused emitter does not move the system";
    EXPECT_EQ(p.emitters[997].vertexIndex, 998);

    // Offsets are accepted at 0 to 998, so the highest index is one more than that of the last
    // emitter.
    struct OffsetCase {
        int index;
        bool stored;
    } offsets[] = {{0, true}, {998, true}, {999, false}, {-1, false}, {100000, false}};
    for (const OffsetCase& c : offsets) EXPECT_EQ(p.SetOffset(c.index, 1, 2, 3), c.stored) << c.index;
    ExpectNear(p.emitterOffsets[998], {1, 2, 3}, 0, "offset 998");

    // Mode 0 turns the test off and 1 turns it on; other values such as 2 and -1 leave the setting
    // as it was.
    struct DepthCase {
        int from, mode, want;
    } depths[] = {{1, 2, 1}, {0, 2, 0}, {1, 0, 0}, {0, 1, 1}, {1, -1, 1}};
    for (const DepthCase& c : depths) {
        p.depthTest = c.from;
        p.SetDepthTest(c.mode);
        EXPECT_EQ(p.depthTest, c.want) << c.from << " then " << c.mode;
    }

    // The default pool has 50 entries, so 50 is the first index past its end. A refused call must
    // not set the deployed flag either.
    for (int index : {50, -1}) {
        p.Deploy(index, 1, 1, 1);
        EXPECT_FALSE(p.deployed) << index;
    }
}

TEST_F(ParticleSim, SettersStoreTheirForms)
{
    // The stored forms differ by setter: the position has its z negated, the angle is kept as
    // given, and the volume is doubled from half widths to full widths.
    p.SetPosition(1, 2, 3);
    ExpectNear(p.position, {1, 2, -3}, 0, "position");
    p.SetAngle(1, 2, 3);
    ExpectNear(p.angle, {1, 2, 3}, 0, "angle");
    p.SetVolume(1, 2, 3);
    ExpectNear(p.volume, {2, 4, 6}, 0, "volume");
    // The flag is stored inverted: true here means not in world space. The false passed to
    // SetParams below turns worldSpace back on in the same way.
    p.SetSpace(true);
    EXPECT_FALSE(p.worldSpace);
    p.SetBlend(false);
    EXPECT_EQ(p.blend, 0);
    p.SetTexture(7);
    EXPECT_EQ(p.texture, 7);
    p.SetTexture("anything");
    EXPECT_EQ(p.texture, 7) << "a name loads only while no texture is set";
    p.SetParams(10, 5, 2, 30, false, nullptr, true);
    EXPECT_EQ(p.particleTotal, 10);
    EXPECT_EQ(p.life, 5);
    EXPECT_FLOAT_EQ(p.radius, 2);
    EXPECT_EQ(p.speed, 30);
    EXPECT_TRUE(p.worldSpace);
    EXPECT_TRUE(p.randomColors);
}

// NewParticle returns the slot it used, so 0 is a valid result and not a failure. Slot 2 is handed
// out again once it has been deleted.
TEST(SceneParticles, NewBindsDeleteRecountsCleanUpEmpties)
{
    cScene scene(nullptr, nullptr, "/opt/Demo.app");
    EXPECT_EQ(scene.NewParticle(), 0);
    EXPECT_EQ(scene.NewParticle(5), 1);
    EXPECT_EQ(scene.NewParticle(-1), 2);
    EXPECT_EQ(scene.particleSlots[0]->objIndex, -1);
    EXPECT_EQ(scene.particleSlots[1]->objIndex, 5);
    EXPECT_EQ(scene.particleCount, 3);
    EXPECT_FALSE(scene.particleSlots[1]->active);
    EXPECT_EQ(scene.DeleteParticle(2), 1);
    EXPECT_EQ(scene.particleCount, 2);
    // Indices outside the table also return 1, so the result does not tell whether anything was
    // deleted; particleCount does.
    EXPECT_EQ(scene.DeleteParticle(-1), 1);
    EXPECT_EQ(scene.DeleteParticle(999), 1);
    EXPECT_EQ(scene.NewParticle(), 2);
    EXPECT_TRUE(scene.CleanUp());
    EXPECT_EQ(scene.particleCount, 0);
    for (cParticle* slot : scene.particleSlots) EXPECT_EQ(slot, nullptr);
}

// --- Drawn systems ---------------------------------------------------------------------------------

class ParticleGL : public EffectFrameTest {
protected:
    ParticleGL() : EffectFrameTest("particles") {}

    // A free white system 100 units before the camera, one quad drawn per particle.
    cParticle& System(int total = 50)
    {
        // The scene owns the system. The reference handed back is good until the scene deletes it,
        // so tests that call CleanUp ask for a new one each time.
        const int slot = scene->NewParticle();
        cParticle& p = *scene->particleSlots[slot];
        p.SetNumbers(static_cast<int16_t>(total));
        p.SetTexture(white);
        // Stored as z = -100, in front of a camera that looks along negative z.
        p.SetPosition(0, 0, 100);
        p.SetColor(1, 1, 1, 1, 1, 1);
        p.SetSize(2);
        p.SetActive(true);
        return p;
    }

    // Frames with a tick due in each.
    void TickFrames(int n, Rgb background = {0, 0, 0})
    {
        for (int i = 0; i < n; ++i) {
            // Ten equals the default speed, the wait between ticks. A test that raised the speed
            // value would no longer get a tick in each frame.
            scene->frameTime += 10;
            Frame(background);
        }
    }

    // The rightmost lit column of the middle row, -1 when none is lit.
    int RightmostLit()
    {
        // One row of four-byte pixels; the first byte of each is compared with 40, so faint edges
        // do not count as lit. It relies on a dark background.
        const std::vector<uint8_t> row = gl->ReadPixels(0, side / 2, side, 1, GL_BACK);
        int last = -1;
        for (int x = 0; x < side; ++x)
            if (row[4 * x] > 40) last = x;
        return last;
    }
};

TEST_F(ParticleGL, AWhiteSystemLightsThePixelsBeforeTheCamera)
{
    System();
    Frame();
    EXPECT_TRUE(Near(Centre(), {255, 255, 255}));
    EXPECT_TRUE(Near(Pixel(2, 2), {0, 0, 0}));
    // Each particle is two triangles. The first frame has two particles and the second four, so
    // the count goes from 4 to 8; it is taken afresh for each frame and not added up.
    EXPECT_EQ(scene->triangleCount, 2 * 2);
    Frame();
    EXPECT_EQ(scene->triangleCount, 2 * 4);
}

// Particles start at x = -50 and move 5 per tick for at most 10 ticks, so the longest-lived end at
// 0, the middle of the picture. With ageing off they keep going, and thirty more ticks carry them
// another 150 units.
TEST_F(ParticleGL, AgeingParticlesStayWithinTheirLifeAndImmortalOnesTravelOn)
{
    cParticle& p = System();
    p.SetPosition(-50, 0, 100);
    p.SetDirection(5, 0, 0);
    p.SetLife(10);
    const int centre = side / 2;
    int reach = -1;
    for (int i = 0; i < 60; ++i) {
        TickFrames(1);
        reach = std::max(reach, RightmostLit());
        for (int k = 0; k < p.liveCount; ++k) ASSERT_LE(p.particles[k].position.x, 0.0f) << "frame " << i;
    }
    EXPECT_GT(reach, centre - 6) << "they travel";
    // The two columns past the centre leave room for half a quad's width, since the limit applies
    // to the particle's own position.
    EXPECT_LE(reach, centre + 2) << "no particle passes 50 units";

    p.SetDead(false);
    reach = -1;
    for (int i = 0; i < 30; ++i) {
        TickFrames(1);
        reach = std::max(reach, RightmostLit());
    }
    EXPECT_GT(reach, centre + 10);
}

TEST_F(ParticleGL, AdditiveAgainstAlphaBlending)
{
    struct Case {
        bool additive;
        int expected;
    } cases[] = {{true, 102 + 128}, {false, 128 + 51}};
    for (const Case& c : cases) {
        // Removes the system of the case before, which would otherwise be drawn into the same
        // pixel.
        scene->CleanUp();
        // A single particle, because two quads on the same spot would blend twice and spoil the
        // expected sums.
        cParticle& p = System(1);
        p.SetStartColor(1, 1, 1, 0.5f);
        p.SetBlend(c.additive);
        Frame({102, 102, 102});
        EXPECT_TRUE(Near(Centre(), {c.expected, c.expected, c.expected})) << (c.additive ? "additive" : "alpha");
    }
}

TEST_F(ParticleGL, AFreeEmitterBehindTheCameraWithoutDepthTestIsSkipped)
{
    cParticle& p = System();
    p.SetPosition(0, 0, -100);
    p.SetDepthTest(0);
    TickFrames(3);
    EXPECT_EQ(p.liveCount, 0);
    const int64_t due = p.nextTick;
    // A culled system returns 0, gives birth to nothing and leaves nextTick alone, so its tick
    // stays due until it is drawn again.
    EXPECT_EQ(p.Render(), 0);
    EXPECT_EQ(p.nextTick, due);
    EXPECT_EQ(CountOther({0, 0, 0}), 0);

    p.SetDepthTest(1);
    TickFrames(1);
    EXPECT_EQ(p.liveCount, 2) << "with the depth test it is never culled";
    EXPECT_EQ(CountOther({0, 0, 0}), 0) << "and nothing behind the eye shows";
}

// Sets up the state that the effects pass expects, draws directly and reads the state back. All
// four mixes of blending and depth test are tried because each makes Render change different
// settings, and the same state has to be left after each.
TEST_F(ParticleGL, RenderLeavesTheEffectsPassState)
{
    struct Case {
        bool additive;
        int depthTest;
    } cases[] = {{true, 1}, {false, 1}, {true, 0}, {false, 0}};
    for (const Case& c : cases) {
        scene->CleanUp();
        cParticle& p = System();
        p.SetBlend(c.additive);
        p.SetDepthTest(c.depthTest);
        Frame();
        scene->PushStandardPosition();
        glEnableClientState(GL_NORMAL_ARRAY);
        glDepthMask(GL_FALSE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        // Compared with the depth after the draw: an unmatched push in Render would use up the
        // matrix stack a little more with each system drawn.
        GLint depthBefore = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
        EXPECT_EQ(p.Render(), 50);
        GLint src = 0, dst = 0, depth = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        GLboolean mask = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(src, GL_SRC_ALPHA);
        EXPECT_EQ(dst, GL_ONE);
        EXPECT_EQ(mask, GL_FALSE);
        // Holds for the cases that switch the depth test off as well, so what is drawn next does
        // not inherit that setting.
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY)) << "the object pass's arrays are given back";
        EXPECT_EQ(depth, depthBefore);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

class ParticleOnObject : public ParticleGL {
protected:
    // A cube of half side 10 at stored (0, 0, -100) whose four front vertices are emitters.
    cParticle& OnCube(int emitters)
    {
        const int host = scene->NewObj("none", false);
        // BuildCube is called on an existing object and returns the slot of a new one, which is
        // why a host is made first. The slot number is kept for the tests that change or read the
        // cube.
        cubeSlot = scene->objSlots[host]->BuildCube(10, nullptr);
        cObj& cube = *scene->objSlots[cubeSlot];
        cube.SetPosition(0, 0, 100);
        cube.SetTest(false);
        cube.UpdateBoundBoxes();
        cube.VisibilityTest();
        cParticle& p = System();
        // The expected result v + 1 is the number of emitters so far. The third argument is the
        // vertex the emitter sits on.
        for (int v = 0; v < emitters; ++v) EXPECT_EQ(p.AddEmitter(cubeSlot, 0, v, 0, 0, 0), v + 1);
        return p;
    }

    int cubeSlot = -1;
};

TEST_F(ParticleOnObject, EachEmitterDrawsTheWholeLivePool)
{
    cParticle& p = OnCube(3);
    scene->PushStandardPosition();
    scene->triangleCount = 0;
    // The result is the size of the pool, 50, and not the six particles that are alive by then.
    EXPECT_EQ(p.Render(), 50);
    EXPECT_EQ(p.liveCount, 6) << "every emitter's pass grows the shared pool";
    // The emitters share one pool, and each one's pass adds two particles before it draws: 2, then
    // 4, then 6 particles, at two triangles each, make 4 + 8 + 12 = 24.
    EXPECT_EQ(scene->triangleCount, 2 * 2 + 2 * 4 + 2 * 6);
}

// Unlike the culled free emitter, which returns 0 and keeps its tick, a system on an inactive
// object returns its pool size and moves nextTick on. When the object is active again, there is no
// overdue tick left from the pause.
TEST_F(ParticleOnObject, AnInactiveObjectDrawsNothingButTheTickMovesOn)
{
    cParticle& p = OnCube(2);
    scene->objSlots[cubeSlot]->SetActive(false);
    scene->frameTime = p.nextTick;
    scene->PushStandardPosition();
    scene->triangleCount = 0;
    EXPECT_EQ(p.Render(), 50);
    EXPECT_EQ(p.liveCount, 0);
    EXPECT_EQ(scene->triangleCount, 0);
    EXPECT_EQ(p.nextTick, scene->frameTime + p.speed);
}

TEST_F(ParticleOnObject, WorldSpacePlacesParticlesByTheObjectsMatrix)
{
    cParticle& p = OnCube(1);
    // False selects world space, since the setter inverts its argument.
    p.SetSpace(false);
    scene->PushStandardPosition();
    p.Render();
    const cVertex& v = scene->objSlots[cubeSlot]->subs[0].vertices[0];
    // Render writes the emitter's place into p.position. The cube is stored at (0, 0, -100) and is
    // not turned, so its matrix just takes 100 from the vertex's z.
    ExpectNear(p.position, {v.x, v.y, v.z - 100}, 1e-3f, "the emitter in world coordinates");
    ExpectNear(p.particles[0].position, p.position, 0, "born at the emitter");
}

}  // namespace
