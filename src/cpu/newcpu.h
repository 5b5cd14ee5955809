// The CPU's execution loop, special flags, interrupts, exceptions and the services handlers call.
#pragma once

#include <atomic>
#include <cstdint>

#include "cpu/memory.h"
#include "cpu/registers.h"

typedef void cpuop_func(uint32_t opcode);

// The dispatch table and the generated handler list.
extern cpuop_func *cpufunctbl[65536];
struct cputbl {
    cpuop_func *handler;
    uint16_t specific; // variant, 0 in every row
    uint16_t opcode;
    uint32_t reserved;
};
extern const cputbl op_smalltbl_0_ff[];
// The handlers for instructions wholly inside the instruction page (see instructions/interior.h), by
// opcode. They follow the calling convention of a run (instructions/run.h) and are reached only through
// m68k_run_enter and from each other; an opcode whose family is not interior, or whose handler is not a
// generated one (a host stub), has m68k_run_ordinary, which runs its ordinary handler.
extern cpuop_func *cpuinnertbl[65536];
extern const cputbl op_smalltbl_0_in[];
void m68k_run_ordinary(uint32_t opcode);
// An interior handler runs the next instruction itself only inside the loop, which sets this a little
// below its own frame; outside the loop it is the top of the address space, so that the interior
// handlers run one instruction each (tests, single steps). Where a handler may end with a call instead
// of a jump, the stack pointer is also kept above it.
extern uintptr_t m68k_run_floor;
// The host stack pointer, which the floor is measured against (a frame address would not do: the
// address sanitizer may place frames elsewhere).
inline uintptr_t m68k_stack_now() {
#if defined(__x86_64__)
    uintptr_t sp;
    asm("movq %%rsp, %0" : "=r"(sp));
    return sp;
#else
    return (uintptr_t)__builtin_frame_address(0);
#endif
}
// Puts f in the ordinary table for opcode and m68k_run_ordinary in the interior one (tests, host stubs).
void m68k_set_handler(uint32_t opcode, cpuop_func *f);
// Fills the interior table with the interior handlers (on, the default) or with m68k_run_ordinary (off),
// so a run can be compared with one whose every fetch is checked.
void m68k_use_interior_handlers(bool on);

// Runs the instruction at regs.pc, which lies wholly in the instruction page, through its interior
// handler, and inside the loop the run that follows it. Ordinary calling convention.
extern "C" void m68k_run_enter();
// The table through which a run dispatches its next instruction: cpuinnertbl while nothing waits for the
// special pass, m68k_leave_table (every entry m68k_run_stop, which ends the run) from the moment a flag
// that can act now is set. So a run tests no flag of its own: every setter of a flag (any thread, the
// signal path) and every change of the interrupt mask switches the table when the flag can act, and a run
// that starts puts cpuinnertbl back when none waits.
extern cpuop_func **m68k_run_table;
extern cpuop_func *m68k_leave_table[65536];
void m68k_run_stop(uint32_t opcode);
// At the start of a run in the loop: cpuinnertbl, unless a flag that can act now waits.
void m68k_runs_start();

// Runs the instruction at regs.pc: through its interior handler when the whole instruction lies in the
// instruction page, else through the ordinary handler and the checked fetch (which also fills the page).
inline void m68k_dispatch() {
    const uint32_t pc = regs.pc;
    if (__builtin_expect(ipage_holds_instruction(pc), 1)) {
        m68k_run_enter();
    } else {
        const uint32_t opcode = mmu_get_iword(pc);
        cpufunctbl[opcode](opcode);
    }
}

extern const int areg_byteinc[8];
extern const int imm8_table[8];
extern int movem_index1[256];
extern int movem_index2[256];
extern int movem_next[256];

extern int CPUType; // 4: 68040
extern int quit_program;
extern uint32_t last_trace_ad;

