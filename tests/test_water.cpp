// Water surface on 16 × 16 xz grids without OpenGL: the step's values, impulses, binding and its
// refusals, stale bindings, the triangle list, normals, timing and the scene's water slots.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "effects/cWater.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"
#include "tests/support/Geometry.h"
#include "tests/support/HeadlessSceneTest.h"
#include "tests/support/XzGrid.h"

namespace {

// Drives the water through a hand-set scene clock and checks the heights, velocities, normals and
// indices it writes into a grid object. The fixture makes a fresh grid, and Water binds an active
// surface to it. An update does a step once the tick is due, and an impulse can act only within
// such a step, while Impulse, CalcNormals and SortFaces can also be called directly. Surface and
// object are linked by slot number, so several tests replace or delete the object behind a live
// binding.
constexpr int kN = 16;

class WaterTest : public HeadlessSceneTest {
protected:
    void SetUp() override { SetUpWithGrid({}); }

    // Returns a reference, so tests both read and set heights through it. The index is right only
    // for grids 16 points wide.
    float& H(int col, int row, int slot = -1) { return Grid(slot).vertices[row * kN + col].y; }

    // A bound, active surface with the given impulse; no random impulse unless asked for.
    cWater& Water(int16_t type = 2, int col = 5, int row = 5, float height = 30)
    {
        // The scene keeps the surface in its slot; the returned reference is good only until
        // DeleteWater or CleanUp.
        const int slot = scene->NewWater(gridSlot);
        EXPECT_GE(slot, 0);
        cWater& w = *scene->waterSlots[slot];
        w.SetWaves(type, height, 0.02f);
        w.SetCoord(col, row);
        w.SetActive(true);
        return w;
    }

