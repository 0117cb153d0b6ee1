// Bitmap font: glyph-file parsing, text layout, and text drawn on an offscreen view.
#include <gtest/gtest.h>

#include <FreeImage.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FontFile.h"
#include "engine/FontLayout.h"
#include "engine/TexFilter.h"
#include "engine/cScene.h"
#include "tests/support/GLSceneTest.h"
#include "tests/support/TempBundle.h"

namespace {

// Glyph-file bytes written by hand, little-endian, independent of the engine's encoder.
class Bytes {
public:
    // The magic is four bytes, 'F', 'N', 'T' and 1. Like the other writers here it returns the
    // object itself, so a whole file can be built in one chained expression.
    Bytes& Header() { return Raw({'F', 'N', 'T', 1}); }
    // Keeps only the low eight bits, which lets the wider writers hand over masked pieces of
    // negative numbers.
    Bytes& U8(int v)
    {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // Low byte first. A negative value comes out in two's complement: -2 is written as FE FF, so
    // signed and unsigned fields share this writer.
    Bytes& U16(int v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    // The 64-bit parameter takes any size a test wants to try, and the conversion to uint32_t
    // wraps modulo 2^32: -1 becomes FF FF FF FF.
    Bytes& I32(int64_t v)
    {
        const auto u = static_cast<uint32_t>(v);
        return U16(u & 0xFFFF).U16(u >> 16);
    }
    // The size counts its own four bytes but not the type byte, so a block with one 18-byte glyph
    // record is declared as 22 and an empty one as 4.
    Bytes& Block(int type, int64_t size) { return U8(type).I32(size); }
    // One record is eight 16-bit fields and two zero bytes, 18 bytes in all. The offsets and the
    // advance may be negative; U16 wraps them.
    Bytes& Glyph(int id, int x, int y, int w, int h, int xo, int yo, int adv)
    {
        return U16(id).U16(x).U16(y).U16(w).U16(h).U16(xo).U16(yo).U16(adv).U8(0).U8(0);
    }
    // Three 16-bit fields, so a pair takes 6 bytes.
    Bytes& Pair(int first, int second, int amount) { return U16(first).U16(second).U16(amount); }
    Bytes& Raw(std::initializer_list<uint8_t> bytes)
    {
        data.insert(data.end(), bytes);
        return *this;
    }
    Bytes& Zeros(int count)
    {
        data.insert(data.end(), static_cast<size_t>(count), 0);
        return *this;
    }
    // Drops bytes from the end to imitate a truncated file. The count must not exceed what has
    // been written, since the subtraction is unsigned.
    Bytes& Cut(size_t count)
    {
        data.resize(data.size() - count);
        return *this;
    }
    std::vector<uint8_t> data;
};

// The 56-byte file of two 16 x 16 glyphs, 'A' and 'V', and the pair (A, V, -2).
Bytes AvFile()
{
    Bytes b;
    // Sizes add up as 4 for the header, 5 + 36 for the glyph block and 5 + 6 for the pair block,
    // 56 in total.
    b.Header().Block(4, 4 + 2 * 18).Glyph('A', 0, 0, 16, 16, 0, 0, 16).Glyph('V', 16, 0, 16, 16, 0, 0, 16);
    b.Block(5, 4 + 6).Pair('A', 'V', -2);
    return b;
}

FontTables Parse(const Bytes& b)
{
    return fontfile::Parse(b.data.data(), b.data.size());
}

// Keeps the table order, so comparing the result with a list also checks the order in which
// records were read.
std::vector<int> Ids(const FontTables& t)
{
    std::vector<int> ids;
    for (const FontGlyph& g : t.glyphs) ids.push_back(g.id);
    return ids;
}

TEST(FontFileParse, WorkedExampleGivesBothTables)
{
    const Bytes b = AvFile();
    // Checks the handwritten bytes first; if the builder were off, the parser expectations below
    // would say nothing about the parser.
    ASSERT_EQ(b.data.size(), 56u);
    const FontTables t = Parse(b);
    ASSERT_EQ(t.glyphs.size(), 2u);
    ASSERT_EQ(t.kerning.size(), 1u);
    const FontGlyph& v = t.glyphs[1];
    EXPECT_EQ(v.id, 'V');
    EXPECT_EQ(v.x, 16);
    EXPECT_EQ(v.width, 16);
    EXPECT_EQ(v.height, 16);
    EXPECT_EQ(v.xAdvance, 16);
    EXPECT_EQ(t.kerning[0].first, 'A');
    EXPECT_EQ(t.kerning[0].second, 'V');
    EXPECT_EQ(t.kerning[0].amount, -2);
}

TEST(FontFileParse, SignedAndUnsignedFieldsDecode)
{
    Bytes b;
    // The values sit where a wrong type would show. 65535 and 40000 turn negative if read as
    // signed, -5 and -7 turn into large positives if read as unsigned, and 300 needs both of its
    // bytes.
    b.Header().Block(4, 22).Glyph(0xFFFF, 65535, 40000, 300, 2, -5, -32768, -7);
    const FontTables t = Parse(b);
    ASSERT_EQ(t.glyphs.size(), 1u);
    const FontGlyph& g = t.glyphs[0];
    EXPECT_EQ(g.id, 0xFFFF);
    EXPECT_EQ(g.x, 65535);
    EXPECT_EQ(g.y, 40000);
    EXPECT_EQ(g.width, 300);
    EXPECT_EQ(g.height, 2);
    EXPECT_EQ(g.xOffset, -5);
    EXPECT_EQ(g.yOffset, -32768);
    EXPECT_EQ(g.xAdvance, -7);
}

// One row of the parser table: the file, the glyph ids expected in order, and the number of
// kerning pairs expected. The text only labels a failure.
struct ParseCase {
    const char* what;
    Bytes file;
    std::vector<int> glyphIds;
    size_t pairs;
};

std::vector<ParseCase> ParseCases()
{
    std::vector<ParseCase> cases;
    // Takes the file by value, so the shared b below can be passed as a copy and then started
    // afresh for the next case.
    auto add = [&](const char* what, Bytes b, std::vector<int> ids, size_t pairs) {
        cases.push_back({what, std::move(b), std::move(ids), pairs});
    };
    Bytes b;
    add("empty file", Bytes{}, {}, 0);
    add("header cut short", Bytes{}.Raw({'F', 'N'}), {}, 0);
    add("header only", Bytes{}.Header(), {}, 0);
    add("type byte without size", Bytes{}.Header().U8(4).U8(22), {}, 0);

    b = Bytes{};
    // The skipped blocks include one of size 4, which has no payload at all. The reader has to
    // step over exactly the declared length to find the pair block behind them.
    b.Header().Block(4, 22).Glyph('A', 0, 0, 1, 1, 0, 0, 1).Block(2, 4 + 5).Zeros(5);
    b.Block(3, 4).Block(5, 10).Pair('A', 'A', 1);
    add("unknown blocks between are skipped", b, {'A'}, 1);

    b = Bytes{};
    // The second block is declared as 40, that is 4 + 2 * 18. The result holds B and C without A,
    // so blocks of the same type are not joined.
    b.Header().Block(4, 22).Glyph('A', 0, 0, 1, 1, 0, 0, 1).Block(4, 40).Glyph('B', 0, 0, 1, 1, 0, 0, 1);
    b.Glyph('C', 0, 0, 1, 1, 0, 0, 1);
    add("a later glyph block replaces the earlier", b, {'B', 'C'}, 0);

    b = Bytes{};
    // A payload of 40 bytes holds two records of 18 and leaves 4 over; the 7-byte one holds a pair
    // and leaves 1. The pair is found only if the reader moves on by the declared size, not by the
    // records it used.
    b.Header().Block(4, 4 + 40).Glyph('A', 0, 0, 1, 1, 0, 0, 1).Glyph('B', 0, 0, 1, 1, 0, 0, 1).Zeros(4);
    b.Block(5, 4 + 7).Pair('A', 'B', -1).Zeros(1);
    add("leftover payload bytes are skipped", b, {'A', 'B'}, 1);

    b = Bytes{};
    // Cutting 9 bytes leaves half of B's 18-byte record, while the block still claims 40. Only the
    // records that are wholly present count.
    b.Header().Block(4, 4 + 36).Glyph('A', 0, 0, 1, 1, 0, 0, 1).Glyph('B', 0, 0, 1, 1, 0, 0, 1).Cut(9);
    add("truncated mid-record keeps the complete records", b, {'A'}, 0);

    b = Bytes{};
    // Adding this size to a read position in 32-bit arithmetic would overflow, so the length has
    // to be limited by the bytes that remain.
    b.Header().Block(4, INT_MAX).Glyph('A', 0, 0, 1, 1, 0, 0, 1).Glyph('B', 0, 0, 1, 1, 0, 0, 1);
    add("size far beyond the end reads what is there", b, {'A', 'B'}, 0);

    // A size below 4 does not even cover the size field, so there is no sound place to continue
    // from. Following 0 or a negative size could also step backwards or stand still.
    for (int64_t size : {int64_t{3}, int64_t{0}, int64_t{-1}, int64_t{-5}, int64_t{INT_MIN}}) {
        b = Bytes{};
        b.Header().Block(4, 22).Glyph('A', 0, 0, 1, 1, 0, 0, 1).Block(5, size).Pair('A', 'A', 1);
        // A valid block placed after the bad one: if reading went on, Z would replace A and the
        // case would fail.
        b.Block(4, 22).Glyph('Z', 0, 0, 1, 1, 0, 0, 1);
        add("a size below 4 ends the reading", b, {'A'}, 0);
    }

    b = Bytes{};
    // Each payload is one byte short of a record, 17 of 18 and 5 of 6.
    b.Header().Block(4, 4 + 17).Zeros(17).Block(5, 4 + 5).Zeros(5);
    add("blocks too short for one record give empty tables", b, {}, 0);

    b = Bytes{};
    // An unknown block directly after the header. Landing a single byte off would take the wrong
    // byte as the next type and lose Q.
    b.Header().Block(7, 4 + 3).Zeros(3).Block(4, 22).Glyph('Q', 0, 0, 1, 1, 0, 0, 1);
    add("a skipped block ending at a record", b, {'Q'}, 0);
    return cases;
}

TEST(FontFileParse, BlockTable)
{
    for (const ParseCase& c : ParseCases()) {
        const FontTables t = Parse(c.file);
        EXPECT_EQ(Ids(t), c.glyphIds) << c.what;
        EXPECT_EQ(t.kerning.size(), c.pairs) << c.what;
    }
}

TEST(FontFileParse, NullDataGivesNothing)
{
    // The length claims 100 bytes, so the pointer has to be checked by itself and not only the
    // length.
    const FontTables t = fontfile::Parse(nullptr, 100);
    EXPECT_TRUE(t.glyphs.empty());
    EXPECT_TRUE(t.kerning.empty());
}

TEST(FontFileEncode, ParsesBackToTheSameTables)
{
    FontTables in;
    // The initialisers are positional: id, x, y, width, height, xOffset, yOffset, xAdvance and two
    // further fields left at 0. The space has an empty rectangle and still an advance.
    in.glyphs = {{'a', 1, 2, 3, 4, -5, 6, 7, 0, 0}, {' ', 0, 0, 0, 0, 0, 0, 9, 0, 0}};
    in.kerning = {{'a', 'b', -3}};
    const std::vector<uint8_t> bytes = fontfile::Encode(in);
    // Header, then each block as 5 bytes of type and size plus its records: 4 + 41 + 11 = 56. The
    // encoder thus writes the same layout as the Bytes builder above.
    ASSERT_EQ(bytes.size(), 4u + 5 + 2 * 18 + 5 + 6);
    const FontTables out = fontfile::Parse(bytes.data(), bytes.size());
    ASSERT_EQ(out.glyphs.size(), 2u);
    EXPECT_EQ(out.glyphs[0].xOffset, -5);
    EXPECT_EQ(out.glyphs[0].yOffset, 6);
    EXPECT_EQ(out.glyphs[1].xAdvance, 9);
    ASSERT_EQ(out.kerning.size(), 1u);
    EXPECT_EQ(out.kerning[0].amount, -3);
}

TEST(FontFileRead, MissingFileAndFolderGiveNoTables)
{
    FontTables t;
    // Filled beforehand, so the check after the failed read shows that old contents are cleared
    // and not merely left empty.
    t.glyphs.resize(3);
    EXPECT_FALSE(fontfile::Read("/nonexistent/vorasta/font.fnt", t));
    EXPECT_TRUE(t.glyphs.empty());
    // A folder can be opened like a file on some systems and fails only when it is read, so it is
    // a different path from a missing name.
    EXPECT_FALSE(fontfile::Read("/tmp", t));
    EXPECT_FALSE(fontfile::Read(nullptr, t));
}

// Layout ------------------------------------------------------------------------------------------

struct FontFixture {
    // Owns the tables that Metrics() points into. The metrics are valid only while the fixture
    // lives and its vectors are not changed.
    std::vector<FontGlyph> glyphs;
    std::vector<FontKerningPair> kerning;
    int width = 256, height = 256;

    // Without pairs the kerning pointer is null and the count 0, the same state the scene has
    // after loading a glyph file that lacks pairs.
    FontMetrics Metrics() const
    {
        return {glyphs.data(),
                static_cast<int>(glyphs.size()),
                kerning.empty() ? nullptr : kerning.data(),
                static_cast<int>(kerning.size()),
                width,
                height};
    }
    // Returns the quads and, when asked, stores the final pen position, which is what Layout
    // returns.
    std::vector<GlyphQuad> Quads(const char* text, int* pen = nullptr) const
    {
        std::vector<GlyphQuad> quads;
        const int end = fontlayout::Layout(Metrics(), text, quads);
        if (pen) *pen = end;
        return quads;
    }
};

FontFixture LetterFont()
{
    FontFixture f;
    // Offsets and advances all differ from the widths, so a layout that mixes up these fields
    // cannot give the expected numbers by chance.
    f.glyphs = {
        {'A', 0, 0, 16, 16, 1, 2, 14, 0, 0}, {'V', 16, 0, 15, 16, -1, 3, 12, 0, 0}, {' ', 0, 0, 0, 0, 0, 0, 6, 0, 0}};
    f.kerning = {{'A', 'V', -2}};
    return f;
}

std::vector<int> Lefts(const std::vector<GlyphQuad>& quads)
{
    std::vector<int> lefts;
    for (const GlyphQuad& q : quads) lefts.push_back(q.left);
    return lefts;
}

TEST(FontLayout, PenAdvanceAndKerningTable)
{
    const FontFixture f = LetterFont();
    struct Case {
        const char* text;
        std::vector<int> lefts;
        int pen;
    };
    // A quad's left edge is the pen plus the glyph's xOffset; then the pen moves by xAdvance plus
    // the kerning towards the next character. In "AAV" the second A starts at 14 + 1 = 15, and V
    // at 28 - 2 - 1 = 25.
    const Case cases[] = {
        {"A", {1}, 14},
        {"AV", {1, 14 - 2 - 1}, 14 - 2 + 12},       // V starts 2 texels left of A's advance
        {"VA", {-1, 12 + 1}, 12 + 14},              // the pair is ordered: V then A is not adjusted
        {"A A", {1, 14, 14 + 6 + 1}, 14 + 6 + 14},  // the space is a glyph of its own, drawn empty
        {"AAV", {1, 15, 28 - 2 - 1}, 28 - 2 + 12},
        {"xyz", {}, 0},        // no glyphs: nothing drawn, the pen stays
        {"AxA", {1, 15}, 28},  // a missing glyph does not move the pen
        {"", {}, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a 0 must really come from the layout.
        int pen = -1;
        EXPECT_EQ(Lefts(f.Quads(c.text, &pen)), c.lefts) << c.text;
        EXPECT_EQ(pen, c.pen) << c.text;
    }
}

TEST(FontLayout, KerningAppliesToTheNextCharacterEvenWithoutItsGlyph)
{
    FontFixture f = LetterFont();
    // The font has no x, yet the pair (A, x) counts. The pen goes 14 + 5 = 19, stays there for x,
    // and ends at 33 after the second A.
    f.kerning = {{'A', 'x', 5}, {'A', 'x', 9}};
    int pen = 0;
    EXPECT_EQ(f.Quads("AxA", &pen).size(), 2u);
    EXPECT_EQ(pen, 14 + 5 + 14) << "the first matching pair counts";
}

TEST(FontLayout, QuadCornersFollowOffsetsAndSize)
{
    // The temporary font lives until the end of this statement, and the quads are returned by
    // value, so nothing refers to it later.
    const auto quads = LetterFont().Quads("V");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].left, -1);
    EXPECT_EQ(quads[0].right, -1 + 15);
    EXPECT_EQ(quads[0].top, 3);
    EXPECT_EQ(quads[0].bottom, 3 + 16);
}

TEST(FontLayout, BytesAbove127MatchNoGlyph)
{
    FontFixture f;
    // Ids for both ways the byte E9 could be widened: 0xE9 as an unsigned char, 0xFFE9 as a
    // negative char stored in 16 bits. Neither may match.
    f.glyphs = {{0xE9, 0, 0, 4, 4, 0, 0, 4, 0, 0}, {0xFFE9, 0, 0, 4, 4, 0, 0, 4, 0, 0}};
    int pen = 1;
    EXPECT_TRUE(f.Quads("\xE9\xFF\x80", &pen).empty());
    EXPECT_EQ(pen, 0);
}

TEST(FontLayout, EveryRecordOfACharacterIsDrawn)
{
    FontFixture f;
    // The two records of A stand apart with B between them, so the search must run over the whole
    // table. The second quad starts after the first one's advance of 5, and the pen ends at 5 + 3
    // = 8.
    f.glyphs = {{'A', 0, 0, 4, 4, 0, 0, 5, 0, 0}, {'B', 0, 0, 4, 4, 0, 0, 1, 0, 0}, {'A', 8, 0, 4, 4, 0, 0, 3, 0, 0}};
    int pen = 0;
    EXPECT_EQ(Lefts(f.Quads("A", &pen)), (std::vector<int>{0, 5}));
    EXPECT_EQ(pen, 8);
}

TEST(FontLayout, TextureCoordinatesCoverExactlyTheGlyphTexels)
{
    // Two widths with the same height, so that a fixed texture size or a swap of width and height
    // is noticed.
    for (int width : {256, 512}) {
        FontFixture f;
        f.width = width;
        f.height = 256;
        f.glyphs = {{'g', 16, 0, 16, 16, 0, 0, 16, 0, 0}, {'h', 40, 100, 8, 20, 0, 0, 8, 0, 0}};
        const auto quads = f.Quads("gh");
        ASSERT_EQ(quads.size(), 2u);
        const float w = static_cast<float>(width);
        EXPECT_FLOAT_EQ(quads[0].sLeft, 16 / w);
        EXPECT_FLOAT_EQ(quads[0].sRight, 32 / w);
        // The t coordinate runs upwards while glyph rows count down from the top. Row 0 is at t =
        // 1, and row 100 of 256 at 156 / 256.
        EXPECT_FLOAT_EQ(quads[0].tTop, 1.0f);
        EXPECT_FLOAT_EQ(quads[0].tBottom, 240 / 256.0f);
        EXPECT_FLOAT_EQ(quads[1].sLeft, 40 / w);
        EXPECT_FLOAT_EQ(quads[1].sRight, 48 / w);
        EXPECT_FLOAT_EQ(quads[1].tTop, 156 / 256.0f);
        EXPECT_FLOAT_EQ(quads[1].tBottom, 136 / 256.0f);
    }
}

TEST(FontLayout, NoTextureGivesFiniteCoordinates)
{
    FontFixture f = LetterFont();
    // With a zero size, a plain division of the texel positions would give infinity or NaN.
    f.width = 0;
    f.height = 0;
    const auto quads = f.Quads("AV");
    ASSERT_EQ(quads.size(), 2u);
    for (const GlyphQuad& q : quads)
        for (float v : {q.sLeft, q.sRight, q.tTop, q.tBottom}) EXPECT_TRUE(std::isfinite(v));
}

TEST(FontLayout, NullTablesOrTextDrawNothing)
{
    const FontFixture f = LetterFont();
    std::vector<GlyphQuad> quads;
    EXPECT_EQ(fontlayout::Layout(f.Metrics(), nullptr, quads), 0);
    FontMetrics none = f.Metrics();
    // The count still says three glyphs, so the null pointer itself has to stop the layout.
    none.glyphs = nullptr;
    EXPECT_EQ(fontlayout::Layout(none, "AV", quads), 0);
    EXPECT_TRUE(quads.empty());
}

TEST(FontLayout, LongTextsKeepThePenBounded)
{
    FontFixture f;
    // 70000 advances of 32767 come to 2,293,690,000, more than an int can hold. Unchecked addition
    // would overflow, which is undefined for signed numbers.
    f.glyphs = {{'W', 0, 0, 1, 1, 0, 0, 32767, 0, 0}};
    const std::string text(70000, 'W');
    int pen = 0;
    const auto quads = f.Quads(text.c_str(), &pen);
    EXPECT_EQ(quads.size(), text.size());
    EXPECT_GT(pen, 0);
    // Equality is allowed, so a pen held at a limit passes, while one that wraps to a negative
    // position does not.
    EXPECT_GE(quads.back().left, quads[quads.size() - 2].left);
}

// Drawing ----------------------------------------------------------------------------------------

constexpr int kView = 64;

// Text drawn with fonts written into the data folder: images of solid glyph cells and their glyph files.
class FontDraw : public GLSceneTest {
protected:
    // The library is started and shut down once per test object, so images may be made anywhere in
    // between.
    FontDraw() : GLSceneTest("font", kView, kView) { FreeImage_Initialise(false); }
    ~FontDraw() override { FreeImage_DeInitialise(); }

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the code below would go on to use a scene that may not exist.
        if (HasFatalFailure()) return;
        scene->StartOpenGL();
        // Anisotropic sampling spreads over neighbouring texels even at 1:1 on llvmpipe; texel-exact
        // checks need plain bilinear filtering.
        scene->SetTexFilter(tf_bilinear);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // A solid rectangle in image coordinates, and its opaque colour.
    struct Cell {
        int x, y, w, h;
        uint8_t r, g, b;
    };

