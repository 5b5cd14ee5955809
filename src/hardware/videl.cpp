#include "hardware/videl.h"

VIDEL::VIDEL(uint32_t base, uint32_t size) : BASE_IO(base, size) {
    reset();
}
VIDEL::~VIDEL() {}

bool VIDEL::isMyHWRegister(uint32_t address) {
    return address - PALETTE_BASE < PALETTE_SIZE || BASE_IO::isMyHWRegister(address);
}

VidelZoom::VidelZoom(uint32_t base, uint32_t size) : VIDEL(base, size) {}
VidelZoom::~VidelZoom() {}
