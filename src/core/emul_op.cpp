// The EMUL_OP traps: quit, breakpoint, reboot, console output with a small VT52 filter, register dumps
// and the debugger, reached from supervisor code through the pseudo-opcodes 0x7100-0x71FF.
#include "core/emul_op.h"

#include <cstdio>

#include "core/bootos.h"
#include "core/debugger.h"
#include "core/main.h"
#include "core/ndebug.h"
#include "cpu/newcpu.h"

void m68k_emulop_return() {
    SPCFLAGS_SET(SPC_BREAK);
    quit_program = 1;
}

void m68k_emulop(uint32_t opcode) {
    M68kRegisters r;
    for (int i = 0; i < 8; i++) {
        r.d[i] = regs.d[i];
        r.a[i] = regs.a[i];
    }
    MakeSR();
    r.sr = regs.sr;
    const uint8_t s = regs.s, m = regs.m;
    EmulOp(opcode, &r);
    // The block's A7 is the stack pointer of the mode the opcode ran in; a CPU reset inside EmulOp has
    // left the interrupt stack active, so the stack switch of MakeFromSR starts from that mode again.
    regs.s = s;
    regs.m = m;
    for (int i = 0; i < 8; i++) {
        regs.d[i] = r.d[i];
        regs.a[i] = r.a[i];
    }
    regs.sr = r.sr;
    MakeFromSR();
}

static void dump_registers(FILE *f, const M68kRegisters *r) {
    fprintf(f,
            "d0 %08lx d1 %08lx d2 %08lx d3 %08lx\n"
            "d4 %08lx d5 %08lx d6 %08lx d7 %08lx\n"
            "a0 %08lx a1 %08lx a2 %08lx a3 %08lx\n"
            "a4 %08lx a5 %08lx a6 %08lx a7 %08lx\n"
            "sr %04x\n",
            (unsigned long)r->d[0], (unsigned long)r->d[1], (unsigned long)r->d[2], (unsigned long)r->d[3],
            (unsigned long)r->d[4], (unsigned long)r->d[5], (unsigned long)r->d[6], (unsigned long)r->d[7],
            (unsigned long)r->a[0], (unsigned long)r->a[1], (unsigned long)r->a[2], (unsigned long)r->a[3],
            (unsigned long)r->a[4], (unsigned long)r->a[5], (unsigned long)r->a[6], (unsigned long)r->a[7],
            r->sr);
}

// VT52 filter of the console trap: ESC Y row column is dropped, ESC p and ESC q switch inverse video,
// which shows spaces as underscores; after ESC any other single character is swallowed.
static bool escape = false;
static bool inverse = false;
static int pending = 0;

static void console_char(uint8_t c) {
    if (escape) {
        if (c == 'Y')
            pending = 2;
        else if (c == 'q')
            inverse = false;
        else if (c == 'p')
            inverse = true;
        escape = false;
        return;
    }
    if (pending > 0) {
        pending--;
        return;
    }
    if (c == 27) {
        escape = true;
        return;
    }
    putchar(c == ' ' && inverse ? '_' : c);
}

void EmulOp(uint32_t opcode, M68kRegisters *r) {
    switch (opcode) {
    case 0x7101:
        printf("*** Breakpoint\n");
        dump_registers(stdout, r);
        QuitEmulator();
    case 0x7102:
        if (bootOs) {
            try {
                bootOs->reset();
            } catch (VelkorException &e) {
                ndebug::pdbprintf("%s", e.getErrorMessage());
            }
        }
        Reset680x0();
        return;
    case 0x712A:
        console_char((uint8_t)r->d[1]);
        fflush(stdout);
        return;
    case 0x7139:
    case 0x713A:
        return;
    case 0x71FF:
        activate_debugger();
        return;
    default:
        break;
    }
    if (opcode >= 0x71F0 && opcode <= 0x71FE) {
        fprintf(stderr, "Monitor %08x\n", opcode);
        const uint32_t instr = mmu_get_long(regs.pc);
        dump_registers(stderr, r);
        fprintf(stderr, "pc %08lx instr %08lx\n", (unsigned long)regs.pc, (unsigned long)instr);
        return;
    }
    printf("FATAL: EMUL_OP called with bogus opcode %08x\n", opcode);
    dump_registers(stdout, r);
    // A script must be able to tell this from a normal quit.
    QuitEmulator(1);
}
