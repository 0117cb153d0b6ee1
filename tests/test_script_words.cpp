// The effect and animator words of scripts: per command code a table of statements run through a real
// script and drain, each with the field or call it must leave; unknown words, missing elements, the
// sky box's texture names and copy counts beyond what the screen effects' passes draw.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <initializer_list>
#include <string>

#include "effects/cBloom.h"
#include "effects/cBlur.h"
#include "effects/cCSG.h"
#include "effects/cDeform.h"
#include "effects/cFlare.h"
#include "effects/cFluide.h"
#include "effects/cGlow.h"
#include "effects/cKeyFramer.h"
#include "effects/cParticle.h"
#include "effects/cRad.h"
#include "effects/cShadow.h"
#include "effects/cSkybox.h"
#include "effects/cTexGfx.h"
#include "effects/cWater.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "parser/cParser.h"
#include "tests/support/Meshes.h"
#include "tests/support/ScriptSceneTest.h"
#include "tests/support/XzGrid.h"

namespace {

// Vertices along one side of the test grids, so a grid has 4 * 4 = 16 vertices and 3 * 3 = 9 cells
// of two triangles each. Vertex (row, column) is at row * kGridSide + column, which the fluid
// checks and ExpectSortedGrid rely on.
constexpr int kGridSide = 4;

// One statement list: it makes element 0 of its kind with new and sends words to it; check reads what
// they left. prepare, when given, sets the scene up before the script runs.
template <class T>
struct WordCase {
    // Also used as the SCOPED_TRACE text, so a failing row is identified by its own script; two
    // rows with the same script could not be told apart in the output.
    const char* script;
    // A plain function pointer, so the lambdas in the tables cannot capture anything: a check sees
    // just the element and the scene it is handed, plus static helpers such as Var.
    void (*check)(const T& element, const cScene& scene);
    // Rows that leave this out get null, and RunWords tests for that before the call. It exists
    // for words whose effect would not show on the untouched scene, such as a sort or a reset.
    void (*prepare)(cScene& scene) = nullptr;
};

// Where a kind's element 0 lives and how it is deleted again before the next case.
template <class T>
struct Kind {
    // Called after the script has run, because the script itself fills the slot. RunWords treats a
    // null result as a failed new and does not call the check.
    T* (*element)(cScene& scene);
    // RunWords calls this before the first row too, when no element exists yet, so it has to
    // accept an empty slot.
    void (*remove)(cScene& scene);
};

// The kinds kept in tables are read and deleted at index 0, so every row must create exactly the
// element that lands there. The sky box, the radiosity baker, the bloom, the blur and the glow
// have a single slot in the scene and need no index.
const Kind<cTexGfx> kTexGfx{[](cScene& s) { return s.texGfxSlots[0]; }, [](cScene& s) { s.DeleteTexGfx(0); }};
const Kind<cWater> kWater{[](cScene& s) { return s.waterSlots[0]; }, [](cScene& s) { s.DeleteWater(0); }};
const Kind<cFluide> kFluide{[](cScene& s) { return s.fluidSlots[0]; }, [](cScene& s) { s.DeleteFluide(0); }};
const Kind<cParticle> kParticle{[](cScene& s) { return s.particleSlots[0]; }, [](cScene& s) { s.DeleteParticle(0); }};
const Kind<cFlare> kFlare{[](cScene& s) { return s.flareSlots[0]; }, [](cScene& s) { s.DeleteFlare(0); }};
const Kind<cSkybox> kSkybox{[](cScene& s) { return s.skyboxSlot; }, [](cScene& s) { s.DeleteSkybox(); }};
const Kind<cKeyFramer> kFramer{[](cScene& s) { return s.keyFramerSlots[0]; }, [](cScene& s) { s.DeleteKeyframer(0); }};
const Kind<cDeform> kDeform{[](cScene& s) { return s.deformSlots[0]; }, [](cScene& s) { s.DeleteDeform(0); }};
const Kind<cRad> kRad{[](cScene& s) { return s.radSlot; }, [](cScene& s) { s.DeleteRad(); }};
const Kind<cShadow> kShadow{[](cScene& s) { return s.shadowSlots[0]; }, [](cScene& s) { s.DeleteShadow(0); }};
const Kind<cCSG> kCSG{[](cScene& s) { return s.csgSlots[0]; }, [](cScene& s) { s.DeleteCSG(0); }};
const Kind<cBloom> kBloom{[](cScene& s) { return s.bloomSlot; }, [](cScene& s) { s.DeleteBloom(); }};
const Kind<cBlur> kBlur{[](cScene& s) { return s.blurSlot; }, [](cScene& s) { s.DeleteBlur(); }};
const Kind<cGlow> kGlow{[](cScene& s) { return s.glowSlot; }, [](cScene& s) { s.DeleteGlow(); }};

// EXPECT rather than ASSERT, so one run reports each component that differs. The arguments are the
// stored values, not the script's: where a word changes a sign or a scale on the way, the caller
// passes the changed number.
void ExpectVertex(const cVertex& got, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(got.x, x);
    EXPECT_FLOAT_EQ(got.y, y);
    EXPECT_FLOAT_EQ(got.z, z);
}

// Words that take three numbers still fill all four channels; their rows pass the expected alpha,
// 1, explicitly.
void ExpectColor(const cColor& got, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(got.red, r);
    EXPECT_FLOAT_EQ(got.green, g);
    EXPECT_FLOAT_EQ(got.blue, b);
    EXPECT_FLOAT_EQ(got.alpha, a);
}

const cMat& GridMaterial(const cScene& s, int slot = 0)
{
    // Neither the slot nor the first submesh and material are checked, so the slot must hold an
    // object. Despite the name it also serves the boxes: the shadow test reads slot 3 through it.
    return s.objSlots[slot]->subs[0].materials[0];
}

// Every triangle of the grid's material collapsed onto vertex 0, so that a sort shows.
void ScrambleGrid(cScene& s)
{
    // The reference is const, but triangles is a pointer member, so the indices it points to can
    // still be written.
    const cMat& mat = GridMaterial(s);
    // triCount counts triangles and the array holds three indices for each, hence the factor of 3.
    // With all indices 0, no triangle after the first few can match the sorted order by chance, so
    // ExpectSortedGrid passes only if the word rebuilt them.
    for (int i = 0; i < 3 * mat.triCount; ++i) mat.triangles[i] = 0;
}

// The first two triangles of a sorted grid: cell 0's pair.
void ExpectSortedGrid(const cScene& s)
{
    const uint16_t* t = GridMaterial(s).triangles;
    const int n = kGridSide;
    // With n = 4 this is 0, 1, 5 and 0, 5, 4: both triangles start at the cell's first corner and
    // share the diagonal from vertex 0 to vertex 5.
    const int want[6] = {0, 1, n + 1, 0, n + 1, n};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t[i], want[i]) << "index " << i;
    // The far end is checked too, so a sort that stops early fails. Nine cells give 18 triangles,
    // and the last one starts at index 3 * 17 = 51. The last cell is row 2, column 2, so its first
    // corner is vertex 2 * 4 + 2 = 10, which is 16 - 4 - 2.
    EXPECT_EQ(t[3 * (GridMaterial(s).triCount - 1)], n * n - n - 2) << "the last cell's second triangle";
}

// Two lit 4 x 4 grids in slots 0 and 1, unit boxes in slots 2 to 5 and one light; the scene is stopped,
// so that ticks only drain the script and nothing moves the elements between their words and the checks.
class ScriptWords : public ScriptSceneTest {
protected:
    ScriptWords() : ScriptSceneTest("scriptwords") {}

    void SetUp() override
    {
        ScriptSceneTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this test the
        // next line would use a scene that may not have been made.
        if (HasFatalFailure()) return;
        scene->Stop();
        for (int i = 0; i < 2; ++i) {
            // The slot numbers are asserted because the scripts name objects by literal index. Two
            // grids are needed so that a defobj word can move a water or a fluid from object 0 to
            // another grid.
            ASSERT_EQ(MakeXzGrid(*scene, {kGridSide}), i);
            // The radiosity test's calc row depends on this: it expects the lit grid in slot 0 to
            // come out with a lightmap.
            scene->objSlots[i]->SetLight(true);
        }
        // Boxes bring the scene to six objects, the number the radiosity checks loop over. They
        // are the operands and targets of the shadow, CSG and deformer rows; adding or removing
        // one here changes those tests.
        for (int i = 2; i < 6; ++i) ASSERT_EQ(AddBox(*scene, {-1, -1, -1}, {1, 1, 1}, {1, 1, 1, 1}), i);
        ASSERT_EQ(scene->NewLight(), 0);
    }

