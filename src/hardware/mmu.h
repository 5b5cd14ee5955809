// The memory-controller registers at 0xFF8000: the memory configuration byte, the monitor type and the
// bus control byte.
#pragma once

#include "core/hardware.h"

class MMU : public BASE_IO {
  public:
    MMU(uint32_t base, uint32_t size);
    ~MMU() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;

  private:
    static constexpr uint32_t MEMCONF = 1; // 0xFF8001, memory configuration
    static constexpr uint32_t MONITOR = 6; // 0xFF8006, monitor type
    static constexpr uint32_t BUSCTL = 7;  // 0xFF8007, bus control
    uint8_t memconf;
};
