// The CPU register record, the status-register conversions and the CPU's hardware reset.
#include "cpu/registers.h"

#include "cpu/fpu.h"
#include "cpu/memory.h"
#include "cpu/mmu.h"
#include "cpu/newcpu.h"

// Keeps the global CPU state and converts the status register between its packed and split forms.
// MakeSR packs the mode bits and regflags into regs.sr, and must run before anyone reads that
// word. MakeFromSR unpacks it and exchanges A7 with the stored stack pointers when the mode
// changes. m68k_reset enters supervisor mode and fetches the stack pointer and PC from physical
// addresses 0 and 4.
m68k_cpu_state regs;
m68k_flags regflags;
m68k_fixup fixup;

void MakeSR() {
    const uint32_t f = (uint32_t)regflags.cznv;
    regs.sr =
        (uint16_t)((regs.t1 << 15) | (regs.t0 << 14) | (regs.s << 13) | (regs.m << 12) | (regs.intmask << 8) |
                   ((regflags.x & 1) << 4) | (((f >> FLAGBIT_N) & 1) << 3) | (((f >> FLAGBIT_Z) & 1) << 2) |
                   (((f >> FLAGBIT_V) & 1) << 1) | ((f >> FLAGBIT_C) & 1));
}

void MakeFromSR() {
    const uint32_t sr = regs.sr;
    // The old bits decide where the current A7 is saved, the new ones which stack pointer is
    // loaded, so both are needed.
    const int olds = regs.s, oldm = regs.m;

    regs.t1 = (sr >> 15) & 1;
    regs.t0 = (sr >> 14) & 1;
    regs.s = (sr >> 13) & 1;
    mmu_set_super(regs.s);
    regs.m = (sr >> 12) & 1;
    regs.intmask = (sr >> 8) & 7;
    m68k_update_live_flags();
    regflags.x = (sr >> 4) & 1;
    SET_CZNV(sr & 1, (sr >> 2) & 1, (sr >> 3) & 1, (sr >> 1) & 1);

    if (olds != regs.s) {
        if (olds) {
            if (oldm)
                regs.msp = regs.a[7];
            else
                regs.isp = regs.a[7];
            regs.a[7] = regs.usp;
        } else {
            regs.usp = regs.a[7];
            regs.a[7] = regs.m ? regs.msp : regs.isp;
        }
    } else if (olds && oldm != regs.m) {
        if (oldm) {
            regs.msp = regs.a[7];
            regs.a[7] = regs.isp;
        } else {
            regs.isp = regs.a[7];
            regs.a[7] = regs.msp;
        }
    }

    if (regs.t1 || regs.t0)
        SPCFLAGS_SET(SPC_TRACE);
    else
        SPCFLAGS_CLEAR(SPC_TRACE);
}

void m68k_reset() {
    regs.s = 1;
    regs.m = 0;
    regs.stopped = 0;
    regs.t1 = 0;
    regs.t0 = 0;
    SET_CZNV(0, 0, 0, 0);
    regflags.x = 0;
    // The CPU thread owns the reset: the whole word goes without the lock.
    __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED);
    regs.intmask = 7;
    m68k_update_live_flags();
    regs.dfc = regs.sfc = 0;
    regs.vbr = 0;
    // Clears bit 15, the 68040's translation enable, and keeps the lower bits.
    mmu_set_tc(regs.tc & 0x7FFF);
    regs.a[7] = phys_get_long(0);
    regs.pc = regs.fault_pc = phys_get_long(4);
    fpu_reset();
    mmu_reset();
    mmu_set_super(true);
    regs.cacr = 0;
    regs.caar = 0;
}
