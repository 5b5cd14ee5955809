/*
 * Models the chip as a selected register number plus sixteen stored bytes, passing writes to
 * registers 7, 14 and 15 on to the parallel port or the DSP.
 */
#include "hardware/yamaha.h"

#include <cstring>

#include "hardware/dsp.h"
#include "hardware/parallel.h"

YAMAHA::YAMAHA(uint32_t base, uint32_t size) : BASE_IO(base, size), parallel(new ParallelFile) {
    reset();
}

YAMAHA::~YAMAHA() {
    delete parallel;
}

void YAMAHA::reset() {
    active = 0;
    memset(reg, 0, sizeof(reg));
    parallel->reset();
}

uint8_t YAMAHA::handleRead(uint32_t address) {
    if (address - base != SELECT) return 0;
    // Register 15 reads the parallel port's data, not the byte last written.
    return active == 15 ? parallel->getData() : reg[active];
}

void YAMAHA::handleWrite(uint32_t address, uint8_t value) {
    switch (address - base) {
    case SELECT:
        // The mask keeps the index within the sixteen entries of reg.
        active = value & 0x0F;
        break;
    case DATA:
        reg[active] = value;
        if (active == 14) {
            parallel->setStrobe(value & 0x20);
            // The DSP's reset line: every write with it set resets the DSP again.
            if (value & 0x10)
                if (BASE_IO *d = getDSP()) d->reset();
        } else if (active == 15) {
            parallel->setData(value);
        } else if (active == 7) {
            parallel->setDirection(value & 0x80);
        }
        break;
    }
}
