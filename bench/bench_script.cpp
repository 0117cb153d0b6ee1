// The tree interpreter against Lua 5.4 on the same loop of ten million float additions and comparisons.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "parser/CommandRing.h"
#include "parser/ScriptParse.h"
#include "parser/tree.h"

namespace {

// Used only to turn time into items per second. Both script texts spell the same number out, so
// all three must change together.
constexpr int64_t kSteps = 10000000;

// Both variables are set back to 0 first, so every execution runs the full loop again.
constexpr const char* kScript =
    "bench_s = 0; bench_i = 0; while (bench_i < 10000000) { bench_s = bench_s + 0.5; bench_i = bench_i + 1; }";

// The same loop; locals, since script variables too are resolved once, when the script is read.
constexpr const char* kLuaCommand = "lua5.4 -e 'local s, i = 0.0, 0.0 while i < 10000000 do s = s + 0.5 i = i + 1 end'";

// The script is parsed once, before the loop, and the same tree and ring serve every iteration, so
// only execution is measured.
void BM_TreeInterpreter(benchmark::State& state)
{
    std::unique_ptr<TreeNode> tree(ParseScriptText(kScript, std::strlen(kScript)));
    if (tree == nullptr) {
        state.SkipWithError("the benchmark script does not parse");
        return;
    }
    CommandRing ring;
    ring.Start();
    for (auto _ : state) {
        tree->Execute(ring);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_TreeInterpreter)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Lua54(benchmark::State& state)
{
    // Asks the shell whether the interpreter exists, so a machine without it reports a skip.
    if (std::system("command -v lua5.4 >/dev/null 2>&1") != 0) {
        state.SkipWithError("lua5.4 is not on PATH");
        return;
    }
    for (auto _ : state) {
        // Each iteration starts a new process, so the time includes the shell, Lua's start-up and
        // compiling the one-line script.
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(kLuaCommand);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (status != 0) {
            state.SkipWithError("lua5.4 failed");
            return;
        }
        state.SetIterationTime(elapsed.count());
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
// UseManualTime makes the benchmark report the value given to SetIterationTime.
BENCHMARK(BM_Lua54)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

}  // namespace
