#include "platform/SdlChunkSound.h"

#include "platform/Clock.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kNanosPerSecond = 1e9;

}  // namespace

SdlChunkSound::SdlChunkSound(Mix_Chunk* chunk, int channel) : whole(chunk), channel(channel)
{
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels) != 0) {
        bytesPerFrame = std::max(1, static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8) * channels);
        framesPerSecond = frequency;
    }
}

SdlChunkSound::~SdlChunkSound()
{
    Stop();
    ReleaseStartChunk();
    Mix_FreeChunk(whole);
}

void SdlChunkSound::SetVolume(float volume)
{
    Mix_Volume(channel, MixerVolume(volume));
}

// Moving a sounding chunk means starting it again from there.
void SdlChunkSound::SetPosition(double seconds)
{
    requestedSeconds = seconds;
    if (running) Play();
}

double SdlChunkSound::Position()
{
    if (!started) return requestedSeconds;
    double duration = Duration();
    if (duration <= 0.0) return 0.0;
    double at = startSeconds + SecondsPlayed();
    return looping ? std::fmod(at, duration) : std::min(at, duration);
}

// A sound that does not loop and starts at or past its end plays nothing.
void SdlChunkSound::Play()
{
    Stop();
    ReleaseStartChunk();
    uint32_t offset = OffsetBytes();
    if (offset > 0 && offset < whole->alen) startChunk = BuildStartChunk(offset);
    if (startChunk == nullptr && offset < whole->alen) offset = 0;
    started = true;
    startSeconds = framesPerSecond > 0 ? static_cast<double>(offset / bytesPerFrame) / framesPerSecond : 0.0;
    playedSeconds = 0.0;
    resumedAt = Clock::UptimeNanoseconds();
    running = offset < whole->alen && Mix_PlayChannel(channel, Current(), looping ? -1 : 0) == channel;
}

void SdlChunkSound::Stop()
{
    if (Sounding()) Mix_HaltChannel(channel);
    HoldTime(false);
}

void SdlChunkSound::Pause()
{
    if (!running) return;
    Mix_Pause(channel);
    HoldTime(true);
}

void SdlChunkSound::Resume()
{
    if (!paused) return;
    Mix_Resume(channel);
    resumedAt = Clock::UptimeNanoseconds();
    running = true;
    paused = false;
}

bool SdlChunkSound::IsPlaying()
{
    return running && Sounding();
}

double SdlChunkSound::Duration() const
{
    if (framesPerSecond <= 0) return 0.0;
    return static_cast<double>(whole->alen / bytesPerFrame) / framesPerSecond;
}

// Whole frames only; a looping sound wraps its offset, any other stops at its end.
uint32_t SdlChunkSound::OffsetBytes() const
{
    uint32_t frames = whole->alen / bytesPerFrame;
    double wanted = std::floor(requestedSeconds * framesPerSecond);
    if (frames == 0 || !(wanted > 0.0)) return 0;
    if (looping) wanted = std::fmod(wanted, frames);
    uint32_t frame = wanted < frames ? static_cast<uint32_t>(wanted) : frames;
    return frame * bytesPerFrame;
}

// Looping from an offset is looping the samples rotated to begin there.
Mix_Chunk* SdlChunkSound::BuildStartChunk(uint32_t offset)
{
    Uint8* begin = whole->abuf;
    if (!looping) return Mix_QuickLoad_RAW(begin + offset, whole->alen - offset);
    rotated.assign(begin + offset, begin + whole->alen);
    rotated.insert(rotated.end(), begin, begin + offset);
    return Mix_QuickLoad_RAW(rotated.data(), whole->alen);
}

Mix_Chunk* SdlChunkSound::Current() const
{
    return startChunk ? startChunk : whole;
}

// The channel is this sound's own, but it may have finished or been given nothing yet.
bool SdlChunkSound::Sounding() const
{
    return Mix_Playing(channel) && Mix_GetChunk(channel) == Current();
}

void SdlChunkSound::ReleaseStartChunk()
{
    if (startChunk) Mix_FreeChunk(startChunk);
    startChunk = nullptr;
}

// Time stops passing; what has played so far is kept for Position.
void SdlChunkSound::HoldTime(bool pause)
{
    playedSeconds = SecondsPlayed();
    running = false;
    paused = pause;
}

double SdlChunkSound::SecondsPlayed() const
{
    if (!running) return playedSeconds;
    return playedSeconds + static_cast<double>(Clock::UptimeNanoseconds() - resumedAt) / kNanosPerSecond;
}
