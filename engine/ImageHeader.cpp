#include "engine/ImageHeader.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/ImageFile.h"

namespace {

// Bounded reads from the file's bytes; every read is preceded by a Has.
struct Bytes {
    const uint8_t* data;
    size_t size;

    bool Has(uint64_t at, uint64_t count) const { return at <= size && count <= size - at; }
    unsigned At(size_t at) const { return data[at]; }
    uint32_t Le16(size_t at) const { return data[at] | uint32_t{data[at + 1]} << 8; }
    uint32_t Le32(size_t at) const { return Le16(at) | Le16(at + 2) << 16; }
    uint32_t Be16(size_t at) const { return uint32_t{data[at]} << 8 | data[at + 1]; }
    uint32_t Be32(size_t at) const { return Be16(at) << 16 | Be16(at + 2); }
    bool Equals(size_t at, const char* text) const
    {
        const size_t length = std::strlen(text);
        return Has(at, length) && std::memcmp(data + at, text, length) == 0;
    }
};

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool SideInRange(int64_t side)
{
    return side >= 1 && side <= IMAGE_MAX_SIDE;
}

ImageHeader Picture(ImageFormat format, uint32_t width, uint32_t height, unsigned bitsPerPixel)
{
    return ImageHeader{format, width, height, bitsPerPixel, 0, 0, false};
}

// PNG ----------------------------------------------------------------------------------------------

constexpr size_t kPngMagicSize = 8;
constexpr size_t kPngChunkOverhead = 12;  // length, type and CRC
constexpr uint32_t kPngLongestChunk = 0x7FFFFFFF;
// No deflate stream expands its data more than this: one 258-byte match in two bits.
constexpr uint64_t kDeflateMaxRatio = 1032;

struct PngChunks {
    unsigned paletteEntries = 0;
    bool transparency = false;
    uint64_t compressedBytes = 0;
};

bool IsPng(const Bytes& b)
{
    static const uint8_t kMagic[kPngMagicSize] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return b.Has(0, kPngMagicSize) && std::memcmp(b.data, kMagic, kPngMagicSize) == 0;
}

// The bit depths each colour type allows.
bool PngDepthAllowed(unsigned colourType, unsigned depth)
{
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

unsigned PngChannels(unsigned colourType)
{
    static const unsigned kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    return kChannels[colourType];
}

// What the decoder makes of each colour type and depth: low grey and palette depths other than 1
// and 4 are widened to 8 bits, and a transparency chunk adds an alpha channel to grey and RGB.
unsigned PngDecodedBits(unsigned colourType, unsigned depth, bool transparency)
{
    switch (colourType) {
    case 0:
        if (depth == 16) return transparency ? 64 : 16;
        return (transparency || depth == 2) ? 8 : depth;
    case 3:
        return (transparency || depth == 2) ? 8 : depth;
    case 2:
        if (depth == 16) return transparency ? 64 : 48;
        return transparency ? 32 : 24;
    default:  // grey with alpha and RGBA
        return depth == 16 ? 64 : 32;
    }
}

// Walks the chunks up to IEND (or the end of the data): every chunk must lie inside the bytes.
bool WalkPngChunks(const Bytes& b, size_t pos, PngChunks& chunks)
{
    while (pos < b.size) {
        if (!b.Has(pos, kPngChunkOverhead)) return false;
        const uint32_t length = b.Be32(pos);
        if (length > kPngLongestChunk || !b.Has(pos, kPngChunkOverhead + uint64_t{length})) return false;
        const size_t body = pos + 8;
        if (b.Equals(pos + 4, "IEND")) return true;
        // The decoder takes the palette and the transparency from before the data only.
        const bool beforeData = chunks.compressedBytes == 0;
        if (b.Equals(pos + 4, "PLTE") && beforeData) {
            if (length % 3 != 0 || chunks.paletteEntries != 0) return false;
            chunks.paletteEntries = length / 3;
        } else if (b.Equals(pos + 4, "tRNS") && beforeData) {
            chunks.transparency = true;
        } else if (b.Equals(pos + 4, "IDAT")) {
            chunks.compressedBytes += length;
        }
        pos = body + length + 4;
    }
    return true;
}

bool ReadPng(const Bytes& b, ImageHeader& header)
{
    // The image header chunk comes first, 13 bytes long.
    if (!b.Has(kPngMagicSize, kPngChunkOverhead + 13) || b.Be32(8) != 13 || !b.Equals(12, "IHDR")) return false;
    const uint32_t width = b.Be32(16);
    const uint32_t height = b.Be32(20);
    const unsigned depth = b.At(24);
    const unsigned colourType = b.At(25);
    if (!SideInRange(width) || !SideInRange(height) || !PngDepthAllowed(colourType, depth)) return false;
    if (b.At(26) != 0 || b.At(27) != 0 || b.At(28) > 1) return false;  // compression, filter, interlace
    PngChunks chunks;
    if (!WalkPngChunks(b, kPngMagicSize + kPngChunkOverhead + 13, chunks)) return false;
    // Each row is a filter byte and its packed pixels.
    const uint64_t rowBytes = 1 + (uint64_t{width} * PngChannels(colourType) * depth + 7) / 8;
    if (chunks.compressedBytes == 0 || (chunks.compressedBytes + 1) * kDeflateMaxRatio < rowBytes * height)
        return false;
    header = Picture(ImageFormat::png, width, height, PngDecodedBits(colourType, depth, chunks.transparency));
    if (colourType == 3) {
        if (chunks.paletteEntries == 0 || chunks.paletteEntries > (1u << depth)) return false;
        header.paletteCount = chunks.paletteEntries;
    }
    return true;
}

// JPEG ---------------------------------------------------------------------------------------------

constexpr unsigned kMarkerSof0 = 0xC0;  // baseline
constexpr unsigned kMarkerSof2 = 0xC2;  // progressive; 0xC1 between is extended sequential
constexpr unsigned kMarkerSos = 0xDA;
constexpr unsigned kMarkerEoi = 0xD9;
constexpr unsigned kMarkerSoi = 0xD8;

bool IsJpeg(const Bytes& b)
{
    return b.Has(0, 3) && b.At(0) == 0xFF && b.At(1) == kMarkerSoi && b.At(2) == 0xFF;
}

// Markers without a length: TEM and the restart markers.
bool StandaloneMarker(unsigned marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Every start-of-frame marker; only the Huffman-coded baseline, extended and progressive ones are read.
bool FrameMarker(unsigned marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Grey, YCbCr or CMYK pictures of 8-bit samples, each component sampled 1 to 4 times; the
// decoder gives CMYK as RGB.
bool ReadJpegFrame(const Bytes& b, size_t segment, uint32_t length, ImageHeader& header)
{
    if (length < 8) return false;
    const unsigned precision = b.At(segment + 2);
    const uint32_t height = b.Be16(segment + 3);
    const uint32_t width = b.Be16(segment + 5);
    const unsigned components = b.At(segment + 7);
    if (precision != 8 || !SideInRange(width) || !SideInRange(height)) return false;
    if ((components != 1 && components != 3 && components != 4) || length != 8 + 3 * components) return false;
    for (unsigned c = 0; c < components; ++c) {
        const unsigned sampling = b.At(segment + 8 + 3 * c + 1);
        if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 15) < 1 || (sampling & 15) > 4) return false;
    }
    header = Picture(ImageFormat::jpeg, width, height, components == 1 ? 8 : 24);
    return true;
}

// Walks the marker segments up to the frame header; every segment must lie inside the bytes.
bool ReadJpeg(const Bytes& b, ImageHeader& header)
{
    size_t pos = 2;
    for (;;) {
        if (!b.Has(pos, 2) || b.At(pos) != 0xFF) return false;
        ++pos;
        while (b.Has(pos, 1) && b.At(pos) == 0xFF) ++pos;  // fill bytes
        if (!b.Has(pos, 1)) return false;
        const unsigned marker = b.At(pos++);
        if (StandaloneMarker(marker)) continue;
        if (marker == kMarkerSoi || marker == kMarkerSos || marker == kMarkerEoi || marker == 0) return false;
        if (!b.Has(pos, 2)) return false;
        const uint32_t length = b.Be16(pos);
        if (length < 2 || !b.Has(pos, length)) return false;
        if (FrameMarker(marker)) {
            return marker >= kMarkerSof0 && marker <= kMarkerSof2 && ReadJpegFrame(b, pos, length, header);
        }
        pos += length;
    }
}

// BMP ----------------------------------------------------------------------------------------------

constexpr size_t kBmpFileHeader = 14;
constexpr uint32_t kBmpCoreHeader = 12;  // OS/2 1.x: 16-bit sides, 3-byte palette entries
constexpr uint32_t kBmpInfoHeader = 40;
// The later Windows headers (52, 56, 108 and 124 bytes) begin as the 40-byte one; from byte 40 on
// they hold the colour masks, then colour space data.
constexpr uint32_t kBmpLongestHeader = 124;
constexpr uint32_t kBmpAlphaMaskEnd = 56;
constexpr uint32_t kBmpRgb = 0;
constexpr uint32_t kBmpRle8 = 1;
constexpr uint32_t kBmpRle4 = 2;
constexpr uint32_t kBmpBitfields = 3;
constexpr uint32_t kBmpMasksSize = 12;

struct BmpInfo {
    uint32_t headerSize;
    int64_t width;
    int64_t height;  // negative: rows stored top first
    uint32_t planes;
    uint32_t bits;
    uint32_t compression;
    uint32_t coloursUsed;
    uint32_t paletteEntrySize;
    uint32_t alphaMask;
    uint64_t tablesEnd;  // end of the info header, the bit masks and the palette
};

bool IsBmp(const Bytes& b)
{
    return b.Has(0, 2) && b.At(0) == 'B' && b.At(1) == 'M';
}

bool KnownInfoHeader(uint32_t size)
{
    return size == kBmpInfoHeader || size == 52 || size == 56 || size == 108 || size == kBmpLongestHeader;
}

bool ReadBmpInfo(const Bytes& b, BmpInfo& info)
{
    if (!b.Has(kBmpFileHeader, 4)) return false;
    const size_t at = kBmpFileHeader;
    info.headerSize = b.Le32(at);
    if (info.headerSize == kBmpCoreHeader && b.Has(at, kBmpCoreHeader)) {
        info.width = b.Le16(at + 4);
        info.height = b.Le16(at + 6);
        info.planes = b.Le16(at + 8);
        info.bits = b.Le16(at + 10);
        info.compression = kBmpRgb;
        info.coloursUsed = 0;
        info.paletteEntrySize = 3;
        info.alphaMask = 0;
    } else if (KnownInfoHeader(info.headerSize) && b.Has(at, info.headerSize)) {
        info.width = static_cast<int32_t>(b.Le32(at + 4));
        info.height = static_cast<int32_t>(b.Le32(at + 8));
        info.planes = b.Le16(at + 12);
        info.bits = b.Le16(at + 14);
        info.compression = b.Le32(at + 16);
        info.coloursUsed = b.Le32(at + 32);
        info.paletteEntrySize = 4;
        info.alphaMask = info.headerSize >= kBmpAlphaMaskEnd ? b.Le32(at + kBmpAlphaMaskEnd - 4) : 0;
    } else {
        return false;
    }
    const bool masksAfter = info.compression == kBmpBitfields && info.headerSize == kBmpInfoHeader;
    info.tablesEnd = at + info.headerSize + (masksAfter ? kBmpMasksSize : 0);
    return true;
}

bool BmpDepthAllowed(const BmpInfo& info)
{
    switch (info.compression) {
    case kBmpRgb:
        return info.bits == 1 || info.bits == 4 || info.bits == 8 || info.bits == 24 ||
               (info.headerSize != kBmpCoreHeader && (info.bits == 16 || info.bits == 32));
    // Run-length rows cannot be stored top first.
    case kBmpRle8:
        return info.bits == 8 && info.height > 0;
    case kBmpRle4:
        return info.bits == 4 && info.height > 0;
    case kBmpBitfields:
        return info.bits == 16 || info.bits == 32;
    default:
        return false;
    }
}

// The palette lies between the header and the pixels; its entries are the indices the pixels may use.
bool ReadBmpPalette(BmpInfo& info, unsigned& entries)
{
    entries = 0;
    if (info.bits > 8) return true;
    const uint32_t most = 1u << info.bits;
    if (info.coloursUsed > most) return false;
    entries = info.coloursUsed != 0 ? info.coloursUsed : most;
    info.tablesEnd += uint64_t{entries} * info.paletteEntrySize;
    return true;
}

// One pixel of a 4- or 8-bit row; pixels outside the picture are dropped.
class IndexedRows {
public:
    IndexedRows(std::vector<uint8_t>& out, const BmpInfo& info)
        : out(out),
          base(out.size()),
          width(static_cast<uint64_t>(info.width)),
          rows(static_cast<uint64_t>(info.height)),
          stride((width * info.bits + 31) / 32 * 4),
          nibbles(info.bits == 4)
    {
        out.resize(base + stride * rows, 0);
    }
    uint64_t Width() const { return width; }
    uint64_t Rows() const { return rows; }
    void Put(uint64_t x, uint64_t y, unsigned index)
    {
        if (x >= width || y >= rows) return;
        uint8_t& byte = out[base + y * stride + (nibbles ? x / 2 : x)];
        if (!nibbles)
            byte = static_cast<uint8_t>(index);
        else if (x % 2 == 0)
            byte = static_cast<uint8_t>((byte & 0x0F) | (index << 4));
        else
            byte = static_cast<uint8_t>((byte & 0xF0) | (index & 0x0F));
    }
    // The i-th index of a run's value byte, or of a literal stretch starting at data.
    unsigned Index(unsigned value, unsigned i) const
    {
        return nibbles ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value;
    }

private:
    std::vector<uint8_t>& out;
    size_t base;
    uint64_t width;
    uint64_t rows;
    uint64_t stride;
    bool nibbles;
};

constexpr unsigned kBmpEndOfLine = 0;
constexpr unsigned kBmpEndOfPicture = 1;
constexpr unsigned kBmpMove = 2;

// Run-length rows, bottom row first, appended to out as the uncompressed rows they stand for: runs,
// literal stretches (padded to 16 bits), ends of line, the end of the picture and moves. As other
// readers take them, pixels no packet reaches are index 0, packets running past a row's end are cut
// there and a stream may stop early: only the engine decodes these, so leniency costs no safety.
// The work is bounded by the picture and the stream, whatever the packets claim.
void ExpandBmpRuns(const Bytes& b, const BmpInfo& info, size_t pos, std::vector<uint8_t>& out)
{
    IndexedRows rows(out, info);
    const bool nibbles = info.bits == 4;
    uint64_t x = 0;
    uint64_t y = 0;
    while (y < rows.Rows() && b.Has(pos, 2)) {
        const unsigned count = b.At(pos);
        const unsigned value = b.At(pos + 1);
        pos += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count && x + i < rows.Width(); ++i) rows.Put(x + i, y, rows.Index(value, i));
            x += count;
        } else if (value == kBmpEndOfLine) {
            x = 0;
            ++y;
        } else if (value == kBmpEndOfPicture) {
            return;
        } else if (value == kBmpMove) {
            if (!b.Has(pos, 2)) return;
            x += b.At(pos);
            y += b.At(pos + 1);
            pos += 2;
        } else {
            const size_t literal = nibbles ? (value + 1) / 2 : value;
            if (!b.Has(pos, literal)) return;
            for (unsigned i = 0; i < value && x + i < rows.Width(); ++i)
                rows.Put(x + i, y, rows.Index(b.At(pos + (nibbles ? i / 2 : i)), i));
            x += value;
            pos += (literal + 1) & ~size_t{1};
        }
    }
}

