// A camera backend for tests: listed devices, scripted failures, and one recorded frame played over and
// over on the capture thread, with a log of what the camera layer asked of it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Camera.h"

class FakeCamera : public CameraBackend {
public:
    // What every source of this backend shares with the test, so that a source may outlive it.
    struct Record {
        std::mutex lock;
        std::condition_variable frameSignal;
        std::vector<std::string> events;
        int frames = 0;
        // NextFrame calls that came after the source was told to stop streaming.
        std::atomic<int> callsAfterStop{0};
        void Event(const std::string& text);
    };

    FakeCamera();
    // Makes this backend the one in use for its lifetime.
    void Install();
    ~FakeCamera() override;

    std::vector<CameraDevice> VideoDevices() override { return video; }
    std::vector<CameraDevice> MuxedDevices() override { return muxed; }
    std::unique_ptr<CameraSource> Open(const CameraDevice& device, std::string& error) override;

    // The frame every source plays, in a device format: pixel (row, column) of an RGB24 frame is given.
    void SetRgbFrame(int width, int height, uint8_t (*pixel)(int row, int column, int channel));
    void SetFrame(CameraPixelFormat format, int width, int height, int stride, std::vector<uint8_t> bytes);

    // Frames handed on so far, by every source.
    int Frames() const;
    // Waits (at most ten seconds) until count frames have been handed on in all; false when they were not.
    bool WaitForFrames(int count);
    std::vector<std::string> Events() const;
    int CallsAfterStop() const { return record->callsAfterStop.load(); }

    std::vector<CameraDevice> video;
    std::vector<CameraDevice> muxed;
    // Non-empty: opening, configuring or starting fails with this message.
    std::string openError;
    std::string configureError;
    std::string startError;
    // What SetInterval answers: whether the device paces itself.
    bool paced = false;
    // Microseconds the capture thread waits between two frames.
    int frameGapUs = 1000;
    // A stop of streaming is printed on standard error (seen by tests of a process's exit).
    bool announceStop = false;

private:
    std::shared_ptr<Record> record;
    CameraPixelFormat format = CameraPixelFormat::rgb24;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> bytes;
    bool installed = false;
};

// A device the fake lists, its id made from the description.
CameraDevice FakeDevice(const std::string& description);
