// The memory-controller registers at 0xFF8000 (memory configuration).
#pragma once

#include "core/hardware.h"

class MMU : public BASE_IO {
  public:
    MMU(uint32_t base, uint32_t size);
    ~MMU() override;
};
