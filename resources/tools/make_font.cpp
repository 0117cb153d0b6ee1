// Renders the default bitmap font: "font.png" (white glyphs, coverage in alpha) and its glyph file
// "font.fnt", ASCII 32 to 126 of DejaVu Sans, into the folder given (default: resources/).
//
// Build with the VORASTA_BUILD_TOOLS option, or on its own from the repository root:
//   g++ -std=c++20 -O2 -I. resources/tools/make_font.cpp engine/FontFile.cpp
//     $(pkg-config --cflags --libs freetype2) -lfreeimage -o make_font
// Run: ./make_font [output folder] [font file]
#include <FreeImage.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/FontFile.h"

namespace {

constexpr int kPixelSize = 24;
constexpr int kFirstCode = 32;
constexpr int kLastCode = 126;
// Fixed, while the height follows from Pack, so a glyph can be at most 256 - 2 * 3 = 250 pixels
// wide.
constexpr int kImageWidth = 256;
// Room around every glyph so that mipmap levels do not bleed neighbours into each other.
constexpr int kPadding = 3;
constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One rendered glyph: its coverage rows (top row first) and its record.
struct Rendered {
    FontGlyph glyph;
    // Holds width * height bytes, one per pixel, with no gap between rows.
    std::vector<uint8_t> coverage;
};

// FreeType gives distances in 64ths of a pixel; adding 32, half a pixel, before the shift rounds
// to the nearest. 100 (1.56 pixels) gives 132 >> 6 = 2, and -40 gives -8 >> 6 = -1.
int Pixels(FT_Pos value26dot6)
{
    return static_cast<int>((value26dot6 + 32) >> 6);
}

bool RenderGlyph(FT_Face face, int code, int ascender, Rendered& out)
{
    // A nonzero result is an error. FT_LOAD_RENDER draws into the face's single glyph slot, which
    // the next load overwrites, so the pixels are copied out below.
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER)) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The vertical offset runs down from the top of the line: with an ascender of 22 and a
    // bitmap_top of 17, the first row lies 5 pixels below it. Pack replaces the two zeros after
    // the code with the position.
    out.glyph = FontGlyph{static_cast<uint16_t>(code),
                          0,
                          0,
                          static_cast<uint16_t>(bitmap.width),
                          static_cast<uint16_t>(bitmap.rows),
                          static_cast<int16_t>(slot->bitmap_left),
                          static_cast<int16_t>(ascender - slot->bitmap_top),
                          static_cast<int16_t>(Pixels(slot->advance.x)),
                          0,
                          0};
    out.coverage.resize(static_cast<size_t>(bitmap.width) * bitmap.rows);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        // Rows in FreeType's buffer are pitch bytes apart, which can be more than the width, so
        // each row is copied on its own to close the gaps.
        const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        std::copy(source, source + bitmap.width, out.coverage.begin() + static_cast<ptrdiff_t>(row) * bitmap.width);
    }
    return true;
}

// Places the glyphs in rows from the top-left corner; returns the height used.
int Pack(std::vector<Rendered>& glyphs)
{
    int x = kPadding;
    int y = kPadding;
    int rowHeight = 0;
    for (Rendered& r : glyphs) {
        // The right-hand padding counts too: at x = 230 a glyph 23 wide reaches exactly 256 and
        // stays, while one 24 wide starts a new row.
        if (x + r.glyph.width + kPadding > kImageWidth) {
            x = kPadding;
            y += rowHeight + kPadding;
            rowHeight = 0;
        }
        r.glyph.x = static_cast<uint16_t>(x);
        r.glyph.y = static_cast<uint16_t>(y);
        x += r.glyph.width + kPadding;
        rowHeight = std::max<int>(rowHeight, r.glyph.height);
    }
    return y + rowHeight + kPadding;
}

int PowerOfTwoAtLeast(int side)
{
    // 64 is the smallest result; a side of 130 gives 256.
    int p = 64;
    while (p < side) p *= 2;
    return p;
}

