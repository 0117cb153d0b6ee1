/*
 * Reads the monotonic clock as one 64-bit nanosecond count, and splits such a count into whole
 * seconds and a remainder to sleep until it.
 */
#include "platform/Clock.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

}  // namespace

int64_t Clock::UptimeNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

void Clock::SleepUntil(int64_t deadlineNanoseconds)
{
    // The division would leave a negative tv_nsec here, which clock_nanosleep rejects.
    if (deadlineNanoseconds < 0) return;
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadlineNanoseconds / kNanosPerSecond);
    deadline.tv_nsec = static_cast<long>(deadlineNanoseconds % kNanosPerSecond);
    // An absolute deadline makes a signal-interrupted wait resume without drifting.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {}
}
