// Instruction semantics shared by many handlers: the 68020 indexed and memory-indirect address, memory
// bit fields, the long multiply and divide, and MOVEC in both directions.
#include <cstdint>

#include "cpu/memory.h"
#include "cpu/mmu.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"

// Carries out instruction steps that are too long to repeat in each handler, working directly on
// regs and regflags. The address code reads extension words at regs.pc and advances it, so calls
// must follow the order of the instruction stream. get_bitfield saves the bits around a field in
// bdata and put_bitfield merges them back, so both need the same address, offset and width.
// Division by zero and unknown control registers end in Exception.
uint32_t get_disp_ea_020(uint32_t base, uint32_t dp) {
    const int reg = (dp >> 12) & 15;
    uint32_t idx = (reg & 8) ? regs.a[reg & 7] : regs.d[reg & 7];
    // A word index uses just the low half, sign-extended before scaling: 0x0000FFFF counts as -1.
    if (!(dp & 0x800)) idx = (uint32_t)(int32_t)(int16_t)idx;
    idx <<= (dp >> 9) & 3;

    // The brief form ends here. For dp = 0x1204 with D1 = 3, the word index is doubled to 6 and
    // the displacement is 4, giving base + 10.
    if (!(dp & 0x100)) return base + (uint32_t)(int32_t)(int8_t)dp + idx;

    uint32_t bd = 0, od = 0;
    if (dp & 0x80) base = 0;
    if (dp & 0x40) idx = 0;
    // The base displacement precedes the outer one in the instruction stream, so the two reads
    // cannot change places.
    if ((dp & 0x30) == 0x20) {
        bd = (uint32_t)(int32_t)(int16_t)mmu_get_iword(regs.pc);
        regs.pc += 2;
    } else if ((dp & 0x30) == 0x30) {
        bd = mmu_get_ilong(regs.pc);
        regs.pc += 4;
    }
    if ((dp & 3) == 2) {
        od = (uint32_t)(int32_t)(int16_t)mmu_get_iword(regs.pc);
        regs.pc += 2;
    } else if ((dp & 3) == 3) {
        od = mmu_get_ilong(regs.pc);
        regs.pc += 4;
    }
    const bool post = dp & 4;
    // The index is added before the memory fetch, or after it when bit 2 is set. If the low two
    // bits are 0 there is no fetch.
    base += bd + (post ? 0 : idx);
    if (dp & 3) base = mmu_get_long(base);
    return base + od + (post ? idx : 0);
}

// The memory-indirect forms for the handlers' units, through an entry that keeps the registers.
extern "C" uint32_t get_disp_ea_indirect(uint32_t base, uint32_t dp) {
    return get_disp_ea_020(base, dp);
}
#if defined(__x86_64__)
MMU_KEEP_ENTRY(get_disp_ea_indirect);
#endif

// ---- Bit fields ----

static inline uint32_t top_mask(int width) {
    // The 64-bit constant keeps the shift defined for width 0, where it is 32 and the mask becomes
    // 0.
    return (uint32_t)(0xFFFFFFFFull << (32 - width));
}

// Returns the field starting at bit 31 with the following bits still below it, so the caller has
// to shift it down. Byte 0xB5 with offset 2 and width 3 returns 0xD4000000, whose top three bits
// are 6, and saves 0x85 in bdata[0]. src must already address the byte holding the first bit, as
// just offset & 7 is used.
uint32_t get_bitfield(uint32_t src, uint32_t bdata[2], int32_t offset, int width) {
    const int b = offset & 7;
    const uint32_t m = top_mask(width);
    uint32_t v, tmp;
    switch ((b + width + 7) >> 3) {
    case 1:
        tmp = mmu_get_byte(src);
        bdata[0] = tmp & ~(m >> (b + 24));
        return tmp << (b + 24);
    case 2:
        tmp = mmu_get_word(src);
        bdata[0] = tmp & ~(m >> (b + 16));
        return tmp << (b + 16);
    case 3:
        tmp = mmu_get_word(src);
        bdata[0] = tmp & ~(m >> (b + 16));
        v = tmp << (b + 16);
        tmp = mmu_get_byte(src + 2);
        bdata[1] = tmp & ~(m >> (b + 8));
        return v | (tmp << (b + 8));
    case 4:
        tmp = mmu_get_long(src);
        bdata[0] = tmp & ~(m >> b);
        return tmp << b;
    case 5:
        tmp = mmu_get_long(src);
        bdata[0] = tmp & ~(m >> b);
        v = tmp << b;
        tmp = mmu_get_byte(src + 4);
        // Five bytes are needed only when b is at least 1, so the shifts by 8 - b stay between 1
        // and 7.
        bdata[1] = tmp & ~(m << (8 - b)) & 0xFF;
        return v | (tmp >> (8 - b));
    default:
        return 0;
    }
}

