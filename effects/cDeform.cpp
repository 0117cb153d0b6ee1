/*
 * Animates one scene object in timed steps: scale, colour, angle, position and a morph between
 * stored vertex frames. Each setter switches its own part on, and Update applies the parts that
 * are on once nextTick is reached. For a morph, InitMorph must come before SetFrames, which limits
 * its range to the frames allocated. The object is looked up by slot at each use, so an emptied
 * slot simply stops the animation.
 */
#include "effects/cDeform.h"

#include <algorithm>

#include "engine/cScene.h"
#include "objects/cObj.h"

namespace {

// Bounds what InitMorph allocates (48 MB of vertices).
constexpr int64_t kMaxMorphVertices = int64_t{1} << 22;

}  // namespace

cDeform::cDeform(cScene* scene)
    : active(0),
      ownerScene(scene),
      objIndex(0),
      speed(10),
      nextTick(scene->frameTime + 10),
      morphFrames(nullptr),
      frameCount(0),
      startFrame(0),
      endFrame(0),
      morphOn(0),
      currentFrame(0),
      blendT(0),
      morphStep(0.25f),
      scale{1, 1, 1},
      scalerOn(0),
      scaleStep(0),
      blenderOn(0),
      colorStep{1, 1, 1, 1},
      spinnerOn(0),
      moverOn(0),
      angleStep{0, 0, 0},
      positionStep{0, 0, 0},
      morphVertices(0)
{
}

cDeform::~cDeform()
{
    delete[] morphFrames;
}

cObj* cDeform::Target() const
{
    if (objIndex < 0 || objIndex >= MAX_SLOTS) return nullptr;
    return ownerScene->objSlots[objIndex];
}

// AdvanceFrame writes morphVertices vertices into the first sub-object, so the counts must be
// equal. Checking at each step also covers a mesh that has changed since InitMorph.
bool cDeform::FramesFit(const cObj& obj) const
{
    return morphFrames && frameCount > 0 && obj.subCount > 0 && obj.subs[0].vertices &&
           obj.subs[0].vertexCount == morphVertices;
}

void cDeform::SetActive(bool on)
{
    active = on;
}

void cDeform::SetParams(int obj, int16_t ms)
{
    // The range is checked before narrowing to 16 bits, where 65536 would become slot 0. The -1
    // stored for a bad index makes Target return null.
    objIndex = static_cast<int16_t>(obj >= 0 && obj < MAX_SLOTS ? obj : -1);
    speed = ms;
}

void cDeform::SetSpeed(int16_t ms)
{
    speed = ms;
}

void cDeform::SetScaler(float x, float y, float z, float step)
{
    scale = {x, y, z};
    scaleStep = step;
    scalerOn = 1;
}

void cDeform::SetBlender(float r, float g, float b, float a)
{
    colorStep = {r, g, b, a};
    blenderOn = 1;
}

void cDeform::SetSpinner(float x, float y, float z)
{
    angleStep = {x, y, z};
    spinnerOn = 1;
}

void cDeform::SetMover(float x, float y, float z)
{
    positionStep = {x, y, z};
    moverOn = 1;
}

// The old frames go first, so rejected sizes leave no morph at all. The product is taken in 64
// bits: 100000 vertices by 100000 frames would overflow an int and could slip under the limit.
void cDeform::InitMorph(int vertices, int frames)
{
    delete[] morphFrames;
    morphFrames = nullptr;
    frameCount = 0;
    morphVertices = 0;
    if (vertices <= 0 || frames <= 0 || int64_t{vertices} * frames > kMaxMorphVertices) return;
    morphFrames = new cVertex[static_cast<size_t>(vertices) * frames]();
    frameCount = frames;
    morphVertices = vertices;
}

