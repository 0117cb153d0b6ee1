// The scene's texture table: images by name, uploads with the filter mode, render targets, cube maps,
// the sky box's faces, the emboss bump pair and screenshots.
#include <epoxy/gl.h>
#include <GL/glu.h>
#include <FreeImage.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/ImageFile.h"
#include "engine/TexFilter.h"
#include "engine/cScene.h"
#include "engine/util.h"
#include "platform/GLContext.h"

namespace {

constexpr int kPathSize = 256;
// Taken from the field itself, so the length checks follow if the entry's name changes size.
constexpr int kNameSize = sizeof(TexSlot{}.fileName);
constexpr int kMaxScreenshots = 99999;
constexpr int kWidestPixel = 4;
constexpr float kFixedAnisotropy = 2.0f;
constexpr float kBumpScale = 0.5f;

// With none the texture's anisotropy is left alone, fixed uses kFixedAnisotropy, and level uses
// the scene's anisotropyLevel.
enum class Anisotropy { none, fixed, level };

struct FilterMode {
    GLint minFilter;
    GLint magFilter;  // 0: left as the texture has it
    Anisotropy anisotropy;
    // Has to be true wherever minFilter names a mipmap filter, since GL treats a texture lacking
    // its smaller levels as incomplete.
    bool mipmaps;
    bool anisotropicFlag;
    bool trilinearFlag;
};

// Indexed directly by the filter mode, so the rows must stay in the order of the tf_ values.
constexpr FilterMode kFilterModes[] = {
    {GL_NEAREST, GL_NEAREST, Anisotropy::none, false, false, false},
    {GL_LINEAR, GL_LINEAR, Anisotropy::none, false, false, false},
    {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, Anisotropy::none, true, false, false},
    {GL_LINEAR, 0, Anisotropy::fixed, false, true, false},
    {GL_LINEAR_MIPMAP_NEAREST, 0, Anisotropy::level, true, true, false},
    {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, Anisotropy::none, true, false, true},
    {GL_LINEAR_MIPMAP_LINEAR, 0, Anisotropy::level, true, true, true},
};
constexpr int kFilterCount = sizeof kFilterModes / sizeof kFilterModes[0];

struct CubeFace {
    const char* suffix;
    bool flipped;  // top and bottom are flipped vertically, the side faces mirrored
};

// In face order +X, -X, +Y, -Y, +Z, -Z.
constexpr CubeFace kCubeFaces[] = {{"_right", false}, {"_left", false}, {"_top", true},
                                   {"_bottom", true}, {"_back", false}, {"_front", false}};
// This order is also the order of the six table entries, and it differs from the cube map's face
// order.
constexpr const char* kSkyboxFaces[] = {"_top", "_bottom", "_left", "_right", "_back", "_front"};
constexpr int kFaceCount = 6;

// Owns its pixels, stored as width * height * channels bytes with no padding between rows.
struct Image {
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;
    int height = 0;
    int channels = 0;
};

const FilterMode* FindFilter(int mode)
{
    return (mode >= 0 && mode < kFilterCount) ? &kFilterModes[mode] : nullptr;
}

// The mode a texture is built with once the two flags have had their say.
int NormalisedFilter(int mode, bool anisotropic, bool trilinear)
{
    // The trilinear flag overrides the mode entirely. Otherwise the anisotropic flag moves a mode
    // to its anisotropic partner and its absence moves it back: tf_bilinear becomes tf_anisotropic
    // with the flag set, and the reverse without it. A mode with no partner passes unchanged.
    if (trilinear) return anisotropic ? tf_trilinear_anisotropic : tf_trilinear;
    if (anisotropic) {
        if (mode == tf_bilinear) return tf_anisotropic;
        if (mode == tf_trilinear) return tf_trilinear_anisotropic;
        if (mode == tf_mipmap) return tf_mipmap_anisotropic;
        return mode;
    }
    if (mode == tf_anisotropic) return tf_bilinear;
    if (mode == tf_trilinear_anisotropic) return tf_trilinear;
    if (mode == tf_mipmap_anisotropic) return tf_mipmap;
    return mode;
}

// The maximum anisotropy of a mode that sets one; capped, 1 whatever the mode asks for.
float AnisotropyOf(const FilterMode& mode, int level, bool capped)
{
    if (capped) return 1.0f;
    // GL refuses an anisotropy below 1.
    return mode.anisotropy == Anisotropy::fixed ? kFixedAnisotropy : static_cast<float>(std::max(1, level));
}

// Acts on the texture currently bound to target. For a cube map that must be the cube target, as
// GL takes no parameters on a single face.
void ApplyFilter(GLenum target, const FilterMode& mode, int level, bool capped)
{
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mode.minFilter);
    if (mode.magFilter != 0) glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mode.magFilter);
    if (mode.anisotropy != Anisotropy::none)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, AnisotropyOf(mode, level, capped));
}

