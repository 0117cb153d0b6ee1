// Sound backend on SDL2_mixer: music streamed from its file, extra and speech on reserved mixer channels.
#pragma once

#include "platform/SoundBackend.h"

class SdlSoundBackend : public SoundBackend {
public:
    std::unique_ptr<PlatformSound> Create(SoundLane lane, const char* path) override;

private:
    // Opens the device on the first call only: a machine without audio is not probed again.
    bool OpenDevice();

    enum class Device { Unopened, Open, Missing };
    Device device = Device::Unopened;
};
