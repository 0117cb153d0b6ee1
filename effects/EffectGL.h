// What the screen effects share: render textures on the size ladder, full-view quads, copies of the
// view into textures, and the GL state their passes switch and give back.
#pragma once

class cScene;

namespace effect {

// Multisampling off for the lifetime of a pass while the scene's multisample flag is set.
class MultisampleOff {
public:
    explicit MultisampleOff(const cScene& scene);
    ~MultisampleOff();
    MultisampleOff(const MultisampleOff&) = delete;
    MultisampleOff& operator=(const MultisampleOff&) = delete;

private:
    bool switched;
};

// In stereo the eye passes leave half a viewport set: the whole view for a pass, the old one after.
class WholeViewInStereo {
public:
    explicit WholeViewInStereo(const cScene& scene);
    ~WholeViewInStereo();
    WholeViewInStereo(const WholeViewInStereo&) = delete;
    WholeViewInStereo& operator=(const WholeViewInStereo&) = delete;

private:
    bool pushed;
};

// Identity modelview and projection matrices for screen-space drawing; both are given back, and
// the modelview matrix is left selected.
class ScreenMatrices {
public:
    ScreenMatrices();
    ~ScreenMatrices();
    ScreenMatrices(const ScreenMatrices&) = delete;
    ScreenMatrices& operator=(const ScreenMatrices&) = delete;
};

// Every GL attribute pushed for a pass that changes more than it could list, popped after.
class AllAttributes {
public:
    AllAttributes();
    ~AllAttributes();
    AllAttributes(const AllAttributes&) = delete;
    AllAttributes& operator=(const AllAttributes&) = delete;
};

// One GL_QUADS quad over the view in normalised device units, clockwise on screen: corners
// (-x, y), (x, y), (x, -y), (-x, -y) with texture coordinates (0, v), (u, v), (u, 0), (0, 0).
void DrawViewQuad(float u = 1, float v = 1, float halfX = 1, float halfY = 1);

// A render texture an effect can draw into, copy into or free: entry 0 (the font's, which a full
// table hands out) never counts as one.
bool Owned(const cScene& scene, int handle);

// Binds an owned texture and copies the lower-left width x height of the read buffer into its
// texel (0, 0); does nothing for a handle the effect does not own.
void CopyView(const cScene& scene, int handle, int width, int height);

// The same over the texture's whole size.
void CopyIntoTexture(const cScene& scene, int handle);

// A square side for a fixed-size render texture: the ladder's nearest step from 64 up to the
// smaller of 4096 and the GL maximum, so no script value makes a zero, negative or huge buffer.
int LadderSide(int side);

// A square RGB render texture of a ladder side, black, made with the scene's current filter and
// size limit; 0 when the table is full or there is no context.
int MakeSquareTexture(cScene& scene, int side, unsigned wrap);

// An RGB render texture whose sides follow the view: each side rounded up the ladder, made
// bilinear with the size limit raised to the GL maximum for the moment. 0 when the table is full;
// tooLarge tells a side that cannot be rounded (the effect then switches itself off).
int MakeViewTexture(cScene& scene, int width, int height, unsigned wrap, bool& tooLarge);

// A fixed-size render texture (a cube map when cube is set) wider or taller than the view is rebuilt as the
// view's ladder square, unless that gives the side it already has (views below the ladder's foot would
// rebuild it black every frame).
void FitToView(cScene& scene, int& handle, bool cube = false);

}  // namespace effect
