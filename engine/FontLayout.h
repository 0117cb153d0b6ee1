// Text layout with a bitmap font: one quad per glyph record, in texel units along an integer pen.
#pragma once

#include <vector>

#include "engine/FontGlyph.h"

// Corners in drawing order are (left, top), (right, top), (right, bottom), (left, bottom), where
// "top" is the glyph's first edge; s and t address the font texture, whose first row is the image's bottom.
struct GlyphQuad {
    int left, top, right, bottom;
    float sLeft, sRight, tTop, tBottom;
};

struct FontMetrics {
    const FontGlyph* glyphs;
    int glyphCount;
    const FontKerningPair* kerning;
    int kerningCount;
    int texWidth;
    int texHeight;
};

namespace fontlayout {

// Appends the quads of text to quads and returns the pen after the last character. Every record whose
// id equals a character is drawn; characters are signed bytes, so codes 128 to 255 match nothing.
int Layout(const FontMetrics& font, const char* text, std::vector<GlyphQuad>& quads);

}  // namespace fontlayout