    template <class T>
    void RunWords(const Kind<T>& kind, std::initializer_list<WordCase<T>> cases)
    {
        // Each row goes through remove, prepare, script, lookup and check, in that order. Only the
        // element is recreated between rows: the scene and its objects are shared by the whole
        // table, so what a row does to a mesh or an object field can still be there for the next.
        // A failed ASSERT here leaves the function and skips the remaining rows, while a failed
        // EXPECT inside a check lets the table go on.
        for (const WordCase<T>& c : cases) {
            SCOPED_TRACE(c.script);
            // Deleting first frees the slot, so the script's new lands at index 0 again and starts
            // from default fields instead of the previous row's values.
            kind.remove(*scene);
            // Runs after the old element is gone and before the new one exists, so the state it
            // sets up is what the script finds.
            if (c.prepare) c.prepare(*scene);
            ASSERT_TRUE(Run(c.script));
            const T* element = kind.element(*scene);
            // Guards the dereference below; it fails when new put the element in another slot or
            // made none.
            ASSERT_NE(element, nullptr);
            c.check(*element, *scene);
        }
    }
};

TEST_F(ScriptWords, TextureAnimators)
{
    // Rows that expect a flag to be off switch it on first, since off is also the default and the
    // check would otherwise prove nothing. The word \"inactive\" contains \"active\" and is taken
    // as that word, so \"inactive 1\" switches the animator on.
    RunWords<cTexGfx>(kTexGfx, {
                                   {"t = new cTexgfx(3);",
                                    [](const cTexGfx& t, const cScene&) {
                                        // The script variable receives the element's table index,
                                        // which is why the later statements can address the
                                        // element as t.
                                        EXPECT_EQ(Var("t"), 0);
                                        EXPECT_EQ(t.objIndex, 3);
                                        EXPECT_FALSE(t.active);
                                    }},
                                   {"t = new cTexgfx; texgfx t active 1; texgfx t active 0.5;",
                                    [](const cTexGfx& t, const cScene&) { EXPECT_FALSE(t.active) << "int(0.5) is 0"; }},
                                   {"t = new cTexgfx; texgfx t inactive 1;",
                                    [](const cTexGfx& t, const cScene&) { EXPECT_TRUE(t.active); }},
                                   {"t = new cTexgfx; texgfx t defobj (2.9, 0, 1);",
                                    [](const cTexGfx& t, const cScene&) {
                                        // Fractions are cut off, not rounded: 2.9 selects object
                                        // 2.
                                        EXPECT_EQ(t.objIndex, 2);
                                        EXPECT_EQ(t.subIndex, 0);
                                        EXPECT_EQ(t.matIndex, 1);
                                    }},
                                   {"t = new cTexgfx; texgfx t shift (0.25, -0.5, 65546);",
                                    [](const cTexGfx& t, const cScene&) {
                                        EXPECT_FLOAT_EQ(t.shiftU, 0.25f);
                                        EXPECT_FLOAT_EQ(t.shiftV, -0.5f);
                                        // 65546 is 65536 + 10, so keeping the low 16 bits leaves
                                        // 10. The script does not report the overflow.
                                        EXPECT_EQ(t.shiftMs, 10) << "short(65546) wraps to 10";
                                        EXPECT_TRUE(t.shiftOn);
                                    }},
                                   {"t = new cTexgfx; texgfx t size (5, 6);",
                                    [](const cTexGfx& t, const cScene&) {
                                        // The size word is accepted without an error, and the two
                                        // fields checked here keep their defaults.
                                        EXPECT_EQ(t.texCount, 0);
                                        EXPECT_FALSE(t.shiftOn);
                                    }},
                                   {"t = new cTexgfx; texgfx t addtex (4.7); texgfx t addtex (9);",
                                    [](const cTexGfx& t, const cScene&) {
                                        // ASSERT, because the two entries below are only
                                        // meaningful once both textures have been appended. They
                                        // keep the order of the statements, and 4.7 is cut to 4.
                                        ASSERT_EQ(t.texCount, 2);
                                        EXPECT_EQ(t.textures[0], 4);
                                        EXPECT_EQ(t.textures[1], 9);
                                    }},
                                   {"t = new cTexgfx; texgfx t change (250);",
                                    [](const cTexGfx& t, const cScene&) { EXPECT_EQ(t.changeSpeed, 250); }},
                                   {"t = new cTexgfx; texgfx t position (1, 2, 3); texgfx t angle (10, 20, 30);",
                                    [](const cTexGfx& t, const cScene&) {
                                        // The position's z is stored as written here, unlike the
                                        // position words of particles and flares, which negate it.
                                        // The row runs both words before it looks at the flag, so
                                        // it does not show which of them enabled the reflection.
                                        EXPECT_FLOAT_EQ(t.reflectPosition.z, 3);
                                        EXPECT_FLOAT_EQ(t.reflectAngle.y, 20);
                                        EXPECT_TRUE(t.reflectEnabled);
                                    }},
                                   {"t = new cTexgfx; texgfx t reflect (20, 99, 45);",
                                    [](const cTexGfx& t, const cScene&) {
                                        EXPECT_EQ(t.reflectMs, 20);
                                        EXPECT_EQ(t.reflectFov, 45) << "the middle value is not used";
                                    }},
                                   {"t = new cTexgfx; texgfx t target (1003.9);",
                                    [](const cTexGfx& t, const cScene&) { EXPECT_EQ(t.target, 1003); }},
                               });
}

TEST_F(ScriptWords, Water)
{
    // Water shares the texture animators' reading of active: the number is cut to an integer
    // first, so 0.5 means off. The last row passes ScrambleGrid as its prepare step and checks the
    // grid's triangles instead of the water.
    RunWords<cWater>(
        kWater,
        {
            {"w = new cWater(0);",
             [](const cWater& w, const cScene&) {
                 EXPECT_EQ(Var("w"), 0);
                 // The constructor argument alone binds the object and takes its grid size; no
                 // defobj word is needed before the water can be used.
                 EXPECT_TRUE(w.objectSet);
                 EXPECT_EQ(w.objIndex, 0);
                 EXPECT_EQ(w.gridSize, kGridSide);
                 EXPECT_FALSE(w.active);
             }},
            {"w = new cWater(0); water w inactive 1;", [](const cWater& w, const cScene&) { EXPECT_TRUE(w.active); }},
            {"w = new cWater(0); water w active 1; water w active 0.5;",
             [](const cWater& w, const cScene&) { EXPECT_FALSE(w.active) << "int(0.5) is 0"; }},
            {"w = new cWater(0); water w defobj (1.9, 0);",
             [](const cWater& w, const cScene&) {
                 // Object 1 is the second grid, so the new target is a mesh of the same kind as
                 // the one the water was made with.
                 EXPECT_EQ(w.objIndex, 1);
                 EXPECT_EQ(w.subIndex, 0);
             }},
            {"w = new cWater(0); water w speed (50, 1000);",
             [](const cWater& w, const cScene&) {
                 EXPECT_EQ(w.tickMs, 50);
                 EXPECT_EQ(w.impulseMs, 1000);
                 // Comparing the two deadlines with each other keeps the clock out of the test:
                 // 1000 - 50 = 950 holds whatever the frame time was, provided both were set from
                 // the same one.
                 EXPECT_EQ(w.nextImpulse - w.nextTick, 950) << "both timers restarted from one frame time";
             }},
            {"w = new cWater(0); water w wave (65537.9, 0.25, 0.5);",
             [](const cWater& w, const cScene&) {
                 // The fraction goes first and then the upper bits: 65537.9 becomes 65537, and
                 // 65537 - 65536 = 1.
                 EXPECT_EQ(w.impulseType, 1) << "short(65537) wraps to 1";
                 EXPECT_FLOAT_EQ(w.impulseHeight, 0.25f);
                 EXPECT_FLOAT_EQ(w.springK, 0.5f);
             }},
            {"w = new cWater(0); water w coord (2.9, -3.9);",
             [](const cWater& w, const cScene&) {
                 EXPECT_EQ(w.impulseX, 2);
                 EXPECT_EQ(w.impulseY, -3) << "truncated toward zero";
             }},
            {"w = new cWater(0); water w sorttriangles;", [](const cWater&, const cScene& s) { ExpectSortedGrid(s); },
             ScrambleGrid},
        });
}