    // An RGBA image, opaque in the cells and transparent black elsewhere; y counts from the top row.
    void WriteImage(const std::string& name, int width, int height, const std::vector<Cell>& cells) const
    {
        FIBITMAP* image = FreeImage_Allocate(width, height, 32);
        for (int y = 0; y < height; ++y) std::fill_n(FreeImage_GetScanLine(image, y), width * 4, 0);
        for (const Cell& c : cells) {
            for (int y = c.y; y < c.y + c.h; ++y) {
                // FreeImage stores scanline 0 at the bottom. In an image 64 rows high, cell row 8
                // is therefore written to scanline 55.
                BYTE* line = FreeImage_GetScanLine(image, height - 1 - y);
                for (int x = c.x; x < c.x + c.w; ++x) {
                    // The byte order of a pixel differs between platforms, so the library's own
                    // channel indices are used.
                    line[x * 4 + FI_RGBA_RED] = c.r;
                    line[x * 4 + FI_RGBA_GREEN] = c.g;
                    line[x * 4 + FI_RGBA_BLUE] = c.b;
                    line[x * 4 + FI_RGBA_ALPHA] = 255;
                }
            }
        }
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, image, bundle.Data(name + ".png").c_str(), 0));
        FreeImage_Unload(image);
    }

    void WriteGlyphs(const std::string& name, const FontTables& tables) const
    {
        ASSERT_TRUE(bundle.Write(name + ".fnt", fontfile::Encode(tables)));
    }

