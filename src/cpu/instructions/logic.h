// Handlers of the logical operations (OR, AND, EOR, NOT and the immediate forms ORI, ANDI, EORI, also to
// CCR and SR), tests (TST, TAS), SWAP, sign extension and EXG.
#pragma once

#include "cpu/instructions/anatomy.h"
#include "cpu/instructions/hostflags.h"

namespace logic {

enum Op { OR, AND, EOR };

template <Op OP> inline uint32_t apply(uint32_t d, uint32_t s) {
    if constexpr (OP == OR)
        return d | s;
    else if constexpr (OP == AND)
        return d & s;
    else
        return d ^ s;
}

// OR, AND, EOR and their immediate forms: a data-register destination, or a memory read-modify-write
// under the final-write rule. X is kept.
template <OpInfo I, Op OP> inline void binary(uint32_t opcode) {
    constexpr int SZ = I.size;
    uint32_t ip = m68k_getpc() + 2;
    const uint32_t s = ea::read<I.smode, SZ>(srcreg<I>(opcode), ip);
    const uint32_t dr = dstreg<I>(opcode);
    if constexpr (I.dmode == Dreg) {
        const uint32_t r = apply<OP>(regs.d[dr], s);
        flags::logic<SZ>(r);
        ea::write_dreg<SZ>(dr, r);
        m68k_setpc(ip);
    } else {
        const uint32_t a = ea::addr<I.dmode, SZ>(dr, ip);
        const uint32_t r = apply<OP>(ea::read_mem<SZ>(a), s);
        ea::commit_step<I.dmode, SZ>(dr);
        flags::logic<SZ>(r);
        ea::commit_pc(ip);
        ea::write_mem<SZ>(a, r);
    }
}

// ORI, ANDI, EORI to CCR (byte size, any privilege: the system byte is kept) and to SR (word size,
// supervisor only, tested before the immediate is read).
template <OpInfo I, Op OP> inline void to_sr(uint32_t) {
    if constexpr (I.size != sz_byte) {
        if (!regs.s) {
            Exception(8, 0);
            return;
        }
    }
    MakeSR();
    uint32_t imm = mmu_get_iword(m68k_getpc() + 2);
    if constexpr (I.size == sz_byte) imm = OP == AND ? (imm | 0xFF00) : (imm & 0x00FF);
    regs.sr = (uint16_t)apply<OP>(regs.sr, imm);
    MakeFromSR();
    m68k_incpc(4);
}

} // namespace logic

template <OpInfo I> void h_OR(uint32_t opcode) {
    logic::binary<I, logic::OR>(opcode);
}
template <OpInfo I> void h_AND(uint32_t opcode) {
    logic::binary<I, logic::AND>(opcode);
}
template <OpInfo I> void h_EOR(uint32_t opcode) {
    logic::binary<I, logic::EOR>(opcode);
}
template <OpInfo I> void h_ORSR(uint32_t opcode) {
    logic::to_sr<I, logic::OR>(opcode);
}
template <OpInfo I> void h_ANDSR(uint32_t opcode) {
    logic::to_sr<I, logic::AND>(opcode);
}
template <OpInfo I> void h_EORSR(uint32_t opcode) {
    logic::to_sr<I, logic::EOR>(opcode);
}

template <OpInfo I> void h_NOT(uint32_t opcode) {
    constexpr int SZ = I.size;
    const uint32_t r = srcreg<I>(opcode);
    if constexpr (I.smode == Dreg) {
        const uint32_t v = ~regs.d[r];
        flags::logic<SZ>(v);
        ea::write_dreg<SZ>(r, v);
        m68k_incpc(2);
    } else {
        uint32_t ip = m68k_getpc() + 2;
        const uint32_t a = ea::addr<I.smode, SZ>(r, ip);
        const uint32_t v = ~ea::read_mem<SZ>(a);
        ea::commit_step<I.smode, SZ>(r);
        flags::logic<SZ>(v);
        ea::commit_pc(ip);
        ea::write_mem<SZ>(a, v);
    }
}

template <OpInfo I> void h_TST(uint32_t opcode) {
    uint32_t ip = m68k_getpc() + 2;
    const uint32_t v = ea::read<I.smode, I.size>(srcreg<I>(opcode), ip);
    flags::logic<I.size>(v);
    m68k_setpc(ip);
}

// TAS: flags from the byte as read, then the byte with bit 7 set (two ordinary accesses).
template <OpInfo I> void h_TAS(uint32_t opcode) {
    const uint32_t r = srcreg<I>(opcode);
    if constexpr (I.smode == Dreg) {
        flags::logic<sz_byte>(regs.d[r]);
        regs.d[r] |= 0x80;
        m68k_incpc(2);
    } else {
        uint32_t ip = m68k_getpc() + 2;
        const uint32_t a = ea::addr<I.smode, sz_byte>(r, ip);
        const uint32_t v = ea::read_mem<sz_byte>(a);
        ea::commit_step<I.smode, sz_byte>(r);
        flags::logic<sz_byte>(v);
        ea::commit_pc(ip);
        ea::write_mem<sz_byte>(a, v | 0x80);
    }
}

template <OpInfo I> void h_SWAP(uint32_t opcode) {
    const uint32_t r = srcreg<I>(opcode);
    const uint32_t v = (regs.d[r] >> 16) | (regs.d[r] << 16);
    flags::logic<sz_long>(v);
    regs.d[r] = v;
    m68k_incpc(2);
}

// EXT.W (size word: byte to word), EXT.L (size long: word to long), EXTB.L (size byte: byte to long).
template <OpInfo I> void h_EXT(uint32_t opcode) {
    const uint32_t r = srcreg<I>(opcode);
    if constexpr (I.size == sz_word) {
        const uint32_t v = ea::sext<sz_byte>(regs.d[r]);
        flags::logic<sz_word>(v);
        ea::write_dreg<sz_word>(r, v);
    } else {
        const uint32_t v = I.size == sz_byte ? ea::sext<sz_byte>(regs.d[r]) : ea::sext<sz_word>(regs.d[r]);
        flags::logic<sz_long>(v);
        regs.d[r] = v;
    }
    m68k_incpc(2);
}

// EXG Dx,Dy / Ax,Ay / Dx,Ay: whole registers, no condition code.
template <OpInfo I> void h_EXG(uint32_t opcode) {
    uint32_t *first = I.smode == Dreg ? &regs.d[srcreg<I>(opcode)] : &regs.a[srcreg<I>(opcode)];
    uint32_t *second = I.dmode == Dreg ? &regs.d[dstreg<I>(opcode)] : &regs.a[dstreg<I>(opcode)];
    const uint32_t t = *first;
    *first = *second;
    *second = t;
    m68k_incpc(2);
}
