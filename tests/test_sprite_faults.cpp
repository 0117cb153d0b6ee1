// Script values and stale bindings that would crash, hang or read out of bounds in particle systems,
// lens flares and the sky box, as one table: each case draws a few frames and checks what was drawn.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <climits>
#include <cmath>
#include <vector>

#include "effects/cFlare.h"
#include "effects/cParticle.h"
#include "effects/cSkybox.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/EffectFrameTest.h"

namespace {

// One page no read may touch: an array pointer into it crashes whatever draw reads it.
class UnreadablePage {
public:
    // PROT_NONE makes any access to the page fault. A failed mapping is kept as MAP_FAILED, and
    // the case that uses the page checks for it before handing the pointer to GL.
    UnreadablePage() : page(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
    ~UnreadablePage()
    {
        if (page != MAP_FAILED) munmap(page, 4096);
    }
    // A copy would unmap the same page twice.
    UnreadablePage(const UnreadablePage&) = delete;
    UnreadablePage& operator=(const UnreadablePage&) = delete;
    const void* get() const { return page; }

private:
    void* page;
};

// The fixture's parts the table's cases reach.
class SpriteFaults : public EffectFrameTest {
public:
    // The using declarations that follow make inherited members public, because the table's
    // functions are not members of the fixture and could not reach them otherwise.
    SpriteFaults() : EffectFrameTest("sprite-faults") {}
    using EffectFrameTest::AdvanceClock;
    using EffectFrameTest::CountOther;
    using EffectFrameTest::Frame;
    using EffectFrameTest::Pixel;
    using EffectFrameTest::side;
    using GLSceneTest::scene;
    using GLTest::gl;

    // Starts each case with a new scene, so its particle systems and flares are numbered from 0
    // and the checks can address them by fixed slot.
    void Fresh()
    {
        NewScene();
        StartScene();
    }

    // A free white system or flare 100 units before the camera.
    cParticle& Particles()
    {
        cParticle& p = *scene->particleSlots[scene->NewParticle()];
        p.SetTexture(white);
        p.SetPosition(0, 0, 100);
        p.SetActive(true);
        return p;
    }
    // The depth-test mode is a parameter because it decides whether objects in front can hide the
    // flare, which some cases depend on.
    cFlare& Flare(test_type mode)
    {
        cFlare& f = *scene->flareSlots[scene->NewFlare()];
        f.SetTexture(white);
        f.SetPosition(0, 0, 100);
        f.SetSize(10);
        f.SetDepthTest(mode);
        f.SetActive(true);
        return f;
    }
    // A cube of half side h at stored (0, 0, z), always taken as visible: its slot.
    int Cube(float h, float z)
    {
        const int host = scene->NewObj("none", false);
        const int slot = scene->objSlots[host]->BuildCube(h, nullptr);
        cObj& cube = *scene->objSlots[slot];
        // The sign is flipped because the parameter is the stored z: -100 calls SetPosition with
        // 100, the same depth as the particles and flares above.
        cube.SetPosition(0, 0, -z);
        cube.SetTest(false);
        // Black like the background, so the cube itself never counts as something drawn.
        cube.SetColor(0, 0, 0);
        // Bounds and visibility are worked out here because no frame has run yet that could have
        // done it.
        cube.UpdateBoundBoxes();
        cube.VisibilityTest();
        return slot;
    }
    // Moves the scene's frame time and the test clock forward before drawing, so that effects
    // depending on either one advance between frames.
    void TickFrame()
    {
        scene->frameTime += 10;
        AdvanceClock(11);
        Frame();
    }
    GLint BoundTexture()
    {
        // Starts at -1 so that a failed query is not mistaken for 0, which means no texture is
        // bound.
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        return bound;
    }

