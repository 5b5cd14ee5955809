// The host's date and time of day as the guest's clocks see them: local time, or UTC with [GLOBAL]
// GMTime. The keyboard processor's time-of-day report and the real-time clock read the same source; a
// test can fix the time it returns.
#pragma once

#include <ctime>

// The current date and time, broken down (tm_year counts from 1900, tm_mon from 0).
struct tm host_datetime();

// From now on host_datetime() answers `t` (seconds since 1970, broken down as the setting says);
// host_datetime_unfix() returns to the host clock.
void host_datetime_fix(time_t t);
void host_datetime_unfix();
