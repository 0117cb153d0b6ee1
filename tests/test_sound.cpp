// The sound channels: order and state through a recording backend, and one run on SDL_mixer.
#include "engine/Sound.h"
#include "platform/SoundBackend.h"
#include "tests/support/TempBundle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// Six significant digits hide float rounding: 0.35f is about 0.34999999 as a double but prints as
// "0.35", so the expected log lines can be written by hand. The longest %g result fits easily in
// 32 characters.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

const char* LaneName(SoundLane lane)
{
    switch (lane) {
    case SoundLane::Music:
        return "music";
    case SoundLane::Extra:
        return "extra";
    case SoundLane::Speech:
        return "speech";
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a lane is added and not handled here.
    return "?";
}

// FakeSound needs the name for its reference member. Its functions that use the backend's members
// are defined after FakeBackend is complete.
class FakeBackend;

// Records every operation as "<operation> <file> [value]" and keeps the state a real sound would.
class FakeSound : public PlatformSound {
public:
    FakeSound(FakeBackend& backend, std::string file);
    ~FakeSound() override;

    void SetLooping(bool loop) override { Record("loop", loop ? "1" : "0"); }
    void SetVolume(float volume) override { Record("volume", Number(volume)); }
    void SetPosition(double seconds) override
    {
        position = seconds;
        Record("position", Number(seconds));
    }
    // Returns the last position set. Time does not run on by itself, so the tests can compare
    // times exactly.
    double Position() override { return position; }
    void Play() override;
    void Stop() override
    {
        playing = false;
        Record("stop");
    }
    void Pause() override
    {
        paused = true;
        Record("pause");
    }
    void Resume() override
    {
        paused = false;
        Record("resume");
    }
    // Paused and playing are separate flags: pausing leaves playing set, so resuming brings the
    // sound back without another Play.
    bool IsPlaying() override { return playing && !paused; }

    // What the file does by itself once it has played to its end.
    void Finish() { playing = false; }

    double position = 0.0;

private:
    void Record(const std::string& operation, const std::string& value = "");

    // The sound writes to the backend's log even from its destructor, so the backend must outlive
    // each sound it created.
    FakeBackend& backend;
    std::string file;
    bool playing = false;
    bool paused = false;
};

class FakeBackend : public SoundBackend {
public:
    // The attempt is logged before the failure check, so an undecodable file still leaves a
    // "create" line, which tells it apart from a name that never reached the backend. The log
    // holds the bare file name; paths holds the full path as received.
    std::unique_ptr<PlatformSound> Create(SoundLane lane, const char* path) override
    {
        std::string file = fs::path(path).filename().string();
        log.push_back(std::string("create ") + LaneName(lane) + " " + file);
        paths.push_back(path);
        // Stands for a file the audio library cannot decode.
        if (file.find("broken") != std::string::npos) return nullptr;
        auto sound = std::make_unique<FakeSound>(*this, file);
        last = sound.get();
        return sound;
    }

    std::vector<std::string> log;
    std::vector<std::string> paths;
    // Not owned: the caller of Create holds the sound, and the destructor clears this pointer.
    FakeSound* last = nullptr;
    // Number of sounds that exist now, raised in the constructor and lowered in the destructor, so
    // leaks and overlaps show up as a wrong count.
    int live = 0;
    // Play also writes a line on standard output, so tests can see what came before it.
    bool echoPlay = false;
};

// In the body, backend means the parameter, which refers to the same object as the member. The
// file name is moved into the member, so the parameter must not be read after that.
FakeSound::FakeSound(FakeBackend& backend, std::string file) : backend(backend), file(std::move(file))
{
    ++backend.live;
}

FakeSound::~FakeSound()
{
    Record("release");
    --backend.live;
    // A newer sound may already have taken this place, so the pointer is cleared only if it still
    // refers to the dying one.
    if (backend.last == this) backend.last = nullptr;
}

void FakeSound::Play()
{
    playing = true;
    Record("play");
    if (backend.echoPlay) std::printf("[play %s]\n", file.c_str());
}

void FakeSound::Record(const std::string& operation, const std::string& value)
{
    // Without a value there is no trailing space, so "stop a.wav" matches exactly.
    backend.log.push_back(operation + " " + file + (value.empty() ? "" : " " + value));
}

// The three channels seen through one shape, so that each rule is checked on all of them.
struct ChannelCase {
    const char* label;
    const char* lane;
    // Plain function pointers: the lambdas in the table capture nothing and so convert to this
    // type. For music and extra they fix a start time of 0 and no looping, which speech does not
    // take as arguments.
    void (*play)(const char* name);
    void (*stop)();
    void (*setVolume)(float volume);
    int (*status)();
    float (*time)();
    // What the channel uses until a volume is set. TearDown writes it back, so it must agree with
    // the engine's own defaults.
    float defaultVolume;
};

const ChannelCase kChannels[] = {
    {"music", "music", [](const char* n) { PlayMusic(n, 0.0f, false); }, StopMusic, SetMusicVolume, GetMusicStatus,
     GetMusicTime, 0.35f},
    {"extra", "extra", [](const char* n) { PlayExtra(n, 0.0f, false); }, StopExtra, SetExtraVolume, GetExtraStatus,
     GetExtraTime, 0.35f},
    {"speech", "speech", PlaySpeech, StopSpeech, SetSpeechVolume, GetSpeechStatus, GetSpeechTime, 1.0f},
};

class SoundChannels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Root().empty());
        // One zero byte is enough, because the fake backend never opens the files; they only have
        // to be found in the folder. "Tone.WAV" is there for the lookup that ignores case.
        for (const char* name : {"a.wav", "b.wav", "Tone.WAV", "broken.wav"})
            ASSERT_TRUE(folder.Write(name, std::vector<uint8_t>{0})) << name;
        SetSoundFolder(folder.Root().c_str());
        SetSoundBackend(&backend);
    }

    void TearDown() override
    {
        // Must come first. It releases the sounds that still refer to the fixture's backend while
        // that backend is alive, and it keeps the volume resets below from reaching a sound.
        SetSoundBackend(nullptr);
        // Volumes outlive a single test, so leaving them changed would break the test that expects
        // the defaults, depending on the order of the run.
        for (const ChannelCase& channel : kChannels) channel.setVolume(channel.defaultVolume);
        SetSoundFolder(nullptr);
    }

    // Swapping hands over the entries and empties the backend's log, so the next call returns only
    // what happened since this one.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(backend.log);
        return log;
    }

    TempFolder folder{"sound"};
    FakeBackend backend;
};

