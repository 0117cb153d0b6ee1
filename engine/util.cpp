/*
 * Gives the engine its helpers for resource lookup, path and string editing, pixel conversion,
 * timing, random numbers, GL box drawing and angle conversion. Lookup is layered: a name is
 * formatted into a bounded buffer, tried as spelled, then matched against the folder ignoring
 * case, and the image and file type searches repeat that for several extensions. The path editors
 * write into caller buffers whose size they are not told, so the caller must provide the room.
 * Shared state is an atomic clock hook and the C random generator, which sits behind a mutex.
 * util_ClampToSize and util_DrawBox need a current GL context.
 */
#include "engine/util.h"

#include <dirent.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <strings.h>

#include "platform/Clock.h"

namespace {

constexpr int64_t kNanosPerMilli = 1000000;
constexpr int64_t kNanosPerMicro = 1000;
constexpr size_t kLogSize = 1024;
constexpr size_t kProbeSize = 256;
// Must stay in ascending order: util_ClampToMin keeps the last step that fits, while
// util_ClampToSizeLimit stops at the first one large enough.
constexpr int32_t kSizeLadder[7] = {64, 128, 256, 512, 1024, 2048, 4096};

std::atomic<int64_t (*)()> clockHook{nullptr};
std::mutex randomMutex;

// Text that does not fit is dropped whole, so a cut path can never name a different file. With cap
// 4, "abc" fits, but "abcd" gives n = 4, which leaves no room for the terminator, and out becomes
// empty.
bool VFormat(char* out, size_t cap, const char* fmt, va_list args)
{
    if (out == nullptr || cap == 0) return false;
    int n = vsnprintf(out, cap, fmt, args);
    if (n < 0 || static_cast<size_t>(n) >= cap) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// Position of the last c at index 1 or later, or -1; index 0 is never a separator for these helpers.
ptrdiff_t LastFromOne(const char* text, char c)
{
    const char* hit = std::strrchr(text, c);
    return (hit != nullptr && hit != text) ? hit - text : -1;
}

// dst needs length + 1 bytes. memmove lets callers pass overlapping buffers, which the in-place
// edits below rely on.
void CopyPrefix(char* dst, const char* src, size_t length)
{
    std::memmove(dst, src, length);
    dst[length] = '\0';
}

// Admits a single directory entry only, so joining the name to a folder cannot lead out of that
// folder.
bool SafeName(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

// The entry of folder whose name matches ignoring case; the byte-wise smallest wins so the choice is stable.
bool FindIgnoringCase(const char* folder, const char* name, char* found, size_t cap)
{
    DIR* dir = opendir(folder[0] != '\0' ? folder : ".");
    if (dir == nullptr) return false;
    bool any = false;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name) != 0) continue;
        // any is tested first because found holds no text before the first match. With both
        // "Wall.png" and "wall.png" present, "Wall.png" wins, whatever order readdir returns them
        // in.
        if (!any || std::strcmp(entry->d_name, found) < 0) any = util_FormatPath(found, cap, "%s", entry->d_name);
    }
    closedir(dir);
    return any;
}

void SwapBytes(uint8_t* a, uint8_t* b, size_t count)
{
    std::swap_ranges(a, a + count, b);
}

float RedHeight(const _pixel* image, int width, int row, int column)
{
    return image[static_cast<size_t>(row) * width + column].r / 255.0f;
}

// Neighbours wrap around both edges: the image is read as a torus.
int Previous(int i, int count)
{
    return i == 0 ? count - 1 : i - 1;
}

int Next(int i, int count)
{
    return i + 1 == count ? 0 : i + 1;
}

