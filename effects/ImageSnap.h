// The camera capture behind live video: chooses the device, runs a capture session on it and turns and copies
// each frame into the process's shared frame buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Camera.h"
#include "platform/CameraOutput.h"
#include "platform/CameraSession.h"

class ImageSnap {
public:
    // Lists the devices, printing "[n] input device detected : <description>" for each, numbered from 1,
    // and makes the last one, looked up again by its id, the process's device (none for an empty list).
    ImageSnap();
    // Stops a session still running, then releases it with its input and output.
    ~ImageSnap();
    ImageSnap(const ImageSnap&) = delete;
    ImageSnap& operator=(const ImageSnap&) = delete;

    // The video input devices followed by the muxed ones.
    static std::vector<CameraDevice> videoDevices();
    // The last listed device of that description.
    static std::optional<CameraDevice> deviceNamed(const char* name);

    // Opens the device and starts capturing frames of the live texture's size into the shared frame buffer.
    // false without a device (silently) or when the device, its input or its output fails (shown to the user).
    bool startSession(const CameraDevice* device);
    // Minimum seconds between two frames, while an output exists.
    void grabSpeed(double interval);
    // Synchronous stop and release of the session, its input and output, then of the shared frame buffer.
    void stopSession();
    // The frame callback, on the capture thread.
    void captureOutput(CameraFrame& frame);

    std::unique_ptr<CameraSession> mCaptureSession;
    std::unique_ptr<CameraSource> mCaptureDeviceInput;
    std::unique_ptr<CameraOutput> mCaptureDecompressedVideoOutput;
    // A pixel buffer released with the object; nothing sets it.
    std::unique_ptr<uint8_t[]> mCurrentImageBuffer;
    // The pixels of the last frame received (valid during its callback only); written under the frame lock.
    uint8_t* imageData;

private:
    // Releases the session, its input and output after a failed start, and shows why.
    bool Fail(const std::string& error);
};