TEST_F(ScriptWords, Fluid)
{
    // Unlike water, a fluid compares the number of its active word with 0 before any cut to an
    // integer, so 0.5 switches it on. Changing one kind to match the other would alter how
    // existing scripts run.
    RunWords<cFluide>(kFluide,
                      {
                          {"f = new cFluide(0);",
                           [](const cFluide& f, const cScene&) {
                               EXPECT_EQ(Var("f"), 0);
                               EXPECT_TRUE(f.objectSet);
                               EXPECT_EQ(f.objIndex, 0);
                               EXPECT_EQ(f.gridSize, kGridSide);
                               EXPECT_FALSE(f.active);
                           }},
                          {"f = new cFluide(0); fluide f active 0.5;",
                           [](const cFluide& f, const cScene&) { EXPECT_TRUE(f.active) << "0.5 differs from 0"; }},
                          {"f = new cFluide; fluide f defobj (1, 0);",
                           [](const cFluide& f, const cScene&) {
                               // This fluid is made without an object, so the flag shows that
                               // defobj does the binding that the constructor does in the other
                               // rows.
                               EXPECT_TRUE(f.objectSet);
                               EXPECT_EQ(f.objIndex, 1);
                           }},
                          {"f = new cFluide(0); fluide f speed 40.9;",
                           [](const cFluide& f, const cScene&) { EXPECT_EQ(f.speed, 40); }},
                          {"f = new cFluide(0); fluide f duration 300;",
                           [](const cFluide& f, const cScene&) {
                               EXPECT_EQ(f.duration, 300);
                               // Setting a duration also switches the impulses on; there is no
                               // separate word for that in this table.
                               EXPECT_TRUE(f.impulsesOn);
                           }},
                          {"f = new cFluide(0); fluide f wavetime 0.25;",
                           [](const cFluide& f, const cScene&) { EXPECT_FLOAT_EQ(f.waveTime, 0.25f); }},
                          {"f = new cFluide(0); fluide f waveweight 0.001;",
                           [](const cFluide& f, const cScene&) { EXPECT_FLOAT_EQ(f.waveWeight, 0.001f); }},
                          {"f = new cFluide(0); fluide f addimpulse (1.9, 2.9, 0.5, 3);",
                           [](const cFluide& f, const cScene&) {
                               // The first argument is the row and the second the column, both cut
                               // to integers: (1.9, 2.9) gives 1 * 4 + 2 = cell 6. Swapping them
                               // would give cell 9 and fail.
                               const FluidCell& cell = f.cells[1 * kGridSide + 2];
                               EXPECT_TRUE(cell.impulse);
                               EXPECT_FLOAT_EQ(cell.amplitude, 0.5f);
                               EXPECT_FLOAT_EQ(cell.frequency, 3);
                           }},
                          {"f = new cFluide(0); fluide f addperturb (2.9, 1, 0.75);",
                           [](const cFluide&, const cScene& s) {
                               // The perturbation is looked for in the object's mesh, not in the
                               // fluid's cells. (2.9, 1) is row 2, column 1, so vertex 2 * 4 + 1 =
                               // 9 gets the height 0.75.
                               EXPECT_FLOAT_EQ(s.objSlots[0]->subs[0].vertices[2 * kGridSide + 1].y, 0.75f);
                           }},
                          {"f = new cFluide(0); fluide f sortfaces;",
                           [](const cFluide&, const cScene& s) { ExpectSortedGrid(s); }, ScrambleGrid},
                          {"f = new cFluide(0); fluide f active 1; fluide f wavetime 0.5; fluide f update;",
                           [](const cFluide& f, const cScene&) {
                               // The scene is stopped, so no tick steps the fluid; the update word
                               // does it by itself. One step adds the wave time to a phase that
                               // starts at 0, giving 0.5.
                               EXPECT_FLOAT_EQ(f.phase, 0.5f) << "one update advanced the phase";
                           }},
                      });
}

TEST_F(ScriptWords, Particles)
{
    // Number handling differs from word to word, and the rows pin each case. active and blend cut
    // to an integer, so 0.5 is 0, while dead and casual take any value other than 0 as on. space
    // is inverted: 0 means world space. total, life and speed wrap at 16 bits, so 65541 becomes 5.
    // volume stores twice what it is given, and position negates z.
    RunWords<cParticle>(
        kParticle,
        {
            {"p = new cParticle;",
             [](const cParticle& p, const cScene&) {
                 EXPECT_EQ(Var("p"), 0);
                 EXPECT_EQ(p.objIndex, -1) << "without an argument: a free emitter";
             }},
            {"p = new cParticle(2);", [](const cParticle& p, const cScene&) { EXPECT_EQ(p.objIndex, 2); }},
            {"p = new cParticle; particle p inactive 1;",
             [](const cParticle& p, const cScene&) { EXPECT_TRUE(p.active); }},
            {"p = new cParticle; particle p active 1; particle p active 0.5;",
             [](const cParticle& p, const cScene&) { EXPECT_FALSE(p.active); }},
            {"p = new cParticle; particle p total 65546;",
             [](const cParticle& p, const cScene&) { EXPECT_EQ(p.particleTotal, 10) << "short(65546)"; }},
            {"p = new cParticle; particle p rgb1 (0.1, 0.2, 0.3);",
             [](const cParticle& p, const cScene&) { ExpectColor(p.startColor, 0.1f, 0.2f, 0.3f, 1); }},
            {"p = new cParticle; particle p rgb2 (0.4, 0.5, 0.6);",
             [](const cParticle& p, const cScene&) { ExpectColor(p.endColor, 0.4f, 0.5f, 0.6f, 1); }},
            {"p = new cParticle; particle p size 2.5;",
             [](const cParticle& p, const cScene&) { EXPECT_FLOAT_EQ(p.size, 2.5f); }},
            {"p = new cParticle; particle p test 0.9;",
             [](const cParticle& p, const cScene&) { EXPECT_EQ(p.depthTest, 0); }},
            {"p = new cParticle; particle p blend 0.5;",
             [](const cParticle& p, const cScene&) { EXPECT_EQ(p.blend, 0) << "int(0.5) is 0"; }},
            {"p = new cParticle; particle p texture 3.7;",
             [](const cParticle& p, const cScene&) { EXPECT_EQ(p.texture, 3); }},
            {"p = new cParticle; particle p life 65541;",
             [](const cParticle& p, const cScene&) { EXPECT_EQ(p.life, 5); }},
            {"p = new cParticle; particle p dead 0;", [](const cParticle& p, const cScene&) { EXPECT_EQ(p.dead, 0); }},
            {"p = new cParticle; particle p dead 0; particle p dead 0.5;",
             [](const cParticle& p, const cScene&) { EXPECT_EQ(p.dead, 1) << "0.5 differs from 0"; }},
            {"p = new cParticle; particle p direct (1, 2, 3);",
             [](const cParticle& p, const cScene&) { ExpectVertex(p.direction, 1, 2, 3); }},
            {"p = new cParticle; particle p accel (4, 5, 6);",
             [](const cParticle& p, const cScene&) { ExpectVertex(p.acceleration, 4, 5, 6); }},
            {"p = new cParticle; particle p radius 7.5;",
             [](const cParticle& p, const cScene&) { EXPECT_FLOAT_EQ(p.radius, 7.5f); }},
            {"p = new cParticle; particle p speed 65556;",
             [](const cParticle& p, const cScene&) { EXPECT_EQ(p.speed, 20); }},
            {"p = new cParticle; particle p volume (1, 2, 3);",
             [](const cParticle& p, const cScene&) { ExpectVertex(p.volume, 2, 4, 6); }},
            {"p = new cParticle; particle p casual 0.5;",
             [](const cParticle& p, const cScene&) { EXPECT_TRUE(p.randomColors); }},
            {"p = new cParticle; particle p single (3.9, 1, 2, 3);",
             [](const cParticle& p, const cScene&) {
                 // Placing a single particle also marks the emitter as deployed. The index 3.9 is
                 // cut to 3.
                 EXPECT_TRUE(p.deployed);
                 ExpectVertex(p.particles[3].position, 1, 2, 3);
             }},
            {"p = new cParticle; particle p space 0;",
             [](const cParticle& p, const cScene&) { EXPECT_TRUE(p.worldSpace); }},
            {"p = new cParticle; particle p space 0; particle p space 0.5;",
             [](const cParticle& p, const cScene&) { EXPECT_FALSE(p.worldSpace); }},
            {"p = new cParticle; particle p add (0, 0, 3.9);",
             [](const cParticle& p, const cScene&) {
                 // The arguments are object, submesh and vertex. Adding the first emitter also
                 // turns a free emitter, whose object index is -1, into one tied to object 0.
                 EXPECT_EQ(p.emitterCount, 1);
                 EXPECT_EQ(p.objIndex, 0);
                 EXPECT_EQ(p.emitters[0].subIndex, 0);
                 EXPECT_EQ(p.emitters[0].vertexIndex, 3);
             }},
            {"p = new cParticle; particle p offset (1, 65537, -2, 3);",
             [](const cParticle& p, const cScene&) {
                 // The first argument picks the emitter. The x offset passes through 16 bits, so
                 // 65537 arrives as 1.
                 ExpectVertex(p.emitterOffsets[1], 1, -2, 3);
                 // Emitter 0 is read as well, to show that the offset went to the chosen emitter
                 // alone and not to the start of the array.
                 ExpectVertex(p.emitterOffsets[0], 0, 0, 0);
             }},
            {"p = new cParticle; particle p position (1, 2, 3);",
             [](const cParticle& p, const cScene&) { ExpectVertex(p.position, 1, 2, -3); }},
            {"p = new cParticle; particle p rotation (10, 20, 30);",
             [](const cParticle& p, const cScene&) { ExpectVertex(p.angle, 10, 20, 30); }},
        });
}

