// The MC146818 real-time clock at 0xFF8960: an address register (0xFF8961) and a data register
// (0xFF8963) over the 64-byte NVRAM image. The clock registers always show the host's clock; the user
// bytes 14-61 are kept in the file "nvram" of the configuration folder between runs.
#pragma once

#include "core/hardware.h"

// The process-wide image: 0-13 clock registers, 14-61 user RAM, 62 inverted checksum, 63 checksum.
constexpr int NVRAM_SIZE = 64;
extern uint8_t nvram[NVRAM_SIZE];
// The image before any file is read.
extern const uint8_t nvram_builtin[NVRAM_SIZE];

class RTC : public BASE_IO {
  public:
    RTC(uint32_t base, uint32_t size);
    ~RTC() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;

    // The user bytes 14-61 as the file holds them.
    static constexpr int FILE_FIRST = 14;
    static constexpr int FILE_BYTES = 48;

  private:
    static constexpr uint32_t ADDRESS = 1; // 0xFF8961
    static constexpr uint32_t DATA = 3;    // 0xFF8963
    static constexpr int VIDEO_MODE = 29;  // low byte of TOS's video mode word: bit 4 VGA, bits 2-0 depth
    static constexpr int LANGUAGE = 20, KEYBOARD = 21;
    static constexpr int CHECKSUM = 63, CHECKSUM_NOT = 62;

    void load();
    void save();
    uint8_t clock_register(int address);

    uint8_t index = 0;      // the address register
    uint8_t register_a = 0; // the update-in-progress bit, toggled on every read of register A
    char path[512];
};