// Gives 0 for an unsupported channel count, such as 2, which StoreBuffer uses as its validity
// test.
GLenum FormatFor(int channels)
{
    switch (channels) {
    case 1:
        return GL_LUMINANCE;
    case 3:
        return GL_RGB;
    case 4:
        return GL_RGBA;
    default:
        return 0;
    }
}

bool BufferSize(int width, int height)
{
    return width > 0 && height > 0 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE;
}

// Names are stored whole in an entry, so one that does not fit is no name at all.
bool TextureName(const char* name)
{
    // The strict comparison leaves room for the terminator. A shortened name would never match in
    // CheckTexture, so the image would be loaded again on each request.
    return name != nullptr && *name != '\0' && std::strlen(name) < static_cast<size_t>(kNameSize);
}

bool Current(cScene& scene)
{
    if (scene.glContext == nullptr) return false;
    scene.glContext->MakeCurrent();
    return true;
}

// Rows are tightly packed: an odd width can start a row on any byte.
void SetUnpackAlignment(int width)
{
    // An even width gives an even row length for any channel count, so 2 fits. Two RGB pixels take
    // 6 bytes, and GL's default alignment of 4 would look for the next row at byte 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, (width % 2 != 0) ? 1 : 2);
}

// The size a non-zero limit asks for; false when the pixels go up at their own size.
bool LimitedSize(int limit, bool mipmaps, int& width, int& height)
{
    // A negative limit never satisfies the size comparison, so it goes on to the code below even
    // for small pictures.
    if (limit == 0 || (width <= limit && height <= limit)) return false;
    if (limit > 0) {
        // A positive limit gives a square whatever the shape: 1024x256 with limit 512 becomes
        // 512x512.
        width = height = limit;
        return true;
    }
    // A negative limit only concerns mipmapped textures.
    if (!mipmaps) return false;
    const int side = -limit;
    // References to the caller's width and height, so assigning to them sets the result directly.
    int& longer = width >= height ? width : height;
    int& shorter = width >= height ? height : width;
    if (longer == shorter) {
        longer = shorter = side;
        return true;
    }
    // Taken before longer is overwritten. With limit -512, 2048x512 gives 0.25 and becomes
    // 512x128, while 64x32 gives 0.5 and grows to 512x256. Very thin pictures are held at 1 pixel.
    float ratio = static_cast<float>(shorter) / static_cast<float>(longer);
    shorter = std::max(1, static_cast<int>(ratio * static_cast<float>(side)));
    longer = side;
    return true;
}

// Returns null when memory runs out or GLU reports an error; MakeTexture then uploads the original
// pixels instead.
std::unique_ptr<uint8_t[]> ScaledPixels(const uint8_t* pixels, GLenum format, int width, int height, int newWidth,
                                        int newHeight)
{
    // Sized for the widest pixel so that no format can make GLU write past the end.
    std::unique_ptr<uint8_t[]> out(new (std::nothrow)
                                       uint8_t[static_cast<size_t>(newWidth) * newHeight * kWidestPixel]);
    if (!out) return nullptr;
    SetUnpackAlignment(width);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // GLU writes its output by the pack state, so this makes the rows tight, as Upload expects.
    // The attribute stack puts the caller's pack settings back.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    GLint failed = gluScaleImage(format, width, height, GL_UNSIGNED_BYTE, pixels, newWidth, newHeight, GL_UNSIGNED_BYTE,
                                 out.get());
    glPopClientAttrib();
    return failed == 0 ? std::move(out) : nullptr;
}

