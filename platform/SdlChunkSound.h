// An extra or speech sound on SDL2_mixer: decoded into memory and played on its own mixer channel.
#pragma once

#include "platform/SdlMixerSound.h"

#include <cstdint>
#include <vector>

struct Mix_Chunk;

// Chunks can neither seek nor tell their position: a start offset plays a chunk built from the
// decoded samples at that offset, and the position is that offset plus the time played since.
class SdlChunkSound : public SdlMixerSound {
public:
    // Takes ownership of chunk, which plays on mixer channel `channel`.
    SdlChunkSound(Mix_Chunk* chunk, int channel);
    ~SdlChunkSound() override;

    void SetVolume(float volume) override;
    void SetPosition(double seconds) override;
    double Position() override;
    void Play() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    bool IsPlaying() override;

private:
    double Duration() const;
    uint32_t OffsetBytes() const;
    Mix_Chunk* BuildStartChunk(uint32_t offset);
    Mix_Chunk* Current() const;
    bool Sounding() const;
    void ReleaseStartChunk();
    void HoldTime(bool pause);
    double SecondsPlayed() const;

    Mix_Chunk* whole;
    Mix_Chunk* startChunk = nullptr;  // the part from the offset on, when playing starts past 0
    std::vector<uint8_t> rotated;     // a looping start chunk's samples
    int channel;
    int bytesPerFrame = 1;
    int framesPerSecond = 0;
    bool running = false;  // time is passing: playing, not paused or stopped
    bool paused = false;
    double requestedSeconds = 0.0;
    double startSeconds = 0.0;
    double playedSeconds = 0.0;  // up to the last pause or stop
    int64_t resumedAt = 0;
};