void put_bitfield(uint32_t dst, uint32_t bdata[2], uint32_t val, int32_t offset, int width) {
    const int w = (offset & 7) + width;
    // Surplus high bits of val would spill into the neighbours. Width 32 is left out because a
    // 32-bit shift by 32 is undefined.
    if (width < 32) val &= (1u << width) - 1;
    switch ((w + 7) >> 3) {
    case 1:
        mmu_put_byte(dst, (uint8_t)((val << (8 - w)) | bdata[0]));
        break;
    case 2:
        mmu_put_word(dst, (uint16_t)((val << (16 - w)) | bdata[0]));
        break;
    case 3:
        mmu_put_word(dst, (uint16_t)((val >> (w - 16)) | bdata[0]));
        mmu_put_byte(dst + 2, (uint8_t)((val << (24 - w)) | bdata[1]));
        break;
    case 4:
        mmu_put_long(dst, (val << (32 - w)) | bdata[0]);
        break;
    case 5:
        mmu_put_long(dst, (val >> (w - 32)) | bdata[0]);
        mmu_put_byte(dst + 4, (uint8_t)((val << (40 - w)) | bdata[1]));
        break;
    default:
        break;
    }
}

// ---- Long multiply and divide ----

void m68k_mull(uint32_t opcode, uint32_t src, uint16_t extra) {
    const int dl = (extra >> 12) & 7;
    const bool is_signed = extra & 0x800;
    const uint64_t p = is_signed ? (uint64_t)((int64_t)(int32_t)regs.d[dl] * (int64_t)(int32_t)src)
                                 : (uint64_t)regs.d[dl] * src;
    if (extra & 0x400) {
        SET_CZNV(0, p == 0, (uint32_t)(p >> 63), 0);
        // The low half is written last and so remains when both fields name the same register.
        regs.d[extra & 7] = (uint32_t)(p >> 32);
        regs.d[dl] = (uint32_t)p;
    } else {
        // N and Z describe the 32 bits written.
        const uint32_t lo = (uint32_t)p;
        // Overflow means the dropped upper half is more than an extension of the result. 0x10000
        // times 0x8000 gives 0x80000000, which overflows signed but not unsigned.
        const bool v = is_signed ? (int64_t)p != (int64_t)(int32_t)lo : (p >> 32) != 0;
        SET_CZNV(0, lo == 0, lo >> 31, v);
        regs.d[dl] = lo;
    }
}

// Keeps Z, sets N and V and clears C. The callers return at once, so both operand registers keep
// their values.
static inline void divl_overflow() {
    regflags.cznv = (regflags.cznv & FLAGVAL_Z) | FLAGVAL_N | FLAGVAL_V;
}

