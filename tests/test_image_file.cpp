// Image decoding without GL: the size ladder, the pixel layout of every kind of image, refusals of
// malformed and oversized files, memory input and URLs.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/ImageFile.h"
#include "engine/ImageHeader.h"
#include "tests/support/TempBundle.h"

namespace {

// Channels stand in the order the decoder returns them, so an expected colour reads straight
// against the output bytes. FreeImage's RGBQUAD runs blue, green, red, which is why Painted
// reorders the fields.
struct Rgba {
    uint8_t r, g, b, a;
};

using PixelFn = std::function<Rgba(int x, int y)>;  // y counts from the picture's bottom row

// Result of one decode, owning the pixel buffer. The sides and channels start at -1, so a sum of 0
// after a refusal shows that the loader wrote its zero outputs rather than leaving them alone.
struct Decoded {
    std::unique_ptr<uint8_t[]> pixels;
    int width = -1;
    int height = -1;
    int channels = -1;

    // Rows are taken as packed with no padding and the bottom row first. In a 64-wide RGB picture
    // At(63, 31) is (31 x 64 + 63) x 3 = byte 6141. The product starts in size_t, and there is no
    // range check, so callers keep x and y inside the decoded sides.
    const uint8_t* At(int x, int y) const { return pixels.get() + (static_cast<size_t>(y) * width + x) * channels; }
};

// Decodes through the path entry point; a limit of 0 leaves the sides to the ladder alone. Callers
// test pixels for null before calling At.
Decoded Load(const std::string& path, int limit = 0)
{
    Decoded d;
    // The unique_ptr takes the returned array over and frees it with delete[], so a test may leave
    // early on a failed ASSERT without leaking it.
    d.pixels.reset(LoadImageFile(path.c_str(), &d.width, &d.height, &d.channels, limit));
    return d;
}

// A true-colour bitmap (24 or 32 bits) with every pixel from fn.
FIBITMAP* Painted(int w, int h, int bpp, const PixelFn& fn)
{
    // The caller owns the bitmap returned. In this document it goes to Save or is unloaded by
    // JpegFile.
    FIBITMAP* dib = FreeImage_Allocate(w, h, bpp);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // FreeImage counts scanlines from the bottom, so y goes through unchanged and fn(x, 0)
            // colours the bottom row.
            Rgba c = fn(x, y);
            // RGBQUAD is blue, green, red, reserved. The reserved byte carries alpha in a 32-bit
            // bitmap and is ignored in a 24-bit one.
            RGBQUAD q{c.b, c.g, c.r, c.a};
            FreeImage_SetPixelColor(dib, x, y, &q);
        }
    }
    return dib;
}

// Three well separated values, so a swapped channel order cannot pass within the tolerance of 2
// that the ladder test allows.
Rgba Solid(int, int)
{
    return {200, 100, 50, 255};
}

class ImageFileTest : public ::testing::Test {
protected:
    // Saves and releases the bitmap.
    std::string Save(FIBITMAP* dib, FREE_IMAGE_FORMAT format, const std::string& name, int flags = 0)
    {
        // The bitmap is unloaded whether or not the save worked, so the caller must not touch dib
        // afterwards and has to build a new one for a second file. A failed save is recorded
        // without stopping, and the path is returned all the same.
        std::string path = folder.Path(name);
        EXPECT_TRUE(FreeImage_Save(format, dib, path.c_str(), flags)) << name;
        FreeImage_Unload(dib);
        return path;
    }

    // GoogleTest builds a new fixture object for each test, so this folder object is not shared
    // between tests.
    TempFolder folder{"image"};
};

struct SizeCase {
    int width, height, limit, expectWidth, expectHeight;
};

std::ostream& operator<<(std::ostream& out, const SizeCase& c)
{
    return out << c.width << 'x' << c.height << " limit " << c.limit;
}

class LadderTest : public ImageFileTest, public ::testing::WithParamInterface<SizeCase> {};

// Writes a solid picture of the case's size and decodes it under the case's limit. The sides are
// checked before the last pixel is read, and that pixel sits at the far end of the buffer, where a
// wrong side or row length would show.
TEST_P(LadderTest, SidesFollowTheLadderAndTheLimit)
{
    const SizeCase& c = GetParam();
    std::string path = Save(Painted(c.width, c.height, 24, Solid), FIF_PNG, "size.png");
    Decoded d = Load(path, c.limit);
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(d.width, c.expectWidth);
    EXPECT_EQ(d.height, c.expectHeight);
    EXPECT_EQ(d.channels, 3);
    // A solid picture stays solid through the rescale, wherever it is sampled.
    const uint8_t* last = d.At(d.width - 1, d.height - 1);
    EXPECT_NEAR(last[0], 200, 2);
    EXPECT_NEAR(last[1], 100, 2);
    EXPECT_NEAR(last[2], 50, 2);
}

// The expected sides fit one rule: the largest power of two not above the side, held between 64
// and 4096, then cut to a limit above 0. So 100 x 300 gives 64 x 256, 30 rises to 64, 5000 falls
// to 4096, and a limit of 50 gives 50, which is no power of two. Width and height are worked out
// apart, so the aspect ratio may change.
INSTANTIATE_TEST_SUITE_P(Sizes, LadderTest,
                         ::testing::Values(SizeCase{100, 300, 0, 64, 256}, SizeCase{64, 64, 0, 64, 64},
                                           SizeCase{30, 30, 0, 64, 64}, SizeCase{5000, 5000, 0, 4096, 4096},
                                           SizeCase{256, 256, 128, 128, 128}, SizeCase{100, 300, 128, 64, 128},
                                           SizeCase{64, 64, 50, 50, 50}, SizeCase{8192, 64, 0, 4096, 64}));

// Bottom half blue, top half red, a green pixel at the bottom-left corner.
Rgba Halves(int x, int y)
{
    // The single green corner marks the picture's origin, so a flip either way moves it. The split
    // below is fixed at row 32 whatever the height: a 16 x 16 picture painted with this has no red
    // half and is blue apart from the corner.
    if (x == 0 && y == 0) return {0, 255, 0, 255};
    return y < 32 ? Rgba{0, 0, 255, 255} : Rgba{255, 0, 0, 255};
}

TEST_F(ImageFileTest, BottomRowFirstInRgbOrder)
{
    Decoded d = Load(Save(Painted(64, 64, 24, Halves), FIF_PNG, "halves.png"));
    ASSERT_NE(d.pixels, nullptr);
    ASSERT_EQ(d.channels, 3);
    const std::array<uint8_t, 3> green{0, 255, 0}, blue{0, 0, 255}, red{255, 0, 0};
    // The samples sit on both sides of each edge: the corner and its neighbour, then rows 31 and
    // 32. A flip, a shift by one row or a red and blue swap changes at least one of them.
    EXPECT_EQ(0, std::memcmp(d.At(0, 0), green.data(), 3));
    EXPECT_EQ(0, std::memcmp(d.At(1, 0), blue.data(), 3));
    EXPECT_EQ(0, std::memcmp(d.At(63, 31), blue.data(), 3));
    EXPECT_EQ(0, std::memcmp(d.At(0, 32), red.data(), 3));
    EXPECT_EQ(0, std::memcmp(d.At(63, 63), red.data(), 3));
}

