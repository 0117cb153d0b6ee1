// Free helpers every part of the engine shares: clock, log, files, paths, strings, images and numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/types.h"

#define VORASTA_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

// One RGB pixel; pixel images are rows of these, row 0 first, without gaps.
struct _pixel {
    uint8_t r, g, b;
};

struct Rect {
    int16_t top, left, bottom, right;
};

// Clock, sleep, log and randomness (safe from the render and the script thread).

// Whole milliseconds since boot, or the test hook's value while one is set.
int64_t GetTickCount();
// Replaces the clock read by GetTickCount for tests; null restores the real clock. Sleep is not affected.
void util_SetClockHook(int64_t (*hook)());
// Waits until now + ms on the real clock; a negative count waits its magnitude in microseconds.
void Sleep(int ms);
// Prints at most 1023 formatted characters and a line feed in one write.
void WriteLog(const char* fmt, ...) VORASTA_PRINTF(1, 2);

void util_SeedRandom(unsigned seed);
// 0 to RAND_MAX from the one generator the whole process shares.
int util_Random();

// Files and paths.

bool util_exists(const char* path);
int util_DeleteFile(const char* path);
int64_t util_fileDim(const char* path);
bool util_WriteFile(const char* path, const void* data, uint64_t length);
// 0 model, 1 image, 2 ARB vertex program, 3 ARB fragment program, 5 GLSL vertex, 4 GLSL fragment, 6 none.
int util_fileType(const char* folder, const char* name);

// Formats into out; a result that does not fit (or fails to encode) leaves out empty and gives false.
bool util_FormatPath(char* out, size_t cap, const char* fmt, ...) VORASTA_PRINTF(3, 4);
// folder + name, the exact file first, else the one in folder whose name matches ignoring case.
// Names holding '/' or naming "." or ".." are refused so that they cannot leave the folder.
bool util_ResolveResource(char* out, size_t cap, const char* folder, const char* name);
// The image file a texture name finds in folder: folder + name as given, then with ".jpg", then with ".png",
// each resolved as util_ResolveResource does.
bool util_ResolveImage(char* out, size_t cap, const char* folder, const char* name);

// The destinations of these three need room for the whole path: their results are never longer.
void util_GetAppFolder(char* dst, const char* path);
void util_GetFolder(char* dst, const char* path);
bool util_SplitPath(char* folder, char* path, char* ext);

void util_trimExtension(char* text);
void util_changeType(char* name, const char* ext);
void util_trim(char* text);
void trim(char* text);
bool util_Message(const char* title, const char* text);

// Images, geometry and numbers.

int util_ClampToMin(int side);
// Rounds side up the size ladder and caps it at the current context's GL_MAX_TEXTURE_SIZE.
bool util_ClampToSize(int& side);
// The same rule with the maximum given: what util_ClampToSize applies once it has read GL's.
bool util_ClampToSizeLimit(int& side, int maxSize);

void util_swapRGB(uint8_t* bytes, int64_t count, int bytesPerPixel);
void util_RGBA2ARGB(uint8_t* bytes, int64_t count);
void util_flip(uint8_t* pixels, int width, int height, int bytesPerPixel);
void util_mirror(uint8_t* pixels, int width, int height, int bytesPerPixel);
// A new DOT3 normal map from the red channel (release with delete[]); null for an empty size.
_pixel* util_CreateDOT3Map(const _pixel* image, int width, int height);
void util_ReadPixel(const _pixel* image, _pixel& out, int row, int column, int width);
void util_WritePixel(_pixel* image, const _pixel& in, int row, int column, int width);
uint8_t util_PackFloatInByte(float value);
// Truncation toward zero for any float: NaN gives 0, values beyond int clamp to INT_MIN or INT_MAX.
int util_FloatToInt(float value);

void util_SetRect(Rect& rect, int left, int top, int right, int bottom);
// Wireframe of the box's twelve edges; leaves culling, depth test and 2D texturing on.
void util_DrawBox(const cBox& box);
void util_QuatToEuler(double q0, double q1, double q2, double q3, double& first, double& second, double& third);

void swap(void* fourBytes);
void swap16(void* twoBytes);