bool ReadBmp(const Bytes& b, ImageHeader& header)
{
    BmpInfo info;
    if (!b.Has(0, kBmpFileHeader) || !ReadBmpInfo(b, info)) return false;
    const int64_t rows = info.height < 0 ? -info.height : info.height;
    if (!SideInRange(info.width) || !SideInRange(rows) || info.planes != 1 || !BmpDepthAllowed(info)) return false;
    unsigned entries = 0;
    const uint64_t pixelsAt = b.Le32(10);
    if (!ReadBmpPalette(info, entries) || info.tablesEnd > pixelsAt || pixelsAt > b.size) return false;
    const uint64_t available = b.size - pixelsAt;
    if (info.compression == kBmpRle8 || info.compression == kBmpRle4) {
        // A run-length stream has no fixed size, but holds at least its end marker.
        if (available < 2) return false;
    } else {
        const uint64_t stride = (static_cast<uint64_t>(info.width) * info.bits + 31) / 32 * 4;
        if (stride * static_cast<uint64_t>(rows) > available) return false;
    }
    header = Picture(ImageFormat::bmp, static_cast<uint32_t>(info.width), static_cast<uint32_t>(rows), info.bits);
    header.paletteCount = entries;
    header.alphaMayBeUnused = info.bits == 32 && info.alphaMask == 0;
    return true;
}

