// The 128 blit loops: one algorithm, instantiated per halftone operation, logic operation and source
// direction, so that the step of one destination word makes no run-time choice of operand or operation.
#include "hardware/blitter.h"

namespace {

template <int OP> inline uint16_t logic(uint16_t s, uint16_t d) {
    switch (OP) {
    case 0:
        return 0;
    case 1:
        return s & d;
    case 2:
        return s & ~d;
    case 3:
        return s;
    case 4:
        return ~s & d;
    case 5:
        return d;
    case 6:
        return s ^ d;
    case 7:
        return s | d;
    case 8:
        return ~(s | d);
    case 9:
        return ~(s ^ d);
    case 10:
        return ~d;
    case 11:
        return s | ~d;
    case 12:
        return ~s;
    case 13:
        return ~s | d;
    case 14:
        return ~(s & d);
    default:
        return 0xFFFF;
    }
}

// The loops work on the device's fields directly: they hold the blit's progress at every access, which
// is what the guest reads after the blit or after a bus error, and a blit writing its own registers
// through the mirror sees its writes.
template <int HOP, int OP, bool NEG> [[gnu::flatten]] void blit_loop(BLITTER &b) {
    constexpr bool READS = HOP >= 2;
    const int skew = b.skew_reg & 15;
    if constexpr (HOP & 1) {
        b.ht_row = (b.line_reg & 0x20) ? skew : (b.line_reg & 15);
        b.ht_row_step = b.dst_step_y < 0 ? -1 : 1;
    }
    uint32_t buffer = 0;

    auto source_read = [&] {
        const uint32_t w = b.LM_UW(b.src_addr);
        buffer = NEG ? (buffer >> 16) | (w << 16) : (buffer << 16) | w;
    };
    auto operand = [&] {
        if constexpr (HOP == 0)
            return (uint16_t)0xFFFF;
        else if constexpr (HOP == 1)
            return b.ht_words[b.ht_row];
        else if constexpr (HOP == 2)
            return (uint16_t)(buffer >> skew);
        else
            return (uint16_t)((buffer >> skew) & b.ht_words[b.ht_row]);
    };
    auto word = [&](uint16_t mask) {
        const uint32_t a = b.dst_addr;
        // A destination in the write cache's page is writable RAM, so readable too: the destination
        // goes through the write cache and leaves the read cache to the source. 0x800, whose write is
        // dropped, can lie in a cached page.
        if (write_page_cache.hit(a, 2) && a > 0x800) {
            uint8_t *const p = write_page_cache.offset + a;
            const uint16_t d = do_get_mem_word(p);
            do_put_mem_word(p, (uint16_t)((logic<OP>(operand(), d) & mask) | (d & ~mask)));
            return;
        }
        const uint16_t d = b.LM_UW(a);
        b.SM_UW(a, (uint16_t)((logic<OP>(operand(), d) & mask) | (d & ~mask)));
    };

    do {
        if (b.fxsr) {
            if constexpr (READS) source_read();
            b.src_addr += (int32_t)b.src_step_x;
        }
        if constexpr (READS) source_read();
        word(b.mask_first);
        for (int n = (int)b.count_x - 2; n > 0; n--) {
            b.src_addr += (int32_t)b.src_step_x;
            b.dst_addr += (int32_t)b.dst_step_x;
            if constexpr (READS) source_read();
            word(b.mask_middle);
        }
        if (b.count_x >= 2) {
            b.dst_addr += (int32_t)b.dst_step_x;
            if (!b.nfsr) {
                b.src_addr += (int32_t)b.src_step_x;
                if constexpr (READS) source_read();
            } else if constexpr (READS) {
                buffer = NEG ? buffer >> 16 : buffer << 16;
            }
            word(b.mask_last);
        }
        b.src_addr += (int32_t)b.src_step_y;
        b.dst_addr += (int32_t)b.dst_step_y;
        if constexpr (HOP & 1) b.ht_row = (b.ht_row + b.ht_row_step) & 15;
        b.count_y--;
    } while (b.count_y != 0);
}

} // namespace

// The loops by name, _HOP_<h>_OP_<oo>_<N|P>.
// clang-format off
#define BLIT_LOOP(h, oo, o, d, neg)                                                                           \
    static void _HOP_##h##_OP_##oo##_##d(BLITTER &b) { blit_loop<h, o, neg>(b); }
#define BLIT_HOP(h, d, neg)                                                                                    \
    BLIT_LOOP(h, 00, 0, d, neg)                                                                                \
    BLIT_LOOP(h, 01, 1, d, neg)                                                                                \
    BLIT_LOOP(h, 02, 2, d, neg)                                                                                \
    BLIT_LOOP(h, 03, 3, d, neg)                                                                                \
    BLIT_LOOP(h, 04, 4, d, neg)                                                                                \
    BLIT_LOOP(h, 05, 5, d, neg)                                                                                \
    BLIT_LOOP(h, 06, 6, d, neg)                                                                                \
    BLIT_LOOP(h, 07, 7, d, neg)                                                                                \
    BLIT_LOOP(h, 08, 8, d, neg)                                                                                \
    BLIT_LOOP(h, 09, 9, d, neg)                                                                                \
    BLIT_LOOP(h, 10, 10, d, neg)                                                                               \
    BLIT_LOOP(h, 11, 11, d, neg)                                                                               \
    BLIT_LOOP(h, 12, 12, d, neg)                                                                               \
    BLIT_LOOP(h, 13, 13, d, neg)                                                                               \
    BLIT_LOOP(h, 14, 14, d, neg)                                                                               \
    BLIT_LOOP(h, 15, 15, d, neg)
#define BLIT_DIRECTION(d, neg) BLIT_HOP(0, d, neg) BLIT_HOP(1, d, neg) BLIT_HOP(2, d, neg) BLIT_HOP(3, d, neg)

BLIT_DIRECTION(N, true)
BLIT_DIRECTION(P, false)

#define BLIT_ENTRY_HOP(h, d)                                                                                   \
    _HOP_##h##_OP_00_##d, _HOP_##h##_OP_01_##d, _HOP_##h##_OP_02_##d, _HOP_##h##_OP_03_##d,                    \
        _HOP_##h##_OP_04_##d, _HOP_##h##_OP_05_##d, _HOP_##h##_OP_06_##d, _HOP_##h##_OP_07_##d,                \
        _HOP_##h##_OP_08_##d, _HOP_##h##_OP_09_##d, _HOP_##h##_OP_10_##d, _HOP_##h##_OP_11_##d,                \
        _HOP_##h##_OP_12_##d, _HOP_##h##_OP_13_##d, _HOP_##h##_OP_14_##d, _HOP_##h##_OP_15_##d
#define BLIT_ENTRIES(d) BLIT_ENTRY_HOP(0, d), BLIT_ENTRY_HOP(1, d), BLIT_ENTRY_HOP(2, d), BLIT_ENTRY_HOP(3, d)

// clang-format on

const blit_loop_fn do_hop_op_N[64] = {BLIT_ENTRIES(N)};
const blit_loop_fn do_hop_op_P[64] = {BLIT_ENTRIES(P)};
