// Handlers of add, subtract, negate, clear and compare, with their immediate (ADDI, SUBI, CMPI), quick
// (ADDQ, SUBQ), address-register (ADDA, SUBA, CMPA) and extended (ADDX, SUBX, NEGX) forms.
#pragma once

#include "cpu/instructions/anatomy.h"
#include "cpu/instructions/hostflags.h"

namespace addsub {

// The source operand of a two-operand group: a quick value from the opcode, an immediate, a register or
// memory (with its (An)+/-(An) update made right after the read).
template <OpInfo I, int SZ> inline uint32_t source(uint32_t opcode, uint32_t &ip) {
    if constexpr (I.smode == immi)
        return (uint32_t)imm8_table[srcreg<I>(opcode)];
    else
        return ea::read<I.smode, SZ>(srcreg<I>(opcode), ip);
}

template <bool SUB, int SZ> inline uint32_t arith(uint32_t d, uint32_t s) {
    uint64_t img;
    const uint32_t r = SUB ? hostflags::sub<SZ>(d, s, img) : hostflags::add<SZ>(d, s, img);
    cznv_set(img);
    regflags.x = img;
    return r;
}

// ADD, SUB, ADDI, SUBI, ADDQ, SUBQ: a data-register destination, or a memory read-modify-write under the
// final-write rule.
template <OpInfo I, bool SUB> inline void add_sub(uint32_t opcode) {
    constexpr int SZ = I.size;
    uint32_t ip = m68k_getpc() + 2;
    const uint32_t s = source<I, SZ>(opcode, ip);
    const uint32_t dr = dstreg<I>(opcode);
    if constexpr (I.dmode == Dreg) {
        ea::write_dreg<SZ>(dr, arith<SUB, SZ>(regs.d[dr], s));
        m68k_setpc(ip);
    } else {
        const uint32_t a = ea::addr<I.dmode, SZ>(dr, ip);
        const uint32_t d = ea::read_mem<SZ>(a);
        ea::commit_step<I.dmode, SZ>(dr);
        const uint32_t r = arith<SUB, SZ>(d, s);
        ea::commit_pc(ip);
        ea::write_mem<SZ>(a, r);
    }
}

// ADDA, SUBA and the quick forms on An: the whole register, no condition code.
template <OpInfo I, bool SUB> inline void add_sub_a(uint32_t opcode) {
    uint32_t ip = m68k_getpc() + 2;
    uint32_t s;
    if constexpr (I.smode == immi)
        s = (uint32_t)imm8_table[srcreg<I>(opcode)];
    else if constexpr (I.size == sz_word)
        s = ea::sext<sz_word>(ea::read<I.smode, sz_word>(srcreg<I>(opcode), ip));
    else
        s = ea::read<I.smode, sz_long>(srcreg<I>(opcode), ip);
    const uint32_t dr = dstreg<I>(opcode);
    regs.a[dr] = SUB ? regs.a[dr] - s : regs.a[dr] + s;
    m68k_setpc(ip);
}

// ADDX and SUBX condition codes, from the top bits of the operands and result. Z only ever clears.
template <bool SUB, int SZ> inline uint32_t extended(uint32_t d, uint32_t s) {
    constexpr uint32_t m = ea::mask<SZ>();
    d &= m;
    s &= m;
    const uint32_t x = regflags.x & 1;
    const uint32_t r = (SUB ? d - s - x : d + s + x) & m;
    constexpr int top = 8 * ea::bytes<SZ>() - 1;
    const uint32_t sb = s >> top, db = d >> top, rb = r >> top;
    uint32_t v, c;
    if constexpr (SUB) {
        v = (sb ^ db) & (rb ^ db);
        c = sb ^ ((sb ^ rb) & (db ^ rb));
    } else {
        v = (sb ^ rb) & (db ^ rb);
        c = sb ^ ((sb ^ db) & (rb ^ db));
    }
    const uint64_t xi = (cznv_get() & ~(uint64_t)(FLAGVAL_C | FLAGVAL_V)) | c | ((uint64_t)v << FLAGBIT_V);
    regflags.x = xi;
    uint64_t f = (xi & ~(uint64_t)FLAGVAL_N) | ((uint64_t)rb << FLAGBIT_N);
    if (r != 0) f &= ~(uint64_t)FLAGVAL_Z;
    cznv_set(f);
    return r;
}

template <OpInfo I, bool SUB> inline void add_sub_x(uint32_t opcode) {
    constexpr int SZ = I.size;
    const uint32_t y = srcreg<I>(opcode), x = dstreg<I>(opcode);
    if constexpr (I.smode == Dreg) {
        ea::write_dreg<SZ>(x, extended<SUB, SZ>(regs.d[x], regs.d[y]));
        m68k_incpc(2);
    } else {
        // -(Ay),-(Ax): Ay moves before the destination read, so fixup guards it.
        const uint32_t sa = regs.a[y] - ea::step<SZ>(y);
        const uint32_t s = ea::read_mem<SZ>(sa);
        fixup.flag = 1;
        fixup.reg = (int32_t)y;
        fixup.value = regs.a[y];
        regs.a[y] = sa;
        const uint32_t da = regs.a[x] - ea::step<SZ>(x);
        const uint32_t d = ea::read_mem<SZ>(da);
        regs.a[x] = da;
        fixup.flag = 0;
        const uint32_t r = extended<SUB, SZ>(d, s);
        ea::commit_pc(m68k_getpc() + 2);
        ea::write_mem<SZ>(da, r);
    }
}

// CMP, CMPI (register or memory operand compared with the source) and CMPA (whole An, word sources
// sign-extended). X is never touched.
template <OpInfo I> inline void compare(uint32_t opcode) {
    constexpr int SZ = I.size;
    uint32_t ip = m68k_getpc() + 2;
    const uint32_t s = source<I, SZ>(opcode, ip);
    const uint32_t dr = dstreg<I>(opcode);
    uint32_t d;
    if constexpr (I.dmode == Dreg)
        d = regs.d[dr];
    else
        d = ea::read<I.dmode, SZ>(dr, ip);
    cznv_set(hostflags::cmp<SZ>(d, s));
    m68k_setpc(ip);
}

// NEGX: 0 - operand - X with Z kept on a zero result; V = s AND r, C = s OR r.
template <int SZ> inline uint32_t negx(uint32_t v) {
    constexpr int top = 8 * ea::bytes<SZ>() - 1;
    const uint32_t r = (0u - v - (uint32_t)(regflags.x & 1)) & ea::mask<SZ>();
    const uint32_t sb = (v >> top) & 1, rb = r >> top;
    const uint64_t xi =
        (cznv_get() & ~(uint64_t)(FLAGVAL_C | FLAGVAL_V)) | (sb | rb) | ((uint64_t)(sb & rb) << FLAGBIT_V);
    regflags.x = xi;
    uint64_t f = (xi & ~(uint64_t)FLAGVAL_N) | ((uint64_t)rb << FLAGBIT_N);
    if (r != 0) f &= ~(uint64_t)FLAGVAL_Z;
    cznv_set(f);
    return r;
}

// NEG and NEGX on a data register or memory (read-modify-write, final-write rule).
template <OpInfo I, bool EXTEND> inline void negate(uint32_t opcode) {
    constexpr int SZ = I.size;
    const uint32_t r = srcreg<I>(opcode);
    if constexpr (I.smode == Dreg) {
        ea::write_dreg<SZ>(r, EXTEND ? negx<SZ>(regs.d[r] & ea::mask<SZ>()) : arith<true, SZ>(0, regs.d[r]));
        m68k_incpc(2);
    } else {
        uint32_t ip = m68k_getpc() + 2;
        const uint32_t a = ea::addr<I.smode, SZ>(r, ip);
        const uint32_t v = ea::read_mem<SZ>(a);
        ea::commit_step<I.smode, SZ>(r);
        const uint32_t res = EXTEND ? negx<SZ>(v) : arith<true, SZ>(0, v);
        ea::commit_pc(ip);
        ea::write_mem<SZ>(a, res);
    }
}

} // namespace addsub

