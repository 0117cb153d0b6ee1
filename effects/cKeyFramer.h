// A key-frame path: moves one object, or the camera, along Hermite curves between keys, one frame per due tick.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/types.h"

class cScene;

// One key: its frame number, position and angles in the target setter's form, and the Hermite tangents.
struct KeyFrame {
    int16_t frame;
    cVertex position;
    cVertex angle;
    cVertex posTangent;
    cVertex angleTangent;
};

class cKeyFramer {
public:
    explicit cKeyFramer(cScene* scene);
    ~cKeyFramer() = default;
    cKeyFramer(const cKeyFramer&) = delete;
    cKeyFramer& operator=(const cKeyFramer&) = delete;

    void Clean();
    void SetActive(bool on);
    // -1 (or any negative slot) drives the camera.
    void SetObject(int obj);
    void SetSpeed(int ms);
    void SetLoop(bool on);
    void SetFreeAngle(bool on);
    void SetPositionTrimmer(float trimmer);
    void SetAngleTrimmer(float trimmer);
    void SetParams(int obj, int step, int ms, float posTrim, float angleTrim);
    // Keys are appended at 16-bit frames: a key past frame 32766 (the closing key that Start adds takes
    // the next one), or beyond 32766 keys, is refused.
    void AddKey(int step);
    // Stops at the first key refused.
    void AddKeys(int count, int step);
    void SetKey(int step, float x, float y, float z, float ax, float ay, float az);
    void SetKeyPos(float x, float y, float z, float ax, float ay, float az);
    // The frame is kept within 16 bits.
    void SetKeyFrames(int key, int frame);
    void SetKeyPosition(int key, float x, float y, float z);
    void SetKeyAngle(int key, float x, float y, float z);
    void Start();
    // 1 when a frame was written into position (and, unless freeAngle, angles); 0 when none was due,
    // the path has fewer than 2 keys or it has ended.
    int GetFrame(cVertex& position, cVertex& angles);
    int GetFrame(int frame, cVertex& position, cVertex& angles);
    void ShowPath();

    uint8_t active;
    uint8_t loop;
    int32_t speed;
    int32_t objIndex;
    cScene* ownerScene;
    int64_t nextTick;
    int32_t defaultStep;
    std::vector<KeyFrame> keys;
    uint8_t freeAngle;
    float posTrimmer;
    float angleTrimmer;
    int16_t keyCount;
    int16_t lastFrame;
    uint8_t prepared;
    int32_t currentFrame;

private:
    bool AppendKey(int step, const cVertex& position, const cVertex& angle);
    // The key ending the segment that holds frame f, or 0 when no key lies at or after it.
    int SegmentEnd(int f) const;
    void Interpolate(int j, int f, cVertex& position, cVertex& angles) const;
};