TEST_F(ScriptWords, Flares)
{
    // Flares cut active and test to an integer, so 0.5 and 0.9 both mean 0. change accepts 70000
    // but keeps 70000 - 65536 = 4464, and position negates z in the same way as for particles.
    RunWords<cFlare>(
        kFlare,
        {
            {"f = new cFlare;",
             [](const cFlare& f, const cScene&) {
                 EXPECT_EQ(Var("f"), 0);
                 EXPECT_EQ(f.objIndex, -1);
             }},
            {"f = new cFlare; flare f inactive 1;", [](const cFlare& f, const cScene&) { EXPECT_TRUE(f.active); }},
            {"f = new cFlare; flare f active 1; flare f active 0.5;",
             [](const cFlare& f, const cScene&) { EXPECT_FALSE(f.active); }},
            {"f = new cFlare; flare f test 0.9;",
             [](const cFlare& f, const cScene&) { EXPECT_EQ(f.testType, test_none); }},
            {"f = new cFlare; flare f speed 65541;",
             [](const cFlare& f, const cScene&) {
                 EXPECT_EQ(f.fadeSpeed, 5);
                 // The fade step is derived from the wrapped speed, not from the number in the
                 // script: 51 equals 255 / 5. A speed word that stored only fadeSpeed would fail
                 // here.
                 EXPECT_EQ(f.fadeStep, 51);
             }},
            {"f = new cFlare; flare f color (0.1, 0.2, 0.3, 0.4);",
             [](const cFlare& f, const cScene&) { ExpectColor(f.color, 0.1f, 0.2f, 0.3f, 0.4f); }},
            {"f = new cFlare; flare f size 3.5;",
             [](const cFlare& f, const cScene&) { EXPECT_FLOAT_EQ(f.size, 3.5f); }},
            {"f = new cFlare; flare f texture 4.9;",
             [](const cFlare& f, const cScene&) {
                 // The flare starts without textures, so the first texture word fills entry 0 and
                 // raises the count to 1.
                 EXPECT_EQ(f.texCount, 1);
                 EXPECT_EQ(f.textures[0], 4);
             }},
            {"f = new cFlare; flare f change 70000;",
             [](const cFlare& f, const cScene&) { EXPECT_EQ(f.changeSpeed, 4464) << "kept in 16 bits by the flare"; }},
            {"f = new cFlare; flare f position (1, 2, 3);",
             [](const cFlare& f, const cScene&) { ExpectVertex(f.position, 1, 2, -3); }},
            {"f = new cFlare; flare f add (0, 0, 2);",
             [](const cFlare& f, const cScene&) {
                 // As with particles, adding an emitter sets the object index too, here from -1 to
                 // 0.
                 EXPECT_EQ(f.emitterCount, 1);
                 EXPECT_EQ(f.objIndex, 0);
                 EXPECT_EQ(f.emitters[0].vertexIndex, 2);
             }},
            // The first argument is the emitter: emitter 1 takes the offset (2, 3, 4).
            {"f = new cFlare; flare f offset (1, 2, 3, 4);",
             [](const cFlare& f, const cScene&) {
                 ExpectVertex(f.emitterOffsets[1], 2, 3, 4);
                 ExpectVertex(f.emitterOffsets[2], 0, 0, 0);
             }},
            {"f = new cFlare; flare f lens (0.5, 2, 65542, 0.5);",
             [](const cFlare& f, const cScene&) {
                 EXPECT_FLOAT_EQ(f.ghostIntensity, 0.5f);
                 EXPECT_FLOAT_EQ(f.glare, 2);
                 // The third number wraps at 16 bits, 65542 - 65536 = 6, while the fourth only has
                 // to differ from 0, so 0.5 fills the ghosts. One word therefore mixes two ways of
                 // reading a number.
                 EXPECT_EQ(f.ghostSides, 6);
                 EXPECT_TRUE(f.filledGhosts);
             }},
            {"f = new cFlare; flare f sets 2;", [](const cFlare& f, const cScene&) { EXPECT_EQ(f.ghostSet, 2); }},
        });
}

TEST_F(ScriptWords, SkyBox)
{
    RunWords<cSkybox>(
        kSkybox,
        {
            {"s = new cSkybox;",
             [](const cSkybox& s, const cScene& scene) {
                 // A kind with a single slot hands back 1 for success instead of a table index.
                 // The sky box's words accordingly take no index: the word follows \"skybox\"
                 // directly.
                 EXPECT_EQ(Var("s"), 1);
                 EXPECT_FALSE(s.active);
                 // Follows the scene's far clip instead of a fixed number. The cast comes before
                 // the division, so the halving is done on integers, as in the size row, where
                 // 1001 gives 500.
                 EXPECT_EQ(s.halfSize, static_cast<int>(scene.farClip) / 2);
             }},
            {"s = new cSkybox; skybox active 1;", [](const cSkybox& s, const cScene&) { EXPECT_TRUE(s.active); }},
            {"s = new cSkybox; skybox active 1; skybox active 0.5;",
             [](const cSkybox& s, const cScene&) { EXPECT_FALSE(s.active); }},
            {"s = new cSkybox; skybox size 1001;", [](const cSkybox& s, const cScene&) { EXPECT_EQ(s.halfSize, 500); }},
            {"s = new cSkybox; skybox rotation (1, 2, 3);",
             [](const cSkybox& s, const cScene&) { ExpectVertex(s.rotation, 1, 2, 3); }},
            {"s = new cSkybox; skybox color (0.1, 0.2, 0.3);",
             [](const cSkybox& s, const cScene&) { ExpectColor(s.color, 0.1f, 0.2f, 0.3f, 1); }},
        });
}

