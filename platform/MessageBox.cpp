#include "platform/MessageBox.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>

namespace {

// Messages can come from the capture thread as well as the main thread.
std::atomic<MessageBoxHook> messageHook{nullptr};

}  // namespace

void platform_MessageBox(const char* title, const char* text)
{
    const char* safeTitle = title ? title : "";
    const char* safeText = text ? text : "";
    if (const MessageBoxHook hook = messageHook.load()) {
        hook(safeTitle, safeText);
        return;
    }
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, safeTitle, safeText, nullptr) != 0) {
        std::printf("%s\n%s\n", safeTitle, safeText);
        std::fflush(stdout);
    }
}

void platform_SetMessageBoxHook(MessageBoxHook hook)
{
    messageHook.store(hook);
}