    // 'A' white at (0, 0) 8 x 8 and 'B' red at (16, 8) 8 x 8 in an image of the given size.
    void LoadCellFont(int width, int height, std::vector<FontKerningPair> kerning = {})
    {
        // B lies off both axes, at a different column and row from A, so a wrong s or t coordinate
        // samples transparent texels and shows up as missing pixels.
        WriteImage("cells", width, height, {{0, 0, 8, 8, 255, 255, 255}, {16, 8, 8, 8, 255, 0, 0}});
        FontTables t;
        t.glyphs = {{'A', 0, 0, 8, 8, 0, 0, 8, 0, 0}, {'B', 16, 8, 8, 8, 0, 0, 8, 0, 0}};
        t.kerning = std::move(kerning);
        WriteGlyphs("cells", t);
        // LoadFont takes the bare name and finds both files by it, so the image and the glyph file
        // have to be written first.
        scene->LoadFont("cells");
    }

    // Pixels of the view with y counted from the top row, as the text is placed.
    std::vector<uint8_t> TopDownPixels()
    {
        std::vector<uint8_t> bottomUp = gl->ReadPixels(0, 0, kView, kView, GL_BACK);
        std::vector<uint8_t> topDown(bottomUp.size());
        // Row 0 of the result is row 63 of the pixels read back, because OpenGL delivers the
        // lowest row first.
        for (int y = 0; y < kView; ++y)
            std::copy_n(bottomUp.begin() + (kView - 1 - y) * kView * 4, kView * 4, topDown.begin() + y * kView * 4);
        return topDown;
    }

