// The enhanced joypad ports at 0xFF9200.
#pragma once

#include "core/hardware.h"

class JOYPADS : public BASE_IO {
  public:
    JOYPADS(uint32_t base, uint32_t size);
    ~JOYPADS() override;
};
