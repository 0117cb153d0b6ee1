/*
 * Skips frames that come too soon, converts the others into one reused buffer and lends it to the
 * receiver.
 */
#include "platform/CameraOutput.h"

#include <algorithm>
#include <utility>

#include "platform/CameraConvert.h"

CameraOutput::CameraOutput(int w, int h, Receiver r)
    : width(std::max(w, 1)),
      height(std::max(h, 1)),
      receiver(std::move(r)),
      pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
{
}

void CameraOutput::SetMinimumInterval(double seconds)
{
    // NaN fails this comparison too, so it is stored as 0.
    interval.store(seconds > 0 ? seconds : 0);
}

void CameraOutput::Deliver(const RawFrame& raw, bool pacedByDevice, Clock::time_point now)
{
    if (!pacedByDevice && anyDelivered && std::chrono::duration<double>(now - lastDelivered).count() < interval.load())
        return;
    if (!camera::ToArgb(raw, pixels.data(), width, height)) return;
    // Set only after a successful conversion, so a dropped frame does not hold back the next one.
    anyDelivered = true;
    lastDelivered = now;
    CameraFrame frame{pixels.data(), width, height, width * 4};
    if (receiver) receiver(frame);
}