// Turns the slope of the red channel into a unit normal. Sobel weights 1, 2, 1 give gx (right
// minus left) and gy (previous row minus next row), and the 1 under the root is the z part, which
// also rules out a division by zero. Flat areas give 127, 127, 255. A left column of 0 beside a
// right column of 255 gives gx = 4 and s = 0.243, packed as 3, 127, 158.
_pixel Dot3Pixel(const _pixel* image, int width, int height, int row, int column)
{
    int p = Previous(row, height);
    int n = Next(row, height);
    int l = Previous(column, width);
    int r = Next(column, width);
    auto h = [&](int y, int x) { return RedHeight(image, width, y, x); };
    float gx = (h(p, r) + 2 * h(row, r) + h(n, r)) - (h(p, l) + 2 * h(row, l) + h(n, l));
    float gy = (h(p, l) + 2 * h(p, column) + h(p, r)) - (h(n, l) + 2 * h(n, column) + h(n, r));
    float s = 1.0f / std::sqrt(gx * gx + gy * gy + 1.0f);
    return _pixel{util_PackFloatInByte(-gx * s), util_PackFloatInByte(-gy * s), util_PackFloatInByte(s)};
}

void LineStrip(const cBox& box, const int (&corners)[5])
{
    glBegin(GL_LINE_STRIP);
    for (int c : corners) glVertex3f(box.v[c].x, box.v[c].y, box.v[c].z);
    glEnd();
}

}  // namespace

int64_t GetTickCount()
{
    int64_t (*hook)() = clockHook.load(std::memory_order_acquire);
    // The hook's value is returned unscaled, so it must already be in milliseconds.
    if (hook != nullptr) return hook();
    return Clock::UptimeNanoseconds() / kNanosPerMilli;
}

// Passing null brings back the platform clock.
void util_SetClockHook(int64_t (*hook)())
{
    clockHook.store(hook, std::memory_order_release);
}

// A positive argument counts milliseconds, a negative one microseconds: Sleep(-500) waits 500
// microseconds. The deadline comes straight from Clock, so an installed clock hook does not change
// the wait.
void Sleep(int ms)
{
    if (ms == 0) return;
    // Widened before negation and scaling, either of which could overflow an int.
    int64_t count = ms;
    int64_t wait = count > 0 ? count * kNanosPerMilli : -count * kNanosPerMicro;
    Clock::SleepUntil(Clock::UptimeNanoseconds() + wait);
}

void WriteLog(const char* fmt, ...)
{
    char text[kLogSize];
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(text, kLogSize, fmt, args);
    va_end(args);
    // vsnprintf returns the untruncated length, so 2000 is cut to 1023. The newline then replaces
    // the terminator, which fwrite does not need. A formatting error logs an empty line.
    size_t length = n < 0 ? 0 : std::min(static_cast<size_t>(n), kLogSize - 1);
    text[length] = '\n';
    // One write keeps lines from the render and script threads whole.
    std::fwrite(text, 1, length + 1, stdout);
}

void util_SeedRandom(unsigned seed)
{
    std::lock_guard<std::mutex> lock(randomMutex);
    std::srand(seed);
}

// rand keeps hidden global state, so this takes the same lock as util_SeedRandom.
int util_Random()
{
    std::lock_guard<std::mutex> lock(randomMutex);
    return std::rand();
}