// Google Test allows one capture of standard output at a time, so the action must not start its
// own.
std::string CaptureOutput(void (*action)(const char*), const char* name)
{
    testing::internal::CaptureStdout();
    action(name);
    return testing::internal::GetCapturedStdout();
}

TEST_F(SoundChannels, StartEmptyWithTheDefaultVolumes)
{
    EXPECT_FLOAT_EQ(GetMusicVolume(), 0.35f);
    for (const ChannelCase& channel : kChannels) {
        SCOPED_TRACE(channel.label);
        EXPECT_EQ(channel.status(), 0);
        EXPECT_EQ(channel.time(), 0.0f);
        channel.play("a.wav");
        std::vector<std::string> log = TakeLog();
        ASSERT_GE(log.size(), 3u);
        // A successful play logs create, loop and volume in that order, so the volume is entry 2.
        EXPECT_EQ(log[2], "volume a.wav " + Number(channel.defaultVolume));
    }
}

// A file that is missing and one that cannot be decoded give the same line. The channels are not
// stopped between cases, so the later ones also cover replacing or emptying an occupied channel.
TEST_F(SoundChannels, PrintTheOutcomeOfEveryPlayAsOneLine)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"a.wav", "playing <a.wav> : ok\n"},
        {"missing.wav", "playing <missing.wav> : ERROR\n"},
        {"broken.wav", "playing <broken.wav> : ERROR\n"},
    };
    for (const ChannelCase& channel : kChannels) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(channel.label) + " " + c.name);
            EXPECT_EQ(CaptureOutput(channel.play, c.name), c.expected);
        }
    }
}

// The fake's Play prints its own line, so the captured text shows the order: the outcome is
// reported after the sound is created but before it starts.
TEST_F(SoundChannels, PrintTheLineBeforeTheSoundStarts)
{
    backend.echoPlay = true;
    EXPECT_EQ(CaptureOutput(kChannels[0].play, "a.wav"), "playing <a.wav> : ok\n[play a.wav]\n");
}

