// What the SDL2_mixer sounds share: they own a mixer object, so they are not copied, and they keep
// the loop switch and whether Play has been called, which the mixer cannot report.
#pragma once

#include "platform/PlatformSound.h"

class SdlMixerSound : public PlatformSound {
public:
    SdlMixerSound(const SdlMixerSound&) = delete;
    SdlMixerSound& operator=(const SdlMixerSound&) = delete;

    void SetLooping(bool loop) override;

protected:
    SdlMixerSound() = default;

    // volume 0 to 1 on the mixer's scale.
    static int MixerVolume(float volume);

    bool looping = false;
    bool started = false;
};