    // Count of pixels whose colour differs from the expectation: inside the rectangle it is rgb, outside black.
    int Mismatches(int left, int top, int right, int bottom, uint8_t r, uint8_t g, uint8_t b)
    {
        // Looks at the whole view, so missing text and stray pixels both count. Right and bottom
        // are exclusive, and an empty rectangle such as (0, 0, 0, 0) demands an entirely black
        // view.
        const std::vector<uint8_t> px = TopDownPixels();
        int wrong = 0;
        for (int y = 0; y < kView; ++y) {
            for (int x = 0; x < kView; ++x) {
                const bool inside = x >= left && x < right && y >= top && y < bottom;
                const uint8_t* p = &px[(y * kView + x) * 4];
                const uint8_t want[3] = {inside ? r : uint8_t(0), inside ? g : uint8_t(0), inside ? b : uint8_t(0)};
                // A difference of up to 2 per channel is accepted as rounding in blending and
                // filtering. Alpha is not compared.
                if (std::abs(p[0] - want[0]) > 2 || std::abs(p[1] - want[1]) > 2 || std::abs(p[2] - want[2]) > 2)
                    ++wrong;
            }
        }
        return wrong;
    }
};

TEST_F(FontDraw, LoadFontFillsTablesAndTexture)
{
    LoadCellFont(64, 64, {{'A', 'B', -2}});
    ASSERT_NE(scene->fontGlyphs, nullptr);
    EXPECT_EQ(scene->glyphCount, 2);
    ASSERT_NE(scene->fontKerning, nullptr);
    EXPECT_EQ(scene->kerningCount, 1);
    ASSERT_TRUE(scene->ValidTexture(scene->fontSlot));
    EXPECT_EQ(scene->texSlots[scene->fontSlot].texWidth, 64);
    // Loading must not start the rendering of a scene that was not running; the next test covers
    // the opposite state.
    EXPECT_FALSE(scene->renderRunning);
}