// Tests that the file opens for reading, so one without read permission counts as absent.
bool util_exists(const char* path)
{
    if (path == nullptr) return false;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// A file that is already absent counts as success; -1 means that remove itself failed.
int util_DeleteFile(const char* path)
{
    if (!util_exists(path)) return 0;
    return std::remove(path) == 0 ? 0 : -1;
}

// Returns the size in bytes. 0 stands for an empty file as well as for one that cannot be opened
// or measured.
int64_t util_fileDim(const char* path)
{
    if (path == nullptr) return 0;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return 0;
    int64_t size = fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : 0;
    std::fclose(file);
    return std::max<int64_t>(size, 0);
}

bool util_WriteFile(const char* path, const void* data, uint64_t length)
{
    if (path == nullptr || data == nullptr) return false;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    std::fwrite(data, 1, length, file);
    std::fclose(file);
    return true;
}

// The table order decides when several files share a name: with both a .png and a .vp present the
// result is 1. 6 means that no probe matched. name comes without its extension.
int util_fileType(const char* folder, const char* name)
{
    static constexpr struct {
        const char* ext;
        int type;
    } kProbes[] = {{"gfx", 0}, {"3ds", 0}, {"obj", 0},  {"png", 1}, {"jpg", 1},
                   {"vp", 2},  {"fp", 3},  {"vert", 5}, {"frag", 4}};
    if (folder == nullptr || name == nullptr) return 6;
    for (const auto& probe : kProbes) {
        char file[kProbeSize];
        char path[kProbeSize];
        if (util_FormatPath(file, sizeof file, "%s.%s", name, probe.ext) &&
            util_ResolveResource(path, sizeof path, folder, file)) {
            return probe.type;
        }
    }
    return 6;
}

bool util_FormatPath(char* out, size_t cap, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    bool fits = VFormat(out, cap, fmt, args);
    va_end(args);
    return fits;
}

// folder is joined to name as it stands, so it must end in a slash or be empty, which means the
// current directory. out is cleared before the inputs are read and must not overlap them; it is
// left empty on failure.
bool util_ResolveResource(char* out, size_t cap, const char* folder, const char* name)
{
    if (out == nullptr || cap == 0) return false;
    out[0] = '\0';
    if (folder == nullptr || !SafeName(name)) return false;
    if (util_FormatPath(out, cap, "%s%s", folder, name) && util_exists(out)) return true;
    char found[NAME_MAX + 1];
    if (FindIgnoringCase(folder, name, found, sizeof found) && util_FormatPath(out, cap, "%s%s", folder, found) &&
        util_exists(out)) {
        return true;
    }
    out[0] = '\0';
    return false;
}

// Extensions are appended, not replaced: "wall" is tried as "wall", "wall.jpg", then "wall.png",
// and the first hit wins.
bool util_ResolveImage(char* out, size_t cap, const char* folder, const char* name)
{
    static constexpr const char* kImageExtensions[] = {"", ".jpg", ".png"};
    for (const char* extension : kImageExtensions) {
        char variant[NAME_MAX + 1];
        if (util_FormatPath(variant, sizeof variant, "%s%s", name, extension) &&
            util_ResolveResource(out, cap, folder, variant))
            return true;
    }
    return false;
}

// Keeps everything up to and including the last slash: "/a/b.txt" gives "/a/". Without a slash
// after index 0 the whole path is copied, so dst needs room for all of it.
void util_GetAppFolder(char* dst, const char* path)
{
    if (dst == nullptr || path == nullptr) return;
    ptrdiff_t slash = LastFromOne(path, '/');
    CopyPrefix(dst, path, slash < 0 ? std::strlen(path) : static_cast<size_t>(slash) + 1);
}

// Goes one level higher than util_GetAppFolder by cutting after the second slash from the end:
// "/a/b/c.txt" gives "/a/". If there is no such slash past index 0, the path is copied whole.
void util_GetFolder(char* dst, const char* path)
{
    if (dst == nullptr || path == nullptr) return;
    size_t length = std::strlen(path);
    ptrdiff_t last = LastFromOne(path, '/');
    ptrdiff_t previous = -1;
    for (ptrdiff_t i = last - 1; i >= 1 && previous < 0; --i) {
        if (path[i] == '/') previous = i;
    }
    CopyPrefix(dst, path, previous < 0 ? length : static_cast<size_t>(previous) + 1);
}

// "/res/a.png" becomes folder "/res/", ext ".png" and path "a". folder and ext may be null, and a
// false return leaves all three buffers untouched. path is overwritten last because the other two
// are copied out of it.
bool util_SplitPath(char* folder, char* path, char* ext)
{
    if (path == nullptr || std::strlen(path) < 2) return false;
    ptrdiff_t slash = LastFromOne(path, '/');
    ptrdiff_t dot = LastFromOne(path, '.');
    if (slash < 0 || (ext != nullptr && dot < 0)) return false;
    if (folder != nullptr) CopyPrefix(folder, path, static_cast<size_t>(slash) + 1);
    if (ext != nullptr) CopyPrefix(ext, path + dot, std::strlen(path + dot));
    size_t nameLength = dot > slash ? static_cast<size_t>(dot - slash - 1) : 0;
    // The name is a part of the path itself, so it is moved down in place whatever its length.
    CopyPrefix(path, path + slash + 1, nameLength);
    return true;
}

void util_trimExtension(char* text)
{
    if (text == nullptr || std::strlen(text) < 2) return;
    ptrdiff_t dot = LastFromOne(text, '.');
    if (dot >= 0) text[dot] = '\0';
}

// Overwrites the last three characters and keeps the length and terminator: "a.png" with "jpg"
// becomes "a.jpg".
void util_changeType(char* name, const char* ext)
{
    if (name == nullptr || ext == nullptr) return;
    size_t length = std::strlen(name);
    // A name or extension shorter than three would be written before or read past its buffer.
    if (length < 3 || std::strlen(ext) < 3) return;
    std::memcpy(name + length - 3, ext, 3);
}

// Strips any mix of spaces and double quotes from both ends, leaving inner ones alone; text made
// up of nothing else becomes empty.
void util_trim(char* text)
{
    if (text == nullptr) return;
    auto strip = [](char c) { return c == ' ' || c == '"'; };
    size_t begin = 0;
    size_t end = std::strlen(text);
    while (begin < end && strip(text[begin])) ++begin;
    while (end > begin && strip(text[end - 1])) --end;
    CopyPrefix(text, text + begin, end - begin);
}

// Unlike util_trim, removes inner spaces too. out never gets ahead of in, so the text can be
// compacted in place.
void trim(char* text)
{
    if (text == nullptr) return;
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        if (*in != ' ') *out++ = *in;
    }
    *out = '\0';
}

