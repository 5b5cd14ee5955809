// The YM2149 sound chip at 0xFF8800, used here for its port lines (floppy select, printer strobe).
#pragma once

#include "core/hardware.h"

class YAMAHA : public BASE_IO {
  public:
    YAMAHA(uint32_t base, uint32_t size);
    ~YAMAHA() override;
    // Port A bits 2-0: side select and the two drive selects, as the guest wrote them.
    int getFloppyStat();
};
