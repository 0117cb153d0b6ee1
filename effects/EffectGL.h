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

// Face culling off for a pass whose pictures must not depend on the winding the last pass left;
// the flag is given back.
class CullingOff {
public:
    CullingOff();
    ~CullingOff();
    CullingOff(const CullingOff&) = delete;
    CullingOff& operator=(const CullingOff&) = delete;

private:
    bool culled;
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

// Binds the texture a handle names to GL_TEXTURE_2D, entry 0 (the font's) included; a handle that
// addresses nothing (out of the table or a free entry) binds no texture.
void BindHandle(const cScene& scene, int handle);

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

// Frees an owned render texture and sets the handle to what the effect reads as none.
void Release(cScene& scene, int& handle, int none);

// Whether an owned fixed-size render texture is as FitToView would leave it.
bool FitsView(const cScene& scene, int handle);

// A fixed-size render texture (a cube map when cube is set) wider or taller than the view is rebuilt as
// the view's ladder square, unless that gives the side it already has (views below the ladder's foot
// would rebuild it black every frame). A rebuild that fails leaves the handle 0.
void FitToView(cScene& scene, int& handle, bool cube = false);

// A fixed-size render texture: made at the side when there is none, then fitted to the view, so
// the first pass on a small view already has the right size. False while there is none.
bool MakeOrFit(cScene& scene, int& handle, int side);

// Colour, depth and stencil cleared, the colour being the scene's current clear colour.
void ClearAll();

// The vertex, texture-coordinate and normal arrays that object draws read.
void EnableObjectArrays();

// An effect's own pass over the objects, eye by eye: eye 0 is the mono view or the right eye, eye 1
// the left; the stereo eyes set their half viewports and capture, the mono view captures nothing.
int EyeCount(const cScene& scene);
void PlaceEye(cScene& scene, int eye);
// After the last eye: the viewport back to the whole of the scene's view in stereo.
void EndEyes(const cScene& scene);

// Every object of the 3D passes (the overlay slots left out) drawn flat with one texture layer.
void DrawObjectsSingleLayer(const cScene& scene, int layer, int mode);

}  // namespace effect