    using EffectFrameTest::white;
    UnreadablePage unreadable;
};

struct FaultCase {
    const char* what;
    // A plain function pointer, so the setup cannot capture anything. Whatever the check needs is
    // found again through the scene's slots.
    void (*setup)(SpriteFaults&);
    // Run after the frames, or null.
    void (*check)(SpriteFaults&);
    // The view keeps its background.
    bool blank;
};

const FaultCase kCases[] = {
    {"total 0 after a full pool draws nothing",
     [](SpriteFaults& t) {
         cParticle& p = t.Particles();
         // Lets births happen first, so that the total drops to 0 while particles may still be
         // alive. The live count has to follow it down.
         for (int i = 0; i < 30; ++i) t.TickFrame();
         p.SetNumbers(0);
     },
     [](SpriteFaults& t) {
         cParticle& p = *t.scene->particleSlots[0];
         EXPECT_EQ(p.liveCount, 0);
         EXPECT_EQ(p.Render(), 0);
     },
     true},
    {"total -1 and 40000 give an empty pool",
     [](SpriteFaults& t) {
         t.Particles().SetNumbers(-1);
         // The cast wraps 40000 to 40000 - 65536 = -25536, so this is a second negative total, far
         // from zero.
         t.Particles().SetNumbers(static_cast<int16_t>(40000));
     },
     [](SpriteFaults& t) {
         for (int i = 0; i < 2; ++i) EXPECT_EQ(t.scene->particleSlots[i]->particleTotal, 0);
     },
     true},
    {"life 0 keeps 1", [](SpriteFaults& t) { t.Particles().SetLife(0); },
     [](SpriteFaults& t) {
         const cParticle& p = *t.scene->particleSlots[0];
         EXPECT_EQ(p.life, 1);
         // Particles already born must respect the limit too, not just the setting.
         for (int k = 0; k < p.liveCount; ++k) EXPECT_EQ(p.particles[k].life <= 1, true);
     },
     false},
    {"a volume in (-1, 0) and huge volumes give bounded births",
     [](SpriteFaults& t) {
         t.Particles().SetVolume(-0.5f, 0, -0.9f);
         // The second system takes slot 1. It pairs an extent far beyond any integer range with
         // NaN, and the births must still have finite positions.
         t.Particles().SetVolume(1e30f, NAN, 0);
     },
     [](SpriteFaults& t) {
         EXPECT_EQ(t.scene->particleSlots[0]->volume.x, 0);
         const cParticle& huge = *t.scene->particleSlots[1];
         EXPECT_EQ(huge.volume.y, 0) << "NaN gives an empty extent";
         for (int k = 0; k < huge.liveCount; ++k) EXPECT_TRUE(std::isfinite(huge.particles[k].position.x));
     },
     false},
    {"particles on an empty object slot, out-of-range slots and missing sub-objects and vertices",
     [](SpriteFaults& t) {
         const int cube = t.Cube(10, -100);
         // Six systems with one bad binding each: an empty object slot, a vertex and a sub-object
         // that do not exist, negative indexes, and finally slot numbers written straight into the
         // field, past whatever AddEmitter does with them.
         t.Particles().AddEmitter(7, 0, 0, 0, 0, 0);
         t.Particles().AddEmitter(cube, 0, 9999, 0, 0, 0);
         t.Particles().AddEmitter(cube, 6, 0, 0, 0, 0);
         t.Particles().AddEmitter(cube, -1, -1, 0, 0, 0);
         t.Particles().objIndex = 5000;
         t.Particles().objIndex = -5;
     },
     [](SpriteFaults& t) {
         for (int i = 0; i < 6; ++i) EXPECT_EQ(t.scene->particleSlots[i]->liveCount, 0) << i;
         // The normal draw in the case on stale arrays returns 50 as well, so this value does not
         // tell whether anything was drawn; the live count does.
         EXPECT_EQ(t.scene->particleSlots[0]->Render(), 50) << "handled like a hidden object";
     },
     false},
    {"particles and flares on an object deleted after binding",
     [](SpriteFaults& t) {
         const int cube = t.Cube(10, -100);
         t.Particles().AddEmitter(cube, 0, 0, 0, 0, 0);
         cFlare& f = t.Flare(test_none);
         f.AddEmitter(cube, 0, 0, 0, 0, 0);
         f.SetReflect(1, 1, 6, false);
         // Deleted last, so both effects are already bound to the slot when it becomes empty. They
         // have to notice this while drawing.
         t.scene->DeleteObj(cube);
     },
     [](SpriteFaults& t) { EXPECT_EQ(t.scene->particleSlots[0]->liveCount, 0); }, true},
    {"flares on an empty slot and on missing vertices",
     [](SpriteFaults& t) {
         const int cube = t.Cube(10, -100);
         // Keeps the cube itself out of the picture; its slot is still occupied, so the bindings
         // below fail on the vertex or sub-object and not on the slot.
         t.scene->objSlots[cube]->SetActive(false);
         t.Flare(test_none).AddEmitter(7, 0, 0, 0, 0, 0);
         // The last case of the table uses vertices 0 to 3 of this sub-object, so 4 is the nearest
         // index beyond them.
         t.Flare(test_none).AddEmitter(cube, 0, 4, 0, 0, 0);
         t.Flare(test_none).AddEmitter(cube, 2, 32767, 0, 0, 0);
         t.Flare(test_none).objIndex = 999;
     },
     [](SpriteFaults& t) {
         for (int i = 0; i < 4; ++i) EXPECT_EQ(t.scene->flareSlots[i]->Render(), 1) << i;
         EXPECT_EQ(t.scene->triangleCount, 0);
     },
     true},
    {"texture handles outside the table or free bind no texture",
     [](SpriteFaults& t) {
         t.Particles().SetTexture(300);
         for (int handle : {-5, 200, 300}) {
             cFlare& f = t.Flare(test_none);
             // Flare has already added the white texture. Resetting the count makes the bad handle
             // the flare's first one.
             f.texCount = 0;
             f.SetTexture(handle);
             f.SetChangeSpeed(0);
         }
         cFlare& beyond = t.Flare(test_none);
         beyond.SetChangeSpeed(0);
         // Written directly, because this tests an index outside the flare's own list of textures
         // rather than a bad handle in it.
         beyond.currentTex = 5000;
     },
     [](SpriteFaults& t) {
         t.scene->PushStandardPosition();
         const GLuint whiteId = t.scene->texSlots[t.white].texId;
         // Binding a real texture first makes the check meaningful: a 0 afterwards proves that
         // Render unbound it, not that nothing was bound before. The loop below does the same for
         // each flare.
         glBindTexture(GL_TEXTURE_2D, whiteId);
         t.scene->particleSlots[0]->Render();
         EXPECT_EQ(t.BoundTexture(), 0);
         for (int i = 0; i < 4; ++i) {
             glBindTexture(GL_TEXTURE_2D, whiteId);
             t.scene->flareSlots[i]->Render();
             EXPECT_EQ(t.BoundTexture(), 0) << "flare " << i;
         }
     },
     false},
    {"sky faces past the table's end bind no texture",
     [](SpriteFaults& t) {
         t.scene->NewSkybox();
         t.scene->skyboxSlot->firstTex = 250;
         t.scene->skyboxSlot->SetActive(true);
     },
     [](SpriteFaults& t) {
         // The three frames before this ran with the handle past the end; this adds one with a
         // negative handle.
         t.scene->skyboxSlot->firstTex = -3;
         t.Frame();
         EXPECT_EQ(t.BoundTexture(), 0);
     },
     false},
    {"a far clip beyond int gives the largest sky box",
     [](SpriteFaults& t) {
         // Has to come before NewSkybox, since the box takes its size from the far clip when it is
         // created. The value still fits in a float but is far too large for an int.
         t.scene->farClip = 3e38f;
         t.scene->NewSkybox();
     },
     [](SpriteFaults& t) { EXPECT_EQ(t.scene->skyboxSlot->halfSize, INT_MAX / 2); }, true},
    {"stale normal and second-unit arrays are not read by the particle draw", [](SpriteFaults& t) { t.Particles(); },
     [](SpriteFaults& t) {
         // A failure here only leaves this function, and the table's loop goes on with the next
         // case.
         ASSERT_NE(t.unreadable.get(), MAP_FAILED);
         t.scene->PushStandardPosition();
         // States that read both arrays: a light, and a complete texture on unit 1.
         glEnable(GL_LIGHTING);
         glEnable(GL_LIGHT0);
         glEnableClientState(GL_NORMAL_ARRAY);
         glNormalPointer(GL_FLOAT, 0, t.unreadable.get());
         glActiveTexture(GL_TEXTURE1);
         glEnable(GL_TEXTURE_2D);
         glBindTexture(GL_TEXTURE_2D, t.scene->texSlots[t.white].texId);
         // The client-side unit for array pointers is selected separately from glActiveTexture.
         // Without this call the bad pointer would land on unit 0, the unit in use when Render is
         // called.
         glClientActiveTexture(GL_TEXTURE1);
         glEnableClientState(GL_TEXTURE_COORD_ARRAY);
         glTexCoordPointer(2, GL_FLOAT, 0, t.unreadable.get());
         glActiveTexture(GL_TEXTURE0);
         glClientActiveTexture(GL_TEXTURE0);
         EXPECT_EQ(t.scene->particleSlots[0]->Render(), 50);
         // Waits until the driver has finished the queued work, so a delayed read of the page
         // would crash here and not in a later case.
         glFinish();
         // The draw may switch the array off for its own use but has to restore both the enable
         // and the pointer for the code that set them.
         EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
         GLvoid* pointer = nullptr;
         glGetPointerv(GL_NORMAL_ARRAY_POINTER, &pointer);
         EXPECT_EQ(pointer, t.unreadable.get()) << "given back as it was";
         // Undone by hand because Fresh replaces only the scene. Enabled arrays that point into
         // the unreadable page would crash the next draw that reads them.
         glDisableClientState(GL_NORMAL_ARRAY);
         glClientActiveTexture(GL_TEXTURE1);
         glDisableClientState(GL_TEXTURE_COORD_ARRAY);
         glClientActiveTexture(GL_TEXTURE0);
         glActiveTexture(GL_TEXTURE1);
         glDisable(GL_TEXTURE_2D);
         glActiveTexture(GL_TEXTURE0);
         glDisable(GL_LIGHT0);
         glDisable(GL_LIGHTING);
     },
     false},
    {"a fade interval of 0 fades in one step", [](SpriteFaults& t) { t.Flare(test_occlusion).SetSpeed(0); },
     [](SpriteFaults& t) {
         // The full range is covered in one step, so the flare is completely faded in after the
         // frames that were run. An interval of 0 must not end in a division by zero.
         EXPECT_EQ(t.scene->flareSlots[0]->fadeStep, 255);
         EXPECT_EQ(t.scene->flareSlots[0]->fade[0], 255);
     },
     false},
    {"negative lens sides draw and return",
     [](SpriteFaults& t) {
         cFlare& f = t.Flare(test_none);
         // Goes through the setter, which raises -3 to 1, while the second flare gets -3 straight
         // into its field. For that one the case only requires that drawing ends, without a hang
         // or a GL error.
         f.SetReflect(1, 0, -3, true);
         t.Flare(test_none).SetReflect(1, 0, 6, false);
         t.scene->flareSlots[1]->ghostSides = -3;
     },
     [](SpriteFaults& t) { EXPECT_EQ(t.scene->flareSlots[0]->ghostSides, 1); }, false},
    {"every emitter of an unoccluded flare with ghosts shows through the object",
     [](SpriteFaults& t) {
         // Stands at half the carrier's distance and is four times as wide, so it covers the
         // emitters completely. With the depth test on, nothing would show.
         const int wall = t.Cube(40, -50);
         const int carrier = t.Cube(10, -100);
         t.scene->objSlots[carrier]->SetColor(0, 0, 0, 0);  // not drawn: only its emitters show
         cFlare& f = t.Flare(test_none);
         // Small flares and weak ghosts keep the light of one corner from spilling into the
         // neighbouring quarter and hiding a missing emitter.
         f.SetSize(3);
         f.SetReflect(0.01f, 0, 6, false);
         for (int v = 0; v < 4; ++v) f.AddEmitter(carrier, 0, v, 0, 0, 0);
         (void)wall;
     },
     [](SpriteFaults& t) {
         // The four emitters are the corners of a face of the carrier, one in each quarter of the view.
         const std::vector<uint8_t> view = t.gl->ReadPixels(0, 0, t.side, t.side, GL_BACK);
         // Rows and columns fold to 0 or 1 by integer division: with a side of 64, 2 * 31 / 64 is
         // 0 and 2 * 32 / 64 is 1. The pixel test reads the red byte of four per pixel.
         int lit[2][2] = {};
         for (int y = 0; y < t.side; ++y)
             for (int x = 0; x < t.side; ++x)
                 if (view[4 * (y * t.side + x)] > 128) ++lit[2 * y / t.side][2 * x / t.side];
         for (int q = 0; q < 4; ++q) EXPECT_GT(lit[q / 2][q % 2], 0) << "quarter " << q;
     },
     false},
};

TEST_F(SpriteFaults, NoCrashNoHangNothingDrawnWhereNothingIsAddressed)
{
    // One test runs the whole table, and a crash or hang in any case ends it, so a new case must
    // leave GL state that the following ones can work with.
    SpriteFaults& t = *this;
    for (const FaultCase& c : kCases) {
        SCOPED_TRACE(c.what);
        t.Fresh();
        c.setup(t);
        for (int i = 0; i < 3; ++i) t.TickFrame();
        if (c.blank) {
            // Comes before the check, because some checks draw again or change the scene.
            EXPECT_EQ(t.CountOther({0, 0, 0}, 0), 0) << "drawn";
        }
        if (c.check) c.check(t);
        // Asked once per case so that an error is reported under the case that caused it; reading
        // it also clears it for the next.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

}  // namespace
