// One sound opened by the audio backend; destroying it stops and releases it.
#pragma once

class PlatformSound {
public:
    virtual ~PlatformSound() = default;

    virtual void SetLooping(bool loop) = 0;
    // volume is 0 to 1.
    virtual void SetVolume(float volume) = 0;
    // seconds is finite and not negative; before Play it is where playing starts.
    virtual void SetPosition(double seconds) = 0;
    virtual double Position() = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // True only while sounding: false when paused, stopped or finished.
    virtual bool IsPlaying() = 0;
};
