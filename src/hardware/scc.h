// The Z8530 SCC at 0xFF8C81 with the host serial line behind it; its interrupts use their own vectors at
// level 5.
#pragma once

#include "core/hardware.h"

class SCC : public BASE_IO {
  public:
    SCC(uint32_t base, uint32_t size);
    ~SCC() override;

    // The tick's poll of the host serial line.
    void IRQ();
    // Level-5 acknowledge: the vector of the highest pending source, or 0.
    int doInterrupt();
};
