/*
 * Keeps the loop switch and rounds volumes to mixer steps: 0.5 gives 64.
 */
#include "platform/SdlMixerSound.h"

#include <SDL_mixer.h>

#include <cmath>

void SdlMixerSound::SetLooping(bool loop)
{
    looping = loop;
}

int SdlMixerSound::MixerVolume(float volume)
{
    return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}
