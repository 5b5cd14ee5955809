// The YM2149 sound chip at 0xFF8800, used here for its port lines: port A carries the floppy side and
// drive selects, the printer strobe and the DSP reset line, port B the printer data. It makes no sound.
#pragma once

#include "core/hardware.h"

class Parallel;

class YAMAHA : public BASE_IO {
  public:
    YAMAHA(uint32_t base, uint32_t size);
    ~YAMAHA() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;

    // Bits 2-0 of port A as the guest wrote them: side select and the two drive selects.
    int getFloppyStat() const { return reg[14] & 7; }
    Parallel *getParallel() const { return parallel; }

  private:
    static constexpr uint32_t SELECT = 0; // 0xFF8800, register select / read
    static constexpr uint32_t DATA = 2;   // 0xFF8802, register write
    int active = 0;                       // the selected register
    uint8_t reg[16];
    Parallel *parallel;
};