TEST_F(FontDraw, LoadFontKeepsRenderRunning)
{
    scene->Start();
    LoadCellFont(64, 64);
    EXPECT_TRUE(scene->renderRunning);
}

TEST_F(FontDraw, GlyphsLandOnTheirOwnTexels)
{
    struct Case {
        int width, height;
        const char* text;
        int right;
        uint8_t r, g, b;
    };
    // Drawn from x = 10 at scale 1, two glyphs of 8 texels end at 26 and one at 18. Doubling the
    // image width must not change the pixels, though it halves the s coordinates.
    const Case cases[] = {
        {64, 64, "AA", 26, 255, 255, 255},
        {128, 64, "AA", 26, 255, 255, 255},
        {64, 64, "B", 18, 255, 0, 0},
        {128, 64, "B", 18, 255, 0, 0},
    };
    for (const Case& c : cases) {
        LoadCellFont(c.width, c.height);
        glClear(GL_COLOR_BUFFER_BIT);
        scene->Draw2DChars(10, 10, 0, 1, c.text, 1, 1, 1, 1);
        EXPECT_EQ(Mismatches(10, 10, c.right, 18, c.r, c.g, c.b), 0) << c.width << "x" << c.height << " " << c.text;
    }
}

TEST_F(FontDraw, KerningPullsTheNextGlyphLeft)
{
    LoadCellFont(64, 64, {{'A', 'A', -2}});
    scene->Draw2DChars(10, 10, 0, 1, "AA", 1, 1, 1, 1);
    // The second glyph starts at 16 and ends at 24. Columns 16 and 17 are drawn twice, and since
    // blending adds to what is there, white saturates and stays white.
    EXPECT_EQ(Mismatches(10, 10, 24, 18, 255, 255, 255), 0);
}

