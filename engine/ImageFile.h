// Image decoding through FreeImage into the engine's pixel layout: packed rows, bottom row first, R G B (A).
#pragma once

#include <cstddef>
#include <cstdint>

// Decoders give a new buffer (release with delete[]) of width * height * channels bytes, or null
// with the outputs 0. Channels are 1 (grey), 3 (RGB) or 4 (RGBA): palettised, low-depth and
// 16-bit images are converted. Only PNG, JPEG, BMP and TGA are read, each after the engine has
// checked its header itself (ImageHeader.h); every other format, a header out of range or that
// the decoder reports otherwise, and images beyond the size caps below are refused.
constexpr int IMAGE_MAX_SIDE = 16384;
constexpr uint64_t IMAGE_MAX_BYTES = uint64_t{128} << 20;

// Each side is rounded down the size ladder 64..4096 (and capped at a positive limit), with a
// bicubic rescale when that changes the size; a failed rescale keeps the image's own size.
uint8_t* LoadImageFile(const char* path, int* width, int* height, int* channels, int limit);

// LoadImageFile on encoded bytes; nameHint (may be null) names a TGA by its ".tga" extension, as
// such a file has no magic of its own.
uint8_t* LoadImageMemory(const uint8_t* data, size_t size, const char* nameHint, int* width, int* height, int* channels,
                         int limit);

// The first image at an http, https or file URL at its own size: 3 bytes per pixel, or 4 with the
// colour premultiplied by alpha when the image has transparency.
uint8_t* LoadImageFromURL(const char* url, int* width, int* height, int* bytesPerPixel);
