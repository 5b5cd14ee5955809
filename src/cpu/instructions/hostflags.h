// Condition codes taken from the host's own flag register after one host add, subtract, compare or test
// at the operand size. The x86-64 flag register has C, Z, N at bits 0, 6, 7 and V at bit 11, the layout
// of regflags.cznv, so the image is stored without rearranging bits; other hosts compute the same bits.
#pragma once

#include <cstdint>

#include "cpu/instructions/anatomy.h"

namespace hostflags {

#if defined(__x86_64__)
// LAHF gives SF:ZF:-:AF:-:PF:-:CF in AH, which are bits 7, 6 and 0 of the image; SETO leaves V (0 or 1)
// in AL, shifted to bit 11. The bits the shift brings above bit 11 carry no meaning.
inline uint64_t image_of(uint64_t ax) {
    return ((ax >> 8) & 0xFF) | (ax << 11);
}
#endif

// d + s at size SZ; returns the result (zero-extended) and sets img to the flag image.
template <int SZ> inline uint32_t add(uint32_t d, uint32_t s, uint64_t &img) {
#if defined(__x86_64__)
    uint64_t ax;
    if constexpr (SZ == sz_byte)
        asm("addb %b2,%b0\n\tlahf\n\tseto %%al" : "+q"(d), "=&a"(ax) : "q"(s) : "cc");
    else if constexpr (SZ == sz_word)
        asm("addw %w2,%w0\n\tlahf\n\tseto %%al" : "+r"(d), "=&a"(ax) : "r"(s) : "cc");
    else
        asm("addl %2,%0\n\tlahf\n\tseto %%al" : "+r"(d), "=&a"(ax) : "ri"(s) : "cc");
    img = image_of(ax);
    return d & ea::mask<SZ>();
#else
    const uint32_t m = ea::mask<SZ>();
    d &= m;
    s &= m;
    const uint32_t r = (d + s) & m;
    const uint32_t c = SZ == sz_long ? (r < d) : ((d + s) >> (8 * ea::bytes<SZ>())) & 1;
    const uint32_t v = ((~(d ^ s) & (d ^ r)) & ea::msb<SZ>()) != 0;
    img = flags::image(c, r == 0, (r & ea::msb<SZ>()) != 0, v);
    return r;
#endif
}

// d - s at size SZ: C is the borrow; returns the result (zero-extended) and sets img.
template <int SZ> inline uint32_t sub(uint32_t d, uint32_t s, uint64_t &img) {
#if defined(__x86_64__)
    uint64_t ax;
    if constexpr (SZ == sz_byte)
        asm("subb %b2,%b0\n\tlahf\n\tseto %%al" : "+q"(d), "=&a"(ax) : "q"(s) : "cc");
    else if constexpr (SZ == sz_word)
        asm("subw %w2,%w0\n\tlahf\n\tseto %%al" : "+r"(d), "=&a"(ax) : "r"(s) : "cc");
    else
        asm("subl %2,%0\n\tlahf\n\tseto %%al" : "+r"(d), "=&a"(ax) : "ri"(s) : "cc");
    img = image_of(ax);
    return d & ea::mask<SZ>();
#else
    const uint32_t m = ea::mask<SZ>();
    d &= m;
    s &= m;
    const uint32_t r = (d - s) & m;
    const uint32_t v = (((d ^ s) & (d ^ r)) & ea::msb<SZ>()) != 0;
    img = flags::image(s > d, r == 0, (r & ea::msb<SZ>()) != 0, v);
    return r;
#endif
}

// The flag image of a compare of d with s (d - s) at size SZ.
template <int SZ> inline uint64_t cmp(uint32_t d, uint32_t s) {
#if defined(__x86_64__)
    uint64_t ax;
    if constexpr (SZ == sz_byte)
        asm("cmpb %b1,%b2\n\tlahf\n\tseto %%al" : "=&a"(ax) : "q"(s), "q"(d) : "cc");
    else if constexpr (SZ == sz_word)
        asm("cmpw %w1,%w2\n\tlahf\n\tseto %%al" : "=&a"(ax) : "r"(s), "r"(d) : "cc");
    else
        asm("cmpl %1,%2\n\tlahf\n\tseto %%al" : "=&a"(ax) : "ri"(s), "r"(d) : "cc");
    return image_of(ax);
#else
    uint64_t img;
    sub<SZ>(d, s, img);
    return img;
#endif
}

} // namespace hostflags
