#include "hardware/acsifdc.h"

// No register model yet: the range behaves as plain memory of the guest block.
ACSIFDC::ACSIFDC(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
ACSIFDC::~ACSIFDC() {}
