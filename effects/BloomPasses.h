// The passes bloom and glow share: the scene drawn again at a render texture's size, the bright
// pass, the additive blur and the composite of the result over the view.
#pragma once

#include <cstdint>

class cScene;
struct cColor;

namespace effect {

// A script can write any copy count; more copies than this only saturate the sum.
constexpr int kMaxBlurCopies = 64;

// Where a blur draws its copies, in steps: count copies from first on (for 4: -1, 0, 1, 2).
struct BlurLayout {
    int first;
    int count;
};
BlurLayout BlurCopies(int numElems);

// The scene's view set to a render texture's size so that the scene can be drawn into a corner of
// the back buffer, projected with the window's aspect. The view size comes back with
// RestoreViewSize (the viewport stays the texture's for the passes on the picture), the window's
// projection and viewport at the end.
class TextureSizedView {
public:
    TextureSizedView(cScene& scene, int texture);
    ~TextureSizedView();
    TextureSizedView(const TextureSizedView&) = delete;
    TextureSizedView& operator=(const TextureSizedView&) = delete;
    void RestoreViewSize();

private:
    cScene& scene;
    int16_t savedWidth;
    int16_t savedHeight;
};

// Draws the source texture over the current viewport with every channel made
// clamp(2 x (texel - threshold)); u and v are the texture coordinates of its right and top edges.
void BrightPass(const cScene& scene, int source, const cColor& threshold, float u, float v);

// Blurs the picture copied into the texture with numElems shifted copies of alpha each, first
// across, then up, each direction copied back into the texture; offset is in half texels. Leaves
// blending off with the default function and the depth test on.
void AdditiveBlur(const cScene& scene, int texture, int numElems, int offset, float alpha);

// Adds the texture over the whole viewport, then blending off with the default function and the
// depth test on.
void AddOverView(const cScene& scene, int texture);

// The same over the whole view in stereo too, with multisampling off: the end-of-frame composite.
void ApplyOverView(const cScene& scene, int texture);

}  // namespace effect
