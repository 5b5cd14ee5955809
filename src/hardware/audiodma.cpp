#include "hardware/audiodma.h"

// No register model yet: the range behaves as plain memory of the guest block.
AUDIODMA::AUDIODMA(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
AUDIODMA::~AUDIODMA() {}