// A 50-pixel RGB row is 150 bytes where FreeImage keeps 152: every row must start in step.
TEST_F(ImageFileTest, RowPitchIsRespected)
{
    // The limit of 50 forces the awkward width. If the two padding bytes were copied along, the
    // drift would grow by 2 a row and reach 98 bytes at the top row, 49, which is why that row is
    // read across its full width.
    Decoded d = Load(Save(Painted(64, 64, 24, Halves), FIF_PNG, "pitch.png"), 50);
    ASSERT_NE(d.pixels, nullptr);
    ASSERT_EQ(d.width, 50);
    for (int x = 0; x < d.width; ++x) {
        const uint8_t* top = d.At(x, d.height - 1);
        EXPECT_GT(top[0], 200) << x;
        EXPECT_LT(top[2], 50) << x;
        // The green corner belongs to row 0, so the blue check reads the row above it.
        const uint8_t* low = d.At(x, 1);
        EXPECT_LT(low[0], 50) << x;
        EXPECT_GT(low[2], 200) << x;
    }
}

TEST_F(ImageFileTest, RgbaKeepsAlphaAsFourthByte)
{
    // Four different values, so no two channels can change places unseen. They must also come back
    // unscaled: colour 10 under alpha 40 stays 10 here, while the URL loader multiplies colour by
    // alpha.
    auto fn = [](int, int) { return Rgba{10, 20, 30, 40}; };
    Decoded d = Load(Save(Painted(64, 64, 32, fn), FIF_PNG, "rgba.png"));
    ASSERT_NE(d.pixels, nullptr);
    ASSERT_EQ(d.channels, 4);
    const std::array<uint8_t, 4> expect{10, 20, 30, 40};
    EXPECT_EQ(0, std::memcmp(d.At(5, 7), expect.data(), 4));
}

// An indexed bitmap whose pixel at (x, y) takes index fn(x, y).
FIBITMAP* Indexed(int bpp, const std::vector<RGBQUAD>& palette, const std::function<int(int, int)>& fn)
{
    FIBITMAP* dib = FreeImage_Allocate(64, 64, bpp);
    // The palette is copied into the bitmap's own table, which holds 2 to the power of bpp
    // entries, so the vector must not be longer than that: at most 2 colours for 1 bit, 16 for 4
    // bits and 256 for 8 bits.
    std::copy(palette.begin(), palette.end(), FreeImage_GetPalette(dib));
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // SetPixelIndex reads the index through a byte pointer for 1, 4 and 8 bits alike, so
            // one temporary serves each depth. The cast would wrap an index above 255.
            BYTE index = static_cast<BYTE>(fn(x, y));
            FreeImage_SetPixelIndex(dib, x, y, &index);
        }
    }
    return dib;
}

// Even rows take index 0 and odd rows index 1, so two neighbouring rows show whether the palette
// was looked up and whether rows stay in order.
int RowParity(int, int y)
{
    return y % 2;
}

struct PaletteCase {
    const char* name;
    int bpp;
};

std::ostream& operator<<(std::ostream& out, const PaletteCase& c)
{
    return out << c.bpp << " bit";
}

class PaletteTest : public ImageFileTest, public ::testing::WithParamInterface<PaletteCase> {};

// Entry 0 is red and entry 1 blue, and RowParity puts them in rows 0 and 1. A decoder that handed
// back raw indices would give one channel holding 0 and 1 and fail at the channel count.
TEST_P(PaletteTest, PaletteColoursNotIndices)
{
    // All 16 entries start red, which fills a 4-bit palette completely; only entry 1 is then
    // changed.
    const std::vector<RGBQUAD> palette(16, RGBQUAD{10, 10, 200, 0});  // B, G, R: a red
    std::vector<RGBQUAD> colours = palette;
    colours[1] = RGBQUAD{200, 10, 10, 0};  // a blue
    Decoded d = Load(Save(Indexed(GetParam().bpp, colours, RowParity), FIF_PNG, GetParam().name));
    ASSERT_NE(d.pixels, nullptr);
    ASSERT_EQ(d.channels, 3);
    const std::array<uint8_t, 3> red{200, 10, 10}, blue{10, 10, 200};
    EXPECT_EQ(0, std::memcmp(d.At(3, 0), red.data(), 3));
    EXPECT_EQ(0, std::memcmp(d.At(3, 1), blue.data(), 3));
}

// The label comes from the depth because GoogleTest allows only letters, digits and underscores in
// a parameter name, and the file names have a dot.
INSTANTIATE_TEST_SUITE_P(Depths, PaletteTest, ::testing::Values(PaletteCase{"p8.png", 8}, PaletteCase{"p4.png", 4}),
                         [](const auto& info) { return std::to_string(info.param.bpp) + "bit"; });

TEST_F(ImageFileTest, PaletteWithTransparencyBecomesRgba)
{
    FIBITMAP* dib = Indexed(8, {RGBQUAD{0, 0, 255, 0}, RGBQUAD{255, 0, 0, 0}}, RowParity);
    // Entry 0 becomes fully transparent and entry 1 opaque. The transparent red must keep its 255
    // in the red byte, so the alpha has to arrive beside the colour without wiping it.
    BYTE table[2] = {0, 255};
    FreeImage_SetTransparencyTable(dib, table, 2);
    Decoded d = Load(Save(dib, FIF_PNG, "ptrns.png"));
    ASSERT_NE(d.pixels, nullptr);
    ASSERT_EQ(d.channels, 4);
    EXPECT_EQ(d.At(0, 0)[0], 255);
    EXPECT_EQ(d.At(0, 0)[3], 0);
    EXPECT_EQ(d.At(0, 1)[2], 255);
    EXPECT_EQ(d.At(0, 1)[3], 255);
}

TEST_F(ImageFileTest, GreyStaysOneChannel)
{
    // A palette where entry i is grey i counts as greyscale to FreeImage, so index and brightness
    // agree and one channel is enough. The sample at x = 10 has index 10 x 4 = 40; the largest, 63
    // x 4 = 252, still fits a byte.
    std::vector<RGBQUAD> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    Decoded d = Load(Save(Indexed(8, ramp, [](int x, int) { return x * 4; }), FIF_PNG, "grey.png"));
    ASSERT_NE(d.pixels, nullptr);
    ASSERT_EQ(d.channels, 1);
    EXPECT_EQ(*d.At(10, 3), 40);
}

TEST_F(ImageFileTest, OneBitGreyBecomesEightBit)
{
    // Index 1 must come out as 255, not 1: the palette's white is what is wanted after widening to
    // eight bits.
    std::vector<RGBQUAD> bw{RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    Decoded d = Load(Save(Indexed(1, bw, RowParity), FIF_PNG, "bw.png"));
    ASSERT_NE(d.pixels, nullptr);
    ASSERT_EQ(d.channels, 1);
    EXPECT_EQ(*d.At(7, 0), 0);
    EXPECT_EQ(*d.At(7, 1), 255);
}

TEST_F(ImageFileTest, SixteenBitGreyKeepsHighByte)
{
    FIBITMAP* dib = FreeImage_AllocateT(FIT_UINT16, 64, 64, 16);
    for (int y = 0; y < 64; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(dib, y));
        // The two bytes differ so that the kept one can be told: 0x8040 shifted right by 8 is
        // 0x80, while taking the low byte would give 0x40.
        for (int x = 0; x < 64; ++x) row[x] = 0x8040;
    }
    Decoded d = Load(Save(dib, FIF_PNG, "grey16.png"));
    ASSERT_NE(d.pixels, nullptr);
    ASSERT_EQ(d.channels, 1);
    EXPECT_EQ(*d.At(1, 1), 0x80);
}

