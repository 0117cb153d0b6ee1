// A particle system: camera-facing quads born around a free emitter or the emitters on an object,
// moved and faded once per tick and born again when their life runs out.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/EmitterRef.h"
#include "engine/types.h"

class cScene;

// One pool entry; life 0 means it waits to be born.
struct ParticleState {
    cVertex position;
    cVertex velocity;
    cVertex drift;
    cColor color;
    cColor colorStep;
    int32_t life;
};

class cParticle {
public:
    explicit cParticle(cScene* scene);
    cParticle(const cParticle&) = delete;
    cParticle& operator=(const cParticle&) = delete;

    // Simulates and draws once: particleTotal when handled (also when the carrying object is hidden or
    // gone), 0 when skipped.
    int Render();
    // The update pass over the pool around the current position; right and up are the quads' half-axes.
    void UpdatePosition(cVertex right, cVertex up);
    // Places entry index at (x, y, z) from position and keeps the system from then on from giving
    // births a new place: ended lives only take a new one.
    void Deploy(int index, float x, float y, float z);
    void Undead();
    bool Reset();
    // A new pool of count entries (a negative count gives an empty one), every entry waiting to be born.
    void SetNumbers(int16_t count);
    // 0 when 998 emitters are set; else the new emitterCount. The system moves to the object.
    int AddEmitter(int obj, int sub, int vertex, float x, float y, float z);
    bool SetOffset(int index, int16_t x, int16_t y, int16_t z);
    void SetParams(int16_t total, int16_t maxLife, float startRadius, int16_t interval, bool local, const char* texName,
                   bool random);

    void SetActive(bool on);
    void SetRandom(bool on);
    // Lives are drawn from 1 to the value: below 1 it keeps 1.
    void SetLife(int16_t ticks);
    void SetRadius(float value);
    void SetBlend(bool additive);
    void SetSpeed(int16_t interval);
    void SetSpace(bool local);
    // Loads only while no texture is set.
    void SetTexture(const char* name);
    void SetTexture(int handle);
    void SetStartColor(float r, float g, float b, float a);
    void SetEndColor(float r, float g, float b, float a);
    void SetColor(float r1, float g1, float b1, float r2, float g2, float b2);
    void SetSize(float halfSide);
    void SetAngle(float x, float y, float z);
    void SetPosition(float x, float y, float z);
    void SetDirection(float x, float y, float z);
    void SetAcceleration(float x, float y, float z);
    // The spawn box's half extents; negative values give 0.
    void SetVolume(float x, float y, float z);
    void SetDead(bool ageing);
    void SetDepthTest(int mode);
    void SetRate(int rate);

    cVertex position{};
    float size = 10;
    int16_t life = 20;
    float radius = 0;
    cVertex direction{};
    cVertex acceleration{};
    cVertex angle{};
    cVertex volume{};
    std::unique_ptr<ParticleState[]> particles;
    std::unique_ptr<float[]> quadVertices;
    std::unique_ptr<float[]> quadTexCoords;
    std::unique_ptr<float[]> quadColors;
    int32_t liveCount = 0;
    int32_t spawnRate = 1;
    bool worldSpace = false;
    bool randomColors = false;
    bool deployed = false;
    int32_t depthTest = 1;
    int32_t blend = 1;
    int32_t dead = 1;
    int16_t texture = 0;
    bool active = false;
    cColor startColor = {1, 1, 1, 1};
    cColor endColor = {0, 0, 0, 1};
    int32_t objIndex = -1;
    EmitterRef emitters[MAX_EMITTERS] = {};
    cVertex emitterOffsets[MAX_EMITTERS] = {};
    int16_t emitterCount = 0;
    int64_t nextTick;
    int16_t speed = 10;
    int16_t particleTotal = 50;
    cScene* ownerScene;

private:
    // The entries the arrays hold: particleTotal as allocated, whatever is written to it later.
    int PoolSize() const;
    void Birth(ParticleState& p);
    void Revive(ParticleState& p);
    void Restart(ParticleState& p) const;
    void Scatter(ParticleState& p) const;
    void Tick(ParticleState& p) const;
    void WriteQuad(int k, const ParticleState& p, const cVertex& right, const cVertex& up);
    void Recolour();
    void RenderFree();
    void RenderOnObject();
    void DrawPool();

    int32_t allocated = 0;
};
