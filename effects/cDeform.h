// A deformer: grows, tints, spins and moves one object in timed steps and plays stored vertex frames on it.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cScene;
class cObj;

class cDeform {
public:
    explicit cDeform(cScene* scene);
    ~cDeform();
    cDeform(const cDeform&) = delete;
    cDeform& operator=(const cDeform&) = delete;

    void SetActive(bool on);
    // A slot outside the object table is stored as -1, so that it cannot alias another slot in 16 bits.
    void SetParams(int obj, int16_t ms);
    void SetSpeed(int16_t ms);
    void SetScaler(float x, float y, float z, float step);
    void SetBlender(float r, float g, float b, float a);
    void SetSpinner(float x, float y, float z);
    void SetMover(float x, float y, float z);
    // Room for frames × vertices zeroed vertices; the scene code that owns the morph fills morphFrames.
    // Counts that are not positive or too large store no frames.
    void InitMorph(int vertices, int frames);
    // The start is kept within the stored frames and a speed of 0 percent or less holds the start frame.
    void SetFrames(int start, int end, int percent);
    void SetScale(const cVertex& factors);
    void Update();
    void AdvanceFrame();

    uint8_t active;
    cScene* ownerScene;
    int16_t objIndex;
    int16_t speed;
    int64_t nextTick;
    cVertex* morphFrames;
    int32_t frameCount;
    int32_t startFrame;
    int32_t endFrame;
    uint8_t morphOn;
    int32_t currentFrame;
    float blendT;
    float morphStep;
    cVertex scale;
    uint8_t scalerOn;
    float scaleStep;
    int16_t blenderOn;
    cColor colorStep;
    uint8_t spinnerOn;
    uint8_t moverOn;
    cVertex angleStep;
    cVertex positionStep;
    // Vertices per stored frame as InitMorph was given them: the morph plays only while the object's
    // first sub-object has exactly as many.
    int32_t morphVertices;

private:
    // The deformed object, or null when the slot is out of range or empty.
    cObj* Target() const;
    // The frames match the target's first sub-object.
    bool FramesFit(const cObj& obj) const;
    void Blend(cObj& obj);
};
