#include "hardware/blitter.h"

// No register model yet: the range behaves as plain memory of the guest block.
BLITTER::BLITTER(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
BLITTER::~BLITTER() {}
