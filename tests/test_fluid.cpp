// Fluid surface on 16 × 16 xz grids without OpenGL: flattening, perturbations, oscillators, the phase
// rate, grids that are not square, binding once, its refusals, stale bindings and the fluid slots.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "effects/cFluide.h"
#include "engine/cScene.h"
#include "objects/cObj.h"
#include "tests/support/Geometry.h"
#include "tests/support/HeadlessSceneTest.h"
#include "tests/support/XzGrid.h"

namespace {

// Side of the standard grid, which therefore has 256 vertices.
constexpr int kN = 16;

class FluidTest : public HeadlessSceneTest {
protected:
    void SetUp() override { SetUpWithGrid({}); }

    // Row by row, so the next row is 16 entries further on. This holds only for grids 16 wide:
    // tests on other sizes index the vertices themselves. A slot of -1 means the fixture's own
    // grid.
    float& H(int row, int col, int slot = -1) { return Grid(slot).vertices[row * kN + col].y; }

    // Makes an active fluid, bound to the fixture's grid unless a slot is given. The default is -2
    // because -1 already has a meaning of its own for NewFluide, a fluid without an object.
    cFluide& Fluid(int obj = -2)
    {
        const int slot = scene->NewFluide(obj == -2 ? gridSlot : obj);
        EXPECT_GE(slot, 0);
        cFluide& f = *scene->fluidSlots[slot];
        f.SetActive(true);
        return f;
    }

    // Updates at the given scene time.
    void At(cFluide& f, int64_t ms)
    {
        // Sets an absolute time counted from kStart, not an advance. Calling it twice with the
        // same value gives two updates in one tick.
        scene->frameTime = kStart + ms;
        f.Update();
    }

