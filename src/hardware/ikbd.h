// The keyboard ACIA at 0xFFFC00 with the keyboard processor behind it.
#pragma once

#include "core/hardware.h"

class IKBD : public BASE_IO {
  public:
    IKBD(uint32_t base, uint32_t size);
    ~IKBD() override;
};
