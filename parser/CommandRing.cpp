#include "parser/CommandRing.h"

#include <chrono>
#include <cstring>

#include "engine/util.h"

bool scriptStack::SetWord(const char* text)
{
    size_t length = std::strlen(text);
    if (length > kWordLength) return false;
    std::memcpy(word, text, length + 1);
    return true;
}

std::atomic<void (*)(int)> CommandRing::pauseHook{nullptr};

void CommandRing::SetPauseHook(void (*hook)(int ms))
{
    pauseHook.store(hook);
}

CommandRing::CommandRing()
{
    Reset();
}

void CommandRing::Reset()
{
    std::memset(cmdStack, 0, sizeof cmdStack);
    for (int slot = 0; slot < kRecords; ++slot) StoreCode(slot, SLOT_DONE);
    stackPush = 0;
    stackPop = 0;
}

void CommandRing::Start()
{
    scrRun.store(1, std::memory_order_release);
}

void CommandRing::Stop()
{
    {
        // Under the lock, so that a Pause between its test and its wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(wakeMutex);
        scrRun.store(0, std::memory_order_release);
    }
    wake.notify_all();
}

uint8_t CommandRing::LoadCode(int slot)
{
    return std::atomic_ref<uint8_t>(cmdStack[slot].code).load(std::memory_order_acquire);
}

void CommandRing::StoreCode(int slot, uint8_t code)
{
    std::atomic_ref<uint8_t>(cmdStack[slot].code).store(code, std::memory_order_release);
}

bool CommandRing::WaitDone(int slot)
{
    while (LoadCode(slot) != SLOT_DONE) {
        if (!Pause(kPollMs)) return false;
    }
    return true;
}

int CommandRing::PushCmd(const scriptStack& record, bool wait)
{
    if (!Running() || !WaitDone(stackPush)) return 0;
    int slot = stackPush;
    scriptStack& target = cmdStack[slot];
    // Everything but the code first: the code's release store publishes the rest with it.
    std::memcpy(target.word, record.word, sizeof target.word);
    std::memcpy(target.param, record.param, sizeof target.param);
    StoreCode(slot, record.code);
    stackPush = Next(slot);
    if (!wait || !WaitDone(slot)) return 0;
    return util_FloatToInt(target.param[0]);
}

bool CommandRing::Pause(int ms)
{
    if (void (*hook)(int) = pauseHook.load(); hook != nullptr) {
        if (ms != 0) hook(ms);
        return Running();
    }
    // As Sleep counts: a negative count is its magnitude in microseconds (in 64 bits, so that the
    // lowest int has one).
    const auto duration =
        ms >= 0 ? std::chrono::microseconds(int64_t{ms} * 1000) : std::chrono::microseconds(-int64_t{ms});
    std::unique_lock<std::mutex> lock(wakeMutex);
    if (ms != 0) wake.wait_for(lock, duration, [this] { return !Running(); });
    return Running();
}

const scriptStack* CommandRing::Pending()
{
    return LoadCode(stackPop) != SLOT_DONE ? &cmdStack[stackPop] : nullptr;
}

void CommandRing::Complete(float result)
{
    cmdStack[stackPop].param[0] = result;
    StoreCode(stackPop, SLOT_DONE);
    stackPop = Next(stackPop);
}