    int CountHeight(float y, int slot = -1)
    {
        int count = 0;
        // An exact comparison. It suits heights that were written as such, for instance 0 and 5,
        // and not computed ones.
        for (int k = 0; k < kN * kN; ++k) count += Grid(slot).vertices[k].y == y;
        return count;
    }
};

TEST_F(FluidTest, Defaults)
{
    cFluide f(scene.get());
    EXPECT_EQ(f.cells, nullptr);
    // Both times are 0 until the first Update, which fills them in from the scene's clock.
    EXPECT_EQ(f.impulseEnd, 0);
    EXPECT_EQ(f.nextTick, 0);
    EXPECT_TRUE(f.impulsesOn);
    EXPECT_EQ(f.speed, 10);
    EXPECT_EQ(f.objIndex, 0);
    EXPECT_EQ(f.subIndex, 0);
    EXPECT_EQ(f.vertexCount, 0);
    EXPECT_EQ(f.gridSize, 0);
    EXPECT_EQ(f.duration, 2000);
    EXPECT_FLOAT_EQ(f.waveWeight, 0.0002f);
    EXPECT_FLOAT_EQ(f.phase, 0);
    EXPECT_FLOAT_EQ(f.waveTime, 0.004f);
    EXPECT_FALSE(f.objectSet);
    EXPECT_FALSE(f.active);
}

TEST_F(FluidTest, BindingSetsEveryNormalUp)
{
    // The normals start out pointing sideways, so that finding them upright proves that the
    // binding wrote them.
    for (int k = 0; k < kN * kN; ++k) Grid().normals[k] = {1, 0, 0};
    cFluide& f = Fluid();
    EXPECT_TRUE(f.objectSet);
    EXPECT_EQ(f.vertexCount, kN * kN);
    EXPECT_EQ(f.gridSize, kN);
    for (int k = 0; k < kN * kN; ++k) ExpectNear(Grid().normals[k], {0, 1, 0}, 0, std::to_string(k));
    for (int k = 0; k < kN * kN; ++k) {
        EXPECT_EQ(f.cells[k].velocity, 0);
        EXPECT_EQ(f.cells[k].elevation, 0);
        EXPECT_FALSE(f.cells[k].impulse);
    }
}

TEST_F(FluidTest, FirstStepWaitsASpeedThenFlattensTheGrid)
{
    const int raised = MakeXzGrid(*scene, {.y = 5});
    cFluide& f = Fluid(raised);
    // The first update only sets the two timers and advances the phase. No vertex moves until the
    // clock reaches nextTick, so the grid still stands at 5 after 9 ms.
    At(f, 0);
    EXPECT_EQ(f.impulseEnd, kStart + 2000);
    EXPECT_EQ(f.nextTick, kStart + 10);
    EXPECT_FLOAT_EQ(f.phase, 0.004f);
    EXPECT_EQ(CountHeight(5, raised), kN * kN);
    At(f, 9);
    EXPECT_EQ(CountHeight(5, raised), kN * kN);
    At(f, 10);
    // A step writes each cell's elevation as the height and does not add to what was there. The
    // elevations start at 0, so the original height of 5 is lost.
    EXPECT_EQ(CountHeight(0, raised), kN * kN);
    EXPECT_EQ(f.nextTick, kStart + 20);
    for (int k = 0; k < kN * kN; ++k) ExpectNear(Grid(raised).normals[k], {0, 1, 0}, 0, std::to_string(k));
}

TEST_F(FluidTest, PerturbationFeedsTheNextStepThenGivesWay)
{
    cFluide& f = Fluid();
    At(f, 0);
    At(f, 10);
    // Raises only the vertex and not the cell's elevation. The next step sees the 10 as a slope
    // and then overwrites it.
    f.AddPerturb(8, 8, 10);
    EXPECT_EQ(H(8, 8), 10);
    At(f, 20);
    const int centre = 8 * kN + 8;
    // Four neighbours at 0 less 4 * 10 gives -40, and times 0.004 / 0.0002 = 20 the velocity is
    // -800. The height becomes the old elevation 0 plus -800 * 0.004 = -3.2, so the 10 itself is
    // gone. Each direct neighbour sees +10, hence 200 and 0.8.
    EXPECT_NEAR(f.cells[centre].velocity, -800, 1e-3);
    EXPECT_NEAR(H(8, 8), -3.2f, 1e-5);
    const std::pair<int, int> orthogonal[] = {{7, 8}, {9, 8}, {8, 7}, {8, 9}};
    for (auto [r, c] : orthogonal) {
        EXPECT_NEAR(f.cells[r * kN + c].velocity, 200, 1e-3) << r << "," << c;
        EXPECT_NEAR(H(r, c), 0.8f, 1e-5) << r << "," << c;
    }
    // Only the four direct neighbours enter the sum, so the diagonal cells stay at rest. With the
    // centre, five heights have changed.
    EXPECT_EQ(H(7, 7), 0);
    EXPECT_EQ(H(9, 9), 0);
    EXPECT_EQ(CountHeight(0), kN * kN - 5);
}

TEST_F(FluidTest, OscillatorRunsForItsDurationThenOnlyTheWaveMovesIt)
{
    cFluide& f = Fluid();
    // Row, column, amplitude 20 and a factor of 1 on the phase. While impulses are on, the cell
    // follows amplitude * sin(phase * factor).
    f.AddImpulse(8, 8, 20, 1);
    const int centre = 8 * kN + 8;
    EXPECT_TRUE(f.cells[centre].impulse);
    At(f, 0);
    At(f, 10);
    // The second update has brought the phase to 0.008, so the height is 20 * sin(0.008), about
    // 0.16. The neighbours still read 0 because a step works from the heights as they stood before
    // it.
    EXPECT_NEAR(H(8, 8), 20 * std::sin(0.008f), 1e-6);
    EXPECT_NEAR(H(8, 8), 0.1599983f, 1e-6);
    EXPECT_EQ(H(8, 9), 0);
    At(f, 20);
    EXPECT_NE(H(8, 9), 0) << "the wave reaches the neighbours at the next step";

    for (int t = 30; t <= 2000; t += 10) At(f, t);
    // The impulses end only when the clock is strictly later than impulseEnd: they are still on at
    // 2000 and go off at 2010.
    EXPECT_TRUE(f.impulsesOn);
    At(f, 2010);
    EXPECT_FALSE(f.impulsesOn);
    EXPECT_TRUE(f.cells[centre].impulse) << "the point stays an oscillator";

    // Off: only the wave equation moves the point.
    FluidCell before = f.cells[centre];
    // Taken before the update, since the step overwrites the very heights it is computed from.
    float laplacian = H(8, 7) + H(8, 9) + H(7, 8) + H(9, 8) - 4 * H(8, 8);
    At(f, 2020);
    // The same rule that the step applies: the height sum times waveTime / waveWeight is added to
    // the velocity, and the velocity times waveTime to the elevation.
    float velocity = before.velocity + laplacian * 0.004f / 0.0002f;
    EXPECT_NEAR(f.cells[centre].velocity, velocity, std::abs(velocity) * 1e-5f + 1e-4f);
    EXPECT_NEAR(H(8, 8), before.elevation + velocity * 0.004f, 1e-3);

    // Restarted for 500 ms from the next update: the sine value, then the wave's increment on top.
    f.SetDuration(500);
    EXPECT_TRUE(f.impulsesOn);
    // SetDuration clears the end time and leaves it to the next Update to set it. That update
    // comes at 2025, hence 2025 + 500 = 2525.
    EXPECT_EQ(f.impulseEnd, 0);
    At(f, 2025);
    EXPECT_EQ(f.impulseEnd, kStart + 2525);
    // The update at 2025 came before nextTick at 2030, so it moved no vertex. The values read here
    // are those that the step at 2030 starts from.
    before = f.cells[centre];
    laplacian = H(8, 7) + H(8, 9) + H(7, 8) + H(9, 8) - 4 * H(8, 8);
    At(f, 2030);
    velocity = before.velocity + laplacian * 0.004f / 0.0002f;
    // The phase is read after the update, because the step uses the value that the same call has
    // just advanced.
    EXPECT_NEAR(H(8, 8), std::sin(f.phase) * 20 + velocity * 0.004f, 1e-3);
    for (int t = 2040; t <= 2520; t += 10) At(f, t);
    EXPECT_TRUE(f.impulsesOn);
    At(f, 2530);
    EXPECT_FALSE(f.impulsesOn);
}

TEST_F(FluidTest, PhaseAdvancesAtEveryCallStepsOncePerSpeed)
{
    cFluide& f = Fluid();
    At(f, 0);
    int steps = 0;
    for (int t = 10; t <= 100; t += 10) {
        const int64_t tick = f.nextTick;
        At(f, t);
        At(f, t);  // a script's "update" in the same tick
        steps += f.nextTick != tick;
    }
    // The second call of each pair finds nextTick already moved on and takes no step, so 20 calls
    // give 10 steps. The phase grows in each of them, and with the first update that makes 21 *
    // 0.004.
    EXPECT_EQ(steps, 10);
    EXPECT_NEAR(f.phase, 0.004f * 21, 1e-6);
}

TEST_F(FluidTest, SpeedRestartsTheStepTimer)
{
    cFluide& f = Fluid();
    scene->frameTime = kStart + 3;
    // Sets the next step to the present clock plus the new interval, 3 + 40 = 43, without waiting
    // for an update.
    f.SetSpeed(40);
    EXPECT_EQ(f.speed, 40);
    EXPECT_EQ(f.nextTick, kStart + 43);
}

TEST_F(FluidTest, GridOf300VerticesMovesOnly17x17)
{
    const int slot = MakeXzGrid(*scene, {.n = 17, .y = 5, .vertexCount = 300});
    cFluide& f = Fluid(slot);
    // The side is the whole part of the square root: 17 * 17 = 289 fits into 300 and 18 * 18 does
    // not. The last 11 vertices belong to no cell.
    EXPECT_EQ(f.gridSize, 17);
    f.AddImpulse(8, 8, 20, 3);
    for (int t = 0; t <= 200; t += 10) At(f, t);
    cSubObj& sub = Grid(slot);
    for (int k = 289; k < 300; ++k) {
        // The leftover vertices keep their height of 5 through all the steps. Their normals are
        // upright nonetheless, because the binding sets those for the whole vertex list.
        ExpectNear(sub.vertices[k], {static_cast<float>(k - 289), 5, -17}, 0, "vertex " + std::to_string(k));
        ExpectNear(sub.normals[k], {0, 1, 0}, 0, "normal " + std::to_string(k));
    }
    EXPECT_EQ(sub.vertices[0].y, 0);
    EXPECT_NE(sub.vertices[8 * 17 + 8].y, 0);
}

TEST_F(FluidTest, BindsOnlyOnce)
{
    const int other = MakeXzGrid(*scene);
    cFluide& f = Fluid();
    // A bound fluid ignores a further SetObject, whether it names another object or the same one.
    f.SetObject(other, 0);
    EXPECT_EQ(f.objIndex, gridSlot);
    f.SetObject(gridSlot, 0);
    EXPECT_EQ(f.objIndex, gridSlot);
}

TEST_F(FluidTest, RefusedBindingsLeaveItInertAndBindableLater)
{
    const int empty = scene->NewObj(nullptr, false);
    const int tiny = MakeXzGrid(*scene, {.n = 1, .vertexCount = 2, .triCount = 0});
    // Object slots that hold nothing usable, an object with no grid, a grid of side 1, which has
    // no cell, and a sub-object index that the grid does not have.
    const std::pair<int, int> refused[] = {{-1, 0}, {999, 0}, {700, 0}, {empty, 0}, {tiny, 0}, {gridSlot, 3}};
    for (auto [obj, sub] : refused) {
        const int slot = scene->NewFluide();
        cFluide& f = *scene->fluidSlots[slot];
        f.SetObject(obj, sub);
        EXPECT_FALSE(f.objectSet) << obj << "," << sub;
        EXPECT_EQ(f.vertexCount, 0);
        f.SetActive(true);
        // None of these calls may reach into cells or vertices while the fluid is unbound. The
        // closing count of heights shows that the fixture's grid was not touched either.
        f.AddImpulse(0, 0, 1, 1);
        f.AddPerturb(0, 0, 9);
        f.SortFaces();
        At(f, 0);
        At(f, 10);
        f.SetObject(gridSlot, 0);
        EXPECT_TRUE(f.objectSet) << "a refused binding does not use up the one binding";
        scene->DeleteFluide(slot);
    }
    EXPECT_EQ(CountHeight(0), kN * kN);
    EXPECT_FALSE(scene->fluidSlots[scene->NewFluide(-1)]->objectSet);
}

TEST_F(FluidTest, ImpulsesAndPerturbationsNeedAPointOnTheGrid)
{
    cFluide& f = Fluid();
    // Row and column are checked one by one. Several of these pairs would give an index inside the
    // array: (1, -1) is 15, (0, 16) is 16 and (-1, 20) is 4, all of which belong to other points.
    const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {1, -1}, {-1, 20}, {16, 0}, {0, 16}, {15, 16}, {100, 100}};
    for (auto [row, col] : outside) {
        f.AddImpulse(row, col, 5, 1);
        f.AddPerturb(row, col, 9);
    }
    EXPECT_EQ(CountHeight(0), kN * kN);
    for (int k = 0; k < kN * kN; ++k) EXPECT_FALSE(f.cells[k].impulse) << k;
    // The opposite end of the check: the last row and column are still on the grid.
    f.AddImpulse(15, 15, 5, 1);
    f.AddPerturb(0, 15, 9);
    EXPECT_TRUE(f.cells[kN * kN - 1].impulse);
    EXPECT_EQ(H(0, 15), 9);
}

