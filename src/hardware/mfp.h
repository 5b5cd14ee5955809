// The MC68901 MFP at 0xFFFA00: the level-6 interrupt hub of the chips and the Timer C that paces the tick.
#pragma once

#include "core/hardware.h"

class MFP : public BASE_IO {
  public:
    MFP(uint32_t base, uint32_t size);
    ~MFP() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;

    // Whole host milliseconds of one Timer C period; 0 when Timer C runs faster than 1 kHz.
    unsigned timerC_ms_ticks();
    // Raises interrupt channel `channel`; for Timer C (5) `count` periods have elapsed.
    void IRQ(int channel, int count);
    // Drives the GPIP lines in `mask` to the levels in `value`.
    void setGPIPbit(int mask, int value);
    // Level-6 acknowledge: the vector to take, or 0.
    int doInterrupt();

  private:
    static constexpr uint32_t TCDCR = 0x1D; // 0xFFFA1D, Timer C control in bits 6-4
    static constexpr uint32_t TCDR = 0x23;  // 0xFFFA23, Timer C data
    uint8_t reg[0x30];                      // the registers as last written, by offset
};
