// A GL context without any display (SDL's offscreen driver over EGL) for tests, benchmarks and tools.
#pragma once

#include "platform/SdlWindow.h"

class OffscreenContext : public SdlWindow {
public:
    OffscreenContext(int width, int height, bool multisample = false);
};
