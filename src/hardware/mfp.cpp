#include "hardware/mfp.h"

#include <cstring>

#include "cpu/newcpu.h"

MFP::MFP(uint32_t base, uint32_t size) : BASE_IO(base, size) {
    reset();
}
MFP::~MFP() {}

void MFP::reset() {
    std::memset(reg, 0, sizeof(reg));
}

uint8_t MFP::handleRead(uint32_t address) {
    const uint32_t off = address - base;
    return off < sizeof(reg) ? reg[off] : 0;
}

void MFP::handleWrite(uint32_t address, uint8_t value) {
    const uint32_t off = address - base;
    if (off < sizeof(reg)) reg[off] = value;
}

unsigned MFP::timerC_ms_ticks() {
    // Prescaler outputs of the 2.4576 MHz clock for control values 1-7; other values count as 64.
    static const unsigned prescaled[8] = {38400, 614400, 245760, 153600, 49152, 38400, 24576, 12288};
    const unsigned control = reg[TCDCR] >> 4;
    const unsigned clock = control < 8 ? prescaled[control] : 38400;
    const unsigned divisor = reg[TCDR] ? reg[TCDR] : 192;
    return 1000 / (clock / divisor);
}

// The interrupt registers are not modelled yet: no channel ever becomes pending, so an acknowledge finds
// nothing and withdraws the request.
void MFP::IRQ(int channel, int count) {}
void MFP::setGPIPbit(int mask, int value) {}

int MFP::doInterrupt() {
    TriggerMFP(false);
    return 0;
}
