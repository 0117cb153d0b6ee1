// The scene's texture table on an offscreen context: name cache, filters, sizes, pixel layout, cube
// maps, sky-box faces, bump pairs, render targets, screenshots and handle checks.
#include "tests/support/GLSceneTest.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/RendererQuirks.h"
#include "engine/TexFilter.h"
#include "engine/cScene.h"
#include "tests/support/SceneCounts.h"
#include "tests/support/TempBundle.h"

namespace {

namespace fs = std::filesystem;

// Equality is exact on the three channels, so the tests that compare with it need lossless PNG
// files or plain uploads; JPEG texels are compared with a tolerance instead.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The casts to int matter: a uint8_t would go to the stream as a character, and a failed
// comparison would print unreadable bytes instead of a triple such as (255, 0, 0).
std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << '(' << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ')';
}

using PixelFn = std::function<Rgb(int x, int y)>;  // y counts from the picture's bottom row

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

PixelFn SolidFn(Rgb c)
{
    return [c](int, int) { return c; };
}

// Bottom half blue, top half red, a green texel at the bottom-left corner.
Rgb Halves(int x, int y)
{
    // The split at row 32 assumes a picture 64 rows high. The single green corner texel tells a
    // flip or a mirror apart from a correct upload, which the two halves alone could not do for
    // left and right.
    if (x == 0 && y == 0) return kGreen;
    return y < 32 ? kBlue : kRed;
}

// Draws a picture texel by texel from fn and saves it. FreeImage also counts rows from the bottom,
// so y goes through unchanged. The alpha value only has an effect at 32 bits per pixel. The bitmap
// is released whether or not the save worked, and the result tells which.
bool SaveImage(const std::string& path, int w, int h, int bpp, const PixelFn& fn, uint8_t alpha = 255)
{
    FIBITMAP* dib = FreeImage_Allocate(w, h, bpp);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb c = fn(x, y);
            // RGBQUAD lists its members as blue, green, red, reserved, so the colour has to be
            // given in reverse.
            RGBQUAD q{c.b, c.g, c.r, alpha};
            FreeImage_SetPixelColor(dib, x, y, &q);
        }
    }
    // A name without a known extension is written as PNG: the loader goes by the contents.
    FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(path.c_str());
    // The extension picks the encoder: "Both.jpg" becomes a JPEG, while the bare name "Exact"
    // gives FIF_UNKNOWN and falls back to PNG.
    bool ok = FreeImage_Save(format == FIF_UNKNOWN ? FIF_PNG : format, dib, path.c_str(), 0);
    FreeImage_Unload(dib);
    return ok;
}

// Writes an 8-bit picture whose pixels are palette indices. The palette maps index i to grey i, so
// the byte stored in a pixel is also its brightness, and the bump tests can work out the expected
// texels from it.
bool SaveGrey(const std::string& path, int w, int h, uint8_t value)
{
    FIBITMAP* dib = FreeImage_Allocate(w, h, 8);
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    // Rows are filled through FreeImage_GetScanLine because rows in the bitmap may be padded; only
    // the w visible bytes of a row are written.
    for (int y = 0; y < h; ++y) std::memset(FreeImage_GetScanLine(dib, y), value, static_cast<size_t>(w));
    bool ok = FreeImage_Save(FIF_PNG, dib, path.c_str(), 0);
    FreeImage_Unload(dib);
    return ok;
}

std::vector<uint8_t> SolidBuffer(int w, int h, int channels, uint8_t value)
{
    // Casting the first factor makes the whole product size_t arithmetic instead of int
    // arithmetic.
    return std::vector<uint8_t>(static_cast<size_t>(w) * h * channels, value);
}

// Base of the texture tests: a scene with its texture table initialised, plus helpers that write
// pictures into the bundle and read the result back from GL. Slot 0 is reserved, so the loaders' 0
// means failure and the tests take a handle above 0 as success.
class TextureTest : public GLSceneTest {
protected:
    TextureTest() : GLSceneTest("tex") {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, not this one. Without
        // this check the next line would go on with a scene that may not have been made.
        if (HasFatalFailure()) return;
        scene->InitTextures();
    }

    void Write(const std::string& file, int w, int h, const PixelFn& fn, int bpp = 24)
    {
        ASSERT_TRUE(SaveImage(bundle.Data(file), w, h, bpp, fn)) << file;
    }

    // Makes a texture of one uniform value and returns its handle, or 0 when refused. The pixels
    // live only until the return, so later checks read from GL. Called without arguments it is
    // also the quick way to occupy the next free slot.
    int Buffer(int w = 64, int h = 64, int channels = 3, uint8_t value = 128)
    {
        std::vector<uint8_t> pixels = SolidBuffer(w, h, channels, value);
        return scene->Buffer2Texture(pixels.data(), w, h, GL_REPEAT, channels);
    }

    // Indexes the table without a range check, so callers assert the handle first.
    void Bind(int handle, GLenum target = GL_TEXTURE_2D) { glBindTexture(target, scene->texSlots[handle].texId); }

    // Leaves the texture bound. The filter tests count on that when they query the float
    // anisotropy value straight afterwards without binding again.
    GLint Param(int handle, GLenum name, GLenum target = GL_TEXTURE_2D)
    {
        Bind(handle, target);
        GLint value = 0;
        glGetTexParameteriv(target, name, &value);
        return value;
    }

    // A cube map is bound as GL_TEXTURE_CUBE_MAP, but its levels are queried per face, hence two
    // targets. A level that was never defined reports width 0, which is how the tests tell whether
    // mipmaps were built.
    GLint Level(int handle, int level, GLenum name, GLenum bindTarget = GL_TEXTURE_2D, GLenum target = GL_TEXTURE_2D)
    {
        Bind(handle, bindTarget);
        GLint value = 0;
        glGetTexLevelParameteriv(target, level, name, &value);
        return value;
    }

    // Level 0 of a 2D texture or a cube face, tightly packed, bottom row first.
    std::vector<uint8_t> Texels(int handle, GLenum format, int channels, GLenum bindTarget = GL_TEXTURE_2D,
                                GLenum target = GL_TEXTURE_2D)
    {
        int w = Level(handle, 0, GL_TEXTURE_WIDTH, bindTarget, target);
        int h = Level(handle, 0, GL_TEXTURE_HEIGHT, bindTarget, target);
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * channels);
        // GL's default alignment of 4 pads rows. A 3x2 RGB texture has 9-byte rows, so the second
        // would start at byte 12 and end at byte 21, past the 18 bytes of the vector. With
        // alignment 1 the rows are packed.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(target, 0, format, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    // Reads back the whole level for one texel, which is fine for small pictures. In a 64-wide
    // texture, texel (63, 31) starts at byte (31 * 64 + 63) * 3 = 6141. The coordinates are not
    // range checked.
    Rgb TexelAt(int handle, int x, int y, GLenum bindTarget = GL_TEXTURE_2D, GLenum target = GL_TEXTURE_2D)
    {
        int w = Level(handle, 0, GL_TEXTURE_WIDTH, bindTarget, target);
        std::vector<uint8_t> t = Texels(handle, GL_RGB, 3, bindTarget, target);
        const uint8_t* p = t.data() + (static_cast<size_t>(y) * w + x) * 3;
        return Rgb{p[0], p[1], p[2]};
    }

    // A raw copy of the table, taken before and after a call that must fail. Comparing bytes
    // covers all fields of all entries at once, including ones a test would not think to name. It
    // relies on texSlots being an array, since sizeof has to give the size of the whole table.
    std::vector<uint8_t> TableBytes() const
    {
        const auto* begin = reinterpret_cast<const uint8_t*>(scene->texSlots);
        return std::vector<uint8_t>(begin, begin + sizeof scene->texSlots);
    }
};

