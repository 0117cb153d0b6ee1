// libFuzzer target: any bytes as a glyph file. The parser's tables are bounded by the input, the file
// reader reads what the parser reads, encoding the tables and parsing them again gives them back,
// and laying out text with them is safe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FontFile.h"
#include "engine/FontLayout.h"
#include "tests/fuzz/FuzzModel.h"
#include "tests/support/TempBundle.h"

namespace {

bool SameGlyph(const FontGlyph& a, const FontGlyph& b)
{
    return a.id == b.id && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.xOffset == b.xOffset && a.yOffset == b.yOffset && a.xAdvance == b.xAdvance && a.page == b.page &&
           a.channel == b.channel;
}

bool SamePair(const FontKerningPair& a, const FontKerningPair& b)
{
    return a.first == b.first && a.second == b.second && a.amount == b.amount;
}

template <class Record>
bool SameRecords(const std::vector<Record>& a, const std::vector<Record>& b, bool (*same)(const Record&, const Record&))
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

bool SameTables(const FontTables& a, const FontTables& b)
{
    return SameRecords(a.glyphs, b.glyphs, SameGlyph) && SameRecords(a.kerning, b.kerning, SamePair);
}

// The reader's path: the input as a file, in memory-backed storage.
void CheckFileReader(const uint8_t* data, size_t size, const FontTables& parsed)
{
    static const TempFolder folder("fuzz-font", "/dev/shm");
    const std::string path = folder.Path("input.fnt");
    Require(WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size)));
    FontTables read;
    const bool fits = static_cast<int64_t>(size) <= fontfile::MAX_FILE_SIZE;
    Require(fontfile::Read(path.c_str(), read) == fits);
    Require(SameTables(read, fits ? parsed : FontTables{}));
}

void CheckLayout(const FontTables& tables)
{
    char text[96];
    for (int i = 0; i < 95; ++i) text[i] = static_cast<char>(32 + i);
    text[95] = '\0';
    const FontMetrics font{tables.glyphs.data(),
                           static_cast<int>(tables.glyphs.size()),
                           tables.kerning.empty() ? nullptr : tables.kerning.data(),
                           static_cast<int>(tables.kerning.size()),
                           256,
                           256};
    std::vector<GlyphQuad> quads;
    fontlayout::Layout(font, text, quads);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FontTables tables = fontfile::Parse(data, size);
    Require(tables.glyphs.size() * FONT_GLYPH_RECORD + tables.kerning.size() * FONT_KERNING_RECORD <= size);
    CheckFileReader(data, size, tables);
    const std::vector<uint8_t> encoded = fontfile::Encode(tables);
    Require(!encoded.empty() && SameTables(fontfile::Parse(encoded.data(), encoded.size()), tables));
    CheckLayout(tables);
    return 0;
}
