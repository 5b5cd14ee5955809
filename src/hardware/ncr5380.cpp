/*
 * Register 4 always reads 0x20 and register 1 always 0x40; writes only store the command byte.
 */
#include "hardware/ncr5380.h"

NCR5380 ncr5380;

void NCR5380::reset() {
    last_read = command = unused = 0;
}

uint8_t NCR5380::read(int reg) {
    switch (reg) {
    case 4:
        return last_read = 0x20;
    case 1:
        return 0x40;
    default:
        return 0;
    }
}

void NCR5380::write(int reg, uint8_t value) {
    if (reg == 1) command = value;
}
