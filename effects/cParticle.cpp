/*
 * Runs a pool of particles and draws the live ones as textured, blended quads from client-side
 * arrays. Render takes either the free path or the object path; both call UpdatePosition, which
 * births, ages and writes out the particles, and then DrawPool. A life of 0 is the signal for
 * birth, so a fresh or reset pool needs no other start. liveCount tells how much of the pool is in
 * play. Render moves nextTick on only after the drawing, so the passes of one call agree on
 * whether a tick is due.
 */
#include "effects/cParticle.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "effects/EffectGL.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "objects/cObj.h"

namespace {

// Same corner order as sx and sy in WriteQuad: top left, top right, bottom right, bottom left.
constexpr cTex kCorners[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// NaN and negative extents give an empty box.
float NonNegative(float value)
{
    return value > 0 ? value : 0;
}

// A whole-number offset from 0 to the extent, drawn from the shared generator.
float SpawnDraw(float extent)
{
    const int span = std::max(util_FloatToInt(extent + 1), 1);
    return static_cast<float>(util_Random() % span);
}

float VelocityDraw(float scale)
{
    // A draw of 0 to 99 maps to -1 up to 0.98, so 75 gives half of scale.
    return (static_cast<float>(util_Random() % 100) / 50.0f - 1) * scale;
}

float ColourDraw()
{
    return static_cast<float>(util_Random() % 101) / 100.0f;
}

cColor StepOver(const cColor& from, const cColor& to, int ticks)
{
    // ticks must not be 0. From 1 to 0 over 20 ticks the step is -0.05.
    const float n = static_cast<float>(ticks);
    return {(to.red - from.red) / n, (to.green - from.green) / n, (to.blue - from.blue) / n,
            (to.alpha - from.alpha) / n};
}

cVertex Transform(const float (&m)[16], const cVertex& p)
{
    // The matrix is column-major with its translation in m[12] to m[14]; w is taken as 1 and not
    // divided by.
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// The draw reads only the quads' positions, unit-0 coordinates and colours: the object pass leaves other
// arrays enabled that point at the last object's shorter arrays (or nowhere). Everything is given back
// but the colour array, which the effects pass keeps off.
class QuadArrays {
public:
    QuadArrays(const float* vertices, const float* texCoords, const float* colours)
    {
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_COORDS, &units);
        for (GLint u = 1; u < units; ++u) {
            glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        // Client texture state applies to the selected unit, so unit 0 is chosen again before its
        // array is enabled.
        glClientActiveTexture(GL_TEXTURE0);
        for (GLenum array :
             {GL_NORMAL_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY, GL_EDGE_FLAG_ARRAY, GL_INDEX_ARRAY})
            glDisableClientState(array);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        // GL keeps these addresses and reads them at the draw, so UpdatePosition may rewrite the
        // contents between draws, but the arrays must not be reallocated meanwhile.
        glVertexPointer(3, GL_FLOAT, 0, vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
        glColorPointer(4, GL_FLOAT, 0, colours);
    }
    ~QuadArrays()
    {
        // The pop may switch the colour array back on, so disabling it comes second.
        glPopClientAttrib();
        glDisableClientState(GL_COLOR_ARRAY);
    }
    QuadArrays(const QuadArrays&) = delete;
    QuadArrays& operator=(const QuadArrays&) = delete;
};

}  // namespace

cParticle::cParticle(cScene* scene) : nextTick(scene->frameTime + 10), ownerScene(scene)
{
    SetNumbers(50);
}

int cParticle::Render()
{
    if (!active) return 0;
    const bool freeEmitter = objIndex == -1;
    // A skipped emitter is not simulated either: its particles stand still until the point test
    // passes again.
    if (freeEmitter && depthTest != 1 && !ownerScene->FOV_PointTest(position)) return 0;
    if (depthTest != 1) glDisable(GL_DEPTH_TEST);
    effect::BindHandle(*ownerScene, texture);
    // Only blend 0 sets a function here; otherwise the one in force on entry is used. The additive
    // one is set again below in both cases.
    if (blend == 0) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    {
        QuadArrays arrays(quadVertices.get(), quadTexCoords.get(), quadColors.get());
        if (freeEmitter)
            RenderFree();
        else
            RenderOnObject();
    }
    if (ownerScene->frameTime >= nextTick) nextTick = ownerScene->frameTime + speed;
    glPopMatrix();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    return particleTotal;
}

// The emitter is not translated: its position and particles are coordinates in its rotated frame.
void cParticle::RenderFree()
{
    glPushMatrix();
    glRotatef(angle.x, 1, 0, 0);
    glRotatef(angle.y, 0, 1, 0);
    glRotatef(angle.z, 0, 0, 1);
    cVertex right, up;
    emitter::BillboardAxes(size, right, up);
    UpdatePosition(right, up);
    DrawPool();
    glPopMatrix();
}

// Every emitter shares the pool: each one's pass births around it and draws every live particle.
void cParticle::RenderOnObject()
{
    cObj* host = emitter::Host(*ownerScene, objIndex);
    if (!host) return;
    // In local space the particles are coordinates of the host and move with it. In world space a
    // birth place is transformed once, so living particles stay behind when the host moves.
    if (!worldSpace) host->PushPosition();
    cVertex right, up;
    emitter::BillboardAxes(size, right, up);
    const int count = std::clamp<int>(emitterCount, 0, MAX_EMITTERS);
    for (int i = 0; i < count; ++i) {
        cVertex place;
        if (!emitter::Place(*ownerScene, objIndex, emitters[i], emitterOffsets[i], place)) continue;
        position = worldSpace ? Transform(host->modelMatrix, place) : place;
        UpdatePosition(right, up);
        DrawPool();
    }
    if (!worldSpace) host->PopPosition();
}

void cParticle::DrawPool()
{
    const int count = std::clamp(liveCount, 0, PoolSize());
    if (count == 0) return;
    glDrawArrays(GL_QUADS, 0, 4 * count);
    ownerScene->triangleCount += 2 * count;
}

void cParticle::UpdatePosition(cVertex right, cVertex up)
{
    const int total = PoolSize();
    if (total <= 0) return;
    // The live count grows on each call, tick or not, until the pool is full: at rate 1 it goes 0,
    // 2, 4. The sum is 64-bit because two large 32-bit values could overflow.
    const int64_t grown = static_cast<int64_t>(liveCount) + spawnRate + 1;
    const int count = liveCount >= total ? total : static_cast<int>(std::clamp<int64_t>(grown, 0, total));
    const bool tickDue = ownerScene->frameTime >= nextTick;
    for (int k = 0; k < count; ++k) {
        ParticleState& p = particles[k];
        // A particle that ticks down to 0 is still drawn in this pass and reborn in the next,
        // whether or not a tick is due then. A newborn does not tick in its birth pass.
        if (p.life == 0)
            Birth(p);
        else if (tickDue)
            Tick(p);
        WriteQuad(k, p, right, up);
    }
    liveCount = count;
}

int cParticle::PoolSize() const
{
    return std::clamp<int>(particleTotal, 0, allocated);
}

void cParticle::Birth(ParticleState& p)
{
    Revive(p);
    // After a Deploy only the particle's life is renewed; its place, velocity, drift and colour go
    // on as they were.
    if (deployed) return;
    Restart(p);
    Scatter(p);
}

// A new life and, with random colours, a new start colour for the system.
void cParticle::Revive(ParticleState& p)
{
    p.life = util_Random() % std::max<int>(life, 1) + 1;
    if (!randomColors) return;
    const float r = ColourDraw();
    const float g = ColourDraw();
    const float b = ColourDraw();
    startColor = {r, g, b, 1};
}

void cParticle::Restart(ParticleState& p) const
{
    p.color = startColor;
    p.drift = {0, 0, 0};
    // Needs the life that Revive has just drawn: it is the divisor, and the colour reaches
    // endColor after that many ticks.
    p.colorStep = StepOver(startColor, endColor, p.life);
}

// A place in the spawn box around position and a random velocity, drawn x, y, z in that order.
void cParticle::Scatter(ParticleState& p) const
{
    p.position.x = SpawnDraw(volume.x) + position.x - volume.x * 0.5f;
    p.position.y = SpawnDraw(volume.y) + position.y - volume.y * 0.5f;
    p.position.z = SpawnDraw(volume.z) + position.z - volume.z * 0.5f;
    p.velocity.x = VelocityDraw(radius);
    p.velocity.y = VelocityDraw(radius);
    p.velocity.z = VelocityDraw(radius);
}

void cParticle::Tick(ParticleState& p) const
{
    p.life -= dead;
    // drift is added before it grows, so the first tick moves without acceleration: at 1 per tick,
    // drift adds 0, then 1, then 2.
    p.position.x += direction.x + p.velocity.x + p.drift.x;
    p.position.y += direction.y + p.velocity.y + p.drift.y;
    p.position.z += direction.z + p.velocity.z + p.drift.z;
    p.drift.x += acceleration.x;
    p.drift.y += acceleration.y;
    p.drift.z += acceleration.z;
    p.color.red += p.colorStep.red;
    p.color.green += p.colorStep.green;
    p.color.blue += p.colorStep.blue;
    p.color.alpha += p.colorStep.alpha;
}

void cParticle::WriteQuad(int k, const ParticleState& p, const cVertex& right, const cVertex& up)
{
    const cVertex& c = p.position;
    // Each quad takes 12 position floats (4 corners of 3) and 16 colour floats (4 of 4); its
    // corners share one colour.
    float* v = &quadVertices[12 * k];
    const float sx[4] = {-1, 1, 1, -1};
    const float sy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        v[3 * i] = c.x + sx[i] * right.x + sy[i] * up.x;
        v[3 * i + 1] = c.y + sx[i] * right.y + sy[i] * up.y;
        v[3 * i + 2] = c.z + sx[i] * right.z + sy[i] * up.z;
    }
    float* colour = &quadColors[16 * k];
    for (int i = 0; i < 4; ++i) {
        colour[4 * i] = p.color.red;
        colour[4 * i + 1] = p.color.green;
        colour[4 * i + 2] = p.color.blue;
        colour[4 * i + 3] = p.color.alpha;
    }
}

void cParticle::Deploy(int index, float x, float y, float z)
{
    if (index < 0 || index >= PoolSize()) return;
    deployed = true;
    ParticleState& p = particles[index];
    p.position = {x + position.x, y + position.y, z + position.z};
    // Revive comes before Restart, which divides by the life. The entry is drawn once liveCount
    // has grown past index.
    Revive(p);
    Restart(p);
}

void cParticle::Undead()
{
    const int total = PoolSize();
    for (int k = 0; k < total; ++k) Birth(particles[k]);
}

bool cParticle::Reset()
{
    const int total = PoolSize();
    // Zeroed lives mean births at the next update; liveCount stays, so those entries return
    // together instead of a few at a time.
    std::fill(particles.get(), particles.get() + total, ParticleState{});
    return true;
}

// The draw reads 4 x liveCount corners, so liveCount never exceeds the new pool.
void cParticle::SetNumbers(int16_t count)
{
    const int total = std::max<int>(count, 0);
    particleTotal = static_cast<int16_t>(total);
    particles = std::make_unique<ParticleState[]>(total);
    quadVertices = std::make_unique<float[]>(12 * total);
    quadTexCoords = std::make_unique<float[]>(8 * total);
    quadColors = std::make_unique<float[]>(16 * total);
    // PoolSize clamps to this, so a later write to particleTotal cannot push the loops past the
    // arrays.
    allocated = total;
    liveCount = std::clamp(liveCount, 0, total);
    for (int k = 0; k < total; ++k)
        for (int i = 0; i < 4; ++i) {
            quadTexCoords[8 * k + 2 * i] = kCorners[i].u;
            quadTexCoords[8 * k + 2 * i + 1] = kCorners[i].v;
        }
}

int cParticle::AddEmitter(int obj, int sub, int vertex, float x, float y, float z)
{
    if (emitterCount >= MAX_EMITTERS - 1) return 0;
    objIndex = obj;
    return emitter::Append(emitters, emitterOffsets, emitterCount, MAX_EMITTERS - 1, sub, vertex, {x, y, z});
}

bool cParticle::SetOffset(int index, int16_t x, int16_t y, int16_t z)
{
    return emitter::SetOffset(emitterOffsets, index, x, y, z);
}

void cParticle::SetParams(int16_t total, int16_t maxLife, float startRadius, int16_t interval, bool local,
                          const char* texName, bool random)
{
    SetNumbers(total);
    SetLife(maxLife);
    radius = startRadius;
    speed = interval;
    worldSpace = !local;
    randomColors = random;
    SetTexture(texName);
}

void cParticle::SetActive(bool on)
{
    active = on;
}

void cParticle::SetRandom(bool on)
{
    randomColors = on;
}

// rand() mod life needs a life of at least 1.
void cParticle::SetLife(int16_t ticks)
{
    life = std::max<int16_t>(ticks, 1);
}

void cParticle::SetRadius(float value)
{
    // Scales the random velocity given at birth; it is not a distance from the emitter.
    radius = value;
}

void cParticle::SetBlend(bool additive)
{
    blend = additive ? 1 : 0;
}

void cParticle::SetSpeed(int16_t interval)
{
    speed = interval;
}

void cParticle::SetSpace(bool local)
{
    worldSpace = !local;
}

void cParticle::SetTexture(const char* name)
{
    if (name != nullptr && texture == 0)
        texture = static_cast<int16_t>(ownerScene->LoadTexture(name, GL_REPEAT, false));
}

void cParticle::SetTexture(int handle)
{
    texture = static_cast<int16_t>(handle);
}

void cParticle::SetStartColor(float r, float g, float b, float a)
{
    startColor = {r, g, b, a};
    Recolour();
}

void cParticle::SetEndColor(float r, float g, float b, float a)
{
    // Colour steps are worked out at birth, so living particles keep heading for the old end
    // colour.
    endColor = {r, g, b, a};
}

void cParticle::SetColor(float r1, float g1, float b1, float r2, float g2, float b2)
{
    startColor = {r1, g1, b1, 1};
    endColor = {r2, g2, b2, 1};
    Recolour();
}

// Particles that never die would otherwise keep their colour for good.
void cParticle::Recolour()
{
    // Ageing particles keep their present colour; startColor is read again when one is restarted.
    if (dead != 0) return;
    const int total = PoolSize();
    for (int k = 0; k < total; ++k) particles[k].color = startColor;
}

void cParticle::SetSize(float halfSide)
{
    size = halfSide;
}

void cParticle::SetAngle(float x, float y, float z)
{
    angle = {x, y, z};
}

void cParticle::SetPosition(float x, float y, float z)
{
    // Only z is negated; SetDirection and SetAcceleration store their values as given.
    position = {x, y, -z};
}

void cParticle::SetDirection(float x, float y, float z)
{
    direction = {x, y, z};
}

void cParticle::SetAcceleration(float x, float y, float z)
{
    acceleration = {x, y, z};
}

// The spawn box draws rand() mod (extent + 1): an extent below 0 would make that a modulo by 0.
void cParticle::SetVolume(float x, float y, float z)
{
    // Stored as full extents: 2 becomes 4, and Scatter takes half of it off again, giving offsets
    // from -2 to 2.
    volume = {2 * NonNegative(x), 2 * NonNegative(y), 2 * NonNegative(z)};
}

void cParticle::SetDead(bool ageing)
{
    // This is the amount Tick takes off a life; 0 stops ageing while movement and colour steps go
    // on.
    dead = ageing ? 1 : 0;
}

void cParticle::SetDepthTest(int mode)
{
    if (mode == 0 || mode == 1) depthTest = mode;
}

void cParticle::SetRate(int rate)
{
    // UpdatePosition adds one more than this per call, so 0 still grows the live count and -1
    // holds it.
    spawnRate = rate;
}
