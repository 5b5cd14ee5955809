#include "hardware/crossbar.h"

// No register model yet: the range behaves as plain memory of the guest block.
CROSSBAR::CROSSBAR(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
CROSSBAR::~CROSSBAR() {}
