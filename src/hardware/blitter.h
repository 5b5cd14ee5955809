// The blitter at 0xFF8A00.
#pragma once

#include "core/hardware.h"

class BLITTER : public BASE_IO {
  public:
    BLITTER(uint32_t base, uint32_t size);
    ~BLITTER() override;
};
