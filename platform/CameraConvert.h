// Conversion of raw camera frames to the A, R, G, B layout at the size asked for.
#pragma once

#include <cstdint>

#include "platform/Camera.h"

namespace camera {

struct Rgb {
    uint8_t r, g, b;
};

// One pixel of a YUYV (BT.601, studio range) frame.
Rgb YuvToRgb(int y, int u, int v);

// Bytes one row of a frame of that format and width needs at least.
int MinimumStride(CameraPixelFormat format, int width);

// Whether the frame's sizes, stride and byte count hold together.
bool Consistent(const RawFrame& frame);

// Scales the frame to width × height (nearest pixel) into out, width × height × 4 bytes A, R, G, B with
// A = 255, top row first. false, and out untouched, for an inconsistent frame or an empty size.
bool ToArgb(const RawFrame& frame, uint8_t* out, int width, int height);

}  // namespace camera
