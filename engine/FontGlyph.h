// The records of a bitmap font's glyph file: where each glyph sits in the font image, and kerning pairs.
#pragma once

#include <cstdint>

// One glyph: its rectangle in the font image (y counted from the image's top row) and its placement.
struct FontGlyph {
    uint16_t id;
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
    int16_t xOffset;
    int16_t yOffset;
    int16_t xAdvance;
    uint8_t page;
    uint8_t channel;
};

// Pen adjustment between two characters that follow each other.
struct FontKerningPair {
    uint16_t first;
    uint16_t second;
    int16_t amount;
};

// Sizes of the records as they are stored in the file.
constexpr int FONT_GLYPH_RECORD = 18;
constexpr int FONT_KERNING_RECORD = 6;