TEST_F(FontDraw, ScaleAndColourApply)
{
    scene->SetTexFilter(tf_nearest);  // magnified texels keep hard edges
    LoadCellFont(64, 64);
    // At scale 2 the 8 texels cover 16 pixels, from (4, 6) to (20, 22), and the green colour tints
    // the white cell.
    scene->Draw2DChars(4, 6, 0, 2, "A", 0, 1, 0, 1);
    EXPECT_EQ(Mismatches(4, 6, 20, 22, 0, 255, 0), 0);
}

TEST_F(FontDraw, TriangleCountGrowsTwoPerGlyph)
{
    LoadCellFont(64, 64);
    const struct {
        const char* text;
        int triangles;
    } cases[] = {{"A", 2}, {"ABBA", 8}, {"xyz", 0}, {"\xE9", 0}, {"AxB", 4}, {"", 0}};
    for (const auto& c : cases) {
        // A start value other than 0 shows that the draw adds to the count and does not overwrite
        // it.
        scene->triangleCount = 5;
        glClear(GL_COLOR_BUFFER_BIT);
        scene->Draw2DChars(0, 0, 0, 1, c.text, 1, 1, 1, 1);
        EXPECT_EQ(scene->triangleCount, 5 + c.triangles) << c.text;
        if (c.triangles == 0) {
            // The empty rectangle makes this a check that no pixel was touched.
            EXPECT_EQ(Mismatches(0, 0, 0, 0, 0, 0, 0), 0) << c.text;
        }
    }
}

TEST_F(FontDraw, Draw2DCharsLeavesTheDocumentedState)
{
    LoadCellFont(64, 64);
    // Set to something else beforehand, so the blend factors read below can only come from the
    // draw.
    glBlendFunc(GL_ONE, GL_ZERO);
    scene->Draw2DChars(0, 0, 0, 1, "A", 1, 1, 1, 1);
    for (GLenum cap : {GL_BLEND, GL_TEXTURE_2D, GL_DEPTH_TEST, GL_CULL_FACE}) EXPECT_TRUE(glIsEnabled(cap)) << cap;
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_WRITEMASK, &value);
    EXPECT_EQ(value, GL_TRUE);
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    // A depth of 1 means every matrix pushed during the draw was popped again; a leftover push
    // would fill the stack over many frames.
    for (GLenum depth : {GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH}) {
        glGetIntegerv(depth, &value);
        EXPECT_EQ(value, 1) << depth;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontDraw, WithoutGlyphTableNothingIsDrawn)
{
    // The image is white all over, so any quad drawn from it would be visible.
    WriteImage("imageonly", 64, 64, {{0, 0, 64, 64, 255, 255, 255}});
    scene->LoadFont("imageonly");
    EXPECT_EQ(scene->fontGlyphs, nullptr);
    scene->triangleCount = 0;
    scene->Draw2DChars(0, 0, 0, 1, "AB", 1, 1, 1, 1);
    EXPECT_EQ(scene->triangleCount, 0);
    EXPECT_EQ(Mismatches(0, 0, 0, 0, 0, 0, 0), 0);
}

