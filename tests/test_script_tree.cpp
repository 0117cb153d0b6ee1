// The tree interpreter: values, command records, run-time errors, stopping and stack use.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "parser/CommandRing.h"
#include "parser/ScriptParse.h"
#include "parser/SymTab.h"
#include "parser/tree.h"

namespace {

using Reply = std::function<float(const scriptStack&)>;

// Parser output is captured so that it shows up only in the failure message. The failure is not
// fatal, so a caller can still receive null.
std::unique_ptr<TreeNode> ParseOk(const std::string& text)
{
    testing::internal::CaptureStdout();
    std::unique_ptr<TreeNode> tree(ParseScriptText(text.data(), text.size()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(tree, nullptr) << text << "\n" << out;
    return tree;
}

// One pending record answered as the render thread would; false when none is pending.
bool DrainOne(CommandRing& ring, const Reply& reply, std::vector<scriptStack>& records)
{
    const scriptStack* record = ring.Pending();
    if (record == nullptr) return false;
    // The record is copied before Complete, which hands the slot back to the script thread for
    // reuse.
    records.push_back(*record);
    ring.Complete(reply(*record));
    return true;
}

// Polls without a time limit, so a condition that never becomes true hangs the test instead of
// failing it.
void WaitUntil(const std::function<bool()>& condition)
{
    while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// What a run left behind: the records in the order they were drained, and everything printed to
// stdout meanwhile.
struct Outcome {
    std::vector<scriptStack> records;
    std::string out;
};

// Runs tree on a script thread while this thread drains the ring like the render thread.
Outcome RunTree(
    TreeNode& tree, const Reply& reply = [](const scriptStack&) { return 0.0f; })
{
    Outcome outcome;
    CommandRing ring;
    // The ring must be started before the script thread runs, since Execute on a ring that was not
    // started does nothing.
    ring.Start();
    std::atomic<bool> finished{false};
    testing::internal::CaptureStdout();
    std::thread script([&] {
        tree.Execute(ring);
        finished.store(true);
    });
    // Draining has to go on while the script runs, because the script may be blocked on a result
    // or on a free record. Joining first could wait forever.
    while (!finished.load()) {
        if (!DrainOne(ring, reply, outcome.records)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    script.join();
    // Plain statements do not wait for an answer, so the script can finish with records still
    // pending. They are collected here, after the join.
    while (DrainOne(ring, reply, outcome.records)) {}
    outcome.out = testing::internal::GetCapturedStdout();
    return outcome;
}

// A text that fails to parse gives an empty outcome, so the test goes on and fails on its own
// expectations too.
Outcome RunText(
    const std::string& text, const Reply& reply = [](const scriptStack&) { return 0.0f; })
{
    std::unique_ptr<TreeNode> tree = ParseOk(text);
    if (tree == nullptr) return {};
    return RunTree(*tree, reply);
}

// Looks only in the global scope of the one symbol table that all scripts share. Variables outlive
// the script that set them, so the tests give theirs distinct names. A missing name gives NAN,
// which equals nothing and so fails a later comparison as well.
float Value(const char* name)
{
    const SymDesc* symbol = symTable.Find(name, nullptr);
    EXPECT_NE(symbol, nullptr) << name;
    return symbol != nullptr ? symbol->symVal : NAN;
}

// The complete output of a script that stopped on an error. Tests compare it whole, so any extra
// line fails them.
std::string RuntimeError(const std::string& text)
{
    return "Vorasta 2.11 - script error\n" + text + "\n";
}

// A global script variable and the value it must hold once the script has ended.
struct Expected {
    const char* name;
    float value;
};

TEST(ScriptTree, TheLanguageEndToEnd)
{
    const char* data = std::getenv("VORASTA_TEST_DATA");
    // The script is read from the directory named by this environment variable; without it the
    // test fails here.
    ASSERT_NE(data, nullptr);
    FILE* file = std::fopen((std::string(data) + "/scripts/lang_core.scr").c_str(), "rt");
    ASSERT_NE(file, nullptr);
    std::unique_ptr<TreeNode> tree(ParseScript(file));
    ASSERT_NE(tree, nullptr);
    Outcome outcome = RunTree(*tree);
    EXPECT_TRUE(outcome.records.empty());
    EXPECT_EQ(outcome.out, "");
    // The integer expressions are worked out by C++ and then converted to float. For instance r2
    // expects -7 % 3 = -1, the sign following the dividend, and r4 expects 2 + 12 - 2 = 12.
    const std::vector<Expected> values = {{"r1", 7 % 2},
                                          {"r2", -7 % 3},
                                          {"r3", -2},
                                          {"r4", 2 + 3 * 4 - 6 / 3},
                                          // An assignment binds tighter than a comparison.
                                          {"r5", 3},
                                          {"z", 3},
                                          {"r6", 1},
                                          // if tests the float; && truncates.
                                          {"t1", 1},
                                          {"t2", 0},
                                          {"t3", 0.5f},
                                          {"t4", 0},
                                          {"t5", 1},
                                          // Postfix and prefix alike yield the new value.
                                          {"p", 2},
                                          {"q", 2},
                                          {"p2", 2},
                                          {"q2", 2},
                                          // The index of a compound assignment is evaluated twice.
                                          {"i", 2},
                                          {"e1", 21},
                                          {"e2", 4},
                                          {"s", 45},
                                          {"k", 10},
                                          {"w", 5},
                                          // The else belongs to the nearest if.
                                          {"d1", 7},
                                          {"d2", 2},
                                          {"n1", 0},
                                          {"n2", 1},
                                          {"nt", 1},
                                          {"m1", 4},
                                          {"m2", 1},
                                          {"m3", 0},
                                          // print evaluates nothing.
                                          {"px", 3},
                                          {"xd", 4},
                                          {"xm", 18},
                                          {"xs", 7},
                                          {"xr", -9 % 4},
                                          {"xi", 3},
                                          {"ms", 0},
                                          {"done", 1}};
    for (const Expected& expected : values) EXPECT_EQ(Value(expected.name), expected.value) << expected.name;
    EXPECT_EQ(Value("inf"), INFINITY);
    // NaN differs even from itself, so these two cannot be checked by equality in the table above.
    EXPECT_TRUE(std::isnan(Value("nn")));
    EXPECT_TRUE(std::isnan(Value("m4")));
    const float r7 = Value("r7");
    // The value is random, so only its range and its being a whole number can be checked.
    EXPECT_TRUE(r7 >= 1 && r7 <= 6 && r7 == std::trunc(r7)) << r7;
    const float r8 = Value("r8");
    EXPECT_TRUE(r8 == 5 || r8 == 6 || r8 == 7) << r8;
    const float r9 = Value("r9");
    EXPECT_TRUE(r9 >= 0 && r9 <= 1) << r9;
}

// Compares all five parameters of a record. Those not listed must be 0, so {1, 1, 2} stands for 1,
// 1, 2, 0, 0.
void ExpectRecord(const scriptStack& record, uint8_t code, const char* word, const std::vector<float>& params)
{
    EXPECT_EQ(record.code, code) << word;
    EXPECT_STREQ(record.word, word);
    std::vector<float> all(params);
    all.resize(5, 0.0f);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(record.param[i], all[i]) << word << " param " << i;
}

TEST(ScriptTree, StatementsAndRequestsBecomeRecords)
{
    // Each answer is 100 plus the number of records answered before it. The first six records take
    // 100 to 105, so rec_n, filled by the seventh, must read 106.
    size_t answered = 0;
    Outcome outcome = RunText(
        "object 1 position (1, 2);\n"
        "scene fade (1, 0.5, 0, 1, 0.01);\n"
        "radio lmsize (256);\n"
        "skybox (\"clouds\");\n"
        "bloom 7 active 1;\n"
        "water 0 sorttriangles;\n"
        "rec_n = new cLight;\n"
        "rec_sh = new cShadow(3, 4);\n"
        "rec_t = load(\"box\", 2);\n"
        "rec_dl = delete all;\n"
        "rec_ks = status keystate(12);\n"
        "rec_m = 2; light rec_m + 1 color (rec_m, rec_m * 2, 0.5);\n",
        [&](const scriptStack&) { return static_cast<float>(100 + answered++); });
    // One record for each command. The assignment rec_m = 2 is handled in the tree and sends none.
    ASSERT_EQ(outcome.records.size(), 12u);
    const std::vector<scriptStack>& r = outcome.records;
    // The object number comes first, followed by the position arguments.
    ExpectRecord(r[0], CMD_OBJECT, "position", {1, 1, 2});
    ExpectRecord(r[1], CMD_SCENE, "fade", {1, 0.5f, 0, 1, 0.01f});
    ExpectRecord(r[2], CMD_RADIO, "lmsize", {256});
    // A string argument takes the place of the word in the record.
    ExpectRecord(r[3], CMD_SKYBOX, "clouds", {});
    ExpectRecord(r[4], CMD_BLOOM, "active", {7, 1});
    ExpectRecord(r[5], CMD_WATER, "sorttriangles", {});
    // A new without arguments sends -1 as its first parameter, so the receiver can tell it from an
    // explicit 0.
    ExpectRecord(r[6], CMD_NEW, "cLight", {-1});
    ExpectRecord(r[7], CMD_NEW, "cShadow", {3, 4});
    ExpectRecord(r[8], CMD_LOAD, "box", {2});
    ExpectRecord(r[9], CMD_DELETE, "all", {-1});
    ExpectRecord(r[10], CMD_STATUS, "keystate", {12});
    // The expressions are evaluated before the record is sent: with rec_m at 2 the light number is
    // 2 + 1 = 3 and the second colour value is 2 * 2 = 4.
    ExpectRecord(r[11], CMD_LIGHT, "color", {3, 2, 4, 0.5f});
    // Every record is answered; the waiting ones keep their answers, in order.
    const std::vector<Expected> results = {
        {"rec_n", 106}, {"rec_sh", 107}, {"rec_t", 108}, {"rec_dl", 109}, {"rec_ks", 110}};
    for (const Expected& expected : results) EXPECT_EQ(Value(expected.name), expected.value) << expected.name;
}

TEST(ScriptTree, AFloodOfStatementsArrivesInOrder)
{
    Outcome outcome = RunText(
        "for (fj = 0; fj < 150; fj++) object fj position (fj, 2 * fj, 0);\n"
        "flood_v = status cObject(0);\nflood_fin = 1;\n",
        [](const scriptStack& record) { return record.code == CMD_STATUS ? 42.0f : 0.0f; });
    // The 150 statements exceed what the ring holds at once, so slots are reused during the run
    // and the order must survive that. The status request adds the last record.
    ASSERT_EQ(outcome.records.size(), 151u);
    for (int j = 0; j < 150; ++j) {
        const float f = static_cast<float>(j);
        ExpectRecord(outcome.records[j], CMD_OBJECT, "position", {f, f, 2 * f, 0});
    }
    ExpectRecord(outcome.records[150], CMD_STATUS, "cObject", {0});
    EXPECT_EQ(Value("flood_v"), 42);
    EXPECT_EQ(Value("flood_fin"), 1);
}

// One faulty statement and the message it must print.
struct FaultCase {
    const char* script;
    const char* message;  // the text after "script error"
};

TEST(ScriptTree, RunTimeErrorsStopTheScriptWithAMessage)
{
    // Operands of % and rnd are cut to integers first, so 0.5 and 0.9 both count as zero. An index
    // is checked before any cut: -0.5 is refused rather than read as element 0. The value
    // 2147483648 is one more than the largest 32-bit int.
    const std::vector<FaultCase> cases = {
        {"fz = 5 % 0.5;", "remainder of 5 by zero"},
        {"fm = 3; fm %= 0.9;", "remainder of 3 by zero"},
        {"fr = rnd(2, 1);", "rnd(2, 1) has an empty range"},
        {"array fa2[3]; fy = fa2;", "array 'fa2' used without an index"},
        {"array fa3[3]; fa3 = 1;", "array 'fa3' used without an index"},
        {"array fa4[3]; fa4++;", "array 'fa4' used without an index"},
        {"array fb[3]; fb[3] = 1;", "index 3 outside array 'fb' of 3 elements"},
        {"array fb2[3]; fb2[-0.5] = 1;", "index -0.5 outside array 'fb2' of 3 elements"},
        {"array fb3[3]; fv = fb3[0 / 0];", "index nan outside array 'fb3' of 3 elements"},
        {"array fc[0]; fc[0] = 1;", "index 0 outside array 'fc' of 0 elements"},
        {"fd = 1; fd /= 0;", "'/=' by zero"},
        {"fi = int(0 / 0);", "nan does not convert to an integer"},
        {"fi2 = int(10000000000);", "1e+10 does not convert to an integer"},
        {"fi3 = !(1 / 0);", "inf does not convert to an integer"},
        {"fi4 = (0 / 0) && 1;", "nan does not convert to an integer"},
        {"fi5 = rnd(0, 1 / 0);", "inf does not convert to an integer"},
        {"fi6 = 2147483648 % 2;", "2.14748e+09 does not convert to an integer"},
        {"sleep 1 / 0;", "inf does not convert to an integer"},
        {"array fl[2]; for (fli = 0; fli < 10; fli++) fl[fli] = fli;", "index 2 outside array 'fl' of 2 elements"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string before = "fault_before_" + std::to_string(i);
        const std::string after = "fault_after_" + std::to_string(i);
        // The faulty statement stands between two marker assignments, as in fault_before_0 = 1;
        // ...; fault_after_0 = 1;. The first proves the script got that far, the second that it
        // went no further.
        Outcome outcome = RunText(before + " = 1; " + cases[i].script + " " + after + " = 1;");
        EXPECT_EQ(outcome.out, RuntimeError(cases[i].message)) << cases[i].script;
        EXPECT_EQ(Value(before.c_str()), 1) << cases[i].script;
        // Parsing alone enters the name into the table, so the variable exists and still holds its
        // initial 0.
        EXPECT_EQ(Value(after.c_str()), 0) << cases[i].script;
    }
    // The last case writes elements 0 and 1 and stops on index 2, leaving the loop counter where
    // it was.
    EXPECT_EQ(Value("fli"), 2);
}

TEST(ScriptTree, LogicalOperatorsEvaluateBothSides)
{
    // The left operands 0 and 1 already decide the results, so only the increments inside the call
    // arguments show that the right side ran as well.
    RunText(
        "function sc_f(v) { }\nsc_a = 0; sc_b = 0; sc_r = sc_a && sc_f(sc_b++);\n"
        "sc_c = 0; sc_s = 1 || sc_f(sc_c++);\nsc_v = 5; sc_v = sc_f(1);\n");
    EXPECT_EQ(Value("sc_b"), 1);
    EXPECT_EQ(Value("sc_r"), 0);
    EXPECT_EQ(Value("sc_c"), 1);
    EXPECT_EQ(Value("sc_s"), 1);
    // A call runs no body and yields 0.
    EXPECT_EQ(Value("sc_v"), 0);
}

TEST(ScriptTree, AnIndexAfterAPlainVariableIsNotEvaluated)
{
    // pl is not an array, so the brackets are ignored and pl itself is read. Had the index been
    // evaluated, pli would be 1.
    RunText("pl = 5; pli = 0; plr = pl[pli++];");
    EXPECT_EQ(Value("plr"), 5);
    EXPECT_EQ(Value("pli"), 0);
}

TEST(ScriptTree, VariablesKeepTheirValuesAcrossScripts)
{
    RunText("pv = 5;");
    // A variable that was never assigned reads as 0, which makes pf 1.
    RunText("pr = pv; pf = never_set + 1;");
    EXPECT_EQ(Value("pr"), 5);
    EXPECT_EQ(Value("pf"), 1);
}

TEST(ScriptTree, RandomNumbersStayInTheirRanges)
{
    // A reversed range is not always an error. rnd(5, 1) gives 5, 6 or 7, which fits a span of 1 -
    // 5 + 1 = -3, its size counting upwards from 5. For rnd(2, 1) the same sum is 0, the empty
    // range refused among the run-time errors. Equal bounds give just that number.
    RunText(
        "rbad = 0; rseen5 = 0; rseen6 = 0; rseen7 = 0;\n"
        "for (ri = 0; ri < 1000; ri++) {\n"
        "  rv = rnd(1, 6); if (rv < 1 || rv > 6 || rv != int(rv)) rbad = 1;\n"
        "  rw = rnd(5, 1); if (rw == 5) rseen5 = 1; if (rw == 6) rseen6 = 1; if (rw == 7) rseen7 = 1;\n"
        "  if (rw != 5 && rw != 6 && rw != 7) rbad = 1;\n"
        "  ru = random; if (ru < 0 || ru > 1) rbad = 1;\n"
        "  rn = rnd(-3, -3); if (rn != -3) rbad = 1;\n"
        "}\n");
    EXPECT_EQ(Value("rbad"), 0);
    // Each flag is 0 or 1, so a sum of 3 means that all three values turned up.
    EXPECT_EQ(Value("rseen5") + Value("rseen6") + Value("rseen7"), 3);
}

TEST(ScriptTree, TimeIsTheMillisecondClock)
{
    // The parentheses are needed because an assignment binds tighter than a comparison; without
    // them tmok would simply receive tm2. Equal readings are allowed, as both may fall in the same
    // millisecond.
    RunText("tm1 = time; tm2 = time; tmok = (tm2 >= tm1);");
    EXPECT_GT(Value("tm1"), 0);
    EXPECT_EQ(Value("tmok"), 1);
}

TEST(ScriptTree, ATreeRunWithoutAStartedRingDoesNothing)
{
    std::unique_ptr<TreeNode> tree = ParseOk("not_run = 5; object 0 x;");
    // Start is left out on purpose. Execute must then return without assigning, sending a record
    // or changing the tree's value.
    CommandRing ring;
    tree->Execute(ring);
    EXPECT_EQ(Value("not_run"), 0);
    EXPECT_EQ(ring.Pending(), nullptr);
    EXPECT_EQ(tree->val, 0);
}

// Starts tree on its own thread, waits for its first record, stops it and joins it.
void StopAfterFirstRecord(TreeNode& tree, CommandRing& ring)
{
    ring.Start();
    std::thread script([&] { tree.Execute(ring); });
    // A pending record proves that the script has run up to its first command. Nothing drains it,
    // so the ring is stopped with that record still unanswered.
    WaitUntil([&] { return ring.Pending() != nullptr; });
    ring.Stop();
    // The join returns only if Stop really ended the script; otherwise the test hangs here.
    script.join();
}

TEST(ScriptTree, StopEndsAScriptInItsSleep)
{
    // About 28 hours, and about 36 minutes counted in microseconds.
    for (const char* count : {"100000000", "-2000000000"}) {
        // The object command comes just before the sleep to signal that the script is about to
        // enter it. Stop may arrive shortly before the sleep or during it, and both must end the
        // script. The variable is reset first, as it is shared by both rounds.
        std::unique_ptr<TreeNode> tree =
            ParseOk(std::string("stop_sleep_after = 0; object 0 mark; sleep ") + count + "; stop_sleep_after = 1;");
        CommandRing ring;
        StopAfterFirstRecord(*tree, ring);
        EXPECT_EQ(Value("stop_sleep_after"), 0) << count;
    }
}

TEST(ScriptTree, AnArrayOfTwoMillionElementsIsUsable)
{
    // Writes the last element and reads one from the middle that was never written, which must be
    // 0. Indices of this size are still exact as floats, which hold every whole number up to
    // 16777216.
    Outcome outcome = RunText(
        "array two_million[2000000]; two_million[1999999] = 5; big_last = two_million[1999999];"
        "big_middle = two_million[1000000];");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(Value("big_last"), 5);
    EXPECT_EQ(Value("big_middle"), 0);
}

TEST(ScriptTree, ANegativeSleepWaitsItsMagnitudeInMicroseconds)
{
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome = RunText("sleep -30000; negative_sleep_after = 1;");
    const auto slept = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(Value("negative_sleep_after"), 1);
    // 30000 microseconds are 30 ms. Only the lower bound is checked, since a busy machine may take
    // longer.
    EXPECT_GE(slept, std::chrono::milliseconds(30));
}

TEST(ScriptTree, StopEndsAScriptWaitingForAResult)
{
    // The assignment needs the answer to its request, and nobody gives one. Stop has to release
    // the script without letting it go on to the next statement.
    std::unique_ptr<TreeNode> tree = ParseOk("stop_wait = status keystate(1); stop_wait_after = 1;");
    CommandRing ring;
    StopAfterFirstRecord(*tree, ring);
    EXPECT_EQ(Value("stop_wait_after"), 0);
}

TEST(ScriptTree, StopEndsAScriptWaitingForAFreeRecord)
{
    // More statements than the ring has records, and no reader, so the script fills the ring and
    // then blocks.
    std::unique_ptr<TreeNode> tree = ParseOk(
        "for (full_j = 0; full_j < 150; full_j++) object full_j position (full_j, 0, 0);\n"
        "full_after = 1;");
    CommandRing ring;
    ring.Start();
    std::thread script([&] { tree->Execute(ring); });
    // Slots are filled in order, so once the last one is taken all the others are too.
    const int last = CommandRing::kRecords - 1;
    WaitUntil([&] {
        // The script thread writes this field at the same time, so it is read atomically. Any code
        // other than SLOT_DONE means that the slot has been filled.
        return std::atomic_ref<uint8_t>(ring.cmdStack[last].code).load(std::memory_order_acquire) != SLOT_DONE;
    });
    ring.Stop();
    script.join();
    std::vector<scriptStack> records;
    // Records sent before the stop can still be read afterwards.
    while (DrainOne(
        ring, [](const scriptStack&) { return 0.0f; }, records)) {}
    ASSERT_EQ(records.size(), static_cast<size_t>(CommandRing::kRecords));
    // The first parameter is the object number, so the ring must hold exactly the first kRecords
    // objects, in order.
    for (int j = 0; j < CommandRing::kRecords; ++j) EXPECT_EQ(records[j].param[0], j);
    EXPECT_EQ(Value("full_after"), 0);
}

TEST(ScriptTreeDeathTest, ExitEndsTheProcessWithStatus0)
{
    std::unique_ptr<TreeNode> tree = ParseOk("ex = 1; exit; ex = 2;");
    // The block runs in a child process. Status 3 is reached only if the script thread returns, so
    // status 0 shows that the script's own exit ended the process.
    EXPECT_EXIT(
        {
            CommandRing ring;
            ring.Start();
            std::thread script([&] { tree->Execute(ring); });
            script.join();
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

// Runs tree to its end on a thread with the given stack size.
void RunOnStack(TreeNode& tree, size_t stackBytes)
{
    // A pthread body takes a single pointer, so the tree and the ring travel together. The job
    // lives in this function's frame, which is why the thread must be joined before returning.
    // Nothing drains the ring, so trees run here must not depend on an answer or send more records
    // than it holds.
    struct Job {
        TreeNode* tree;
        CommandRing ring;
    } job{&tree, {}};
    job.ring.Start();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The stack size is the reason for using pthreads here, as std::thread has no way to set it.
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create
    // expects.
    auto body = [](void* data) -> void* {
        auto* running = static_cast<Job*>(data);
        running->tree->Execute(running->ring);
        return nullptr;
    };
    // A failed assertion leaves only this helper. The calling test goes on and then fails on its
    // value check.
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(ScriptTree, LongStatementListsRunWithoutDeepRecursion)
{
    std::string text = "long_n = 0;\n";
    for (int i = 0; i < 100000; ++i) text += "long_n++;\n";
    std::unique_ptr<TreeNode> tree = ParseOk(text);
    // 256 KiB over 100000 statements leaves fewer than 3 bytes for each, so a run that nested one
    // call per statement would overflow the stack.
    RunOnStack(*tree, 256 * 1024);
    EXPECT_EQ(Value("long_n"), 100000);
}

TEST(ScriptTree, TheDeepestAcceptedStatementRunsOnAnOrdinaryThreadStack)
{
    // Each added term nests the sum one level deeper, and the last two levels go to what surrounds
    // it. With a limit of 5, the text would be deepest = 1+1+1.
    const int terms = TreeNode::kMaxDepth - 2;
    std::string text = "deepest = 1";
    for (int i = 1; i < terms; ++i) text += "+1";
    std::unique_ptr<TreeNode> tree = ParseOk(text + ";");
    // Confirms that the statement sits exactly at the limit, so that the run below really tests
    // the deepest case.
    ASSERT_EQ(tree->child[1]->Depth(), TreeNode::kMaxDepth);
    RunOnStack(*tree, 8 * 1024 * 1024);
    EXPECT_EQ(Value("deepest"), terms);
}

}  // namespace
