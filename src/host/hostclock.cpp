// The host clock.
#include "host/hostclock.h"

#include <SDL_timer.h>
#include <sys/time.h>

HostClock::HostClock() {
    reset();
}

uint64_t HostClock::getCurTimeMs() {
    uint32_t ticks = SDL_GetTicks();
    // A reading below the previous one means the 32-bit counter has wrapped: after 0xFFFFFFF0 a
    // reading of 5 adds 2^32, so the result goes on rising, given one call per wrap.
    if (ticks < last_ticks) ticks_high += 1ull << 32;
    last_ticks = ticks;
    return ticks_high + ticks;
}

float HostClockUnix::getCurTime() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (float)(tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0);
}

uint64_t HostClockUnix::getCurTimeMs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (uint64_t)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}
