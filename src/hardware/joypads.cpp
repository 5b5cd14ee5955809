#include "hardware/joypads.h"

// No register model yet: the range behaves as plain memory of the guest block.
JOYPADS::JOYPADS(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
JOYPADS::~JOYPADS() {}