    // Points of the grid at the height, as (column, row).
    std::set<std::pair<int, int>> At(float height)
    {
        std::set<std::pair<int, int>> out;
        for (int r = 0; r < kN; ++r)
            for (int c = 0; c < kN; ++c)
                if (H(c, r) == height) out.insert({c, r});
        return out;
    }
};

TEST_F(WaterTest, Defaults)
{
    cWater w(scene.get());
    EXPECT_FALSE(w.active);
    EXPECT_EQ(w.objIndex, 0);
    EXPECT_EQ(w.subIndex, 0);
    EXPECT_EQ(w.gridSize, 16);
    EXPECT_EQ(w.tickMs, 10);
    EXPECT_EQ(w.impulseMs, 10);
    EXPECT_EQ(w.impulseX, -1);
    EXPECT_EQ(w.impulseY, -1);
    EXPECT_EQ(w.impulseType, 0);
    EXPECT_FLOAT_EQ(w.impulseHeight, 30);
    EXPECT_EQ(w.vertexCount, 0);
    // Both timers start one interval after the clock at creation, so a new surface does nothing at
    // kStart itself.
    EXPECT_EQ(w.nextImpulse, kStart + 10);
    EXPECT_EQ(w.nextTick, kStart + 10);
    EXPECT_FALSE(w.objectSet);
    EXPECT_FLOAT_EQ(w.springK, 0.02f);
    EXPECT_EQ(w.velocities, nullptr);
    EXPECT_EQ(w.accelerations, nullptr);
}

TEST_F(WaterTest, FlatGridRestsUntilTheFirstImpulse)
{
    cWater& w = Water(3);  // a type that gives no impulse
    for (int t = 11; t < 200; t += 10) {
        scene->frameTime = kStart + t;
        w.Update();
    }
    // With equal heights there is nothing to pull on any point, so 19 steps leave exact zeros.
    EXPECT_EQ(At(0).size(), size_t{kN * kN});
}

TEST_F(WaterTest, StepWithAPointImpulse)
{
    cWater& w = Water(2, 5, 5, 30);
    scene->frameTime = kStart + 11;  // the impulse acts only when the clock is past its due time
    w.Update();
    const int centre = 5 * kN + 5;
    // The centre loses what its eight neighbours gain: 4 × 1.2 + 4 × 0.848528 = 8.194112.
    EXPECT_NEAR(w.velocities[centre], -8.194112f, 1e-4);
    // The impulse comes before the motion in the same update. The height is 30 - 8.194112, less a
    // decay of 30 / 16 = 1.875 taken from the old height.
    EXPECT_NEAR(H(5, 5), 19.930889f, 1e-4);
    const std::pair<int, int> orthogonal[] = {{4, 5}, {6, 5}, {5, 4}, {5, 6}};
    const std::pair<int, int> diagonal[] = {{4, 4}, {6, 4}, {4, 6}, {6, 6}};
    for (auto [c, r] : orthogonal) {
        EXPECT_NEAR(w.velocities[r * kN + c], 1.2f, 1e-5) << c << "," << r;
        EXPECT_NEAR(H(c, r), 1.2f, 1e-5) << c << "," << r;
    }
    for (auto [c, r] : diagonal) {
        // Diagonal neighbours get the orthogonal pull divided by the square root of two.
        EXPECT_NEAR(w.velocities[r * kN + c], 1.2f * 0.70710677f, 1e-5) << c << "," << r;
        EXPECT_NEAR(H(c, r), 0.8485281f, 1e-5) << c << "," << r;
    }
    EXPECT_EQ(At(0).size(), size_t{kN * kN - 9});
    // Both timers restart from the current clock, 11 + 10, and not from the due time of 10, so a
    // late update shifts the later ones.
    EXPECT_EQ(w.nextTick, kStart + 21);
    EXPECT_EQ(w.nextImpulse, kStart + 21);
}

TEST_F(WaterTest, ImpulseAtItsDueTimeWaitsForTheNextStep)
{
    cWater& w = Water(2, 5, 5, 30);
    // A step is due when the clock reaches its time, but an impulse only when the clock has passed
    // it.
    scene->frameTime = kStart + 10;  // due for a step, not yet later than the impulse's time
    w.Update();
    EXPECT_EQ(At(0).size(), size_t{kN * kN});
}

// The set lists the points, as (column, row), that the impulse is expected to raise; an empty set
// means it must change nothing.
struct ImpulseCase {
    int16_t type;
    int col, row;
    std::set<std::pair<int, int>> lifted;
};

TEST_F(WaterTest, ImpulseShapes)
{
    std::set<std::pair<int, int>> rowTwo;
    // A row impulse runs from its start column to column 14, which from column 0 makes 15 points.
    for (int c = 0; c < kN - 1; ++c) rowTwo.insert({c, 2});
    const ImpulseCase cases[] = {
        {0, 3, 4, {{3, 4}, {4, 4}, {3, 5}, {4, 5}}},
        {0, 14, 14, {{14, 14}, {15, 14}, {14, 15}, {15, 15}}},
        {0, 15, 4, {}},  // the block's far column would leave the grid
        {0, 4, 15, {}},
        {1, 0, 2, rowTwo},
        {1, 13, 2, {{13, 2}, {14, 2}}},
        {1, 15, 2, {}},  // the last column is never touched
        {1, 5, 16, {}},
        {2, 15, 15, {{15, 15}}},
        {2, 100, 100, {}},
        {2, 16, 0, {}},
        {3, 5, 5, {}},
        {-1, 5, 5, {}},
    };
    cWater& w = Water();
    w.impulseHeight = 7;
    for (const ImpulseCase& c : cases) {
        // Starting at 3 tells setting from adding: a lifted point must read 7, not 10, and every
        // other point must still read 3.
        for (int k = 0; k < kN * kN; ++k) Grid().vertices[k].y = 3;
        w.SetWaves(c.type, 7, 0.02f);
        w.SetCoord(c.col, c.row);
        w.Impulse();
        EXPECT_EQ(At(7), c.lifted) << "type " << c.type << " at " << c.col << "," << c.row;
        EXPECT_EQ(At(3).size(), kN * kN - c.lifted.size()) << "type " << c.type;
    }
}

TEST_F(WaterTest, RandomImpulsesLieInColumnsAndRowsUpToNMinus2)
{
    // Coordinates of -1 ask for a random position at each impulse.
    cWater& w = Water(2, -1, -1, 9);
    util_SeedRandom(12345);
    // Column first, then row: the impulse draws in this order, and seeding again lets its first
    // call repeat these two numbers. Each remainder by 15 lies in 0 to 14.
    const int firstColumn = util_Random() % (kN - 1);
    const int firstRow = util_Random() % (kN - 1);
    util_SeedRandom(12345);
    std::set<int> columns, rows;
    for (int i = 0; i < 3000; ++i) {
        w.Impulse();
        const auto lifted = At(9);
        ASSERT_EQ(lifted.size(), 1u);
        const auto [c, r] = *lifted.begin();
        if (i == 0) {
            EXPECT_EQ(c, firstColumn);
            EXPECT_EQ(r, firstRow);
        }
        columns.insert(c);
        rows.insert(r);
        // Clears the point so that the next impulse is again the only one at height 9.
        H(c, r) = 0;
    }
    // Over 3000 draws, both ends of the range of 15 values are expected to turn up.
    EXPECT_EQ(*columns.begin(), 0);
    EXPECT_EQ(*columns.rbegin(), kN - 2);
    EXPECT_EQ(*rows.begin(), 0);
    EXPECT_EQ(*rows.rbegin(), kN - 2);
}

TEST_F(WaterTest, BindingTakesTheGrid)
{
    cWater& w = Water();
    EXPECT_TRUE(w.objectSet);
    EXPECT_EQ(w.objIndex, gridSlot);
    EXPECT_EQ(w.subIndex, 0);
    EXPECT_EQ(w.vertexCount, kN * kN);
    EXPECT_EQ(w.gridSize, kN);
    ASSERT_NE(w.velocities, nullptr);
    // Velocities must start at zero, or the first step would move a flat surface.
    for (int k = 0; k < w.vertexCount; ++k) EXPECT_EQ(w.velocities[k], 0);
}

TEST_F(WaterTest, RefusedBindingsLeaveItUnboundAndInert)
{
    const int empty = scene->NewObj(nullptr, false);  // no sub-objects
    // Three vertices cannot form even a 2 × 2 grid.
    const int tiny = MakeXzGrid(*scene, {.n = 1, .vertexCount = 3, .triCount = 0});
    const int emptySlot = 500;
    // Covers bad object numbers, a slot with no object, objects without usable geometry, and
    // sub-object numbers on either side of the only valid one.
    const std::pair<int, int> refused[] = {{-1, 0},    {999, 0},  {5000, 0},     {emptySlot, 0},
                                           {empty, 0}, {tiny, 0}, {gridSlot, 1}, {gridSlot, -1}};
    for (auto [obj, sub] : refused) {
        const int slot = scene->NewWater();
        cWater& w = *scene->waterSlots[slot];
        w.SetObject(obj, sub);
        EXPECT_FALSE(w.objectSet) << obj << "," << sub;
        EXPECT_EQ(w.velocities, nullptr);
        w.SetActive(true);
        // A block impulse would show up as raised points if a refused surface were still writing
        // to a grid.
        w.impulseType = 0;
        for (int t = 11; t < 100; t += 10) {
            scene->frameTime = kStart + t;
            w.Update();
        }
        w.Impulse();
        w.CalcNormals();
        w.SortFaces();
        scene->DeleteWater(slot);
    }
    EXPECT_EQ(At(0).size(), size_t{kN * kN});
    // The scene still hands out a slot when the binding is refused; the surface in it is just
    // unbound.
    const int unbound = scene->NewWater(-1);
    EXPECT_FALSE(scene->waterSlots[unbound]->objectSet);
}

TEST_F(WaterTest, RefusedBindingKeepsTheCurrentOne)
{
    cWater& w = Water();
    // A refused request is dropped before it touches the existing binding, so the surface goes on
    // with its old grid.
    w.SetObject(-1, 0);
    EXPECT_TRUE(w.objectSet);
    EXPECT_EQ(w.objIndex, gridSlot);
}

TEST_F(WaterTest, RebindingTheSamePairKeepsVelocitiesAnotherPairZeroesThem)
{
    const int other = MakeXzGrid(*scene);
    cWater& w = Water(2, 5, 5, 30);
    scene->frameTime = kStart + 11;
    w.Update();
    const float centre = w.velocities[5 * kN + 5];
    ASSERT_NE(centre, 0);
    // Binding the same pair again must not reset motion in progress; only a change of object or
    // sub-object starts from rest.
    w.SetObject(gridSlot, 0);
    EXPECT_EQ(w.velocities[5 * kN + 5], centre);
    w.SetObject(other, 0);
    EXPECT_EQ(w.objIndex, other);
    for (int k = 0; k < w.vertexCount; ++k) EXPECT_EQ(w.velocities[k], 0);
}

TEST_F(WaterTest, ZeroTickStepsAtEveryCallUntilBoundElsewhere)
{
    const int other = MakeXzGrid(*scene);
    cWater& w = Water(3);
    // With a tick of 0 the next step is due at the current clock, so repeated calls step even
    // though the time stands still.
    w.SetSpeed(0, 0);
    H(7, 7) = 16;
    scene->frameTime = kStart + 5;
    for (int i = 0; i < 3; ++i) {
        const float before = H(7, 7);
        w.Update();
        EXPECT_LT(H(7, 7), before) << "call " << i;
    }
    // The same pair keeps the chosen intervals; a different pair below puts both back to 10.
    w.SetObject(gridSlot, 0);
    EXPECT_EQ(w.tickMs, 0);
    EXPECT_EQ(w.impulseMs, 0);
    w.SetObject(other, 0);
    EXPECT_EQ(w.tickMs, 10);
    EXPECT_EQ(w.impulseMs, 10);
}

TEST_F(WaterTest, InactiveObjectFreezesTheSurface)
{
    cWater& w = Water(2, 5, 5, 30);
    scene->frameTime = kStart + 11;
    w.Update();
    // The next impulse would be due by kStart + 50 and would put 30 back at the centre; type 3
    // leaves the step as the only source of change.
    w.SetWaves(3, 30, 0.02f);
    // A copy is needed, since the array itself is rewritten by the next step.
    const std::vector<float> velocities(w.velocities, w.velocities + w.vertexCount);
    const float height = H(5, 5);
    scene->objSlots[gridSlot]->active = false;
    scene->frameTime = kStart + 50;
    w.Update();
    EXPECT_EQ(H(5, 5), height);
    EXPECT_EQ(std::vector<float>(w.velocities, w.velocities + w.vertexCount), velocities);
    scene->objSlots[gridSlot]->active = true;
    // The clock has not moved, so this steps only if the skipped update left the due time alone.
    w.Update();
    EXPECT_NE(H(5, 5), height);
    EXPECT_NE(w.velocities[5 * kN + 5], velocities[5 * kN + 5]);
}

TEST_F(WaterTest, SpeedSetsTheStepAndImpulseIntervals)
{
    cWater& w = Water(2, 5, 5, 30);
    // Setting the speed restarts both timers from the current clock.
    w.SetSpeed(50, 1000);
    EXPECT_EQ(w.nextTick, kStart + 50);
    EXPECT_EQ(w.nextImpulse, kStart + 1000);
    int steps = 0, impulses = 0;
    for (int t = 1; t <= 3000; ++t) {
        scene->frameTime = kStart + t;
        // A step or an impulse moves its due time forward, so a changed value reveals that it
        // happened.
        const int64_t tick = w.nextTick, impulse = w.nextImpulse;
        w.Update();
        if (w.nextTick != tick) {
            ++steps;
            EXPECT_EQ(t % 50, 0) << "step at " << t;
        }
        impulses += w.nextImpulse != impulse;
    }
    // One step every 50 ms over 3000 ms gives 60. The impulse due at 1000 misses the step at 1000,
    // acts at 1050, and is then due at 2050.
    EXPECT_EQ(steps, 60);
    EXPECT_EQ(impulses, 2);  // at 1050 and 2100: the first step later than each due time
}

TEST_F(WaterTest, StaleBindingUnbinds)
{
    cWater& w = Water(0, 3, 3, 5);
    scene->frameTime = kStart + 11;
    w.Update();
    ASSERT_TRUE(w.objectSet);

    // A smaller model loaded into the same slot: the old count would overrun it.
    scene->DeleteObj(gridSlot);
    // The freed slot has to be reused, otherwise the surface would not meet a different model
    // under its old number.
    ASSERT_EQ(MakeXzGrid(*scene, {.n = 3, .y = 2}), gridSlot);
    scene->frameTime = kStart + 30;
    w.Update();
    EXPECT_FALSE(w.objectSet);
    // The mismatch must be noticed before anything is written, so all nine heights keep their
    // value of 2.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(Grid().vertices[k].y, 2);

    // Bound again to the new object, which is then emptied and reloaded in place.
    w.SetObject(gridSlot, 0);
    ASSERT_TRUE(w.objectSet);
    EXPECT_EQ(w.gridSize, 3);
    FillXzGrid(*scene->objSlots[gridSlot], {.n = 2, .y = 4});
    // A direct impulse checks the binding too, since it can run without an update before it.
    w.Impulse();
    EXPECT_FALSE(w.objectSet);

    // And an object deleted for good.
    w.SetObject(gridSlot, 0);
    ASSERT_TRUE(w.objectSet);
    scene->DeleteObj(gridSlot);
    // With the object gone the slot is empty; both calls must cope with that and leave the surface
    // unbound.
    w.Update();
    w.SortFaces();
    EXPECT_FALSE(w.objectSet);
}

TEST_F(WaterTest, SortFacesWritesTheCellsRowByRow)
{
    cWater& w = Water();
    cMat& mat = Grid().materials[0];
    ASSERT_EQ(mat.triCount, 450);
    // Zeroing the 450 triangles, 15 × 15 cells of two, proves that the indices checked below come
    // from SortFaces and not from the grid builder.
    std::fill(mat.triangles, mat.triangles + 3 * 450, uint16_t{0});
    w.SortFaces();
    EXPECT_EQ(mat.triCount, 450);
    for (int k = 0; k < 225; ++k) {
        // Each row has 16 points but only 15 cells, so cell 15 starts at vertex 16; vertex 15 ends
        // its row and starts no cell.
        const int n = (k / 15) * kN + k % 15;
        const uint16_t* t = mat.triangles + 6 * k;
        // Every corner in the cell's own two columns: no triangle spans from one row's end to the next.
        const int want[6] = {n, n + 1, n + kN + 1, n, n + kN + 1, n + kN};
        for (int i = 0; i < 6; ++i) ASSERT_EQ(t[i], want[i]) << "cell " << k;
    }
    const uint16_t t30[3] = {16, 17, 33}, t31[3] = {16, 33, 32};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mat.triangles[90 + i], t30[i]);
        EXPECT_EQ(mat.triangles[93 + i], t31[i]);
    }
}