void Upload(GLenum target, int components, GLenum format, int width, int height, const uint8_t* pixels, bool mipmaps)
{
    // Set again here because the uploaded width can differ from the width that was scaled.
    SetUnpackAlignment(width);
    if (mipmaps)
        gluBuild2DMipmaps(target, components, width, height, format, GL_UNSIGNED_BYTE, pixels);
    else
        glTexImage2D(target, 0, components, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
}

void SetWrap(GLenum target, GLenum wrap, bool withR)
{
    glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
    if (withR) glTexParameteri(target, GL_TEXTURE_WRAP_R, static_cast<GLint>(wrap));
}

// Setting inUse is what claims the entry. Callers do this after the upload, so a load that fails
// earlier leaves the entry free.
void Record(TexSlot& entry, GLuint id, int channels, int width, int height, const char* name)
{
    entry.texId = id;
    entry.channels = static_cast<uint8_t>(channels);
    entry.inUse = 1;
    entry.texWidth = static_cast<int16_t>(width);
    entry.texHeight = static_cast<int16_t>(height);
    util_FormatPath(entry.fileName, sizeof entry.fileName, "%s", name);
}

// A new 2D texture in the entry from pixels of 1, 3 or 4 channels, recorded under name.
void FillSlot(cScene& scene, int slot, uint8_t* pixels, int width, int height, int channels, GLenum wrap,
              const char* name, int recordedChannels)
{
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    SetWrap(GL_TEXTURE_2D, wrap, false);
    // MakeTexture changes the local width and height to the uploaded size, which is what gets
    // recorded.
    scene.MakeTexture(pixels, channels, FormatFor(channels), width, height, GL_TEXTURE_2D);
    Record(scene.texSlots[slot], id, recordedChannels, width, height, name);
}

void FillSlot(cScene& scene, int slot, Image& image, GLenum wrap, const char* name, int recordedChannels)
{
    // The sizes go by value, so the image keeps its own dimensions after a scaled upload.
    // LoadBumpmap relies on this when it inverts and uploads the same pixels again.
    FillSlot(scene, slot, image.pixels.get(), image.width, image.height, image.channels, wrap, name, recordedChannels);
}

// dataFolder + name + suffix; a name holding '/' would leave the data folder and is refused.
bool RelativePath(const cScene& scene, char* out, const char* name, const char* suffix)
{
    if (std::strchr(name, '/') != nullptr) return false;
    return util_FormatPath(out, kPathSize, "%s%s%s", scene.dataFolder, name, suffix);
}

// The path is rewritten with the file actually found. The image takes ownership of the decoded
// buffer, which must come from new[] to match its deleter.
bool Decode(cScene& scene, char* path, Image& image)
{
    image.pixels.reset(scene.DecodeImage(path, kPathSize, &image.width, &image.height, &image.channels));
    return image.pixels != nullptr;
}

bool LoadIntoSlot(cScene& scene, int slot, const char* name, GLenum wrap, bool absolute)
{
    char path[kPathSize];
    bool located = absolute ? util_FormatPath(path, sizeof path, "%s", name) : RelativePath(scene, path, name, "");
    Image image;
    // The order matters: path holds nothing usable when located is false. On failure the entry has
    // not been touched.
    if (!located || !Decode(scene, path, image)) return false;
    FillSlot(scene, slot, image, wrap, name, image.channels);
    return true;
}

// The lowest run of count free entries, or -1.
int FreeRun(const cScene& scene, int count)
{
    // With only entries 2, 4 and 5 free and a count of 2, the run reaches 1 at entry 2, resets at
    // 3, and reaches 2 at entry 5, giving 5 - 2 + 1 = 4.
    int run = 0;
    for (int i = 0; i < MAX_TEXTURES; ++i) {
        run = scene.texSlots[i].inUse ? 0 : run + 1;
        if (run == count) return i - count + 1;
    }
    return -1;
}

// The pixels stay the caller's: they are uploaded and never freed here. Each failure returns 0. A
// generated name carries the slot number, such as BUF7, while a fixed name may be shared by
// several entries.
int StoreBuffer(cScene& scene, uint8_t* pixels, int width, int height, GLenum wrap, int channels, const char* fixedName)
{
    if (pixels == nullptr || FormatFor(channels) == 0 || !BufferSize(width, height)) return 0;
    int slot = scene.GetFreeTexSlot();
    if (slot < 0 || !Current(scene)) return 0;
    char name[kNameSize];
    if (fixedName != nullptr)
        util_FormatPath(name, sizeof name, "%s", fixedName);
    else
        util_FormatPath(name, sizeof name, "BUF%d", slot);
    FillSlot(scene, slot, pixels, width, height, channels, wrap, name, channels);
    return slot;
}

// Uploads the six faces into the bound cube map; false at the first face that cannot be read.
bool FillCubeFaces(cScene& scene, const char* name, int& width, int& height, int& channels)
{
    for (int face = 0; face < kFaceCount; ++face) {
        char path[kPathSize];
        Image image;
        if (!RelativePath(scene, path, name, kCubeFaces[face].suffix) || !Decode(scene, path, image)) return false;
        auto reorient = kCubeFaces[face].flipped ? util_flip : util_mirror;
        // Done in place before the upload, so the decoded image is altered.
        reorient(image.pixels.get(), image.width, image.height, image.channels);
        width = image.width;
        height = image.height;
        channels = image.channels;
        // GL's six face targets are consecutive, so adding the index selects the face. The sizes
        // are references and return the last face's uploaded size to the caller.
        scene.MakeTexture(image.pixels.get(), channels, FormatFor(channels), width, height,
                          GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
    }
    return true;
}

// The six face names; false when one does not fit an entry.
bool SkyboxNames(const char* base, char (&names)[kFaceCount][kNameSize])
{
    for (int face = 0; face < kFaceCount; ++face)
        if (!util_FormatPath(names[face], kNameSize, "%s%s", base, kSkyboxFaces[face])) return false;
    return true;
}

// The handle of an earlier LoadSkybox of the same faces, or -1.
int LoadedSkybox(const cScene& scene, const char (&names)[kFaceCount][kNameSize])
{
    // CheckTexture gives the lowest entry with the first face's name, and the other five must
    // follow it in order. The bound keeps first + 5 inside the table.
    int first = scene.CheckTexture(names[0]);
    if (first < 0 || first > MAX_TEXTURES - kFaceCount) return -1;
    for (int face = 1; face < kFaceCount; ++face) {
        const TexSlot& entry = scene.texSlots[first + face];
        if (!entry.inUse || std::strcmp(entry.fileName, names[face]) != 0) return -1;
    }
    return first;
}

void Invert(Image& image)
{
    size_t count = static_cast<size_t>(image.width) * image.height * image.channels;
    // Covers every channel, alpha included: 200 becomes 55.
    for (size_t i = 0; i < count; ++i) image.pixels[i] = static_cast<uint8_t>(255 - image.pixels[i]);
}

// This is context state that affects later uploads too, so it must be set back to 1 after use.
// Alpha is not scaled.
void SetColourScale(float scale)
{
    glPixelTransferf(GL_RED_SCALE, scale);
    glPixelTransferf(GL_GREEN_SCALE, scale);
    glPixelTransferf(GL_BLUE_SCALE, scale);
}

// The first "screen<N>.png" of the folder that does not exist yet.
bool NextScreenshotPath(const char* folder, char* out)
{
    // Fills gaps: with screen1.png and screen3.png present the next is screen2.png. Fails when the
    // path does not fit or every number is taken.
    for (int n = 1; n <= kMaxScreenshots; ++n) {
        if (!util_FormatPath(out, kPathSize, "%sscreen%d.%s", folder, n, "png")) return false;
        if (!util_exists(out)) return true;
    }
    return false;
}

// Rows padded to 4 bytes in B, G, R order, the layout FreeImage takes as raw 24-bit bits.
void ReadViewport(GLenum readBuffer, int width, int height, uint8_t* pixels)
{
    GLint previous = 0;
    glGetIntegerv(GL_READ_BUFFER, &previous);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // The previous read buffer is put back below, so a screenshot does not redirect later reads.
    glReadBuffer(readBuffer);
    glFinish();
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels);
    glReadBuffer(static_cast<GLenum>(previous));
    glPopClientAttrib();
}

bool WritePng(uint8_t* pixels, int width, int height, int rowSize, const char* path)
{
    // The last argument says that the bottom row comes first, which is how glReadPixels delivers
    // it, so no flip is needed. The bitmap has to be unloaded whether or not saving works.
    FIBITMAP* bitmap =
        FreeImage_ConvertFromRawBits(pixels, width, height, rowSize, 24, 0xFF0000, 0x00FF00, 0x0000FF, FALSE);
    if (bitmap == nullptr) return false;
    bool saved = FreeImage_Save(FIF_PNG, bitmap, path, PNG_Z_BEST_COMPRESSION);
    FreeImage_Unload(bitmap);
    return saved;
}

}  // namespace