TEST_F(FontDraw, ReloadingReplacesTablesAndFreesTheOldImage)
{
    LoadCellFont(64, 64, {{'A', 'B', -2}});
    const int oldSlot = scene->fontSlot;
    // No such files exist. The old font still goes: its texture is freed, the tables are dropped,
    // and slot 0 stands for having no font.
    scene->LoadFont("no_such_font");
    EXPECT_EQ(scene->fontSlot, 0);
    EXPECT_EQ(scene->fontGlyphs, nullptr);
    EXPECT_EQ(scene->fontKerning, nullptr);
    EXPECT_FALSE(scene->ValidTexture(oldSlot));
}

// Once the font's texture entry has been emptied, the tables stay until another glyph file replaces them.
TEST_F(FontDraw, TablesWithoutTheirTextureStayUntilReplaced)
{
    LoadCellFont(64, 64, {{'A', 'B', -2}});
    // Empties the texture entry behind the font's back, so the following load finds no valid old
    // texture.
    scene->FreeTexture(scene->fontSlot);
    // Kept to compare addresses: the same array must stay in place, not an equal copy.
    const FontGlyph* glyphs = scene->fontGlyphs;
    scene->LoadFont("no_such_font");
    EXPECT_EQ(scene->fontSlot, 0);
    EXPECT_EQ(scene->fontGlyphs, glyphs);
    EXPECT_EQ(scene->glyphCount, 2);
    EXPECT_NE(scene->fontKerning, nullptr);

    scene->FreeTexture(scene->fontSlot);
    FontTables t;
    t.glyphs = {{'C', 0, 0, 8, 8, 0, 0, 8, 0, 0}};
    // Only a glyph file is written under this name, no image, so the tables are replaced without a
    // new texture.
    WriteGlyphs("other", t);
    scene->LoadFont("other");
    ASSERT_NE(scene->fontGlyphs, nullptr);
    EXPECT_EQ(scene->glyphCount, 1);
    EXPECT_EQ(scene->fontGlyphs[0].id, 'C');
    EXPECT_EQ(scene->fontKerning, nullptr) << "a file without pairs replaces the pairs too";
    EXPECT_EQ(scene->kerningCount, 0);
}

TEST_F(FontDraw, DeleteFontMetricKeepsCounts)
{
    LoadCellFont(64, 64, {{'A', 'B', -2}});
    scene->DeleteFontMetric();
    EXPECT_EQ(scene->fontGlyphs, nullptr);
    EXPECT_EQ(scene->fontKerning, nullptr);
    // The counts outlive the tables, so code that walks them has to test the pointers and not rely
    // on the counts.
    EXPECT_EQ(scene->glyphCount, 2);
    EXPECT_EQ(scene->kerningCount, 1);
    // A second call meets pointers that are already null.
    scene->DeleteFontMetric();
}

TEST_F(FontDraw, MalformedGlyphFileLoadsWithoutTables)
{
    WriteImage("broken", 64, 64, {});
    // The size of -1 ends the reading at once. The chain ends in a reference to a temporary, which
    // is copied into b before the temporary goes away.
    const Bytes b = Bytes{}.Header().Block(4, -1).Zeros(40);
    ASSERT_TRUE(bundle.Write("broken.fnt", b.data));
    scene->LoadFont("broken");
    EXPECT_EQ(scene->fontGlyphs, nullptr);
    EXPECT_EQ(scene->glyphCount, 0);
}

// Vertices in window coordinates of whatever the font draws, collected in feedback mode.
std::vector<std::array<float, 3>> FeedbackVertices(const std::function<void()>& draw)
{
    std::vector<GLfloat> buffer(4096);
    // The buffer has to be set before feedback mode is entered. GL_3D records three floats, x, y
    // and depth, for each vertex.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of values written, or a negative number if the
    // buffer was too small. In that case the loop does not run, and the caller sees no vertices.
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<std::array<float, 3>> vertices;
    for (GLint i = 0; i < used;) {
        const auto token = static_cast<GLenum>(buffer[i++]);
        // A polygon record is the token, the vertex count and then the coordinates. Other values
        // are stepped over one at a time.
        if (token != GL_POLYGON_TOKEN) continue;
        const int count = static_cast<int>(buffer[i++]);
        for (int v = 0; v < count; ++v, i += 3) vertices.push_back({buffer[i], buffer[i + 1], buffer[i + 2]});
    }
    return vertices;
}

