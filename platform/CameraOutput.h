// The video output of a capture session: frames converted and scaled to one size, handed to a receiver no
// more often than the minimum interval allows.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Camera.h"

class CameraOutput {
public:
    using Receiver = std::function<void(CameraFrame&)>;
    using Clock = std::chrono::steady_clock;

    // Frames of width × height (each at least 1) go to receiver on the capture thread.
    CameraOutput(int width, int height, Receiver receiver);
    CameraOutput(const CameraOutput&) = delete;
    CameraOutput& operator=(const CameraOutput&) = delete;

    int Width() const { return width; }
    int Height() const { return height; }
    // Seconds; negative and NaN values mean no minimum. Settable while frames arrive.
    void SetMinimumInterval(double seconds);
    double MinimumInterval() const { return interval.load(); }

    // Capture thread: converts the frame and hands it on, unless it comes sooner than the minimum interval
    // after the last one handed on and the device does not pace itself. Inconsistent frames are dropped.
    void Deliver(const RawFrame& raw, bool pacedByDevice, Clock::time_point now);

private:
    const int width;
    const int height;
    const Receiver receiver;
    std::atomic<double> interval{0};
    std::vector<uint8_t> pixels;
    bool anyDelivered = false;
    Clock::time_point lastDelivered;
};
