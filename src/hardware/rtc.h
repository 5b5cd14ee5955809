// The MC146818 real-time clock and its NVRAM, reached through 0xFF8960 (index) and 0xFF8962 (data).
#pragma once

#include "core/hardware.h"

class RTC : public BASE_IO {
  public:
    RTC(uint32_t base, uint32_t size);
    ~RTC() override;
};