TEST_F(WaterTest, SortFacesKeepsTrianglesBeyondTheCells)
{
    const int slot = MakeXzGrid(*scene, {.triCount = 460});
    cMat& mat = Grid(slot).materials[0];
    std::fill(mat.triangles, mat.triangles + 3 * 460, uint16_t{7});
    cWater& w = *scene->waterSlots[scene->NewWater(slot)];
    w.SortFaces();
    // The cell starts at 14 × 16 + 14 = 238, and its last triangle is number 449; the ten
    // triangles after it must keep their 7s.
    const uint16_t last[3] = {238, 255, 254};  // the second triangle of cell (14, 14)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mat.triangles[3 * 449 + i], last[i]);
    for (int i = 3 * 450; i < 3 * 460; ++i) EXPECT_EQ(mat.triangles[i], 7);
}

TEST_F(WaterTest, SortFacesStopsAtTheTriangleCount)
{
    const int slot = MakeXzGrid(*scene, {.triCount = 5});
    cWater& w = *scene->waterSlots[scene->NewWater(slot)];
    w.SortFaces();
    const cMat& mat = Grid(slot).materials[0];
    // Five triangles hold cells 0 and 1 and the first half of cell 2; writing the second half
    // would run past the material's count.
    const uint16_t want[15] = {0, 1, 17, 0, 17, 16, 1, 2, 18, 1, 18, 17, 2, 3, 19};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(mat.triangles[i], want[i]) << i;
}