void m68k_divl(uint32_t opcode, uint32_t src, uint16_t extra, uint32_t oldpc) {
    if (src == 0) {
        Exception(5, oldpc);
        return;
    }
    const int dq = (extra >> 12) & 7, dr = extra & 7;
    const bool wide = extra & 0x400;
    uint32_t q32, r32;
    if (extra & 0x800) {
        const int64_t a =
            wide ? (int64_t)(((uint64_t)regs.d[dr] << 32) | regs.d[dq]) : (int64_t)(int32_t)regs.d[dq];
        const int64_t d = (int32_t)src;
        // -2^63 / -1 does not fit, and the host division would trap on it.
        if (a == INT64_MIN && d == -1) return divl_overflow();
        const int64_t q = a / d;
        // The narrow form can fail here too: -2^31 / -1 gives 2^31, one more than INT32_MAX.
        if (q < INT32_MIN || q > INT32_MAX) return divl_overflow();
        q32 = (uint32_t)q;
        r32 = (uint32_t)(a % d);
    } else {
        const uint64_t a = wide ? ((uint64_t)regs.d[dr] << 32) | regs.d[dq] : regs.d[dq];
        const uint64_t q = a / src;
        if (q > 0xFFFFFFFFu) return divl_overflow();
        q32 = (uint32_t)q;
        r32 = (uint32_t)(a % src);
    }
    SET_CZNV(0, q32 == 0, q32 >> 31, 0);
    // The quotient is written second, so it wins when dr and dq are the same register.
    regs.d[dr] = r32;
    regs.d[dq] = q32;
}

// ---- MOVEC ----

bool m68k_move2c(int regno, uint32_t *regp) {
    const uint32_t v = *regp;
    switch (regno) {
    case 0x000:
        regs.sfc = v & 7;
        break;
    case 0x001:
        regs.dfc = v & 7;
        break;
    case 0x002:
        regs.cacr = v & 0x80008000;
        break;
    case 0x003:
        mmu_set_tc(v & 0xC000);
        break;
    case 0x004:
        regs.itt0 = v & 0xFFFFE364;
        // Instruction fetch depends on the translation registers, so the page held for it is
        // dropped after a change.
        ipage_drop();
        break;
    case 0x005:
        regs.itt1 = v & 0xFFFFE364;
        ipage_drop();
        break;
    case 0x006:
        regs.dtt0 = v & 0xFFFFE364;
        ipage_drop();
        break;
    case 0x007:
        regs.dtt1 = v & 0xFFFFE364;
        ipage_drop();
        break;
    case 0x800:
        regs.usp = v;
        break;
    case 0x801:
        regs.vbr = v;
        break;
    case 0x802:
        regs.caar = v & 0xFC;
        break;
    case 0x803:
        regs.msp = v;
        // The active supervisor stack pointer lives in A7, so a write to it must reach A7 as well
        // as its stored copy.
        if (regs.m) regs.a[7] = v;
        break;
    case 0x804:
        regs.isp = v;
        if (!regs.m) regs.a[7] = v;
        break;
    case 0x805:
        regs.mmusr = v;
        break;
    case 0x806:
        regs.urp = v & 0xFFFFFF00;
        ipage_drop();
        break;
    case 0x807:
        regs.srp = v & 0xFFFFFF00;
        ipage_drop();
        break;
    default:
        // Vector 4 is the illegal-instruction exception. The false result tells the caller that no
        // register was written.
        Exception(4, 0);
        return false;
    }
    return true;
}

bool m68k_movec2(int regno, uint32_t *regp) {
    switch (regno) {
    case 0x000:
        *regp = regs.sfc;
        break;
    case 0x001:
        *regp = regs.dfc;
        break;
    case 0x002:
        *regp = regs.cacr;
        break;
    case 0x003:
        *regp = regs.tc;
        break;
    case 0x004:
        *regp = regs.itt0;
        break;
    case 0x005:
        *regp = regs.itt1;
        break;
    case 0x006:
        *regp = regs.dtt0;
        break;
    case 0x007:
        *regp = regs.dtt1;
        break;
    case 0x800:
        *regp = regs.usp;
        break;
    case 0x801:
        *regp = regs.vbr;
        break;
    case 0x802:
        *regp = regs.caar;
        break;
    // While M is set, pushes and pops move just A7 and regs.msp falls behind, so the live value is
    // read from A7. The next case mirrors this for regs.isp.
    case 0x803:
        *regp = regs.m ? regs.a[7] : regs.msp;
        break;
    case 0x804:
        *regp = regs.m ? regs.isp : regs.a[7];
        break;
    case 0x805:
        *regp = regs.mmusr;
        break;
    case 0x806:
        *regp = regs.urp;
        break;
    case 0x807:
        *regp = regs.srp;
        break;
    default:
        Exception(4, 0);
        return false;
    }
    return true;
}
