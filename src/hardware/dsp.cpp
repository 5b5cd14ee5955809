// The DSP host port as a bus device; the chip itself lives in src/dsp/.
#include "hardware/dsp.h"

// No DSP thread until the first reset: Falcon software resets the DSP before its bootstrap.
DSP::DSP(uint32_t base, uint32_t size) : BASE_IO(base, size) {
    dsp_core_init(&state, 1);
}

DSP::~DSP() {
    dsp_core_shutdown(&state);
}

void DSP::reset() {
    dsp_core_reset(&state);
}

uint8_t DSP::handleRead(uint32_t address) {
    return dsp_core_read_host(&state, (int)(address - base));
}

void DSP::handleWrite(uint32_t address, uint8_t value) {
    dsp_core_write_host(&state, (int)(address - base), value);
}