bool util_Message(const char*, const char*)
{
    return true;
}

// Rounds down to a step: 300 gives 256. Anything below 64 still gives 64.
int util_ClampToMin(int side)
{
    int result = kSizeLadder[0];
    for (int32_t step : kSizeLadder) {
        if (step <= side) result = step;
    }
    return result;
}

bool util_ClampToSize(int& side)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    return util_ClampToSizeLimit(side, maxSize);
}

// Rounds up to a step: 300 becomes 512 and returns true if the limit allows it. With a limit of
// 256, side becomes 256 and the result is false. A side above 4096 is left unchanged and also
// returns false.
bool util_ClampToSizeLimit(int& side, int maxSize)
{
    // Without a context the maximum reads as 0: report failure rather than a side of 0.
    if (maxSize <= 0) return false;
    for (int32_t step : kSizeLadder) {
        if (step >= side) {
            side = std::min(step, maxSize);
            return step <= maxSize;
        }
    }
    return false;
}

// count is in bytes, not pixels. With count 8 and three bytes per pixel, the pixels at 0 and 3 are
// swapped and the last two bytes stay as they are.
void util_swapRGB(uint8_t* bytes, int64_t count, int bytesPerPixel)
{
    if (bytes == nullptr || bytesPerPixel < 3) return;
    // Only pixels whose first three bytes lie below count: a short tail is never written past.
    for (int64_t at = 0; at + 2 < count; at += bytesPerPixel) std::swap(bytes[at], bytes[at + 2]);
}

void util_RGBA2ARGB(uint8_t* bytes, int64_t count)
{
    util_swapRGB(bytes, count, 4);
}

void util_flip(uint8_t* pixels, int width, int height, int bytesPerPixel)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || bytesPerPixel <= 0) return;
    size_t rowSize = static_cast<size_t>(width) * bytesPerPixel;
    // Stopping at half the height keeps rows from being swapped back; with an odd height the
    // middle row stays in place.
    for (int i = 0; i < height / 2; ++i) {
        SwapBytes(pixels + rowSize * i, pixels + rowSize * (height - 1 - i), rowSize);
    }
}

