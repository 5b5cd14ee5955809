// The entry into a run of interior handlers, its end, and the interior table's entry for the families
// that run through their ordinary handlers (see instructions/run.h).
#include "cpu/instructions/run.h"

#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"

using namespace interior;

#if defined(VELKOR_RUN_REGISTERS)

// The registers of a run are callee-saved in the ordinary calling convention, and the run's units do not
// save them: the entry saves them around the run, with its frame described for the unwinder, so a fault
// thrown out of the run gets the loop's values back. The run has written its state back before any call
// that can throw.
asm(".text\n"
    ".globl m68k_run_enter\n"
    ".type m68k_run_enter, @function\n"
    ".p2align 4\n"
    "m68k_run_enter:\n"
    ".cfi_startproc\n"
    "pushq %rbx\n.cfi_def_cfa_offset 16\n.cfi_offset %rbx, -16\n"
    "pushq %r12\n.cfi_def_cfa_offset 24\n.cfi_offset %r12, -24\n"
    "pushq %r13\n.cfi_def_cfa_offset 32\n.cfi_offset %r13, -32\n"
    "pushq %r14\n.cfi_def_cfa_offset 40\n.cfi_offset %r14, -40\n"
    "pushq %r15\n.cfi_def_cfa_offset 48\n.cfi_offset %r15, -48\n"
    "call m68k_run_body\n"
    "popq %r15\n.cfi_def_cfa_offset 40\n"
    "popq %r14\n.cfi_def_cfa_offset 32\n"
    "popq %r13\n.cfi_def_cfa_offset 24\n"
    "popq %r12\n.cfi_def_cfa_offset 16\n"
    "popq %rbx\n.cfi_def_cfa_offset 8\n"
    "ret\n"
    ".cfi_endproc\n"
    ".size m68k_run_enter, .-m68k_run_enter\n");

extern "C" void m68k_run_body() {
    run_fill();
    // Outside the loop the run is this one instruction.
    if (m68k_run_floor == UINTPTR_MAX)
        __atomic_store_n(&m68k_run_table, &m68k_leave_table[0], __ATOMIC_RELAXED);
    else
        m68k_runs_start();
    const uint32_t opcode = do_get_mem_word((const uint8_t *)(run_delta + regs.pc));
    cpuinnertbl[opcode](opcode);
}

void m68k_run_leave() {
    run_write_back();
}

// The leave table's entry: next() has ended the step of the instruction before, which the loop ends
// once more as the run returns; the counter counts it once.
void m68k_run_stop(uint32_t) {
#ifdef VELKOR_INSTR_COUNT
    m68k_instr_count--;
#endif
    run_write_back();
}

// Kept out of m68k_run_ordinary, whose dispatch of the next instruction must stay a jump.
[[gnu::noinline]] static void run_ordinary_handler(uint32_t opcode) {
    run_write_back();
    cpufunctbl[opcode](opcode);
    run_fill();
}

void m68k_run_ordinary(uint32_t opcode) {
    run_ordinary_handler(opcode);
    return next();
}

#else

// The table switch serves the runs of the builds above; here next() tests the flags itself.
void m68k_run_stop(uint32_t) {}

void m68k_run_enter() {
    const uint32_t opcode = do_get_mem_word(ipage_host(regs.pc));
    cpuinnertbl[opcode](opcode);
}

void m68k_run_ordinary(uint32_t opcode) {
    cpufunctbl[opcode](opcode);
    return next();
}

#endif
