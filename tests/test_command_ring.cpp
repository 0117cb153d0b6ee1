// The command ring: record layout, hand-over between two threads, waiting, a full ring and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "parser/CommandRing.h"

namespace {

// Builds a record whose first and last parameters mirror each other, so a reader can tell a whole
// record from one that mixes two writes.
scriptStack Record(uint8_t code, const char* word, float first)
{
    scriptStack record{};
    record.code = code;
    EXPECT_TRUE(record.SetWord(word));
    record.param[0] = first;
    record.param[4] = -first;
    return record;
}

// Polls with no time limit, so a condition that never comes true hangs the test instead of failing
// it.
void WaitUntil(const std::function<bool()>& condition)
{
    while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(CommandRing, TheRecordIsTheFortyFourByteHandOverFormat)
{
    // One byte of code and 23 of word put the five floats at offset 24, and 24 + 5 * 4 = 44.
    EXPECT_EQ(sizeof(scriptStack), 44u);
    EXPECT_EQ(offsetof(scriptStack, code), 0u);
    EXPECT_EQ(offsetof(scriptStack, word), 1u);
    EXPECT_EQ(offsetof(scriptStack, param), 24u);
    EXPECT_EQ(SLOT_DONE, 'c');
    // The last four codes are digit characters, not small numbers: CMD_LOAD is '2', which is 50,
    // and so does not clash with CMD_TEXGFX at 2.
    const std::vector<std::pair<int, int>> codes = {{CMD_SCENE, 0},    {CMD_OBJECT, 1}, {CMD_TEXGFX, 2},
                                                    {CMD_RADIO, 10},   {CMD_GLOW, 16},  {CMD_LOAD, '2'},
                                                    {CMD_DELETE, '3'}, {CMD_NEW, '4'},  {CMD_STATUS, '5'}};
    for (const auto& [code, expected] : codes) EXPECT_EQ(code, expected);
}

TEST(CommandRing, WordsFitUpTo22Characters)
{
    scriptStack record{};
    // 22 characters and the closing zero fill the 23 bytes of word exactly.
    const std::string fits(scriptStack::kWordLength, 'a');
    EXPECT_TRUE(record.SetWord(fits.c_str()));
    EXPECT_EQ(std::string(record.word), fits);
    // A word that is too long is refused whole, not cut short, and the earlier word stays.
    EXPECT_FALSE(record.SetWord((fits + "b").c_str()));
    EXPECT_EQ(std::string(record.word), fits);
    EXPECT_TRUE(record.SetWord(""));
    EXPECT_STREQ(record.word, "");
}

TEST(CommandRing, ANewRingHasNothingPendingAndIsNotRunning)
{
    CommandRing ring;
    EXPECT_FALSE(ring.Running());
    EXPECT_EQ(ring.Pending(), nullptr);
    // A free record is marked by SLOT_DONE, so a new ring has to start with that code in every
    // record.
    for (const scriptStack& record : ring.cmdStack) EXPECT_EQ(record.code, SLOT_DONE);
}

TEST(CommandRing, AStoppedRingTakesNoRecord)
{
    CommandRing ring;
    EXPECT_EQ(ring.PushCmd(Record(CMD_OBJECT, "x", 1), false), 0);
    EXPECT_EQ(ring.Pending(), nullptr);
    ring.Start();
    ring.Stop();
    // Asks to wait on a stopped ring: the call has to return 0 at once, as nobody would ever
    // answer.
    EXPECT_EQ(ring.PushCmd(Record(CMD_OBJECT, "x", 1), true), 0);
    EXPECT_EQ(ring.Pending(), nullptr);
}

TEST(CommandRing, RecordsArriveWholeAndInOrderAndWrapAround)
{
    CommandRing ring;
    ring.Start();
    for (int round = 0; round < 3; ++round) {
        // 70 records fit the ring of 100, so pushing and reading on one thread cannot block. Three
        // rounds make 210 records, which pass the end of the ring twice.
        for (int i = 0; i < 70; ++i) {
            EXPECT_EQ(ring.PushCmd(Record(CMD_LIGHT, "pos", static_cast<float>(i)), false), 0);
        }
        for (int i = 0; i < 70; ++i) {
            // Pending shows the oldest record without taking it; Complete frees it. The fields
            // therefore have to be read before Complete.
            const scriptStack* record = ring.Pending();
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->code, CMD_LIGHT);
            EXPECT_STREQ(record->word, "pos");
            EXPECT_EQ(record->param[0], i);
            EXPECT_EQ(record->param[4], -i);
            ring.Complete(0.0f);
        }
        EXPECT_EQ(ring.Pending(), nullptr);
    }
}

TEST(CommandRing, ResetFreesEveryRecord)
{
    CommandRing ring;
    ring.Start();
    for (int i = 0; i < 10; ++i) ring.PushCmd(Record(CMD_CSG, "op", 1), false);
    ring.Reset();
    EXPECT_EQ(ring.Pending(), nullptr);
    // Reset also takes both positions back to 0, where emptying the ring by completing the records
    // would leave them at 10.
    EXPECT_EQ(ring.stackPush, 0);
    EXPECT_EQ(ring.stackPop, 0);
}

// A producer floods the ring while a consumer drains it; some records wait for their answers.
TEST(CommandRing, AFloodBetweenTwoThreads)
{
    // 20000 records go through 100 places, so the ring is reused about 200 times. One record in
    // 500 waits, which gives 40 answers.
    constexpr int kCount = 20000;
    constexpr int kWaitEvery = 500;
    CommandRing ring;
    ring.Start();
    std::vector<int> answers;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) {
            const bool wait = i % kWaitEvery == 0;
            // The code tells the consumer which records expect an answer.
            const int result = ring.PushCmd(Record(wait ? CMD_STATUS : CMD_OBJECT, "flood", i), wait);
            if (wait) answers.push_back(result);
        }
    });
    int seen = 0;
    bool inOrder = true;
    while (seen < kCount) {
        const scriptStack* record = ring.Pending();
        if (record == nullptr) {
            std::this_thread::yield();
            continue;
        }
        // Collects the result in a flag, because an ASSERT here would return with the producer
        // still joinable, and destroying such a thread ends the program. It is read before
        // Complete, after which the producer may overwrite the record.
        inOrder =
            inOrder && record->param[0] == seen && record->param[4] == -seen && std::strcmp(record->word, "flood") == 0;
        // Answers with twice the record's number, so each answer can be traced to its question:
        // record 1500 gets 3000.
        ring.Complete(record->code == CMD_STATUS ? record->param[0] * 2 : 0.0f);
        ++seen;
    }
    // The producer alone writes answers, so the vector may be read only after the join.
    producer.join();
    EXPECT_TRUE(inOrder);
    ASSERT_EQ(answers.size(), static_cast<size_t>(kCount / kWaitEvery));
    for (size_t k = 0; k < answers.size(); ++k) {
        EXPECT_EQ(answers[k], static_cast<int>(k) * kWaitEvery * 2);
    }
}