// TGA ----------------------------------------------------------------------------------------------

constexpr size_t kTgaHeader = 18;
constexpr size_t kTgaFooter = 26;
constexpr const char* kTgaSignature = "TRUEVISION-XFILE.";
constexpr unsigned kTgaRunFlag = 0x80;
constexpr unsigned kTgaLongestPalette = 256;

enum TgaKind : unsigned { kTgaMapped = 1, kTgaTrueColour = 2, kTgaGrey = 3 };
constexpr unsigned kTgaRunLength = 8;  // added to a kind: the pixels are run-length coded

bool EndsWithTga(const char* name)
{
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    return length >= 4 && strcasecmp(name + length - 4, ".tga") == 0;
}

bool IsTga(const Bytes& b, const char* nameHint)
{
    return EndsWithTga(nameHint) || (b.size >= kTgaHeader + kTgaFooter && b.Equals(b.size - 18, kTgaSignature));
}

bool TgaDepthAllowed(unsigned kind, unsigned depth)
{
    switch (kind) {
    case kTgaMapped:
    case kTgaGrey:
        return depth == 8;
    case kTgaTrueColour:
        return depth == 15 || depth == 16 || depth == 24 || depth == 32;
    default:
        return false;
    }
}

struct TgaInfo {
    unsigned type;
    unsigned kind;
    uint32_t mapFirst;
    uint32_t mapLength;
    uint32_t width;
    uint32_t height;
    unsigned depth;
    uint64_t pixelsAt;  // where the pixel data starts, after the image id and the colour map
    uint64_t pixels;
    unsigned pixelBytes;
};