// FreeImage keeps the bottom row first, as the engine's texture loader expects.
bool WriteImage(const std::vector<Rendered>& glyphs, int height, const std::string& path)
{
    FIBITMAP* image = FreeImage_Allocate(kImageWidth, height, 32);
    if (!image) return false;
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(image, y);
        for (int x = 0; x < kImageWidth; ++x) {
            // White even where nothing is drawn, so that filtering at a glyph's edge fades only
            // the alpha and mixes in no dark colour.
            line[x * 4 + FI_RGBA_RED] = line[x * 4 + FI_RGBA_GREEN] = line[x * 4 + FI_RGBA_BLUE] = 255;
            line[x * 4 + FI_RGBA_ALPHA] = 0;
        }
    }
    for (const Rendered& r : glyphs) {
        for (int row = 0; row < r.glyph.height; ++row) {
            BYTE* line = FreeImage_GetScanLine(image, height - 1 - (r.glyph.y + row));
            for (int column = 0; column < r.glyph.width; ++column)
                line[(r.glyph.x + column) * 4 + FI_RGBA_ALPHA] = r.coverage[row * r.glyph.width + column];
        }
    }
    const bool saved = FreeImage_Save(FIF_PNG, image, path.c_str(), PNG_Z_BEST_COMPRESSION);
    FreeImage_Unload(image);
    return saved;
}

std::vector<FontKerningPair> KerningPairs(FT_Face face)
{
    std::vector<FontKerningPair> pairs;
    if (!FT_HAS_KERNING(face)) return pairs;
    for (int first = kFirstCode; first <= kLastCode; ++first) {
        // Order matters within a pair, so all 95 x 95 = 9025 are tried; the result is sorted by
        // first code, then second.
        for (int second = kFirstCode; second <= kLastCode; ++second) {
            FT_Vector delta{};
            FT_Get_Kerning(face, FT_Get_Char_Index(face, first), FT_Get_Char_Index(face, second), FT_KERNING_DEFAULT,
                           &delta);
            const int amount = Pixels(delta.x);
            // Adjustments that round to 0 pixels are left out.
            if (amount != 0)
                pairs.push_back(
                    {static_cast<uint16_t>(first), static_cast<uint16_t>(second), static_cast<int16_t>(amount)});
        }
    }
    return pairs;
}

bool WriteGlyphFile(const FontTables& tables, const std::string& path)
{
    const std::vector<uint8_t> bytes = fontfile::Encode(tables);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes the buffer and may be where a full disk shows up, so its result counts too.
    // It comes first so that the file is closed even after a short write.
    return std::fclose(file) == 0 && written && !bytes.empty();
}

bool RenderAll(FT_Face face, std::vector<Rendered>& glyphs)
{
    const int ascender = Pixels(face->size->metrics.ascender);
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        Rendered r;
        if (!RenderGlyph(face, code, ascender, r)) {
            std::fprintf(stderr, "cannot render character %d\n", code);
            return false;
        }
        glyphs.push_back(std::move(r));
    }
    return true;
}

int MakeFont(FT_Face face, const std::string& folder)
{
    std::vector<Rendered> glyphs;
    if (!RenderAll(face, glyphs)) return 1;
    // Pack must run before the records are copied into the tables, as it writes each glyph's x and
    // y.
    const int height = PowerOfTwoAtLeast(Pack(glyphs));
    FontTables tables;
    for (const Rendered& r : glyphs) tables.glyphs.push_back(r.glyph);
    tables.kerning = KerningPairs(face);
    if (!WriteImage(glyphs, height, folder + "font.png") || !WriteGlyphFile(tables, folder + "font.fnt")) {
        std::fprintf(stderr, "cannot write the font into %s\n", folder.c_str());
        return 1;
    }
    std::printf("font.png %dx%d, %zu glyphs, %zu kerning pairs\n", kImageWidth, height, tables.glyphs.size(),
                tables.kerning.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string folder = argc > 1 ? argv[1] : "resources/";
    if (folder.back() != '/') folder += '/';
    const char* fontPath = argc > 2 ? argv[2] : kDefaultFont;
    FT_Library library;
    FT_Face face;
    // Both calls return 0 on success, and the face is opened only if the library started; index 0
    // picks the file's first face.
    if (FT_Init_FreeType(&library) || FT_New_Face(library, fontPath, 0, &face)) {
        std::fprintf(stderr, "cannot open the font %s\n", fontPath);
        return 1;
    }
    // A width of 0 means the same as the height. RenderAll and KerningPairs read values scaled to
    // this size, so it must be set first.
    FT_Set_Pixel_Sizes(face, 0, kPixelSize);
    FreeImage_Initialise(FALSE);
    const int status = MakeFont(face, folder);
    FreeImage_DeInitialise();
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return status;
}
