// The sound DMA at 0xFF8900.
#pragma once

#include "core/hardware.h"

class AUDIODMA : public BASE_IO {
  public:
    AUDIODMA(uint32_t base, uint32_t size);
    ~AUDIODMA() override;
};
