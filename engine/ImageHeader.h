// The engine's own reading of an image file's header, made before any decoder sees the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The formats the engine reads; every other one is refused.
enum class ImageFormat { png, jpeg, bmp, tga };

// What a header says of the bitmap its decoder makes from the file: the format, the picture's sides
// and depth, and the palette its pixels may index.
struct ImageHeader {
    ImageFormat format;
    uint32_t width;
    uint32_t height;
    // Bits per pixel of the decoded bitmap: 1, 4, 8, 16, 24 or 32; 16, 48 and 64 are 16-bit
    // channels for PNG.
    unsigned bitsPerPixel;
    // The palette indices the pixels may hold: paletteCount entries from paletteFirst on. A count of
    // 0: there is no palette to check the pixels against.
    unsigned paletteFirst;
    unsigned paletteCount;
    // A 32-bit BMP without an alpha mask: its fourth byte is alpha only where some pixel's is not 0
    // (many writers leave it 0 throughout).
    bool alphaMayBeUnused;
};

// PNG, JPEG and BMP are known by their magic; TGA, which has none, by a name ending in ".tga" or by
// its footer. False for every other format, for sides of 0 or above IMAGE_MAX_SIDE, for depths and
// variants the decoders do not read, and for pixel data the bytes cannot hold.
bool ReadImageHeader(const uint8_t* data, size_t size, const char* nameHint, ImageHeader& header);

// A BMP with one of the later, longer Windows headers (52 to 124 bytes) or with run-length rows as
// the same picture with the 40-byte header (the colour masks of a bit-field BMP after it) and rows
// stored plainly: FreeImage refuses the longer headers and some writers' run-length streams. False,
// out empty, for any other file and for a header the check refuses.
bool PlainBmp(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// A run-length TGA as the same file with its pixels stored uncompressed (and without what follows
// them): FreeImage's run-length decoder writes past its picture for packets it should refuse.
// False, out empty, for any other file and for packets the header check refuses.
bool UncompressedTga(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
