/*
 * Keeps no state between calls: the caller owns the times, counters and alpha and hands them back
 * in each time.
 */
#include "engine/FrameTiming.h"

#include <limits>

namespace frame {

bool PacingOff(int32_t wantedFps)
{
    return wantedFps >= 100 || wantedFps <= 0;
}

int32_t RateOf(int64_t interval)
{
    if (interval <= 0) return std::numeric_limits<int32_t>::min();
    // Truncates: 17 ms gives 58 and 16 ms gives 62, so a wanted 60 moves NextDelay down or up by
    // one.
    return static_cast<int32_t>(1000.0f / static_cast<float>(interval));
}

int64_t NextDelay(int32_t wantedFps, int64_t delay, int64_t interval)
{
    if (PacingOff(wantedFps)) return 0;
    const int32_t rate = RateOf(interval);
    if (rate < wantedFps && delay > 0) return delay - 1;
    if (rate > wantedFps) return delay + 1;
    return delay;
}

void CountFrame(int64_t now, int64_t& lastFpsTime, int32_t& frameCounter, int32_t& measuredFps)
{
    const int32_t counted = frameCounter;
    frameCounter = counted + 1;
    if (now > lastFpsTime + 1000) {
        // The frame that closes the period is in neither this result nor the next count.
        measuredFps = counted;
        frameCounter = 0;
        lastFpsTime = now;
    }
}

bool StepFade(int64_t now, int64_t& lastStep, float& alpha, float step)
{
    if (now <= lastStep + 10) return true;
    // A step at 100 stores 110, so the next runs from 121.
    lastStep = now + 10;
    alpha += step;
    return alpha > 0.0f && alpha < 1.0f;
}

}  // namespace frame
