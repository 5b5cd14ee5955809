// The sound crossbar at 0xFF8930.
#pragma once

#include "core/hardware.h"

class CROSSBAR : public BASE_IO {
  public:
    CROSSBAR(uint32_t base, uint32_t size);
    ~CROSSBAR() override;
};
