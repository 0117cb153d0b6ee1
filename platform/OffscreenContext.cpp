/*
 * Selects the offscreen display, with no extra window flags.
 */
#include "platform/OffscreenContext.h"

OffscreenContext::OffscreenContext(int width, int height, bool multisample)
    : SdlWindow(Display::offscreen, "Vorasta offscreen", width, height, 0, multisample)
{
}
