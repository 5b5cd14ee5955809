#include "hardware/mmu.h"

#include "core/parameters.h"

MMU::MMU(uint32_t base, uint32_t size) : BASE_IO(base, size) {
    reset();
}

MMU::~MMU() {}

void MMU::reset() {
    memconf = 0;
}

uint8_t MMU::handleRead(uint32_t address) {
    switch (address - base) {
    case MEMCONF:
        return memconf;
    case MONITOR:
        // A TV only when VidelMonitor says 1; everything else, the unset value too, is VGA.
        return bx_options.video.videl_monitor == 1 ? 0xE6 : 0xA6;
    case BUSCTL:
        return 0x61;
    default:
        return 0;
    }
}

void MMU::handleWrite(uint32_t address, uint8_t value) {
    if (address - base == MEMCONF) memconf = value;
}
