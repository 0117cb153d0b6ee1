// A capture session: one opened device as its input, one output, and the thread that moves frames between them.
#pragma once

#include <atomic>
#include <string>

#include "platform/Thread.h"

class CameraSource;
class CameraOutput;

class CameraSession {
public:
    CameraSession() = default;
    // Stops the capture first.
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    // The session uses, but does not own, its input and output; both must outlive it or its Stop.
    // Refused for null or when it has one already.
    bool AddInput(CameraSource* source);
    // Configures the input for the output's size; refused with a message without an input, when it has an
    // output already, or when the device cannot deliver.
    bool AddOutput(CameraOutput* sink, std::string& error);
    // Starts streaming and the capture thread; false with a message.
    bool Start(std::string& error);
    // Synchronous: when it returns no frame is being handed on and none will be.
    void Stop();
    // Started, not stopped, and the device has not failed.
    bool IsRunning() const { return running.load(std::memory_order_acquire); }
    CameraSource* Input() const { return input; }
    CameraOutput* Output() const { return output; }

private:
    void Capture(Thread& self);

    CameraSource* input = nullptr;
    CameraOutput* output = nullptr;
    bool streaming = false;
    // The interval last asked of the device and whether it paces itself that slowly: set by Start, then
    // the capture thread's own.
    double appliedInterval = 0;
    bool pacedByDevice = false;
    std::atomic<bool> running{false};
    Thread worker;
};
