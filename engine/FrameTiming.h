// The frame loop's arithmetic: pacing delay, frame-rate counter and fade steps.
#pragma once

#include <cstdint>

namespace frame {

// Pacing is off for wanted rates of 100 and more, and for rates of 0 or less, which would only slow down.
bool PacingOff(int32_t wantedFps);

// Frame rate of an interval in milliseconds; an interval of 0 or less counts as too slow for any wanted rate.
int32_t RateOf(int64_t interval);

// Pacing delay after a drawn frame that came `interval` ms after the previous paced one.
int64_t NextDelay(int32_t wantedFps, int64_t delay, int64_t interval);

// Counts one drawn frame; closes a measuring period once more than a second has passed since the last.
void CountFrame(int64_t now, int64_t& lastFpsTime, int32_t& frameCounter, int32_t& measuredFps);

// One fade step at `now`: advances the alpha when the step is due. Returns false once the fade ended.
bool StepFade(int64_t now, int64_t& lastStep, float& alpha, float step);

}  // namespace frame
