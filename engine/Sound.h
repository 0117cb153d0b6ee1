// The three process-wide sound channels (music, extra sounds, speech) offered to scene code.
#pragma once

class SoundBackend;

// Each channel plays at most one file; playing another replaces it. Main thread only.

// The folder sound names resolve in, given without its trailing slash; the shell sets it at start-up.
void SetSoundFolder(const char* folder);
// Plays through backend instead of the platform's own (tests); null restores it. Empties every channel first.
void SetSoundBackend(SoundBackend* backend);

void PlayMusic(const char* name, float startSeconds, bool loop);
void PlayExtra(const char* name, float startSeconds, bool loop);
// Never loops and always starts at the beginning.
void PlaySpeech(const char* name);

void StopMusic();
void StopExtra();
void StopSpeech();
void PauseMusic(bool pause);

// Kept between sounds, limited to 0 to 1 (NaN is 0), and applied at once to a sound being held.
void SetMusicVolume(float volume);
void SetExtraVolume(float volume);
void SetSpeechVolume(float volume);
float GetMusicVolume();

// 1 only while the channel's sound is sounding: 0 when paused, finished or empty.
int GetMusicStatus();
int GetExtraStatus();
int GetSpeechStatus();

// Seconds into the channel's sound; 0 when the channel is empty.
float GetMusicTime();
float GetExtraTime();
float GetSpeechTime();
