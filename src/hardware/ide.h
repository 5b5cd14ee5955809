// The IDE interface at 0xF00000: the bus front of the channel's drive model, which holds all the state.
#pragma once

#include "core/hardware.h"

class IDE : public BASE_IO {
  public:
    IDE(uint32_t base, uint32_t size);
    ~IDE() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    uint16_t handleReadW(uint32_t address) override;
    uint32_t handleReadL(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;
    void handleWriteW(uint32_t address, uint16_t value) override;
    void handleWriteL(uint32_t address, uint32_t value) override;

  private:
    // Each configured drive's kind (and, when present, its medium flag), then the channel's set-up.
    void setup();
};
