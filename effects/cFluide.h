// A fluid surface: a wave equation over the points of a grid mesh, with timed sine oscillators.
#pragma once

#include <cstdint>

class cScene;
class cObj;
struct cSubObj;

// The state of one grid point.
struct FluidCell {
    float velocity;
    float elevation;
    bool impulse;
    float amplitude;
    float frequency;
};

class cFluide {
public:
    explicit cFluide(cScene* scene);
    ~cFluide();
    cFluide(const cFluide&) = delete;
    cFluide& operator=(const cFluide&) = delete;

    // Binds once: later calls change nothing while the binding holds. A pair that addresses no
    // sub-object, or whose vertices do not make a grid of at least 2 × 2 points, binds nothing.
    void SetObject(int obj, int sub);
    // Advances the phase and steps when due; nothing while unbound or after the bound object was
    // deleted or replaced (the surface then unbinds itself and can be bound again).
    void Update();
    void SortFaces();
    // Both need 0 <= row, column < gridSize on a bound surface.
    void AddImpulse(int row, int column, float amplitude, float frequency);
    void AddPerturb(int row, int column, float height);
    void SetActive(bool on);
    void SetSpeed(int ms);
    void SetDuration(int ms);
    void SetWaveTime(float dt);
    // 0 (and NaN) would turn the whole grid into NaN: ignored.
    void SetWaveWeight(float weight);
    // Drops the binding and its cells.
    void Unbind();

    FluidCell* cells;
    cScene* ownerScene;
    int64_t impulseEnd;
    int64_t nextTick;
    bool impulsesOn;
    int32_t speed;
    int32_t objIndex;
    int32_t subIndex;
    int32_t vertexCount;
    int32_t gridSize;
    int32_t duration;
    float waveWeight;
    float phase;
    float waveTime;
    bool objectSet;
    bool active;
    // The object bound, to tell a deleted or replaced object in the same slot.
    const cObj* boundObject;

private:
    void Step(cSubObj& grid);
};
