// A music sound on SDL2_mixer's single music stream, read from its file while it plays.
#pragma once

#include "platform/PlatformSound.h"

struct _Mix_Music;

class SdlMusicSound : public PlatformSound {
public:
    // Takes ownership of music.
    explicit SdlMusicSound(_Mix_Music* music);
    ~SdlMusicSound() override;
    SdlMusicSound(const SdlMusicSound&) = delete;
    SdlMusicSound& operator=(const SdlMusicSound&) = delete;

    void SetLooping(bool loop) override;
    void SetVolume(float volume) override;
    void SetPosition(double seconds) override;
    double Position() override;
    void Play() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    bool IsPlaying() override;

private:
    _Mix_Music* music;
    bool looping = false;
    bool started = false;
    double startSeconds = 0.0;
};
