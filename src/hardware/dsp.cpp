#include "hardware/dsp.h"

// No register model yet: the range behaves as plain memory of the guest block.
DSP::DSP(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
DSP::~DSP() {}
