/*
 * Stands in for the camera backend and serves one prepared frame over and over, logging what the
 * camera layer does with it. Open gives each source its own copy of the current settings and
 * frame, so later changes to the FakeCamera reach only sources opened afterwards. All sources
 * share one Record with the camera, held by shared pointer so that it outlives whichever goes
 * first. Its mutex guards the event list and frame count, which lets a test thread wait on frames
 * while another thread pulls them.
 */
#include "tests/support/FakeCamera.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace {

// Apart from the stop flag, the members are const, so streaming and stopping may happen on
// different threads without a lock here.
class FakeSource : public CameraSource {
public:
    // The camera is read only during construction and no reference to it is kept.
    FakeSource(const FakeCamera& camera, CameraDevice d, std::shared_ptr<FakeCamera::Record> r, CameraPixelFormat f,
               int w, int h, int s, std::vector<uint8_t> b)
        : device(std::move(d)),
          record(std::move(r)),
          format(f),
          width(w),
          height(h),
          stride(s),
          bytes(std::move(b)),
          configureError(camera.configureError),
          startError(camera.startError),
          paced(camera.paced),
          gapUs(camera.frameGapUs),
          announceStop(camera.announceStop)
    {
    }
    ~FakeSource() override { record->Event("close " + device.description); }

    const CameraDevice& Device() const override { return device; }

    // The requested size is only logged; frames keep the size they were prepared with. An empty
    // error text means success.
    bool Configure(int w, int h, std::string& error) override
    {
        record->Event("configure " + std::to_string(w) + "x" + std::to_string(h));
        error = configureError;
        return configureError.empty();
    }

    bool SetInterval(double) override { return paced; }

    bool StartStreaming(std::string& error) override
    {
        record->Event("start");
        error = startError;
        // Cleared so that frames pulled after a restart don't count as calls after a stop.
        stopped.store(false);
        return startError.empty();
    }

    int NextFrame(int, const std::function<void(const RawFrame&)>& use) override
    {
        // A late call is counted but still delivers its frame, so a test can detect it afterwards.
        if (stopped.load()) record->callsAfterStop.fetch_add(1);
        if (gapUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
        // With no frame prepared, the callback isn't run and the count stays put.
        if (bytes.empty()) return 0;
        // The camera layer gets a copy it may not change, as a mapped device buffer is.
        use(RawFrame{bytes.data(), bytes.size(), width, height, stride, format});
        {
            // Taken only after the callback has returned, so the callback may itself query the
            // record without deadlock, and a counted frame is one that has been fully handled.
            std::lock_guard<std::mutex> lock(record->lock);
            ++record->frames;
        }
        record->frameSignal.notify_all();
        return 1;
    }

    void StopStreaming() override
    {
        // Set before the event is logged, so once "stop" shows in the list, a new NextFrame call
        // counts as late.
        stopped.store(true);
        record->Event("stop");
        if (announceStop) std::fprintf(stderr, "fake camera stopped\n");
    }

private:
    const CameraDevice device;
    const std::shared_ptr<FakeCamera::Record> record;
    const CameraPixelFormat format;
    const int width;
    const int height;
    const int stride;
    const std::vector<uint8_t> bytes;
    const std::string configureError;
    const std::string startError;
    const bool paced;
    const int gapUs;
    const bool announceStop;
    std::atomic<bool> stopped{false};
};

}  // namespace

void FakeCamera::Record::Event(const std::string& text)
{
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(text);
}

FakeCamera::FakeCamera() : record(std::make_shared<Record>())
{
}

void FakeCamera::Install()
{
    platform_SetCameraBackend(this);
    installed = true;
}

FakeCamera::~FakeCamera()
{
    // A camera that was never installed must not remove a backend set by someone else.
    if (installed) platform_SetCameraBackend(nullptr);
}

std::unique_ptr<CameraSource> FakeCamera::Open(const CameraDevice& device, std::string& error)
{
    // Logged before the error check, so refused opens appear in the list too.
    record->Event("open " + device.description);
    if (!openError.empty()) {
        error = openError;
        return nullptr;
    }
    return std::make_unique<FakeSource>(*this, device, record, format, width, height, stride, bytes);
}

void FakeCamera::SetRgbFrame(int w, int h, uint8_t (*pixel)(int row, int column, int channel))
{
    std::vector<uint8_t> b(static_cast<size_t>(w) * h * 3);
    // Packed rows without padding: at width 4, row 1, column 2 starts at byte (1 * 4 + 2) * 3 =
    // 18, and the stride is 12.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            for (int k = 0; k < 3; ++k) b[(static_cast<size_t>(r) * w + c) * 3 + k] = pixel(r, c, k);
    SetFrame(CameraPixelFormat::rgb24, w, h, w * 3, std::move(b));
}

void FakeCamera::SetFrame(CameraPixelFormat f, int w, int h, int s, std::vector<uint8_t> b)
{
    format = f;
    width = w;
    height = h;
    stride = s;
    bytes = std::move(b);
}

int FakeCamera::Frames() const
{
    std::lock_guard<std::mutex> guard(record->lock);
    return record->frames;
}

bool FakeCamera::WaitForFrames(int count)
{
    std::unique_lock<std::mutex> guard(record->lock);
    // Returns at once if the count is already reached, and false after ten seconds without it. The
    // count is a running total over all sources of this camera, not frames since the call.
    return record->frameSignal.wait_for(guard, std::chrono::seconds(10), [&] { return record->frames >= count; });
}

std::vector<std::string> FakeCamera::Events() const
{
    std::lock_guard<std::mutex> guard(record->lock);
    // Returns a copy made under the lock, so the caller can read it while events are still being
    // added.
    return record->events;
}

CameraDevice FakeDevice(const std::string& description)
{
    return {description, "fake:" + description, "/fake/" + description};
}