TEST_F(WaterTest, SortFacesNeedsAMaterialAndAGridThatIndicesReach)
{
    cWater& w = Water();
    cSubObj& sub = Grid();
    const int count = sub.materialCount;
    // Hides the material for one call, which must return without dropping the binding; the count
    // is put back straight after.
    sub.materialCount = 0;
    w.SortFaces();
    sub.materialCount = count;
    EXPECT_TRUE(w.objectSet);

    // 257 × 257 gives 66049 points, more than the 65536 a 16-bit index can reach. The grid still
    // binds, but its triangles are left as they are instead of receiving wrapped indices.
    const int big = MakeXzGrid(*scene, {.n = 257, .triCount = 2});
    cWater& wide = *scene->waterSlots[scene->NewWater(big)];
    ASSERT_TRUE(wide.objectSet);
    wide.SortFaces();
    const cMat& mat = Grid(big).materials[0];
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mat.triangles[i], 0);
}

TEST_F(WaterTest, NormalsOfFlatTiltedAndDegenerateGrids)
{
    cWater& w = Water();
    cSubObj& sub = Grid();
    // Starting from (5, 5, 5) shows that each normal is replaced, not added to.
    for (int k = 0; k < kN * kN; ++k) sub.normals[k] = {5, 5, 5};
    w.CalcNormals();
    for (int k = 0; k < kN * kN; ++k) ExpectNear(sub.normals[k], {0, 1, 0}, 0, "flat " + std::to_string(k));

    // Height rising with the column: the normal leans toward -x, edges included.
    for (int k = 0; k < kN * kN; ++k) sub.vertices[k].y = static_cast<float>(k % kN);
    w.CalcNormals();
    for (int k = 0; k < kN * kN; ++k)
        ExpectNear(sub.normals[k], {-0.70710677f, 0.70710677f, 0}, 1e-6f, "tilted " + std::to_string(k));

    // Every point in one place: a zero normal is stored as it is.
    for (int k = 0; k < kN * kN; ++k) sub.vertices[k] = {1, 1, 1};
    w.CalcNormals();
    for (int k = 0; k < kN * kN; ++k) ExpectNear(sub.normals[k], {0, 0, 0}, 0, "degenerate " + std::to_string(k));
}