TEST_F(ImageFileTest, SixteenBitRgbBecomesEightBitRgb)
{
    FIBITMAP* dib = FreeImage_AllocateT(FIT_RGB16, 64, 64, 48);
    for (int y = 0; y < 64; ++y) {
        auto* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(dib, y));
        // The low bytes are zero, so dropping them is exact: 0xC800 gives 200, 0x6400 gives 100
        // and 0x3200 gives 50, and the test can compare without a tolerance.
        for (int x = 0; x < 64; ++x) row[x] = FIRGB16{0xC800, 0x6400, 0x3200};
    }
    Decoded d = Load(Save(dib, FIF_PNG, "rgb16.png"));
    ASSERT_NE(d.pixels, nullptr);
    ASSERT_EQ(d.channels, 3);
    const std::array<uint8_t, 3> expect{200, 100, 50};
    EXPECT_EQ(0, std::memcmp(d.At(2, 2), expect.data(), 3));
}

// The name doubles as the file name, so its extension reaches the loader too. The refusal test for
// other formats reuses this struct and does not read the tolerance.
struct FormatCase {
    const char* name;
    FREE_IMAGE_FORMAT format;
    int bpp;
    int tolerance;  // lossy formats
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c)
{
    return out << c.name;
}

class FormatTest : public ImageFileTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, DecodesToRgbBottomFirst)
{
    const FormatCase& c = GetParam();
    Decoded d = Load(Save(Painted(64, 64, c.bpp, Halves), c.format, c.name));
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(d.channels, c.bpp / 8);
    // Columns and rows 10 and 50 lie well away from the seam at row 32 and from the green corner,
    // so the colour bleeding of JPEG blocks there does not enter the comparison.
    EXPECT_NEAR(d.At(10, 10)[2], 255, c.tolerance);
    EXPECT_NEAR(d.At(10, 10)[0], 0, c.tolerance);
    EXPECT_NEAR(d.At(10, 50)[0], 255, c.tolerance);
    EXPECT_NEAR(d.At(10, 50)[2], 0, c.tolerance);
}

// The 32-bit TGA must give four channels and the 24-bit files three, which follows from bpp / 8.
// Test names come from FreeImage's own format names, as the file names contain dots.
INSTANTIATE_TEST_SUITE_P(Formats, FormatTest,
                         ::testing::Values(FormatCase{"a.jpg", FIF_JPEG, 24, 12}, FormatCase{"a.bmp", FIF_BMP, 24, 0},
                                           FormatCase{"a.tga", FIF_TARGA, 32, 0}),
                         [](const auto& info) { return std::string(FreeImage_GetFormatFromFIF(info.param.format)); });

struct WrittenCase {
    const char* file;  // in the test data's images folder: 8 x 8, the top half red, the bottom blue
    int channels;
    int alpha;  // of every pixel, when there are four channels
    int tolerance;
};

std::ostream& operator<<(std::ostream& out, const WrittenCase& c)
{
    return out << c.file;
}

class WrittenByImageMagick : public ImageFileTest, public ::testing::WithParamInterface<WrittenCase> {};

// Files as a common tool writes them: BMPs with the 124-byte Windows header (true colour, bit fields
// with alpha, a palette, run-length rows) and a CMYK JPEG.
TEST_P(WrittenByImageMagick, DecodesBottomFirstInRgbOrder)
{
    const WrittenCase& c = GetParam();
    // The folder of prepared files comes from the environment. Without the variable the test fails
    // at once, since building a std::string from a null pointer is undefined.
    const char* data = std::getenv("VORASTA_TEST_DATA");
    ASSERT_NE(data, nullptr);
    Decoded d = Load(std::string(data) + "/images/" + c.file);
    ASSERT_NE(d.pixels, nullptr);
    ASSERT_EQ(d.channels, c.channels);
    // The 8 x 8 files are raised to the ladder's smallest side, 64, so the halves meet at row 32
    // and rows 10 and 50 lie inside the blue and the red half.
    EXPECT_NEAR(d.At(10, 10)[0], 0, c.tolerance);
    EXPECT_NEAR(d.At(10, 10)[2], 255, c.tolerance);
    EXPECT_NEAR(d.At(10, 50)[0], 255, c.tolerance);
    EXPECT_NEAR(d.At(10, 50)[2], 0, c.tolerance);
    // The alpha byte exists only with four channels; reading index 3 of a three-channel pixel
    // would return the next pixel's red.
    if (c.channels == 4) {
        EXPECT_NEAR(d.At(30, 30)[3], c.alpha, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WrittenByImageMagick,
                         ::testing::Values(WrittenCase{"v5_24bit.bmp", 3, 0, 0}, WrittenCase{"v5_palette.bmp", 3, 0, 0},
                                           WrittenCase{"v5_rle8.bmp", 3, 0, 0},
                                           WrittenCase{"v5_32bit_alpha.bmp", 4, 128, 0},
                                           WrittenCase{"cmyk.jpg", 3, 0, 12}),
                         [](const auto& info) {
                             // GoogleTest refuses dots in a parameter name, so v5_24bit.bmp
                             // becomes v5_24bit_bmp.
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return name;
                         });

// Run-length packets are expanded by the engine before FreeImage sees them: the picture is the one
// the same file stored uncompressed gives, for every depth FreeImage writes.
TEST_F(ImageFileTest, RunLengthTgaGivesTheUncompressedPicture)
{
    for (int bpp : {8, 24, 32}) {
        // A lambda rather than one shared bitmap, because Save unloads what it is given and each
        // depth needs the same picture twice.
        auto paint = [&]() {
            return bpp == 8 ? Indexed(8, {RGBQUAD{0, 0, 255, 0}, RGBQUAD{255, 0, 0, 0}}, RowParity)
                            : Painted(64, 64, bpp, Halves);
        };
        Decoded plain = Load(Save(paint(), FIF_TARGA, "plain.tga"));
        Decoded packed = Load(Save(paint(), FIF_TARGA, "packed.tga", TARGA_SAVE_RLE));
        ASSERT_NE(plain.pixels, nullptr) << bpp;
        ASSERT_NE(packed.pixels, nullptr) << bpp;
        ASSERT_EQ(packed.channels, plain.channels) << bpp;
        // Both pictures keep their 64 x 64 size, so the byte count is known and the comparison is
        // exact: TGA run-length packing loses nothing.
        EXPECT_EQ(0,
                  std::memcmp(packed.pixels.get(), plain.pixels.get(), 64 * 64 * static_cast<size_t>(plain.channels)))
            << bpp;
    }
}

// The file has PNG bytes under a .jpg name. If the extension won, a JPEG decoder would get them
// and the load would fail.
TEST_F(ImageFileTest, ContentDecidesOverExtension)
{
    std::string path = Save(Painted(64, 64, 24, Halves), FIF_PNG, "really-a-png.jpg");
    Decoded d = Load(path);
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(d.At(0, 0)[1], 255);
}

TEST_F(ImageFileTest, MissingOrEmptyInputFails)
{
    // The outputs start at 7 so that the zero sum after the first refusal proves they were
    // written. Later calls check just the null result, among them one with a null width pointer
    // and one with a folder for a path.
    int w = 7, h = 7, c = 7;
    EXPECT_EQ(LoadImageFile(folder.Path("none.png").c_str(), &w, &h, &c, 0), nullptr);
    EXPECT_EQ(w + h + c, 0);
    EXPECT_EQ(LoadImageFile(nullptr, &w, &h, &c, 0), nullptr);
    EXPECT_EQ(LoadImageFile("", &w, &h, &c, 0), nullptr);
    EXPECT_EQ(LoadImageFile(folder.Root().c_str(), &w, &h, &c, 0), nullptr);
    EXPECT_EQ(LoadImageFile(folder.Path("none.png").c_str(), nullptr, &h, &c, 0), nullptr);
    ASSERT_TRUE(folder.Write("empty.png", ""));
    EXPECT_EQ(LoadImageFile(folder.Path("empty.png").c_str(), &w, &h, &c, 0), nullptr);
}

TEST_F(ImageFileTest, GarbageFails)
{
    std::vector<uint8_t> garbage(4096);
    // A fixed seed repeats the same bytes from run to run with the same C library, so a failure
    // can be reproduced. The names matter as well: TGA has no signature at its start, so its
    // extension is what points to that format.
    std::srand(7);
    for (auto& b : garbage) b = static_cast<uint8_t>(std::rand());
    for (const char* name : {"garbage.png", "garbage.jpg", "garbage.tga", "garbage"}) {
        ASSERT_TRUE(folder.Write(name, garbage));
        EXPECT_EQ(Load(folder.Path(name)).pixels, nullptr) << name;
    }
}

// A pattern that compresses badly, so the PNG keeps plenty of pixel data for the cuts to remove.
// The casts wrap: at (1, 1) v is 202 ^ 1 = 203, green is 609 - 512 = 97 and blue 1421 - 1280 =
// 141.
Rgba Noise(int x, int y)
{
    uint8_t v = static_cast<uint8_t>((x * 131 + y * 71) ^ (x * y));
    return {v, static_cast<uint8_t>(v * 3), static_cast<uint8_t>(v * 7), 255};
}

TEST_F(ImageFileTest, TruncatedPngFails)
{
    std::vector<uint8_t> whole = ReadFile(Save(Painted(64, 64, 24, Noise), FIF_PNG, "whole.png"));
    // Guards the cut sizes below: the fixed ones go up to 60 and the last subtracts 20 from an
    // unsigned size.
    ASSERT_GT(whole.size(), 100u);
    // The cuts fall in different parts of the file. 8 bytes are just the signature, 30 stop inside
    // the header chunk's checksum, which ends at byte 33, and the last cut removes the 12-byte end
    // chunk with 8 bytes of the chunk before it.
    for (size_t keep : {size_t{8}, size_t{30}, size_t{60}, whole.size() / 2, whole.size() - 20}) {
        ASSERT_TRUE(folder.Write("cut.png", std::vector<uint8_t>(whole.begin(), whole.begin() + keep)));
        EXPECT_EQ(Load(folder.Path("cut.png")).pixels, nullptr) << keep;
    }
}

// Writes the low 16 bits, low byte first, as BMP, TGA, GIF and stored deflate blocks need: 0x1234
// becomes 34 12. Higher bits are dropped, and the vector must already reach at + 1.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}

// Low half first, so the result is little-endian over four bytes that must already exist.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// High byte first, the order PNG uses for lengths, sides and checksums; zlib ends its stream the
// same way. The shifts are 24, 16, 8 and 0.
void PutBig32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A 14-byte file header and a 40-byte info header, so pixels are declared at byte 54 and just 10
// bytes follow. At 60000 x 60000 and 24 bits the pixels would need 10,800,000,000 bytes, more than
// 32 bits can count, so a size check has to use wider arithmetic.
std::vector<uint8_t> BmpHeader(uint32_t w, uint32_t h, int bpp)
{
    std::vector<uint8_t> b(64, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, 64);
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, w);
    Put32(b, 22, h);
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bpp));
    return b;
}

