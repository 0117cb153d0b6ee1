/*
 * Looks for known renderer names inside a longer renderer string, ignoring case, and supplies that
 * string from a process-wide atomic hook or, when none is set, from the current OpenGL context.
 */
#include "engine/RendererQuirks.h"

#include <epoxy/gl.h>

#include <atomic>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kStallingAnisotropy[] = {"llvmpipe", "softpipe"};

std::atomic<const char*> rendererHook{nullptr};

bool ContainsIgnoringCase(const char* text, const char* word)
{
    const size_t length = std::strlen(word);
    // Each position is tried, so text around the word does not matter; strncasecmp stops at the
    // terminator, so a short tail is not overrun.
    for (const char* at = text; *at != '\0'; ++at)
        if (strncasecmp(at, word, length) == 0) return true;
    return false;
}

}  // namespace

bool quirks_AnisotropyStalls(const char* renderer)
{
    if (renderer == nullptr) return false;
    for (const char* name : kStallingAnisotropy)
        if (ContainsIgnoringCase(renderer, name)) return true;
    return false;
}

const char* quirks_RendererName()
{
    const char* hooked = rendererHook.load(std::memory_order_acquire);
    if (hooked != nullptr) return hooked;
    return reinterpret_cast<const char*>(glGetString(GL_RENDERER));
}

void quirks_SetRendererHook(const char* name)
{
    rendererHook.store(name, std::memory_order_release);
}