TEST(CommandRing, AFullRingHoldsOneHundredRecordsAndBlocksTheNext)
{
    CommandRing ring;
    ring.Start();
    std::atomic<int> returned{0};
    std::thread producer([&] {
        // The <= makes one push more than the ring holds; the last one finds no room.
        for (int i = 0; i <= CommandRing::kRecords; ++i) {
            ring.PushCmd(Record(CMD_OBJECT, "full", i), false);
            returned.fetch_add(1);
        }
    });
    // By now the producer is in the extra push or about to enter it. Either way Stop makes that
    // push return without storing its record.
    WaitUntil([&] { return returned.load() == CommandRing::kRecords; });
    ring.Stop();
    producer.join();
    int pending = 0;
    // Records stored before Stop can still be read afterwards, and there must be exactly 100 of
    // them.
    while (const scriptStack* record = ring.Pending()) {
        EXPECT_EQ(record->param[0], pending);
        ring.Complete(0.0f);
        ++pending;
    }
    EXPECT_EQ(pending, CommandRing::kRecords);
}

TEST(CommandRing, StopReleasesAScriptWaitingForItsResult)
{
    CommandRing ring;
    ring.Start();
    // Starts at -1, so the 0 checked below must come from PushCmd.
    int result = -1;
    std::thread producer([&] { result = ring.PushCmd(Record(CMD_NEW, "cLight", -1), true); });
    // Makes sure the record is in the ring before Stop, so the push was accepted and is not
    // refused as on a ring already stopped.
    WaitUntil([&] { return ring.Pending() != nullptr; });
    ring.Stop();
    producer.join();
    EXPECT_EQ(result, 0);
}

