/*
 * Simulates waves on a square grid of mesh points by changing only their heights. Binding a mesh
 * allocates one velocity and one acceleration per point; each due step may first apply an impulse,
 * then turns height differences between neighbours into motion and recomputes the normals. The
 * arrays and side length must match the bound mesh, so stepping and the direct calls fetch it
 * through grid::Bound first.
 */
#include "effects/cWater.h"

#include "effects/GridMesh.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"

namespace {

constexpr int16_t kDefaultInterval = 10;
// Weight of a diagonal neighbour, 1 / √2, as it lies √2 times as far away as a straight one.
constexpr float kDiagonal = 0.70710677f;

}  // namespace

cWater::cWater(cScene* scene)
    : active(false),
      objIndex(0),
      subIndex(0),
      gridSize(16),
      tickMs(kDefaultInterval),
      impulseMs(kDefaultInterval),
      impulseX(-1),
      impulseY(-1),
      impulseType(0),
      impulseHeight(30),
      ownerScene(scene),
      vertexCount(0),
      nextImpulse(scene->frameTime + kDefaultInterval),
      nextTick(scene->frameTime + kDefaultInterval),
      objectSet(false),
      springK(0.02f),
      velocities(nullptr),
      accelerations(nullptr),
      boundObject(nullptr)
{
}

cWater::~cWater()
{
    delete[] velocities;
    delete[] accelerations;
}

void cWater::SetObject(int obj, int sub)
{
    // Binding the same pair again keeps the running waves; going on would zero the velocities.
    if (objectSet && obj == objIndex && sub == subIndex) return;
    const cSubObj* grid = grid::Bindable(*ownerScene, obj, sub);
    if (!grid) return;
    objIndex = obj;
    subIndex = sub;
    if (tickMs <= 0) tickMs = kDefaultInterval;
    if (impulseMs <= 0) impulseMs = kDefaultInterval;
    vertexCount = grid->vertexCount;
    gridSize = static_cast<int16_t>(grid::Side(vertexCount));
    delete[] velocities;
    delete[] accelerations;
    // The parentheses zero both arrays: the surface starts at rest from the mesh's present
    // heights.
    velocities = new float[vertexCount]();
    accelerations = new float[vertexCount]();
    boundObject = ownerScene->objSlots[obj];
    objectSet = true;
}

void cWater::Unbind()
{
    delete[] velocities;
    delete[] accelerations;
    velocities = accelerations = nullptr;
    vertexCount = 0;
    boundObject = nullptr;
    objectSet = false;
}

void cWater::Update()
{
    if (!active) return;
    cSubObj* grid = grid::Bound(*this);
    if (!grid || !boundObject->active) return;
    const int64_t now = ownerScene->frameTime;
    if (now < nextTick) return;
    // Counted from now, so a late frame gets one step and missed steps are not made up.
    nextTick = now + tickMs;
    // Tested only within a due step, and before the springs, so a fresh impulse already spreads in
    // it.
    if (now > nextImpulse) {
        ApplyImpulse(*grid);
        nextImpulse = now + impulseMs;
    }
    Springs(*grid);
    grid::CalcNormals(*grid, gridSize);
}

// Locals for the arrays and the factor: the float stores would otherwise make every member a reload.
void cWater::Springs(cSubObj& grid)
{
    const int n = gridSize, count = vertexCount;
    cVertex* p = grid.vertices;
    float* acc = accelerations;
    float* vel = velocities;
    const float k = springK;
    for (int i = 0; i < count; ++i) acc[i] = 0;
    // Four straight neighbours, then four diagonals, in the order of the weights. Visiting inner
    // points only keeps every offset on the grid.
    const int offsets[8] = {-1, -n, 1, n, -n - 1, -n + 1, n - 1, n + 1};
    const float weights[8] = {1, 1, 1, 1, kDiagonal, kDiagonal, kDiagonal, kDiagonal};
    for (int row = 1; row < n - 1; ++row)
        for (int col = 1; col < n - 1; ++col) {
            const int c = row * n + col;
            const float h = p[c].y;
            // The point's own sum stays in a register: its neighbours never alias it.
            float own = acc[c];
            for (int i = 0; i < 8; ++i) {
                const float f = (h - p[c + offsets[i]].y) * weights[i];
                own -= f;
                // The neighbour gets the opposite force. Two inner points meet once from each
                // side, so their spring counts twice; one to a border point counts once.
                acc[c + offsets[i]] += f;
            }
            acc[c] = own;
        }
    const float side = static_cast<float>(n);
    for (int i = 0; i < count; ++i) {
        // A resting point at 30 among inner neighbours at 0, with side 16 and springK 0.02, sums
        // to about -409.7: velocity -8.19, damping 1.875, new height about 19.93.
        vel[i] += acc[i] * k;
        p[i].y = p[i].y + vel[i] - p[i].y / side;
    }
}

void cWater::Impulse()
{
    if (cSubObj* grid = grid::Bound(*this)) ApplyImpulse(*grid);
}

// Points off the grid are refused: a block needs its far corner on the grid too.
void cWater::ApplyImpulse(cSubObj& grid)
{
    const int n = gridSize;
    // A negative coordinate is drawn anew for each impulse. The modulo needs a side of at least 2
    // and excludes the last index, leaving room for the 2 × 2 block.
    const int x = impulseX >= 0 ? impulseX : util_Random() % (n - 1);
    const int y = impulseY >= 0 ? impulseY : util_Random() % (n - 1);
    cVertex* p = grid.vertices;
    const float height = impulseHeight;
    // Heights are set, not added, and velocities are left as they are.
    switch (impulseType) {
    case 0:
        if (x > n - 2 || y > n - 2) return;
        p[y * n + x].y = height;
        p[y * n + x + 1].y = height;
        p[(y + 1) * n + x].y = height;
        p[(y + 1) * n + x + 1].y = height;
        break;
    case 1:
        if (y > n - 1) return;
        for (int col = x; col < n - 1; ++col) p[y * n + col].y = height;
        break;
    case 2:
        if (x > n - 1 || y > n - 1) return;
        p[y * n + x].y = height;
        break;
    default:
        break;
    }
}

void cWater::CalcNormals()
{
    if (cSubObj* grid = grid::Bound(*this)) grid::CalcNormals(*grid, gridSize);
}

void cWater::SortFaces()
{
    if (cSubObj* grid = grid::Bound(*this)) grid::SortFaces(*grid, gridSize);
}

void cWater::SetParams(int obj, int sub, int16_t tick, int16_t impulseInterval, int16_t type, float height,
                       float spring, int column, int row)
{
    SetObject(obj, sub);
    tickMs = tick;
    impulseMs = impulseInterval;
    impulseType = type;
    impulseHeight = height;
    springK = spring;
    impulseX = static_cast<int16_t>(column);
    impulseY = static_cast<int16_t>(row);
}

void cWater::SetActive(bool on)
{
    active = on;
}

// Both countdowns restart from the current frame, so a shorter interval need not wait for the old
// deadline.
void cWater::SetSpeed(int tick, int impulseInterval)
{
    tickMs = static_cast<int16_t>(tick);
    impulseMs = static_cast<int16_t>(impulseInterval);
    nextTick = ownerScene->frameTime + tick;
    nextImpulse = ownerScene->frameTime + impulseInterval;
}

void cWater::SetWaves(int16_t type, float height, float spring)
{
    impulseType = type;
    impulseHeight = height;
    springK = spring;
}

void cWater::SetCoord(int column, int row)
{
    impulseX = static_cast<int16_t>(column);
    impulseY = static_cast<int16_t>(row);
}