// The name alone is the cache key. The second load asks for another wrap mode but gets the first
// handle back, takes no new slot, and leaves the texture with the wrap it was created with.
TEST_F(TextureTest, SameNameGivesSameHandleWhateverTheWrap)
{
    Write("Plain.png", 64, 64, SolidFn(kWhite));
    const int expected = scene->GetFreeTexSlot();
    const int first = scene->LoadTexture("Plain", GL_REPEAT, false);
    EXPECT_EQ(first, expected);
    const int freeAfter = scene->GetFreeTexSlot();
    EXPECT_EQ(scene->LoadTexture("Plain", GL_CLAMP, false), first);
    EXPECT_EQ(scene->GetFreeTexSlot(), freeAfter);
    EXPECT_EQ(Param(first, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_STREQ(scene->texSlots[first].fileName, "Plain");
    EXPECT_EQ(scene->CheckTexture("Plain"), first);
}

// One lookup: the files to put in the data folder, the name to ask for, and the colour expected.
// Where two files compete they have different colours, so the texel read back shows which one was
// opened.
struct ResolveCase {
    std::vector<std::pair<std::string, Rgb>> files;
    const char* name;
    Rgb expect;
};

std::ostream& operator<<(std::ostream& out, const ResolveCase& c)
{
    return out << '"' << c.name << '"';
}

class ResolveTest : public TextureTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveTest, FindsTheFileInOrder)
{
    for (const auto& [file, colour] : GetParam().files) Write(file, 64, 64, SolidFn(colour));
    const int handle = scene->LoadTexture(GetParam().name, GL_REPEAT, false);
    ASSERT_GT(handle, 0);
    // The entry keeps the name as it was asked for, not the name of the file found: "LOWER" stays
    // "LOWER" although lower.png was read. The cache depends on this, as it compares requested
    // names.
    EXPECT_STREQ(scene->texSlots[handle].fileName, GetParam().name);
    // JPEG is lossy: a colour within a few steps is the same colour.
    const Rgb got = TexelAt(handle, 5, 5);
    const Rgb& want = GetParam().expect;
    EXPECT_NEAR(got.r, want.r, 4);
    EXPECT_NEAR(got.g, want.g, 4);
    EXPECT_NEAR(got.b, want.b, 4);
}

// The cases pin the search order. A file with exactly the requested name beats one with an added
// extension, and .jpg is tried before .png. Letter case is ignored in the extension (Upper.PNG)
// and in the name (LOWER finds lower.png), and a name that already has its extension works too.
INSTANTIATE_TEST_SUITE_P(Files, ResolveTest,
                         ::testing::Values(ResolveCase{{{"Only.png", kBlue}}, "Only", kBlue},
                                           ResolveCase{{{"Both.jpg", kRed}, {"Both.png", kBlue}}, "Both", kRed},
                                           ResolveCase{{{"Exact", kGreen}, {"Exact.png", kBlue}}, "Exact", kGreen},
                                           ResolveCase{{{"Upper.PNG", kBlue}}, "Upper", kBlue},
                                           ResolveCase{{{"lower.png", kGreen}}, "LOWER", kGreen},
                                           ResolveCase{{{"named.png", kRed}}, "named.png", kRed}));

// The four file loaders must turn down the same names. A real picture exists at sub/x.png, so the
// 0 for "sub/x" comes from the name being refused and not from a missing file.
TEST_F(TextureTest, RefusedNamesLoadNothing)
{
    Write("ok.png", 64, 64, SolidFn(kWhite));
    fs::create_directories(bundle.Data("sub"));
    ASSERT_TRUE(SaveImage(bundle.Data("sub/x.png"), 64, 64, 24, SolidFn(kWhite)));
    ASSERT_TRUE(SaveImage(bundle.App() + "/Contents/up.png", 64, 64, 24, SolidFn(kWhite)));
    const std::string longName(300, 'a');
    const std::string fitsEntryNotPath(254, 'b');
    const std::vector<uint8_t> before = TableBytes();
    // The cast is needed because the element type of the braced list is deduced: a bare nullptr
    // would give nullptr_t, conflict with const char*, and not compile.
    for (const char* name : {static_cast<const char*>(nullptr), "", "../up", "sub/x", ".", "..", longName.c_str(),
                             fitsEntryNotPath.c_str()}) {
        EXPECT_EQ(scene->LoadTexture(name, GL_REPEAT, false), 0) << (name ? name : "null");
        EXPECT_EQ(scene->LoadBumpmap(name), 0);
        EXPECT_EQ(scene->SetCubemap(name, false), 0);
        EXPECT_EQ(scene->LoadSkybox(name), 0);
    }
    EXPECT_EQ(TableBytes(), before);
}

// The file that once crashed the image decoder, and a well-formed image of a format the engine does
// not read: the table's failure value, with the table untouched.
TEST_F(TextureTest, UnreadFormatsLoadNothing)
{
    // P4 starts a binary PBM header. The width 4294966851 is 2^32 - 445, so it turns into -445 in
    // a signed 32-bit integer. The .png name does not match the contents, so the extension cannot
    // be what decides.
    ASSERT_TRUE(bundle.Write("crash.png", std::string("P4 4294966851 3\n")));
    FIBITMAP* tiff = FreeImage_Allocate(64, 64, 24);
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, tiff, bundle.Data("wood.tif").c_str(), 0));
    FreeImage_Unload(tiff);
    // A readable wood.png lies next to wood.tif. Asking for "wood.tif" must fail and not slip over
    // to the PNG, while plain "wood" finds it. That last load comes after the table comparison
    // because it changes the table.
    Write("wood.png", 64, 64, SolidFn(kWhite));
    const std::vector<uint8_t> before = TableBytes();
    for (const char* name : {"crash", "crash.png", "wood.tif"})
        EXPECT_EQ(scene->LoadTexture(name, GL_REPEAT, false), 0);
    EXPECT_EQ(TableBytes(), before);
    EXPECT_GT(scene->LoadTexture("wood", GL_REPEAT, false), 0);
}

// Slashes are refused in relative names (see RefusedNamesLoadNothing), but a full path is accepted
// and used directly. The whole path is stored as the entry's name. The file is outside the data
// folder, so the normal search could not have found it.
TEST_F(TextureTest, AbsolutePathLoadsAsGiven)
{
    const std::string path = bundle.Root() + "/elsewhere.png";
    ASSERT_TRUE(SaveImage(path, 64, 64, 24, SolidFn(kGreen)));
    const int handle = scene->LoadTexture(path.c_str(), GL_REPEAT, true);
    ASSERT_GT(handle, 0);
    EXPECT_STREQ(scene->texSlots[handle].fileName, path.c_str());
    EXPECT_EQ(scene->LoadTexture(path.c_str(), GL_REPEAT, false), handle);  // the cache matches the name
}

// What a filter mode must produce on the GL texture and in the scene's two flags.
// SoftwareRendererTest reuses the rows but expects an anisotropy of 1 throughout.
struct FilterCase {
    int mode;
    GLint minFilter;
    GLint magFilter;
    float anisotropy;  // 0: the level set by the test
    bool mipmaps;
    bool anisotropicFlag;
    bool trilinearFlag;
};

std::ostream& operator<<(std::ostream& out, const FilterCase& c)
{
    return out << "mode " << c.mode;
}

// Differs from the fixed values 1 and 2 in the table, so a mode that ignores the scene's level
// cannot pass by chance.
constexpr int kTestLevel = 4;

