#include "platform/CameraSession.h"

#include "platform/Camera.h"
#include "platform/CameraOutput.h"

namespace {

// The longest the capture thread waits for a frame before it looks for a stop request again.
constexpr int kPollMs = 100;

}  // namespace

CameraSession::~CameraSession()
{
    Stop();
}

bool CameraSession::AddInput(CameraSource* source)
{
    if (!source || input) return false;
    input = source;
    return true;
}

bool CameraSession::AddOutput(CameraOutput* sink, std::string& error)
{
    if (!sink || output || !input) {
        error = "The capture session cannot take this output.";
        return false;
    }
    if (!input->Configure(sink->Width(), sink->Height(), error)) return false;
    output = sink;
    return true;
}

bool CameraSession::Start(std::string& error)
{
    if (!input || !output) {
        error = "The capture session has no device or no output.";
        return false;
    }
    if (IsRunning()) return true;
    // A capture that ended by a device failure is wound up before streaming again.
    Stop();
    // Some devices take a new frame interval only while they do not stream.
    appliedInterval = output->MinimumInterval();
    pacedByDevice = input->SetInterval(appliedInterval);
    if (!input->StartStreaming(error)) return false;
    streaming = true;
    running.store(true, std::memory_order_release);
    if (!worker.Start([this](Thread& self) { Capture(self); })) {
        running.store(false, std::memory_order_release);
        input->StopStreaming();
        streaming = false;
        error = "The capture thread cannot be started.";
        return false;
    }
    return true;
}

void CameraSession::Stop()
{
    worker.RequestStop();
    worker.Join();
    running.store(false, std::memory_order_release);
    if (streaming) input->StopStreaming();
    streaming = false;
}

// The device's own pacing is asked for again whenever the wanted interval changes, from this thread only,
// so that every use of the device while it streams comes from one thread.
void CameraSession::Capture(Thread& self)
{
    while (!self.StopRequested()) {
        const double wanted = output->MinimumInterval();
        if (wanted != appliedInterval) {
            pacedByDevice = input->SetInterval(wanted);
            appliedInterval = wanted;
        }
        const int got = input->NextFrame(
            kPollMs, [&](const RawFrame& raw) { output->Deliver(raw, pacedByDevice, CameraOutput::Clock::now()); });
        if (got < 0) break;
    }
    running.store(false, std::memory_order_release);
}