TEST_F(ScriptWords, KeyFramers)
{
    // Loop and freeangle take any value other than 0 as on, but active cuts 0.5 to 0. A frame
    // number too large for 16 bits is held at 32767 here: 70000 does not wrap to 4464 as it does
    // for a flare's change word. Key positions keep the sign of z.
    RunWords<cKeyFramer>(
        kFramer,
        {
            {"k = new cFramer;",
             [](const cKeyFramer& k, const cScene&) {
                 EXPECT_EQ(Var("k"), 0);
                 EXPECT_EQ(k.objIndex, -1) << "without an argument it drives the camera";
             }},
            {"k = new cFramer(2);", [](const cKeyFramer& k, const cScene&) { EXPECT_EQ(k.objIndex, 2); }},
            {"k = new cFramer; framer k inactive 1;",
             [](const cKeyFramer& k, const cScene&) { EXPECT_EQ(k.active, 1); }},
            {"k = new cFramer; framer k active 1; framer k active 0.5;",
             [](const cKeyFramer& k, const cScene&) { EXPECT_EQ(k.active, 0); }},
            // "object" is a keyword; a word that contains it reaches the same operation.
            {"k = new cFramer; framer k objects 3;",
             [](const cKeyFramer& k, const cScene&) { EXPECT_EQ(k.objIndex, 3); }},
            {"k = new cFramer; framer k speed 25.9;",
             [](const cKeyFramer& k, const cScene&) { EXPECT_EQ(k.speed, 25); }},
            {"k = new cFramer; framer k loop 0.5;", [](const cKeyFramer& k, const cScene&) { EXPECT_EQ(k.loop, 1); }},
            {"k = new cFramer; framer k total (3, 10); framer k start;",
             [](const cKeyFramer& k, const cScene&) {
                 EXPECT_EQ(k.keyCount, 4) << "Start closes the path with a key of its own";
                 // total (3, 10) places keys at frames 0, 10 and 20. The closing key comes one
                 // frame after the last, at 21, and raises the count to 4.
                 EXPECT_EQ(k.keys.back().frame, 21);
             }},
            {"k = new cFramer; framer k totalkeys (5, 10);",
             [](const cKeyFramer& k, const cScene&) {
                 ASSERT_EQ(k.keyCount, 5);
                 // Keys are spaced evenly from frame 0: five keys, ten frames apart, end at 40.
                 // The word \"totalkeys\" contains \"total\" and does the same as the plain word
                 // in the next row.
                 for (int i = 0; i < 5; ++i) EXPECT_EQ(k.keys[i].frame, 10 * i);
             }},
            {"k = new cFramer; framer k total (5, 10);",
             [](const cKeyFramer& k, const cScene&) {
                 ASSERT_EQ(k.keyCount, 5);
                 EXPECT_EQ(k.keys[4].frame, 40);
             }},
            {"k = new cFramer; framer k addkey 7; framer k addkey 7.9;",
             [](const cKeyFramer& k, const cScene&) {
                 // Both statements come down to frame 7, and the second is still appended: keys
                 // are not merged or refused when their frames are equal.
                 ASSERT_EQ(k.keyCount, 2);
                 EXPECT_EQ(k.keys[1].frame, 7);
             }},
            {"k = new cFramer; framer k total (3, 10); framer k frames (1, 70000);",
             [](const cKeyFramer& k, const cScene&) { EXPECT_EQ(k.keys[1].frame, 32767); }},
            {"k = new cFramer; framer k total (3, 10); framer k position (1.9, 2, 3, 4);",
             [](const cKeyFramer& k, const cScene&) { ExpectVertex(k.keys[1].position, 2, 3, 4); }},
            {"k = new cFramer; framer k total (3, 10); framer k rotation (1, 5, 6, 7);",
             [](const cKeyFramer& k, const cScene&) { ExpectVertex(k.keys[1].angle, 5, 6, 7); }},
            {"k = new cFramer; framer k trimangle 0.25;",
             [](const cKeyFramer& k, const cScene&) { EXPECT_FLOAT_EQ(k.angleTrimmer, 0.25f); }},
            {"k = new cFramer; framer k trimpos 0.75;",
             [](const cKeyFramer& k, const cScene&) { EXPECT_FLOAT_EQ(k.posTrimmer, 0.75f); }},
            {"k = new cFramer; framer k freeangle 0.5;",
             [](const cKeyFramer& k, const cScene&) { EXPECT_EQ(k.freeAngle, 1); }},
        });
}

TEST_F(ScriptWords, Deformers)
{
    // Each motion word below does two things: it stores the step and switches on its own part of
    // the deformer. A script therefore needs no further word for the part, although active remains
    // a separate switch.
    RunWords<cDeform>(kDeform, {
                                   {"d = new cDeform(2);",
                                    [](const cDeform& d, const cScene& s) {
                                        EXPECT_EQ(Var("d"), 0);
                                        EXPECT_EQ(d.objIndex, 2);
                                        // The link runs both ways: the object records the index of
                                        // its deformer, so code that replaces or deletes a
                                        // deformer has two places to keep in step.
                                        EXPECT_EQ(s.objSlots[2]->deformIndex, 0);
                                    }},
                                   {"d = new cDeform(2); deform d inactive 1;",
                                    [](const cDeform& d, const cScene&) { EXPECT_EQ(d.active, 1); }},
                                   {"d = new cDeform(2); deform d active 1; deform d active 0.5;",
                                    [](const cDeform& d, const cScene&) { EXPECT_EQ(d.active, 0); }},
                                   {"d = new cDeform(2); deform d objects (3, 65546);",
                                    [](const cDeform& d, const cScene&) {
                                        EXPECT_EQ(d.objIndex, 3);
                                        // The second argument of this word is the speed, and it
                                        // wraps at 16 bits exactly like the speed word's: 65546
                                        // gives 10.
                                        EXPECT_EQ(d.speed, 10);
                                    }},
                                   {"d = new cDeform(2); deform d speed 65546;",
                                    [](const cDeform& d, const cScene&) { EXPECT_EQ(d.speed, 10); }},
                                   {"d = new cDeform(2); deform d spin (1, 2, 3);",
                                    [](const cDeform& d, const cScene&) {
                                        ExpectVertex(d.angleStep, 1, 2, 3);
                                        EXPECT_EQ(d.spinnerOn, 1);
                                    }},
                                   {"d = new cDeform(2); deform d position (4, 5, 6);",
                                    [](const cDeform& d, const cScene&) {
                                        ExpectVertex(d.positionStep, 4, 5, 6);
                                        EXPECT_EQ(d.moverOn, 1);
                                    }},
                                   {"d = new cDeform(2); deform d blend (0.1, 0.2, 0.3, 0.4);",
                                    [](const cDeform& d, const cScene&) {
                                        ExpectColor(d.colorStep, 0.1f, 0.2f, 0.3f, 0.4f);
                                        EXPECT_EQ(d.blenderOn, 1);
                                    }},
                                   {"d = new cDeform(2); deform d scale (1, 2, 3, 0.5);",
                                    [](const cDeform& d, const cScene&) {
                                        ExpectVertex(d.scale, 1, 2, 3);
                                        EXPECT_FLOAT_EQ(d.scaleStep, 0.5f);
                                        EXPECT_EQ(d.scalerOn, 1);
                                    }},
                               });
}

TEST_F(ScriptWords, RadiosityBaker)
{
    // Some words set fields of the baker and others write to the scene's objects, which outlive
    // the baker. The rows for a single object therefore first set a common value on all objects
    // instead of relying on what an earlier row left.
    RunWords<cRad>(
        kRad,
        {
            {"r = new cRadio;", [](const cRad&, const cScene&) { EXPECT_EQ(Var("r"), 1); }},
            {"r = new cRadio; radio litpower (2.5);",
             [](const cRad& r, const cScene&) { EXPECT_FLOAT_EQ(r.litPower, 2.5f); }},
            {"r = new cRadio; radio lmsize (512);", [](const cRad& r, const cScene&) { EXPECT_EQ(r.lmSize, 512); }},
            {"r = new cRadio; radio lmsize (8);",
             [](const cRad& r, const cScene&) { EXPECT_EQ(r.lmSize, 256) << "outside the baker's sides"; }},
            {"r = new cRadio; radio scrsize (32.5);", [](const cRad& r, const cScene&) { EXPECT_EQ(r.viewSize, 32); }},
            {"r = new cRadio; radio lmangle (45.9);",
             [](const cRad&, const cScene& s) {
                 // One word reaches all six objects of the fixture, the two grids and the four
                 // boxes, with 45.9 cut to 45.
                 for (int i = 0; i < 6; ++i) EXPECT_EQ(s.objSlots[i]->radFov, 45) << "object " << i;
             }},
            {"r = new cRadio; radio lmangle (50); radio lmoangle (1, 30);",
             [](const cRad&, const cScene& s) {
                 EXPECT_EQ(s.objSlots[1]->radFov, 30);
                 // The word for all objects ran first with 50, so this shows that the word for one
                 // object left its neighbour alone.
                 EXPECT_EQ(s.objSlots[0]->radFov, 50);
             }},
            {"r = new cRadio; radio polydiv (2);",
             [](const cRad&, const cScene& s) {
                 for (int i = 0; i < 6; ++i) EXPECT_EQ(s.objSlots[i]->radSubDiv, 2) << "object " << i;
             }},
            {"r = new cRadio; radio polydiv (2); radio polyodiv (1, 3);",
             [](const cRad&, const cScene& s) {
                 // Same pattern as the angles: 2 for all, then 3 for object 1 alone.
                 EXPECT_EQ(s.objSlots[1]->radSubDiv, 3);
                 EXPECT_EQ(s.objSlots[0]->radSubDiv, 2);
             }},
            {"r = new cRadio; radio darklevel (5);", [](const cRad& r, const cScene&) { EXPECT_EQ(r.darkLevel, 5); }},
            {"r = new cRadio; radio lowshadow (6);", [](const cRad& r, const cScene&) { EXPECT_EQ(r.darkLevel, 6); }},
            {"r = new cRadio; radio savemode (0.5);",
             [](const cRad& r, const cScene&) { EXPECT_EQ(r.saveMode, 0) << "int(0.5) is 0"; }},
            {"r = new cRadio; radio texreset;",
             [](const cRad&, const cScene& s) { EXPECT_EQ(GridMaterial(s).texLightmap, 0); },
             [](cScene& s) {
                 // Gives the grid a lightmap before the script runs; without it the reset would be
                 // checked against a field that might already be 0. The cast is needed because the
                 // field holds 16 bits.
                 s.objSlots[0]->subs[0].materials[0].texLightmap = static_cast<int16_t>(s.CheckTexture("white"));
             }},
            {"r = new cRadio; radio savemode (0); radio lmsize (32); radio scrsize (8); radio calc;",
             [](const cRad&, const cScene& s) {
                 // A full bake runs inside this row. The script first lowers the lightmap side to
                 // 32 and the view size to 8, which keeps the work small.
                 EXPECT_TRUE(s.ValidTexture(GridMaterial(s).texLightmap)) << "the lit grid was baked";
             }},
        });
}

