// The texture animator's live camera video: starting the process's one capture on a texture, its frame
// interval, the upload of the latest frame and the stop.
#include <epoxy/gl.h>

#include <algorithm>
#include <mutex>

#include "effects/ImageSnap.h"
#include "effects/LiveCapture.h"
#include "effects/cTexGfx.h"
#include "engine/cScene.h"
#include "objects/cObj.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_read_range(void* address, unsigned long size);
#endif

namespace {

constexpr int kMaxSide = 4096;
constexpr double kMaxInterval = 3600;

bool UsableSide(int side)
{
    return side >= 1 && side <= kMaxSide;
}

// Seconds as the capture takes them: no minimum for negative or NaN values, at most an hour.
double Interval(float seconds)
{
    return seconds > 0 ? std::min<double>(seconds, kMaxInterval) : 0;
}

// GL reads the frame inside a library ThreadSanitizer cannot see into: the read is announced to it, so that
// an upload racing with the capture thread's copy shows.
void AnnounceRead(void* data, size_t size)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_read_range(data, size);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace

int cTexGfx::LiveSlot(const cMat* mat, int layer, int selector)
{
    if (layer < LAYER_ENV || layer > LAYER_NORMAL) {
        if (selector > TARGET_SCENE_SLOT) return selector - TARGET_SCENE_SLOT;
        return mat ? mat->texBase : 0;
    }
    if (!mat) return 0;
    switch (layer) {
    case LAYER_ENV:
        return mat->texEnv;
    case LAYER_LIGHTMAP:
        return mat->texLightmap;
    case LAYER_BUMP:
        return mat->texBump;
    default:
        return mat->texNormal;
    }
}

// Slot 0 (the font's), slots beyond the table and free slots take no video.
bool cTexGfx::StartLive(int slot, float interval)
{
    if (slot <= 0 || !ownerScene->ValidTexture(slot)) return false;
    const TexSlot& texture = ownerScene->texSlots[slot];
    return InitializeVideoOnTexture(texture.texId, texture.texWidth, texture.texHeight, interval);
}

void cTexGfx::SetLive(int obj, int sub, int mat, int layer, float interval)
{
    SetObject(obj, sub, mat);
    liveVideo = StartLive(LiveSlot(BoundMaterial(), layer, target), interval);
}

void cTexGfx::SetLive(int slot, float interval)
{
    liveVideo = StartLive(slot, interval);
}

bool cTexGfx::LiveInit(int layer, float interval)
{
    return StartLive(LiveSlot(BoundMaterial(), layer, layer), interval);
}

// The running capture is stopped before the texture and size change: its thread reads them for every frame.
// Sides outside 1..4096 are refused before anything changes.
bool cTexGfx::InitializeVideoOnTexture(uint32_t texture, int width, int height, float interval)
{
    if (!UsableSide(width) || !UsableSide(height)) return false;
    LiveCapture& live = LiveCapture::Shared();
    live.Release();
    {
        std::lock_guard<std::mutex> lock(live.frameLock);
        live.liveTexAddress = texture;
        live.liveTextureSize[0] = static_cast<int16_t>(height);
        live.liveTextureSize[1] = static_cast<int16_t>(width);
    }
    live.snap = std::make_unique<ImageSnap>();
    const bool started = live.snap->startSession(live.device ? &*live.device : nullptr);
    if (started) live.snap->grabSpeed(Interval(interval));
    return started;
}

bool cTexGfx::SetLiveSpeed(float interval)
{
    const LiveCapture& live = LiveCapture::Shared();
    if (!live.snap || !live.snap->mCaptureSession || !live.snap->mCaptureSession->IsRunning()) return false;
    live.snap->grabSpeed(Interval(interval));
    return true;
}

void cTexGfx::VideoSnapshot()
{
    if (!ownerScene->glContext) return;
    LiveCapture& live = LiveCapture::Shared();
    std::lock_guard<std::mutex> lock(live.frameLock);
    if (!live.currentImageData) return;
    GLint binding = 0;
    GLint mode = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    glBindTexture(GL_TEXTURE_2D, live.liveTexAddress);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const int width = live.liveTextureSize[1];
    const int height = live.liveTextureSize[0];
    AnnounceRead(live.currentImageData.get(), static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Bytes A, R, G, B read as one 32-bit value each on a little-endian machine give these texels.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8,
                    live.currentImageData.get());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(binding));
}

// The capture object is released even when no device was ever chosen.
void cTexGfx::VideoDelete()
{
    liveVideo = false;
    LiveCapture::Shared().Release();
}
