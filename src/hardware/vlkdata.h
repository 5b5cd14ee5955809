// The machine's own identification and mouse-data registers at 0xF90000.
#pragma once

#include "core/hardware.h"

class VLKDATA : public BASE_IO {
  public:
    VLKDATA(uint32_t base, uint32_t size);
    ~VLKDATA() override;
};
