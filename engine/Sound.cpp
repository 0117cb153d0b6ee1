#include "engine/Sound.h"

#include "engine/util.h"
#include "platform/SoundBackend.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

std::unique_ptr<PlatformSound> audioPlayer;
std::unique_ptr<PlatformSound> extraPlayer;
std::unique_ptr<PlatformSound> speechPlayer;
float music_volume = 0.35f;
float extra_volume = 0.35f;
float speech_volume = 1.0f;

// With its trailing slash; empty until the shell sets it, and then nothing is found.
std::string soundFolder;
SoundBackend* replacedBackend = nullptr;

// The three channels differ only in their lane, sound and volume, so one set of functions serves all.
struct Channel {
    SoundLane lane;
    std::unique_ptr<PlatformSound>& player;
    float& volume;
};

Channel music{SoundLane::Music, audioPlayer, music_volume};
Channel extra{SoundLane::Extra, extraPlayer, extra_volume};
Channel speech{SoundLane::Speech, speechPlayer, speech_volume};

SoundBackend& Backend()
{
    return replacedBackend ? *replacedBackend : platform_SoundBackend();
}

float ClampVolume(float volume)
{
    return volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
}

// A start the backend can seek to: negative, NaN and infinite times start at the beginning.
double StartSeconds(float seconds)
{
    return std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0;
}

// util_ResolveResource already refuses '/' and the names "." and "..": no name may hold ".." at all.
bool FindSound(const char* name, char* path, size_t cap)
{
    if (soundFolder.empty() || name == nullptr || std::strstr(name, "..") != nullptr) return false;
    return util_ResolveResource(path, cap, soundFolder.c_str(), name);
}

void Stop(Channel& channel)
{
    if (!channel.player) return;
    channel.player->Stop();
    channel.player.reset();
}

// One line in one write, before the sound starts.
void Announce(const char* name, bool ok)
{
    std::printf("playing <%s> : %s\n", name ? name : "", ok ? "ok" : "ERROR");
    std::fflush(stdout);
}

// start empty: the sound is not moved and plays from its beginning.
void Play(Channel& channel, const char* name, bool loop, std::optional<double> start)
{
    Stop(channel);
    char path[PATH_MAX];
    if (FindSound(name, path, sizeof path)) channel.player = Backend().Create(channel.lane, path);
    if (channel.player) {
        channel.player->SetLooping(loop);
        channel.player->SetVolume(channel.volume);
        if (start) channel.player->SetPosition(*start);
    }
    Announce(name, channel.player != nullptr);
    if (channel.player) channel.player->Play();
}

void SetVolume(Channel& channel, float volume)
{
    channel.volume = ClampVolume(volume);
    if (channel.player) channel.player->SetVolume(channel.volume);
}

int Status(const Channel& channel)
{
    return channel.player && channel.player->IsPlaying() ? 1 : 0;
}

float Time(const Channel& channel)
{
    return channel.player ? static_cast<float>(channel.player->Position()) : 0.0f;
}

}  // namespace

void SetSoundFolder(const char* folder)
{
    soundFolder = folder && folder[0] != '\0' ? std::string(folder) + "/" : std::string();
}

void SetSoundBackend(SoundBackend* backend)
{
    StopMusic();
    StopExtra();
    StopSpeech();
    replacedBackend = backend;
}

void PlayMusic(const char* name, float startSeconds, bool loop)
{
    Play(music, name, loop, StartSeconds(startSeconds));
}

void PlayExtra(const char* name, float startSeconds, bool loop)
{
    Play(extra, name, loop, StartSeconds(startSeconds));
}

void PlaySpeech(const char* name)
{
    Play(speech, name, false, std::nullopt);
}

void StopMusic()
{
    Stop(music);
}

void StopExtra()
{
    Stop(extra);
}

void StopSpeech()
{
    Stop(speech);
}

void PauseMusic(bool pause)
{
    if (!audioPlayer) return;
    if (pause) {
        audioPlayer->Pause();
    } else {
        audioPlayer->Resume();
    }
}

void SetMusicVolume(float volume)
{
    SetVolume(music, volume);
}

void SetExtraVolume(float volume)
{
    SetVolume(extra, volume);
}

void SetSpeechVolume(float volume)
{
    SetVolume(speech, volume);
}

float GetMusicVolume()
{
    return music_volume;
}

int GetMusicStatus()
{
    return Status(music);
}

int GetExtraStatus()
{
    return Status(extra);
}

int GetSpeechStatus()
{
    return Status(speech);
}

float GetMusicTime()
{
    return Time(music);
}

float GetExtraTime()
{
    return Time(extra);
}

float GetSpeechTime()
{
    return Time(speech);
}
