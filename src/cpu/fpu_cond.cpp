// FPU conditions: the 32 predicates on the FPSR condition codes, FBcc, FScc, FDBcc and FTRAPcc, and the
// idle frames of FSAVE and FRESTORE.
#include "cpu/fpu_impl.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"

// Predicate bits 3-0 select the condition, bit 4 makes it signal BSUN on an unordered result, bit 5 is
// ignored. Never takes an exception.
static bool check_fp_cond(uint32_t pred) {
    const uint32_t cc = fpu.fpsr_cc;
    const bool n = cc & FPSR_CC_N, z = cc & FPSR_CC_Z, nan = cc & FPSR_CC_NAN;
    // Recording BSUN does not alter the answer: predicate 0x12 on a NaN sets both bits and still
    // returns false.
    if ((pred & 0x10) && nan) {
        fpu.fpsr_exception |= FPSR_BSUN;
        fpu.fpsr_accrued |= FPSR_ACCR_IOP;
    }
    // Unless NaN and Z are both set, predicates p and 0xF - p give opposite answers: 3 is ordered
    // and greater or equal, 0xC is unordered or less.
    switch (pred & 0xF) {
    case 0x0:
        return false;
    case 0x1:
        return z;
    case 0x2:
        return !(nan || z || n);
    case 0x3:
        return z || !(nan || n);
    case 0x4:
        return n && !(nan || z);
    case 0x5:
        return z || (n && !nan);
    case 0x6:
        return !(nan || z);
    case 0x7:
        return !nan;
    case 0x8:
        return nan;
    case 0x9:
        return nan || z;
    case 0xA:
        return nan || !(n || z);
    case 0xB:
        return nan || z || !n;
    case 0xC:
        return nan || (n && !z);
    case 0xD:
        return nan || z || n;
    case 0xE:
        return !z;
    default:
        return true;
    }
}

// The sum wraps modulo 2^32, so a backward branch passes a negative displacement: oldpc 0x1000
// with extra 0xFFFFFFF0 lands on 0xFF0.
void fpuop_bcc(uint32_t opcode, uint32_t oldpc, uint32_t extra) {
    if (check_fp_cond(opcode & 0x3F)) {
        regs.pc = oldpc + extra;
        regs.fault_pc = regs.pc;
    }
}

// The byte goes out before -(An) or (An)+ moves the register, so a faulting write restarts the
// instruction with An as it was.
void fpuop_scc(uint32_t opcode, uint32_t extra) {
    const int mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (mode == 0) {
        const uint32_t v = check_fp_cond(extra & 0x3F) ? 0xFF : 0x00;
        regs.d[reg] = (regs.d[reg] & 0xFFFFFF00) | v;
        return;
    }
    const uint32_t insn = regs.pc - 4;
    uint32_t ad;
    if (!get_fp_addr(opcode, &ad, true)) return fpu_fline(opcode, insn);
    // Tested only once the address is accepted, so an F-line exit leaves BSUN unrecorded.
    const uint32_t v = check_fp_cond(extra & 0x3F) ? 0xFF : 0x00;
    // A byte step on A7 is 2, which keeps the stack pointer even.
    const uint32_t s = reg == 7 ? 2 : 1;
    if (mode == 4) ad -= s;
    mmu_put_byte(ad, (uint8_t)v);
    if (mode == 4)
        regs.a[reg] -= s;
    else if (mode == 3)
        regs.a[reg] += s;
}

void fpuop_dbcc(uint32_t opcode, uint32_t extra) {
    // The branch is relative to the displacement word itself, so its address is kept before the PC
    // moves past it.
    const uint32_t disp_addr = regs.pc;
    const int32_t disp = (int16_t)mmu_get_iword(disp_addr);
    regs.pc += 2;
    if (check_fp_cond(extra & 0x3F)) return;
    const int reg = opcode & 7;
    // Only the low word counts: 0x00010000 becomes 0x0001FFFF and the loop ends, so a count of 3
    // branches three times and then falls through.
    const uint32_t low = (regs.d[reg] - 1) & 0xFFFF;
    regs.d[reg] = (regs.d[reg] & 0xFFFF0000) | low;
    if (low != 0xFFFF) {
        regs.pc = disp_addr + (uint32_t)disp;
        regs.fault_pc = regs.pc;
    }
}

void fpuop_trapcc(uint32_t opcode, uint32_t oldpc, uint32_t extra) {
    if (check_fp_cond(extra & 0x3F)) Exception(7, oldpc - 2);
}

void fpuop_save(uint32_t opcode) {
    const int mode = (opcode >> 3) & 7, reg = opcode & 7;
    const uint32_t insn = regs.pc - 2;
    uint32_t ad;
    if (mode == 3 || !get_fp_addr(opcode, &ad, true)) return fpu_fline(opcode, insn);
    if (fpu.is_68040) {
        if (mode == 4) ad -= 4;
        mmu_put_long(ad, 0x41000000);
    } else {
        // The frame is the header long plus the 0x18 (24) bytes its size byte announces, the
        // length fpuop_restore skips.
        if (mode == 4) ad -= 28;
        mmu_put_long(ad, 0x1F180000);
        for (uint32_t i = 4; i < 28; i += 4)
            mmu_put_long(ad + i, 0);
    }
    // An moves after the last write, so a fault midway leaves it unchanged for the restart.
    if (mode == 4) regs.a[reg] = ad;
}

void fpuop_restore(uint32_t opcode) {
    const int mode = (opcode >> 3) & 7, reg = opcode & 7;
    const uint32_t insn = regs.pc - 2;
    uint32_t ad;
    if (mode == 4 || !get_fp_addr(opcode, &ad, false)) return fpu_fline(opcode, insn);
    const uint32_t head = mmu_get_long(ad);
    ad += 4;
    // A zero top byte marks a null frame, which resets the FPU and takes 4 bytes. For other frames
    // the body is skipped unread: 0x1F180000 advances 28 bytes in all, 0x41000000 only 4.
    if (head > 0x00FFFFFF)
        ad += (head >> 16) & 0xFF;
    else
        fpu_reset();
    if (mode == 3) regs.a[reg] = ad;
}
