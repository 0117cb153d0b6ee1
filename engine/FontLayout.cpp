/*
 * Turns a text into positioned quads by looking up each character's glyph records and moving a
 * pen. Each match places a quad at the pen, then adds its advance and the kerning towards the next
 * character. Lookups are linear scans of the caller's tables.
 */
#include "engine/FontLayout.h"

#include <algorithm>
#include <cstdint>

namespace {

// Keeps the pen far from int overflow on absurdly long texts.
constexpr int64_t kPenLimit = 1 << 30;

int Code(char c)
{
    return static_cast<signed char>(c);
}

int Kerning(const FontMetrics& font, int first, int second)
{
    if (!font.kerning) return 0;
    // The first matching pair wins; later duplicates have no effect.
    for (int i = 0; i < font.kerningCount; ++i) {
        const FontKerningPair& k = font.kerning[i];
        if (k.first == first && k.second == second) return k.amount;
    }
    return 0;
}

// Reciprocal of a texture side; 0 without a texture so that no coordinate becomes infinite.
float Inverse(int side)
{
    return side > 0 ? 1.0f / static_cast<float>(side) : 0.0f;
}

GlyphQuad QuadOf(const FontMetrics& font, const FontGlyph& g, int pen)
{
    const float inverseW = Inverse(font.texWidth);
    const float inverseH = Inverse(font.texHeight);
    const float h = static_cast<float>(font.texHeight);
    GlyphQuad q;
    q.left = pen + g.xOffset;
    q.right = q.left + g.width;
    q.top = g.yOffset;
    q.bottom = q.top + g.height;
    q.sLeft = g.x * inverseW;
    q.sRight = (g.x + g.width) * inverseW;
    // Flips the y axis: with height 256, y 10 and glyph height 20, t runs from 246/256 down to
    // 226/256.
    q.tTop = (h - g.y) * inverseH;
    q.tBottom = (h - g.y - g.height) * inverseH;
    return q;
}

int64_t Advance(int64_t pen, int delta)
{
    return std::clamp<int64_t>(pen + delta, -kPenLimit, kPenLimit);
}

}  // namespace

namespace fontlayout {

int Layout(const FontMetrics& font, const char* text, std::vector<GlyphQuad>& quads)
{
    int64_t pen = 0;
    if (!font.glyphs || !text) return 0;
    for (const char* c = text; *c; ++c) {
        const int code = Code(*c);
        // No early exit: duplicate records each draw and each move the pen.
        for (int i = 0; i < font.glyphCount; ++i) {
            const FontGlyph& g = font.glyphs[i];
            if (g.id != code) continue;
            quads.push_back(QuadOf(font, g, static_cast<int>(pen)));
            pen = Advance(pen, g.xAdvance);
            // With an advance of 10 and kerning of -2, the next glyph starts 8 further on.
            if (c[1]) pen = Advance(pen, Kerning(font, code, Code(c[1])));
        }
    }
    return static_cast<int>(pen);
}

}  // namespace fontlayout
