// The Z8530 SCC at 0xFF8C81 with the host serial line behind channel B; its interrupts use their own
// vectors at level 5. Channel A has registers but no line.
#pragma once

#include "core/hardware.h"

class Serial;

class SCC : public BASE_IO {
  public:
    SCC(uint32_t base, uint32_t size);
    ~SCC() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;

    // The tick's poll of the host serial line.
    void IRQ();
    // Level-5 acknowledge: the vector of the highest pending source, or 0.
    int doInterrupt();

    // Replaces the host port (the SCC owns it).
    void setSerial(Serial *port);
    Serial *getSerial() const { return serial; }

  private:
    static constexpr uint32_t A_CTRL = 0; // 0xFF8C81
    static constexpr uint32_t A_DATA = 2; // 0xFF8C83
    static constexpr uint32_t B_CTRL = 4; // 0xFF8C85
    static constexpr uint32_t B_DATA = 6; // 0xFF8C87
    enum { A = 0, B = 1 };
    // Pending and enabled bits in RR3 order.
    static constexpr uint8_t B_EXT = 0x01, B_TX = 0x02, B_RX = 0x04, A_EXT = 0x08, A_TX = 0x10, A_RX = 0x20;

    uint8_t control_read(int ch);
    void control_write(int ch, uint8_t value);
    void command(int ch, uint8_t value);
    void channel_reset(int ch);
    void update_request();
    uint8_t modified_vector(bool status_high) const;
    int wr9() const { return reg[A][9]; }

    int pointer = 0;
    int reg[2][16]; // WRn as written, RR0 and RR8; WR2 and WR9 live in channel A's
    uint8_t pending = 0;
    uint8_t enabled = 0;
    int received = 0; // bytes waiting at the last status poll
    Serial *serial;
};