// Exceptions.
void Exception(int nr, uint32_t oldpc);
// An interrupt accepted by the special pass: with M set it stacks format 0 on the master stack, then
// format 1 on the interrupt stack, and clears M.
void m68k_interrupt(int nr);
// The outer loop's entry for a caught fault: a fault while stacking its frame becomes an access error,
// and a fault while stacking that one the double-bus-fault stop.
void m68k_exception_from_loop(int nr);
void report_double_bus_error();
void op_illg(uint32_t opcode);
void op_illg_1(uint32_t opcode);

// Special-flag word changes, under spcflags_lock, waking a stopped CPU.
void SPCFLAGS_SET(uint32_t bits);
void SPCFLAGS_CLEAR(uint32_t bits);
inline bool SPCFLAGS_TEST(uint32_t bits) { return (__atomic_load_n(&regs.spcflags, __ATOMIC_RELAXED) & bits) != 0; }
struct SDL_mutex;
struct SDL_cond;
extern SDL_mutex *spcflags_lock;
extern SDL_cond *stop_condition;

// Async-signal-safe (the SIGINT handler): the CPU thread enters the debugger at its next special pass.
void m68k_request_debugger();

// Loop control.
bool Init680x0();
void Start680x0();
void Reset680x0();
void Exit680x0();
void Restart680x0();
void Quit680x0();
void m68k_execute();
void m68k_do_execute();
int m68k_do_specialties(); // 1: leave the inner loop
void init_m68k();
void exit_m68k();

// Interrupt and tick triggers (any thread).
void TriggerInternalIRQ();
void TriggerInt3();
void TriggerVBL();
void TriggerInt5();
void TriggerSCC(bool enable);
void TriggerMFP(bool enable);
uint32_t my_callback_function(uint32_t interval, void *param);
void invoke200HzInterrupt();
// Interrupt acknowledge of the MFP and the SCC: the vector to take, or 0.
int MFPdoInterrupt();
int SCCdoInterrupt();
extern uint64_t lastTicks; // host ms up to which Timer C periods are delivered; 0 takes a new reference

// The special-flag bits the inner loop tests: every flag except the interrupt requests that the current
// mask blocks (those keep their flags and are taken at the first boundary after the mask drops). Called
// wherever intmask changes.
extern uint32_t spcflags_live;
void m68k_update_live_flags();

#ifdef VELKOR_INSTR_COUNT
extern uint64_t m68k_instr_count; // guest instructions retired
#endif

// What the loop does after every instruction, and a run of interior handlers between two: the next
// instruction's address is where a fault reports it, and a flag that can act now sends the CPU to the
// special pass.
inline void m68k_step_end(uint32_t pc) {
    regs.fault_pc = pc;
#ifdef VELKOR_INSTR_COUNT
    m68k_instr_count++;
#endif
}
inline bool m68k_pass_pending() {
    return (__atomic_load_n(&regs.spcflags, __ATOMIC_RELAXED) & spcflags_live) != 0;
}

// Support routines for handlers.
uint32_t get_disp_ea_020(uint32_t base, uint32_t dp);
void m68k_mull(uint32_t opcode, uint32_t src, uint16_t extra);
void m68k_divl(uint32_t opcode, uint32_t src, uint16_t extra, uint32_t oldpc);
bool m68k_move2c(int regno, uint32_t *regp);
bool m68k_movec2(int regno, uint32_t *regp);
// Bit fields over 1 to 5 bytes at the byte that holds the first bit; bdata keeps the preserved bits.
uint32_t get_bitfield(uint32_t src, uint32_t bdata[2], int32_t offset, int width);
void put_bitfield(uint32_t dst, uint32_t bdata[2], uint32_t val, int32_t offset, int width);

// Condition test of the sixteen 68000 conditions on regflags.
inline bool cctrue(int cc) {
    const uint32_t f = (uint32_t)regflags.cznv;
    const bool c = f & FLAGVAL_C, z = f & FLAGVAL_Z, n = f & FLAGVAL_N, v = f & FLAGVAL_V;
    switch (cc & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && (n == v);
    default: return z || (n != v);
    }
}
