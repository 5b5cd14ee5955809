// Handlers of MOVEM: register lists to and from consecutive words or longs. The mask word follows the
// opcode; each mask byte is walked one set bit at a time through the movem tables.
#pragma once

#include "cpu/instructions/anatomy.h"

// Registers to memory. The PC moves past the instruction before the first store; the fault PC stays on
// the MOVEM, so a faulting store restarts it (the stores already made are repeated with the same values).
template <OpInfo I> void h_MVMLE(uint32_t opcode) {
    constexpr int SZ = I.size;
    constexpr uint32_t n = ea::bytes<SZ>();
    uint32_t ip = m68k_getpc() + 2;
    const uint32_t mask = mmu_get_iword(ip);
    ip += 2;
    const uint32_t r = dstreg<I>(opcode);
    if constexpr (I.dmode == Apdi) {
        m68k_setpc(ip);
        // Bit 0 is A7 ... bit 15 is D0; a listed An is stored with its value from before the instruction.
        uint32_t a = regs.a[r];
        for (uint32_t m = mask & 0xFF; m; m = movem_next[m]) {
            a -= n;
            ea::write_mem<SZ>(a, regs.a[movem_index2[m]]);
        }
        for (uint32_t m = mask >> 8; m; m = movem_next[m]) {
            a -= n;
            ea::write_mem<SZ>(a, regs.d[movem_index2[m]]);
        }
        regs.a[r] = a;
    } else {
        uint32_t a = ea::addr<I.dmode, SZ>(r, ip);
        m68k_setpc(ip);
        for (uint32_t m = mask & 0xFF; m; m = movem_next[m]) {
            ea::write_mem<SZ>(a, regs.d[movem_index1[m]]);
            a += n;
        }
        for (uint32_t m = mask >> 8; m; m = movem_next[m]) {
            ea::write_mem<SZ>(a, regs.a[movem_index1[m]]);
            a += n;
        }
    }
}

// Memory to registers, D0 first and A7 last; words are sign-extended into the whole register. No register
// that the address depends on changes before the last load, so a load that faults restarts the MOVEM with
// the same address: the base of (An), (An)+ and (d16,An) is committed after the walk, and the indexed modes
// (whose index can be any register) load everything into temporaries first.
template <OpInfo I> void h_MVMEL(uint32_t opcode) {
    constexpr int SZ = I.size;
    constexpr uint32_t n = ea::bytes<SZ>();
    constexpr int MODE = I.dmode;
    uint32_t ip = m68k_getpc() + 2;
    const uint32_t mask = mmu_get_iword(ip);
    ip += 2;
    const uint32_t r = dstreg<I>(opcode);
    uint32_t a = ea::addr<MODE, SZ>(r, ip);
    if constexpr (MODE == Ad8r || MODE == PC8r) {
        uint32_t tmp[16];
        for (uint32_t m = mask & 0xFF; m; m = movem_next[m]) {
            tmp[movem_index1[m]] = ea::sext<SZ>(ea::read_mem<SZ>(a));
            a += n;
        }
        for (uint32_t m = mask >> 8; m; m = movem_next[m]) {
            tmp[8 + movem_index1[m]] = ea::sext<SZ>(ea::read_mem<SZ>(a));
            a += n;
        }
        for (uint32_t m = mask & 0xFF; m; m = movem_next[m]) regs.d[movem_index1[m]] = tmp[movem_index1[m]];
        for (uint32_t m = mask >> 8; m; m = movem_next[m]) regs.a[movem_index1[m]] = tmp[8 + movem_index1[m]];
    } else if constexpr (MODE == Aind || MODE == Aipi || MODE == Ad16) {
        for (uint32_t m = mask & 0xFF; m; m = movem_next[m]) {
            regs.d[movem_index1[m]] = ea::sext<SZ>(ea::read_mem<SZ>(a));
            a += n;
        }
        // The base register's own slot is read (it can fault) but held back until the walk is done.
        uint32_t base_val = regs.a[r];
        for (uint32_t m = mask >> 8; m; m = movem_next[m]) {
            const uint32_t k = movem_index1[m];
            const uint32_t v = ea::sext<SZ>(ea::read_mem<SZ>(a));
            a += n;
            if (k == r) base_val = v;
            else regs.a[k] = v;
        }
        // (An)+ leaves An after the last word or long read, whatever was loaded for it.
        if constexpr (MODE == Aipi) regs.a[r] = a;
        else regs.a[r] = base_val;
    } else {
        for (uint32_t m = mask & 0xFF; m; m = movem_next[m]) {
            regs.d[movem_index1[m]] = ea::sext<SZ>(ea::read_mem<SZ>(a));
            a += n;
        }
        for (uint32_t m = mask >> 8; m; m = movem_next[m]) {
            regs.a[movem_index1[m]] = ea::sext<SZ>(ea::read_mem<SZ>(a));
            a += n;
        }
    }
    m68k_setpc(ip);
}