// Rows stand in the order of the mode numbers, because NormaliseTest uses a mode as an index here.
// Mode tf_anisotropic has a fixed anisotropy of 2 whatever the level; only the two modes that
// combine anisotropy with mipmaps follow the level.
const FilterCase kFilterTable[] = {
    {tf_nearest, GL_NEAREST, GL_NEAREST, 1.0f, false, false, false},
    {tf_bilinear, GL_LINEAR, GL_LINEAR, 1.0f, false, false, false},
    {tf_mipmap, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 1.0f, true, false, false},
    {tf_anisotropic, GL_LINEAR, GL_LINEAR, 2.0f, false, true, false},
    {tf_mipmap_anisotropic, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 0.0f, true, true, false},
    {tf_trilinear, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 1.0f, true, false, true},
    {tf_trilinear_anisotropic, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0.0f, true, true, true},
};

constexpr const char* kHardwareRenderer = "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)";
constexpr const char* kSoftwareRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)";

// A texture test on a scene made while the context reports the given renderer.
class RendererTextureTest : public TextureTest {
protected:
    explicit RendererTextureTest(const char* name) : renderer(name) {}

    void SetUp() override
    {
        // The base class first makes a scene under the real renderer name. Only then is the hook
        // set and the scene replaced, so that the one under test is made with the given name. The
        // new scene has a fresh table, which is why InitTextures runs a second time.
        TextureTest::SetUp();
        if (HasFatalFailure()) return;
        quirks_SetRendererHook(renderer);
        ::testing::internal::CaptureStdout();
        NewScene();
        // Only the making of the scene is captured, so log holds what it prints about the renderer
        // and nothing from InitTextures.
        log = ::testing::internal::GetCapturedStdout();
        scene->InitTextures();
    }

    void TearDown() override
    {
        // The hook outlives the fixture, so it has to be cleared here or later tests would see the
        // false renderer name. This is also right when SetUp stopped early, since clearing an
        // unset hook leaves it unset.
        quirks_SetRendererHook(nullptr);
        TextureTest::TearDown();
    }

    const char* renderer;
    std::string log;
};

class FilterTest : public RendererTextureTest, public ::testing::WithParamInterface<FilterCase> {
protected:
    // Reports a hardware renderer on purpose: on a machine that draws with llvmpipe the maximum
    // anisotropy would be held at 1 and the rows expecting 2 or 4 would fail.
    FilterTest() : RendererTextureTest(kHardwareRenderer) {}
};

TEST_P(FilterTest, ModeSetsItsParameters)
{
    const FilterCase& c = GetParam();
    // Level and mode are set before Buffer because the filter parameters are read from the texture
    // made afterwards.
    scene->anisotropyLevel = kTestLevel;
    scene->SetTexFilter(c.mode);
    EXPECT_EQ(scene->anisotropicEnabled, c.anisotropicFlag);
    EXPECT_EQ(scene->trilinearEnabled, c.trilinearFlag);
    const int handle = Buffer();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(scene->texFilter, c.mode);
    EXPECT_EQ(Param(handle, GL_TEXTURE_MIN_FILTER), c.minFilter);
    EXPECT_EQ(Param(handle, GL_TEXTURE_MAG_FILTER), c.magFilter);
    GLfloat anisotropy = 0;
    // Queries the texture that the Param call just above left bound; moving this line before it
    // would read some other texture.
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_FLOAT_EQ(anisotropy, c.anisotropy == 0.0f ? float(kTestLevel) : c.anisotropy);
    EXPECT_EQ(Level(handle, 1, GL_TEXTURE_WIDTH) > 0, c.mipmaps);
}

INSTANTIATE_TEST_SUITE_P(Modes, FilterTest, ::testing::ValuesIn(kFilterTable),
                         [](const auto& info) { return "mode" + std::to_string(info.param.mode); });

