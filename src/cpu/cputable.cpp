// The dispatch table: built once at start-up from the decode records and the generated handler list.
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "cpu/fpu.h"
#include "cpu/newcpu.h"
#include "cpu/readcpu.h"

cpuop_func *cpufunctbl[65536];
cpuop_func *cpuinnertbl[65536];
cpuop_func *m68k_leave_table[65536];
cpuop_func **m68k_run_table = m68k_leave_table;
uintptr_t m68k_run_floor = UINTPTR_MAX;
int movem_index1[256];
int movem_index2[256];
int movem_next[256];
const int areg_byteinc[8] = {1, 1, 1, 1, 1, 1, 1, 2};
const int imm8_table[8] = {8, 1, 2, 3, 4, 5, 6, 7};

static void build_movem_tables() {
    for (int m = 0; m < 256; m++) {
        int low = 8;
        for (int b = 0; b < 8; b++)
            if (m & (1 << b)) {
                low = b;
                break;
            }
        movem_index1[m] = low;
        movem_index2[m] = 7 - low;
        movem_next[m] = m & (m - 1);
    }
}

void init_m68k() {
    build_movem_tables();
    read_table68k();
    do_merges();
    for (auto &f : cpufunctbl) f = op_illg_1;
    for (const cputbl *t = op_smalltbl_0_ff; t->handler; t++)
        if (t->specific == 0) cpufunctbl[t->opcode] = t->handler;
    for (uint32_t op = 0; op < 65536; op++) {
        const instr &r = table68k[op];
        if (r.mnemonic == 0 || r.cpu_level > 4 || r.group_root == -1) continue;
        cpuop_func *f = cpufunctbl[r.group_root];
        if (f == op_illg_1) {
            fprintf(stderr, "no handler for opcode %04x (group %04x)\n", op, (unsigned)r.group_root);
            abort();
        }
        cpufunctbl[op] = f;
    }
    for (const cputbl *t = op_smalltbl_0_ff; t->handler; t++)
        if (t->specific != 0) cpufunctbl[t->opcode] = t->handler;
    m68k_use_interior_handlers(true);
    for (auto &f : m68k_leave_table) f = m68k_run_stop;
    fpu_init(CPUType == 4);
}

void m68k_use_interior_handlers(bool on) {
    // Both lists hold the group roots in the same order; every member of a group runs its root's
    // handler, and an opcode whose handler is not a generated one (a host stub) runs it through
    // m68k_run_ordinary.
    std::unordered_map<cpuop_func *, cpuop_func *> inner;
    if (on)
        for (size_t k = 0; op_smalltbl_0_ff[k].handler; k++) {
            if (op_smalltbl_0_in[k].opcode != op_smalltbl_0_ff[k].opcode) abort();
            inner[op_smalltbl_0_ff[k].handler] = op_smalltbl_0_in[k].handler;
        }
    for (uint32_t op = 0; op < 65536; op++) {
        const auto it = inner.find(cpufunctbl[op]);
        cpuinnertbl[op] = it == inner.end() ? m68k_run_ordinary : it->second;
    }
}

void m68k_set_handler(uint32_t opcode, cpuop_func *f) {
    cpufunctbl[opcode] = f;
    cpuinnertbl[opcode] = m68k_run_ordinary;
}

void exit_m68k() {
    fpu_exit();
    free_table68k();
}
