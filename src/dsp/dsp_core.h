// The DSP56001's state record, its memory map and data ROMs, the host port seen from both sides, the
// bootstrap, and the DSP thread with its park-and-wake protocol.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

enum { DSP_SPACE_X = 0, DSP_SPACE_Y = 1, DSP_SPACE_P = 2 };

// Register numbers (index of dsp_core_state::reg).
enum {
    DSP_REG_X0 = 4,
    DSP_REG_X1,
    DSP_REG_Y0,
    DSP_REG_Y1,
    DSP_REG_A0 = 8,
    DSP_REG_B0,
    DSP_REG_A2,
    DSP_REG_B2,
    DSP_REG_A1,
    DSP_REG_B1,
    DSP_REG_A,
    DSP_REG_B,
    DSP_REG_R0 = 16,
    DSP_REG_R1,
    DSP_REG_R2,
    DSP_REG_R3,
    DSP_REG_R4,
    DSP_REG_R5,
    DSP_REG_R6,
    DSP_REG_R7,
    DSP_REG_N0 = 24,
    DSP_REG_N1,
    DSP_REG_N2,
    DSP_REG_N3,
    DSP_REG_N4,
    DSP_REG_N5,
    DSP_REG_N6,
    DSP_REG_N7,
    DSP_REG_M0 = 32,
    DSP_REG_M1,
    DSP_REG_M2,
    DSP_REG_M3,
    DSP_REG_M4,
    DSP_REG_M5,
    DSP_REG_M6,
    DSP_REG_M7,
    DSP_REG_LCSAVE = 48,
    DSP_REG_SR = 57,
    DSP_REG_OMR,
    DSP_REG_SP,
    DSP_REG_SSH,
    DSP_REG_SSL,
    DSP_REG_LA,
    DSP_REG_LC,
};

// SR bits.
enum {
    DSP_SR_C = 0,
    DSP_SR_V = 1,
    DSP_SR_Z = 2,
    DSP_SR_N = 3,
    DSP_SR_U = 4,
    DSP_SR_E = 5,
    DSP_SR_L = 6,
    DSP_SR_I0 = 8,
    DSP_SR_I1 = 9,
    DSP_SR_S0 = 10,
    DSP_SR_S1 = 11,
    DSP_SR_T = 13,
    DSP_SR_LF = 15,
};

// X peripheral registers with behaviour (index into periph_regs, address - $FFC0).
enum {
    DSP_HOST_HCR = 0x28, // X:$FFE8
    DSP_HOST_HSR = 0x29, // X:$FFE9
    DSP_HOST_HRX = 0x2B, // X:$FFEB (HRX read, HTX written)
    DSP_SSI_CRB = 0x2D,  // X:$FFED
    DSP_SSI_SR = 0x2E,   // X:$FFEE
    DSP_BCR = 0x3E,      // X:$FFFE
    DSP_IPR = 0x3F,      // X:$FFFF
};
enum { DSP_HSR_HRDF = 0, DSP_HSR_HTDE = 1, DSP_HSR_HCP = 2, DSP_HSR_HF0 = 3, DSP_HSR_HF1 = 4 };
enum { DSP_HCR_HRIE = 0, DSP_HCR_HTIE = 1, DSP_HCR_HCIE = 2, DSP_HCR_HF2 = 3, DSP_HCR_HF3 = 4 };

// 68k-side registers (host_regs index = bus offset).
enum { CPU_HOST_ICR = 0, CPU_HOST_CVR = 1, CPU_HOST_ISR = 2, CPU_HOST_IVR = 3 };
enum { CPU_HOST_ISR_RXDF = 0, CPU_HOST_ISR_TXDE = 1, CPU_HOST_ISR_TRDY = 2 };

constexpr uint32_t DSP_BOOT_WORDS = 512;

// How long a 68k access to the data bytes waits at most for a running DSP program to take the word
// still waiting there, or to deliver the word the 68k reads without looking at RXDF: 2 ms of the real
// chip's time in DSP instructions, and a limit in host time for a thread the host does not run.
constexpr uint64_t DSP_HOST_WAIT_STEPS = 32000;
constexpr int DSP_HOST_WAIT_MAX_MS = 100;

// A semaphore that holds at most one pending wake-up. `idle` is set while the DSP thread is parked
// with no wake-up given since it parked: it has seen the host port as it stands.
struct DspWakeSem {
    std::mutex m;
    std::condition_variable cv;
    bool pending = false;
    std::atomic<bool> idle{false};
    void post();
    void wait();
};