TEST_F(FontDraw, ColourFormSitsAtDepthMinusTwoWithTwelveByTen)
{
    LoadCellFont(64, 64);
    // Culling takes place before feedback, so a face turned away by the upside-down projection
    // would not be recorded.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Four units per pixel, so the whole 12 x 10 scaled glyph stays inside the view; eye depth -2 lands
    // in the middle of the depth range.
    glOrtho(0, 4 * kView, 4 * kView, 0, 1, 3);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const cColor white{1, 1, 1, 1};
    const auto vertices = FeedbackVertices([&] { scene->DrawChars(1, 2, "A", white); });
    ASSERT_FALSE(vertices.empty());
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& v : vertices) {
        // Converts window pixels back to the projection's units, four to a pixel, with y turned to
        // count from the top. A right edge at pixel 24.25 gives 97.
        minX = std::min(minX, 4 * v[0]);
        maxX = std::max(maxX, 4 * v[0]);
        minY = std::min(minY, 4 * (kView - v[1]));
        maxY = std::max(maxY, 4 * (kView - v[1]));
        // Depth 2 between the planes at 1 and 3 maps to (2 - 1) / (3 - 1) = 0.5.
        EXPECT_NEAR(v[2], 0.5f, 1e-3f);
    }
    EXPECT_NEAR(minX, 1, 1e-3);
    // The 8-texel glyph is scaled by 12 across and 10 down, so it spans 1 to 97 and 2 to 82.
    EXPECT_NEAR(maxX, 1 + 8 * 12, 1e-3);
    EXPECT_NEAR(minY, 2, 1e-3);
    EXPECT_NEAR(maxY, 2 + 8 * 10, 1e-3);
}

TEST_F(FontDraw, Draw3DCharsLeavesItsRotationInTheCallersMatrix)
{
    LoadCellFont(64, 64);
    glMatrixMode(GL_MODELVIEW);
    // Starting from the identity, whatever is in the matrix afterwards was left there by the draw.
    glLoadIdentity();
    scene->Draw3DChars(0, 0, -5, 1, "A", 1, 1, 1, 1);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // A half turn about the x axis, which negates y and z. The translation part is zero, so the
    // position (0, 0, -5) is not left behind. Callers who draw more afterwards must save and
    // restore the matrix themselves.
    const float expected[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << i;
}

void InstallDefaultFont(const TempBundle& bundle)
{
    // Goes from this source file up to the project root, so the source tree must be present where
    // the test runs.
    const std::filesystem::path resources = std::filesystem::path(__FILE__).parent_path().parent_path() / "resources";
    for (const char* file : {"font.png", "font.fnt"})
        std::filesystem::copy_file(resources / file, bundle.Data(file),
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST_F(FontDraw, FrameRateTextAddsTwoTrianglesPerGlyph)
{
    InstallDefaultFont(bundle);
    scene->LoadFont("font");
    const struct {
        bool stereo;
        const char* text;  // what the overlay shows for 123 triangles at 45 frames per second
    } cases[] = {{false, "123 @45"}, {true, "123 @45Eye 0.30 Len 0.40"}};
    // The overlay shows the count as it was before its own triangles were added. For "123 @45"
    // that is 7 glyphs, spaces included, and a final count of 123 + 14 = 137; the stereo text has
    // 24 glyphs and gives 171.
    for (const auto& c : cases) {
        scene->stereoEnabled = c.stereo;
        scene->triangleCount = 123;
        scene->measuredFps = 45;
        scene->RenderFPS();
        EXPECT_EQ(scene->triangleCount, 123 + 2 * static_cast<int>(std::strlen(c.text))) << c.text;
    }
}

TEST_F(FontDraw, DefaultFontCoversPrintableAscii)
{
    InstallDefaultFont(bundle);
    scene->LoadFont("font");
    ASSERT_NE(scene->fontGlyphs, nullptr);
    ASSERT_TRUE(scene->ValidTexture(scene->fontSlot));
    const TexSlot& tex = scene->texSlots[scene->fontSlot];
    // A power of two has a single bit set, so it shares none with the number below it: 256 & 255
    // is 0, while 96 & 95 is 64.
    for (int side : {static_cast<int>(tex.texWidth), static_cast<int>(tex.texHeight)})
        EXPECT_EQ(side & (side - 1), 0) << side << " is not a power of two";
    std::string printable;
    for (int c = 32; c <= 126; ++c) printable += static_cast<char>(c);
    scene->triangleCount = 0;
    scene->Draw2DChars(0, 0, 0, 0.6f, printable.c_str(), 1, 1, 1, 1);
    // Codes 32 to 126 are 95 characters at two triangles each. The space counts too, as its empty
    // quad is still drawn.
    EXPECT_EQ(scene->triangleCount, 2 * 95);
    for (int i = 0; i < scene->glyphCount; ++i) {
        const FontGlyph& g = scene->fontGlyphs[i];
        // A rectangle reaching beyond the image would sample texels that do not belong to the
        // glyph.
        EXPECT_LE(g.x + g.width, tex.texWidth) << g.id;
        EXPECT_LE(g.y + g.height, tex.texHeight) << g.id;
        // The space draws nothing visible, so its advance is all that separates words.
        if (g.id == ' ') {
            EXPECT_GT(g.xAdvance, 0);
        }
    }
    glClear(GL_COLOR_BUFFER_BIT);
    scene->Draw2DChars(0, 20, 0, 1, "Hello", 1, 1, 1, 1);
    const std::vector<uint8_t> px = TopDownPixels();
    int lit = 0;
    // Steps over whole RGBA pixels and looks at red alone, which is enough for white text.
    for (size_t i = 0; i < px.size(); i += 4) lit += px[i] > 128;
    EXPECT_GT(lit, 50) << "the default font draws visible text";
}

}  // namespace
