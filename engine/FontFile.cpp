/*
 * Converts glyph files between bytes and tables, with all numbers stored low byte first. Reading
 * loads the whole file and walks its blocks, decoding the two known types into fixed-size records;
 * encoding writes the same layout field by field. The decoders and the encoder must agree on field
 * order and record sizes, since nothing in a record names its fields.
 */
#include "engine/FontFile.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr size_t kHeaderSize = 4;
constexpr size_t kBlockHeadSize = 5;  // type byte and 32-bit size
// A block's stored size counts its own four bytes: two glyph records give 4 + 2 * 18 = 40.
constexpr int32_t kSizeFieldBytes = 4;
constexpr uint8_t kHeader[kHeaderSize] = {'F', 'N', 'T', 1};

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

int16_t ReadI16(const uint8_t* p)
{
    return static_cast<int16_t>(ReadU16(p));
}

int32_t ReadI32(const uint8_t* p)
{
    // Each byte is widened to unsigned before shifting, as a high byte of 128 or more would
    // overflow a signed int.
    const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return static_cast<int32_t>(v);
}

FontGlyph DecodeGlyph(const uint8_t* p)
{
    // The offsets must add up to FONT_GLYPH_RECORD: eight 16-bit fields and two bytes make 18.
    return FontGlyph{ReadU16(p),      ReadU16(p + 2),  ReadU16(p + 4),  ReadU16(p + 6), ReadU16(p + 8),
                     ReadI16(p + 10), ReadI16(p + 12), ReadI16(p + 14), p[16],          p[17]};
}

FontKerningPair DecodePair(const uint8_t* p)
{
    return FontKerningPair{ReadU16(p), ReadU16(p + 2), ReadI16(p + 4)};
}

// Every complete record in the bytes; a partial record at the end is left out.
template <class Record>
std::vector<Record> DecodeRecords(const uint8_t* bytes, size_t length, size_t recordSize,
                                  Record (*decode)(const uint8_t*))
{
    std::vector<Record> records(length / recordSize);
    for (size_t i = 0; i < records.size(); ++i) records[i] = decode(bytes + i * recordSize);
    return records;
}

// Other block types are ignored, and a later block of the same type replaces the earlier table.
void DecodeBlock(uint8_t type, const uint8_t* payload, size_t length, FontTables& out)
{
    if (type == fontfile::BLOCK_GLYPHS) out.glyphs = DecodeRecords(payload, length, FONT_GLYPH_RECORD, DecodeGlyph);
    if (type == fontfile::BLOCK_KERNING) out.kerning = DecodeRecords(payload, length, FONT_KERNING_RECORD, DecodePair);
}

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutI32(std::vector<uint8_t>& out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

// The count must have passed FitsInBlock, or the size would not survive the cast.
void PutBlockHead(std::vector<uint8_t>& out, uint8_t type, size_t count, size_t recordSize)
{
    out.push_back(type);
    PutI32(out, static_cast<int32_t>(kSizeFieldBytes + count * recordSize));
}

// -1 when the stream cannot tell its length (a folder, a pipe).
int64_t FileLength(FILE* file)
{
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const int64_t length = ftello(file);
    // Back to the start, as the caller reads from the current position.
    return fseeko(file, 0, SEEK_SET) == 0 ? length : -1;
}

bool FitsInBlock(size_t count, size_t recordSize)
{
    // Dividing the limit avoids a product that could overflow: at 18 bytes a record, up to
    // 119304646 records fit.
    return count <= (std::numeric_limits<int32_t>::max() - kSizeFieldBytes) / recordSize;
}

}  // namespace

namespace fontfile {

FontTables Parse(const uint8_t* data, size_t size)
{
    FontTables tables;
    if (!data) return tables;
    size_t pos = kHeaderSize;
    // The first test keeps the unsigned subtraction from wrapping when the data is shorter than
    // the header.
    while (pos < size && size - pos >= kBlockHeadSize) {
        const uint8_t type = data[pos];
        const int32_t blockSize = ReadI32(data + pos + 1);
        if (blockSize < kSizeFieldBytes) break;
        const size_t payload = static_cast<size_t>(blockSize - kSizeFieldBytes);
        const size_t start = pos + kBlockHeadSize;
        const size_t available = size - start;
        // A cut block still yields its whole records: 54 bytes announced but 40 present give two
        // glyphs, then reading stops.
        DecodeBlock(type, data + start, std::min(payload, available), tables);
        if (payload > available) break;
        // Even an empty payload moves the position by the five head bytes, so the loop ends.
        pos = start + payload;
    }
    return tables;
}

bool Read(const char* path, FontTables& out)
{
    out = FontTables{};
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return false;
    const int64_t length = FileLength(file);
    const bool fits = length >= 0 && length <= MAX_FILE_SIZE;
    // An unusable length gives an empty buffer, so the file is closed in one place before the
    // refusal.
    std::vector<uint8_t> bytes(fits ? static_cast<size_t>(length) : 0);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (!fits) return false;
    // Only the bytes actually read are parsed, so a short read acts like a shorter file.
    out = Parse(bytes.data(), got);
    return true;
}

std::vector<uint8_t> Encode(const FontTables& tables)
{
    std::vector<uint8_t> out(kHeader, kHeader + kHeaderSize);
    // Checked before any block is written; a table too large for the size field gives an empty
    // result, without even a header.
    if (!FitsInBlock(tables.glyphs.size(), FONT_GLYPH_RECORD) ||
        !FitsInBlock(tables.kerning.size(), FONT_KERNING_RECORD))
        return {};
    PutBlockHead(out, BLOCK_GLYPHS, tables.glyphs.size(), FONT_GLYPH_RECORD);
    for (const FontGlyph& g : tables.glyphs) {
        for (uint16_t v : {g.id, g.x, g.y, g.width, g.height}) PutU16(out, v);
        for (int16_t v : {g.xOffset, g.yOffset, g.xAdvance}) PutU16(out, static_cast<uint16_t>(v));
        out.push_back(g.page);
        out.push_back(g.channel);
    }
    if (tables.kerning.empty()) return out;
    PutBlockHead(out, BLOCK_KERNING, tables.kerning.size(), FONT_KERNING_RECORD);
    for (const FontKerningPair& k : tables.kerning) {
        PutU16(out, k.first);
        PutU16(out, k.second);
        PutU16(out, static_cast<uint16_t>(k.amount));
    }
    return out;
}

}  // namespace fontfile
