// libFuzzer target: any bytes as a script must parse, and a parsed script run, without harm.
//
// Built with clang against an engine library compiled with -fsanitize=fuzzer-no-link (plus
// address and undefined), linked with -fsanitize=fuzzer. Parse errors and run-time messages go
// to standard output, which the target discards.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "parser/CommandRing.h"
#include "parser/ScriptParse.h"
#include "parser/scanner.h"
#include "parser/tree.h"

namespace {

// How long a script may run before the target stops it: loops without end are legal scripts.
constexpr auto kRunLimit = std::chrono::milliseconds(20);

struct ScannerFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// exit would end the fuzzer itself; every other statement may run.
bool EndsTheProcess(const TreeNode* root)
{
    std::vector<const TreeNode*> pending{root};
    while (!pending.empty()) {
        const TreeNode* node = pending.back();
        pending.pop_back();
        if (node->kind == NK_EXIT) return true;
        for (const TreeNode* child : node->child) {
            if (child != nullptr) pending.push_back(child);
        }
    }
    return false;
}

// Runs tree on a script thread, answering its records with 0 as the render thread would, and
// stops it when it runs past the limit.
void Run(TreeNode& tree)
{
    CommandRing ring;
    ring.Start();
    std::atomic<bool> finished{false};
    std::thread script([&] {
        tree.Execute(ring);
        finished.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (!finished.load()) {
        if (ring.Pending() != nullptr) {
            ring.Complete(0.0f);
        } else if (std::chrono::steady_clock::now() > deadline) {
            ring.Stop();
        } else {
            std::this_thread::yield();
        }
    }
    script.join();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The scanner's fatal errors end the process; here they must leave it running.
    scannerFatalHook = [](const char* message) { throw ScannerFault(message); };
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TreeNode* tree = nullptr;
    try {
        tree = ParseScriptText(reinterpret_cast<const char*>(data), size);
    } catch (const ScannerFault& fault) {
        std::fprintf(stderr, "scanner fault: %s\n", fault.what());
    }
    if (tree != nullptr && !EndsTheProcess(tree)) Run(*tree);
    delete tree;
    return 0;
}
