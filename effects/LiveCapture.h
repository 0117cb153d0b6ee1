// The process's one live camera capture: the texture it feeds, the frame buffer shared by the capture thread
// and the render thread, the chosen device and the capture object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/Camera.h"

class ImageSnap;

struct LiveCapture {
    constexpr LiveCapture() = default;
    // At process exit: a capture still running is stopped and its thread joined.
    ~LiveCapture();
    LiveCapture(const LiveCapture&) = delete;
    LiveCapture& operator=(const LiveCapture&) = delete;

    static LiveCapture& Shared();

    // Stops and releases the capture object (whether or not it ever started) and forgets the device.
    void Release();

    // The frame lock: guards currentImageData, and the texture name and size the capture thread reads.
    std::mutex frameLock;
    uint32_t liveTexAddress = 0;
    // Height, then width, of the texture, of the frames asked for and of currentImageData.
    int16_t liveTextureSize[2] = {256, 256};
    // Width × height pixels of A, R, G, B bytes, rows of exactly width × 4 bytes; null while no capture runs.
    std::unique_ptr<uint8_t[]> currentImageData;
    // Main thread only.
    std::optional<CameraDevice> device;
    std::unique_ptr<ImageSnap> snap;
};
