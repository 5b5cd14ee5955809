#include "hardware/ikbd.h"

// No register model yet: the range behaves as plain memory of the guest block.
IKBD::IKBD(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
IKBD::~IKBD() {}
