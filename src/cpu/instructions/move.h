// Handlers of MOVE, MOVEA and MOVEQ (MOVEQ is the MOVE.L group whose source is the opcode's low byte).
#pragma once

#include "cpu/instructions/anatomy.h"

namespace move_detail {
// Destinations that still fetch instruction words after the source register has been stepped.
constexpr bool has_ext_words(int mode) {
    return mode == Ad16 || mode == Ad8r || mode == absw || mode == absl;
}
} // namespace move_detail

template <OpInfo I> void h_MOVE(uint32_t opcode) {
    if constexpr (I.smode == immi) {
        // MOVEQ #d8,Dn
        const uint32_t v = ea::sext<sz_byte>(srcreg<I>(opcode));
        regs.d[dstreg<I>(opcode)] = v;
        flags::logic<sz_long>(v);
        m68k_incpc(2);
    } else {
        constexpr int SZ = I.size;
        constexpr bool src_steps = I.smode == Aipi || I.smode == Apdi;
        constexpr bool arm = src_steps && move_detail::has_ext_words(I.dmode);
        uint32_t ip = m68k_getpc() + 2;
        const uint32_t sr = srcreg<I>(opcode);
        uint32_t v;
        if constexpr (src_steps) {
            v = ea::read_mem<SZ>(ea::addr<I.smode, SZ>(sr, ip));
            if constexpr (arm) {
                // The destination's words can still fault: undo the step then.
                fixup.flag = 1;
                fixup.reg = (int32_t)sr;
                fixup.value = regs.a[sr];
            }
            ea::commit_step<I.smode, SZ>(sr);
        } else {
            v = ea::read<I.smode, SZ>(sr, ip);
        }
        const uint32_t dr = dstreg<I>(opcode);
        if constexpr (I.dmode == Dreg) {
            flags::logic<SZ>(v);
            ea::write_dreg<SZ>(dr, v);
            m68k_setpc(ip);
        } else {
            const uint32_t a = ea::addr<I.dmode, SZ>(dr, ip);
            ea::commit_step<I.dmode, SZ>(dr);
            if constexpr (arm) fixup.flag = 0;
            flags::logic<SZ>(v);
            ea::commit_pc(ip);
            ea::write_mem<SZ>(a, v);
        }
    }
}

template <OpInfo I> void h_MOVEA(uint32_t opcode) {
    uint32_t ip = m68k_getpc() + 2;
    // A stepped source register that is also the destination ends up with the loaded value.
    const uint32_t v = ea::sext<I.size>(ea::read<I.smode, I.size>(srcreg<I>(opcode), ip));
    regs.a[dstreg<I>(opcode)] = v;
    m68k_setpc(ip);
}
