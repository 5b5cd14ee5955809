// The YM2149 sound chip at 0xFF8800, used here for its port lines (floppy select, printer strobe).
#pragma once

#include "core/hardware.h"

class YAMAHA : public BASE_IO {
  public:
    YAMAHA(uint32_t base, uint32_t size);
    ~YAMAHA() override;
};
