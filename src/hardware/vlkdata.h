// The machine's own identification block at 0xF90000: the magic "_VLK", the FastRAM size, and the pointer
// position that the guest's mouse driver reports so the host pointer can leave and enter the window.
#pragma once

#include "core/hardware.h"

class VLKDATA : public BASE_IO {
  public:
    VLKDATA(uint32_t base, uint32_t size);
    ~VLKDATA() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;

    // For the input pump.
    bool isDriverActive() const { return driver_active; }
    void setDriverActive(bool active) { driver_active = active; }
    int getMouseX() const { return mouse_x; }
    int getMouseY() const { return mouse_y; }
    void setMouseX(int x) { mouse_x = x; }
    void setMouseY(int y) { mouse_y = y; }

  private:
    static constexpr uint32_t MAGIC = 0;    // 0xF90000-0xF90003, "_VLK"
    static constexpr uint32_t FASTRAM = 6;  // 0xF90006-0xF90009, FastRAM bytes, big-endian
    static constexpr uint32_t MOUSE_X = 14; // 0xF9000E-0xF9000F
    static constexpr uint32_t MOUSE_Y = 16; // 0xF90010-0xF90011

    bool driver_active;
    int mouse_x, mouse_y; // -1 until the driver writes them
};
