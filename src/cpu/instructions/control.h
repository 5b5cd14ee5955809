// Handlers of the line-4 program-control and system instructions: CHK, LEA, PEA, LINK, UNLK, TRAP,
// TRAPV, BKPT, MOVE USP, RESET, NOP, STOP, RTE, RTD, RTS, RTR, MOVEC, JSR and JMP.
#pragma once

#include "core/main.h"
#include "cpu/instructions/anatomy.h"

namespace control_detail {
// Privileged instructions test S before anything else and raise the privilege violation with the PC
// still on the instruction.
inline bool privileged() {
    if (__builtin_expect(regs.s, 1)) return true;
    Exception(8, 0);
    return false;
}
} // namespace control_detail

// CHK ea,Dn: signed bound check of Dn (.W its low word) against 0 and the bound; only N changes, and
// only when the instruction traps.
template <OpInfo I> void h_CHK(uint32_t opcode) {
    constexpr int SZ = I.size;
    const uint32_t pc = m68k_getpc();
    uint32_t ip = pc + 2;
    const int32_t bound = (int32_t)ea::sext<SZ>(ea::read<I.smode, SZ>(srcreg<I>(opcode), ip));
    const int32_t v = (int32_t)ea::sext<SZ>(regs.d[dstreg<I>(opcode)]);
    m68k_setpc(ip);
    if (v < 0 || v > bound) {
        cznv_set((cznv_get() & ~(uint64_t)FLAGVAL_N) | ((uint64_t)(v < 0) << FLAGBIT_N));
        Exception(6, pc);
    }
}

template <OpInfo I> void h_LEA(uint32_t opcode) {
    uint32_t ip = m68k_getpc() + 2;
    const uint32_t a = ea::addr<I.smode, sz_long>(srcreg<I>(opcode), ip);
    regs.a[dstreg<I>(opcode)] = a;
    m68k_setpc(ip);
}

// PEA ea: A7 is lowered and the PC committed before the push, which is the final write.
template <OpInfo I> void h_PEA(uint32_t opcode) {
    uint32_t ip = m68k_getpc() + 2;
    const uint32_t a = ea::addr<I.smode, sz_long>(srcreg<I>(opcode), ip);
    regs.a[7] -= 4;
    ea::commit_pc(ip);
    mmu_put_long(regs.a[7], a);
}

// LINK An,#d: LINK A7 pushes the lowered A7. The push is the final write.
template <OpInfo I> void h_LINK(uint32_t opcode) {
    uint32_t ip = m68k_getpc() + 2;
    uint32_t d;
    if constexpr (I.dmode == imm2) {
        d = mmu_get_ilong(ip);
        ip += 4;
    } else {
        d = ea::sext<sz_word>(mmu_get_iword(ip));
        ip += 2;
    }
    const uint32_t r = srcreg<I>(opcode);
    const uint32_t frame = regs.a[7] - 4;
    regs.a[7] = frame;
    const uint32_t old = regs.a[r];
    regs.a[r] = frame;
    regs.a[7] += d;
    ea::commit_pc(ip);
    mmu_put_long(frame, old);
}

// UNLK An: a faulting read leaves A7 = An, which reruns to the same result.
template <OpInfo I> void h_UNLK(uint32_t opcode) {
    const uint32_t r = srcreg<I>(opcode);
    regs.a[7] = regs.a[r];
    const uint32_t v = mmu_get_long(regs.a[7]);
    regs.a[7] += 4;
    regs.a[r] = v;
    m68k_incpc(2);
}

template <OpInfo I> void h_TRAP(uint32_t opcode) {
    m68k_incpc(2);
    regs.fault_pc = m68k_getpc();
    Exception(32 + (int)srcreg<I>(opcode), 0);
}

template <OpInfo I> void h_TRAPV(uint32_t opcode) {
    const uint32_t pc = m68k_getpc();
    m68k_setpc(pc + 2);
    if (cznv_get() & FLAGVAL_V) Exception(7, pc);
}

// BKPT #n: no breakpoint acknowledge; the illegal-instruction exception with the BKPT's own address
// stacked, as for every other illegal opcode.
template <OpInfo I> void h_BKPT(uint32_t opcode) { op_illg(opcode); }

template <OpInfo I> void h_MVR2USP(uint32_t opcode) {
    if (!control_detail::privileged()) return;
    regs.usp = regs.a[srcreg<I>(opcode)];
    m68k_incpc(2);
}

template <OpInfo I> void h_MVUSP2R(uint32_t opcode) {
    if (!control_detail::privileged()) return;
    regs.a[srcreg<I>(opcode)] = regs.usp;
    m68k_incpc(2);
}

// RESET: the bus devices, native features and input are reset; the CPU's own registers are not.
template <OpInfo I> void h_RESET(uint32_t opcode) {
    if (!control_detail::privileged()) return;
    AtariReset();
    m68k_incpc(2);
}

template <OpInfo I> void h_NOP(uint32_t opcode) { m68k_incpc(2); }

