// The bus front of the DSP56001: its host port at 0xFFA200.
#pragma once

#include "core/hardware.h"

class DSP : public BASE_IO {
  public:
    DSP(uint32_t base, uint32_t size);
    ~DSP() override;
};