TEST_F(FluidTest, ZeroWaveWeightIsIgnored)
{
    cFluide& f = Fluid();
    // The step divides by waveWeight, so 0 would send the heights to infinity and a NaN would
    // spread over the grid. Both are refused and the old value stays. The loop further down
    // confirms that the heights remain finite.
    f.SetWaveWeight(0);
    EXPECT_FLOAT_EQ(f.waveWeight, 0.0002f);
    f.SetWaveWeight(std::nanf(""));
    EXPECT_FLOAT_EQ(f.waveWeight, 0.0002f);
    f.AddImpulse(8, 8, 20, 1);
    for (int t = 0; t <= 100; t += 10) At(f, t);
    for (int k = 0; k < kN * kN; ++k) ASSERT_TRUE(std::isfinite(Grid().vertices[k].y)) << k;
    f.SetWaveWeight(0.0004f);
    EXPECT_FLOAT_EQ(f.waveWeight, 0.0004f);
}

TEST_F(FluidTest, StaleBindingUnbindsAndAllowsANewBinding)
{
    cFluide& f = Fluid();
    At(f, 0);
    At(f, 10);
    scene->DeleteObj(gridSlot);
    // The new grid lands in the same slot, so the stored index still points at an object, but at
    // one with 16 vertices while the fluid was bound to 256. Point (8, 8) of the old grid would
    // lie outside it.
    ASSERT_EQ(MakeXzGrid(*scene, {.n = 4, .y = 3}), gridSlot);
    // The call notices the change, drops the binding and perturbs nothing. The next update then
    // leaves the new grid at its height of 3.
    f.AddPerturb(8, 8, 1);
    EXPECT_FALSE(f.objectSet);
    At(f, 20);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(Grid().vertices[k].y, 3);
    f.SetObject(gridSlot, 0);
    ASSERT_TRUE(f.objectSet);
    EXPECT_EQ(f.gridSize, 4);
    // Well past the due time, so the rebound fluid takes a step and flattens the new grid.
    At(f, 100);
    EXPECT_EQ(Grid().vertices[0].y, 0);

    // This time the slot stays empty. The fluid must let go of the binding without following it.
    scene->DeleteObj(gridSlot);
    f.AddImpulse(0, 0, 1, 1);
    At(f, 200);
    EXPECT_FALSE(f.objectSet);
}