TEST_F(ScriptWords, ShadowVolumes)
{
    RunWords<cShadow>(
        kShadow, {
                     {"s = new cShadow(2, -1);",
                      [](const cShadow& s, const cScene&) {
                          EXPECT_EQ(Var("s"), 0);
                          EXPECT_EQ(s.objIndex, 2);
                          // A second argument of -1 means the object's own mesh, so both indices
                          // end up as 2.
                          EXPECT_EQ(s.meshIndex, 2);
                      }},
                     // With one argument the second is 0: the volume is built from object 0's mesh.
                     {"s = new cShadow(3);",
                      [](const cShadow& s, const cScene& scene) {
                          EXPECT_EQ(s.objIndex, 3);
                          EXPECT_EQ(s.meshIndex, 0);
                          EXPECT_NE(GridMaterial(scene, 0).shadowCache, nullptr) << "the grid's edges were paired";
                          // This relies on the order of the rows: up to here, only object 2 and
                          // the grid have served as a shadow mesh. A row placed earlier that
                          // builds a volume from object 3 could leave a cache there and break the
                          // check.
                          EXPECT_EQ(GridMaterial(scene, 3).shadowCache, nullptr) << "object 3's own mesh is not used";
                      }},
                     {"s = new cShadow(2, -1); shadow s defobj (3, 4);",
                      [](const cShadow& s, const cScene&) {
                          // The two arguments are stored separately, so the shadow of object 3 can
                          // be built from the mesh of object 4.
                          EXPECT_EQ(s.objIndex, 3);
                          EXPECT_EQ(s.meshIndex, 4);
                      }},
                     // The operation ignores its argument: "active 0" switches the volume on.
                     {"s = new cShadow(2, -1); shadow s active 0;",
                      [](const cShadow& s, const cScene&) { EXPECT_TRUE(s.active); }},
                     {"s = new cShadow(2, -1); shadow s color (0.1, 0.2, 0.3, 0.4);",
                      [](const cShadow& s, const cScene&) { ExpectColor(s.color, 0.1f, 0.2f, 0.3f, 0.4f); }},
                     {"s = new cShadow(2, -1); shadow s nolight 0.5;",
                      [](const cShadow& s, const cScene&) { EXPECT_TRUE(s.useInactiveLights); }},
                     {"s = new cShadow(2, -1); shadow s volume 0.5;",
                      [](const cShadow& s, const cScene&) { EXPECT_TRUE(s.showVolume); }},
                     {"s = new cShadow(2, -1); shadow s setlen 70.9;",
                      [](const cShadow& s, const cScene&) { EXPECT_EQ(s.length, 70); }},
                 });
}

TEST_F(ScriptWords, CsgOperations)
{
    RunWords<cCSG>(
        kCSG,
        {
            {"c = new cCSG(2, 3);",
             [](const cCSG& c, const cScene&) {
                 EXPECT_EQ(Var("c"), 0);
                 EXPECT_EQ(c.object1, 2);
                 EXPECT_EQ(c.object2, 3);
                 // Because the flag starts out true, the later row that expects opmode 0.5 to set
                 // it first clears it with opmode 0.
                 EXPECT_TRUE(c.opMode) << "a script's operation is an intersection";
                 EXPECT_FALSE(c.active);
             }},
            // The operation ignores its argument: "active 0" switches the operation on and marks both operands.
            {"c = new cCSG(2, 3); csg c active 0;",
             [](const cCSG& c, const cScene& s) {
                 EXPECT_TRUE(c.active);
                 // Activation reaches beyond the element and marks the two objects themselves, so
                 // those marks have to be considered whenever the operands change.
                 EXPECT_TRUE(s.objSlots[2]->csgOperand);
                 EXPECT_TRUE(s.objSlots[3]->csgOperand);
             }},
            {"c = new cCSG(2, 3); csg c active 1; csg c settings (65540, 5.9, 0.5);",
             [](const cCSG& c, const cScene&) {
                 EXPECT_EQ(c.object1, 4) << "short(65540)";
                 EXPECT_EQ(c.object2, 5);
                 EXPECT_TRUE(c.opMode);
                 // The settings word also switches the operation off. The script turns it on first
                 // so that this can be seen; a script must send active after settings, not before.
                 EXPECT_FALSE(c.active);
             }},
            {"c = new cCSG(2, 3); csg c opmode 0;", [](const cCSG& c, const cScene&) { EXPECT_FALSE(c.opMode); }},
            {"c = new cCSG(2, 3); csg c opmode 0; csg c opmode 0.5;",
             [](const cCSG& c, const cScene&) { EXPECT_TRUE(c.opMode); }},
            {"c = new cCSG(2, 3); csg c object1 5;",
             [](const cCSG& c, const cScene& s) {
                 EXPECT_EQ(c.object1, 5);
                 // Object 5 is not an operand of any operation that was activated in the rows
                 // above, so its mark is still clear. Activating one with object 5 earlier in the
                 // table could spoil this check.
                 EXPECT_FALSE(s.objSlots[5]->csgOperand) << "the field alone is written";
             }},
            {"c = new cCSG(2, 3); csg c object2 4.9;", [](const cCSG& c, const cScene&) { EXPECT_EQ(c.object2, 4); }},
        });
}