bool cScene::ValidTexture(int handle) const
{
    // Handle 0 passes as well once InitTextures has reserved it.
    return handle >= 0 && handle < MAX_TEXTURES && texSlots[handle].inUse == 1;
}

// An unknown mode falls back to tf_mipmap. The two flags are set along with the mode because
// NormalisedFilter would otherwise turn it into another one: a trilinear flag left over would
// override tf_bilinear at the next upload.
void cScene::SetTexFilter(int mode)
{
    if (FindFilter(mode) == nullptr) mode = tf_mipmap;
    const FilterMode& filter = kFilterModes[mode];
    texFilter = mode;
    anisotropicEnabled = filter.anisotropicFlag;
    trilinearEnabled = filter.trilinearFlag;
}

// The caller must have bound the texture already. Width and height carry the source size in and
// the uploaded size out; with null pixels or an empty size nothing happens and they stay as they
// were.
void cScene::MakeTexture(uint8_t* pixels, int components, unsigned int format, int& width, int& height,
                         unsigned int target)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    // A cube face is a valid upload target, but filter parameters belong to the whole cube.
    const GLenum parameterTarget = target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
    texFilter = NormalisedFilter(texFilter, anisotropicEnabled, trilinearEnabled);
    const FilterMode* mode = FindFilter(texFilter);
    if (mode != nullptr) ApplyFilter(parameterTarget, *mode, anisotropyLevel, anisotropyCapped);
    const bool mipmaps = mode != nullptr && mode->mipmaps;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    int w = width;
    int h = height;
    std::unique_ptr<uint8_t[]> scaled;
    if (LimitedSize(textureSizeLimit, mipmaps, w, h)) scaled = ScaledPixels(pixels, format, width, height, w, h);
    // Scaling was either not needed or failed. LimitedSize may already have changed w and h, so
    // they must match the original pixels again.
    if (!scaled) {
        w = width;
        h = height;
    }
    Upload(target, components, format, w, h, scaled ? scaled.get() : pixels, mipmaps);
    width = w;
    height = h;
}

