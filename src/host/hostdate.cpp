/*
 * Breaks down the system clock's time or a fixed one; the fixed time is stored before its flag is
 * released, so a reader that sees the flag also sees the time.
 */
#include "host/hostdate.h"

#include <atomic>

#include "core/parameters.h"

static std::atomic<bool> fixed{false};
static std::atomic<time_t> fixed_time{0};

struct tm host_datetime() {
    const time_t now = fixed.load(std::memory_order_acquire) ? fixed_time.load() : time(nullptr);
    struct tm out {};
    if (bx_options.global.gmtime)
        gmtime_r(&now, &out);
    else
        localtime_r(&now, &out);
    return out;
}

void host_datetime_fix(time_t t) {
    fixed_time.store(t);
    fixed.store(true, std::memory_order_release);
}

void host_datetime_unfix() {
    fixed.store(false, std::memory_order_release);
}
