// A water surface: springs between the points of a grid mesh, periodic impulses and damping of its heights.
#pragma once

#include <cstdint>

class cScene;
class cObj;
struct cSubObj;

class cWater {
public:
    explicit cWater(cScene* scene);
    ~cWater();
    cWater(const cWater&) = delete;
    cWater& operator=(const cWater&) = delete;

    // Binds sub-object sub of object obj as the grid. A pair that addresses no sub-object, or whose
    // vertices do not make a grid of at least 2 × 2 points, is refused and the surface stays as it was.
    void SetObject(int obj, int sub);
    // One step when due; nothing while unbound or after the bound object was deleted or replaced (the
    // surface then unbinds itself).
    void Update();
    void Impulse();
    void CalcNormals();
    void SortFaces();
    void SetParams(int obj, int sub, int16_t tick, int16_t impulseInterval, int16_t type, float height, float spring,
                   int column, int row);
    void SetActive(bool on);
    void SetSpeed(int tick, int impulseInterval);
    void SetWaves(int16_t type, float height, float spring);
    void SetCoord(int column, int row);
    // Drops the binding and its arrays.
    void Unbind();

    bool active;
    int32_t objIndex;
    int32_t subIndex;
    int16_t gridSize;
    int16_t tickMs;
    int16_t impulseMs;
    int16_t impulseX;
    int16_t impulseY;
    int16_t impulseType;
    float impulseHeight;
    cScene* ownerScene;
    int32_t vertexCount;
    int64_t nextImpulse;
    int64_t nextTick;
    bool objectSet;
    float springK;
    float* velocities;
    float* accelerations;
    // The object bound, to tell a deleted or replaced object in the same slot.
    const cObj* boundObject;

private:
    void ApplyImpulse(cSubObj& grid);
    void Springs(cSubObj& grid);
};