TEST_F(FluidTest, InactiveObjectOrSurfaceDoesNothing)
{
    cFluide& f = Fluid();
    scene->objSlots[gridSlot]->active = false;
    At(f, 0);
    // An inactive object stops the whole update: neither the timers are set nor does the phase
    // advance. Switching off the fluid itself has the same effect.
    EXPECT_EQ(f.nextTick, 0);
    EXPECT_EQ(f.phase, 0);
    scene->objSlots[gridSlot]->active = true;
    f.SetActive(false);
    At(f, 0);
    EXPECT_EQ(f.phase, 0);
}

TEST_F(FluidTest, SortFacesWritesTheGridCells)
{
    cFluide& f = Fluid();
    cMat& mat = Grid().materials[0];
    // Cleared first, so that each index checked below must have been written by SortFaces.
    std::fill(mat.triangles, mat.triangles + 3 * mat.triCount, uint16_t{0});
    f.SortFaces();
    // A cell whose first vertex is a gives the triangles a, a+1, a+17 and a, a+17, a+16. For a = 0
    // that is 0, 1, 17 and 0, 17, 16.
    const uint16_t want[12] = {0, 1, 17, 0, 17, 16, 1, 2, 18, 1, 18, 17};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(mat.triangles[i], want[i]) << i;
    // A row of 16 vertices has 15 cells, so 30 triangles or 90 indices. The second row therefore
    // starts at index 90 with vertex 16: vertex 15 has no neighbour to its right and begins no
    // cell.
    const uint16_t t30[6] = {16, 17, 33, 16, 33, 32};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mat.triangles[90 + i], t30[i]) << i;
}

