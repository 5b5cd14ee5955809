// A run of interior handlers: each handler ends by dispatching the next instruction itself while nothing
// waits for the special pass and that instruction too lies wholly in the instruction page. Included by
// the interior handler units and cpu/run.cpp only.
//
// Built with GCC for x86-64 (VELKOR_RUN_REGISTERS), a run keeps in host registers what every instruction
// reads and writes: the PC, the condition-code image, the instruction page's host delta and address, and
// the host block's base for the data accesses. They are global register variables of these units, so
// they pass from handler to handler through the tail jumps, and the handler templates reach them through
// the functions of instructions/state.h, defined here a second time. regs.pc and regflags.cznv are
// written back only where anything else can look: where the run ends, and before every call that may
// throw a fault or read or change them (the slow memory paths, the bit-field accessors, exceptions, the
// long divide, the memory-indirect operands and every handler that is not interior). regs.fault_pc stays
// in memory: each instruction stores its start there, as the loop does. The page's limit stays in memory
// too (ipage_inner), so a page dropped by a slow path or a privilege switch ends the run at the next test.
// No flag is tested: a waiting flag switches the table the runs dispatch through (m68k_run_table).
//
// Other builds (clang, other hosts) keep the state in memory and the handlers reach regs directly. There,
// and in the sanitizers' builds (VELKOR_RUN_FLOOR), a handler may end with a call instead of a jump, and
// the run's floor (m68k_run_floor) bounds the frames that leaves.
#pragma once

#include <cstdint>

#include "cpu/instructions/state.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"


// The end of a run where the next instruction is not in the page's interior: the state written back.
void m68k_run_leave();

namespace interior {

#if defined(VELKOR_RUN_REGISTERS)

register uint64_t run_ccr asm("rbx");    // regflags.cznv
register uint64_t run_pc asm("r12");     // regs.pc, zero-extended
register uint8_t *run_membase asm("r13"); // MEMBaseDiff
register uint64_t run_base asm("r14");   // minus the instruction page's address, in 64 bits
register uintptr_t run_delta asm("r15"); // ipage_delta

inline uint32_t m68k_getpc() { return (uint32_t)run_pc; }
// The PC as computed, in the register, without a separate zero extension: the compiler's 32-bit results
// have clear upper halves, and if one had not, the page test would only fail (the sum with run_base is
// then 4 GB or more) and the run end with the low half as the PC.
inline void m68k_setpc(uint32_t pc) { asm("" : "=r"(run_pc) : "0"(pc)); }
inline void m68k_incpc(uint32_t n) { m68k_setpc(m68k_getpc() + n); }
// The next instruction's start goes to fault_pc when it is dispatched.
inline void m68k_jump(uint32_t pc) { m68k_setpc(pc); }
inline uint64_t cznv_get() { return run_ccr; }
inline void cznv_set(uint64_t f) { run_ccr = f; }

// The instruction page as the run sees it.
inline void run_load_page() {
    run_delta = ipage_delta;
    run_base = 0 - (uint64_t)ipage_addr;
}
// Everything from memory: at the start of a run and after a call that may have changed any of it.
inline void run_fill() {
    m68k_setpc(regs.pc);
    run_ccr = regflags.cznv;
    run_membase = MEMBaseDiff;
    run_load_page();
}
// Writes the PC and the flag image back before every call that may throw a fault or look at them: the
// compiler keeps a global register variable only where this unit reads it later, not across a call
// after which it is set anew, so the registers are not what a fault could rely on.
inline void run_write_back() {
    regs.pc = run_pc;
    regflags.cznv = run_ccr;
}

// The slow memory paths (devices read the PC, a fault stacks the SR) and the out-of-line accessors.
struct run_miss_hook {
    static uint8_t *base() { return run_membase; }
    static void before_miss() { run_write_back(); }
};
inline uint32_t mmu_get_byte(uint32_t a) { return ::mmu_get_byte<run_miss_hook>(a); }
inline uint32_t mmu_get_word(uint32_t a) { return ::mmu_get_word<run_miss_hook>(a); }
inline uint32_t mmu_get_long(uint32_t a) { return ::mmu_get_long<run_miss_hook>(a); }
inline void mmu_put_byte(uint32_t a, uint8_t v) { ::mmu_put_byte<run_miss_hook>(a, v); }
inline void mmu_put_word(uint32_t a, uint16_t v) { ::mmu_put_word<run_miss_hook>(a, v); }
inline void mmu_put_long(uint32_t a, uint32_t v) { ::mmu_put_long<run_miss_hook>(a, v); }
inline uint32_t get_bitfield(uint32_t src, uint32_t bdata[2], int32_t offset, int width) {
    run_write_back();
    return ::get_bitfield(src, bdata, offset, width);
}
inline void put_bitfield(uint32_t dst, uint32_t bdata[2], uint32_t val, int32_t offset, int width) {
    run_write_back();
    ::put_bitfield(dst, bdata, val, offset, width);
}
inline void mmu_probe_write(uint32_t addr, uint32_t len) {
    run_write_back();
    ::mmu_probe_write(addr, len);
}

// Calls that change the state as well: everything is read again after them.
inline void Exception(int nr, uint32_t oldpc) {
    run_write_back();
    ::Exception(nr, oldpc);
    run_fill();
}
inline void m68k_mull(uint32_t opcode, uint32_t src, uint16_t extra) {
    ::m68k_mull(opcode, src, extra);
    run_ccr = regflags.cznv;
}
inline void m68k_divl(uint32_t opcode, uint32_t src, uint16_t extra, uint32_t oldpc) {
    run_write_back();
    ::m68k_divl(opcode, src, extra, oldpc);
    run_fill();
}
// The further words are read at regs.pc, which the ordinary version sets; ip follows them.
inline uint32_t m68k_indirect_ea(uint32_t base, uint32_t ext, uint32_t &ip) {
    regflags.cznv = run_ccr;
    const uint32_t a = ::m68k_indirect_ea(base, ext, ip);
    m68k_setpc(ip);
    return a;
}

// The next instruction, or the end of the run. The page test is one compare: the PC's offset in the
// page against the limit below which a whole instruction lies in it. No flag is tested: the dispatch goes
// through m68k_run_table, which sends every opcode to m68k_run_stop once a flag waits.
inline void next() {
    if (__builtin_expect(run_pc + run_base >= ipage_inner, 0)) return m68k_run_leave();
#if defined(VELKOR_RUN_FLOOR)
    if (__builtin_expect(m68k_stack_now() < m68k_run_floor, 0)) return m68k_run_leave();
#endif
    m68k_step_end(run_pc);
    // The word with its bytes swapped in a register whose upper bits are then known to be clear.
    uint64_t opcode;
    asm("movzwl %1, %k0\n\trolw $8, %w0" : "=r"(opcode) : "m"(*(const uint16_t *)(run_delta + run_pc)));
    return __atomic_load_n(&m68k_run_table, __ATOMIC_RELAXED)[opcode]((uint32_t)opcode);
}

#else

inline void next() {
    const uint32_t pc = regs.pc;
    if (__builtin_expect(m68k_pass_pending(), 0)) return;
    if (__builtin_expect(!ipage_holds_instruction(pc), 0)) return;
    if (__builtin_expect(m68k_stack_now() < m68k_run_floor, 0)) return;
    m68k_step_end(pc);
    const uint32_t opcode = do_get_mem_word(ipage_host(pc));
    return cpuinnertbl[opcode](opcode);
}

#endif

} // namespace interior
