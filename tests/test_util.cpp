// Tests of the shared helpers that need no GL context.
#include "engine/util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "tests/support/TempBundle.h"

namespace {

namespace fs = std::filesystem;

// Reads the real clock, whatever hook is set, and cuts to whole milliseconds so that it can be
// compared with GetTickCount.
int64_t NowMs()
{
    return Clock::UptimeNanoseconds() / 1000000;
}

// Times the work with the unhooked clock. The parameter is a plain function pointer, so the
// lambdas passed in can't capture anything.
int64_t ElapsedNs(void (*work)())
{
    int64_t start = Clock::UptimeNanoseconds();
    work();
    return Clock::UptimeNanoseconds() - start;
}

// A frozen clock. GetTickCount passes its value on unscaled, so 250000 is the tick the tests
// expect.
int64_t FakeClock()
{
    return 250000;
}

// Returns what the callback printed to standard output. The capture must be ended before the next
// one starts, so each call handles one callback from start to finish.
std::string Log(void (*write)())
{
    testing::internal::CaptureStdout();
    write();
    return testing::internal::GetCapturedStdout();
}

// Gives each file test its own folder, since gtest builds a new fixture object for every test.
// SetUp stops the test early if the folder couldn't be made.
class UtilFiles : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::is_directory(temp.Root())); }
    TempFolder temp{"util"};
};

}  // namespace

// Clock and sleep.

