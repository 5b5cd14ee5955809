// The VIDEL video chip at 0xFF8200, which also answers for its palette registers at 0xFF9800-0xFF9BFF,
// and VidelZoom, the VIDEL that the host screen scales.
#pragma once

#include "core/hardware.h"

class VIDEL : public BASE_IO {
  public:
    VIDEL(uint32_t base, uint32_t size);
    ~VIDEL() override;
    bool isMyHWRegister(uint32_t address) override;

    static constexpr uint32_t PALETTE_BASE = 0xFF9800;
    static constexpr uint32_t PALETTE_SIZE = 0x400;
};

class VidelZoom : public VIDEL {
  public:
    VidelZoom(uint32_t base, uint32_t size);
    ~VidelZoom() override;
};
