// The PC and the condition-code image as the handler templates read and write them. The ordinary
// handlers use regs.pc and regflags.cznv; the interior handlers keep both in host registers during a run
// and define functions of the same names of their own (see instructions/run.h).
#pragma once

#include <cstdint>

#include "cpu/newcpu.h"
#include "cpu/registers.h"

inline uint32_t m68k_getpc() { return regs.pc; }
inline void m68k_setpc(uint32_t pc) { regs.pc = pc; }
inline void m68k_incpc(uint32_t n) { regs.pc += n; }
// A change of flow: the PC and the address that a fault reports.
inline void m68k_jump(uint32_t pc) { regs.pc = regs.fault_pc = pc; }
inline uint64_t cznv_get() { return regflags.cznv; }
inline void cznv_set(uint64_t f) { regflags.cznv = f; }

// The memory-indirect indexed forms: get_disp_ea_020 reads the displacements that follow the extension
// word at regs.pc, and ip goes on after them.
inline uint32_t m68k_indirect_ea(uint32_t base, uint32_t ext, uint32_t &ip) {
    regs.pc = ip + 2;
#if defined(VELKOR_HANDLER_UNIT) && defined(__x86_64__)
    // Through the entry that keeps the registers, as the memory misses are.
    uint32_t a;
    asm volatile("call get_disp_ea_indirect_keep" : "=a"(a) : "D"(base), "S"(ext) : "memory", "cc");
#else
    const uint32_t a = get_disp_ea_020(base, ext);
#endif
    ip = regs.pc;
    return a;
}
