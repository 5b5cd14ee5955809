#include "hardware/mfp.h"

#include "core/ndebug.h"
#include "cpu/newcpu.h"
#include "hardware/parallel.h"
#include "hardware/yamaha.h"

// The interrupt channel of each GPIP line.
static const int map_gpip_to_ier[8] = {0, 1, 2, 3, 6, 7, 14, 15};

constexpr int TIMER_C_CHANNEL = 5;
constexpr uint16_t TIMER_C_BIT = 1 << TIMER_C_CHANNEL;
constexpr uint8_t VR_S = 0x08; // software end of interrupt

int MFP_Timer::compute_timer_freq() const {
    // The 2,457,600 Hz clock through the prescalers /4, /10, /16, /50, /64, /100 and /200.
    static const int prescaled[8] = {38400, 614400, 245760, 153600, 49152, 38400, 24576, 12288};
    const int clock = control < 8 ? prescaled[control] : 38400;
    return clock / (start_data ? start_data : 192);
}

MFP::MFP(uint32_t base, uint32_t size) : BASE_IO(base, size) {
    reset();
}
MFP::~MFP() {}

void MFP::reset() {
    std::lock_guard<std::mutex> g(lock);
    gpip_lines = gpip_data = 0xFF;
    aer = ddr = 0;
    ier = ipr = isr = imr = 0;
    A.reset();
    B.reset();
    C.reset();
    D.reset();
    timerC_backlog = 0;
    vr = 0;
}

void MFP::update_request() {
    TriggerMFP((ipr & imr) != 0);
}

void MFP::raise_channel(int channel) {
    const uint16_t bit = (uint16_t)(1 << channel);
    if (!(ier & bit) || (ipr & bit)) return;
    ipr |= bit;
    if (!(imr & bit)) return;
    // A channel of higher priority is in service: a later ISR write raises the request.
    if (isr > bit) {
        ndebug::pdbprintf("irq_inservice has higher priority");
        return;
    }
    TriggerMFP(true);
}

void MFP::set_active_edge(uint8_t value) {
    for (int n = 0; n < 8; n++) {
        const uint8_t bit = (uint8_t)(1 << n);
        if (((aer ^ value) & bit) && !(ddr & bit) && ((gpip_lines ^ aer) & bit))
            raise_channel(map_gpip_to_ier[n]);
    }
    aer = value;
}

// `reg` with its A byte (channels 8-15, bits 15-8) or its B byte (channels 0-7) replaced by `value`.
static uint16_t with_half(uint16_t reg, bool a, uint8_t value) {
    return a ? (uint16_t)((reg & 0x00FF) | (value << 8)) : (uint16_t)((reg & 0xFF00) | value);
}

// The timer of a data register, TADR (0x1F) to TDDR (0x25).
MFP_Timer &MFP::timer_at(uint32_t data_offset) {
    MFP_Timer *const timers[4] = {&A, &B, &C, &D};
    return *timers[(data_offset - 0x1F) >> 1];
}

uint8_t MFP::handleRead(uint32_t address) {
    const uint32_t off = address - base;
    if (off == 0x01) {
        // The printer port's busy level in bit 0, read before the lock is taken.
        const YAMAHA *ym = getYAMAHA();
        const uint8_t printer_busy = ym ? (ym->getParallel()->getBusy() & 1) : 0;
        std::lock_guard<std::mutex> g(lock);
        // Line 5 (floppy and hard disk) always reads active.
        return (uint8_t)((gpip_data & ~0x21) | printer_busy);
    }
    std::lock_guard<std::mutex> g(lock);
    switch (off) {
    case 0x03:
        return aer;
    case 0x05:
        return ddr;
    case 0x07:
        return (uint8_t)(ier >> 8);
    case 0x09:
        return (uint8_t)ier;
    case 0x0B:
        return 0x20;
    case 0x0D:
        return (uint8_t)ipr;
    case 0x0F:
        return (uint8_t)(isr >> 8);
    case 0x11:
        return (uint8_t)isr;
    case 0x13:
        return (uint8_t)(imr >> 8);
    case 0x15:
        return (uint8_t)imr;
    case 0x17:
        return vr;
    case 0x19:
        return A.getControl();
    case 0x1B:
        return B.getControl();
    case 0x1D:
        return (uint8_t)((C.getControl() << 4) | D.getControl());
    case 0x1F:
    case 0x21:
    case 0x23:
    case 0x25:
        return timer_at(off).getData();
    case 0x2D:
        return 0x80; // transmit buffer empty
    default:
        return 0;
    }
}

