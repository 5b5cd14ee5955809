// The CPU's execution loop: inner fetch/dispatch loop, outer loop with reset, quit and the debugger, the
// special pass (tick, trace, STOP, interrupts, breaks), the trigger functions other threads call, and the
// 10 ms timer tick.
#include "cpu/newcpu.h"

#include <SDL.h>
#include <cstdlib>

#include "core/debugger.h"
#include "core/hardware.h"
#include "core/ndebug.h"
#include "hardware/input.h"
#include "hardware/mfp.h"
#include "hardware/scc.h"
#include "host/host.h"

int CPUType = 4;
int quit_program = 0;
uint32_t last_trace_ad = 0;
uint64_t lastTicks = 0;
static std::atomic<bool> debugger_requested{false};
#ifdef VELKOR_INSTR_COUNT
uint64_t m68k_instr_count = 0;
#endif

// Made at load time so that a flag setter never meets a missing lock; Init680x0 reports a failure.
SDL_mutex *spcflags_lock = SDL_CreateMutex();
SDL_cond *stop_condition = SDL_CreateCond();

static int VBL_counter = 0;

// Flags that send the inner loop to the special pass.
constexpr uint32_t SPC_PASS_MASK = 0x3B3F;
constexpr uint32_t SPC_INTERRUPTS = SPC_INT3 | SPC_VBL | SPC_INT5 | SPC_SCC | SPC_MFP;

// The pass flags by interrupt mask: a request is live while the mask is below its level.
static constexpr uint32_t live_by_mask[8] = {
    SPC_PASS_MASK,
    SPC_PASS_MASK,
    SPC_PASS_MASK,
    SPC_PASS_MASK & ~SPC_INT3,
    SPC_PASS_MASK & ~(SPC_INT3 | SPC_VBL),
    SPC_PASS_MASK & ~(SPC_INT3 | SPC_VBL | SPC_INT5 | SPC_SCC),
    SPC_PASS_MASK & ~SPC_INTERRUPTS,
    SPC_PASS_MASK & ~SPC_INTERRUPTS,
};
uint32_t spcflags_live = SPC_PASS_MASK;

static inline uint32_t spcflags_now() {
    return __atomic_load_n(&regs.spcflags, __ATOMIC_ACQUIRE);
}

static inline void stop_runs() {
    __atomic_store_n(&m68k_run_table, &m68k_leave_table[0], __ATOMIC_RELAXED);
}

// The mask's store is a full barrier before the flag word is read, as a setter's change of the word is
// before its read of the mask: a request raised meanwhile is seen by one of the two.
void m68k_update_live_flags() {
    const uint32_t live = live_by_mask[regs.intmask & 7];
    __atomic_store_n(&spcflags_live, live, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&regs.spcflags, __ATOMIC_SEQ_CST) & live) stop_runs();
}

void m68k_runs_start() {
    __atomic_store_n(&m68k_run_table, &cpuinnertbl[0], __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&regs.spcflags, __ATOMIC_SEQ_CST) & spcflags_live) stop_runs();
}

// Every change of the word is one atomic operation, so other threads, the signal path and the CPU thread
// never lose each other's bits. The lock only pairs a wake-up with the STOP wait, which tests the word
// under it before it sleeps.
void SPCFLAGS_SET(uint32_t bits) {
    const uint32_t now = __atomic_or_fetch(&regs.spcflags, bits, __ATOMIC_SEQ_CST);
    if (now & __atomic_load_n(&spcflags_live, __ATOMIC_SEQ_CST)) stop_runs();
    if (now & SPC_STOP) {
        SDL_LockMutex(spcflags_lock);
        SDL_CondSignal(stop_condition);
        SDL_UnlockMutex(spcflags_lock);
    }
}

void SPCFLAGS_CLEAR(uint32_t bits) {
    __atomic_and_fetch(&regs.spcflags, ~bits, __ATOMIC_ACQ_REL);
}

void m68k_request_debugger() {
    // Once active the debugger stays active: a later interrupt signal is not a new activation.
    if (__atomic_load_n(&debugging, __ATOMIC_RELAXED)) return;
    debugger_requested.store(true, std::memory_order_release);
    __atomic_or_fetch(&regs.spcflags, SPC_BREAK, __ATOMIC_ACQ_REL);
    stop_runs();
}

// ---- Triggers (any thread) ----

