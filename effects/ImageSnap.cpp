/*
 * Runs a camera session and delivers its frames to the buffer in LiveCapture that the render side
 * shares. The constructor picks a default device, startSession builds the chain of session, input
 * and output, and the output calls captureOutput for each frame on the capture thread. The shared
 * buffer and texture size are touched only under the frame lock, while the session objects belong
 * to the controlling thread. The session must be stopped before its input and output are released.
 */
#include "effects/ImageSnap.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "effects/LiveCapture.h"
#include "engine/util.h"
#include "platform/MessageBox.h"

namespace {

constexpr int kListCapacity = 20;

}  // namespace

ImageSnap::ImageSnap() : imageData(nullptr)
{
    LiveCapture& live = LiveCapture::Shared();
    const std::vector<CameraDevice> devices = videoDevices();
    for (size_t i = 0; i < devices.size(); ++i)
        std::printf("[%d] input device detected : %s\n", static_cast<int>(i + 1), devices[i].description.c_str());
    std::fflush(stdout);
    live.device.reset();
    if (devices.empty()) return;
    // The devices are listed afresh, so if the chosen one has vanished since the first listing, no
    // device is set.
    for (const CameraDevice& d : videoDevices())
        if (d.uniqueId == devices.back().uniqueId) live.device = d;
}

ImageSnap::~ImageSnap()
{
    // The session's thread uses the output until it is stopped.
    if (mCaptureSession) mCaptureSession->Stop();
}

std::vector<CameraDevice> ImageSnap::videoDevices()
{
    CameraBackend& backend = platform_CameraBackend();
    std::vector<CameraDevice> devices;
    // Only a starting reservation; the list may grow past it.
    devices.reserve(kListCapacity);
    for (CameraDevice& d : backend.VideoDevices()) devices.push_back(std::move(d));
    for (CameraDevice& d : backend.MuxedDevices()) devices.push_back(std::move(d));
    return devices;
}

std::optional<CameraDevice> ImageSnap::deviceNamed(const char* name)
{
    std::optional<CameraDevice> found;
    if (!name) return found;
    // The loop does not stop at a match, which is why the last of several equal descriptions wins.
    for (const CameraDevice& d : videoDevices())
        if (d.description == name) found = d;
    return found;
}

bool ImageSnap::startSession(const CameraDevice* device)
{
    if (!device) return false;
    // Already capturing from this device counts as success and changes nothing, so a new live
    // texture size takes effect only after stopSession.
    if (mCaptureSession && mCaptureSession->IsRunning() && mCaptureDeviceInput &&
        mCaptureDeviceInput->Device().uniqueId == device->uniqueId)
        return true;
    if (mCaptureSession) stopSession();
    mCaptureSession = std::make_unique<CameraSession>();

    std::string error;
    mCaptureDeviceInput = platform_CameraBackend().Open(*device, error);
    if (!mCaptureDeviceInput) return Fail(error);
    if (!mCaptureSession->AddInput(mCaptureDeviceInput.get()))
        return Fail("The capture session refuses camera " + device->description + ".");

    LiveCapture& live = LiveCapture::Shared();
    int width = 0;
    int height = 0;
    {
        std::lock_guard<std::mutex> lock(live.frameLock);
        height = live.liveTextureSize[0];
        width = live.liveTextureSize[1];
    }
    // The callback holds this object's address, so the object must outlive the running session.
    mCaptureDecompressedVideoOutput =
        std::make_unique<CameraOutput>(width, height, [this](CameraFrame& frame) { captureOutput(frame); });
    if (!mCaptureSession->AddOutput(mCaptureDecompressedVideoOutput.get(), error)) return Fail(error);

    {
        std::lock_guard<std::mutex> lock(live.frameLock);
        // Allocated before the start so that the first callback finds a buffer, zeroed so that a
        // reader sees no stray bytes before then.
        live.currentImageData.reset(new uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height) * 4]());
    }
    if (!mCaptureSession->Start(error)) {
        // Called before the lock is taken, because it waits on a message box and would otherwise
        // keep the frame lock held throughout.
        Fail(error);
        std::lock_guard<std::mutex> lock(live.frameLock);
        live.currentImageData.reset();
        return false;
    }
    return true;
}

// Drops the session first, since it was handed raw pointers to the input and output. The constant
// false lets callers return the call directly.
bool ImageSnap::Fail(const std::string& error)
{
    mCaptureSession.reset();
    mCaptureDeviceInput.reset();
    mCaptureDecompressedVideoOutput.reset();
    platform_MessageBox("Live video", error.c_str());
    return false;
}

void ImageSnap::grabSpeed(double interval)
{
    // The interval belongs to the current output; startSession creates a new one, so it has to be
    // set again after a restart.
    if (mCaptureDecompressedVideoOutput) mCaptureDecompressedVideoOutput->SetMinimumInterval(interval);
}

void ImageSnap::stopSession()
{
    if (mCaptureSession) {
        // Stopped before the frame lock is taken: a callback in progress may need that lock to
        // finish, and waiting for it while holding the lock would deadlock.
        mCaptureSession->Stop();
        mCaptureSession.reset();
        mCaptureDeviceInput.reset();
        mCaptureDecompressedVideoOutput.reset();
    }
    LiveCapture& live = LiveCapture::Shared();
    std::lock_guard<std::mutex> lock(live.frameLock);
    live.currentImageData.reset();
}

void ImageSnap::captureOutput(CameraFrame& frame)
{
    // The turn and the copy treat the frame as one packed block, so padded rows are dropped: a
    // width of 640 needs a stride of exactly 2560.
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.stride != frame.width * 4) return;
    // Only the frame's own pixels are touched here, so the turn needs no lock.
    util_flip(frame.pixels, frame.width, frame.height, 4);
    util_mirror(frame.pixels, frame.width, frame.height, 4);
    LiveCapture& live = LiveCapture::Shared();
    std::lock_guard<std::mutex> lock(live.frameLock);
    imageData = frame.pixels;
    // Tested under the lock because the main thread may have released the buffer since the frame
    // arrived. A frame of another size is skipped and the previous picture stays.
    if (!live.currentImageData || frame.height != live.liveTextureSize[0] || frame.width != live.liveTextureSize[1])
        return;
    std::memcpy(live.currentImageData.get(), frame.pixels, static_cast<size_t>(frame.width) * frame.height * 4);
}