std::vector<uint8_t> Text(const std::string& s)
{
    std::vector<uint8_t> b(s.begin(), s.end());
    // Adds 64 bytes of filler as the start of the pixel data, so the file is not merely a bare
    // header.
    b.resize(b.size() + 64, 0x80);
    return b;
}

std::vector<uint8_t> TgaHeader(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> b(64, 0);
    // Type 2 is uncompressed true colour. The header takes 18 bytes, which leaves 46 for a picture
    // that claims 65535 x 65535 pixels of 4 bytes.
    b[2] = 2;
    Put16(b, 12, w);
    Put16(b, 14, h);
    b[16] = 32;
    return b;
}

// The checksum PNG puts after each chunk, done bit by bit without a table: it starts from all ones
// and is inverted at the end.
uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Subtracting the lowest bit from 0 gives a mask of all ones or all zeros, so the
        // polynomial is mixed in only when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<uint8_t> PngHeader(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // The 16 bytes so far are the signature, the chunk length and its type. Adding 13 for the
    // fields and 4 for the checksum makes 33, so width lands at 16, height at 20 and the checksum
    // at 29.
    b.resize(b.size() + 13 + 4, 0);
    PutBig32(b, 16, w);
    PutBig32(b, 20, h);
    b[24] = 8;  // bit depth
    b[25] = 2;  // RGB
    // The checksum covers the type and the 13 field bytes, 17 from offset 12, and has to come
    // after the fields are set. With it correct, the file cannot be refused for a bad checksum
    // instead of its size.
    PutBig32(b, 29, Crc32(b.data() + 12, 17));
    b.resize(b.size() + 64, 0);
    return b;
}

std::vector<uint8_t> GifHeader(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    // GIF states its size twice: at bytes 6 and 8 for the whole screen, and at 18 and 20 for the
    // image whose descriptor starts with 0x2C at byte 13. Both get the same claim.
    Put16(b, 6, w);
    Put16(b, 8, h);
    Put16(b, 18, w);
    Put16(b, 20, h);
    b.resize(b.size() + 64, 0);
    return b;
}

struct HugeCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

// Each header claims far more pixels than the file holds or the caps allow: refused before FreeImage
// allocates them.
TEST_F(ImageFileTest, HugeDimensionsFail)
{
    const HugeCase cases[] = {
        {"wide.bmp", BmpHeader(60000, 60000, 24)}, {"deep.bmp", BmpHeader(16000, 16000, 32)},
        {"a.pgm", Text("P5\n20000 20000\n255\n")}, {"a.ppm", Text("P6\n16384 16384\n255\n")},
        {"a.tga", TgaHeader(65535, 65535)},        {"a.png", PngHeader(20000, 20000)},
        {"b.png", PngHeader(16384, 16384)},        {"a.gif", GifHeader(65535, 65535)},
    };
    for (const HugeCase& c : cases) {
        ASSERT_TRUE(folder.Write(c.name, c.bytes));
        EXPECT_EQ(Load(folder.Path(c.name)).pixels, nullptr) << c.name;
    }
}

// A decoder is given only what the engine reads: other formats are refused even when well formed.
TEST_F(ImageFileTest, OtherFormatsAreRefused)
{
    // The list covers formats with and without a palette. The bitmaps that are not 24-bit stay as
    // FreeImage allocates them, since a refusal does not depend on what the picture shows.
    const FormatCase others[] = {{"a.tif", FIF_TIFF, 24, 0}, {"a.ppm", FIF_PPM, 24, 0}, {"a.pgm", FIF_PGM, 8, 0},
                                 {"a.pbm", FIF_PBM, 1, 0},   {"a.gif", FIF_GIF, 8, 0},  {"a.webp", FIF_WEBP, 24, 0},
                                 {"a.xpm", FIF_XPM, 8, 0}};
    for (const FormatCase& c : others) {
        FIBITMAP* dib = c.bpp == 24 ? Painted(16, 16, 24, Halves) : FreeImage_Allocate(16, 16, c.bpp);
        const std::string path = Save(dib, c.format, c.name);
        const std::vector<uint8_t> bytes = ReadFile(path);
        // A file that failed to save would be refused too, so the bytes must be there before a
        // null result means anything.
        ASSERT_FALSE(bytes.empty()) << c.name;
        EXPECT_EQ(Load(path).pixels, nullptr) << c.name;
        int w = 7, h = 7, ch = 7;
        // The same bytes go in from memory with the real name as the hint, so neither way in may
        // open these formats. The outputs start at 7 to show that they are zeroed.
        EXPECT_EQ(LoadImageMemory(bytes.data(), bytes.size(), c.name, &w, &h, &ch, 0), nullptr) << c.name;
        EXPECT_EQ(w + h + ch, 0) << c.name;
    }
}

