// The opcode handlers for instructions that lie wholly inside the instruction page. They run only when
// the opcode's offset in the page is below ipage_inner, so every word of the instruction (22 bytes at
// most: the opcode and two full-format indexed operands) lies in the page, and their fetches read the
// page's host bytes without the page test; each handler then runs the next instruction itself (next(),
// see instructions/run.h). The handler templates are the ordinary ones, instantiated a second time inside
// this namespace, where the fetch functions below hide the checked ones of cpu/memory.h and run.h's
// state functions hide those of instructions/state.h; data accesses take the ordinary accessors with the
// run's hook (its state written back before a miss), and the memory-indirect address words go through
// get_disp_ea_020 as in the ordinary handlers. Nothing is cached: every fetch
// reads guest memory as it is now. Only the families that run_native names are instantiated here; the
// others run through their ordinary handlers (m68k_run_ordinary).
#pragma once

#include <bit>
#include <cstdint>

#include "core/emul_op.h"
#include "core/main.h"
#include "cpu/fpu.h"
#include "cpu/instructions/opinfo.h"
#include "cpu/instructions/run.h"
#include "cpu/memory.h"
#include "cpu/mmu.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "natfeat/nf_base.h"

namespace interior {

#if defined(VELKOR_RUN_REGISTERS)
inline const uint8_t *run_host(uint32_t addr) { return (const uint8_t *)(run_delta + addr); }
#else
inline const uint8_t *run_host(uint32_t addr) { return ipage_host(addr); }
#endif
inline uint32_t mmu_get_iword(uint32_t addr) { return do_get_mem_word(run_host(addr)); }
inline uint32_t mmu_get_ilong(uint32_t addr) { return do_get_mem_long(run_host(addr)); }
inline uint32_t mmu_get_ibyte(uint32_t addr) { return *run_host(addr); }

// Every header the instruction headers include is included above, so that only the instruction headers
// themselves fall into this namespace; one they start to include must be added there too.
#include "cpu/instructions/dispatch.h"

// The interior handlers have the family's code inlined whole: its call would not be the last act, as
// the ordinary handlers' is, but a call and a return on every instruction.
#define RUN_HANDLER __attribute__((flatten))

template <OpInfo I> inline void run_exec(uint32_t opcode) {
    static_assert(run_native(I.mnemo), "a family that runs through its ordinary handler");
    exec<I>(opcode);
    next();
}

} // namespace interior