TEST(CommandRing, ResultsAreTruncatedOnTheWayBack)
{
    // Results beyond the int range are held at its ends. The lowest int is written as a
    // subtraction because 2147483648 itself does not fit an int.
    const std::vector<std::pair<float, int>> results = {
        {7.0f, 7}, {-3.0f, -3}, {1e12f, 2147483647}, {-1e12f, -2147483647 - 1}};
    for (const auto& [sent, expected] : results) {
        CommandRing ring;
        ring.Start();
        int result = 0;
        std::thread producer([&] { result = ring.PushCmd(Record(CMD_STATUS, "s", 0), true); });
        WaitUntil([&] { return ring.Pending() != nullptr; });
        ring.Complete(sent);
        producer.join();
        EXPECT_EQ(result, expected) << sent;
    }
}

TEST(CommandRing, PauseSleepsUntilStopped)
{
    CommandRing ring;
    // A ring that was never started does not wait; false tells the script to end.
    EXPECT_FALSE(ring.Pause(1));
    ring.Start();
    EXPECT_TRUE(ring.Pause(1));
    EXPECT_TRUE(ring.Pause(0));
    EXPECT_TRUE(ring.Pause(-5));
    bool running = true;
    // 100000000 milliseconds is more than 27 hours, so the test can only finish if Stop ends the
    // pause. If Stop comes before the thread gets there, Pause still returns false.
    std::thread sleeper([&] { running = ring.Pause(100000000); });
    ring.Stop();
    sleeper.join();
    EXPECT_FALSE(running);
}

// The hook below is a lambda without captures, so it leaves what it saw in these globals.
int hookedCount = 0;
int hookedCalls = 0;

TEST(CommandRing, APauseHookReplacesTheWait)
{
    // The hook is set on the class, not on one ring, so it applies to all rings until it is taken
    // out again.
    CommandRing::SetPauseHook([](int ms) {
        hookedCount = ms;
        ++hookedCalls;
    });
    CommandRing ring;
    ring.Start();
    EXPECT_TRUE(ring.Pause(100000000));
    EXPECT_EQ(hookedCount, 100000000);
    EXPECT_TRUE(ring.Pause(0));
    EXPECT_EQ(hookedCalls, 1) << "a count of 0 waits for nothing";
    ring.Stop();
    // The hook still runs on a stopped ring; only the result changes to false.
    EXPECT_FALSE(ring.Pause(-5));
    EXPECT_EQ(hookedCount, -5);
    // Has to be undone before the test ends, or the next test would measure pauses that do not
    // wait.
    CommandRing::SetPauseHook(nullptr);
    CommandRing real;
    real.Start();
    // The steady clock never jumps, so setting the system time cannot disturb the measurement.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(real.Pause(20));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(hookedCalls, 2);
}

TEST(CommandRing, ANegativePauseCountsMicroseconds)
{
    CommandRing ring;
    ring.Start();
    const auto start = std::chrono::steady_clock::now();
    // -20000 means 20000 microseconds, which is 20 milliseconds.
    EXPECT_TRUE(ring.Pause(-20000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    // The lowest count has a magnitude too, and Stop still ends its wait.
    bool running = true;
    // The magnitude, 2147483648, does not fit an int, so negating the count as an int would
    // overflow. As microseconds it is almost 36 minutes, far longer than the test may take.
    std::thread sleeper([&] { running = ring.Pause(INT_MIN); });
    ring.Stop();
    sleeper.join();
    EXPECT_FALSE(running);
}

}  // namespace