TEST_F(WaterTest, VerticesBeyondTheGridOnlyDecay)
{
    // Twenty vertices make a 4 × 4 grid and leave 16 to 19 outside it.
    const int slot = MakeXzGrid(*scene, {.n = 4, .y = 0, .vertexCount = 20});
    cWater& w = *scene->waterSlots[scene->NewWater(slot)];
    ASSERT_EQ(w.gridSize, 4);
    w.SetWaves(3, 0, 0.02f);
    w.SetActive(true);
    Grid(slot).vertices[18].y = 8;
    Grid(slot).normals[18] = {9, 9, 9};
    scene->frameTime = kStart + 10;
    w.Update();
    // No neighbours pull on vertex 18, so it loses only its height over the grid side: 8 - 8 / 4 =
    // 6.
    EXPECT_FLOAT_EQ(Grid(slot).vertices[18].y, 8 - 8 / 4.0f);
    ExpectNear(Grid(slot).normals[18], {9, 9, 9}, 0, "normal beyond the grid");
}

TEST_F(WaterTest, SceneSlotsAndTheOperatorStep)
{
    EXPECT_EQ(scene->NewWater(), 0);
    EXPECT_EQ(scene->NewWater(gridSlot), 1);
    EXPECT_EQ(scene->NewWater(-1), 2);
    EXPECT_EQ(scene->waterCount, 3);
    EXPECT_FALSE(scene->waterSlots[0]->objectSet);
    EXPECT_TRUE(scene->waterSlots[1]->objectSet);
    EXPECT_EQ(scene->DeleteWater(2), 1);
    EXPECT_EQ(scene->waterCount, 2);
    // Slot numbers out of range also return 1, but the count stays the same.
    EXPECT_EQ(scene->DeleteWater(-3), 1);
    EXPECT_EQ(scene->DeleteWater(999), 1);
    EXPECT_EQ(scene->waterCount, 2);

    cWater& w = *scene->waterSlots[1];
    w.SetWaves(2, 30, 0.02f);
    w.SetCoord(5, 5);
    w.SetActive(true);
    scene->frameTime = kStart + 11;
    // The scene runs the same step as a direct update, so the centre matches the point impulse
    // test; the unbound surface in slot 0 is passed over.
    scene->RenderOperators();
    EXPECT_NEAR(H(5, 5), 19.930889f, 1e-4);

    scene->DeleteWater(1);
    EXPECT_EQ(scene->waterSlots[1], nullptr);
    // The count follows the surfaces still alive, not the highest slot used: slot 0 remains.
    EXPECT_EQ(scene->waterCount, 1);
    // Gives CleanUp a bound surface to remove as well as the unbound one in slot 0.
    scene->NewWater(gridSlot);
    EXPECT_TRUE(scene->CleanUp());
    EXPECT_EQ(scene->waterCount, 0);
    for (cWater* slot : scene->waterSlots) EXPECT_EQ(slot, nullptr);
}

}  // namespace
