/*
 * Turns a list of keyed positions and angles into smooth motion, handing out one pose per due
 * tick. Keys are appended first; Start then closes the path and works out the tangents, and a due
 * GetFrame calls it when that has not been done yet. GetFrame looks up the segment holding
 * currentFrame, evaluates a Hermite curve there and steps currentFrame on. Due times are compared
 * with the scene's frameTime, so the scene must outlive this object. The pose goes into the
 * caller's variables; nothing here moves an object.
 */
#include "effects/cKeyFramer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>

#include "engine/cScene.h"

namespace {

// The closing key takes the frame after the last one given, so given keys stop one short of 16 bits.
constexpr int kLastKeyFrame = INT16_MAX - 1;
// One below the int16_t limit of keyCount, since Start adds a closing key: 32766 + 1 still fits.
constexpr int kMaxKeys = INT16_MAX - 1;

cVertex Sub(const cVertex& a, const cVertex& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

cVertex Scale(const cVertex& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

// The cubic Hermite curve from p0 to p1 with tangents t0 and t1, at u.
cVertex Hermite(const cVertex& p0, const cVertex& p1, const cVertex& t0, const cVertex& t1, float u)
{
    // At u = 0.5 the weights are 0.5 and 0.5 for the end points and 0.125 and -0.125 for the
    // tangents; at 0 and 1 the curve meets p0 and p1.
    const float u2 = u * u, u3 = u2 * u;
    const float h00 = 2 * u3 - 3 * u2 + 1, h01 = 3 * u2 - 2 * u3, h10 = u3 - 2 * u2 + u, h11 = u3 - u2;
    return {h00 * p0.x + h01 * p1.x + h10 * t0.x + h11 * t1.x, h00 * p0.y + h01 * p1.y + h10 * t0.y + h11 * t1.y,
            h00 * p0.z + h01 * p1.z + h10 * t0.z + h11 * t1.z};
}

}  // namespace

cKeyFramer::cKeyFramer(cScene* scene)
    : active(0),
      loop(0),
      speed(10),
      objIndex(-1),
      ownerScene(scene),
      nextTick(scene->frameTime),
      defaultStep(100),
      freeAngle(0),
      posTrimmer(0.7f),
      angleTrimmer(0.7f),
      keyCount(0),
      lastFrame(0),
      prepared(0),
      currentFrame(0)
{
}

void cKeyFramer::Clean()
{
    // Swapping with an empty temporary gives the storage back, which clear() alone need not do.
    std::vector<KeyFrame>().swap(keys);
    keyCount = 0;
}

void cKeyFramer::SetActive(bool on)
{
    active = on;
}

void cKeyFramer::SetObject(int obj)
{
    objIndex = obj;
}

void cKeyFramer::SetSpeed(int ms)
{
    speed = ms;
}

void cKeyFramer::SetLoop(bool on)
{
    loop = on;
}

void cKeyFramer::SetFreeAngle(bool on)
{
    freeAngle = on;
}

void cKeyFramer::SetPositionTrimmer(float trimmer)
{
    posTrimmer = trimmer;
}

void cKeyFramer::SetAngleTrimmer(float trimmer)
{
    angleTrimmer = trimmer;
}

void cKeyFramer::SetParams(int obj, int step, int ms, float posTrim, float angleTrim)
{
    objIndex = obj;
    defaultStep = step;
    speed = ms;
    posTrimmer = posTrim;
    angleTrimmer = angleTrim;
}

bool cKeyFramer::AppendKey(int step, const cVertex& position, const cVertex& angle)
{
    if (keyCount >= kMaxKeys) return false;
    // The first key sits at frame 0 whatever its step; later ones count from lastFrame, so steps
    // of 100 give 0, 100, 200. The sum is 64-bit so that a huge step is refused below instead of
    // overflowing.
    const int64_t frame = keyCount == 0 ? 0 : static_cast<int64_t>(lastFrame) + step;
    if (frame > kLastKeyFrame || frame < INT16_MIN) return false;
    keys.push_back({static_cast<int16_t>(frame), position, angle, {0, 0, 0}, {0, 0, 0}});
    ++keyCount;
    lastFrame = static_cast<int16_t>(frame);
    return true;
}

void cKeyFramer::AddKey(int step)
{
    AppendKey(step, {0, 0, 0}, {0, 0, 0});
}

void cKeyFramer::AddKeys(int count, int step)
{
    for (int i = 0; i < count; ++i)
        if (!AppendKey(step, {0, 0, 0}, {0, 0, 0})) return;
}

void cKeyFramer::SetKey(int step, float x, float y, float z, float ax, float ay, float az)
{
    AppendKey(step, {x, y, z}, {ax, ay, az});
}

void cKeyFramer::SetKeyPos(float x, float y, float z, float ax, float ay, float az)
{
    AppendKey(defaultStep, {x, y, z}, {ax, ay, az});
}

void cKeyFramer::SetKeyFrames(int key, int frame)
{
    if (key < 0 || key >= keyCount) return;
    keys[key].frame = static_cast<int16_t>(std::clamp(frame, INT16_MIN, INT16_MAX));
}

void cKeyFramer::SetKeyPosition(int key, float x, float y, float z)
{
    if (key < 0 || key >= keyCount) return;
    keys[key].position = {x, y, z};
}

void cKeyFramer::SetKeyAngle(int key, float x, float y, float z)
{
    if (key < 0 || key >= keyCount) return;
    keys[key].angle = {x, y, z};
}

// The path leaves its first key, as it reaches its last, with zero tangents.
void cKeyFramer::Start()
{
    if (keyCount < 2) return;
    // The closing key repeats the last pose one frame later. SegmentEnd stops at lastFrame, so
    // with keys at 0 and 100 the added key at 101 lets frame 100 itself be played. prepared keeps
    // a restart from adding another.
    if (!prepared && lastFrame < INT16_MAX) {
        const KeyFrame& last = keys.back();
        keys.push_back({static_cast<int16_t>(lastFrame + 1), last.position, last.angle, {0, 0, 0}, {0, 0, 0}});
        ++keyCount;
        ++lastFrame;
    }
    const int n = keyCount;
    for (int k = 0; k < n; ++k) {
        KeyFrame& key = keys[k];
        // n counts the closing key, so n - 3 is the key before the last one given. With a trimmer
        // of 0.7, neighbours at 0 and 10 give a tangent of 7.
        const bool interior = k >= 1 && k <= n - 3;
        key.posTangent = interior ? Scale(Sub(keys[k + 1].position, keys[k - 1].position), posTrimmer) : cVertex{};
        key.angleTangent = interior ? Scale(Sub(keys[k + 1].angle, keys[k - 1].angle), angleTrimmer) : cVertex{};
    }
    prepared = 1;
    active = 1;
    currentFrame = 0;
}

int cKeyFramer::SegmentEnd(int f) const
{
    if (f >= lastFrame) return 0;
    // The search starts at 1 because Interpolate reads keys[j - 1].
    for (int j = 1; j < keyCount; ++j)
        if (keys[j].frame >= f) return j;
    return 0;
}

// Frames that do not increase make an empty segment: it is taken at its end.
void cKeyFramer::Interpolate(int j, int f, cVertex& position, cVertex& angles) const
{
    const KeyFrame& a = keys[j - 1];
    const KeyFrame& b = keys[j];
    const int span = b.frame - a.frame;
    // Frame 150 between keys at 100 and 200 gives u = 0.5. The subtraction is 64-bit because f may
    // be any int passed to GetFrame.
    const float u = span > 0 ? static_cast<float>(static_cast<int64_t>(f) - a.frame) / static_cast<float>(span) : 1.0f;
    position = Hermite(a.position, b.position, a.posTangent, b.posTangent, u);
    if (!freeAngle) angles = Hermite(a.angle, b.angle, a.angleTangent, b.angleTangent, u);
}

int cKeyFramer::GetFrame(cVertex& position, cVertex& angles)
{
    if (!active || ownerScene->frameTime < nextTick) return 0;
    // The wait counts from now, not from the time that was due, so a late call does not make up
    // lost frames.
    nextTick = ownerScene->frameTime + speed;
    if (!prepared) Start();
    int j = keyCount >= 2 ? SegmentEnd(currentFrame) : 0;
    // With loop set, running off the end goes back to frame 0 within this call, so the wrap costs
    // no tick.
    if (j == 0 && keyCount >= 2 && loop) {
        Start();
        j = SegmentEnd(currentFrame);
    }
    // Without loop the end clears active; a looping path too short to play stays active and keeps
    // returning 0.
    if (j == 0) {
        if (!loop) active = 0;
        return 0;
    }
    Interpolate(j, currentFrame, position, angles);
    currentFrame = currentFrame + 1;
    return 1;
}

int cKeyFramer::GetFrame(int frame, cVertex& position, cVertex& angles)
{
    currentFrame = frame;
    return GetFrame(position, angles);
}

void cKeyFramer::ShowPath()
{
    const bool camera = objIndex == -1;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    if (camera)
        glColor4f(1, 1, 0, 1);
    else
        glColor4f(0, 1, 0, 1);
    // Texturing is off for the line so that it shows in the plain colour chosen above, and on
    // again before the labels.
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINE_STRIP);
    for (const KeyFrame& key : keys) glVertex3f(key.position.x, key.position.y, -key.position.z);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    char label[64];
    for (int i = 0; i < keyCount; ++i) {
        if (camera)
            std::snprintf(label, sizeof label, "cam pos %d", i);
        else
            std::snprintf(label, sizeof label, "obj %d pos %d", objIndex, i);
        const cVertex& p = keys[i].position;
        ownerScene->DrawChars(p.x, p.y, -p.z, 0.2f, 0.2f, label, 1, 1, 1, 1);
    }
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}
