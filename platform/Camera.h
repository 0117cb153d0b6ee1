// The camera interface: video devices, an opened device that streams raw frames, and the backend that lists and opens
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One capture device as the backend lists it. node is what the backend opens; uniqueId tells two devices
// apart across listings.
struct CameraDevice {
    std::string description;
    std::string uniqueId;
    std::string node;
};

// The pixel layouts a device may deliver that the camera layer converts itself.
enum class CameraPixelFormat { yuyv, rgb24, bgr24 };

// A frame as the device delivered it: rows of stride bytes, top row first, size bytes in all.
struct RawFrame {
    const uint8_t* data;
    size_t size;
    int width;
    int height;
    int stride;
    CameraPixelFormat format;
};

// A frame the camera layer hands on: bytes A, R, G, B per pixel, rows of exactly width × 4 bytes, top row
// first. The receiver may change the pixels in place; they are valid during the call only.
struct CameraFrame {
    uint8_t* pixels;
    int width;
    int height;
    int stride;
};

// An opened device. Configure and SetInterval are called before streaming starts or from the capture
// thread; NextFrame and StopStreaming only from the capture thread or after it has been joined.
class CameraSource {
public:
    virtual ~CameraSource() = default;
    virtual const CameraDevice& Device() const = 0;
    // Chooses a format of its own near width × height and prepares streaming; false with a message.
    virtual bool Configure(int width, int height, std::string& error) = 0;
    // Asks the device for at least this many seconds between frames (0: its fastest); true when the
    // device now paces itself that slowly, false when the caller has to drop the frames that come too soon.
    virtual bool SetInterval(double seconds) = 0;
    virtual bool StartStreaming(std::string& error) = 0;
    // Waits up to timeoutMs for a frame and hands it to use: 1 when a frame was handed on, 0 when none came,
    // -1 when the device failed and streaming cannot go on.
    virtual int NextFrame(int timeoutMs, const std::function<void(const RawFrame&)>& use) = 0;
    virtual void StopStreaming() = 0;
};

class CameraBackend {
public:
    virtual ~CameraBackend() = default;
    // Video input devices in a stable order.
    virtual std::vector<CameraDevice> VideoDevices() = 0;
    // Devices that deliver video muxed with other streams, listed after the video ones.
    virtual std::vector<CameraDevice> MuxedDevices() = 0;
    // Opens a device for capture; null with a message fit for the user when it cannot be opened.
    virtual std::unique_ptr<CameraSource> Open(const CameraDevice& device, std::string& error) = 0;
};

// The backend in use: the system's (V4L2 over /dev) unless a test set another.
CameraBackend& platform_CameraBackend();
// Makes backend the one in use; null restores the system's. The caller keeps it alive while it is set.
void platform_SetCameraBackend(CameraBackend* backend);
