// The ACSI/floppy DMA and the floppy controller behind it at 0xFF8600.
#pragma once

#include "core/hardware.h"

class ACSIFDC : public BASE_IO {
  public:
    ACSIFDC(uint32_t base, uint32_t size);
    ~ACSIFDC() override;
};