// Builders of small files of the formats read, each first checked to decode unchanged, then mutated.

void AppendPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body)
{
    // Appends length, type, body and checksum. The length counts the body alone, while the
    // checksum covers type and body. An empty body is valid: IEND gets length 0 and a checksum
    // over its four letters.
    const size_t at = png.size();
    png.resize(at + 8);
    PutBig32(png, at, static_cast<uint32_t>(body.size()));
    std::memcpy(png.data() + at + 4, type, 4);
    png.insert(png.end(), body.begin(), body.end());
    png.resize(png.size() + 4);
    // The data pointer is taken again here because the insert and resize above may have moved the
    // buffer.
    PutBig32(png, png.size() - 4, Crc32(png.data() + at + 4, body.size() + 4));
}

// A zlib stream of stored blocks: no compression, so no library is needed to make one.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    // The body runs at least once, so empty input still gives a final block. 65535 is the largest
    // length a stored block's 16-bit field can hold.
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        // The lowest bit marks the last block, and the two bits above it are 0 for a stored one.
        out.push_back(at + n == raw.size() ? 1 : 0);
        out.resize(out.size() + 4);
        Put16(out, out.size() - 4, static_cast<uint32_t>(n));
        // The length is repeated inverted, and a decoder checks the pair: 10 bytes are written as
        // 0A 00 F5 FF.
        Put16(out, out.size() - 2, static_cast<uint32_t>(~n & 0xFFFF));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    // The Adler-32 sum that closes a zlib stream, taken over the uncompressed bytes. For the
    // single byte 1, a and b both become 2 and the sum is 0x00020002.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    out.resize(out.size() + 4);
    PutBig32(out, out.size() - 4, b << 16 | a);
    return out;
}

// The defaults make a valid 4 x 2 palette picture: 2 rows of a filter byte and 4 indices are the
// 10 bytes of rows, and the 6 palette bytes are red and blue. A test case changes one property and
// leaves the rest sound, so a refusal points at that property.
struct PngSpec {
    uint32_t width = 4, height = 2;
    uint8_t depth = 8, colourType = 3;
    std::vector<uint8_t> rows = {0, 0, 1, 1, 0, 0, 1, 0, 0, 1};  // a filter byte before each row
    std::vector<uint8_t> palette = {255, 0, 0, 0, 0, 255};
    // The data stream as stored, when it is not the rows.
    std::vector<uint8_t> data;
    // Chunks between the data and the end.
    std::vector<std::pair<const char*, std::vector<uint8_t>>> afterData;
};

std::vector<uint8_t> PngFile(const PngSpec& spec)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr(13, 0);
    PutBig32(ihdr, 0, spec.width);
    PutBig32(ihdr, 4, spec.height);
    ihdr[8] = spec.depth;
    ihdr[9] = spec.colourType;
    AppendPngChunk(png, "IHDR", ihdr);
    // An empty palette leaves the chunk out altogether. True-colour files rely on this, and so
    // does the case of a palette picture without its palette.
    if (!spec.palette.empty()) AppendPngChunk(png, "PLTE", spec.palette);
    // Given data goes in as it stands, without being wrapped as a zlib stream, so a case can
    // supply a broken one.
    AppendPngChunk(png, "IDAT", spec.data.empty() ? Stored(spec.rows) : spec.data);
    for (const auto& [type, body] : spec.afterData) AppendPngChunk(png, type, body);
    AppendPngChunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> JpegFile()
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    FIBITMAP* dib = Painted(16, 16, 24, Halves);
    FreeImage_SaveToMemory(FIF_JPEG, dib, memory, 0);
    FreeImage_Unload(dib);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    // FreeImage_AcquireMemory hands out a pointer into the stream's own buffer, so the bytes must
    // be copied before the stream is closed.
    std::vector<uint8_t> jpeg(data, data + size);
    FreeImage_CloseMemory(memory);
    return jpeg;
}

// Where the baseline frame header's fields start (its length), or 0.
size_t JpegFrame(const std::vector<uint8_t>& jpeg)
{
    // The search starts after the two-byte start marker. From the position returned, the fields
    // are length at 0, precision at 2, height at 3 and width at 5; JpegWith is given those
    // offsets.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i + 2;
    return 0;
}

// Overwrites bytes of a valid JPEG in place, counted from the frame header's length field. The
// file keeps its size, so just the chosen field differs: an offset of 3 with two zeros makes the
// height 0.
std::vector<uint8_t> JpegWith(size_t fromFrame, std::vector<uint8_t> bytes)
{
    std::vector<uint8_t> jpeg = JpegFile();
    const size_t frame = JpegFrame(jpeg);
    std::copy(bytes.begin(), bytes.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(frame + fromFrame));
    return jpeg;
}

// The defaults make a valid 4 x 2 picture of 8 bits with two colours. Rows of 4 bytes need no
// padding, so 8 pixel bytes are exactly enough.
struct BmpSpec {
    int32_t width = 4, height = 2;
    uint16_t bits = 8;
    uint32_t compression = 0, coloursUsed = 2;
    std::vector<uint8_t> palette = {0, 0, 255, 0, 255, 0, 0, 0};  // B, G, R, 0
    std::vector<uint8_t> pixels = {0, 1, 1, 0, 1, 0, 0, 1};       // rows padded to 4 bytes
    // The later headers hold the colour masks from their byte 40 on; the 40-byte one has them after it.
    uint32_t headerSize = 40;
    std::vector<uint32_t> masks;
};

std::vector<uint8_t> BmpFile(const BmpSpec& spec)
{
    // Masks add to the file's length only behind a 40-byte header; in the longer ones they lie
    // inside it. With three masks the palette starts at 14 + 40 + 12 = 66, and with a 124-byte
    // header at 138.
    const uint32_t masksAfter = spec.headerSize == 40 ? 4 * static_cast<uint32_t>(spec.masks.size()) : 0;
    const uint32_t tables = 14 + spec.headerSize + masksAfter;
    const uint32_t offset = tables + static_cast<uint32_t>(spec.palette.size());
    std::vector<uint8_t> b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, offset + static_cast<uint32_t>(spec.pixels.size()));
    Put32(b, 10, offset);
    Put32(b, 14, spec.headerSize);
    // The cast keeps the bit pattern, so a negative side reaches the file as the signed number the
    // format stores.
    Put32(b, 18, static_cast<uint32_t>(spec.width));
    Put32(b, 22, static_cast<uint32_t>(spec.height));
    Put16(b, 26, 1);
    Put16(b, 28, spec.bits);
    Put32(b, 30, spec.compression);
    Put32(b, 34, static_cast<uint32_t>(spec.pixels.size()));
    Put32(b, 46, spec.coloursUsed);
    // Byte 54 serves both layouts: it is the first byte after a 40-byte header, and byte 40 of a
    // longer header that starts at 14.
    for (size_t i = 0; i < spec.masks.size(); ++i) Put32(b, 54 + 4 * i, spec.masks[i]);
    std::copy(spec.palette.begin(), spec.palette.end(), b.begin() + tables);
    b.insert(b.end(), spec.pixels.begin(), spec.pixels.end());
    return b;
}

// The defaults make a valid 4 x 2 picture of type 1, uncompressed with a colour map: two map
// entries of 3 bytes and 8 one-byte indices.
struct TgaSpec {
    uint8_t type = 1, depth = 8, entryBits = 24;
    uint16_t width = 4, height = 2, mapFirst = 0;
    std::vector<uint8_t> map = {0, 0, 255, 0, 255, 0};  // B, G, R
    std::vector<uint8_t> pixels = {0, 1, 1, 0, 1, 0, 0, 1};
};

