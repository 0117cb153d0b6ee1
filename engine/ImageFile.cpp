#include "engine/ImageFile.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/ImageHeader.h"
#include "engine/util.h"
#include "platform/UrlFetch.h"

namespace {

constexpr size_t kMaxDownloadBytes = size_t{32} << 20;
constexpr uint64_t kWidestPixelBytes = 4;

struct BitmapDeleter {
    void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// Encoded bytes as FreeImage reads them; each Load reads the image from its start.
class Memory {
public:
    Memory(const uint8_t* data, size_t size)
        // FreeImage only reads a buffer it is given, whatever the pointer's type says.
        : memory(FreeImage_OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size)))
    {
    }
    ~Memory()
    {
        if (memory != nullptr) FreeImage_CloseMemory(memory);
    }
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    // Only the format's own check runs: identifying the format would run every plugin's on the bytes.
    bool Validates(FREE_IMAGE_FORMAT format)
    {
        if (memory == nullptr) return false;
        FreeImage_SeekMemory(memory, 0, SEEK_SET);
        return FreeImage_ValidateFromMemory(format, memory) != FALSE;
    }

    Bitmap Load(FREE_IMAGE_FORMAT format, int flags)
    {
        if (memory == nullptr) return nullptr;
        FreeImage_SeekMemory(memory, 0, SEEK_SET);
        return Bitmap(FreeImage_LoadFromMemory(format, memory, flags));
    }

private:
    FIMEMORY* memory;
};

bool ZeroOutputs(int* width, int* height, int* channels)
{
    if (width == nullptr || height == nullptr || channels == nullptr) return false;
    *width = *height = *channels = 0;
    return true;
}

FREE_IMAGE_FORMAT FreeImageFormat(ImageFormat format)
{
    switch (format) {
    case ImageFormat::png:
        return FIF_PNG;
    case ImageFormat::jpeg:
        return FIF_JPEG;
    case ImageFormat::bmp:
        return FIF_BMP;
    case ImageFormat::tga:
        return FIF_TARGA;
    }
    return FIF_UNKNOWN;
}

// PNG's 16-bit channels come as their own bitmap types; every other picture is a plain bitmap.
FREE_IMAGE_TYPE BitmapType(const ImageHeader& header)
{
    if (header.format != ImageFormat::png) return FIT_BITMAP;
    switch (header.bitsPerPixel) {
    case 16:
        return FIT_UINT16;
    case 48:
        return FIT_RGB16;
    case 64:
        return FIT_RGBA16;
    default:
        return FIT_BITMAP;
    }
}

bool WithinCaps(const ImageHeader& header)
{
    const uint64_t w = header.width;
    const uint64_t h = header.height;
    const uint64_t bits = std::max(header.bitsPerPixel, 8u);
    // Both the decoded bitmap and its widest converted copy must stay below the cap.
    return (w * bits + 7) / 8 * h <= IMAGE_MAX_BYTES && w * h * kWidestPixelBytes <= IMAGE_MAX_BYTES;
}

// The decoder's bitmap (or its header alone) describes the picture the engine read in the header.
bool Agrees(FIBITMAP* dib, const ImageHeader& header)
{
    return FreeImage_GetWidth(dib) == header.width && FreeImage_GetHeight(dib) == header.height &&
           FreeImage_GetBPP(dib) == header.bitsPerPixel && FreeImage_GetImageType(dib) == BitmapType(header);
}

unsigned PixelIndex(const BYTE* row, unsigned x, unsigned bits)
{
    const unsigned perByte = 8 / bits;
    const unsigned shift = 8 - bits * (x % perByte + 1);
    return (row[x / perByte] >> shift) & ((1u << bits) - 1);
}

// An index beyond the palette the file gave would show a colour the file never had.
bool IndicesInPalette(FIBITMAP* dib, const ImageHeader& header)
{
    const unsigned bits = FreeImage_GetBPP(dib);
    const unsigned first = header.paletteFirst;
    const unsigned end = first + header.paletteCount;
    if (header.paletteCount == 0 || bits > 8 || (first == 0 && end >= (1u << bits))) return true;
    for (unsigned y = 0; y < header.height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(dib, static_cast<int>(y));
        for (unsigned x = 0; x < header.width; ++x) {
            const unsigned index = PixelIndex(row, x, bits);
            if (index < first || index >= end) return false;
        }
    }
    return true;
}

