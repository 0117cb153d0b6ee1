#include "platform/SdlMusicSound.h"

#include <SDL_mixer.h>

SdlMusicSound::SdlMusicSound(Mix_Music* music) : music(music)
{
}

SdlMusicSound::~SdlMusicSound()
{
    Mix_FreeMusic(music);
}

// The mixer has one music volume; only one music sound exists at a time, so it is this sound's.
void SdlMusicSound::SetVolume(float volume)
{
    Mix_VolumeMusic(MixerVolume(volume));
}

// The mixer seeks only a playing stream; before that the position is kept for Play.
void SdlMusicSound::SetPosition(double seconds)
{
    if (started) {
        Mix_SetMusicPosition(seconds);
    } else {
        startSeconds = seconds;
    }
}

double SdlMusicSound::Position()
{
    if (!started) return startSeconds;
    double seconds = Mix_GetMusicPosition(music);
    return seconds > 0.0 ? seconds : 0.0;
}

void SdlMusicSound::Play()
{
    int loops = looping ? -1 : 0;
    started = true;
    if (Mix_FadeInMusicPos(music, loops, 0, startSeconds) == 0) return;
    // A format that cannot seek still plays, from its beginning.
    Mix_PlayMusic(music, loops);
}

void SdlMusicSound::Stop()
{
    if (started) Mix_HaltMusic();
}

void SdlMusicSound::Pause()
{
    if (started) Mix_PauseMusic();
}

void SdlMusicSound::Resume()
{
    if (started) Mix_ResumeMusic();
}

// Mix_PlayingMusic stays 1 while paused.
bool SdlMusicSound::IsPlaying()
{
    return started && Mix_PlayingMusic() && !Mix_PausedMusic();
}