std::vector<uint8_t> TgaFile(const TgaSpec& spec)
{
    std::vector<uint8_t> b(18, 0);
    // An empty map clears the map flag, its length and its entry size together, which is how the
    // true-colour cases are made.
    const bool mapped = !spec.map.empty();
    b[1] = mapped ? 1 : 0;
    b[2] = spec.type;
    Put16(b, 3, spec.mapFirst);
    // The format wants the number of entries, not bytes. A 24-bit entry takes (24 + 7) / 8 = 3
    // bytes, so the 6 default bytes are 2 entries.
    Put16(b, 5, mapped ? static_cast<uint32_t>(spec.map.size() / ((spec.entryBits + 7) / 8)) : 0);
    b[7] = mapped ? spec.entryBits : 0;
    Put16(b, 12, spec.width);
    Put16(b, 14, spec.height);
    b[16] = spec.depth;
    b.insert(b.end(), spec.map.begin(), spec.map.end());
    b.insert(b.end(), spec.pixels.begin(), spec.pixels.end());
    return b;
}

// Returns a default spec with one change applied. The spec type has to be named at the call, as
// the compiler cannot deduce it from a lambda passed for a std::function.
template <class Spec>
Spec With(const std::function<void(Spec&)>& change)
{
    Spec spec;
    change(spec);
    return spec;
}

// Gives the bytes as they are, with no filler behind them, unlike Text. Strings holding zero bytes
// must be built with an explicit length first.
std::vector<uint8_t> Plain(const std::string& text)
{
    return {text.begin(), text.end()};
}

struct CraftedCase {
    const char* name;  // its extension names the format for a TGA
    std::vector<uint8_t> bytes;
    bool readable;
};

std::ostream& operator<<(std::ostream& out, const CraftedCase& c)
{
    return out << c.name;
}

