/*
 * Turns a raw frame into A, R, G, B bytes by picking one source pixel for each output pixel,
 * without blending. ToArgb first has Consistent check that the buffer holds all the rows, because
 * PixelAt reads without bounds checks. YUYV pixels then pass through YuvToRgb's integer
 * arithmetic.
 */
#include "platform/CameraConvert.h"

#include <algorithm>
#include <vector>

namespace camera {

namespace {

uint8_t Clip(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// The source column or row whose centre is nearest the centre of destination index i.
int Nearest(int i, int source, int destination)
{
    // Centres are compared in half pixels: shrinking 4 columns to 2 gives 1 * 4 / 4 = 1 and 3 * 4
    // / 4 = 3, so the result stays below source while i < destination.
    return static_cast<int>((2 * static_cast<int64_t>(i) + 1) * source / (2 * static_cast<int64_t>(destination)));
}

Rgb PixelAt(const RawFrame& frame, const uint8_t* row, int x)
{
    switch (frame.format) {
    case CameraPixelFormat::yuyv: {
        // Two pixels share one U and one V: Y0 U Y1 V.
        const uint8_t* pair = row + (x / 2) * 4;
        return YuvToRgb(pair[(x & 1) ? 2 : 0], pair[1], pair[3]);
    }
    case CameraPixelFormat::rgb24: {
        const uint8_t* p = row + x * 3;
        return {p[0], p[1], p[2]};
    }
    case CameraPixelFormat::bgr24: {
        const uint8_t* p = row + x * 3;
        return {p[2], p[1], p[0]};
    }
    }
    return {0, 0, 0};
}

}  // namespace

Rgb YuvToRgb(int y, int u, int v)
{
    // Fixed point scaled by 256, where adding 128 rounds before the shift: y = 235 with u = v =
    // 128 gives (298 * 219 + 128) >> 8 = 255.
    const int c = 298 * (y - 16);
    const int d = u - 128;
    const int e = v - 128;
    return {Clip((c + 409 * e + 128) >> 8), Clip((c - 100 * d - 208 * e + 128) >> 8), Clip((c + 516 * d + 128) >> 8)};
}

int MinimumStride(CameraPixelFormat format, int width)
{
    // An odd width still needs the whole last pair: width 3 takes 8 bytes.
    if (format == CameraPixelFormat::yuyv) return (width + 1) / 2 * 4;
    return width * 3;
}

bool Consistent(const RawFrame& frame)
{
    if (!frame.data || frame.width <= 0 || frame.height <= 0) return false;
    if (frame.stride < MinimumStride(frame.format, frame.width)) return false;
    // The last row may end without its padding, so only the rows before it count a full stride.
    const size_t needed = static_cast<size_t>(frame.stride) * static_cast<size_t>(frame.height - 1) +
                          static_cast<size_t>(MinimumStride(frame.format, frame.width));
    return frame.size >= needed;
}

bool ToArgb(const RawFrame& frame, uint8_t* out, int width, int height)
{
    if (!out || width <= 0 || height <= 0 || !Consistent(frame)) return false;
    std::vector<int> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) columns[x] = Nearest(x, frame.width, width);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = frame.data + static_cast<size_t>(Nearest(y, frame.height, height)) * frame.stride;
        uint8_t* o = out + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, o += 4) {
            const Rgb p = PixelAt(frame, row, columns[x]);
            o[0] = 255;
            o[1] = p.r;
            o[2] = p.g;
            o[3] = p.b;
        }
    }
    return true;
}

}  // namespace camera
