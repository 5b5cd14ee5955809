// The I/O bus: the device base class, the 17-entry device table and the entry points the MMU slow path,
// the physical accessors and the host-side copies call for physical addresses 0xF00000-0xFFFFFF.
#pragma once

#include <cstdint>

class BASE_IO {
  public:
    BASE_IO(uint32_t base, uint32_t size) : base(base), size(size) {}
    virtual void reset() {}
    virtual ~BASE_IO() {}
    virtual bool isMyHWRegister(uint32_t address) { return address - base < size; }
    virtual uint8_t handleRead(uint32_t address);
    virtual uint16_t handleReadW(uint32_t address);
    virtual uint32_t handleReadL(uint32_t address);
    virtual void handleWrite(uint32_t address, uint8_t value);
    virtual void handleWriteW(uint32_t address, uint16_t value);
    virtual void handleWriteL(uint32_t address, uint32_t value);

    uint32_t base;
    uint32_t size;
};

constexpr int VLKHW_COUNT = 17;
extern BASE_IO *vlkhw[VLKHW_COUNT];

uint8_t HWget_b(uint32_t address);
uint16_t HWget_w(uint32_t address);
uint32_t HWget_l(uint32_t address);
void HWput_b(uint32_t address, uint8_t value);
void HWput_w(uint32_t address, uint16_t value);
void HWput_l(uint32_t address, uint32_t value);

void HWInit();
void HWExit();
void HWReset();
BASE_IO *getModule(uint32_t address);
