// Glyph-file parser under arbitrary bytes: no crash, no overrun, tables bounded by the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/FontFile.h"
#include "engine/FontLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FontTables tables = fontfile::Parse(data, size);
    if (tables.glyphs.size() * FONT_GLYPH_RECORD + tables.kerning.size() * FONT_KERNING_RECORD > size) std::abort();
    // Lay out every printable character once, with the tables just read.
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
    return 0;
}