void util_mirror(uint8_t* pixels, int width, int height, int bytesPerPixel)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) return;
    size_t pixelSize = static_cast<size_t>(bytesPerPixel);
    size_t rowSize = static_cast<size_t>(width) * pixelSize;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + rowSize * y;
        for (int k = 0; k < width / 2; ++k) {
            SwapBytes(row + pixelSize * k, row + pixelSize * (width - 1 - k), pixelSize);
        }
    }
}

// The caller owns the result and frees it with delete[]. It is a separate buffer because
// neighbouring pixels still need the original heights.
_pixel* util_CreateDOT3Map(const _pixel* image, int width, int height)
{
    if (image == nullptr || width <= 0 || height <= 0) return nullptr;
    _pixel* map = new (std::nothrow) _pixel[static_cast<size_t>(width) * height];
    if (map == nullptr) return nullptr;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            map[static_cast<size_t>(row) * width + column] = Dot3Pixel(image, width, height, row, column);
        }
    }
    return map;
}

void util_ReadPixel(const _pixel* image, _pixel& out, int row, int column, int width)
{
    out = image[static_cast<ptrdiff_t>(row) * width + column];
}

void util_WritePixel(_pixel* image, const _pixel& in, int row, int column, int width)
{
    image[static_cast<ptrdiff_t>(row) * width + column] = in;
}

// Maps -1 to 0, 0 to 127 and 1 to 255. Keep value within -1 to 1, since the mask wraps larger
// results instead of saturating them.
uint8_t util_PackFloatInByte(float value)
{
    return static_cast<uint8_t>(util_FloatToInt((value + 1.0f) * 0.5f * 255.0f) & 0xFF);
}

// Casting a float outside the int range is undefined, so those values saturate first. The upper
// test uses 2 to the 31st because INT_MAX has no exact float form. NaN is handled first, as it
// would pass both comparisons.
int util_FloatToInt(float value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return INT_MAX;
    if (value < -2147483648.0f) return INT_MIN;
    return static_cast<int>(value);
}

void util_SetRect(Rect& rect, int left, int top, int right, int bottom)
{
    rect.top = static_cast<int16_t>(top);
    rect.left = static_cast<int16_t>(left);
    rect.bottom = static_cast<int16_t>(bottom);
    rect.right = static_cast<int16_t>(right);
}

void util_DrawBox(const cBox& box)
{
    // Five closed faces are enough to cover all twelve edges, since the edges of the sixth,
    // 2-3-7-6, belong to its neighbours. The indices depend on the corner order of cBox.
    static constexpr int kStrips[5][5] = {
        {0, 1, 2, 3, 0}, {4, 5, 1, 0, 4}, {1, 5, 6, 2, 1}, {4, 0, 3, 7, 4}, {5, 4, 7, 6, 5}};
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    for (const auto& strip : kStrips) LineStrip(box, strip);
    // All three states are on afterwards, whatever they were before the call.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

void util_QuatToEuler(double q0, double q1, double q2, double q3, double& first, double& second, double& third)
{
    constexpr long double kDegrees = 57.29577951307855L;
    long double a = q0, b = q1, c = q2, d = q3;
    first = static_cast<double>(std::atan2(2 * (a * d + b * c), -a * a - b * b + c * c + d * d) * kDegrees);
    // Rounding can push the sine of a unit quaternion just past 1 at the poles, where asin gives NaN.
    long double sine = std::clamp(-2 * (a * c - b * d), -1.0L, 1.0L);
    second = static_cast<double>(std::asin(sine) * kDegrees);
    third = static_cast<double>(std::atan2(2 * (c * d + a * b), a * a - b * b - c * c + d * d) * kDegrees);
}

// Reverses the bytes whatever the host order, so a second call undoes the first. Byte access means
// the pointer needs no alignment.
void swap(void* fourBytes)
{
    uint8_t* b = static_cast<uint8_t*>(fourBytes);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void swap16(void* twoBytes)
{
    uint8_t* b = static_cast<uint8_t*>(twoBytes);
    std::swap(b[0], b[1]);
}