TEST(UtilClock, NeverGoesBackwardsAndCountsMilliseconds)
{
    // Readings taken before and after bracket the ticks. Both sides are cut to milliseconds in the
    // same way, so the bounds hold even when all calls fall within one millisecond.
    int64_t before = NowMs();
    int64_t previous = GetTickCount();
    for (int i = 0; i < 10000; ++i) {
        int64_t now = GetTickCount();
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GE(previous, before);
    EXPECT_LE(previous, NowMs());
}

TEST(UtilClock, HookReplacesTheClockUntilCleared)
{
    util_SetClockHook(FakeClock);
    EXPECT_EQ(GetTickCount(), 250000);
    // The hook is global, so it has to be cleared or later tests would read the frozen time. The
    // bracket below then shows that the real clock is back.
    util_SetClockHook(nullptr);
    int64_t before = NowMs();
    int64_t tick = GetTickCount();
    EXPECT_GE(tick, before);
    EXPECT_LE(tick, NowMs());
}

TEST(UtilClock, SleepWaitsAtLeastItsCount)
{
    // A positive count is in milliseconds and a negative one in microseconds, so -500 waits at
    // least 500,000 ns. Only the lower bound is checked, because the system may wake a thread
    // late.
    EXPECT_GE(ElapsedNs([] { Sleep(10); }), 10 * 1000000);
    EXPECT_GE(ElapsedNs([] { Sleep(-500); }), 500 * 1000);
}

TEST(UtilClock, SleepStaysRealWhileTheClockIsHooked)
{
    // The hooked clock stands still, so a Sleep that waited for it to advance would hang here.
    util_SetClockHook(FakeClock);
    int64_t elapsed = ElapsedNs([] { Sleep(5); });
    util_SetClockHook(nullptr);
    EXPECT_GE(elapsed, 5 * 1000000);
}

// Log.

TEST(UtilLog, PrintsArgumentsVerbatimWithOneLineFeed)
{
    // The percent sign in the argument must come out unchanged, which shows that the finished
    // message isn't used as a format string a second time.
    EXPECT_EQ(Log([] { WriteLog("%s", "100%d"); }), "100%d\n");
    EXPECT_EQ(Log([] { WriteLog("%s - %s", "Vorasta 2.11", "x"); }), "Vorasta 2.11 - x\n");
    EXPECT_EQ(Log([] { WriteLog("%d%%", 5); }), "5%\n");
}

TEST(UtilLog, CutsLongMessagesAt1023Characters)
{
    // Static, because the lambdas become plain function pointers and can't capture locals. The
    // limit of 1023 doesn't count the line feed: 2000 letters are cut to 1023 plus the line feed,
    // while exactly 1023 pass whole.
    static const std::string longText(2000, 'a');
    static const std::string exact(1023, 'b');
    EXPECT_EQ(Log([] { WriteLog("%s", longText.c_str()); }), std::string(1023, 'a') + "\n");
    EXPECT_EQ(Log([] { WriteLog("%s", exact.c_str()); }), exact + "\n");
}

// Files.

TEST_F(UtilFiles, ProbesSizeWriteAndDelete)
{
    std::string path = temp.Path("data.bin");
    // The zero byte in the middle shows that the given length decides how much is written, not a
    // terminator: the file size must be 5.
    const char bytes[] = {1, 2, 3, 0, 5};
    EXPECT_FALSE(util_exists(path.c_str()));
    EXPECT_EQ(util_fileDim(path.c_str()), 0);
    // Deleting a missing file returns 0, the same as a successful deletion, so the result doesn't
    // tell whether the file existed.
    EXPECT_EQ(util_DeleteFile(path.c_str()), 0);

    ASSERT_TRUE(util_WriteFile(path.c_str(), bytes, sizeof bytes));
    EXPECT_TRUE(util_exists(path.c_str()));
    EXPECT_EQ(util_fileDim(path.c_str()), 5);

    // A second write replaces the content rather than overwriting its start, so the size drops
    // from 5 to 2.
    ASSERT_TRUE(util_WriteFile(path.c_str(), bytes, 2));
    EXPECT_EQ(util_fileDim(path.c_str()), 2);

    EXPECT_EQ(util_DeleteFile(path.c_str()), 0);
    EXPECT_FALSE(util_exists(path.c_str()));
}

TEST_F(UtilFiles, WriteFileRefusesNullDataAndMissingFolders)
{
    std::string path = temp.Path("none.bin");
    // Null data is refused before the file is created, as the next check shows. A missing parent
    // folder isn't created either, and a null path counts as a file that doesn't exist.
    EXPECT_FALSE(util_WriteFile(path.c_str(), nullptr, 4));
    EXPECT_FALSE(util_exists(path.c_str()));
    EXPECT_FALSE(util_WriteFile(temp.Path("missing/none.bin").c_str(), "abc", 3));
    EXPECT_FALSE(util_exists(nullptr));
    EXPECT_EQ(util_fileDim(nullptr), 0);
}

TEST_F(UtilFiles, FileTypeFollowsTheProbeOrder)
{
    // The result is the type of the first extension found, not the first listed here. Models (3ds,
    // gfx, obj) give 0 and win over images (png, jpg) with 1, followed by vp 2, fp 3, vert 5 and
    // frag 4. So vert is probed before frag although its number is higher, and 6 means that
    // nothing matched.
    struct Case {
        std::vector<std::string> files;
        int type;
    };
    const Case cases[] = {
        {{"png", "obj"}, 0}, {{"3ds"}, 0},      {{"gfx", "jpg"}, 0}, {{"jpg"}, 1},
        {{"png", "vp"}, 1},  {{"vp", "fp"}, 2}, {{"fp", "frag"}, 3}, {{"vert", "frag"}, 5},
        {{"frag"}, 4},       {{"vert"}, 5},     {{"txt"}, 6},        {{}, 6},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own base name, because all of them share one folder and files from an
        // earlier case would otherwise change the result.
        std::string name = "res" + std::to_string(index++);
        for (const std::string& ext : c.files) ASSERT_TRUE(temp.Write(name + "." + ext, "x"));
        EXPECT_EQ(util_fileType(temp.Folder().c_str(), name.c_str()), c.type) << name;
    }
}

TEST_F(UtilFiles, FileTypeIgnoresLetterCaseAndOverlongPaths)
{
    ASSERT_TRUE(temp.Write("Wall.PNG", "x"));
    EXPECT_EQ(util_fileType(temp.Folder().c_str(), "wall"), 1);
    // Longer than the 255 bytes that common file systems allow for a name, so no such file can
    // exist. This and a null folder both give 6, the answer for no match.
    std::string longName(300, 'n');
    EXPECT_EQ(util_fileType(temp.Folder().c_str(), longName.c_str()), 6);
    EXPECT_EQ(util_fileType(nullptr, "wall"), 6);
}

TEST(UtilFormatPath, FitsOrLeavesAnEmptyString)
{
    // Eight bytes hold "abc/123" with its terminator exactly. "abcd/123" needs nine, and then the
    // buffer is emptied instead of keeping a cut path that might name another file. With size 0 or
    // a null buffer there is nowhere to put even the terminator.
    char out[8];
    EXPECT_TRUE(util_FormatPath(out, sizeof out, "%s/%d", "abc", 123));
    EXPECT_STREQ(out, "abc/123");
    EXPECT_FALSE(util_FormatPath(out, sizeof out, "%s/%d", "abcd", 123));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(util_FormatPath(out, 0, "%s", ""));
    EXPECT_FALSE(util_FormatPath(nullptr, 4, "%s", ""));
}

TEST_F(UtilFiles, ResolveResourceExactThenIgnoringCase)
{
    ASSERT_TRUE(temp.Write("floor_LITE.png", "x"));
    ASSERT_TRUE(temp.Write("sky.jpg", "x"));
    char out[512];
    ASSERT_TRUE(util_ResolveResource(out, sizeof out, temp.Folder().c_str(), "sky.jpg"));
    EXPECT_EQ(std::string(out), temp.Path("sky.jpg"));
    // The result carries the spelling found on disk, not the one asked for, so the path also opens
    // where letter case matters. A failed search empties the buffer, which still held this path.
    ASSERT_TRUE(util_ResolveResource(out, sizeof out, temp.Folder().c_str(), "floor_lite.png"));
    EXPECT_EQ(std::string(out), temp.Path("floor_LITE.png"));
    EXPECT_FALSE(util_ResolveResource(out, sizeof out, temp.Folder().c_str(), "missing.png"));
    EXPECT_STREQ(out, "");
}

TEST_F(UtilFiles, ResolveResourceRefusesEscapesAndOverlongResults)
{
    // One file is placed below and one above, so that "../top.png" really exists as seen from sub,
    // and "sub/inner.png" as seen from the root. Their refusal therefore comes from the form of
    // the name and not from a missing file.
    fs::create_directory(temp.Path("sub"));
    ASSERT_TRUE(temp.Write("sub/inner.png", "x"));
    ASSERT_TRUE(temp.Write("top.png", "x"));
    std::string inner = temp.Path("sub/");
    char out[512];
    for (const char* name : {"../top.png", "..", ".", "sub/inner.png", "", "/etc/passwd"}) {
        EXPECT_FALSE(util_ResolveResource(out, sizeof out, inner.c_str(), name)) << name;
        EXPECT_FALSE(util_ResolveResource(out, sizeof out, temp.Folder().c_str(), name)) << name;
    }
    EXPECT_FALSE(util_ResolveResource(out, sizeof out, temp.Folder().c_str(), nullptr));
    // size() leaves out the terminator, so this buffer is one byte short and one more is enough.
    // The limit holds for the exact match and for the one that ignores case.
    EXPECT_FALSE(util_ResolveResource(out, temp.Path("top.png").size(), temp.Folder().c_str(), "top.png"));
    EXPECT_FALSE(util_ResolveResource(out, temp.Path("top.png").size(), temp.Folder().c_str(), "TOP.png"));
    EXPECT_TRUE(util_ResolveResource(out, temp.Path("top.png").size() + 1, temp.Folder().c_str(), "TOP.png"));
}

// Paths and strings.

TEST(UtilPaths, AppFolderAndFolder)
{
    // util_GetAppFolder cuts after the last slash and util_GetFolder after the one before it:
    // "/a/b/c" gives "/a/b/" and "/a/". A slash in first position doesn't count, so
    // "/Applications/Demo.app" has no second place to cut and comes back whole.
    struct Case {
        const char* path;
        const char* appFolder;
        const char* folder;
    };
    const Case cases[] = {
        {"/Applications/Demo.app", "/Applications/", "/Applications/Demo.app"},
        {"/a/b/c", "/a/b/", "/a/"},
        {"x/y/z/w", "x/y/z/", "x/y/"},
        {"/Demo.app", "/Demo.app", "/Demo.app"},
        {"plain", "plain", "plain"},
        {"a/b/", "a/b/", "a/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that the empty path shows whether the output is really written.
        char out[64] = "garbage";
        util_GetAppFolder(out, c.path);
        EXPECT_STREQ(out, c.appFolder) << c.path;
        util_GetFolder(out, c.path);
        EXPECT_STREQ(out, c.folder) << c.path;
    }
}

TEST(UtilPaths, AppFolderWorksInPlace)
{
    // Source and destination may be the same buffer, as the result is never longer than the input.
    char path[] = "/Users/me/Vorasta.app";
    util_GetAppFolder(path, path);
    EXPECT_STREQ(path, "/Users/me/");
}

TEST(UtilPaths, SplitPathTable)
{
    // On success the path buffer is cut down to the bare name, and the folder keeps its slash and
    // the extension its dot. On failure the path stays whole and both outputs stay empty. The
    // split is at the last dot, so "a/b/c.d.e" gives "a/b/", "c.d" and ".e". Asking for an
    // extension makes a dot necessary: "dir/name" fails with the request and succeeds without it.
    struct Case {
        const char* path;
        bool askExt;
        bool result;
        const char* folder;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"dir/name.ext", true, true, "dir/", "name", ".ext"},
        {"a/b/c.d.e", true, true, "a/b/", "c.d", ".e"},
        {"dir/name", true, false, "", "dir/name", ""},
        {"dir/name", false, true, "dir/", "", ""},
        {"a.b/c", true, true, "a.b/", "", ".b/c"},
        {"name.ext", true, false, "", "name.ext", ""},
        {"/x", false, false, "", "/x", ""},
        {"a", false, false, "", "a", ""},
        {"./.x", true, true, "./", "", ".x"},
    };
    for (const Case& c : cases) {
        char path[64];
        char folder[64] = "";
        char ext[64] = "";
        // The split edits its argument, so it needs a writable copy of the literal.
        std::strcpy(path, c.path);
        EXPECT_EQ(util_SplitPath(folder, path, c.askExt ? ext : nullptr), c.result) << c.path;
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(path, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
}

TEST(UtilPaths, SplitPathWithoutFolderAndWithLongNames)
{
    // The 600-letter name would be cut by a short fixed buffer inside the split. A null folder
    // pointer means that the caller doesn't want that part, while a null path fails.
    std::string longName(600, 'n');
    std::string text = "folder/" + longName + ".png";
    std::vector<char> path(text.begin(), text.end());
    path.push_back('\0');
    std::vector<char> ext(path.size());
    ASSERT_TRUE(util_SplitPath(nullptr, path.data(), ext.data()));
    EXPECT_EQ(std::string(path.data()), longName);
    EXPECT_STREQ(ext.data(), ".png");
    EXPECT_FALSE(util_SplitPath(nullptr, nullptr, nullptr));
}

TEST(UtilPaths, TrimExtensionAndChangeType)
{
    // The cut is at the last dot anywhere in the text, so "dir.d/file" becomes "dir". A dot in
    // first position doesn't count, which keeps ".hidden" whole.
    struct Case {
        const char* text;
        const char* trimmed;
    };
    for (const Case& c : {Case{"name.ext", "name"}, Case{"a.b.c", "a.b"}, Case{".hidden", ".hidden"}, Case{"a", "a"},
                          Case{"", ""}, Case{"dir.d/file", "dir"}}) {
        char text[32];
        std::strcpy(text, c.text);
        util_trimExtension(text);
        EXPECT_STREQ(text, c.trimmed) << c.text;
    }
    util_trimExtension(nullptr);

    // The last three characters are overwritten with the first three of the new type, whether or
    // not a dot stands before them: "abc" with "wxyz" gives "wxy". The length stays the same, so
    // the buffer needs no spare room. A name or type shorter than three changes nothing.
    struct Change {
        const char* name;
        const char* ext;
        const char* result;
    };
    for (const Change& c : {Change{"model.3ds", "gfx", "model.gfx"}, Change{"abc", "wxyz", "wxy"},
                            Change{"ab", "gfx", "ab"}, Change{"model.3ds", "gf", "model.3ds"}}) {
        char name[32];
        std::strcpy(name, c.name);
        util_changeType(name, c.ext);
        EXPECT_STREQ(name, c.result) << c.name << " " << c.ext;
    }
    util_changeType(nullptr, "gfx");
}

TEST(UtilStrings, TrimTables)
{
    // The two differ in what they remove. util_trim takes off the outer blanks and then the
    // enclosing quotes but keeps inner blanks, while trim removes every blank and keeps the
    // quotes. A quote inside a word survives both.
    struct Case {
        const char* text;
        const char* utilTrim;
        const char* trim;
    };
    const Case cases[] = {
        {"  \"x y\"  ", "x y", "\"xy\""},
        {" a b ", "a b", "ab"},
        {"\"\"", "", "\"\""},
        {"   ", "", ""},
        {"", "", ""},
        {"in\"side", "in\"side", "in\"side"},
    };
    for (const Case& c : cases) {
        char a[32];
        char b[32];
        std::strcpy(a, c.text);
        std::strcpy(b, c.text);
        util_trim(a);
        trim(b);
        EXPECT_STREQ(a, c.utilTrim) << c.text;
        EXPECT_STREQ(b, c.trim) << c.text;
    }
    util_trim(nullptr);
    trim(nullptr);
}

TEST(UtilStrings, TrimsKeepLongTextsWhole)
{
    // Long enough to show a cut by a small working buffer. After util_trim the body has no blanks
    // left, so trim must leave it unchanged.
    std::string body(400, 'q');
    std::string padded = " \"" + body + "\" ";
    std::vector<char> text(padded.begin(), padded.end());
    text.push_back('\0');
    util_trim(text.data());
    EXPECT_EQ(std::string(text.data()), body);
    trim(text.data());
    EXPECT_EQ(std::string(text.data()), body);
}

TEST(UtilStrings, MessageShowsNothing)
{
    EXPECT_TRUE(util_Message("title", "text"));
}

// Size ladder.

TEST(UtilLadder, ClampToMinTable)
{
    // Rounds down to a power of two between 64 and 4096: 1000 gives 512 and 4095 gives 2048.
    // Anything below 64, negative values included, gives 64, and anything above 4096 gives 4096.
    const int cases[][2] = {{0, 64},      {63, 64},     {64, 64},      {100, 64}, {1000, 512},
                            {4095, 2048}, {4096, 4096}, {10000, 4096}, {-5, 64},  {128, 128}};
    for (const auto& c : cases) EXPECT_EQ(util_ClampToMin(c[0]), c[1]) << c[0];
}

TEST(UtilLadder, ClampToSizeLimitTable)
{
    // Here the side is rounded up, so 300 becomes 512. If the rounded value exceeds the maximum,
    // the call fails and sets the side to the maximum: 3000 needs 4096, which is over 2048, and 65
    // needs 128, which is over 100. A side above 4096 fails and stays as it was, even with a
    // maximum of 16384, and so does any side when the maximum is 0.
    struct Case {
        int maxSize;
        int side;
        bool result;
        int clamped;
    };
    const Case cases[] = {
        {2048, 1, true, 64},       {2048, 300, true, 512}, {2048, 2048, true, 2048},  {2048, 3000, false, 2048},
        {2048, 5000, false, 5000}, {2048, -7, true, 64},   {16384, 4096, true, 4096}, {16384, 4097, false, 4097},
        {100, 65, false, 100},     {0, 300, false, 300},
    };
    for (const Case& c : cases) {
        int side = c.side;
        EXPECT_EQ(util_ClampToSizeLimit(side, c.maxSize), c.result) << c.maxSize << " " << c.side;
        EXPECT_EQ(side, c.clamped) << c.maxSize << " " << c.side;
    }
}

// Images.

TEST(UtilImages, SwapRGBAndRGBA2ARGB)
{
    std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
    util_swapRGB(rgb.data(), 6, 3);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    // Two bytes per pixel have no third byte to exchange, so the data stays as it is.
    util_swapRGB(rgb.data(), 6, 2);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));

    // The guard bytes past the count must stay as they are.
    std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // A count of 9 covers two whole pixels and one byte of a third, which isn't touched. The first
    // and third bytes trade places and the fourth stays.
    util_RGBA2ARGB(rgba.data(), 9);
    EXPECT_EQ(rgba, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8, 9, 10, 11}));
    // Seven bytes are enough for the second pixel, because its first and third bytes are at 4 and
    // 6, both inside the count. The exchange undoes itself, so the original order returns.
    util_swapRGB(rgba.data(), 7, 4);
    EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(UtilImages, FlipExchangesRows)
{
    std::vector<uint8_t> one = {1, 2, 3, 4};
    util_flip(one.data(), 2, 1, 2);
    EXPECT_EQ(one, (std::vector<uint8_t>{1, 2, 3, 4}));

    std::vector<uint8_t> three = {1, 2, 3, 4, 5, 6};
    // With an odd number of rows the middle one stays in place. The arguments are width, height
    // and bytes per pixel, so a row here is 2 * 1 bytes.
    util_flip(three.data(), 2, 3, 1);
    EXPECT_EQ(three, (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));

    std::vector<uint8_t> four = {1, 2, 3, 4, 5, 6, 7, 8};
    util_flip(four.data(), 1, 4, 2);
    EXPECT_EQ(four, (std::vector<uint8_t>{7, 8, 5, 6, 3, 4, 1, 2}));
}