// The one bloom takes its words whatever the index; the copy counts are written as given.
TEST_F(ScriptWords, Bloom)
{
    // The index is parsed but does not select anything: 7, -3 and 1000000000 all reach the same
    // bloom. Active and fullscreen compare with 0, so 0.5 is on.
    RunWords<cBloom>(
        kBloom,
        {
            {"b = new cBloom;",
             [](const cBloom& b, const cScene&) {
                 EXPECT_EQ(Var("b"), 1);
                 // These defaults are also the baseline of other rows: the numelems row expects
                 // the texture size to still be 512 after its own word.
                 EXPECT_EQ(b.texSize, 512);
                 EXPECT_EQ(b.numElems, 4);
                 EXPECT_EQ(b.offset, 2);
                 EXPECT_FALSE(b.active);
                 EXPECT_FALSE(b.fullscreen);
             }},
            {"b = new cBloom; bloom 7 active 1;", [](const cBloom& b, const cScene&) { EXPECT_TRUE(b.active); }},
            {"b = new cBloom; bloom -3 inactive 0.5;",
             [](const cBloom& b, const cScene&) { EXPECT_TRUE(b.active) << "0.5 differs from 0"; }},
            {"b = new cBloom; bloom 0 active 1; bloom 1000000000 active 0;",
             [](const cBloom& b, const cScene&) { EXPECT_FALSE(b.active); }},
            {"b = new cBloom; bloom 0 color (0.1, 0.2, 0.3, 0.4);",
             [](const cBloom& b, const cScene&) { ExpectColor(b.threshold, 0.1f, 0.2f, 0.3f, 0.4f); }},
            {"b = new cBloom; bloom 0 fullscreen 0.5;",
             [](const cBloom& b, const cScene&) { EXPECT_TRUE(b.fullscreen); }},
            {"b = new cBloom; bloom 0 fullscreen 1; bloom 0 fullscreen 0;",
             [](const cBloom& b, const cScene&) { EXPECT_FALSE(b.fullscreen); }},
            {"b = new cBloom; bloom 0 settings (256.9, 3.9, 2.9);",
             [](const cBloom& b, const cScene&) {
                 // All three numbers lose their fraction: 256.9, 3.9 and 2.9 are stored as 256, 3
                 // and 2.
                 EXPECT_EQ(b.texSize, 256);
                 EXPECT_EQ(b.numElems, 3);
                 EXPECT_EQ(b.offset, 2);
             }},
            {"b = new cBloom; bloom 0 settings (128, -3.9, -2.9);",
             [](const cBloom& b, const cScene&) {
                 // Negative counts are stored too, not refused or raised to 0, so code that loops
                 // over this field must cope with them.
                 EXPECT_EQ(b.numElems, -3);
                 EXPECT_EQ(b.offset, -2) << "truncated toward zero";
             }},
            {"b = new cBloom; bloom 0 numelems 1000000000;",
             [](const cBloom& b, const cScene&) {
                 EXPECT_EQ(b.numElems, 1000000000) << "the field itself; the passes cap what they draw";
                 EXPECT_EQ(b.texSize, 512);
             }},
            {"b = new cBloom; bloom 0 numelems 6.9;", [](const cBloom& b, const cScene&) { EXPECT_EQ(b.numElems, 6); }},
            {"b = new cBloom; bloom 0 offset -3.9;", [](const cBloom& b, const cScene&) { EXPECT_EQ(b.offset, -3); }},
            {"b = new cBloom; bloom 0 offset 65536;",
             [](const cBloom& b, const cScene&) { EXPECT_EQ(b.offset, 65536) << "a whole number, not a short"; }},
        });
}

TEST_F(ScriptWords, MotionTrail)
{
    // The index is ignored here as well, with 5 and -1 reaching the one trail. Durations lose
    // their fraction and may be negative: -2.5 is stored as -2.
    RunWords<cBlur>(
        kBlur, {
                   {"t = new cBlur;",
                    [](const cBlur& t, const cScene&) {
                        EXPECT_EQ(Var("t"), 1);
                        ExpectColor(t.color, 0.5f, 0.5f, 0.5f, 1);
                        EXPECT_EQ(t.persistFrames, 0);
                        EXPECT_FALSE(t.active);
                    }},
                   {"t = new cBlur; blur 5 active 1;", [](const cBlur& t, const cScene&) { EXPECT_TRUE(t.active); }},
                   {"t = new cBlur; blur 0 inactive 0.5;",
                    [](const cBlur& t, const cScene&) { EXPECT_TRUE(t.active) << "0.5 differs from 0"; }},
                   {"t = new cBlur; blur 0 active 1; blur -1 active 0;",
                    [](const cBlur& t, const cScene&) { EXPECT_FALSE(t.active); }},
                   {"t = new cBlur; blur 0 color (0.1, 0.2, 0.3, 0.4);",
                    [](const cBlur& t, const cScene&) { ExpectColor(t.color, 0.1f, 0.2f, 0.3f, 0.4f); }},
                   {"t = new cBlur; blur 0 duration 3.9;",
                    [](const cBlur& t, const cScene&) { EXPECT_EQ(t.persistFrames, 3); }},
                   {"t = new cBlur; blur 0 duration -2.5;",
                    [](const cBlur& t, const cScene&) { EXPECT_EQ(t.persistFrames, -2); }},
                   {"t = new cBlur; blur 0 scale (1.5, -0.25);",
                    [](const cBlur& t, const cScene&) {
                        // Both factors are kept as floats, sign included, and are not cut to
                        // integers as the duration is.
                        EXPECT_FLOAT_EQ(t.scale.x, 1.5f);
                        EXPECT_FLOAT_EQ(t.scale.y, -0.25f);
                    }},
               });
}

// The one glow takes its words whatever the index; the copy counts are written as given.
TEST_F(ScriptWords, Glow)
{
    // Glow follows the bloom's rules for indices, switches and whole numbers, but has its own
    // colour default. The index 65536 is not treated as an error either.
    RunWords<cGlow>(
        kGlow, {
                   {"g = new cGlow;",
                    [](const cGlow& g, const cScene&) {
                        EXPECT_EQ(Var("g"), 1);
                        EXPECT_EQ(g.texSize, 512);
                        EXPECT_EQ(g.numElems, 4);
                        EXPECT_EQ(g.offset, 2);
                        // The default colour has an alpha of 0.3, not 1, so a glow that gets no
                        // color word is blended with that value.
                        ExpectColor(g.color, 1, 1, 1, 0.3f);
                        EXPECT_FALSE(g.active);
                    }},
                   {"g = new cGlow; glow 9 active 1;", [](const cGlow& g, const cScene&) { EXPECT_TRUE(g.active); }},
                   {"g = new cGlow; glow 0 inactive 0.5;",
                    [](const cGlow& g, const cScene&) { EXPECT_TRUE(g.active) << "0.5 differs from 0"; }},
                   {"g = new cGlow; glow 0 active 1; glow 65536 active 0;",
                    [](const cGlow& g, const cScene&) { EXPECT_FALSE(g.active); }},
                   {"g = new cGlow; glow 0 color (0.1, 0.2, 0.3, 0.4);",
                    [](const cGlow& g, const cScene&) { ExpectColor(g.color, 0.1f, 0.2f, 0.3f, 0.4f); }},
                   {"g = new cGlow; glow 0 settings (256.9, 3.9, -2.9);",
                    [](const cGlow& g, const cScene&) {
                        EXPECT_EQ(g.texSize, 256);
                        // The settings word takes the texture size, the copy count and the offset,
                        // in that order; the offset may be negative and is cut toward zero, -2.9
                        // to -2.
                        EXPECT_EQ(g.numElems, 3);
                        EXPECT_EQ(g.offset, -2);
                    }},
                   {"g = new cGlow; glow 0 numelems 1000000000;",
                    [](const cGlow& g, const cScene&) {
                        EXPECT_EQ(g.numElems, 1000000000) << "the field itself; the passes cap what they draw";
                        EXPECT_EQ(g.texSize, 512);
                    }},
                   {"g = new cGlow; glow 0 offset 7.9;", [](const cGlow& g, const cScene&) { EXPECT_EQ(g.offset, 7); }},
               });
}

