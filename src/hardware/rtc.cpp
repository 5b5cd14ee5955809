#include "hardware/rtc.h"

// No register model yet: the range behaves as plain memory of the guest block.
RTC::RTC(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
RTC::~RTC() {}
