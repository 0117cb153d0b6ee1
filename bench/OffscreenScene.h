// A scene on an offscreen context for the effect benchmarks, opened as the application opens its own.
#pragma once

#include <memory>

#include "engine/cScene.h"
#include "platform/OffscreenContext.h"

// Makes the context current and gives a scene on it with a width x height view, GL started and swaps
// that never wait for a retrace.
std::unique_ptr<cScene> OpenScene(OffscreenContext& window, const char* app, int width, int height);