std::vector<CraftedCase> CraftedCases()
{
    // One past the loader's own limit, so the cases keep testing the edge when that constant
    // changes.
    const uint32_t over = IMAGE_MAX_SIDE + 1;
    std::vector<uint8_t> shortJpeg = JpegFile();
    // The frame marker is the two bytes before the position JpegFrame returns, so dropping 20 more
    // bytes leaves a JPEG that ends before stating its size.
    shortJpeg.resize(JpegFrame(shortJpeg) - 20);
    std::vector<uint8_t> pngCut = PngFile({});
    // These 20 bytes are the 12-byte end chunk, the data chunk's 4-byte checksum and the zlib
    // stream's 4-byte sum. The pixel bytes are still complete, yet the file must be refused.
    pngCut.resize(pngCut.size() - 20);
    return {
        // The file that crashed FreeImage's PNM reader, and its kin: not a format the engine reads.
        {"crash.pbm", Plain("P4 4294966851 3\n"), false},
        {"crash", Plain("P4 4294966851 3\n"), false},
        {"negative.ppm", Plain("P6\n-445 3\n255\n"), false},
        {"png-valid.png", PngFile({}), true},
        {"png-width-0.png", PngFile(With<PngSpec>([](PngSpec& s) { s.width = 0; })), false},
        {"png-height-0.png", PngFile(With<PngSpec>([](PngSpec& s) { s.height = 0; })), false},
        {"png-negative.png", PngFile(With<PngSpec>([](PngSpec& s) { s.width = 0xFFFFFE43; })), false},
        {"png-over-cap.png", PngFile(With<PngSpec>([&](PngSpec& s) { s.height = over; })), false},
        {"png-bad-depth.png", PngFile(With<PngSpec>([](PngSpec& s) { s.depth = 3; })), false},
        {"png-no-palette.png", PngFile(With<PngSpec>([](PngSpec& s) { s.palette.clear(); })), false},
        {"png-index-beyond-palette.png", PngFile(With<PngSpec>([](PngSpec& s) { s.rows[2] = 200; })), false},
        // 16000 x 16000 RGB from 64 bytes of data: more than any deflate stream expands to.
        {"png-data-too-short.png", PngFile(With<PngSpec>([](PngSpec& s) {
             // Such a picture needs 16000 x 16000 x 3 = 768,000,000 bytes, so a check of the sides
             // alone does not settle this case; the amount of data has to be weighed as well.
             s.width = s.height = 16000;
             s.colourType = 2;
             s.palette.clear();
             s.data.assign(64, 0);
         })),
         false},
        {"png-cut.png", pngCut, false},
        // The decoder takes no transparency from after the data.
        {"png-transparency-after-data.png", PngFile(With<PngSpec>([](PngSpec& s) {
             s.colourType = 2;
             s.palette.clear();
             s.rows.assign(2 * 13, 0);  // two rows of a filter byte and four black pixels
             s.afterData = {{"tRNS", {0, 1, 0, 2, 0, 3}}};
         })),
         true},
        {"jpeg-valid.jpg", JpegFile(), true},
        {"jpeg-height-0.jpg", JpegWith(3, {0, 0}), false},
        {"jpeg-width-0.jpg", JpegWith(5, {0, 0}), false},
        {"jpeg-over-cap.jpg", JpegWith(5, {0xFF, 0xFF}), false},
        {"jpeg-12-bit.jpg", JpegWith(2, {12}), false},
        {"jpeg-cut-before-frame.jpg", shortJpeg, false},
        {"bmp-valid.bmp", BmpFile({}), true},
        {"bmp-v2-header.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) { s.headerSize = 52; })), true},
        {"bmp-v3-header.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) { s.headerSize = 56; })), true},
        {"bmp-v4-header.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) { s.headerSize = 108; })), true},
        {"bmp-v5-header.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) { s.headerSize = 124; })), true},
        {"bmp-unknown-header.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) { s.headerSize = 100; })), false},
        {"bmp-v5-header-past-pixels.bmp", Plain(std::string("BM\x3e\0\0\0\0\0\0\0\x36\0\0\0\x7c\0\0\0", 18)), false},
        {"bmp-width-0.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) { s.width = 0; })), false},
        {"bmp-height-0.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) { s.height = 0; })), false},
        {"bmp-negative-width.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) { s.width = -445; })), false},
        {"bmp-lowest-height.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) { s.height = INT32_MIN; })), false},
        {"bmp-over-cap.bmp", BmpFile(With<BmpSpec>([&](BmpSpec& s) { s.width = static_cast<int32_t>(over); })), false},
        {"bmp-pixels-short.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) { s.height = 64; })), false},
        {"bmp-palette-too-long.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) { s.coloursUsed = 300; })), false},
        {"bmp-index-beyond-palette.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) { s.pixels[1] = 200; })), false},
        {"bmp-rle-valid.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) {
             s.compression = 1;
             // Pairs of count and index: four pixels of 1, then 0 0 ends the line, four pixels of
             // 0, then 0 1 ends the picture. That fills both rows.
             s.pixels = {4, 1, 0, 0, 4, 0, 0, 1};
         })),
         true},
        {"bmp-rle-index-beyond-palette.bmp", BmpFile(With<BmpSpec>([](BmpSpec& s) {
             s.compression = 1;
             // The same stream with index 200 in a two-colour palette, so the index check has to
             // look inside run-length data as well as plain rows.
             s.pixels = {4, 200, 0, 0, 4, 0, 0, 1};
         })),
         false},
        {"tga-valid.tga", TgaFile({}), true},
        {"tga-width-0.tga", TgaFile(With<TgaSpec>([](TgaSpec& s) { s.width = 0; })), false},
        {"tga-height-0.tga", TgaFile(With<TgaSpec>([](TgaSpec& s) { s.height = 0; })), false},
        {"tga-over-cap.tga", TgaFile(With<TgaSpec>([](TgaSpec& s) { s.width = 0xFFFF; })), false},
        {"tga-pixels-short.tga", TgaFile(With<TgaSpec>([](TgaSpec& s) { s.height = 64; })), false},
        {"tga-index-beyond-palette.tga", TgaFile(With<TgaSpec>([](TgaSpec& s) { s.pixels[2] = 200; })), false},
        {"tga-index-below-palette.tga", TgaFile(With<TgaSpec>([](TgaSpec& s) { s.mapFirst = 1; })), false},
        {"tga-rle-valid.tga", TgaFile(With<TgaSpec>([](TgaSpec& s) {
             // Type 9 is the run-length form of a colour-mapped picture. In a packet's first byte
             // the high bit means a run and the other seven hold the count less one, so 0x87
             // repeats index 1 over 8 pixels, the whole 4 x 2 picture.
             s.type = 9;
             s.pixels = {0x87, 1};
         })),
         true},
        {"tga-rle-short.tga", TgaFile(With<TgaSpec>([](TgaSpec& s) {
             s.type = 9;
             // 0x86 stands for 7 pixels, one fewer than the picture has.
             s.pixels = {0x86, 1};
         })),
         false},
        {"tga-rle-index-beyond-palette.tga", TgaFile(With<TgaSpec>([](TgaSpec& s) {
             s.type = 9;
             s.pixels = {0x87, 200};
         })),
         false},
        // FreeImage's run-length decoder wrote past its picture for a packet running past the last pixel.
        {"tga-rle-past-the-last-pixel.tga", TgaFile(With<TgaSpec>([](TgaSpec& s) {
             s.type = 9;
             // Runs of 7 and 2 make 9 pixels for a picture of 8, so the second packet crosses the
             // end.
             s.pixels = {0x86, 1, 0x81, 0};
         })),
         false},
        {"tga-rle-fuzz-overrun.tga",
         Plain(std::string("\x00\x01\x09\x00\x00\x02\x00\x18\x00\x00\x00\xfc\x03\x00\x02\x00\x08\x00"
                           "\x00\x00\xff\x00\xff\x00\x87\xc8",
                           26)),
         false},
        {"tga-rle-truecolour-valid.tga", TgaFile(With<TgaSpec>([](TgaSpec& s) {
             s.type = 10;
             s.depth = 24;
             s.map.clear();
             // 0x83 repeats the pixel 1, 2, 3 four times; 0x03 has its high bit clear and is
             // followed by four literal pixels, 12 bytes. Together they fill the 8 pixels.
             s.pixels = {0x83, 1, 2, 3, 0x03, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
         })),
         true},
        {"tga-truecolour-short.tga", TgaFile(With<TgaSpec>([](TgaSpec& s) {
             // The 8 default pixel bytes stay, while 4 x 2 pixels of 3 bytes need 24.
             s.type = 2;
             s.depth = 24;
             s.map.clear();
         })),
         false},
    };
}

struct RunLengthCase {
    const char* name;
    int32_t width, height;
    uint16_t bits;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> rows;  // the plain rows, bottom first, padded to 4 bytes
};

// Run-length rows reach FreeImage expanded by the engine: runs and literal stretches (4-bit ones two
// a byte, padded to 16 bits), ends of line (one after the last row, as ImageMagick writes), moves,
// the end marker or none, and packets cut at the row's end.
TEST_F(ImageFileTest, RunLengthBmpIsExpandedToPlainRows)
{
    // In the first stream 2 1 gives 1 1, and the literal 0 3 gives 2 3 1, whose last pixel falls
    // past the 4-pixel row and is dropped. After the line end, 0 2 1 1 moves one right and one up,
    // leaving row 1 zero, and 1 3 sets the second pixel of row 2. In the 4-bit stream 5 0x12
    // alternates 1 2 1 2 1, and the literal's three digits are 3 4 5.
    const RunLengthCase cases[] = {
        {"8-bit",
         4,
         3,
         8,
         {2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 1, 3, 0, 0},
         {1, 1, 2, 3, 0, 0, 0, 0, 0, 3, 0, 0}},
        {"4-bit", 5, 2, 4, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}, {0x12, 0x12, 0x10, 0, 0x34, 0x50, 0, 0}},
        {"8-bit without its end", 4, 2, 8, {4, 2}, {2, 2, 2, 2, 0, 0, 0, 0}},
    };
    for (const RunLengthCase& c : cases) {
        BmpSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.bits = c.bits;
        // Compression 1 marks 8-bit run-length rows and 2 marks 4-bit ones, so the value has to
        // follow the depth.
        spec.compression = c.bits == 8 ? 1 : 2;
        spec.coloursUsed = 6;
        spec.palette.assign(6 * 4, 0);
        // Byte 2 of a blue, green, red, 0 entry is red. Entry 5 gives 200, so the ramp fits a
        // byte, and six entries cover the largest index used, 5.
        for (int i = 0; i < 6; ++i) spec.palette[4 * i + 2] = static_cast<uint8_t>(40 * i);  // red ramp
        spec.pixels = c.stream;
        const std::vector<uint8_t> bytes = BmpFile(spec);
        std::vector<uint8_t> plain;
        ASSERT_TRUE(PlainBmp(bytes.data(), bytes.size(), plain)) << c.name;
        // Reads the pixel offset from the expanded file instead of assuming one, as the palette's
        // length there is the expander's choice. The size check below then shows that nothing
        // follows the rows.
        const uint32_t pixelsAt = plain[10] | plain[11] << 8 | plain[12] << 16 | plain[13] << 24;
        EXPECT_EQ(plain[14], 40) << c.name;
        EXPECT_EQ(plain[30], 0) << c.name;  // no compression
        ASSERT_EQ(plain.size(), pixelsAt + c.rows.size()) << c.name;
        EXPECT_TRUE(std::equal(c.rows.begin(), c.rows.end(), plain.begin() + pixelsAt)) << c.name;
        Decoded d;
        // The original compressed bytes go to the loader, not the expanded ones, so this covers
        // the whole path. No name is given: a BMP is known by its first bytes.
        d.pixels.reset(LoadImageMemory(bytes.data(), bytes.size(), nullptr, &d.width, &d.height, &d.channels, 0));
        EXPECT_NE(d.pixels, nullptr) << c.name;
    }
}

struct FourthByteCase {
    uint32_t headerSize;
    std::vector<uint32_t> masks;  // bit fields when given
    uint8_t fourthByte;
    int channels;
};

// A 32-bit BMP's fourth byte is alpha when its header gives an alpha mask or when some pixel's is not 0;
// a fourth byte of 0 throughout under no alpha mask is an opaque picture, not an invisible one.
TEST_F(ImageFileTest, ThirtyTwoBitBmpAlphaOnlyWhereTheFileHasIt)
{
    // Masks apply to a little-endian 32-bit value, so these describe bytes stored as blue, green,
    // red, alpha, the same order as a 32-bit BMP without masks.
    const uint32_t r = 0x00FF0000, g = 0x0000FF00, b = 0x000000FF, a = 0xFF000000;
    const FourthByteCase cases[] = {
        {40, {}, 0, 3},  {40, {}, 77, 4}, {40, {r, g, b}, 0, 3}, {124, {r, g, b, 0}, 0, 3}, {124, {r, g, b, a}, 77, 4},
        {108, {}, 0, 3},
    };
    for (const FourthByteCase& c : cases) {
        BmpSpec spec;
        spec.bits = 32;
        spec.coloursUsed = 0;
        spec.palette.clear();
        spec.headerSize = c.headerSize;
        spec.masks = c.masks;
        // Compression 3 says that the colour masks in the file apply; with 0 they are not given
        // and the standard byte order holds.
        spec.compression = c.masks.empty() ? 0 : 3;
        spec.pixels.clear();
        // Blue pixels, 4 bytes each, so rows are already multiples of 4. The fourth byte is the
        // same throughout, which makes a value of 0 the case where no pixel gives a sign of alpha.
        for (int i = 0; i < spec.width * spec.height; ++i)
            spec.pixels.insert(spec.pixels.end(), {255, 0, 0, c.fourthByte});
        const std::vector<uint8_t> bytes = BmpFile(spec);
        Decoded d;
        d.pixels.reset(LoadImageMemory(bytes.data(), bytes.size(), nullptr, &d.width, &d.height, &d.channels, 0));
        const std::string label = "header " + std::to_string(c.headerSize) + ", " + std::to_string(c.masks.size()) +
                                  " masks, fourth byte " + std::to_string(c.fourthByte);
        ASSERT_NE(d.pixels, nullptr) << label;
        ASSERT_EQ(d.channels, c.channels) << label;
        // The 4 x 2 picture is raised to the smallest side of 64, so (5, 5) exists; being a
        // uniform picture, it may be sampled anywhere.
        EXPECT_EQ(d.At(5, 5)[0], 0) << label;
        EXPECT_EQ(d.At(5, 5)[2], 255) << label;
        if (c.channels == 4) {
            EXPECT_EQ(d.At(5, 5)[3], c.fourthByte) << label;
        }
    }
}

// Each crafted header gives null (and zero outputs) from memory and from a path; the baselines the
// mutations start from decode.
TEST_F(ImageFileTest, CraftedHeadersAreRefused)
{
    for (const CraftedCase& c : CraftedCases()) {
        ASSERT_TRUE(folder.Write(c.name, c.bytes)) << c;
        Decoded fromPath = Load(folder.Path(c.name));
        Decoded fromMemory;
        // The name goes along as the hint because the TGA cases have no signature to be known by.
        // Both results must agree with the case.
        fromMemory.pixels.reset(LoadImageMemory(c.bytes.data(), c.bytes.size(), c.name, &fromMemory.width,
                                                &fromMemory.height, &fromMemory.channels, 0));
        for (const Decoded* d : {&fromPath, &fromMemory}) {
            EXPECT_EQ(d->pixels != nullptr, c.readable) << c;
            if (!c.readable) {
                // Decoded starts its three numbers at -1, so an untouched set would sum to -3 and
                // fail here.
                EXPECT_EQ(d->width + d->height + d->channels, 0) << c;
            }
        }
    }
}

TEST_F(ImageFileTest, MemoryInputMatchesFile)
{
    std::string path = Save(Painted(64, 64, 24, Halves), FIF_PNG, "mem.png");
    std::vector<uint8_t> bytes = ReadFile(path);
    Decoded fromFile = Load(path);
    Decoded fromMemory;
    fromMemory.pixels.reset(LoadImageMemory(bytes.data(), bytes.size(), nullptr, &fromMemory.width, &fromMemory.height,
                                            &fromMemory.channels, 0));
    ASSERT_NE(fromMemory.pixels, nullptr);
    // The product is compared first, so that the byte comparison below runs over buffers of equal
    // size.
    ASSERT_EQ(fromMemory.width * fromMemory.height * fromMemory.channels,
              fromFile.width * fromFile.height * fromFile.channels);
    EXPECT_EQ(0, std::memcmp(fromMemory.pixels.get(), fromFile.pixels.get(), 64 * 64 * 3));
    int w, h, c;
    // Null data with a length and real data with length 0 are separate refusals, so each is tried
    // alone.
    EXPECT_EQ(LoadImageMemory(nullptr, 10, nullptr, &w, &h, &c, 0), nullptr);
    EXPECT_EQ(LoadImageMemory(bytes.data(), 0, nullptr, &w, &h, &c, 0), nullptr);
}

// TGA has no signature at its start, so the name hint is what picks the format. No file called
// x.tga is written; the pixels come from the buffer.
TEST_F(ImageFileTest, MemoryNameHintPicksHeaderlessFormat)
{
    std::vector<uint8_t> bytes = ReadFile(Save(Painted(64, 64, 32, Halves), FIF_TARGA, "hint.tga"));
    Decoded d;
    d.pixels.reset(LoadImageMemory(bytes.data(), bytes.size(), "x.tga", &d.width, &d.height, &d.channels, 0));
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(d.At(0, 0)[1], 255);
}

// Decodes through the URL entry point, which takes no size limit.
Decoded FromUrl(const std::string& url)
{
    Decoded d;
    d.pixels.reset(LoadImageFromURL(url.c_str(), &d.width, &d.height, &d.channels));
    return d;
}

TEST_F(ImageFileTest, UrlImageIsPremultipliedAtItsOwnSize)
{
    auto fn = [](int, int) { return Rgba{200, 100, 50, 128}; };
    // 30 x 20 must come back as it is, where the path loader would raise both sides to 64.
    Decoded d = FromUrl("file://" + Save(Painted(30, 20, 32, fn), FIF_PNG, "url.png"));
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(d.width, 30);
    EXPECT_EQ(d.height, 20);
    ASSERT_EQ(d.channels, 4);
    const uint8_t* p = d.At(29, 19);
    // Colour is multiplied by alpha / 255: 200 becomes 100, 100 becomes 50 and 50 becomes 25 in
    // whole numbers. The tolerance of 1 allows for rounding up or down; alpha itself must be
    // exact.
    EXPECT_NEAR(p[0], 200 * 128 / 255, 1);
    EXPECT_NEAR(p[1], 100 * 128 / 255, 1);
    EXPECT_NEAR(p[2], 50 * 128 / 255, 1);
    EXPECT_EQ(p[3], 128);
}

TEST_F(ImageFileTest, UrlOpaqueAndGreyImagesAreRgb)
{
    Decoded rgb = FromUrl("file://" + Save(Painted(30, 20, 24, Halves), FIF_PNG, "rgb.png"));
    ASSERT_NE(rgb.pixels, nullptr);
    ASSERT_EQ(rgb.channels, 3);
    EXPECT_EQ(rgb.At(0, 0)[1], 255);
    std::vector<RGBQUAD> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    Decoded grey = FromUrl("file://" + Save(Indexed(8, ramp, [](int, int) { return 90; }), FIF_PNG, "g.png"));
    ASSERT_NE(grey.pixels, nullptr);
    // Grey is widened to three equal channels here, while the path loader keeps it at one, so a
    // caller must not assume the two give the same layout.
    ASSERT_EQ(grey.channels, 3);
    EXPECT_EQ(grey.At(1, 1)[0], 90);
    EXPECT_EQ(grey.At(1, 1)[2], 90);
}

TEST_F(ImageFileTest, UrlFailuresGiveZeroOutputs)
{
    ASSERT_TRUE(folder.Write("junk.png", std::vector<uint8_t>(100, 7)));
    // The list mixes kinds of failure: no address, a missing file, a file that is no image,
    // schemes other than file and http, a failing connection and text that is no URL. They must
    // look alike to the caller: null pixels and three zeros.
    const std::string urls[] = {"",
                                "file://" + folder.Path("missing.png"),
                                "file://" + folder.Path("junk.png"),
                                "ftp://127.0.0.1/x.png",
                                "dict://127.0.0.1/x",
                                "http://127.0.0.1:1/x.png",
                                "not a url"};
    for (const std::string& url : urls) {
        Decoded d = FromUrl(url);
        EXPECT_EQ(d.pixels, nullptr) << url;
        EXPECT_EQ(d.width + d.height + d.channels, 0) << url;
    }
}

}  // namespace
