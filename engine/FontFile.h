// Reading and writing glyph files: a 4-byte header, then typed blocks of glyph and kerning records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/FontGlyph.h"

struct FontTables {
    std::vector<FontGlyph> glyphs;
    std::vector<FontKerningPair> kerning;
};

namespace fontfile {

constexpr uint8_t BLOCK_GLYPHS = 4;
constexpr uint8_t BLOCK_KERNING = 5;
// Larger files are refused unread: a font of every 16-bit code fits many times over.
constexpr int64_t MAX_FILE_SIZE = 4 * 1024 * 1024;

// The tables of a glyph file in memory. Reading stops at the end of the data, at a block size
// below 4, or where a block runs past the end; the complete records read until then stay.
FontTables Parse(const uint8_t* data, size_t size);

// Reads and parses the file at path; false (and empty tables) when it cannot be read or is too large.
bool Read(const char* path, FontTables& out);

// The file form of the tables: header, one glyph block and, when there are pairs, one kerning block.
std::vector<uint8_t> Encode(const FontTables& tables);

}  // namespace fontfile