// Returns 0 for failure, which is never a real texture because slot 0 is reserved.
int cScene::LoadTexture(const char* name, unsigned int wrap, bool absolute)
{
    if (!TextureName(name) || !Current(*this)) return 0;
    int cached = CheckTexture(name);
    // A name already in the table returns its entry as it is, so the wrap mode of the second
    // request has no effect.
    if (cached >= 0) return cached;
    int slot = GetFreeTexSlot();
    if (slot < 0) return 0;
    return LoadIntoSlot(*this, slot, name, wrap, absolute) ? slot : 0;
}

uint8_t* cScene::DecodeImage(char* path, int pathSize, int* width, int* height, int* channels)
{
    if (path == nullptr || pathSize <= 0) return nullptr;
    const char* slash = std::strrchr(path, '/');
    // "data/wall.png" splits into the folder "data/" and the leaf "wall.png"; without a slash the
    // folder is empty. A path ending in a slash names no file and gives null.
    const char* leaf = slash != nullptr ? slash + 1 : path;
    char folder[kPathSize];
    if (*leaf == '\0' || leaf - path >= kPathSize) return nullptr;
    std::memcpy(folder, path, static_cast<size_t>(leaf - path));
    folder[leaf - path] = '\0';
    char found[kPathSize];
    if (!util_ResolveImage(found, sizeof found, folder, leaf)) return nullptr;
    // The caller's buffer receives the resolved path, so it must be writable and large enough.
    if (!util_FormatPath(path, static_cast<size_t>(pathSize), "%s", found)) return nullptr;
    return LoadImageFile(path, width, height, channels, textureSizeLimit);
}

int cScene::Buffer2Texture(uint8_t* pixels, int width, int height, unsigned int wrap, int channels)
{
    return StoreBuffer(*this, pixels, width, height, wrap, channels, nullptr);
}

int cScene::LoadTextureFromMemory(uint8_t* pixels, int width, int height, int channels, unsigned int wrap)
{
    return StoreBuffer(*this, pixels, width, height, wrap, channels, "memory");
}

