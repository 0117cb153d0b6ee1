// The audio library behind the sound channels, reached through this narrow interface only.
#pragma once

#include "platform/PlatformSound.h"

#include <memory>

// Which channel a sound is for: each has its own output so the three can sound together.
enum class SoundLane { Music, Extra, Speech };

class SoundBackend {
public:
    virtual ~SoundBackend() = default;

    // Null when the file cannot be opened or decoded, or the machine has no audio.
    virtual std::unique_ptr<PlatformSound> Create(SoundLane lane, const char* path) = 0;
};

// The process's own backend; it opens the audio device on first use.
SoundBackend& platform_SoundBackend();