// The old sound is stopped and destroyed before the new one is created, so a channel never holds
// two. The setup calls come before play, so a sound does not start at the wrong volume or
// position.
TEST_F(SoundChannels, ReleaseTheOldSoundBeforeCreatingTheNext)
{
    PlayMusic("a.wav", 0.0f, false);
    PlayMusic("b.wav", 0.0f, true);
    const std::vector<std::string> expected = {
        "create music a.wav", "loop a.wav 0",      "volume a.wav 0.35", "position a.wav 0",
        "play a.wav",         "stop a.wav",        "release a.wav",     "create music b.wav",
        "loop b.wav 1",       "volume b.wav 0.35", "position b.wav 0",  "play b.wav",
    };
    EXPECT_EQ(TakeLog(), expected);
    EXPECT_EQ(backend.live, 1);
    EXPECT_EQ(GetMusicStatus(), 1);
}

// Asking for a missing file still ends the sound that was playing. The log has no "create" line,
// because the lookup fails before the backend is asked, and a further stop on the empty channel
// does nothing.
TEST_F(SoundChannels, MissingFileEmptiesAChannelThatWasPlaying)
{
    for (const ChannelCase& channel : kChannels) {
        SCOPED_TRACE(channel.label);
        channel.play("a.wav");
        ASSERT_EQ(channel.status(), 1);
        TakeLog();
        EXPECT_EQ(CaptureOutput(channel.play, "missing.wav"), "playing <missing.wav> : ERROR\n");
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"stop a.wav", "release a.wav"}));
        EXPECT_EQ(channel.status(), 0);
        EXPECT_EQ(channel.time(), 0.0f);
        EXPECT_EQ(backend.live, 0);
        channel.stop();
        EXPECT_TRUE(TakeLog().empty());
    }
}

// The backend is asked and returns null, so no loop, volume, position or play call may follow.
TEST_F(SoundChannels, UndecodableFileLeavesTheChannelEmpty)
{
    PlayExtra("broken.wav", 1.0f, true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"create extra broken.wav"});
    EXPECT_EQ(GetExtraStatus(), 0);
    EXPECT_EQ(GetExtraTime(), 0.0f);
}

TEST_F(SoundChannels, VolumeIsKeptForTheNextSoundAndAppliedAtOnce)
{
    for (const ChannelCase& channel : kChannels) {
        SCOPED_TRACE(channel.label);
        channel.setVolume(0.8f);
        // The channel is empty, so the new volume is only remembered and there is no sound to pass
        // it to.
        EXPECT_TRUE(TakeLog().empty());
        channel.play("a.wav");
        EXPECT_EQ(TakeLog()[2], "volume a.wav 0.8");
        channel.setVolume(0.5f);
        EXPECT_EQ(TakeLog(), std::vector<std::string>{"volume a.wav 0.5"});
        channel.stop();
        channel.play("b.wav");
        // The log now starts with stop and release of the old sound, followed by create and loop
        // of the new one, which moves the volume from entry 2 to entry 4.
        EXPECT_EQ(TakeLog()[4], "volume b.wav 0.5");
    }
}

