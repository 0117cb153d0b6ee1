#include "platform/SdlSoundBackend.h"

#include "platform/SdlChunkSound.h"
#include "platform/SdlMusicSound.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace {

// Mixer channels kept out of Mix_PlayChannel(-1)'s reach: one for extra sounds, one for speech.
constexpr int kExtraChannel = 0;
constexpr int kSpeechChannel = 1;
constexpr int kReservedChannels = 2;
constexpr int kChunkBytes = 2048;

}  // namespace

std::unique_ptr<PlatformSound> SdlSoundBackend::Create(SoundLane lane, const char* path)
{
    if (path == nullptr || !OpenDevice()) return nullptr;
    if (lane == SoundLane::Music) {
        Mix_Music* music = Mix_LoadMUS(path);
        return music ? std::make_unique<SdlMusicSound>(music) : nullptr;
    }
    Mix_Chunk* chunk = Mix_LoadWAV(path);
    if (chunk == nullptr) return nullptr;
    return std::make_unique<SdlChunkSound>(chunk, lane == SoundLane::Extra ? kExtraChannel : kSpeechChannel);
}

bool SdlSoundBackend::OpenDevice()
{
    if (device != Device::Unopened) return device == Device::Open;
    device = Device::Missing;
    // Only the audio subsystem: video belongs to the window code and stays as it is.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, kChunkBytes) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    if (Mix_AllocateChannels(-1) < kReservedChannels) Mix_AllocateChannels(kReservedChannels);
    Mix_ReserveChannels(kReservedChannels);
    device = Device::Open;
    return true;
}

// The device is never closed, so sounds the channels still hold at exit are released on an open device.
SoundBackend& platform_SoundBackend()
{
    static SdlSoundBackend backend;
    return backend;
}