int cScene::Buffer2NormalMap(uint8_t* heights, int width, int height, unsigned int wrap, int channels)
{
    // Three channels are required because the bytes are read as _pixel triples.
    if (channels != 3 || heights == nullptr || !BufferSize(width, height)) return 0;
    std::unique_ptr<_pixel[]> map(util_CreateDOT3Map(reinterpret_cast<const _pixel*>(heights), width, height));
    if (!map) return 0;
    // GL has its own copy after the upload, so the map can be released on return.
    return Buffer2Texture(reinterpret_cast<uint8_t*>(map.get()), width, height, wrap, 3);
}

bool cScene::BuildOffscreenTexture(int& slot, bool cube)
{
    // Slot 0 is the font's.
    if (slot < 1 || slot >= MAX_TEXTURES || !Current(*this)) return false;
    // The handle stays the same while its texture is replaced. If the allocation below fails, the
    // entry is left empty.
    FreeTexture(slot);
    const int side = util_ClampToMin(std::min(viewWidth, viewHeight));
    // The trailing parentheses zero the buffer, so the texture starts out black.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(side) * side * 3]());
    if (!scratch) return false;
    glEnable(GL_TEXTURE_2D);
    // MakeTexture reads the filter from the scene rather than from an argument, so the mode is
    // swapped for the upload and set back afterwards.
    const int savedFilter = texFilter;
    SetTexFilter(tf_bilinear);
    GLuint id = 0;
    glGenTextures(1, &id);
    const GLenum bindTarget = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glBindTexture(bindTarget, id);
    SetWrap(bindTarget, cube ? GL_CLAMP_TO_EDGE : GL_CLAMP, cube);
    int width = side;
    int height = side;
    for (int face = 0; face < (cube ? kFaceCount : 1); ++face) {
        // MakeTexture may have reduced these for the previous face, while the scratch pixels are
        // still side by side in size.
        width = height = side;
        MakeTexture(scratch.get(), 3, GL_RGB, width, height,
                    cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D);
    }
    char name[kNameSize];
    util_FormatPath(name, sizeof name, "BUF%d", slot);
    Record(texSlots[slot], id, 3, width, height, name);
    SetTexFilter(savedFilter);
    return true;
}

int cScene::SetCubemap(const char* name, bool global)
{
    if (!TextureName(name) || !Current(*this)) return 0;
    if (!envMapsEnabled || !checkGLExtension("GL_ARB_texture_cube_map")) return 0;
    const int slot = GetFreeTexSlot();
    if (slot < 0) return 0;
    const int savedFilter = texFilter;
    SetTexFilter(tf_bilinear);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_CUBE_MAP, id);
    SetWrap(GL_TEXTURE_CUBE_MAP, GL_CLAMP_TO_EDGE, true);
    int width = 0;
    int height = 0;
    int channels = 0;
    const bool complete = FillCubeFaces(*this, name, width, height, channels);
    // Restored before the result is tested, so both exits leave the scene's filter as it was.
    SetTexFilter(savedFilter);
    if (!complete) {
        // The entry has not been recorded yet, so only the GL name needs releasing.
        glDeleteTextures(1, &id);
        return 0;
    }
    char cubeName[kNameSize];
    // The entry is stored under a generated name, not the requested one, so CheckTexture does not
    // find it by the image name and a repeated call builds another cube.
    util_FormatPath(cubeName, sizeof cubeName, "CUBEMAP%d", slot);
    Record(texSlots[slot], id, channels, width, height, cubeName);
    if (global) globalEnvCube = slot;
    return slot;
}

// The sky box draws six consecutive entries from the returned handle, so the faces are loaded into
// a free run of six and a missing face fails the whole box.
int cScene::LoadSkybox(const char* baseName)
{
    char names[kFaceCount][kNameSize];
    if (!TextureName(baseName) || !SkyboxNames(baseName, names) || !Current(*this)) return 0;
    const int loaded = LoadedSkybox(*this, names);
    if (loaded >= 0) return loaded;
    const int first = FreeRun(*this, kFaceCount);
    if (first < 0) return 0;
    for (int face = 0; face < kFaceCount; ++face) {
        if (LoadIntoSlot(*this, first + face, names[face], GL_CLAMP_TO_EDGE, false)) continue;
        // If face 3 fails, entries first to first + 2 are released, so no partial box stays in the
        // table.
        for (int done = 0; done < face; ++done) FreeTexture(first + done);
        return 0;
    }
    return first;
}