// Values are limited to 0 through 1. NaN needs its own row because comparisons with it are false,
// so a simple clamp could let it through; here it must become 0.
TEST_F(SoundChannels, MusicVolumeReadsBackLimitedToItsRange)
{
    struct Case {
        float given;
        float stored;
    };
    const Case cases[] = {
        {0.8f, 0.8f},
        {0.0f, 0.0f},
        {1.0f, 1.0f},
        {1.5f, 1.0f},
        {-0.2f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        SetMusicVolume(c.given);
        EXPECT_EQ(GetMusicVolume(), c.stored);
    }
}

// Start times that are negative, NaN or infinite become 0. Speech has no start time, so its fourth
// log entry is play instead of position.
TEST_F(SoundChannels, StartTimeAndLoopReachTheSound)
{
    struct Case {
        const char* label;
        // Two of the lambdas capture a value, so they cannot convert to plain function pointers as
        // those in kChannels do.
        std::function<void()> play;
        const char* loop;
        const char* position;  // null: the position is never set
        float (*time)();
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"music at 12.5", [] { PlayMusic("a.wav", 12.5f, false); }, "0", "12.5", GetMusicTime},
        {"extra looping at 3", [] { PlayExtra("a.wav", 3.0f, true); }, "1", "3", GetExtraTime},
        {"speech", [] { PlaySpeech("a.wav"); }, "0", nullptr, GetSpeechTime},
        {"negative start", [] { PlayMusic("a.wav", -4.0f, true); }, "1", "0", GetMusicTime},
        {"NaN start", [nan] { PlayExtra("a.wav", nan, false); }, "0", "0", GetExtraTime},
        {"infinite start", [inf] { PlayMusic("a.wav", inf, false); }, "0", "0", GetMusicTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Empties the channels so that the next log begins with create; otherwise stop and release
        // would shift the indexes used below.
        for (const ChannelCase& channel : kChannels) channel.stop();
        TakeLog();
        c.play();
        std::vector<std::string> log = TakeLog();
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(log[1], std::string("loop a.wav ") + c.loop);
        EXPECT_EQ(log[3], c.position ? std::string("position a.wav ") + c.position : "play a.wav");
        EXPECT_EQ(c.time(), c.position ? std::strtof(c.position, nullptr) : 0.0f);
    }
}

TEST_F(SoundChannels, EmptyChannelsIgnoreEveryOperation)
{
    PauseMusic(true);
    PauseMusic(false);
    for (const ChannelCase& channel : kChannels) {
        channel.stop();
        EXPECT_EQ(channel.status(), 0);
        EXPECT_EQ(channel.time(), 0.0f);
    }
    EXPECT_TRUE(backend.log.empty());
}

// The status is 0 while paused although the channel keeps its sound: the log shows pause and
// resume, with no stop or release in between.
TEST_F(SoundChannels, PausedMusicIsNotPlaying)
{
    PlayMusic("a.wav", 0.0f, true);
    TakeLog();
    PauseMusic(true);
    EXPECT_EQ(GetMusicStatus(), 0);
    PauseMusic(false);
    EXPECT_EQ(GetMusicStatus(), 1);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"pause a.wav", "resume a.wav"}));
}

TEST_F(SoundChannels, NamesThatCouldLeaveTheFolderAreRefused)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "playing <> : ERROR\n"},
        {"", "playing <> : ERROR\n"},
        {"..", "playing <..> : ERROR\n"},
        {"../a.wav", "playing <../a.wav> : ERROR\n"},
        {"sub/a.wav", "playing <sub/a.wav> : ERROR\n"},
        {"/etc/passwd", "playing </etc/passwd> : ERROR\n"},
        {"a..wav", "playing <a..wav> : ERROR\n"},
    };
    // This file really exists, so the error for "a..wav" can only come from the rule on names and
    // not from a failed lookup.
    ASSERT_TRUE(folder.Write("a..wav", std::vector<uint8_t>{0}));
    for (const ChannelCase& channel : kChannels) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(channel.label) + " " + (c.name ? c.name : "null"));
            // Each case starts with a sound playing, to show that a refused name empties the
            // channel just as a missing file does. The log afterwards has no "create", so the name
            // never reaches the backend.
            channel.play("a.wav");
            TakeLog();
            EXPECT_EQ(CaptureOutput(channel.play, c.name), c.expected);
            EXPECT_EQ(TakeLog(), (std::vector<std::string>{"stop a.wav", "release a.wav"}));
            EXPECT_EQ(channel.status(), 0);
        }
    }
}

// The lookup ignores case and hands the backend the spelling found on disk, which matters on file
// systems that tell "tone.wav" and "Tone.WAV" apart.
TEST_F(SoundChannels, NamesResolveInTheSoundFolder)
{
    struct Case {
        const char* name;
        const char* file;  // null: nothing is created
    };
    // Far beyond the usual limits for a file name and a path on Linux. The string must outlive the
    // table, which keeps only its character pointer.
    const std::string longName(5000, 'x');
    const Case cases[] = {
        {"a.wav", "a.wav"},
        {"tone.wav", "Tone.WAV"},
        {"A.WAV", "a.wav"},
        {longName.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "too long");
        backend.paths.clear();
        PlayMusic(c.name, 0.0f, false);
        if (c.file) {
            ASSERT_EQ(backend.paths.size(), 1u);
            EXPECT_EQ(backend.paths[0], folder.Path(c.file));
            EXPECT_EQ(GetMusicStatus(), 1);
        } else {
            EXPECT_TRUE(backend.paths.empty());
            EXPECT_EQ(GetMusicStatus(), 0);
        }
    }
}

