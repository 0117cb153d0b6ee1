#include "engine/ImageFile.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/util.h"
#include "platform/UrlFetch.h"

namespace {

constexpr size_t kMaxDownloadBytes = size_t{32} << 20;
constexpr uint64_t kWidestPixelBytes = 4;

struct BitmapDeleter {
    void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// Where encoded bytes come from; each Load reads the image from its start.
class Source {
public:
    virtual ~Source() = default;
    virtual FREE_IMAGE_FORMAT Format() = 0;
    virtual FIBITMAP* Load(FREE_IMAGE_FORMAT format, int flags) = 0;
};

class FileSource : public Source {
public:
    explicit FileSource(const char* path) : path(path) {}

    FREE_IMAGE_FORMAT Format() override
    {
        FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
        return format != FIF_UNKNOWN ? format : FreeImage_GetFIFFromFilename(path);
    }

    FIBITMAP* Load(FREE_IMAGE_FORMAT format, int flags) override { return FreeImage_Load(format, path, flags); }

private:
    const char* path;
};

class MemorySource : public Source {
public:
    MemorySource(const uint8_t* data, size_t size, const char* nameHint)
        : hint(nameHint),
          // FreeImage only reads a buffer it is given, whatever the pointer's type says.
          memory(FreeImage_OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size)))
    {
    }
    ~MemorySource() override
    {
        if (memory != nullptr) FreeImage_CloseMemory(memory);
    }
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;

    FREE_IMAGE_FORMAT Format() override
    {
        if (memory == nullptr) return FIF_UNKNOWN;
        FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
        if (format == FIF_UNKNOWN && hint != nullptr) format = FreeImage_GetFIFFromFilename(hint);
        return format;
    }

    FIBITMAP* Load(FREE_IMAGE_FORMAT format, int flags) override
    {
        FreeImage_SeekMemory(memory, 0, SEEK_SET);
        return FreeImage_LoadFromMemory(format, memory, flags);
    }

private:
    const char* hint;
    FIMEMORY* memory;
};

bool ZeroOutputs(int* width, int* height, int* channels)
{
    if (width == nullptr || height == nullptr || channels == nullptr) return false;
    *width = *height = *channels = 0;
    return true;
}

bool WithinCaps(FIBITMAP* dib)
{
    uint64_t w = FreeImage_GetWidth(dib);
    uint64_t h = FreeImage_GetHeight(dib);
    uint64_t bits = std::max<uint64_t>(FreeImage_GetBPP(dib), 8);
    if (w == 0 || h == 0 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE) return false;
    // Both the decoded bitmap and its widest converted copy must stay below the cap.
    return (w * bits + 7) / 8 * h <= IMAGE_MAX_BYTES && w * h * kWidestPixelBytes <= IMAGE_MAX_BYTES;
}

// The header is read first so that a file claiming a huge size is refused before FreeImage
// allocates its pixels; formats that cannot read a header alone are refused for that reason.
Bitmap LoadBounded(Source& source)
{
    FREE_IMAGE_FORMAT format = source.Format();
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format) || !FreeImage_FIFSupportsNoPixels(format))
        return nullptr;
    Bitmap header(source.Load(format, FIF_LOAD_NOPIXELS));
    if (!header || !WithinCaps(header.get())) return nullptr;
    header.reset();
    Bitmap full(source.Load(format, 0));
    if (!full || !FreeImage_HasPixels(full.get()) || !WithinCaps(full.get())) return nullptr;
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
    case FIT_RGBF:
    case FIT_RGBAF:
        return Bitmap(FreeImage_ToneMapping(b, FITMO_DRAGO03, 0, 0));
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

Bitmap Decode(Source& source, bool greyAllowed)
{
    Bitmap dib = LoadBounded(source);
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

uint8_t* LoadForTable(Source& source, int* width, int* height, int* channels, int limit)
{
    Bitmap dib = Decode(source, true);
    if (dib) dib = ToLadder(std::move(dib), limit);
    return dib ? CopyPixels(dib.get(), width, height, channels) : nullptr;
}

bool FitsMemorySource(const uint8_t* data, size_t size)
{
    return data != nullptr && size > 0 && size <= IMAGE_MAX_BYTES && size <= std::numeric_limits<DWORD>::max();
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
    FileSource source(path);
    return LoadForTable(source, width, height, channels, limit);
}

uint8_t* LoadImageMemory(const uint8_t* data, size_t size, const char* nameHint, int* width, int* height, int* channels,
                         int limit)
{
    if (!ZeroOutputs(width, height, channels) || !FitsMemorySource(data, size)) return nullptr;
    MemorySource source(data, size, nameHint);
    return LoadForTable(source, width, height, channels, limit);
}

uint8_t* LoadImageFromURL(const char* url, int* width, int* height, int* bytesPerPixel)
{
    if (!ZeroOutputs(width, height, bytesPerPixel)) return nullptr;
    std::vector<uint8_t> body;
    if (!UrlFetch(url, kMaxDownloadBytes, body) || !FitsMemorySource(body.data(), body.size())) return nullptr;
    MemorySource source(body.data(), body.size(), url);
    Bitmap dib = Decode(source, false);
    uint8_t* pixels = dib ? CopyPixels(dib.get(), width, height, bytesPerPixel) : nullptr;
    if (pixels != nullptr && *bytesPerPixel == 4) PremultiplyAlpha(pixels, static_cast<size_t>(*width) * *height * 4);
    return pixels;
}
