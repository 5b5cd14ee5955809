#include "hardware/ide.h"

// No register model yet: the range behaves as plain memory of the guest block.
IDE::IDE(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
IDE::~IDE() {}
