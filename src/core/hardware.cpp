// The I/O bus: BASE_IO's default operations, the device table with the register map it is built from,
// and the six access entry points.
#include "core/hardware.h"

#include "cpu/memory.h"
#include "hardware/acsifdc.h"
#include "hardware/audiodma.h"
#include "hardware/blitter.h"
#include "hardware/crossbar.h"
#include "hardware/dsp.h"
#include "hardware/ide.h"
#include "hardware/ikbd.h"
#include "hardware/joypads.h"
#include "hardware/mfp.h"
#include "hardware/midi.h"
#include "hardware/mmu.h"
#include "hardware/rtc.h"
#include "hardware/scc.h"
#include "hardware/videl.h"
#include "hardware/vlkdata.h"
#include "hardware/yamaha.h"

BASE_IO *vlkhw[VLKHW_COUNT];

MFP *mfp;
MMU *mmu;
IKBD *ikbd;
MidiFile *midi;
ACSIFDC *fdc;
RTC *rtc;
IDE *ide;
DSP *dsp;
BLITTER *blitter;
VidelZoom *videl;
YAMAHA *yamaha;
VLKDATA *vlkdata;
AUDIODMA *audiodma;
CROSSBAR *crossbar;
SCC *scc;
JOYPADS *joypads;

uint8_t BASE_IO::handleRead(uint32_t address) {
    return MEMBaseDiff[address];
}
uint16_t BASE_IO::handleReadW(uint32_t address) {
    return (uint16_t)((handleRead(address) << 8) | handleRead(address + 1));
}
uint32_t BASE_IO::handleReadL(uint32_t address) {
    return ((uint32_t)handleReadW(address) << 16) | handleReadW(address + 2);
}
void BASE_IO::handleWrite(uint32_t address, uint8_t value) {
    MEMBaseDiff[address] = value;
}
void BASE_IO::handleWriteW(uint32_t address, uint16_t value) {
    handleWrite(address, value >> 8);
    handleWrite(address + 1, value & 0xFF);
}
void BASE_IO::handleWriteL(uint32_t address, uint32_t value) {
    handleWriteW(address, value >> 16);
    handleWriteW(address + 2, value & 0xFFFF);
}

template <class T> static BASE_IO *make(uint32_t base, uint32_t size) {
    return new T(base, size);
}
template <class T, T **G> static void assign(BASE_IO *device) {
    *G = static_cast<T *>(device);
}

// The register map. Only the video chip claims more than its row (its palette at 0xFF9800-0xFF9BFF);
// row 15 is 128 KB of plain memory without a device model.
// clang-format off
const DeviceRow vlkhw_map[VLKHW_COUNT] = {
    // name        base      size     create           global
    {"MFP",        0xFFFA00, 0x30,    make<MFP>,         assign<MFP, &mfp>},
    {"MMU",        0xFF8000, 0x8,     make<MMU>,         assign<MMU, &mmu>},
    {"IKBD",       0xFFFC00, 0x4,     make<IKBD>,        assign<IKBD, &ikbd>},
    {"MIDI",       0xFFFC04, 0x4,     make<MidiFile>,    assign<MidiFile, &midi>},
    {"ACSIFDC",    0xFF8600, 0x10,    make<ACSIFDC>,     assign<ACSIFDC, &fdc>},
    {"RTC",        0xFF8960, 0x4,     make<RTC>,         assign<RTC, &rtc>},
    {"IDE",        0xF00000, 0x3A,    make<IDE>,         assign<IDE, &ide>},
    {"DSP",        0xFFA200, 0x8,     make<DSP>,         assign<DSP, &dsp>},
    {"BLITTER",    0xFF8A00, 0x3E,    make<BLITTER>,     assign<BLITTER, &blitter>},
    {"VIDEL",      0xFF8200, 0xC4,    make<VidelZoom>,   assign<VidelZoom, &videl>},
    {"YAMAHA",     0xFF8800, 0x4,     make<YAMAHA>,      assign<YAMAHA, &yamaha>},
    {"VLKDATA",    0xF90000, 0x12,    make<VLKDATA>,     assign<VLKDATA, &vlkdata>},
    {"AUDIODMA",   0xFF8900, 0x22,    make<AUDIODMA>,    assign<AUDIODMA, &audiodma>},
    {"CROSSBAR",   0xFF8930, 0x14,    make<CROSSBAR>,    assign<CROSSBAR, &crossbar>},
    {"SCC",        0xFF8C81, 0x8,     make<SCC>,         assign<SCC, &scc>},
    {"memory",     0xFA0000, 0x20000, make<BASE_IO>,     nullptr},
    {"JOYPADS",    0xFF9200, 0x24,    make<JOYPADS>,     assign<JOYPADS, &joypads>},
};
// clang-format on