// Null and an empty string both mean that no folder is set. A name must then fail rather than be
// looked up in the current directory or the root.
TEST_F(SoundChannels, WithoutAFolderNothingIsFound)
{
    SetSoundFolder(nullptr);
    EXPECT_EQ(CaptureOutput(kChannels[1].play, "a.wav"), "playing <a.wav> : ERROR\n");
    SetSoundFolder("");
    EXPECT_EQ(CaptureOutput(kChannels[1].play, "a.wav"), "playing <a.wav> : ERROR\n");
    EXPECT_TRUE(backend.paths.empty());
}

// Reaching the end does not free the channel: the status drops to 0, but the sound and its last
// position stay until a stop or the next play. The value 2.25 is exact in both float and double,
// so the times can be compared directly.
TEST_F(SoundChannels, FinishedSoundStaysUntilStopped)
{
    PlaySpeech("a.wav");
    ASSERT_NE(backend.last, nullptr);
    backend.last->position = 2.25;
    backend.last->Finish();
    EXPECT_EQ(GetSpeechStatus(), 0);
    EXPECT_EQ(GetSpeechTime(), 2.25f);
    EXPECT_EQ(backend.live, 1);
    TakeLog();
    StopSpeech();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"stop a.wav", "release a.wav"}));
    EXPECT_EQ(GetSpeechTime(), 0.0f);
}

TEST_F(SoundChannels, ChannelsAreIndependent)
{
    for (const ChannelCase& channel : kChannels) channel.play("a.wav");
    EXPECT_EQ(backend.live, 3);
    for (const ChannelCase& stopped : kChannels) {
        SCOPED_TRACE(stopped.label);
        // Refills the channel stopped in the previous round, so each round starts from three live
        // sounds and ends with two.
        for (const ChannelCase& channel : kChannels) channel.play("a.wav");
        stopped.stop();
        // Comparing addresses works because both loops take references to the same array elements.
        for (const ChannelCase& channel : kChannels) EXPECT_EQ(channel.status(), &channel == &stopped ? 0 : 1);
        EXPECT_EQ(backend.live, 2);
    }
}

TEST_F(SoundChannels, ReplacingTheBackendEmptiesEveryChannel)
{
    for (const ChannelCase& channel : kChannels) channel.play("a.wav");
    FakeBackend other;
    // Switching must release the old backend's sounds, since they may depend on it; the live count
    // of 0 proves it.
    SetSoundBackend(&other);
    EXPECT_EQ(backend.live, 0);
    for (const ChannelCase& channel : kChannels) EXPECT_EQ(channel.status(), 0);
    PlayMusic("a.wav", 0.0f, false);
    EXPECT_EQ(other.live, 1);
    // The local backend dies at the end of this test, so the sound it made must be gone before
    // then.
    SetSoundBackend(&backend);
    EXPECT_EQ(other.live, 0);
}

// Writes the low byte first, the byte order of WAV files: 0x1234 becomes 34 12. Bits above the
// lower 16 are dropped.
void Put16(std::vector<uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low half first, so 8000, which is 0x1F40, becomes 40 1F 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// Mono 16-bit PCM: a 440 Hz sine.
std::vector<uint8_t> ToneWave(int rate, double seconds)
{
    // At 8000 Hz, 2 seconds give 16000 frames and 32000 data bytes, and the finished file is 44
    // bytes longer than its data.
    const uint32_t frames = static_cast<uint32_t>(rate * seconds);
    const uint32_t dataBytes = frames * 2;
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // Counts the bytes after this field: 4 for "WAVE", 8 + 16 for the format chunk and 8 for the
    // data chunk's header make 36, plus the samples.
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    // Format 1 is plain PCM, followed by one channel. The byte rate and frame size below follow
    // from 2 bytes per frame and must change if the sample width or channel count does.
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate) * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        double sample = std::sin(2.0 * M_PI * 440.0 * i / rate) * 8000.0;
        // A negative sample sign-extends when it becomes unsigned, so the mask cuts it back to 16
        // bits: -1 becomes 0xffff.
        Put16(out, static_cast<unsigned>(static_cast<int16_t>(sample)) & 0xffff);
    }
    return out;
}

constexpr double kToneSeconds = 2.0;