struct dsp_core_state {
    std::thread exec_thread;  // none before the first reset
    DspWakeSem wake_sem;      // parks the DSP thread
    std::mutex port_mutex;    // host-port bytes and the host registers among the X peripherals
    int threaded;             // always 1
    std::atomic<int> running; // 1 once the bootstrap is in; read by the DSP thread without the lock

    uint16_t pc;
    uint32_t reg[64];
    uint16_t ssh_stack[16]; // levels 1 to 15 (entry 0 unused)
    uint16_t ssl_stack[16];

    uint32_t ext_ram[32768];
    uint32_t data_rom[2][512];
    uint32_t int_ram[3][512];
    uint32_t periph_regs[2][64];
    // HSR lives apart from periph_regs: the interrupt test and the idle loops read it without the lock
    // while the 68k side changes it.
    std::atomic<uint32_t> hsr; // X:$FFE9
    // The word waiting for the DSP (HRX) and the one waiting for the 68k (HTX) are kept apart, as are
    // the bytes the 68k reads at offsets 5-7 and those it writes there, so that words crossing in both
    // directions never overwrite each other.
    uint32_t hrx; // X:$FFEB as the DSP reads it
    uint32_t htx; // X:$FFEB as the DSP writes it
    uint8_t host_regs[8];
    uint8_t host_rx[3]; // offsets 5-7 read by the 68k (RXH, RXM, RXL)
    uint8_t host_tx[3]; // offsets 5-7 written by the 68k (TXH, TXM, TXL)
    // The 68k side has waited out its time for the DSP on the word it is writing (reading) at offsets
    // 5-7; the word's other bytes do not wait again. 68k side only.
    bool tx_wait_over;
    bool rx_wait_over;
    // Counts the words moved from the 68k's bytes to HRX and from HTX to the 68k's bytes, so that the
    // 68k side can wait for the DSP without holding port_mutex.
    std::atomic<uint32_t> words_moved;

    uint32_t rep_active;
    uint32_t swi_pending;
    uint16_t boot_count;
    uint16_t irq_state; // 0 none, 1 fast interrupt, 2 long interrupt
    uint32_t irq_vector;
    uint32_t irq_return_pc;

    // The undefined word last reported, so that a stuck word is reported once.
    uint32_t undefined_pc;
    uint32_t undefined_inst;

    // Instructions executed since the reset; written by the DSP thread only.
    std::atomic<uint64_t> steps;

    void (*lock_hook)(dsp_core_state *);
    void (*unlock_hook)(dsp_core_state *);
    void (*pause_hook)(dsp_core_state *);
    void (*resume_hook)(dsp_core_state *);
};

extern dsp_core_state *dsp_core;

void dsp_core_init(dsp_core_state *state, int threaded);
void dsp_core_reset(dsp_core_state *state);
void dsp_core_shutdown(dsp_core_state *state);

uint8_t dsp_core_read_host(dsp_core_state *state, int offset);
void dsp_core_write_host(dsp_core_state *state, int offset, uint8_t value);
// Called with port_mutex held.
void dsp_core_hostport_dspread(dsp_core_state *state);
void dsp_core_hostport_dspwrite(dsp_core_state *state);

// The memory map of the state that dsp_core points at; space 0 X, 1 Y, 2 P; 16-bit addresses.
// The internal RAMs are served inline, everything else by the out-of-line part.
uint32_t read_memory_outer(int space, uint32_t address);
void write_memory_outer(int space, uint32_t address, uint32_t value);
inline uint32_t read_memory(int space, uint32_t address) {
    address &= 0xFFFF;
    if (address < 0x100) return dsp_core->int_ram[space][address];
    return read_memory_outer(space, address);
}
inline void write_memory_raw(int space, uint32_t address, uint32_t value) {
    address &= 0xFFFF;
    if (address < 0x100)
        dsp_core->int_ram[space][address] = value & 0xFFFFFF;
    else
        write_memory_outer(space, address, value);
}
// P fetch: internal below $0200, else external.
inline uint32_t dsp_read_p(uint32_t address) {
    return address < 0x200 ? dsp_core->int_ram[DSP_SPACE_P][address] : dsp_core->ext_ram[address & 0x7FFF];
}

void dsp56k_exec_thread(dsp_core_state *state);

inline void dsp_pause() {
    dsp_core->pause_hook(dsp_core);
}
