// The platform up-time clock and an absolute-deadline sleep on it.
#pragma once

#include <cstdint>

class Clock {
public:
    // Nanoseconds of CLOCK_MONOTONIC: time since boot, never going backwards.
    static int64_t UptimeNanoseconds();

    // Blocks until the up-time clock has passed the deadline; a deadline already past returns at once.
    static void SleepUntil(int64_t deadlineNanoseconds);
};