void TriggerInternalIRQ() {
    SPCFLAGS_SET(SPC_TICK);
}
void TriggerInt3() {
    SPCFLAGS_SET(SPC_INT3);
}
void TriggerVBL() {
    SPCFLAGS_SET(SPC_VBL);
}
void TriggerInt5() {
    SPCFLAGS_SET(SPC_INT5);
}
void TriggerSCC(bool enable) {
    if (enable)
        SPCFLAGS_SET(SPC_SCC);
    else
        SPCFLAGS_CLEAR(SPC_SCC);
}
void TriggerMFP(bool enable) {
    if (enable)
        SPCFLAGS_SET(SPC_MFP);
    else
        SPCFLAGS_CLEAR(SPC_MFP);
}

uint32_t my_callback_function(uint32_t interval, void *param) {
    TriggerInternalIRQ();
    return 10;
}

int MFPdoInterrupt() {
    MFP *mfp = getMFP();
    return mfp ? mfp->doInterrupt() : 0;
}

int SCCdoInterrupt() {
    SCC *scc = getSCC();
    return scc ? scc->doInterrupt() : 0;
}

// ---- Life cycle ----

bool Init680x0() {
    init_m68k();
    if (!spcflags_lock) spcflags_lock = SDL_CreateMutex();
    if (!spcflags_lock) {
        ndebug::pdbprintf("Error by SDL_CreateMutex()");
        exit(1);
    }
    if (!stop_condition) stop_condition = SDL_CreateCond();
    if (!stop_condition) {
        ndebug::pdbprintf("Error by SDL_CreateCond()");
        exit(1);
    }
    return true;
}

void Start680x0() {
    m68k_reset();
    m68k_execute();
}

void Reset680x0() {
    m68k_reset();
}

void Exit680x0() {
    exit_m68k();
}

void Restart680x0() {
    __atomic_store_n(&quit_program, 2, __ATOMIC_RELEASE);
    SPCFLAGS_SET(SPC_BREAK);
}

void Quit680x0() {
    __atomic_store_n(&quit_program, 1, __ATOMIC_RELEASE);
    SPCFLAGS_SET(SPC_BREAK);
}

// ---- The tick ----

void invoke200HzInterrupt() {
    MFP *mfp = getMFP();
    if (!mfp || !host) return;
    // A Timer C faster than 1 kHz has a period of 0 whole milliseconds: count it as 1 ms.
    uint64_t ms = mfp->timerC_ms_ticks();
    if (ms == 0) ms = 1;
    const uint64_t now = host->clock->getClockMs();
    if (lastTicks == 0) lastTicks = now - ms;
    const uint64_t n = (now - lastTicks) / ms;
    if (n == 0) return;
    lastTicks += n * ms;

    if (!debugging || irqindebug) {
        mfp->IRQ(5, (int)n);
        if (SCC *scc = getSCC()) scc->IRQ();
    }

    VBL_counter += (int)(n * ms);
    if (VBL_counter >= 20) {
        VBL_counter -= 20;
        TriggerVBL();
        check_event();
        if (host->video) host->video->refresh();
    }
}

// ---- The special pass ----

// True when the flag word holds something the STOP wait must act on at once.
static bool stop_wake_pending(uint32_t f) {
    if (f & (SPC_TICK | SPC_BREAK)) return true;
    const uint32_t mask = regs.intmask;
    return ((f & SPC_INT3) && mask < 3) || ((f & SPC_VBL) && mask < 4) ||
           ((f & (SPC_INT5 | SPC_SCC)) && mask < 5) || ((f & SPC_MFP) && mask < 6);
}

// An accepted interrupt always ends a STOP, also one that a break left in place.
static void accept_interrupt(int vector, int level) {
    SPCFLAGS_CLEAR(SPC_STOP);
    regs.stopped = 0;
    m68k_interrupt(vector);
    regs.intmask = level;
    m68k_update_live_flags();
}

static void do_interrupts() {
    if (SPCFLAGS_TEST(SPC_INT3) && regs.intmask < 3) {
        SPCFLAGS_CLEAR(SPC_INT3);
        accept_interrupt(27, 3);
    }
    if (SPCFLAGS_TEST(SPC_VBL) && regs.intmask < 4) {
        SPCFLAGS_CLEAR(SPC_VBL);
        accept_interrupt(28, 4);
    }
    if (SPCFLAGS_TEST(SPC_INT5) && regs.intmask < 5) {
        SPCFLAGS_CLEAR(SPC_INT5);
        accept_interrupt(29, 5);
    }
    if (SPCFLAGS_TEST(SPC_SCC) && regs.intmask < 5) {
        // The request stays after a delivered vector until the SCC's own update withdraws it.
        const int vector = SCCdoInterrupt();
        if (vector)
            accept_interrupt(vector, 5);
        else
            SPCFLAGS_CLEAR(SPC_SCC);
    }
    if (SPCFLAGS_TEST(SPC_MFP) && regs.intmask < 6) {
        // The MFP withdraws its own request, under its lock, when it has nothing to deliver: a channel
        // that another thread raises meanwhile keeps its request. Without an MFP the pass withdraws it.
        if (!getMFP())
            SPCFLAGS_CLEAR(SPC_MFP);
        else if (const int vector = MFPdoInterrupt())
            accept_interrupt(vector, 6);
    }
}

