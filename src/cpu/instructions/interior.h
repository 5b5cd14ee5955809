// The opcode handlers for instructions that lie wholly inside the instruction page. They run only when
// the opcode's offset in the page is below ipage_inner, so every word of the instruction (22 bytes at
// most: the opcode and two full-format indexed operands) lies in the page, and their fetches read the
// page's host bytes without the page test; each handler then runs the next instruction itself (next()).
// The handler templates are the ordinary ones, instantiated a second time inside this namespace, where
// the fetch functions below hide the checked ones of cpu/memory.h; everything else (data accesses, the
// memory-indirect address words that get_disp_ea_020 reads, the FPU's operand words) takes the ordinary
// paths. Nothing is cached: every fetch reads guest memory as it is now.
#pragma once

#include <bit>
#include <cstdint>

#include "core/emul_op.h"
#include "core/main.h"
#include "cpu/fpu.h"
#include "cpu/instructions/opinfo.h"
#include "cpu/memory.h"
#include "cpu/mmu.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "natfeat/nf_base.h"

namespace interior {

inline uint32_t mmu_get_iword(uint32_t addr) { return do_get_mem_word(ipage_host(addr)); }
inline uint32_t mmu_get_ilong(uint32_t addr) { return do_get_mem_long(ipage_host(addr)); }
inline uint32_t mmu_get_ibyte(uint32_t addr) { return *ipage_host(addr); }

// Every header the instruction headers include is included above, so that only the instruction headers
// themselves fall into this namespace; one they start to include must be added there too.
#include "cpu/instructions/dispatch.h"

// The end of every interior handler: the next instruction runs from here, without a return to the loop,
// when nothing waits for the special pass (the loop's own flag test), it too lies wholly in the
// instruction page, and the stack is above the run's floor; else the handler returns and the loop ends
// the instruction's step as for any other. The call is the handler's last act, so the compiler makes it
// a jump and a run takes no stack; a handler it cannot end so leaves a frame, and the floor bounds those.
inline uintptr_t stack_now() {
#if defined(__x86_64__)
    uintptr_t sp;
    asm("movq %%rsp, %0" : "=r"(sp));
    return sp;
#else
    return (uintptr_t)__builtin_frame_address(0);
#endif
}

inline void next() {
    const uint32_t pc = regs.pc;
    if (__builtin_expect(m68k_pass_pending(), 0)) return;
    if (__builtin_expect(!ipage_holds_instruction(pc), 0)) return;
    if (__builtin_expect(stack_now() < m68k_run_floor, 0)) return;
    m68k_step_end(pc);
    const uint32_t opcode = do_get_mem_word(ipage_host(pc));
    return cpuinnertbl[opcode](opcode);
}

} // namespace interior
