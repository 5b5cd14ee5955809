// What every opcode handler shares: operand sizes, effective-address computation and operand access,
// condition-code capture, the final-write commit. Handlers are templates over their group's OpInfo, so
// every mode and size decision is made at compile time and each handler is straight-line code.
//
// Instruction words: a handler keeps `ip`, the address of the next instruction word to read (it starts
// at the PC + 2), and sets the PC once at the end (m68k_setpc and the rest of instructions/state.h).
#pragma once

#include <cstdint>

#include "cpu/instructions/opinfo.h"
#include "cpu/instructions/state.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"

namespace ea {

template <int SZ> constexpr uint32_t mask() { return SZ == sz_byte ? 0xFFu : SZ == sz_word ? 0xFFFFu : 0xFFFFFFFFu; }
template <int SZ> constexpr uint32_t msb() { return SZ == sz_byte ? 0x80u : SZ == sz_word ? 0x8000u : 0x80000000u; }
template <int SZ> constexpr int bytes() { return SZ == sz_byte ? 1 : SZ == sz_word ? 2 : 4; }

// Sign extension of a value of size SZ to 32 bits.
template <int SZ> inline uint32_t sext(uint32_t v) {
    if constexpr (SZ == sz_byte) return (uint32_t)(int32_t)(int8_t)v;
    else if constexpr (SZ == sz_word) return (uint32_t)(int32_t)(int16_t)v;
    else return v;
}

// Step of (An)+ and -(An): A7 stays even for bytes.
template <int SZ> inline uint32_t step(uint32_t reg) {
    if constexpr (SZ == sz_byte) return areg_byteinc[reg];
    else return bytes<SZ>();
}

// Size of the immediate of a mode (11 is the operation's size).
template <int MODE, int SZ> constexpr int imm_size() {
    return MODE == imm0 ? sz_byte : MODE == imm1 ? sz_word : MODE == imm2 ? sz_long : SZ;
}

// Reads an immediate of size SZ at ip: a byte is the low byte of its word.
template <int SZ> inline uint32_t read_imm(uint32_t &ip) {
    uint32_t v;
    if constexpr (SZ == sz_byte) {
        v = mmu_get_ibyte(ip + 1);
        ip += 2;
    } else if constexpr (SZ == sz_word) {
        v = mmu_get_iword(ip);
        ip += 2;
    } else {
        v = mmu_get_ilong(ip);
        ip += 4;
    }
    return v;
}

// (d8,An,Xn), (d8,PC,Xn) and the full format. The brief format, by far the most common, and the full
// format without memory indirection are computed here; the memory-indirect forms go through
// get_disp_ea_020, which reads their further words.
inline uint32_t indexed(uint32_t base, uint32_t &ip) {
    const uint32_t ext = mmu_get_iword(ip);
    if (__builtin_expect((ext & 0x107) <= 0x100, 1)) {
        const uint32_t r = (ext >> 12) & 7;
        uint32_t idx = (ext & 0x8000) ? regs.a[r] : regs.d[r];
        if (!(ext & 0x800)) idx = (uint32_t)(int32_t)(int16_t)idx;
        idx <<= (ext >> 9) & 3;
        if (__builtin_expect(!(ext & 0x100), 1)) {
            ip += 2;
            return base + (uint32_t)(int32_t)(int8_t)ext + idx;
        }
        // Full format, no memory indirection: optional base, optional index, null, word or long
        // base displacement.
        uint32_t a = (ext & 0x80) ? 0 : base;
        if (!(ext & 0x40)) a += idx;
        if ((ext & 0x30) == 0x20) {
            a += (uint32_t)(int32_t)(int16_t)mmu_get_iword(ip + 2);
            ip += 4;
        } else if ((ext & 0x30) == 0x30) {
            a += mmu_get_ilong(ip + 2);
            ip += 6;
        } else {
            ip += 2;
        }
        return a;
    }
    return m68k_indirect_ea(base, ext, ip);
}

// Address of a memory operand. (An)+ gives An and -(An) gives An - step without changing the register:
// the handler commits the change with commit_step at the moment the instruction's rule says.
template <int MODE, int SZ> inline uint32_t addr(uint32_t reg, uint32_t &ip) {
    static_assert(MODE >= Aind && MODE <= PC8r, "not a memory mode");
    if constexpr (MODE == Aind || MODE == Aipi) return regs.a[reg];
    else if constexpr (MODE == Apdi) return regs.a[reg] - step<SZ>(reg);
    else if constexpr (MODE == Ad16) {
        const uint32_t a = regs.a[reg] + (uint32_t)(int32_t)(int16_t)mmu_get_iword(ip);
        ip += 2;
        return a;
    } else if constexpr (MODE == Ad8r) return indexed(regs.a[reg], ip);
    else if constexpr (MODE == absw) {
        const uint32_t a = (uint32_t)(int32_t)(int16_t)mmu_get_iword(ip);
        ip += 2;
        return a;
    } else if constexpr (MODE == absl) {
        const uint32_t a = mmu_get_ilong(ip);
        ip += 4;
        return a;
    } else if constexpr (MODE == PC16) {
        const uint32_t a = ip + (uint32_t)(int32_t)(int16_t)mmu_get_iword(ip);
        ip += 2;
        return a;
    } else {
        return indexed(ip, ip);
    }
}

// Applies the register change of (An)+ or -(An); nothing for the other modes.
template <int MODE, int SZ> inline void commit_step(uint32_t reg) {
    if constexpr (MODE == Aipi) regs.a[reg] += step<SZ>(reg);
    else if constexpr (MODE == Apdi) regs.a[reg] -= step<SZ>(reg);
}

template <int SZ> inline uint32_t read_mem(uint32_t a) {
    if constexpr (SZ == sz_byte) return mmu_get_byte(a);
    else if constexpr (SZ == sz_word) return mmu_get_word(a);
    else return mmu_get_long(a);
}
template <int SZ> inline void write_mem(uint32_t a, uint32_t v) {
    if constexpr (SZ == sz_byte) mmu_put_byte(a, (uint8_t)v);
    else if constexpr (SZ == sz_word) mmu_put_word(a, (uint16_t)v);
    else mmu_put_long(a, v);
}

// Reads the operand of any mode as a source: registers, immediates and memory, with the register change
// of (An)+ and -(An) made right after the read. The value is zero-extended from SZ.
template <int MODE, int SZ> inline uint32_t read(uint32_t reg, uint32_t &ip) {
    if constexpr (MODE == Dreg) return regs.d[reg] & mask<SZ>();
    else if constexpr (MODE == Areg) return regs.a[reg] & mask<SZ>();
    else if constexpr (MODE == imm || MODE == imm0 || MODE == imm1 || MODE == imm2)
        return read_imm<imm_size<MODE, SZ>()>(ip);
    else {
        const uint32_t a = addr<MODE, SZ>(reg, ip);
        const uint32_t v = read_mem<SZ>(a);
        commit_step<MODE, SZ>(reg);
        return v;
    }
}

// Writes the low SZ bits of Dn, keeping the rest.
template <int SZ> inline void write_dreg(uint32_t reg, uint32_t v) {
    if constexpr (SZ == sz_byte) regs.d[reg] = (regs.d[reg] & ~0xFFu) | (v & 0xFF);
    else if constexpr (SZ == sz_word) regs.d[reg] = (regs.d[reg] & ~0xFFFFu) | (v & 0xFFFF);
    else regs.d[reg] = v;
}

// Checks that the len bytes (1-8) at a can all be written before an instruction that restarts after a
// fault writes them in several accesses (memory bit fields, CAS2): a fault then leaves memory untouched.
// A first-level write hit at both ends means plain RAM; anything else asks mmu_probe_write.
inline void probe_write(uint32_t a, uint32_t len) {
    const uint32_t last = a + len - 1;
    if (__builtin_expect(atc_hit(atc_line(ATC_DWRITE, a), a) && atc_hit(atc_line(ATC_DWRITE, last), last), 1))
        return;
    mmu_probe_write(a, len);
}

// Sets the PC and fault_pc to the next instruction before a final memory write.
inline void commit_pc(uint32_t ip) {
    m68k_setpc(ip);
    regs.fault_pc = ip;
}

} // namespace ea

