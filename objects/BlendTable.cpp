/*
 * Turns a blend mode into a pair of blend factors by a bounds-checked table lookup; the
 * single-texture lookup narrows the range, then goes through the general one.
 */
#include "objects/BlendTable.h"

#include <epoxy/gl.h>

namespace {

constexpr BlendFactors kAlpha = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};

// Rows 0 to 10; 0 and 1 are the default.
constexpr BlendFactors kRows[] = {
    kAlpha,
    kAlpha,
    {GL_DST_COLOR, GL_SRC_COLOR},
    {GL_DST_COLOR, GL_ONE},
    {GL_SRC_ALPHA, GL_DST_COLOR},
    {GL_SRC_ALPHA, GL_ONE},
    {GL_ONE, GL_ONE},
    {GL_SRC_COLOR, GL_DST_COLOR},
    {GL_DST_COLOR, GL_SRC_ALPHA},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {GL_SRC_COLOR, GL_ZERO},
};
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];
constexpr int kLastSingleTexRow = 6;

}  // namespace

namespace blendtable {

BlendFactors ForRender(int mode)
{
    return mode >= 0 && mode < kRowCount ? kRows[mode] : kAlpha;
}

BlendFactors ForSingleTex(int mode)
{
    // Only the upper bound is tested here: -1 passes it and gets kAlpha from ForRender, while 7 to
    // 10 get kAlpha although they have rows.
    return mode <= kLastSingleTexRow ? ForRender(mode) : kAlpha;
}

}  // namespace blendtable