TEST(UtilImages, MirrorKeepsBytesInsidePixels)
{
    struct Case {
        int bpp;
        std::vector<uint8_t> mirrored;
    };
    const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Case cases[] = {
        {1, {6, 5, 4, 3, 2, 1, 12, 11, 10, 9, 8, 7}},
        {2, source},
        {3, {4, 5, 6, 1, 2, 3, 10, 11, 12, 7, 8, 9}},
        {4, {5, 6, 7, 8, 1, 2, 3, 4, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = source;
        // The twelve source bytes form two rows of six for 1, 2 and 3 bytes per pixel. Six isn't a
        // multiple of four, so that case uses a single row of two pixels and its last four bytes
        // show that nothing past the image is changed. Two bytes per pixel is left unmirrored.
        int width = c.bpp == 4 ? 2 : 6 / c.bpp;
        int height = c.bpp == 4 ? 1 : 2;
        util_mirror(image.data(), width, height, c.bpp);
        EXPECT_EQ(image, c.mirrored) << c.bpp;
    }
}

TEST(UtilImages, PixelAccessIndexesByRowWidth)
{
    std::vector<_pixel> image(6, _pixel{0, 0, 0});
    // The row comes before the column, and the last number is the row width: 1 * 3 + 2 = 5.
    util_WritePixel(image.data(), _pixel{9, 8, 7}, 1, 2, 3);
    EXPECT_EQ(image[5].r, 9);
    EXPECT_EQ(image[5].b, 7);
    _pixel out{};
    util_ReadPixel(image.data(), out, 1, 2, 3);
    EXPECT_EQ(out.g, 8);
}

namespace {

void ExpectPixel(const _pixel& p, int r, int g, int b, const char* where)
{
    EXPECT_EQ(p.r, r) << where;
    EXPECT_EQ(p.g, g) << where;
    EXPECT_EQ(p.b, b) << where;
}

// Puts the heights in red and unrelated, changing values in green and blue. A map that read either
// of those would show slopes that the expected values don't have.
std::vector<_pixel> RedImage(const std::vector<uint8_t>& red)
{
    std::vector<_pixel> image;
    for (size_t i = 0; i < red.size(); ++i) {
        image.push_back(_pixel{red[i], static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i)});
    }
    return image;
}

}  // namespace

TEST(UtilDot3, ConstantImageIsFlat)
{
    std::vector<_pixel> image = RedImage(std::vector<uint8_t>(12, 200));
    // The map is a new array that the caller must release with delete[]. With no slope the normal
    // is (0, 0, 1), and packing turns 0 into 127 and 1 into 255.
    _pixel* map = util_CreateDOT3Map(image.data(), 4, 3);
    ASSERT_NE(map, nullptr);
    for (int i = 0; i < 12; ++i) ExpectPixel(map[i], 127, 127, 255, "flat");
    delete[] map;
}

TEST(UtilDot3, SobelSignsAndWrapAround)
{
    // Neighbours wrap round the edges, so with one row the three rows of the filter are the same
    // one and the weights 1, 2, 1 add up to 4. Pixel 0 has 255 on its right and 0 on its wrapped
    // left, a slope of 4. The normal is (-4, 0, 1) / sqrt(17), or about (-0.970, 0, 0.243), which
    // packs to 3, 127, 158.
    std::vector<_pixel> row = RedImage({0, 255, 0});
    _pixel* map = util_CreateDOT3Map(row.data(), 3, 1);
    ASSERT_NE(map, nullptr);
    ExpectPixel(map[0], 3, 127, 158, "row 0");
    ExpectPixel(map[1], 127, 127, 255, "row 1");
    ExpectPixel(map[2], 251, 127, 158, "row 2");
    delete[] map;

    map = util_CreateDOT3Map(row.data(), 1, 3);
    ASSERT_NE(map, nullptr);
    // The vertical slope has the opposite sign to the horizontal one: a rise towards the next row
    // gives 251 in green, where a rise to the right gives 3 in red.
    ExpectPixel(map[0], 127, 251, 158, "column 0");
    ExpectPixel(map[1], 127, 127, 255, "column 1");
    ExpectPixel(map[2], 127, 3, 158, "column 2");
    delete[] map;
}

TEST(UtilDot3, PeakWeighsDiagonalAndEdgeNeighbours)
{
    // A single peak in the centre separates the filter weights. The corner sees it diagonally with
    // weight 1, so its normal is (-1, 1, 1) / sqrt(3), packed as 53, 201, 201. The pixel above
    // sees it with weight 2, and (0, 2, 1) / sqrt(5) packs to 127, 241, 184. The centre's own
    // height has no weight, so it stays flat.
    std::vector<_pixel> peak = RedImage({0, 0, 0, 0, 255, 0, 0, 0, 0});
    _pixel* map = util_CreateDOT3Map(peak.data(), 3, 3);
    ASSERT_NE(map, nullptr);
    ExpectPixel(map[0], 53, 201, 201, "corner");
    ExpectPixel(map[1], 127, 241, 184, "above");
    ExpectPixel(map[3], 13, 127, 184, "left");
    ExpectPixel(map[4], 127, 127, 255, "centre");
    ExpectPixel(map[8], 201, 53, 201, "opposite corner");
    delete[] map;
}

TEST(UtilDot3, EmptySizeGivesNull)
{
    std::vector<_pixel> image = RedImage({1});
    EXPECT_EQ(util_CreateDOT3Map(image.data(), 0, 1), nullptr);
    EXPECT_EQ(util_CreateDOT3Map(image.data(), 1, -1), nullptr);
    EXPECT_EQ(util_CreateDOT3Map(nullptr, 1, 1), nullptr);
}

// Numbers.

TEST(UtilNumbers, PackFloatInByte)
{
    // The value is (v + 1) * 127.5 with the fraction dropped, so 0.5 gives 191.25 and then 191.
    // Input outside -1 to 1 isn't clamped but keeps its low byte: 3 gives 510, and 510 - 256 =
    // 254.
    const std::pair<float, int> cases[] = {{-1.0f, 0},  {0.0f, 127}, {1.0f, 255}, {0.5f, 191},
                                           {-0.5f, 63}, {3.0f, 254}, {NAN, 0}};
    for (const auto& [value, byte] : cases) EXPECT_EQ(util_PackFloatInByte(value), byte) << value;
}

TEST(UtilNumbers, FloatToIntIsDefinedEverywhere)
{
    // A plain cast of NaN or an out-of-range float is undefined in C++, so NaN must give 0 and the
    // rest the nearest int limit. 2147483520 is the largest float below 2^31 and has to pass
    // unchanged, while the next one, 2147483648, is already too big. Fractions are cut towards
    // zero.
    const std::pair<float, int> cases[] = {
        {NAN, 0},
        {INFINITY, INT_MAX},
        {-INFINITY, INT_MIN},
        {1e10f, INT_MAX},
        {-1e10f, INT_MIN},
        {2147483648.0f, INT_MAX},
        {2147483520.0f, 2147483520},
        {-2147483648.0f, INT_MIN},
        {2.9f, 2},
        {-2.9f, -2},
        {-0.5f, 0},
    };
    for (const auto& [value, result] : cases) EXPECT_EQ(util_FloatToInt(value), result) << value;
}

TEST(UtilNumbers, SetRectNarrowsToSixteenBits)
{
    Rect rect{};
    util_SetRect(rect, 1, 2, 3, 4);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.bottom, 4);
    EXPECT_EQ(rect.right, 3);
    // Arguments go left, top, right, bottom, unlike the field order checked above. Values that
    // don't fit wrap instead of stopping at the limit: 70000 - 65536 = 4464, and 32768 becomes
    // -32768.
    util_SetRect(rect, 70000, -70000, 32768, -1);
    EXPECT_EQ(rect.left, 4464);
    EXPECT_EQ(rect.top, -4464);
    EXPECT_EQ(rect.right, -32768);
    EXPECT_EQ(rect.bottom, -1);
}