void MFP::handleWrite(uint32_t address, uint8_t value) {
    const uint32_t off = address - base;
    std::lock_guard<std::mutex> g(lock);
    switch (off) {
    case 0x01:
        gpip_data = (uint8_t)((gpip_data & ~ddr) | (value & ddr));
        break;
    case 0x03:
        set_active_edge(value);
        break;
    case 0x05:
        ddr = value;
        gpip_data = (uint8_t)((gpip_data & ddr) | (gpip_lines & ~ddr));
        break;
    case 0x07:
    case 0x09:
        ier = with_half(ier, off == 0x07, value);
        ipr &= ier;
        // The cancelled Timer C periods go with the pending bit.
        if (!(ipr & TIMER_C_BIT)) timerC_backlog = 0;
        break;
    case 0x0B:
    case 0x0D:
        ipr &= with_half(0xFFFF, off == 0x0B, value); // 0 bits clear, 1 bits keep
        if (!(ipr & TIMER_C_BIT)) timerC_backlog = 0;
        if (!(ipr & imr)) TriggerMFP(false);
        break;
    case 0x0F:
    case 0x11:
        isr &= with_half(0xFFFF, off == 0x0F, value);
        if (ipr & imr) TriggerMFP(true);
        break;
    case 0x13:
    case 0x15:
        imr = with_half(imr, off == 0x13, value);
        update_request();
        break;
    case 0x17:
        vr = value;
        if (!(vr & VR_S)) {
            isr = 0;
            update_request();
        }
        break;
    case 0x19:
        A.setControl(value);
        break;
    case 0x1B:
        B.setControl(value);
        break;
    case 0x1D:
        C.setControl(value >> 4);
        D.setControl(value & 0x0F);
        break;
    case 0x1F:
    case 0x21:
    case 0x23:
    case 0x25:
        timer_at(off).setData(value);
        break;
    default:
        break;
    }
}

unsigned MFP::timerC_ms_ticks() {
    std::lock_guard<std::mutex> g(lock);
    return (unsigned)(1000 / C.compute_timer_freq());
}

void MFP::IRQ(int channel, int count) {
    if (channel < 0 || channel > 15) return;
    std::lock_guard<std::mutex> g(lock);
    const uint16_t bit = (uint16_t)(1 << channel);
    if (channel == TIMER_C_CHANNEL) {
        C.resetCounter(); // the data register reloads at every tick
        if (ier & bit) timerC_backlog += count;
    }
    raise_channel(channel);
}

void MFP::setGPIPbit(int mask, int value) {
    std::lock_guard<std::mutex> g(lock);
    gpip_lines = (uint8_t)((gpip_lines & ~mask) | (mask & value));
    const uint8_t old = gpip_data;
    gpip_data = (uint8_t)(((~mask | ddr) & old) | (~ddr & mask & value));
    const uint8_t changed = old ^ gpip_data;
    for (int n = 0; n < 8; n++) {
        const uint8_t bit = (uint8_t)(1 << n);
        if (!(changed & bit)) continue;
        const bool rose = gpip_data & bit;
        if ((aer & bit) ? rose : !rose) raise_channel(map_gpip_to_ier[n]);
    }
}

// Every path that delivers nothing withdraws the request here, under the lock, so a channel that another
// thread raises right after keeps its request.
int MFP::doInterrupt() {
    std::lock_guard<std::mutex> g(lock);
    const uint16_t active = ipr & imr;
    if (!active) {
        ndebug::pdbprintf("mfp_do_interrupt called with no pending interrupt\n");
        TriggerMFP(false);
        return 0;
    }
    const int c = 31 - __builtin_clz(active);
    const uint16_t bit = (uint16_t)(1 << c);
    if (isr >= bit) {
        TriggerMFP(false);
        return 0;
    }
    const int vector = (vr & 0xF0) | c;
    if (c == TIMER_C_CHANNEL && --timerC_backlog > 0) {
        // More elapsed periods: the channel stays pending.
    } else {
        ipr &= (uint16_t)~bit;
        TriggerMFP(false);
    }
    if (vr & VR_S)
        isr |= bit;
    else if (ipr & imr)
        TriggerMFP(true);
    return vector;
}