// A billion copies written straight into the counts: the passes draw at most their cap, so the next
// frames finish, and show more of the effect than the four default copies do. A grey unlit box fills
// the view (the bloom's 0.6 grey gives 226 with four copies), and for the glow carries a dim lightmap.
TEST_F(ScriptWords, HugeCopyCountsStillDrawTheNextFrames)
{
    struct Case {
        // Doubles as the trace text and as the first word of the script statements put together
        // below.
        const char* element;
        // Read through a function because the texture does not exist yet when the table is built;
        // the slots are filled by the script further down.
        int (*texture)(const cScene& scene);
        bool lightmap;
    } const cases[] = {
        {"bloom", [](const cScene& s) { return s.bloomSlot->bloomTex; }, false},
        {"glow", [](const cScene& s) { return s.glowSlot->glowTex; }, true},
    };
    // Hides the fixture's grids and boxes so that the centre pixel shows the new box alone.
    for (int i = 0; i < scene->objCount; ++i) scene->objSlots[i]->active = false;
    const int box = AddBox(*scene, {-50, -50, -20}, {50, 50, -10}, {0.6f, 0.6f, 0.6f, 1});
    // The fixture already occupies slots 0 to 5, so a valid new object has an index above 0; the
    // test also stops a failed AddBox from being used as an index below.
    ASSERT_GT(box, 0);
    const int dim = SolidTexture("dim", {51, 51, 51});
    // Both effects are made once, before the loop, and start inactive. Each pass of the loop then
    // switches on only the one it measures.
    ASSERT_TRUE(Run("scene color (0, 0, 0);\nb = new cBloom;\ng = new cGlow;\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // The lightmap stays on the box afterwards, so the glow has to come last: with the cases
        // swapped, the bloom would be measured on a differently lit box.
        if (c.lightmap) scene->objSlots[box]->SetTexture(dim, LAYER_LIGHTMAP);
        int centre[2] = {};
        // The default count comes first as the baseline, then the huge one on the same scene. The
        // counts are strings because they are pasted into the script.
        const char* const copies[2] = {"4", "1000000000"};
        for (int k = 0; k < 2; ++k) {
            const std::string e = c.element;
            ASSERT_TRUE(Run(e + " 0 active 1;\n" + e + " 0 numelems " + copies[k] + ";\n"));
            // The fixture keeps the scene stopped, so it is started for the frames and stopped
            // again before the next script is drained.
            scene->Start();
            // Several frames are drawn, with the clock moved on before each, so the pixel is read
            // after the effect has had more than one chance to draw.
            for (int frame = 0; frame < 3; ++frame) {
                AdvanceClock(100);
                scene->Render();
            }
            scene->Stop();
            // Confirms that the effect made its texture; otherwise a bright pixel could come from
            // the box alone and the comparison would say nothing about the copies.
            EXPECT_GT(c.texture(*scene), 0) << "the passes ran";
            // One byte is enough: the box is grey, so the first channel stands for all three. The
            // front buffer is read because it holds the frame that has been shown.
            centre[k] = gl->ReadPixels(side / 2, side / 2, 1, 1, GL_FRONT)[0];
        }
        // The baseline must stay below full white. If four copies already reached 255, the larger
        // count could not show any difference.
        EXPECT_LT(centre[0], 255) << "four copies";
        EXPECT_EQ(centre[1], 255) << "the capped copies saturate";
        // Switches the effect off so that the next case is drawn without it.
        ASSERT_TRUE(Run(std::string(c.element) + " 0 active 0;\n"));
    }
}

// Each screen effect refuses the words of the others.
TEST_F(ScriptWords, ScreenEffectsRefuseEachOthersWords)
{
    struct Case {
        const char* script;
        // Must be the exact word used in the script, since the expected error message is put
        // together from it.
        const char* word;
    } const cases[] = {
        {"g = new cGlow; glow g fullscreen 1;", "fullscreen"},
        {"g = new cGlow; glow g duration 2;", "duration"},
        {"t = new cBlur; blur t settings (1, 2, 3);", "settings"},
        {"t = new cBlur; blur t numelems 2;", "numelems"},
        {"t = new cBlur; blur t offset 2;", "offset"},
        {"b = new cBloom; bloom b scale (1, 1);", "scale"},
        {"b = new cBloom; bloom b duration 2;", "duration"},
    };
    // Nothing is deleted between these cases, so a later new may meet an effect of the same kind
    // that is already there. The comparison covers the whole output, so an extra message from the
    // new statement would fail too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string out = RunRefused(c.script);
        EXPECT_EQ(out, std::string("script error\nunrecognized command: <") + c.word + ">\n");
    }
}

// A word that none of a code's list contains stops the drain with one message; nothing after it runs.
TEST_F(ScriptWords, UnknownWordPerCodeStopsTheDrain)
{
    // One script for each of thirteen command codes. Each makes its element first, because a word
    // sent to a missing element is accepted without being looked up, as
    // MissingElementsAcceptEveryWord shows.
    const char* const cases[] = {
        "w = new cWater(0); water w foo;",       "f = new cFluide(0); fluide f foo;",
        "p = new cParticle; particle p foo 1;",  "f = new cFlare; flare f foo 1;",
        "s = new cSkybox; skybox foo 1;",        "k = new cFramer; framer k foo;",
        "d = new cDeform(2); deform d foo 1;",   "r = new cRadio; radio foo;",
        "s = new cShadow(2, -1); shadow s foo;", "c = new cCSG(2, 3); csg c foo;",
        "b = new cBloom; bloom b foo 1;",        "t = new cBlur; blur t foo;",
        "g = new cGlow; glow g foo 1;",
    };
    for (const char* script : cases) {
        SCOPED_TRACE(script);
        // Puts back a known angle before each script. The statement appended below would change it
        // to 33, so 60 afterwards proves that the drain stopped.
        scene->SetFOVAngle(60);
        const std::string out = RunRefused(std::string(script) + "\nscene fov (33);\n");
        EXPECT_EQ(out, "script error\nunrecognized command: <foo>\n");
        // The error ends the script itself and does not merely skip one statement: its slot is
        // inactive afterwards.
        EXPECT_FALSE(scene->scriptSlot->active);
        EXPECT_FLOAT_EQ(scene->fovAngle, 60) << "the statement after the refused one never ran";
    }
}

// An index outside a kind's table, an empty slot or a missing single element: accepted, nothing done.
TEST_F(ScriptWords, MissingElementsAcceptEveryWord)
{
    // All fifteen statements run as one script, so success means that none of them stopped the
    // drain. The last two send \"foo\", which is an error when the element exists; here the
    // missing element is noticed before the word is looked at.
    ASSERT_TRUE(
        Run("water 5 speed (1, 2);\n"
            "fluide -1 speed 3;\n"
            "particle 999 size 2;\n"
            "flare 1000000000 size 2;\n"
            "skybox size 1001;\n"
            "framer 0 speed 3;\n"
            "deform 998 speed 3;\n"
            "radio lmsize (512);\n"
            "shadow 0 setlen 3;\n"
            "csg 0 opmode 1;\n"
            "bloom 0 numelems 5;\n"
            "blur 3 duration 2;\n"
            "glow -1 settings (1, 2, 3);\n"
            "bloom 0 foo;\n"
            "water 0 foo;\n"));
    // Adding the counts is enough, as they cannot be negative: the sum is 0 only if none of the
    // words created an element. The pointer checks below do the same for kinds with a single slot.
    EXPECT_EQ(scene->waterCount + scene->fluidCount + scene->particleCount + scene->flareCount, 0);
    EXPECT_EQ(scene->skyboxSlot, nullptr);
    EXPECT_EQ(scene->radSlot, nullptr);
    EXPECT_EQ(scene->bloomSlot, nullptr);
    EXPECT_EQ(scene->blurSlot, nullptr);
    EXPECT_EQ(scene->glowSlot, nullptr);
}

TEST_F(ScriptWords, SkyBoxNamesItsSixTextures)
{
    // The order is part of the check: face i must sit in texture slot firstTex + i, so this list
    // has to follow the order in which the sky box loads its faces.
    const char* const faces[] = {"_top", "_bottom", "_left", "_right", "_back", "_front"};
    // The six images have to exist before the script runs, because the name statement loads them
    // during the drain.
    for (const char* face : faces) WriteImage(std::string("clouds") + face, {40, 80, 200});
    // The string is only the common stem. The sky box appends the six face suffixes itself, so the
    // script never names a single image.
    ASSERT_TRUE(Run("s = new cSkybox;\nskybox (\"clouds\");\n"));
    const cSkybox& sky = *scene->skyboxSlot;
    // Must hold before the loop, which uses the value as the start of six consecutive texture
    // slots.
    ASSERT_GT(sky.firstTex, 0);
    for (int i = 0; i < 6; ++i) {
        const TexSlot& entry = scene->texSlots[sky.firstTex + i];
        EXPECT_TRUE(entry.inUse) << faces[i];
        // The slot keeps the name as it was requested, without a folder or file extension. Both
        // sides are made into std::string so that the text is compared, not pointers.
        EXPECT_EQ(std::string(entry.fileName), std::string("clouds") + faces[i]);
    }

    // A name that contains a list word is that word: this one switches the sky box off.
    ASSERT_TRUE(Run("skybox active 1;\nskybox (\"inactive_sky\");\n"));
    EXPECT_FALSE(scene->skyboxSlot->active);

    const std::string out = RunRefused("skybox (\"nosuch\");\nskybox size 1001;\n");
    // A name without images falls through to the general error, so the message calls the name a
    // command instead of reporting a missing file.
    EXPECT_EQ(out, "script error\nunrecognized command: <nosuch>\n");
    // size 1001 would have left 1001 / 2 = 500. The check works as long as the half size taken
    // from the far clip is not 500 itself.
    EXPECT_NE(scene->skyboxSlot->halfSize, 500) << "the drain stopped at the name";
}

}  // namespace