TEST(UtilNumbers, QuatToEulerKnownRotations)
{
    // A quaternion holds the sine and cosine of half the angle, so sqrt(0.5) stands for 90 degrees
    // and the sine and cosine of 15 degrees for 30. The order is x, y, z, w, and the results are
    // in degrees.
    const double h = std::sqrt(0.5);
    const double s15 = std::sin(M_PI / 12);
    const double c15 = std::cos(M_PI / 12);
    struct Case {
        double q[4];
        double angles[3];
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0}},      {{h, 0, 0, h}, {90, 0, 0}}, {{0, 0, h, h}, {0, 0, 90}},
        {{0, s15, 0, c15}, {0, 30, 0}}, {{0, h, 0, h}, {0, 90, 0}},
    };
    for (const Case& c : cases) {
        double a[3];
        util_QuatToEuler(c.q[0], c.q[1], c.q[2], c.q[3], a[0], a[1], a[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], c.angles[i], 1e-5) << c.q[0] << c.q[1] << c.q[2] << i;
    }
}

TEST(UtilNumbers, ByteOrderSwaps)
{
    uint8_t four[] = {1, 2, 3, 4};
    swap(four);
    EXPECT_EQ(std::vector<uint8_t>(four, four + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
    uint8_t two[] = {5, 6};
    swap16(two);
    EXPECT_EQ(two[0], 6);
    EXPECT_EQ(two[1], 5);
}

TEST(UtilRandom, SeedRepeatsTheSequenceInRange)
{
    util_SeedRandom(42);
    std::vector<int> first;
    for (int i = 0; i < 8; ++i) first.push_back(util_Random());
    util_SeedRandom(42);
    // The sequence drawn after the first seeding is compared value by value with the second, so
    // both loops must make the same number of calls in the same order. The range includes both 0
    // and RAND_MAX.
    for (int value : first) {
        int again = util_Random();
        EXPECT_EQ(again, value);
        EXPECT_GE(again, 0);
        EXPECT_LE(again, RAND_MAX);
    }
}
