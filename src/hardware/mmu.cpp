#include "hardware/mmu.h"

// No register model yet: the range behaves as plain memory of the guest block.
MMU::MMU(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
MMU::~MMU() {}
