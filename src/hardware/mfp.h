// The MC68901 MFP at 0xFFFA00: the level-6 interrupt hub of the chips (GPIP lines, enable, pending,
// in-service and mask registers, vector register) and the four timers, of which Timer C paces the tick.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/hardware.h"

// One timer's registers. Timers hold their values only: the MFP never counts them in time.
class MFP_Timer {
  public:
    explicit MFP_Timer(char name) : name(name) {}

    bool isRunning() const { return control != 0; }
    void setControl(uint8_t v) { control = v & 0x0F; }
    uint8_t getControl() const { return control; }
    void setData(uint8_t v) {
        start_data = v;
        if (!isRunning()) current_data = v;
    }
    void resetCounter() {
        if (isRunning()) current_data = start_data;
    }
    // A running timer reads one less at each read and stops at 2.
    uint8_t getData() {
        if (isRunning() && current_data >= 3) current_data--;
        return current_data;
    }
    int compute_timer_freq() const;
    void reset() { control = start_data = current_data = 0; }

    uint8_t control = 0;      // low four bits of the control register; 0 = stopped
    uint8_t start_data = 0;   // the value last written to the data register
    uint8_t current_data = 0; // what data reads return
    char name;
};

class MFP : public BASE_IO {
  public:
    MFP(uint32_t base, uint32_t size);
    ~MFP() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;

    // Whole host milliseconds of one Timer C period; 0 when Timer C runs faster than 1 kHz.
    unsigned timerC_ms_ticks();
    // Raises interrupt channel `channel`; for Timer C (5) `count` periods have elapsed.
    void IRQ(int channel, int count);
    // Drives the GPIP lines in `mask` to the levels in `value`.
    void setGPIPbit(int mask, int value);
    // Level-6 acknowledge: the vector to take, or 0 (the request is then withdrawn).
    int doInterrupt();

  private:
    // All below is guarded by `lock`: the sound DMA raises channels from the audio thread. Every public
    // entry point takes it; the helpers expect it held.
    void raise_channel(int channel);
    void set_active_edge(uint8_t value);
    void update_request(); // raise or withdraw the request by IPR AND IMR
    MFP_Timer &timer_at(uint32_t data_offset);

    std::mutex lock;
    uint8_t gpip_lines;                       // levels the devices drive onto the lines
    uint8_t gpip_data;                        // 0xFFFA01, GPIP as the guest reads it
    uint8_t aer;                              // 0xFFFA03, active edge (set = rising)
    uint8_t ddr;                              // 0xFFFA05, data direction (set = output)
    uint16_t ier;                             // 0xFFFA07/09, interrupt enable A:B
    uint16_t ipr;                             // 0xFFFA0B/0D, interrupt pending A:B
    uint16_t isr;                             // 0xFFFA0F/11, interrupt in service A:B
    uint16_t imr;                             // 0xFFFA13/15, interrupt mask A:B
    MFP_Timer A{'A'}, B{'B'}, C{'C'}, D{'D'}; // 0xFFFA19-0xFFFA25
    int32_t timerC_backlog;                   // Timer C periods raised but not yet acknowledged
    uint8_t vr; // 0xFFFA17, vector base in bits 7-4, bit 3 software end of interrupt
};