static void run_tick() {
    if (SPCFLAGS_TEST(SPC_TICK)) {
        SPCFLAGS_CLEAR(SPC_TICK);
        invoke200HzInterrupt();
    }
}

// Whether the instruction `opcode` at pc, about to run, changes the flow (tracing with T0).
static bool changes_flow(uint32_t opcode) {
    if (opcode == 0x4E72 || (opcode >= 0x4E74 && opcode <= 0x4E77)) return true;
    if (opcode >= 0x4E80 && opcode <= 0x4EFF) return true;
    if ((opcode & 0xFF00) == 0x6100) return true;
    if ((opcode & 0xF000) == 0x6000) return cctrue((opcode >> 8) & 15);
    if ((opcode & 0xF0F8) == 0x50C8) return !cctrue((opcode >> 8) & 15) && (regs.d[opcode & 7] & 0xFFFF) != 0;
    return false;
}

static void arm_trace() {
    if (regs.t0) {
        if (!changes_flow(mmu_get_word(regs.pc))) return;
    } else if (!regs.t1) {
        SPCFLAGS_CLEAR(SPC_TRACE);
        return;
    }
    last_trace_ad = regs.pc;
    SPCFLAGS_CLEAR(SPC_TRACE);
    SPCFLAGS_SET(SPC_DO_TRACE);
}

int m68k_do_specialties() {
    run_tick();
    if (SPCFLAGS_TEST(SPC_DO_TRACE)) Exception(9, last_trace_ad);
    while (SPCFLAGS_TEST(SPC_STOP)) {
        // The timed wait also covers a break set from a signal handler, which cannot signal.
        SDL_LockMutex(spcflags_lock);
        if (!stop_wake_pending(spcflags_now())) SDL_CondWaitTimeout(stop_condition, spcflags_lock, 10);
        SDL_UnlockMutex(spcflags_lock);
        run_tick();
        if (SPCFLAGS_TEST(SPC_INTERRUPTS)) do_interrupts();
        if (SPCFLAGS_TEST(SPC_BREAK)) break;
    }
    if (SPCFLAGS_TEST(SPC_TRACE)) arm_trace();
    if (SPCFLAGS_TEST(SPC_INTERRUPTS)) do_interrupts();
    if (SPCFLAGS_TEST(SPC_BREAK)) {
        // A request from the signal path: activation sets the break once more, which is cleared here.
        if (debugger_requested.exchange(false, std::memory_order_acq_rel)) activate_debugger();
        SPCFLAGS_CLEAR(SPC_BREAK);
        return 1;
    }
    return 0;
}

// ---- The loops ----

// Lets the interior handlers run the next instruction themselves (m68k_run_floor), and puts back the
// previous floor however the loop ends (a return or a fault thrown to the outer loop).
class RunFloor {
  public:
    RunFloor() : old(m68k_run_floor) { m68k_run_floor = m68k_stack_now() - RUN_STACK; }
    ~RunFloor() { m68k_run_floor = old; }
    RunFloor(const RunFloor &) = delete;
    RunFloor &operator=(const RunFloor &) = delete;

  private:
    // Where a handler may end with a call, each such handler leaves a frame until the run returns.
    static constexpr uintptr_t RUN_STACK = 16384;
    uintptr_t old;
};

void m68k_do_execute() {
    const RunFloor floor;
    regs.fault_pc = regs.pc;
    // (the debugger and the tests may have set the mask directly)
    m68k_update_live_flags();
    for (;;) {
        m68k_dispatch();
        m68k_step_end(regs.pc);
        if (__builtin_expect(m68k_pass_pending(), 0)) {
            if (m68k_do_specialties()) return;
            regs.fault_pc = regs.pc;
        }
    }
}

void m68k_execute() {
    bool after_fault = false;
    for (;;) {
        const int q = __atomic_load_n(&quit_program, __ATOMIC_ACQUIRE);
        if (q == 1) return;
        if (q > 1) {
            __atomic_store_n(&quit_program, 0, __ATOMIC_RELAXED);
            m68k_reset();
        }
        if (debugging && !after_fault) debug();
        after_fault = false;
        try {
            m68k_do_execute();
        } catch (m68k_exception &e) {
            m68k_exception_from_loop(e.prb);
            after_fault = true;
        }
    }
}