TEST_F(FluidTest, SceneSlotsAndTheOperatorStep)
{
    EXPECT_EQ(scene->NewFluide(), 0);
    EXPECT_EQ(scene->NewFluide(gridSlot), 1);
    EXPECT_EQ(scene->fluidCount, 2);
    EXPECT_FALSE(scene->fluidSlots[0]->objectSet);
    EXPECT_TRUE(scene->fluidSlots[1]->objectSet);
    EXPECT_EQ(scene->fluidSlots[1]->subIndex, 0);
    cFluide& f = *scene->fluidSlots[1];
    f.SetActive(true);
    H(0, 3) = 4;  // a border point: the step resets it to its elevation, 0
    // RenderOperators updates the fluids. As with a direct Update, the first call sets the timers
    // and advances the phase, and only the one 10 ms later takes a step.
    scene->RenderOperators();
    EXPECT_FLOAT_EQ(f.phase, 0.004f);
    EXPECT_EQ(H(0, 3), 4);
    scene->frameTime = kStart + 10;
    scene->RenderOperators();
    EXPECT_EQ(H(0, 3), 0);
    EXPECT_EQ(scene->DeleteFluide(1), 1);
    EXPECT_EQ(scene->fluidCount, 1);
    // Indices outside the table are answered with 1 as well, just like a real deletion, so the
    // result does not tell whether a fluid was there.
    EXPECT_EQ(scene->DeleteFluide(-1), 1);
    EXPECT_EQ(scene->DeleteFluide(1200), 1);
    scene->NewFluide(gridSlot);
    EXPECT_TRUE(scene->CleanUp());
    EXPECT_EQ(scene->fluidCount, 0);
    for (cFluide* slot : scene->fluidSlots) EXPECT_EQ(slot, nullptr);
}

}  // namespace