bool AlphaZeroThroughout(FIBITMAP* dib)
{
    const unsigned width = FreeImage_GetWidth(dib);
    const unsigned height = FreeImage_GetHeight(dib);
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(dib, static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x)
            if (row[4 * x + FI_RGBA_ALPHA] != 0) return false;
    }
    return true;
}

// Files FreeImage would misread or refuse, given to it in the form it reads well: run-length TGAs
// and BMPs expanded, BMPs with the later Windows headers shortened to the 40-byte one.
bool RewrittenForDecoder(const uint8_t* data, size_t size, ImageFormat format, std::vector<uint8_t>& out)
{
    if (format == ImageFormat::tga) return UncompressedTga(data, size, out);
    if (format == ImageFormat::bmp) return PlainBmp(data, size, out);
    return false;
}

// Only formats whose header the engine has read itself reach FreeImage, and a decoder that reports
// or makes anything other than what that header says is not trusted with the rest.
Bitmap LoadChecked(const uint8_t* data, size_t size, const char* nameHint)
{
    ImageHeader header{};
    if (!ReadImageHeader(data, size, nameHint, header) || !WithinCaps(header)) return nullptr;
    const FREE_IMAGE_FORMAT format = FreeImageFormat(header.format);
    std::vector<uint8_t> rewritten;
    const bool rewrite = RewrittenForDecoder(data, size, header.format, rewritten);
    Memory memory(rewrite ? rewritten.data() : data, rewrite ? rewritten.size() : size);
    // A TGA without footer may be too plain for FreeImage to recognise.
    if (header.format != ImageFormat::tga && !memory.Validates(format)) return nullptr;
    if (Bitmap report = memory.Load(format, FIF_LOAD_NOPIXELS); !report || !Agrees(report.get(), header))
        return nullptr;
    Bitmap full = memory.Load(format, 0);
    if (!full || !FreeImage_HasPixels(full.get()) || !Agrees(full.get(), header) ||
        !IndicesInPalette(full.get(), header))
        return nullptr;
    if (header.alphaMayBeUnused && AlphaZeroThroughout(full.get()))
        return Bitmap(FreeImage_ConvertTo24Bits(full.get()));
    return full;
}

Bitmap ToStandardType(Bitmap dib)
{
    FIBITMAP* b = dib.get();
    switch (FreeImage_GetImageType(b)) {
    case FIT_BITMAP:
        return dib;
    case FIT_UINT16:
        return Bitmap(FreeImage_ConvertTo8Bits(b));
    default:
        return Bitmap(FreeImage_ConvertToType(b, FIT_BITMAP, TRUE));
    }
}

Bitmap Converted(Bitmap dib, unsigned wantedBpp, FIBITMAP* (*convert)(FIBITMAP*))
{
    if (FreeImage_GetBPP(dib.get()) == wantedBpp) return dib;
    return Bitmap(convert(dib.get()));
}

// Palette indices and packed low-depth pixels would upload as nonsense: grey stays 8-bit grey
// where allowed, anything with transparency becomes RGBA and the rest RGB.
Bitmap ToTableLayout(Bitmap dib, bool greyAllowed)
{
    FIBITMAP* b = dib.get();
    unsigned bpp = FreeImage_GetBPP(b);
    if (bpp == 32 || FreeImage_IsTransparent(b)) return Converted(std::move(dib), 32, FreeImage_ConvertTo32Bits);
    if (greyAllowed && bpp <= 8 && FreeImage_GetColorType(b) == FIC_MINISBLACK)
        return Converted(std::move(dib), 8, FreeImage_ConvertToGreyscale);
    return Converted(std::move(dib), 24, FreeImage_ConvertTo24Bits);
}

bool FitsMemory(const uint8_t* data, size_t size)
{
    return data != nullptr && size > 0 && size <= IMAGE_MAX_BYTES && size <= std::numeric_limits<DWORD>::max();
}

Bitmap Decode(const uint8_t* data, size_t size, const char* nameHint, bool greyAllowed)
{
    Bitmap dib = FitsMemory(data, size) ? LoadChecked(data, size, nameHint) : nullptr;
    if (dib) dib = ToStandardType(std::move(dib));
    if (dib) dib = ToTableLayout(std::move(dib), greyAllowed);
    return dib;
}