void cDeform::SetFrames(int start, int end, int percent)
{
    morphStep = percent > 0 ? static_cast<float>(percent) / 100 : 0;
    startFrame = std::clamp(start, 0, std::max(frameCount - 1, 0));
    endFrame = std::min(end, frameCount - 1);
    currentFrame = startFrame;
    blendT = 0;
    // With no frames allocated the range becomes 0 to -1, which leaves the morph off.
    morphOn = startFrame < endFrame;
    // Shows the start frame at once, as blendT is 0. This happens even when morphOn is false, so
    // equal start and end set a single pose.
    AdvanceFrame();
}

// Scales the stored frames, not the object, and repeated calls multiply. The change shows when
// AdvanceFrame next writes vertices.
void cDeform::SetScale(const cVertex& f)
{
    const cObj* obj = Target();
    if (!obj || !morphFrames) return;
    const int64_t total = int64_t{frameCount} * morphVertices;
    for (int64_t i = 0; i < total; ++i) {
        cVertex& p = morphFrames[i];
        p = {p.x * f.x, p.y * f.y, p.z * f.z};
    }
}

void cDeform::Update()
{
    cObj* obj = Target();
    if (!active || !obj || !obj->active || ownerScene->frameTime < nextTick) return;
    // Counted from the current time, so a late call takes one step and missed ones are not made
    // up.
    nextTick = ownerScene->frameTime + speed;
    if (scalerOn && obj->subCount > 0) {
        // An axis at exactly 0 is left there: from 1 with a step of -0.25 it reaches 0 after four
        // steps and stays.
        if (scale.x != 0) scale.x += scaleStep;
        if (scale.y != 0) scale.y += scaleStep;
        if (scale.z != 0) scale.z += scaleStep;
        obj->SetScale(scale);
    }
    if (blenderOn) Blend(*obj);
    // Only z changes sign between the field and the setter, here and in SetPosition: a stored 5
    // with a step of 1 passes -4.
    if (spinnerOn) obj->SetAngle(obj->angle.x + angleStep.x, obj->angle.y + angleStep.y, -obj->angle.z + angleStep.z);
    if (moverOn)
        obj->SetPosition(obj->position.x + positionStep.x, obj->position.y + positionStep.y,
                         -obj->position.z + positionStep.z);
    if (morphOn) AdvanceFrame();
}

void cDeform::Blend(cObj& obj)
{
    if (obj.subCount < 1 || obj.subs[0].materialCount < 1 || !obj.subs[0].materials) return;
    cColor& c = obj.subs[0].materials[0].diffuse;
    const cColor blended = {c.red + colorStep.red, c.green + colorStep.green, c.blue + colorStep.blue,
                            c.alpha + colorStep.alpha};
    obj.SetColor(blended);
}

void cDeform::AdvanceFrame()
{
    cObj* obj = Target();
    if (!obj || !FramesFit(*obj)) return;
    const int c = currentFrame;
    // The end frame blends back into the start frame, so a range of 2 to 5 runs 2, 3, 4, 5, 2
    // without a jump.
    const int next = c < endFrame ? c + 1 : startFrame;
    // InitMorph does not reset currentFrame or endFrame, so after a smaller allocation they can
    // lie beyond the frames.
    if (c < 0 || c >= frameCount || next < 0 || next >= frameCount) return;
    const cVertex* from = morphFrames + static_cast<size_t>(c) * morphVertices;
    const cVertex* to = morphFrames + static_cast<size_t>(next) * morphVertices;
    cVertex* out = obj->subs[0].vertices;
    for (int i = 0; i < morphVertices; ++i)
        out[i] = {from[i].x + (to[i].x - from[i].x) * blendT, from[i].y + (to[i].y - from[i].y) * blendT,
                  from[i].z + (to[i].z - from[i].z) * blendT};
    blendT += morphStep;
    // At 25 percent the blends written are 0, 0.25, 0.5 and 0.75, then the next frame starts at 0.
    // Any excess over 1 is dropped.
    if (blendT >= 1) {
        blendT = 0;
        currentFrame = (c + 1 < startFrame || c >= endFrame) ? startFrame : c + 1;
    }
}
