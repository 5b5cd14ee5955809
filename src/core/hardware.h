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
    // Defaults: plain memory of the guest block, words and longs composed high byte first.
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

// One row of the I/O register map: where a device sits and how it is built.
struct DeviceRow {
    const char *name;
    uint32_t base;
    uint32_t size;
    BASE_IO *(*create)(uint32_t base, uint32_t size);
    void (*set_global)(BASE_IO *device); // stores the device in its own global; null when it has none
};
extern const DeviceRow vlkhw_map[VLKHW_COUNT];
// The order in which HWInit builds the rows (host side effects happen in this order).
extern const int vlkhw_build_order[VLKHW_COUNT];

// An access is handed whole to the first device that claims its start address; an address that no
// device claims is a bus error (fault address recorded, m68k_exception(2) thrown).
uint8_t HWget_b(uint32_t address);
uint16_t HWget_w(uint32_t address);
uint32_t HWget_l(uint32_t address);
void HWput_b(uint32_t address, uint8_t value);
void HWput_w(uint32_t address, uint16_t value);
void HWput_l(uint32_t address, uint32_t value);

void HWInit();
// Builds the table from another map (tests use fake devices).
void HWInit(const DeviceRow *map, const int *build_order);
void HWExit();
void HWReset();
BASE_IO *getModule(uint32_t address);

class MFP;
class MMU;
class IKBD;
class MidiFile;
class ACSIFDC;
class RTC;
class IDE;
class DSP;
class BLITTER;
class VidelZoom;
class YAMAHA;
class VLKDATA;
class AUDIODMA;
class CROSSBAR;
class SCC;
class JOYPADS;

// Valid from HWInit to HWExit; null outside.
MFP *getMFP();
IKBD *getIKBD();
MidiFile *getMIDI();
ACSIFDC *getFDC();
IDE *getIDE();
DSP *getDSP();
VidelZoom *getVIDEL();
YAMAHA *getYAMAHA();
VLKDATA *getVLKDATA();
AUDIODMA *getAUDIODMA();
CROSSBAR *getCROSSBAR();
SCC *getSCC();
JOYPADS *getJOYPADS();

// The devices' own globals (the same objects as the table's).
extern MFP *mfp;
extern MMU *mmu;
extern IKBD *ikbd;
extern MidiFile *midi;
extern ACSIFDC *fdc;
extern RTC *rtc;
extern IDE *ide;
extern DSP *dsp;
extern BLITTER *blitter;
extern VidelZoom *videl;
extern YAMAHA *yamaha;
extern VLKDATA *vlkdata;
extern AUDIODMA *audiodma;
extern CROSSBAR *crossbar;
extern SCC *scc;
extern JOYPADS *joypads;
