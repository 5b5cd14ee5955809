#include "hardware/vlkdata.h"

// No register model yet: the range behaves as plain memory of the guest block.
VLKDATA::VLKDATA(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
VLKDATA::~VLKDATA() {}
