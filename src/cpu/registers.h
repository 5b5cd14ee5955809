// The 68040 register record, the condition-code record and the pending address-register update.
// One CPU, global records, no accessor layer: handlers, the loop, the MMU and the debugger use them directly.
#pragma once

#include <cstdint>

// Special-flag word bits (regs.spcflags).
enum : uint32_t {
    SPC_STOP = 0x1,
    SPC_TICK = 0x2,
    SPC_BREAK = 0x4,
    SPC_TRACE = 0x8,
    SPC_DO_TRACE = 0x10,
    SPC_VBL = 0x100,
    SPC_MFP = 0x200,
    SPC_INT3 = 0x800,
    SPC_INT5 = 0x1000,
    SPC_SCC = 0x2000,
};

struct m68k_cpu_state {
    uint32_t d[8];
    uint32_t a[8]; // A7 is the stack pointer of the current mode
    uint32_t usp, isp, msp;
    uint16_t sr; // valid right after MakeSR, input of MakeFromSR
    uint8_t t1, t0, s, m;
    uint8_t stopped;
    uint32_t intmask;
    uint32_t pc;
    uint32_t fault_pc;
    uint32_t vbr;
    uint32_t sfc, dfc;
    uint32_t spcflags; // changed by any thread only through atomic operations (SPCFLAGS_SET/CLEAR)
    uint32_t urp, srp;
    uint32_t tc;
    uint32_t tce, tcp;
    uint32_t dtt0, dtt1, itt0, itt1;
    uint32_t mmusr;
    uint32_t mmu_fault_addr;
    uint16_t mmu_ssw;
    uint32_t wb3_data;
    uint16_t wb3_status;
    uint32_t cacr;
    uint32_t caar;
};

// Condition codes in the host flag-register layout: C bit 0, Z bit 6, N bit 7, V bit 11; X in bit 0 of x.
struct m68k_flags {
    uint64_t cznv;
    uint64_t x;
};

enum : uint32_t {
    FLAGBIT_C = 0,
    FLAGBIT_Z = 6,
    FLAGBIT_N = 7,
    FLAGBIT_V = 11,
    FLAGVAL_C = 1u << FLAGBIT_C,
    FLAGVAL_Z = 1u << FLAGBIT_Z,
    FLAGVAL_N = 1u << FLAGBIT_N,
    FLAGVAL_V = 1u << FLAGBIT_V,
};

struct m68k_fixup {
    int32_t flag; // nonzero while armed
    int32_t reg;  // address register 0-7
    uint32_t value;
};

extern m68k_cpu_state regs;
extern m68k_flags regflags;
extern m68k_fixup fixup;

// Register n of the register file: D0-D7 are 0-7, A0-A7 are 8-15.
#define m68k_dreg(r, n) ((r).d[(n)])
#define m68k_areg(r, n) ((r).a[(n)])

inline uint32_t GET_CFLG() { return (regflags.cznv >> FLAGBIT_C) & 1; }
inline uint32_t GET_ZFLG() { return (regflags.cznv >> FLAGBIT_Z) & 1; }
inline uint32_t GET_NFLG() { return (regflags.cznv >> FLAGBIT_N) & 1; }
inline uint32_t GET_VFLG() { return (regflags.cznv >> FLAGBIT_V) & 1; }
inline uint32_t GET_XFLG() { return regflags.x & 1; }
inline void SET_CFLG(uint32_t v) { regflags.cznv = (regflags.cznv & ~uint64_t(FLAGVAL_C)) | (uint64_t(v & 1) << FLAGBIT_C); }
inline void SET_ZFLG(uint32_t v) { regflags.cznv = (regflags.cznv & ~uint64_t(FLAGVAL_Z)) | (uint64_t(v & 1) << FLAGBIT_Z); }
inline void SET_NFLG(uint32_t v) { regflags.cznv = (regflags.cznv & ~uint64_t(FLAGVAL_N)) | (uint64_t(v & 1) << FLAGBIT_N); }
inline void SET_VFLG(uint32_t v) { regflags.cznv = (regflags.cznv & ~uint64_t(FLAGVAL_V)) | (uint64_t(v & 1) << FLAGBIT_V); }
inline void SET_XFLG(uint32_t v) { regflags.x = v & 1; }
// Whole-image store of the four condition codes.
inline void SET_CZNV(uint32_t c, uint32_t z, uint32_t n, uint32_t v) {
    regflags.cznv = (c << FLAGBIT_C) | (z << FLAGBIT_Z) | (n << FLAGBIT_N) | (v << FLAGBIT_V);
}

void MakeSR();
void MakeFromSR();
void m68k_reset();