// Materials take the pair as texBump and texBump + 1, so the two entries must be free neighbours.
int cScene::LoadBumpmap(const char* name)
{
    if (!TextureName(name) || !Current(*this)) return 0;
    // Both halves of a pair carry the same name, and CheckTexture returns the lower entry, which
    // is the handle materials expect.
    const int cached = CheckTexture(name);
    if (cached >= 0) return cached;
    const int first = FreeRun(*this, 2);
    char path[kPathSize];
    Image image;
    if (first < 0 || !RelativePath(*this, path, name, "") || !Decode(*this, path, image)) return 0;
    // Each half is stored at half brightness, so picture and inverse add up to an even grey: 200
    // gives 100, its inverse 55 gives 27.5, and the sum is 127.5 for any value.
    SetColourScale(kBumpScale);
    FillSlot(*this, first, image, GL_REPEAT, name, 1);
    Invert(image);
    FillSlot(*this, first + 1, image, GL_REPEAT, name, 1);
    SetColourScale(1.0f);
    return first;
}

// Not found is -1 here, unlike the loaders' 0. When several entries share a name the lowest wins.
int cScene::CheckTexture(const char* name) const
{
    if (name == nullptr || *name == '\0') return -1;
    for (int i = 0; i < MAX_TEXTURES; ++i)
        if (texSlots[i].inUse && std::strcmp(texSlots[i].fileName, name) == 0) return i;
    return -1;
}

// Only looks and reserves nothing: until Record marks the entry, a second call returns the same
// one.
int cScene::GetFreeTexSlot() const
{
    for (int i = 0; i < MAX_TEXTURES; ++i)
        if (!texSlots[i].inUse) return i;
    return -1;
}

void cScene::SwapTex(int a, int b)
{
    if (!ValidTexture(a) || !ValidTexture(b)) return;
    // Only names and channel counts change places; the GL textures and sizes stay. A lookup by the
    // first name then yields the second handle's picture, while handles already held keep showing
    // what they did.
    std::swap(texSlots[a].fileName, texSlots[b].fileName);
    std::swap(texSlots[a].channels, texSlots[b].channels);
}

void cScene::FreeTexture(int handle)
{
    if (handle < 0 || handle >= MAX_TEXTURES) return;
    TexSlot& entry = texSlots[handle];
    // Without a context the GL texture is not deleted, but the entry is still cleared.
    if (entry.texId != 0 && entry.inUse && glContext != nullptr) glDeleteTextures(1, &entry.texId);
    // All zeros is the free state, so the slot can be handed out at once.
    std::memset(&entry, 0, sizeof entry);
}

void cScene::FreeTextures()
{
    for (int i = 0; i < MAX_TEXTURES; ++i) FreeTexture(i);
}

bool cScene::InitTextures()
{
    // Emptying the table first makes slot 0 the lowest free entry when the font is loaded.
    FreeTextures();
    LoadFont("font");
    // Without the font image slot 0 stays taken anyway: loaders return 0 for failure and materials
    // read 0 as no texture, so a real texture there would never show.
    texSlots[0].inUse = 1;
    return true;
}

int cScene::SaveScreen()
{
    // Takes the picture already on display, whereas the frame loop reads the back buffer before
    // its swap.
    return SaveScreen(GL_FRONT);
}

int cScene::SaveScreen(unsigned int readBuffer)
{
    char path[kPathSize];
    if (!Current(*this) || !NextScreenshotPath(dataFolder, path)) return 0;
    GLint viewport[4] = {0, 0, 0, 0};
    // The current viewport sets the picture's size, but reading starts at the window's corner, so
    // the viewport should cover the whole window.
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2];
    const int height = viewport[3];
    if (!BufferSize(width, height)) return 0;
    // Rounds up to a multiple of 4: a width of 5 needs 15 bytes, and 18 & ~3 gives 16. It must
    // agree with the pack alignment in ReadViewport.
    const int rowSize = (width * 3 + 3) & ~3;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[static_cast<size_t>(rowSize) * height]);
    if (!pixels) return 0;
    ReadViewport(readBuffer, width, height, pixels.get());
    return WritePng(pixels.get(), width, height, rowSize, path) ? 1 : 0;
}

bool cScene::IsVideoCapable() const
{
    return true;
}
