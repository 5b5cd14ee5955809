// The enhanced joypad ports at 0xFF9200: the guest pulls one of eight select lines low and reads back,
// active low, the group of buttons that line scans. Host joysticks reach them through the input pump.
#pragma once

#include "core/hardware.h"

class JOYPADS : public BASE_IO {
  public:
    JOYPADS(uint32_t base, uint32_t size);
    ~JOYPADS() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;

    // Host events for pad 0 (A) or 1 (B).
    void sendJoystickAxis(int pad, int axis, int value);
    void sendJoystickHat(int pad, int hat);
    void sendJoystickButton(int pad, int button, bool pressed);

    // Pad button number -> state bit.
    static const int buttons[17];

    // One select line: which pad it scans and how its state bits reach the read byte.
    struct Row {
        uint16_t select;
        int pad;
        int shift; // right shift; negative: left shift
        uint32_t mask;
    };
    static const Row multiplexer0[8]; // the fire byte, 0xFF9201
    static const Row multiplexer1[8]; // the direction and keypad byte, 0xFF9202

  private:
    static constexpr uint32_t FIRE = 1;      // 0xFF9201
    static constexpr uint32_t SELECT_HI = 2; // 0xFF9202 (read: directions and keypad)
    static constexpr uint32_t SELECT_LO = 3; // 0xFF9203
    static constexpr uint32_t UP = 1u << 8, DOWN = 1u << 9, LEFT = 1u << 10, RIGHT = 1u << 11;
    static constexpr uint32_t EXTRA = 1u << 2; // host buttons above 16

    uint8_t scan(const Row *rows) const;
    void set(int pad, uint32_t bits, bool on);

    int map[2][17]; // host button -> pad button
    uint16_t select;
    uint32_t state[2];
};
