#include "hardware/yamaha.h"

// No register model yet: the range behaves as plain memory of the guest block.
YAMAHA::YAMAHA(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
YAMAHA::~YAMAHA() {}
int YAMAHA::getFloppyStat() {
    return 0;
}
