// libFuzzer target: any bytes as a script must parse without harm, and a script that parses runs as the
// script of a scene without an OpenGL context: its thread fills the command ring and the scene's drain
// executes the records, so the ring, the waits, the words' dispatch and their conversions all run as
// they do in the engine. The scene meets every input alike: a cube in object slot 0 and lights 0 and 1.
// The ring's waits (sleep, the polls for a record) only yield, so that a script's time costs none.
//
// Built with clang against an engine library compiled with -fsanitize=fuzzer-no-link (plus
// address and undefined), linked with -fsanitize=fuzzer. Parse errors and run-time messages go
// to standard output, which the target discards.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "engine/cScene.h"
#include "objects/cObj.h"
#include "parser/CommandRing.h"
#include "parser/ScriptParse.h"
#include "parser/cParser.h"
#include "parser/scanner.h"
#include "parser/tree.h"
#include "tests/fuzz/FuzzModel.h"

namespace {

// How long a script may run before the target stops it: loops without end are legal scripts.
constexpr auto kRunLimit = std::chrono::milliseconds(4);
constexpr const char* kScriptName = "input.scr";

struct ScannerFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// exit would end the fuzzer itself, so a text holding the word anywhere is only parsed.
bool MayEndTheProcess(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    return text.find("exit") != std::string_view::npos;
}

void ParseOnly(const uint8_t* data, size_t size)
{
    try {
        delete ParseScriptText(reinterpret_cast<const char*>(data), size);
    } catch (const ScannerFault& fault) {
        std::fprintf(stderr, "scanner fault: %s\n", fault.what());
    }
}

void ResetScene(cScene& scene)
{
    scene.CleanUp();
    cObj builder(&scene);
    Require(builder.BuildCube(1, nullptr) == 0);
    Require(scene.NewLight() == 0 && scene.NewLight() == 1);
}

// The scene's frame loop as far as it runs without a context: every step drains the ring, until
// the script has ended (and its last records are executed), its host stopped or the time is up.
void Run(cScene& scene)
{
    try {
        scene.NewScript(kScriptName);
    } catch (const ScannerFault& fault) {
        std::fprintf(stderr, "scanner fault: %s\n", fault.what());
        return;
    }
    if (scene.scriptSlot != nullptr) scene.scriptSlot->SetSpeed(0);
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (scene.scriptSlot != nullptr && scene.scriptSlot->active && scene.scriptSlot->ScriptRunning() &&
           std::chrono::steady_clock::now() < deadline) {
        scene.RenderStep1();
        std::this_thread::yield();
    }
    scene.RenderStep1();
    scene.DeleteScript();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The scanner's fatal errors end the process; here they must leave it running.
    scannerFatalHook = [](const char* message) { throw ScannerFault(message); };
    CommandRing::SetPauseHook([](int) { std::this_thread::yield(); });
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (MayEndTheProcess(data, size)) {
        ParseOnly(data, size);
        return 0;
    }
    const FuzzModel& model = FuzzModel::Get("fuzz-script");
    if (model.Input(kScriptName, data, size).empty()) return 0;
    cScene& scene = *model.Scene();
    ResetScene(scene);
    Run(scene);
    return 0;
}