TEST(SdlSound, PlaysAGeneratedWaveOnEveryChannel)
{
    // Must be set before the first sound opens the device, because SDL reads it at that point. The
    // dummy driver needs no audio hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TempFolder folder{"sound"};
    ASSERT_FALSE(folder.Root().empty());
    ASSERT_TRUE(folder.Write("tone.wav", ToneWave(8000, kToneSeconds)));
    // The bytes carry no valid header, so the real decoder has to refuse the file.
    ASSERT_TRUE(folder.Write("noise.wav", std::vector<uint8_t>(64, 0x5a)));
    SetSoundFolder(folder.Root().c_str());

    // The whole sequence runs under one capture and stores its results in locals. Checking them in
    // between would mix Google Test's failure messages into the output compared below.
    testing::internal::CaptureStdout();
    PlayMusic("tone.wav", 0.5f, true);
    const int musicPlaying = GetMusicStatus();
    PauseMusic(true);
    const int musicPaused = GetMusicStatus();
    PauseMusic(false);
    const int musicResumed = GetMusicStatus();
    const float musicTime = GetMusicTime();
    // Starts half a second before the end and loops, so the position may wrap. That is why the
    // check on it allows the whole range from 0 to the length.
    PlayExtra("tone.wav", 1.5f, true);
    const int extraPlaying = GetExtraStatus();
    const float extraTime = GetExtraTime();
    PlayExtra("tone.wav", 0.5f, false);
    const float extraTailTime = GetExtraTime();
    PlaySpeech("tone.wav");
    // The refused file also ends the tone that was playing on this channel, so its status and time
    // are both 0 afterwards.
    PlayExtra("noise.wav", 0.0f, false);
    const int extraAfterNoise = GetExtraStatus();
    PlayMusic("missing.wav", 0.0f, false);
    const int musicAfterMissing = GetMusicStatus();
    StopSpeech();
    const int speechStopped = GetSpeechStatus();
    std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(output,
              "playing <tone.wav> : ok\n"
              "playing <tone.wav> : ok\n"
              "playing <tone.wav> : ok\n"
              "playing <tone.wav> : ok\n"
              "playing <noise.wav> : ERROR\n"
              "playing <missing.wav> : ERROR\n");
    EXPECT_EQ(musicPlaying, 1);
    EXPECT_EQ(musicPaused, 0);
    EXPECT_EQ(musicResumed, 1);
    EXPECT_GE(musicTime, 0.0f);
    EXPECT_LE(musicTime, kToneSeconds);
    EXPECT_EQ(extraPlaying, 1);
    EXPECT_GE(extraTime, 0.0f);
    EXPECT_LE(extraTime, kToneSeconds);
    // Past its start offset and never past its end, however fast the device plays.
    EXPECT_GE(extraTailTime, 0.5f);
    EXPECT_LE(extraTailTime, kToneSeconds);
    EXPECT_EQ(extraAfterNoise, 0);
    EXPECT_EQ(musicAfterMissing, 0);
    EXPECT_EQ(speechStopped, 0);
    EXPECT_EQ(GetExtraTime(), 0.0f);
    SetSoundFolder(nullptr);
}

// The child runs in a fresh process so that the device has not been opened before.
TEST(SdlSound, MachineWithoutAudioReportsErrorAndGoesOn)
{
    // In this style the child starts the test program again and runs this test from its beginning
    // up to the exit check, instead of forking a process that may already have an audio device
    // open.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder{"sound"};
    ASSERT_FALSE(folder.Root().empty());
    ASSERT_TRUE(folder.Write("tone.wav", ToneWave(8000, 0.1)));
    const std::string root = folder.Root();
    auto run = [&root] {
        // SDL knows no driver of this name, so opening the device fails as it would on a machine
        // without sound. The overwrite flag matters because the other test may have set the
        // variable.
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        SetSoundFolder(root.c_str());
        testing::internal::CaptureStdout();
        PlayMusic("tone.wav", 0.0f, false);
        PlaySpeech("tone.wav");
        const bool silent = GetMusicStatus() == 0 && GetSpeechStatus() == 0 && GetMusicTime() == 0.0f;
        const std::string output = testing::internal::GetCapturedStdout();
        const bool reported = output == "playing <tone.wav> : ERROR\nplaying <tone.wav> : ERROR\n";
        std::error_code ignored;
        // std::exit does not run the destructors of local objects, so the child has to remove its
        // folder by hand. Errors are ignored because they do not bear on the result.
        fs::remove_all(root, ignored);
        // The exit check matches standard error, so both results travel as words. A failed
        // condition leaves its word out, and the match on "silent reported" fails.
        std::fprintf(stderr, "%s%s", silent ? "silent " : "", reported ? "reported" : "");
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "silent reported");
}

}  // namespace
