// A music sound on SDL2_mixer's single music stream, read from its file while it plays.
#pragma once

#include "platform/SdlMixerSound.h"

struct _Mix_Music;

class SdlMusicSound : public SdlMixerSound {
public:
    // Takes ownership of music.
    explicit SdlMusicSound(_Mix_Music* music);
    ~SdlMusicSound() override;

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
    double startSeconds = 0.0;
};
