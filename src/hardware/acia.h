// The MC6850 ACIA, the bus device of the keyboard and MIDI ports: status and control at offset 0, data at
// offset 2, with the four register operations that the chip behind each port overrides.
#pragma once

#include <cstdint>

#include "core/hardware.h"

class ACIA : public BASE_IO {
  public:
    ACIA(uint32_t base, uint32_t size);
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;

    virtual uint8_t ReadStatus();
    virtual void WriteControl(uint8_t value);
    virtual uint8_t ReadData();
    virtual void WriteData(uint8_t value);

    static constexpr uint8_t RDRF = 0x01; // receive data full
    static constexpr uint8_t TDRE = 0x02; // transmit data empty, never cleared
    static constexpr uint8_t IRQ = 0x80;

  protected:
    uint8_t status = TDRE; // +0 read
    uint8_t control = 0;   // +0 write, bit 7 receive interrupt enable
    uint8_t rx_data = 0;   // +2 read, the byte the last data read returned
    uint8_t tx_data = 0;   // +2 write, the last byte written
};