namespace flags {

inline uint64_t image(uint32_t c, uint32_t z, uint32_t n, uint32_t v) {
    return ((uint64_t)c << FLAGBIT_C) | ((uint64_t)z << FLAGBIT_Z) | ((uint64_t)n << FLAGBIT_N) |
           ((uint64_t)v << FLAGBIT_V);
}

// X, N, Z, V and C from bits 4-0 of a condition-code byte; the system byte is left alone, so this is
// what MakeFromSR would do for a word whose upper byte is the current one.
inline void set_ccr(uint32_t ccr) {
    regflags.x = (ccr >> 4) & 1;
    cznv_set(image(ccr & 1, (ccr >> 2) & 1, (ccr >> 3) & 1, (ccr >> 1) & 1));
}

// The flag image of a logical test of v at size SZ: N and Z, V = C = 0. On x86-64 it is the flag byte of
// a host test at the operand size (see hostflags.h: C, Z and N sit at bits 0, 6, 7, V at bit 11 stays
// clear; the other bits carry no meaning).
template <int SZ> inline uint64_t test(uint32_t v) {
#if defined(__x86_64__)
    uint64_t ax;
    if constexpr (SZ == sz_byte)
        asm("testb %b1,%b1\n\tlahf" : "=a"(ax) : "q"(v) : "cc");
    else if constexpr (SZ == sz_word)
        asm("testw %w1,%w1\n\tlahf" : "=a"(ax) : "r"(v) : "cc");
    else
        asm("testl %1,%1\n\tlahf" : "=a"(ax) : "r"(v) : "cc");
    return (ax >> 8) & 0xFF;
#else
    v &= ea::mask<SZ>();
    return image(0, v == 0, (v & ea::msb<SZ>()) != 0, 0);
#endif
}

// N and Z from the result of size SZ, V = C = 0, X kept (moves, logic, tests).
template <int SZ> inline void logic(uint32_t v) { cznv_set(test<SZ>(v)); }

} // namespace flags