bool OnLadder(int side)
{
    return util_ClampToMin(side) == side;
}

int LadderSide(int side, int limit)
{
    int target = util_ClampToMin(side);
    return limit > 0 ? std::min(target, limit) : target;
}

Bitmap ToLadder(Bitmap dib, int limit)
{
    int w = static_cast<int>(FreeImage_GetWidth(dib.get()));
    int h = static_cast<int>(FreeImage_GetHeight(dib.get()));
    bool withinLimit = limit <= 0 || (w <= limit && h <= limit);
    if (OnLadder(w) && OnLadder(h) && withinLimit) return dib;
    Bitmap scaled(FreeImage_Rescale(dib.get(), LadderSide(w, limit), LadderSide(h, limit), FILTER_BICUBIC));
    return scaled ? std::move(scaled) : std::move(dib);
}

// FreeImage pads rows to 4 bytes and keeps B, G, R order: rows are copied one by one, then swapped.
uint8_t* CopyPixels(FIBITMAP* dib, int* width, int* height, int* channels)
{
    unsigned w = FreeImage_GetWidth(dib);
    unsigned h = FreeImage_GetHeight(dib);
    unsigned ch = FreeImage_GetBPP(dib) / 8;
    size_t row = static_cast<size_t>(w) * ch;
    size_t total = row * h;
    uint8_t* pixels = new (std::nothrow) uint8_t[total];
    if (pixels == nullptr) return nullptr;
    for (unsigned y = 0; y < h; ++y)
        std::memcpy(pixels + row * y, FreeImage_GetScanLine(dib, static_cast<int>(y)), row);
    util_swapRGB(pixels, static_cast<int64_t>(total), static_cast<int>(ch));
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    *channels = static_cast<int>(ch);
    return pixels;
}

uint8_t* LoadForTable(const uint8_t* data, size_t size, const char* nameHint, int* width, int* height, int* channels,
                      int limit)
{
    Bitmap dib = Decode(data, size, nameHint, true);
    if (dib) dib = ToLadder(std::move(dib), limit);
    return dib ? CopyPixels(dib.get(), width, height, channels) : nullptr;
}

// The whole file, when it opens and holds at most IMAGE_MAX_BYTES.
bool ReadWhole(const char* path, std::vector<uint8_t>& bytes)
{
    const int64_t length = util_fileDim(path);
    if (length <= 0 || static_cast<uint64_t>(length) > IMAGE_MAX_BYTES) return false;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    bytes.resize(static_cast<size_t>(length));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return !bytes.empty();
}

// What a bitmap context with premultiplied alpha produces.
void PremultiplyAlpha(uint8_t* pixels, size_t count)
{
    for (size_t i = 0; i + 3 < count; i += 4) {
        unsigned alpha = pixels[i + 3];
        for (size_t c = i; c < i + 3; ++c) pixels[c] = static_cast<uint8_t>((pixels[c] * alpha + 127) / 255);
    }
}

}  // namespace

uint8_t* LoadImageFile(const char* path, int* width, int* height, int* channels, int limit)
{
    if (!ZeroOutputs(width, height, channels) || path == nullptr || *path == '\0') return nullptr;
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, bytes)) return nullptr;
    return LoadForTable(bytes.data(), bytes.size(), path, width, height, channels, limit);
}

uint8_t* LoadImageMemory(const uint8_t* data, size_t size, const char* nameHint, int* width, int* height, int* channels,
                         int limit)
{
    if (!ZeroOutputs(width, height, channels)) return nullptr;
    return LoadForTable(data, size, nameHint, width, height, channels, limit);
}

uint8_t* LoadImageFromURL(const char* url, int* width, int* height, int* bytesPerPixel)
{
    if (!ZeroOutputs(width, height, bytesPerPixel)) return nullptr;
    std::vector<uint8_t> body;
    if (!UrlFetch(url, kMaxDownloadBytes, body)) return nullptr;
    Bitmap dib = Decode(body.data(), body.size(), url, false);
    uint8_t* pixels = dib ? CopyPixels(dib.get(), width, height, bytesPerPixel) : nullptr;
    if (pixels != nullptr && *bytesPerPixel == 4) PremultiplyAlpha(pixels, static_cast<size_t>(*width) * *height * 4);
    return pixels;
}