bool ReadTgaInfo(const Bytes& b, TgaInfo& info)
{
    if (!b.Has(0, kTgaHeader)) return false;
    const unsigned mapType = b.At(1);
    const unsigned entryBits = b.At(7);
    info.type = b.At(2);
    info.kind = info.type & ~kTgaRunLength;
    info.mapFirst = b.Le16(3);
    info.mapLength = b.Le16(5);
    info.width = b.Le16(12);
    info.height = b.Le16(14);
    info.depth = b.At(16);
    if (mapType > 1 || !TgaDepthAllowed(info.kind, info.depth) || !SideInRange(info.width) || !SideInRange(info.height))
        return false;
    if ((b.At(17) & 0xC0) != 0) return false;  // interleaved rows
    if (mapType == 1 && entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32) return false;
    if (info.kind == kTgaMapped &&
        (mapType != 1 || info.mapLength == 0 || info.mapFirst + info.mapLength > kTgaLongestPalette))
        return false;
    info.pixelsAt = kTgaHeader + b.At(0) + (mapType == 1 ? uint64_t{info.mapLength} * ((entryBits + 7) / 8) : 0);
    info.pixels = uint64_t{info.width} * info.height;
    info.pixelBytes = (info.depth + 7) / 8;
    return b.Has(info.pixelsAt, 0);
}