// STOP #imm: the new SR takes effect at once (a cleared S switches to the user stack first); the CPU
// loop then waits for an interrupt above the new mask. A pending trace runs instead of the wait.
template <OpInfo I> void h_STOP(uint32_t opcode) {
    if (!control_detail::privileged()) return;
    regs.sr = (uint16_t)mmu_get_iword(m68k_getpc() + 2);
    MakeFromSR();
    regs.stopped = 1;
    if (!SPCFLAGS_TEST(SPC_DO_TRACE)) SPCFLAGS_SET(SPC_STOP);
    m68k_incpc(4);
}

// RTE: SR, PC and format word, then the rest of the frame by its format. A format-1 frame is a throwaway:
// its SR is applied (which can move A7 to the master stack) and the next frame is read. Formats without
// a known size raise the format error with A7 past the eight bytes already read and the SR unapplied.
template <OpInfo I> void h_RTE(uint32_t opcode) {
    if (!control_detail::privileged()) return;
    uint16_t sr;
    uint32_t pc;
    for (;;) {
        sr = (uint16_t)mmu_get_word(regs.a[7]);
        regs.a[7] += 2;
        pc = mmu_get_long(regs.a[7]);
        regs.a[7] += 4;
        const uint32_t format = mmu_get_word(regs.a[7]) >> 12;
        regs.a[7] += 2;
        uint32_t skip;
        switch (format) {
        case 0: skip = 0; break;
        case 1:
            regs.sr = sr;
            MakeFromSR();
            continue;
        case 2: skip = 4; break;
        case 7: skip = 52; break;
        case 8: skip = 50; break;
        case 9: skip = 12; break;
        case 10: skip = 24; break;
        case 11: skip = 84; break;
        default: Exception(14, 0); return;
        }
        regs.a[7] += skip;
        break;
    }
    regs.sr = sr;
    MakeFromSR();
    m68k_jump(pc);
}

template <OpInfo I> void h_RTD(uint32_t opcode) {
    const uint32_t d = ea::sext<sz_word>(mmu_get_iword(m68k_getpc() + 2));
    const uint32_t pc = mmu_get_long(regs.a[7]);
    regs.a[7] += 4 + d;
    m68k_jump(pc);
}

template <OpInfo I> void h_RTS(uint32_t opcode) {
    const uint32_t pc = mmu_get_long(regs.a[7]);
    m68k_jump(pc);
    regs.a[7] += 4;
}

// RTR: a fault on the return address restores A7 through fixup, so RTR restarts cleanly. Only the
// condition codes change; the upper byte of the popped word is ignored.
template <OpInfo I> void h_RTR(uint32_t opcode) {
    const uint32_t ccr = mmu_get_word(regs.a[7]);
    fixup.flag = 1;
    fixup.reg = 7;
    fixup.value = regs.a[7];
    regs.a[7] += 2;
    const uint32_t pc = mmu_get_long(regs.a[7]);
    regs.a[7] += 4;
    fixup.flag = 0;
    flags::set_ccr(ccr);
    m68k_jump(pc);
}

namespace control_detail {
// The general register of a MOVEC extension word: bits 15-12 number D0-D7, A0-A7.
inline uint32_t *movec_reg(uint32_t ext) {
    const uint32_t n = (ext >> 12) & 7;
    return (ext & 0x8000) ? &regs.a[n] : &regs.d[n];
}
} // namespace control_detail

// MOVEC Rc,Rn. An unassigned control register has already raised vector 4 with the PC on the MOVEC.
template <OpInfo I> void h_MOVEC2(uint32_t opcode) {
    if (!control_detail::privileged()) return;
    const uint32_t ext = mmu_get_iword(m68k_getpc() + 2);
    if (m68k_movec2((int)(ext & 0xFFF), control_detail::movec_reg(ext))) m68k_incpc(4);
}

// MOVEC Rn,Rc.
template <OpInfo I> void h_MOVE2C(uint32_t opcode) {
    if (!control_detail::privileged()) return;
    const uint32_t ext = mmu_get_iword(m68k_getpc() + 2);
    if (m68k_move2c((int)(ext & 0xFFF), control_detail::movec_reg(ext))) m68k_incpc(4);
}

// JSR ea: the return address is pushed before A7 changes, so a faulting push restarts the JSR.
template <OpInfo I> void h_JSR(uint32_t opcode) {
    uint32_t ip = m68k_getpc() + 2;
    const uint32_t target = ea::addr<I.smode, sz_long>(srcreg<I>(opcode), ip);
    mmu_put_long(regs.a[7] - 4, ip);
    regs.a[7] -= 4;
    m68k_jump(target);
}

template <OpInfo I> void h_JMP(uint32_t opcode) {
    uint32_t ip = m68k_getpc() + 2;
    const uint32_t target = ea::addr<I.smode, sz_long>(srcreg<I>(opcode), ip);
    m68k_jump(target);
}