// The joypads come before the SCC, which opens the serial line last.
const int vlkhw_build_order[VLKHW_COUNT] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 14, 15};

void HWInit(const DeviceRow *map, const int *build_order) {
    for (int i = 0; i < VLKHW_COUNT; i++) {
        const int index = build_order[i];
        const DeviceRow &row = map[index];
        vlkhw[index] = row.create(row.base, row.size);
        if (row.set_global) row.set_global(vlkhw[index]);
    }
}

void HWInit() {
    HWInit(vlkhw_map, vlkhw_build_order);
}

void HWExit() {
    // The sound DMA's callback raises MFP interrupts from the audio thread: it stops before any device goes.
    if (audiodma) audiodma->stopCallback();
    for (int i = 0; i < VLKHW_COUNT; i++) {
        delete vlkhw[i];
        vlkhw[i] = nullptr;
    }
    for (const DeviceRow &row : vlkhw_map)
        if (row.set_global) row.set_global(nullptr);
}

void HWReset() {
    for (BASE_IO *d : vlkhw)
        if (d) d->reset();
}

BASE_IO *getModule(uint32_t address) {
    for (BASE_IO *d : vlkhw)
        if (d && d->isMyHWRegister(address)) return d;
    return nullptr;
}

// The bus knows only the address; the access path that called it records size, direction and function
// code in the SSW.
[[noreturn]] static void bus_error(uint32_t address) {
    regs.mmu_fault_addr = address;
    throw m68k_exception(2);
}

uint8_t HWget_b(uint32_t a) {
    if (BASE_IO *d = getModule(a)) return d->handleRead(a);
    bus_error(a);
}
uint16_t HWget_w(uint32_t a) {
    if (BASE_IO *d = getModule(a)) return d->handleReadW(a);
    bus_error(a);
}
uint32_t HWget_l(uint32_t a) {
    if (BASE_IO *d = getModule(a)) return d->handleReadL(a);
    bus_error(a);
}
void HWput_b(uint32_t a, uint8_t v) {
    if (BASE_IO *d = getModule(a)) return d->handleWrite(a, v);
    bus_error(a);
}
void HWput_w(uint32_t a, uint16_t v) {
    if (BASE_IO *d = getModule(a)) return d->handleWriteW(a, v);
    bus_error(a);
}
void HWput_l(uint32_t a, uint32_t v) {
    if (BASE_IO *d = getModule(a)) return d->handleWriteL(a, v);
    bus_error(a);
}

MFP *getMFP() {
    return mfp;
}
IKBD *getIKBD() {
    return ikbd;
}
MidiFile *getMIDI() {
    return midi;
}
ACSIFDC *getFDC() {
    return fdc;
}
IDE *getIDE() {
    return ide;
}
DSP *getDSP() {
    return dsp;
}
VidelZoom *getVIDEL() {
    return videl;
}
YAMAHA *getYAMAHA() {
    return yamaha;
}
VLKDATA *getVLKDATA() {
    return vlkdata;
}
AUDIODMA *getAUDIODMA() {
    return audiodma;
}
CROSSBAR *getCROSSBAR() {
    return crossbar;
}
SCC *getSCC() {
    return scc;
}
JOYPADS *getJOYPADS() {
    return joypads;
}
