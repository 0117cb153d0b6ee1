/*
 * Simulates waves on a square grid mesh by integrating a velocity and an elevation for each
 * vertex. SetObject binds a mesh and allocates the cells, and Update then decides when Step and
 * the normals are due. Heights pass both ways: Step reads curvature from the mesh and writes the
 * cells' elevations back to it. The methods that touch the mesh or cells go through grid::Bound
 * first, because the bound object can vanish between calls.
 */
#include "effects/cFluide.h"

#include <cmath>

#include "effects/GridMesh.h"
#include "engine/cScene.h"
#include "objects/cObj.h"

cFluide::cFluide(cScene* scene)
    : cells(nullptr),
      ownerScene(scene),
      impulseEnd(0),
      nextTick(0),
      impulsesOn(true),
      speed(10),
      objIndex(0),
      subIndex(0),
      vertexCount(0),
      gridSize(0),
      duration(2000),
      waveWeight(0.0002f),
      phase(0),
      waveTime(0.004f),
      objectSet(false),
      active(false),
      boundObject(nullptr)
{
}

cFluide::~cFluide()
{
    delete[] cells;
}

void cFluide::SetObject(int obj, int sub)
{
    if (objectSet) return;
    cSubObj* grid = grid::Bindable(*ownerScene, obj, sub);
    if (!grid) return;
    objIndex = obj;
    subIndex = sub;
    vertexCount = grid->vertexCount;
    gridSize = grid::Side(vertexCount);
    delete[] cells;
    // The parentheses zero the cells, so the first step replaces the mesh's own heights; undriven
    // border points go to 0.
    cells = new FluidCell[vertexCount]();
    for (int k = 0; k < vertexCount; ++k) grid->normals[k] = {0, 1, 0};
    boundObject = ownerScene->objSlots[obj];
    objectSet = true;
}

void cFluide::Unbind()
{
    delete[] cells;
    cells = nullptr;
    vertexCount = 0;
    gridSize = 0;
    boundObject = nullptr;
    objectSet = false;
}

void cFluide::Update()
{
    if (!active) return;
    cSubObj* grid = grid::Bound(*this);
    // The order matters: boundObject is null once unbound, and the grid test keeps it from being
    // read then.
    if (!grid || !boundObject->active) return;
    const int64_t now = ownerScene->frameTime;
    // Zero means not started, so the duration counts from the first update of an active, bound
    // surface.
    if (impulseEnd == 0) impulseEnd = now + duration;
    if (nextTick == 0) nextTick = now + speed;
    // Advances on every call that gets this far, even when no step is due, so the oscillators'
    // pace follows the call rate.
    phase += waveTime;
    if (now < nextTick) return;
    // Stops only the oscillators; existing waves keep moving.
    if (impulseEnd < now) impulsesOn = false;
    Step(*grid);
    grid::CalcNormals(*grid, gridSize);
    nextTick = now + speed;
}

// The Laplacians read the mesh as the previous step (or AddPerturb) left it; the mesh takes the new
// elevations only once every cell has been advanced.
void cFluide::Step(cSubObj& grid)
{
    // Locals: the float stores below would otherwise make every float member a reload.
    const int n = gridSize;
    cVertex* p = grid.vertices;
    FluidCell* cell = cells;
    const float dt = waveTime, weight = waveWeight, t = phase;
    const bool oscillate = impulsesOn;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            const int k = row * n + col;
            FluidCell& c = cell[k];
            if (c.impulse && oscillate) c.elevation = std::sin(c.frequency * t) * c.amplitude;
            // Border points lack a neighbour, so they hold their elevation unless an impulse
            // drives them.
            if (row == 0 || row == n - 1 || col == 0 || col == n - 1) continue;
            // With the defaults dt / weight is 20. On a flat, resting grid, a point perturbed to 1
            // gets a Laplacian of -4, velocity -80 and elevation -0.32; an interior neighbour gets
            // 1, 20 and 0.08.
            const float laplacian = p[k - 1].y + p[k + 1].y + p[k - n].y + p[k + n].y - 4 * p[k].y;
            c.velocity += laplacian * dt / weight;
            c.elevation += c.velocity * dt;
        }
    for (int k = 0; k < n * n; ++k) p[k].y = cell[k].elevation;
}

void cFluide::SortFaces()
{
    if (cSubObj* grid = grid::Bound(*this)) grid::SortFaces(*grid, gridSize);
}

void cFluide::AddImpulse(int row, int column, float amplitude, float frequency)
{
    if (!grid::Bound(*this) || row < 0 || row >= gridSize || column < 0 || column >= gridSize) return;
    FluidCell& cell = cells[row * gridSize + column];
    cell.impulse = true;
    cell.amplitude = amplitude;
    cell.frequency = frequency;
}

void cFluide::AddPerturb(int row, int column, float height)
{
    cSubObj* grid = grid::Bound(*this);
    if (!grid || row < 0 || row >= gridSize || column < 0 || column >= gridSize) return;
    // Changes the mesh but not the cell's elevation, so the height acts through one step's
    // Laplacians and is then overwritten.
    grid->vertices[row * gridSize + column].y = height;
}

void cFluide::SetActive(bool on)
{
    active = on;
}

void cFluide::SetSpeed(int ms)
{
    speed = ms;
    nextTick = ownerScene->frameTime + ms;
}

void cFluide::SetDuration(int ms)
{
    duration = ms;
    impulsesOn = true;
    // Makes the next effective Update start a fresh period.
    impulseEnd = 0;
}

void cFluide::SetWaveTime(float dt)
{
    waveTime = dt;
}

void cFluide::SetWaveWeight(float weight)
{
    if (weight == 0 || std::isnan(weight)) return;
    waveWeight = weight;
}