// Needs no context, as only strings are judged. The third case shows that the match ignores letter
// case and finds the name in the middle of a longer string. An empty or null name counts as not
// stalling.
TEST(RendererQuirks, SoftwareRasterisersThatStallOnAnisotropy)
{
    const struct {
        const char* renderer;
        bool stalls;
    } cases[] = {
        {kSoftwareRenderer, true},
        {"softpipe", true},
        {"Gallium 0.4 on LLVMPIPE (LLVM 3.4, 128 bits)", true},
        {kHardwareRenderer, false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quirks_AnisotropyStalls(c.renderer), c.stalls) << (c.renderer ? c.renderer : "null");
}

// The hook replaces what GL reports, and setting it to null brings back the context's own name.
// RendererTextureTest relies on both halves.
TEST_F(TextureTest, RendererNameIsTheContextsUnlessHooked)
{
    EXPECT_STREQ(quirks_RendererName(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    quirks_SetRendererHook("softpipe");
    EXPECT_STREQ(quirks_RendererName(), "softpipe");
    quirks_SetRendererHook(nullptr);
    EXPECT_STREQ(quirks_RendererName(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

class HardwareRendererTest : public RendererTextureTest {
protected:
    HardwareRendererTest() : RendererTextureTest(kHardwareRenderer) {}
};

TEST_F(HardwareRendererTest, SaysNothingAboutAnisotropy)
{
    EXPECT_EQ(log.find("anisotropy"), std::string::npos) << log;
}

class SoftwareRendererTest : public RendererTextureTest {
protected:
    SoftwareRendererTest() : RendererTextureTest(kSoftwareRenderer) {}
};

// Every mode builds its filters as on other renderers but with a maximum anisotropy of 1, and the scene's
// filter fields keep the values they were given.
TEST_F(SoftwareRendererTest, TexturesAreMadeWithAnisotropyOneAndTheFieldsKeepTheirValues)
{
    // Exactly one newline means one message, printed once while the scene is made. The two checks
    // after it want the renderer name in quotes and the limit that applies.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(std::string("\"") + kSoftwareRenderer + "\""), std::string::npos) << log;
    EXPECT_NE(log.find("maximum anisotropy of 1"), std::string::npos) << log;
    // Runs the whole table in one test with one scene, so the fields are also shown to survive
    // from one texture to the next. Modes whose row asks for 2 or the level still get 1 on the
    // texture, yet anisotropyLevel stays 4 and the flags stay as SetTexFilter left them.
    for (const FilterCase& c : kFilterTable) {
        scene->anisotropyLevel = kTestLevel;
        scene->SetTexFilter(c.mode);
        const int handle = Buffer();
        ASSERT_GT(handle, 0);
        EXPECT_EQ(Param(handle, GL_TEXTURE_MIN_FILTER), c.minFilter) << c;
        EXPECT_EQ(Level(handle, 1, GL_TEXTURE_WIDTH) > 0, c.mipmaps) << c;
        GLfloat anisotropy = 0;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        EXPECT_FLOAT_EQ(anisotropy, 1.0f) << c;
        EXPECT_EQ(scene->texFilter, c.mode) << c;
        EXPECT_EQ(scene->anisotropicEnabled, c.anisotropicFlag) << c;
        EXPECT_EQ(scene->trilinearEnabled, c.trilinearFlag) << c;
        EXPECT_EQ(scene->anisotropyLevel, kTestLevel) << c;
        scene->FreeTexture(handle);
    }
}

// A state of the three filter fields before an upload, and the mode that the upload must settle
// on.
struct NormaliseCase {
    int mode;
    bool anisotropic;
    bool trilinear;
    int built;
};

std::ostream& operator<<(std::ostream& out, const NormaliseCase& c)
{
    return out << "mode " << c.mode << " anisotropic " << c.anisotropic << " trilinear " << c.trilinear;
}

class NormaliseTest : public TextureTest, public ::testing::WithParamInterface<NormaliseCase> {};

TEST_P(NormaliseTest, FlagsDecideTheBuiltMode)
{
    const NormaliseCase& c = GetParam();
    // The fields are written directly, not through SetTexFilter, so mode and flags can disagree.
    // Making a texture then reconciles them and stores the result back in texFilter.
    scene->texFilter = c.mode;
    scene->anisotropicEnabled = c.anisotropic;
    scene->trilinearEnabled = c.trilinear;
    const int handle = Buffer();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(scene->texFilter, c.built);
    EXPECT_EQ(Param(handle, GL_TEXTURE_MIN_FILTER), kFilterTable[c.built].minFilter);
}

// With the trilinear flag on, the result is 5, or 6 if anisotropic is on too, even from mode 0.
// With it off, the anisotropic flag lifts 1 to 3, 2 to 4 and 5 to 6 but leaves 0 alone. With both
// off, 3, 4 and 6 fall back to 1, 2 and 5. So mode 6 stays trilinear even without its flag.
INSTANTIATE_TEST_SUITE_P(Flags, NormaliseTest,
                         ::testing::Values(NormaliseCase{6, false, true, 5}, NormaliseCase{0, true, true, 6},
                                           NormaliseCase{1, false, true, 5}, NormaliseCase{1, false, false, 1},
                                           NormaliseCase{1, true, false, 3}, NormaliseCase{5, true, false, 6},
                                           NormaliseCase{2, true, false, 4}, NormaliseCase{0, true, false, 0},
                                           NormaliseCase{3, false, false, 1}, NormaliseCase{6, false, false, 5},
                                           NormaliseCase{4, false, false, 2}, NormaliseCase{0, false, false, 0}));

TEST_F(TextureTest, OutOfRangeFilterStoresMipmapWithFlagsOff)
{
    for (int mode : {7, 9, -1, INT_MIN, INT_MAX}) {
        // Both flags start as true so that the checks below prove they were cleared, not merely
        // never set. They are raised again for each mode because the previous round cleared them.
        scene->anisotropicEnabled = scene->trilinearEnabled = true;
        scene->SetTexFilter(mode);
        EXPECT_EQ(scene->texFilter, tf_mipmap) << mode;
        EXPECT_FALSE(scene->anisotropicEnabled);
        EXPECT_FALSE(scene->trilinearEnabled);
    }
}

TEST_F(TextureTest, ModeOutsideTableSetsNothingAndBuildsNoMipmaps)
{
    // Writing the field directly gets past SetTexFilter, which would have turned 9 into tf_mipmap.
    // With both flags off the upload keeps the 9, matches no known mode and sets no filter at all.
    scene->texFilter = 9;
    scene->anisotropicEnabled = scene->trilinearEnabled = false;
    const int handle = Buffer();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(Param(handle, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);  // GL's own default
    EXPECT_EQ(Level(handle, 1, GL_TEXTURE_WIDTH), 0);
}

// Original size, the scene's limit, the filter mode, and the size that must reach GL. The sign of
// the limit selects one of two ways to shrink, and 0 switches it off.
struct SizeCase {
    int width, height, limit, mode, expectWidth, expectHeight;
};

std::ostream& operator<<(std::ostream& out, const SizeCase& c)
{
    return out << c.width << 'x' << c.height << " limit " << c.limit << " mode " << c.mode;
}

class SizeTest : public TextureTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeTest, LimitShapesTheUpload)
{
    const SizeCase& c = GetParam();
    scene->SetTexFilter(c.mode);
    scene->textureSizeLimit = static_cast<int16_t>(c.limit);
    const int handle = Buffer(c.width, c.height);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(scene->texSlots[handle].texWidth, c.expectWidth);
    EXPECT_EQ(scene->texSlots[handle].texHeight, c.expectHeight);
    EXPECT_EQ(Level(handle, 0, GL_TEXTURE_WIDTH), c.expectWidth);
    EXPECT_EQ(Level(handle, 0, GL_TEXTURE_HEIGHT), c.expectHeight);
    // The input is one uniform grey, which scaling leaves unchanged. Reading the far corner shows
    // that the resized picture fills the whole texture.
    EXPECT_EQ(TexelAt(handle, c.expectWidth - 1, c.expectHeight - 1), (Rgb{128, 128, 128}));
}

// Limit 0 keeps any size, even 300x30. Limit 128 makes 256x64 a 128x128 square but leaves 64x64
// alone. Limit -128 sets the longer side to 128 and keeps the ratio, so 256x64 becomes 128x32 and
// 64x64 grows to 128x128. A side never reaches 0: 4096x1 at -64 gives 64x1. In bilinear mode the
// negative limit has no effect.
INSTANTIATE_TEST_SUITE_P(
    Limits, SizeTest,
    ::testing::Values(SizeCase{256, 64, 0, tf_bilinear, 256, 64}, SizeCase{300, 30, 0, tf_bilinear, 300, 30},
                      SizeCase{256, 64, 128, tf_bilinear, 128, 128}, SizeCase{256, 64, 128, tf_trilinear, 128, 128},
                      SizeCase{64, 64, 128, tf_trilinear, 64, 64}, SizeCase{256, 64, -128, tf_trilinear, 128, 32},
                      SizeCase{64, 256, -128, tf_trilinear, 32, 128}, SizeCase{64, 64, -128, tf_trilinear, 128, 128},
                      SizeCase{4096, 1, -64, tf_trilinear, 64, 1}, SizeCase{256, 64, -128, tf_bilinear, 256, 64}));

// Pictures from files are fitted to powers of two one side at a time: 100 goes down to 64 and 300
// to 256, so the ratio is not kept. Buffers are different: SizeTest passes 300x30 through
// unchanged.
TEST_F(TextureTest, FileSidesFollowTheLadder)
{
    Write("tall.png", 100, 300, SolidFn(kWhite));
    const int handle = scene->LoadTexture("tall", GL_REPEAT, false);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(scene->texSlots[handle].texWidth, 64);
    EXPECT_EQ(scene->texSlots[handle].texHeight, 256);
    EXPECT_EQ(Level(handle, 0, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(Level(handle, 0, GL_TEXTURE_HEIGHT), 256);
}

// The texels on both sides of the border, rows 31 and 32, catch an upside-down or shifted upload.
// Red and blue halves also catch a swap of the channel order, since FreeImage keeps pixels as
// blue, green, red on common machines.
TEST_F(TextureTest, FileUploadsBottomRowFirstInRgb)
{
    Write("halves.png", 64, 64, Halves);
    const int handle = scene->LoadTexture("halves", GL_REPEAT, false);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(scene->texSlots[handle].channels, 3);
    EXPECT_EQ(TexelAt(handle, 0, 0), kGreen);
    EXPECT_EQ(TexelAt(handle, 1, 0), kBlue);
    EXPECT_EQ(TexelAt(handle, 63, 31), kBlue);
    EXPECT_EQ(TexelAt(handle, 0, 32), kRed);
    EXPECT_EQ(TexelAt(handle, 63, 63), kRed);
}

TEST_F(TextureTest, RgbaFileKeepsAlpha)
{
    ASSERT_TRUE(SaveImage(bundle.Data("glass.png"), 64, 64, 32, SolidFn(kBlue), 100));
    const int handle = scene->LoadTexture("glass", GL_REPEAT, false);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(scene->texSlots[handle].channels, 4);
    std::vector<uint8_t> t = Texels(handle, GL_RGBA, 4);
    // Blue stays 255 next to an alpha of 100, so the colour is not multiplied by alpha on loading;
    // if it were, this byte would be 100.
    EXPECT_EQ(t[2], 255);
    EXPECT_EQ(t[3], 100);
}

struct BufferCase {
    int channels;
    GLenum format;
};

std::ostream& operator<<(std::ostream& out, const BufferCase& c)
{
    return out << c.channels << " channels";
}

class BufferLayoutTest : public TextureTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(BufferLayoutTest, BufferReadsBackAsGiven)
{
    const BufferCase& c = GetParam();
    scene->SetTexFilter(tf_bilinear);
    // An odd width: rows of 3 pixels start on any byte.
    std::vector<uint8_t> pixels(static_cast<size_t>(3 * 2 * c.channels));
    // The step of 37 is odd, so the at most 24 values all differ modulo 256 and a moved byte
    // cannot go unnoticed. For example, i = 7 gives 20 + 259 = 279, stored as 23.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(20 + 37 * i);
    const int handle = scene->Buffer2Texture(pixels.data(), 3, 2, GL_CLAMP, c.channels);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(scene->texSlots[handle].channels, c.channels);
    EXPECT_EQ(Texels(handle, c.format, c.channels), pixels);
    // Textures made from buffers have no name of their own, so the entry gets one built from its
    // slot number, such as BUF1.
    EXPECT_EQ(std::string(scene->texSlots[handle].fileName), "BUF" + std::to_string(handle));
}

INSTANTIATE_TEST_SUITE_P(Channels, BufferLayoutTest,
                         ::testing::Values(BufferCase{1, GL_LUMINANCE}, BufferCase{3, GL_RGB}, BufferCase{4, GL_RGBA}),
                         [](const auto& info) { return std::to_string(info.param.channels); });

// Covers a null pointer, channel counts other than 1, 3 and 4, sides of zero or below, and a side
// that is too long. The last case claims 20000 bytes while the vector holds 64 * 64 * 4 = 16384,
// so it has to be refused before any pixel is read.
TEST_F(TextureTest, BadBuffersAreRefused)
{
    std::vector<uint8_t> pixels = SolidBuffer(64, 64, 4, 1);
    struct Bad {
        uint8_t* pixels;
        int w, h, channels;
    };
    const Bad cases[] = {{nullptr, 64, 64, 3},        {pixels.data(), 64, 64, 2}, {pixels.data(), 64, 64, 0},
                         {pixels.data(), 64, 64, 5},  {pixels.data(), 0, 64, 3},  {pixels.data(), 64, -1, 3},
                         {pixels.data(), 20000, 1, 1}};
    const std::vector<uint8_t> before = TableBytes();
    for (const Bad& b : cases) {
        EXPECT_EQ(scene->Buffer2Texture(b.pixels, b.w, b.h, GL_REPEAT, b.channels), 0);
        EXPECT_EQ(scene->LoadTextureFromMemory(b.pixels, b.w, b.h, b.channels, GL_REPEAT), 0);
    }
    EXPECT_EQ(TableBytes(), before);
}

// Unlike files, these textures are not cached: two calls with the same pixels make two entries,
// both named "memory". A lookup by that name gives the lower slot, so the handle is the only way
// to reach the second.
TEST_F(TextureTest, MemoryTexturesShareTheirName)
{
    std::vector<uint8_t> pixels = SolidBuffer(64, 64, 3, 9);
    const int first = scene->LoadTextureFromMemory(pixels.data(), 64, 64, 3, GL_REPEAT);
    const int second = scene->LoadTextureFromMemory(pixels.data(), 64, 64, 3, GL_REPEAT);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    EXPECT_STREQ(scene->texSlots[second].fileName, "memory");
    EXPECT_EQ(scene->CheckTexture("memory"), first);
}

TEST_F(TextureTest, NormalMapOnlyFromRgb)
{
    // Four channels make the buffer large enough for the biggest case in the loop; the RGB call
    // simply reads the first three quarters of it.
    std::vector<uint8_t> flat = SolidBuffer(64, 64, 4, 77);
    for (int channels : {1, 4, 0}) EXPECT_EQ(scene->Buffer2NormalMap(flat.data(), 64, 64, GL_REPEAT, channels), 0);
    EXPECT_EQ(scene->Buffer2NormalMap(nullptr, 64, 64, GL_REPEAT, 3), 0);
    const int handle = scene->Buffer2NormalMap(flat.data(), 64, 64, GL_REPEAT, 3);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(scene->texSlots[handle].channels, 3);
    // A flat height field has every normal straight up: (0, 0, 1) packed.
    const Rgb up = TexelAt(handle, 10, 10);
    // A component of 0 is packed to the middle of the byte range, 127.5, so either neighbour is
    // accepted. The value 1 is exactly 255.
    EXPECT_NEAR(up.r, 127, 1);
    EXPECT_NEAR(up.g, 127, 1);
    EXPECT_EQ(up.b, 255);
}

struct FaceCase {
    const char* suffix;
    Rgb colour;
};

// The order is that of GL's cube face constants: +X, -X, +Y, -Y, +Z, -Z. The test adds the row
// number to GL_TEXTURE_CUBE_MAP_POSITIVE_X, so reordering the rows would compare the wrong faces.
const FaceCase kCubeFaces[] = {{"_right", kRed},    {"_left", kGreen},           {"_top", kBlue},
                               {"_bottom", kWhite}, {"_back", Rgb{255, 255, 0}}, {"_front", Rgb{0, 255, 255}}};

class CubeTest : public TextureTest {
protected:
    void WriteFaces(const std::string& base)
    {
        for (const FaceCase& f : kCubeFaces) Write(base + f.suffix + ".png", 64, 64, SolidFn(f.colour));
    }
};

// All six faces share one slot and one texture name, unlike a sky box, which takes six slots. The
// second argument makes the new map the scene's global one.
TEST_F(CubeTest, SixFacesInOrder)
{
    WriteFaces("env");
    const int slot = scene->GetFreeTexSlot();
    const int handle = scene->SetCubemap("env", true);
    ASSERT_EQ(handle, slot);
    EXPECT_EQ(scene->globalEnvCube, handle);
    EXPECT_EQ(std::string(scene->texSlots[handle].fileName), "CUBEMAP" + std::to_string(handle));
    EXPECT_EQ(scene->texSlots[handle].channels, 3);
    EXPECT_EQ(scene->texSlots[handle].texWidth, 64);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(TexelAt(handle, 32, 32, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face),
                  kCubeFaces[face].colour)
            << kCubeFaces[face].suffix;
    EXPECT_EQ(Param(handle, GL_TEXTURE_WRAP_R, GL_TEXTURE_CUBE_MAP), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(Param(handle, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_CUBE_MAP), GL_LINEAR);
}

// Two faces are overwritten with half-and-half pictures. The top picture is green below and red
// above, and arrives with red in row 0, so it was turned upside down. The right picture is red on
// the left and arrives with green at x = 0, so it was mirrored.
TEST_F(CubeTest, TopAndBottomFlipSidesMirror)
{
    WriteFaces("env");
    Write("env_top.png", 64, 64, [](int, int y) { return y < 32 ? kGreen : kRed; });
    Write("env_right.png", 64, 64, [](int x, int) { return x < 32 ? kRed : kGreen; });
    const int handle = scene->SetCubemap("env", false);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(TexelAt(handle, 5, 0, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_Y), kRed);
    EXPECT_EQ(TexelAt(handle, 5, 63, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_Y), kGreen);
    EXPECT_EQ(TexelAt(handle, 0, 5, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X), kGreen);
    EXPECT_EQ(TexelAt(handle, 63, 5, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X), kRed);
    EXPECT_EQ(scene->globalEnvCube, 0);
}

// The faces get plain linear filtering whatever the scene's mode is. This checks that making them
// leaves no trace in the mode or its flags, so that textures loaded later are filtered as before.
TEST_F(CubeTest, RestoresTheFilterMode)
{
    WriteFaces("env");
    scene->SetTexFilter(tf_trilinear_anisotropic);
    ASSERT_GT(scene->SetCubemap("env", false), 0);
    EXPECT_EQ(scene->texFilter, tf_trilinear_anisotropic);
    EXPECT_TRUE(scene->anisotropicEnabled);
    EXPECT_TRUE(scene->trilinearEnabled);
}

// Two ways to fail. With the feature off nothing is touched, even though the files are there. With
// the front picture gone, the other five can be read but no half-made cube may stay in the table,
// and the filter mode must be as it was.
TEST_F(CubeTest, DisabledOrIncompleteCreatesNothing)
{
    WriteFaces("env");
    scene->envMapsEnabled = false;
    const std::vector<uint8_t> before = TableBytes();
    EXPECT_EQ(scene->SetCubemap("env", true), 0);
    EXPECT_EQ(TableBytes(), before);
    scene->envMapsEnabled = true;
    fs::remove(bundle.Data("env_front.png"));
    scene->SetTexFilter(tf_trilinear);
    EXPECT_EQ(scene->SetCubemap("env", true), 0);
    EXPECT_EQ(TableBytes(), before);
    EXPECT_EQ(scene->texFilter, tf_trilinear);
    EXPECT_EQ(scene->globalEnvCube, 0);
}

// The order of a sky box's six slots, from its handle upwards. It is not the cube map order: left
// comes before right here, and top and bottom come first.
const char* const kSkyFaces[] = {"_top", "_bottom", "_left", "_right", "_back", "_front"};

class SkyboxTest : public TextureTest {
protected:
    void WriteSky(const std::string& base)
    {
        for (int i = 0; i < 6; ++i) Write(base + kSkyFaces[i] + ".png", 64, 64, SolidFn(FaceColour(i)));
    }
    // Gives each face its own colour, for example (120, 110, 90) for face 3, so faces in the wrong
    // slots show up. The channels stay within a byte for faces 0 to 5.
    static Rgb FaceColour(int face) { return Rgb{uint8_t(40 * face), uint8_t(200 - 30 * face), 90}; }
};

TEST_F(SkyboxTest, SixConsecutiveEntries)
{
    WriteSky("sky");
    const int first = scene->GetFreeTexSlot();
    const int handle = scene->LoadSkybox("sky");
    ASSERT_EQ(handle, first);
    for (int face = 0; face < 6; ++face) {
        EXPECT_EQ(std::string(scene->texSlots[handle + face].fileName), std::string("sky") + kSkyFaces[face]);
        EXPECT_EQ(Param(handle + face, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(TexelAt(handle + face, 3, 3), FaceColour(face));
    }
    // Loading the same sky again must return the first handle without using more entries; the
    // count before and after proves that no second set was made.
    const int inUse = TexturesInUse(*scene);
    EXPECT_EQ(scene->LoadSkybox("sky"), handle);
    EXPECT_EQ(TexturesInUse(*scene), inUse);
}

// Freeing a leaves a hole of one slot before b. Six faces do not fit there, so the search has to
// go on to the first run of six, right after b, and the hole stays empty.
TEST_F(SkyboxTest, SkipsHolesTooSmallForSixFaces)
{
    WriteSky("sky");
    const int a = Buffer();
    const int b = Buffer();
    scene->FreeTexture(a);
    const int handle = scene->LoadSkybox("sky");
    EXPECT_EQ(handle, b + 1);
    EXPECT_FALSE(scene->ValidTexture(a));
}

// The back picture is the fifth of the six, so a loader that filled slots as it went would leave
// entries behind. The unchanged table shows that it is all or nothing.
TEST_F(SkyboxTest, MissingFaceLoadsNone)
{
    WriteSky("sky");
    fs::remove(bundle.Data("sky_back.png"));
    const std::vector<uint8_t> before = TableBytes();
    EXPECT_EQ(scene->LoadSkybox("sky"), 0);
    EXPECT_EQ(TableBytes(), before);
}

// One grey picture gives two neighbouring textures. A height of 200 is stored as 200 / 2 = 100 in
// the first and (255 - 200) / 2 = 27.5 in the second, hence the tolerance of 1. Only the first
// handle is returned; the second is always that plus one.
TEST_F(TextureTest, BumpPairIsHalfImageAndHalfInverse)
{
    ASSERT_TRUE(SaveGrey(bundle.Data("rock_BUMP.png"), 64, 64, 200));
    const int first = scene->GetFreeTexSlot();
    const int handle = scene->LoadBumpmap("rock_BUMP");
    ASSERT_EQ(handle, first);
    for (int i : {handle, handle + 1}) {
        EXPECT_TRUE(scene->ValidTexture(i));
        EXPECT_STREQ(scene->texSlots[i].fileName, "rock_BUMP");
        EXPECT_EQ(scene->texSlots[i].channels, 1);
    }
    EXPECT_NEAR(Texels(handle, GL_LUMINANCE, 1)[0], 100, 1);
    EXPECT_NEAR(Texels(handle + 1, GL_LUMINANCE, 1)[0], 27, 1);
    EXPECT_EQ(scene->LoadBumpmap("rock_BUMP"), handle);
    // The scales are back at 1: later uploads are not dimmed.
    const int plain = Buffer(64, 64, 1, 200);
    EXPECT_EQ(Texels(plain, GL_LUMINANCE, 1)[0], 200);
}

// The lowest free slot, a, is followed by the occupied b. Taking it would write the second half of
// the pair over b, so the pair must go behind b. Checking b's texture name and channels shows it
// was left alone.
TEST_F(TextureTest, BumpPairNeedsTwoFreeNeighbours)
{
    ASSERT_TRUE(SaveGrey(bundle.Data("h.png"), 64, 64, 10));
    const int a = Buffer();
    const int b = Buffer();
    scene->FreeTexture(a);
    const uint32_t bId = scene->texSlots[b].texId;
    const int handle = scene->LoadBumpmap("h");
    EXPECT_EQ(handle, b + 1);
    EXPECT_FALSE(scene->ValidTexture(a));
    EXPECT_EQ(scene->texSlots[b].texId, bId);
    EXPECT_EQ(scene->texSlots[b].channels, 3);
}

TEST_F(TextureTest, BumpPairRefusedAtTheLastEntry)
{
    ASSERT_TRUE(SaveGrey(bundle.Data("h.png"), 64, 64, 10));
    while (scene->GetFreeTexSlot() >= 0 && scene->GetFreeTexSlot() < MAX_TEXTURES - 1) ASSERT_GT(Buffer(), 0);
    // The loop above filled the table up to here, so the only free slot is the last one. A pair
    // starting there would put its second half beyond the end of the table.
    ASSERT_EQ(scene->GetFreeTexSlot(), MAX_TEXTURES - 1);
    const std::vector<uint8_t> before = TableBytes();
    EXPECT_EQ(scene->LoadBumpmap("h"), 0);
    EXPECT_EQ(TableBytes(), before);
}

// The pictures exist and the arguments are good, so a 0 can only come from the lack of a slot. The
// free slots are counted, not assumed, because slot 0 is already taken. GetFreeTexSlot reports a
// full table as -1, which the loaders turn into 0.
TEST_F(TextureTest, FullTableLoadsNothing)
{
    Write("Plain.png", 64, 64, SolidFn(kWhite));
    for (const FaceCase& f : kCubeFaces) Write(std::string("env") + f.suffix + ".png", 64, 64, SolidFn(f.colour));
    ASSERT_TRUE(SaveGrey(bundle.Data("h.png"), 64, 64, 10));
    const int freeSlots = MAX_TEXTURES - TexturesInUse(*scene);
    for (int i = 0; i < freeSlots; ++i) ASSERT_GT(Buffer(), 0);
    EXPECT_EQ(scene->GetFreeTexSlot(), -1);
    std::vector<uint8_t> pixels = SolidBuffer(64, 64, 3, 5);
    EXPECT_EQ(scene->Buffer2Texture(pixels.data(), 64, 64, GL_REPEAT, 3), 0);
    EXPECT_EQ(scene->LoadTextureFromMemory(pixels.data(), 64, 64, 3, GL_REPEAT), 0);
    EXPECT_EQ(scene->Buffer2NormalMap(pixels.data(), 64, 64, GL_REPEAT, 3), 0);
    EXPECT_EQ(scene->LoadTexture("Plain", GL_REPEAT, false), 0);
    EXPECT_EQ(scene->SetCubemap("env", false), 0);
    EXPECT_EQ(scene->LoadBumpmap("h"), 0);
}

// A handle is valid when it lies inside the table and its slot is in use. Slot 0 counts as valid
// even without a font picture. MAX_TEXTURES itself is one past the end.
TEST_F(TextureTest, ValidTextureRange)
{
    const int used = Buffer();
    const int unused = scene->GetFreeTexSlot();
    struct Case {
        int handle;
        bool valid;
    };
    const Case cases[] = {
        {used, true},          {0, true},     {unused, false},  {MAX_TEXTURES - 1, false}, {-1, false},
        {MAX_TEXTURES, false}, {1000, false}, {INT_MIN, false}, {INT_MAX, false}};
    for (const Case& c : cases) EXPECT_EQ(scene->ValidTexture(c.handle), c.valid) << c.handle;
}

TEST_F(TextureTest, HandlesOutsideTheTableDoNothing)
{
    const int used = Buffer();
    const int unused = scene->GetFreeTexSlot();
    const std::vector<uint8_t> before = TableBytes();
    // Some pairs join a good handle with a bad one, in either position. Both have to be checked
    // before anything is moved, or the good entry would be changed.
    const int pairs[][2] = {{-1, used}, {used, MAX_TEXTURES}, {used, unused}, {unused, used}, {INT_MIN, INT_MAX}};
    for (const auto& p : pairs) scene->SwapTex(p[0], p[1]);
    for (int h : {-1, MAX_TEXTURES, 1000, INT_MIN, INT_MAX}) scene->FreeTexture(h);
    EXPECT_EQ(TableBytes(), before);
}

TEST_F(TextureTest, SwapExchangesNamesAndChannelsOnly)
{
    const int a = Buffer(64, 64, 3);
    const int b = Buffer(128, 128, 4);
    // Copies, not references: the swap changes the entries, and the comparison needs the values
    // from before.
    const TexSlot oldA = scene->texSlots[a];
    const TexSlot oldB = scene->texSlots[b];
    // Names and channel counts change places, while the GL texture and its size stay with the
    // slot. A lookup by name afterwards therefore leads to the other slot's texture.
    scene->SwapTex(a, b);
    EXPECT_STREQ(scene->texSlots[a].fileName, oldB.fileName);
    EXPECT_STREQ(scene->texSlots[b].fileName, oldA.fileName);
    EXPECT_EQ(scene->texSlots[a].channels, oldB.channels);
    EXPECT_EQ(scene->texSlots[a].texId, oldA.texId);
    EXPECT_EQ(scene->texSlots[a].texWidth, oldA.texWidth);
    EXPECT_EQ(scene->texSlots[b].texId, oldB.texId);
}

TEST_F(TextureTest, FreeDeletesAndEmpties)
{
    const int handle = Buffer();
    // The texture name is kept aside because freeing sets it to 0 in the entry, and GL still has
    // to be asked whether the object is gone.
    const GLuint id = scene->texSlots[handle].texId;
    ASSERT_TRUE(glIsTexture(id));
    scene->FreeTexture(handle);
    EXPECT_FALSE(glIsTexture(id));
    const TexSlot& t = scene->texSlots[handle];
    EXPECT_EQ(t.texId, 0u);
    EXPECT_STREQ(t.fileName, "");
    EXPECT_EQ(t.channels + t.inUse + t.texWidth + t.texHeight, 0);
    Buffer();
    Buffer();
    // Freeing everything includes the reserved slot 0, which is why the count reaches 0 and not 1.
    scene->FreeTextures();
    EXPECT_EQ(TexturesInUse(*scene), 0);
}

// Not found is -1 here, since 0 is a real slot. An empty name must not be looked up by plain
// comparison: free entries have empty names too and would match.
TEST_F(TextureTest, CheckTextureLookups)
{
    EXPECT_EQ(scene->CheckTexture(nullptr), -1);
    EXPECT_EQ(scene->CheckTexture(""), -1);
    EXPECT_EQ(scene->CheckTexture("nothing"), -1);
    const int handle = Buffer();
    EXPECT_EQ(scene->CheckTexture(scene->texSlots[handle].fileName), handle);
    scene->FreeTexture(handle);
    EXPECT_EQ(scene->CheckTexture(("BUF" + std::to_string(handle)).c_str()), -1);
}

// The view size, the kind of target, and the side length expected for the square texture.
struct TargetCase {
    int viewWidth, viewHeight;
    bool cube;
    int side;
};

std::ostream& operator<<(std::ostream& out, const TargetCase& c)
{
    return out << "view " << c.viewWidth << 'x' << c.viewHeight << (c.cube ? " cube" : " flat");
}

class OffscreenTest : public TextureTest, public ::testing::WithParamInterface<TargetCase> {};

// The side is the largest power of two that fits the smaller view side, but at least 64. So
// 800x600 gives 512, 300x1000 gives 256, and both 50x40 and 0x0 give 64. The slot must already be
// in use; its 16x16 texture is replaced while the handle stays the same.
TEST_P(OffscreenTest, SquareOfTheSmallerViewSide)
{
    const TargetCase& c = GetParam();
    int slot = Buffer(16, 16);
    const int given = slot;
    scene->viewWidth = static_cast<int16_t>(c.viewWidth);
    scene->viewHeight = static_cast<int16_t>(c.viewHeight);
    scene->SetTexFilter(tf_trilinear_anisotropic);
    ASSERT_TRUE(scene->BuildOffscreenTexture(slot, c.cube));
    EXPECT_EQ(slot, given);
    const TexSlot& t = scene->texSlots[slot];
    EXPECT_EQ(std::string(t.fileName), "BUF" + std::to_string(slot));
    EXPECT_EQ(t.channels, 3);
    EXPECT_EQ(t.texWidth, c.side);
    EXPECT_EQ(t.texHeight, c.side);
    const GLenum bind = c.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    // For a cube the last of the six faces is measured, which exists only if the loop over the
    // faces ran to its end.
    const GLenum last = c.cube ? GL_TEXTURE_CUBE_MAP_NEGATIVE_Z : GL_TEXTURE_2D;
    EXPECT_EQ(Level(slot, 0, GL_TEXTURE_WIDTH, bind, last), c.side);
    EXPECT_EQ(Param(slot, GL_TEXTURE_WRAP_S, bind), c.cube ? GL_CLAMP_TO_EDGE : GL_CLAMP);
    EXPECT_EQ(Param(slot, GL_TEXTURE_MIN_FILTER, bind), GL_LINEAR);
    EXPECT_EQ(scene->texFilter, tf_trilinear_anisotropic);
}

INSTANTIATE_TEST_SUITE_P(Views, OffscreenTest,
                         ::testing::Values(TargetCase{800, 600, false, 512}, TargetCase{50, 40, false, 64},
                                           TargetCase{800, 600, true, 512}, TargetCase{300, 1000, false, 256},
                                           TargetCase{0, 0, true, 64}));

TEST_F(TextureTest, OffscreenRefusesTheFontAndOutsideSlots)
{
    const std::vector<uint8_t> before = TableBytes();
    for (int slot : {0, -1, MAX_TEXTURES, INT_MAX}) {
        // The slot is passed by reference, so a copy is handed over and then compared, to show
        // that a refused call does not change the caller's variable.
        int s = slot;
        EXPECT_FALSE(scene->BuildOffscreenTexture(s, false)) << slot;
        EXPECT_EQ(s, slot);
    }
    EXPECT_EQ(TableBytes(), before);
}

class ScreenTest : public TextureTest {
protected:
    // glClear fills the whole buffer whatever the viewport is, so the colour is known at every
    // point that a screenshot may read.
    void Fill(float r, float g, float b)
    {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    Rgb PngPixel(const std::string& path, int x, int y, int& w, int& h)
    {
        FIBITMAP* dib = FreeImage_Load(FIF_PNG, path.c_str(), 0);
        // A colour that no test here expects, so a file that cannot be read fails the comparison
        // instead of crashing. The sizes are left as the caller set them.
        if (dib == nullptr) return Rgb{1, 2, 3};
        w = static_cast<int>(FreeImage_GetWidth(dib));
        h = static_cast<int>(FreeImage_GetHeight(dib));
        RGBQUAD q{};
        FreeImage_GetPixelColor(dib, x, y, &q);
        FreeImage_Unload(dib);
        return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
    }
};

// Without an argument the picture is read from the front buffer, so the red fill has to be swapped
// there first. Two opposite corners and the size show that the whole window was saved.
TEST_F(ScreenTest, FrontBufferAfterSwapIsSaved)
{
    Fill(1, 0, 0);
    gl->context()->SwapBuffers();
    ASSERT_EQ(scene->SaveScreen(), 1);
    int w = 0, h = 0;
    EXPECT_EQ(PngPixel(bundle.Data("screen1.png"), 0, 0, w, h), kRed);
    EXPECT_EQ(PngPixel(bundle.Data("screen1.png"), gl->width() - 1, gl->height() - 1, w, h), kRed);
    EXPECT_EQ(w, gl->width());
    EXPECT_EQ(h, gl->height());
}

// Nothing is swapped, so the green exists only in the back buffer.
TEST_F(ScreenTest, BackBufferOnRequest)
{
    Fill(0, 1, 0);
    ASSERT_EQ(scene->SaveScreen(GL_BACK), 1);
    int w = 0, h = 0;
    EXPECT_EQ(PngPixel(bundle.Data("screen1.png"), 10, 20, w, h), kGreen);
}

// The number is found by looking for the first missing file, not by counting on from the last one.
// After screen1.png is deleted the next picture fills that gap and no screen3.png appears.
TEST_F(ScreenTest, FirstFreeNumber)
{
    Fill(0, 0, 1);
    ASSERT_EQ(scene->SaveScreen(GL_BACK), 1);
    ASSERT_EQ(scene->SaveScreen(GL_BACK), 1);
    EXPECT_TRUE(fs::exists(bundle.Data("screen1.png")));
    EXPECT_TRUE(fs::exists(bundle.Data("screen2.png")));
    fs::remove(bundle.Data("screen1.png"));
    ASSERT_EQ(scene->SaveScreen(GL_BACK), 1);
    EXPECT_TRUE(fs::exists(bundle.Data("screen1.png")));
    EXPECT_FALSE(fs::exists(bundle.Data("screen3.png")));
}

TEST_F(ScreenTest, FailedSaveReportsZero)
{
    // With the data folder gone the file cannot be created, and the failure must come back as 0.
    fs::remove_all(bundle.Data());
    EXPECT_EQ(scene->SaveScreen(GL_BACK), 0);
}

// The picture takes its size from the current viewport, not from the window: 20x10 here, with (19,
// 9) as its last pixel. Code that narrows the viewport before a screenshot will get a smaller
// picture.
TEST_F(ScreenTest, ViewportSizeDecides)
{
    glViewport(0, 0, 20, 10);
    Fill(1, 1, 1);
    ASSERT_EQ(scene->SaveScreen(GL_BACK), 1);
    int w = 0, h = 0;
    EXPECT_EQ(PngPixel(bundle.Data("screen1.png"), 19, 9, w, h), kWhite);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
}

// Without a font picture slot 0 holds no GL texture but still counts as used, so the first load
// gets handle 1. This keeps 0 free to mean failure.
TEST_F(TextureTest, SlotZeroStaysReservedWithoutFont)
{
    EXPECT_TRUE(scene->ValidTexture(0));
    EXPECT_EQ(scene->texSlots[0].texId, 0u);
    Write("Plain.png", 64, 64, SolidFn(kWhite));
    EXPECT_EQ(scene->LoadTexture("Plain", GL_REPEAT, false), 1);
}

TEST_F(TextureTest, FontImageTakesSlotZero)
{
    Write("font.png", 64, 64, SolidFn(kWhite));
    Buffer();
    // InitTextures runs a second time here, now with a font picture present. The count of 1 below
    // shows that it emptied the table first, dropping the buffer texture made just before.
    ASSERT_TRUE(scene->InitTextures());
    EXPECT_STREQ(scene->texSlots[0].fileName, "font");
    EXPECT_NE(scene->texSlots[0].texId, 0u);
    EXPECT_EQ(scene->fontSlot, 0);
    EXPECT_EQ(TexturesInUse(*scene), 1);
    EXPECT_EQ(Param(0, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
}

// A scene can be made without a GL context. Slot bookkeeping still works, but whatever needs GL
// has to give its failure value. The pictures exist and the arguments are valid, so the missing
// context is the only cause of the zeros.
TEST(TexturesWithoutContext, LoadersGiveZero)
{
    const TempBundle bundle("tex");
    ASSERT_TRUE(SaveImage(bundle.Data("Plain.png"), 64, 64, 24, SolidFn(kWhite)));
    ASSERT_TRUE(SaveGrey(bundle.Data("h.png"), 64, 64, 10));
    cScene scene(nullptr, nullptr, bundle.App().c_str());
    scene.InitTextures();
    std::vector<uint8_t> pixels = SolidBuffer(64, 64, 3, 1);
    int slot = 3;
    EXPECT_EQ(scene.LoadTexture("Plain", GL_REPEAT, false), 0);
    EXPECT_EQ(scene.LoadBumpmap("h"), 0);
    EXPECT_EQ(scene.SetCubemap("Plain", false), 0);
    EXPECT_EQ(scene.LoadSkybox("Plain"), 0);
    EXPECT_EQ(scene.Buffer2Texture(pixels.data(), 64, 64, GL_REPEAT, 3), 0);
    EXPECT_EQ(scene.LoadTextureFromMemory(pixels.data(), 64, 64, 3, GL_REPEAT), 0);
    EXPECT_FALSE(scene.BuildOffscreenTexture(slot, false));
    EXPECT_EQ(scene.SaveScreen(), 0);
    EXPECT_TRUE(scene.ValidTexture(0));
    // Still 1 after all the failed calls, so none of them kept a slot. FreeTextures must then also
    // run without a context.
    EXPECT_EQ(scene.GetFreeTexSlot(), 1);
    scene.FreeTextures();
}

}  // namespace
