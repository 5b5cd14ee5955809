// The bus front of the DSP56001: its host port at 0xFFA200, eight byte registers.
#pragma once

#include "core/hardware.h"
#include "dsp/dsp_core.h"

class DSP : public BASE_IO {
  public:
    DSP(uint32_t base, uint32_t size);
    ~DSP() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;

    dsp_core_state state;
};