template <OpInfo I> void h_ADD(uint32_t opcode) {
    addsub::add_sub<I, false>(opcode);
}
template <OpInfo I> void h_SUB(uint32_t opcode) {
    addsub::add_sub<I, true>(opcode);
}
template <OpInfo I> void h_ADDA(uint32_t opcode) {
    addsub::add_sub_a<I, false>(opcode);
}
template <OpInfo I> void h_SUBA(uint32_t opcode) {
    addsub::add_sub_a<I, true>(opcode);
}
template <OpInfo I> void h_ADDX(uint32_t opcode) {
    addsub::add_sub_x<I, false>(opcode);
}
template <OpInfo I> void h_SUBX(uint32_t opcode) {
    addsub::add_sub_x<I, true>(opcode);
}
template <OpInfo I> void h_NEG(uint32_t opcode) {
    addsub::negate<I, false>(opcode);
}
template <OpInfo I> void h_NEGX(uint32_t opcode) {
    addsub::negate<I, true>(opcode);
}

// CLR never reads its operand: the flag image is the constant Z, X is kept.
template <OpInfo I> void h_CLR(uint32_t opcode) {
    constexpr int SZ = I.size;
    const uint32_t r = srcreg<I>(opcode);
    if constexpr (I.smode == Dreg) {
        ea::write_dreg<SZ>(r, 0);
        cznv_set(uint64_t(FLAGVAL_Z));
        m68k_incpc(2);
    } else {
        uint32_t ip = m68k_getpc() + 2;
        const uint32_t a = ea::addr<I.smode, SZ>(r, ip);
        ea::commit_step<I.smode, SZ>(r);
        cznv_set(uint64_t(FLAGVAL_Z));
        ea::commit_pc(ip);
        ea::write_mem<SZ>(a, 0);
    }
}

template <OpInfo I> void h_CMP(uint32_t opcode) {
    addsub::compare<I>(opcode);
}

template <OpInfo I> void h_CMPA(uint32_t opcode) {
    uint32_t ip = m68k_getpc() + 2;
    uint32_t s;
    if constexpr (I.size == sz_word)
        s = ea::sext<sz_word>(ea::read<I.smode, sz_word>(srcreg<I>(opcode), ip));
    else
        s = ea::read<I.smode, sz_long>(srcreg<I>(opcode), ip);
    cznv_set(hostflags::cmp<sz_long>(regs.a[dstreg<I>(opcode)], s));
    m68k_setpc(ip);
}

// CMPM (Ay)+,(Ax)+: Ay moves before the second read, so fixup guards it.
template <OpInfo I> void h_CMPM(uint32_t opcode) {
    constexpr int SZ = I.size;
    const uint32_t y = srcreg<I>(opcode), x = dstreg<I>(opcode);
    const uint32_t s = ea::read_mem<SZ>(regs.a[y]);
    fixup.flag = 1;
    fixup.reg = (int32_t)y;
    fixup.value = regs.a[y];
    regs.a[y] += ea::step<SZ>(y);
    const uint32_t d = ea::read_mem<SZ>(regs.a[x]);
    regs.a[x] += ea::step<SZ>(x);
    fixup.flag = 0;
    cznv_set(hostflags::cmp<SZ>(d, s));
    m68k_incpc(2);
}
