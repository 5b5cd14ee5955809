// Exception entry: supervisor switch, the fixup undo, 68040 stack frames of format 0, 1, 2 and 7, the
// vector fetch, the double bus fault, and the handlers of opcodes without a handler.
#include <cstdint>

#include "core/ndebug.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"

static inline void push_word(uint16_t v) {
    regs.a[7] -= 2;
    mmu_put_word(regs.a[7], v);
}

static inline void push_long(uint32_t v) {
    regs.a[7] -= 4;
    mmu_put_long(regs.a[7], v);
}

static void exc_make_frame(int format, uint16_t sr, uint32_t pc, int vector, uint32_t address) {
    if (format == 2) push_long(address);
    push_word((uint16_t)((format << 12) + vector * 4));
    push_long(pc);
    push_word(sr);
}

static void push_access_error_frame(uint16_t sr) {
    for (int i = 0; i < 7; i++)
        push_long(0); // PD3-PD1, WB1D, WB1A, WB2D, WB2A
    push_long(regs.wb3_data);
    push_long(regs.mmu_fault_addr); // WB3A
    push_long(regs.mmu_fault_addr); // FA
    push_word(0);                   // WB1S
    push_word(0);                   // WB2S
    push_word(regs.wb3_status);
    regs.wb3_status = 0;
    push_word(regs.mmu_ssw);
    push_long(regs.mmu_fault_addr); // EA
    exc_make_frame(7, sr, regs.fault_pc, 2, 0);
}

static uint32_t read_vector(int vector) {
    return mmu_get_long(regs.vbr + 4 * vector);
}

// An interrupt always stacks format 0, whatever its vector number (the MFP and SCC vectors are set by the
// guest and may fall on 2, 5, 6, 7 or 9). Taken with M set it leaves a format 0 frame on the master stack
// and a throwaway format 1 frame on the interrupt stack, and runs on the interrupt stack with M clear.
// Every other exception keeps M and stacks on the current supervisor stack.
static void exception_entry(int vector, uint32_t address, bool interrupt) {
    MakeSR();
    const uint16_t sr = regs.sr;
    const uint32_t pc = regs.pc;

    if (fixup.flag) {
        regs.a[fixup.reg & 7] = fixup.value;
        fixup.flag = 0;
    }
    if (!regs.s) {
        regs.usp = regs.a[7];
        regs.a[7] = regs.m ? regs.msp : regs.isp;
        regs.s = 1;
        mmu_set_super(true);
    }

    if (vector == 2 && !interrupt) {
        // A fault while stacking an access error, or while fetching its vector, is a double bus fault.
        try {
            push_access_error_frame(sr);
            regs.pc = regs.fault_pc = read_vector(2);
        } catch (m68k_exception &) {
            report_double_bus_error();
            return;
        }
    } else {
        if (interrupt && regs.m) {
            exc_make_frame(0, sr, pc, vector, 0);
            regs.msp = regs.a[7];
            regs.a[7] = regs.isp;
            regs.m = 0;
            exc_make_frame(1, sr | 0x2000, pc, vector, 0);
        } else if (!interrupt && (vector == 5 || vector == 6 || vector == 7 || vector == 9)) {
            exc_make_frame(2, sr, pc, vector, address);
        } else {
            exc_make_frame(0, sr, pc, vector, 0);
        }
        regs.pc = regs.fault_pc = read_vector(vector);
    }

    regs.t0 = 0;
    regs.t1 = 0;
    SPCFLAGS_CLEAR(SPC_TRACE | SPC_DO_TRACE);
}

void Exception(int nr, uint32_t oldpc) {
    exception_entry(nr, oldpc, false);
}

void m68k_interrupt(int nr) {
    exception_entry(nr, 0, true);
}

void m68k_exception_from_loop(int nr) {
    try {
        Exception(nr, 0);
        return;
    } catch (m68k_exception &) {
    }
    // Stacking that frame or fetching its vector faulted: the access error for it, which halts the CPU on
    // a fault of its own.
    try {
        Exception(2, 0);
    } catch (m68k_exception &) {
        report_double_bus_error();
    }
}

void report_double_bus_error() {
    ndebug::pdbprintf("CPU: Double bus fault detected !");
    ndebug::pdbprintf("CPU: Halting");
    __atomic_store_n(&quit_program, 1, __ATOMIC_RELEASE);
    SPCFLAGS_SET(SPC_BREAK);
}

// Illegal, line-A and line-F opcodes stack the opcode's own address, also when the handler that gave up
// had already moved pc past words of its own.
void op_illg(uint32_t opcode) {
    regs.pc = regs.fault_pc;
    const uint32_t line = opcode & 0xF000;
    Exception(line == 0xF000 ? 11 : line == 0xA000 ? 10 : 4, 0);
}

void op_illg_1(uint32_t opcode) {
    op_illg(opcode);
}
