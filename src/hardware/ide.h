// The IDE interface at 0xF00000 with its ATA and ATAPI drives.
#pragma once

#include "core/hardware.h"

class IDE : public BASE_IO {
  public:
    IDE(uint32_t base, uint32_t size);
    ~IDE() override;
};