bool RunLength(const TgaInfo& info)
{
    return (info.type & kTgaRunLength) != 0;
}

// Run-length packets: a count byte, then one pixel repeated or count literal pixels. The packets
// must cover every pixel, none running past the last, inside the bytes there are; out (when given)
// receives the pixels they stand for.
bool WalkTgaRuns(const Bytes& b, const TgaInfo& info, std::vector<uint8_t>* out)
{
    size_t pos = info.pixelsAt;
    uint64_t covered = 0;
    while (covered < info.pixels) {
        if (!b.Has(pos, 1)) return false;
        const unsigned packet = b.At(pos++);
        const unsigned count = (packet & ~kTgaRunFlag) + 1;
        const bool repeated = (packet & kTgaRunFlag) != 0;
        const uint64_t bytes = repeated ? info.pixelBytes : uint64_t{count} * info.pixelBytes;
        if (count > info.pixels - covered || !b.Has(pos, bytes)) return false;
        if (out != nullptr) {
            for (unsigned i = 0; i < (repeated ? count : 1); ++i)
                out->insert(out->end(), b.data + pos, b.data + pos + bytes);
        }
        pos += bytes;
        covered += count;
    }
    return true;
}

bool ReadTga(const Bytes& b, ImageHeader& header)
{
    TgaInfo info;
    if (!ReadTgaInfo(b, info)) return false;
    if (RunLength(info) ? !WalkTgaRuns(b, info, nullptr) : !b.Has(info.pixelsAt, info.pixels * info.pixelBytes))
        return false;
    header = Picture(ImageFormat::tga, info.width, info.height, info.depth == 15 ? 16 : info.depth);
    if (info.kind == kTgaMapped) {
        header.paletteFirst = info.mapFirst;
        header.paletteCount = info.mapLength;
    }
    return true;
}

}  // namespace

