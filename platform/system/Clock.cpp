/*
 * Millisecond ticks and sleeps on the monotonic clock.
 */
#include "platform/system/Clock.h"

#include <time.h>

namespace platform {

uint32_t tickCount()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void sleepMs(unsigned ms)
{
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // nanosleep writes the time left into ts, so an interrupted sleep resumes for just the
    // remainder.
    while (nanosleep(&ts, &ts) != 0) {}
}

} // namespace platform
