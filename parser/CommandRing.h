// The ring of command records that carries scene statements from the script thread to the render thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

enum CmdCode : uint8_t {
    CMD_SCENE = 0,
    CMD_OBJECT = 1,
    CMD_TEXGFX = 2,
    CMD_WATER = 3,
    CMD_PARTICLE = 4,
    CMD_FLARE = 5,
    CMD_LIGHT = 6,
    CMD_SKYBOX = 7,
    CMD_KEYFR = 8,
    CMD_DEFORM = 9,
    CMD_RADIO = 10,
    CMD_BLOOM = 11,
    CMD_BLUR = 12,
    CMD_SHADOW = 13,
    CMD_CSG = 14,
    CMD_FLUIDE = 15,
    CMD_GLOW = 16,
    CMD_LOAD = '2',
    CMD_DELETE = '3',
    CMD_NEW = '4',
    CMD_STATUS = '5',
};

// The code of a record that is free, or whose command has been executed.
constexpr uint8_t SLOT_DONE = 'c';

// One command; its layout is the hand-over format between the two threads.
struct scriptStack {
    static constexpr size_t kWordLength = 22;

    // Copies text into word; false, word untouched, when it is longer than kWordLength.
    bool SetWord(const char* text);

    uint8_t code;
    char word[kWordLength + 1];
    float param[5];
};
static_assert(sizeof(scriptStack) == 44);
static_assert(offsetof(scriptStack, word) == 1 && offsetof(scriptStack, param) == 24);

class CommandRing {
public:
    static constexpr int kRecords = 100;
    static constexpr int kPollMs = 10;

    CommandRing();
    CommandRing(const CommandRing&) = delete;
    CommandRing& operator=(const CommandRing&) = delete;

    // Frees every record and rewinds both indices; only while neither thread uses the ring.
    void Reset();
    // Marks the script as running; call before its thread starts so that an early Stop holds.
    void Start();
    // Ends the script cooperatively: every wait returns and every tree node becomes a no-op.
    void Stop();
    bool Running() const { return scrRun.load(std::memory_order_acquire) != 0; }

    // Script thread. Places record (its code included) in the ring, waiting in polls for a free
    // slot; with wait, also polls until the render thread has executed it and returns its result
    // truncated. Returns 0 without waiting, and 0 at once when the script is stopped.
    int PushCmd(const scriptStack& record, bool wait);
    // Script thread. Sleeps ms milliseconds (a negative ms: its magnitude in microseconds) or until
    // Stop; false when stopped.
    bool Pause(int ms);
    // Replaces the waits of every ring (a script's sleep, the polls for a free or an executed record)
    // by hook, given the count and returning when it likes; null restores real waits. Fuzz targets
    // use it so that a script's time costs them none.
    static void SetPauseHook(void (*hook)(int ms));

    // Render thread. The next published record, or null when none is pending.
    const scriptStack* Pending();
    // Render thread. Writes result into the pending record, frees it and moves to the next.
    void Complete(float result);

    scriptStack cmdStack[kRecords];
    int32_t stackPush = 0;  // written by the script thread only
    int32_t stackPop = 0;   // written by the render thread only

private:
    static int Next(int slot) { return slot + 1 == kRecords ? 0 : slot + 1; }
    uint8_t LoadCode(int slot);
    void StoreCode(int slot, uint8_t code);
    // Polls until the slot's code is SLOT_DONE; false when stopped first.
    bool WaitDone(int slot);

    static std::atomic<void (*)(int)> pauseHook;

    std::atomic<int> scrRun{0};
    std::mutex wakeMutex;
    std::condition_variable wake;
};