bool ReadImageHeader(const uint8_t* data, size_t size, const char* nameHint, ImageHeader& header)
{
    if (data == nullptr) return false;
    const Bytes bytes{data, size};
    if (IsPng(bytes)) return ReadPng(bytes, header);
    if (IsJpeg(bytes)) return ReadJpeg(bytes, header);
    if (IsBmp(bytes)) return ReadBmp(bytes, header);
    if (IsTga(bytes, nameHint)) return ReadTga(bytes, header);
    return false;
}

bool PlainBmp(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    const Bytes bytes{data, size};
    ImageHeader header{};
    BmpInfo info;
    if (data == nullptr || !IsBmp(bytes) || !ReadBmp(bytes, header) || !ReadBmpInfo(bytes, info)) return false;
    const bool runLength = info.compression == kBmpRle8 || info.compression == kBmpRle4;
    if (info.headerSize == kBmpCoreHeader || (info.headerSize == kBmpInfoHeader && !runLength)) return false;
    const size_t kept = kBmpInfoHeader + (info.compression == kBmpBitfields ? kBmpMasksSize : 0);
    const size_t tablesFrom = kBmpFileHeader + std::max<size_t>(info.headerSize, kept);
    const size_t pixelsAt = bytes.Le32(10);  // at or past the tables: the header check saw to it
    out.assign(data, data + kBmpFileHeader + kept);
    out.insert(out.end(), data + tablesFrom, data + pixelsAt);
    const size_t plainPixelsAt = out.size();
    if (runLength) {
        ExpandBmpRuns(bytes, info, pixelsAt, out);
        PutLe32(out, kBmpFileHeader + 16, kBmpRgb);
        PutLe32(out, kBmpFileHeader + 20, static_cast<uint32_t>(out.size() - plainPixelsAt));
    } else {
        out.insert(out.end(), data + pixelsAt, data + size);
    }
    PutLe32(out, 2, static_cast<uint32_t>(out.size()));
    PutLe32(out, 10, static_cast<uint32_t>(plainPixelsAt));
    PutLe32(out, kBmpFileHeader, kBmpInfoHeader);
    return true;
}

bool UncompressedTga(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    const Bytes bytes{data, size};
    TgaInfo info;
    if (data == nullptr || !ReadTgaInfo(bytes, info) || !RunLength(info)) return false;
    out.reserve(static_cast<size_t>(info.pixelsAt + info.pixels * info.pixelBytes));
    out.assign(data, data + info.pixelsAt);
    out[2] = static_cast<uint8_t>(info.kind);
    if (WalkTgaRuns(bytes, info, &out)) return true;
    out.clear();
    return false;
}
