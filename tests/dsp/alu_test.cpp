// The data-ALU operations against a reference in plain wide integers (signed 128-bit values, exact
// sums and products, rounding by division), over edge operands, every scaling mode and both carries;
// then the named cases with literal results.
#include "dsp_fixture.h"

#include <random>
#include <vector>

namespace {

using i128 = __int128;
// Models the data ALU in exact 128-bit integers and compares it with the emulated DSP.
// Accumulators and registers travel in a State as raw bit patterns; helpers turn them into signed
// values, the operation is done without loss, and wrap56 folds the result back to 56 bits.
// Overflow and carry are read from the exact values before that folding. The fixture runs the same
// opcode on the emulator from the same State, and the tests compare the two accumulators and the
// status register.
constexpr i128 TWO55 = (i128)1 << 55, TWO56 = (i128)1 << 56;

// Bit 55 is the sign: 0xFFFFFFFFFFFFFF becomes -1 and 0x80000000000000 becomes -2^55.
i128 sx56(uint64_t v) {
    return v >= (1ull << 55) ? (i128)v - TWO56 : (i128)v;
}
// The C++ remainder takes the sign of the dividend, so a negative one is moved up by 2^56; -1
// gives 0xFFFFFFFFFFFFFF.
uint64_t wrap56(i128 x) {
    x %= TWO56;
    if (x < 0) x += TWO56;
    return (uint64_t)x;
}
// Needs the exact value: after wrap56 an overflowed result can't be told from a valid one.
bool out56(i128 x) {
    return x >= TWO55 || x < -TWO55;
}
i128 sx24(uint32_t v) {
    return v >= 0x800000 ? (i128)v - 0x1000000 : (i128)v;
}
i128 sx48(uint32_t hi, uint32_t lo) {
    const i128 v = ((i128)hi << 24) | lo;
    return v >= ((i128)1 << 47) ? v - ((i128)1 << 48) : v;
}

// Accumulators are unsigned 56-bit patterns and the other registers 24-bit ones; sign extension
// happens only where a value is used. Passing this by value lets an operation work on a copy.
struct State {
    uint64_t a, b;
    uint32_t x0, x1, y0, y1, sr;
};

enum : uint32_t { C = 1, V = 2, Z = 4, N = 8, U = 16, E = 32, L = 64 };

// N and Z look at the full 56 bits. E is set when the bits from the scaling-dependent position up
// to 55 are not all alike, U when the two bits around the top of the fraction are equal. With no
// scaling, 0x00800000000000 has bit 47 set but 48 to 55 clear, so E is set and U clear. Scaling
// mode 3 returns early and leaves E and U as they came in.
uint32_t ref_eunz(uint32_t sr, uint64_t r) {
    sr &= ~(N | Z);
    if (r >> 55) sr |= N;
    if (r == 0) sr |= Z;
    const int s = (sr >> 10) & 3;
    if (s == 3) return sr;
    const int top = 55, low = s == 0 ? 47 : s == 1 ? 48 : 46;
    bool all0 = true, all1 = true;
    for (int i = low; i <= top; i++)
        (((r >> i) & 1) ? all0 : all1) = false;
    sr &= ~(E | U);
    if (!all0 && !all1) sr |= E;
    const int ub = s == 0 ? 46 : s == 1 ? 47 : 45;
    if (((r >> ub) & 1) == ((r >> (ub + 1)) & 1)) sr |= U;
    return sr;
}
// L is sticky: an overflow sets it together with V, but a later result without overflow clears
// only V.
uint32_t setv(uint32_t sr, bool v) {
    sr &= ~V;
    return v ? sr | V | L : sr;
}
uint32_t setc(uint32_t sr, bool c) {
    return c ? sr | C : sr & ~C;
}

// Convergent rounding by division: the unit below which the value is dropped depends on the mode.
uint64_t ref_round(uint64_t v, uint32_t sr) {
    const int s = (sr >> 10) & 3;
    // Mode 3 takes the same unit as mode 1.
    const i128 unit = s == 0 ? ((i128)1 << 24) : s == 2 ? ((i128)1 << 23) : ((i128)1 << 25);
    const i128 x = sx56(v);
    i128 q = x / unit, rem = x % unit;
    // Division truncates toward zero, so a negative remainder is shifted to make q the floor. The
    // tie test below relies on a remainder between 0 and the unit.
    if (rem < 0) {
        rem += unit;
        q -= 1;
    }
    // A tie goes to the even quotient: 0x123456 and a half stays at 0x123456, while 0x123457 and a
    // half goes up to 0x123458.
    if (rem * 2 > unit || (rem * 2 == unit && (q & 1))) q += 1;
    return wrap56(q * unit);
}

uint64_t acc_of(const State &s, int d) {
    return d ? s.b : s.a;
}
uint64_t &acc_ref(State &s, int d) {
    return d ? s.b : s.a;
}

// Selectors 0 and 1 both mean the accumulator that is not the destination. A single 24-bit
// register is placed at bits 24 to 47 with its sign extended above and zeros below, whereas a
// register pair fills the lower 48 bits.
i128 src_jjj(const State &s, int jjj, int d) {
    switch (jjj) {
    case 0:
    case 1:
        return sx56(acc_of(s, d ^ 1));
    case 2:
        return sx48(s.x1, s.x0);
    case 3:
        return sx48(s.y1, s.y0);
    case 4:
        return sx24(s.x0) << 24;
    case 5:
        return sx24(s.y0) << 24;
    case 6:
        return sx24(s.x1) << 24;
    default:
        return sx24(s.y1) << 24;
    }
}

// Logical operations take the plain 24-bit word with no sign extension. The order x0, y0, x1, y1
// matches selectors 4 to 7 of src_jjj.
uint32_t logic_src(const State &s, int k) {
    const uint32_t r[4] = {s.x0, s.y0, s.x1, s.y1};
    return r[k];
}

// Addition and subtraction with their carry and overflow, on exact values.
void ref_add(State &s, int d, i128 src, bool sub, bool store, bool extra_c = false, bool extra_v = false) {
    // Overflow is judged on the signed exact sum, carry or borrow on the unsigned 56-bit patterns.
    // Adding 0x1000000 to 0x7FFFFFFFFFFFFF leaves the signed range but stays below 2^56, so V is
    // set and C is not. A compare passes store as false to get the flags alone; extra_c and
    // extra_v bring in what a preceding shift lost.
    const i128 dv = sx56(acc_of(s, d));
    const i128 exact = sub ? dv - src : dv + src;
    const uint64_t ud = wrap56(dv), us = wrap56(src);
    const bool carry = sub ? us > ud : ((i128)ud + us) >= TWO56;
    const uint64_t r = wrap56(exact);
    if (store) acc_ref(s, d) = r;
    s.sr = setc(setv(ref_eunz(s.sr, r), out56(exact) || extra_v), carry || extra_c);
}

// Bit 3 of the low byte picks the destination and bits 4 to 6 the source. Bytes from 0x80 are
// multiplications, those from 0x40 take a register or accumulator source, and the rest are decoded
// one by one.
State reference(uint32_t low, State s) {
    const int d = (low >> 3) & 1;
    const int jjj = (low >> 4) & 7;
    if (low >= 0x80) {
        // Each pair indexes regs, whose order is x0, x1, y0, y1, unlike the order in logic_src.
        static const int q[8][2] = {{0, 0}, {2, 2}, {1, 0}, {3, 2}, {0, 3}, {2, 0}, {1, 2}, {3, 1}};
        const uint32_t regs[4] = {s.x0, s.x1, s.y0, s.y1};
        // Doubling aligns the product of two fractions with the accumulator: 0x800000 squared is
        // 2^46, doubled to 2^47, which is 0x00800000000000. So -1 times -1 gives +1, held in the
        // extension bits.
        i128 p = sx24(regs[q[jjj][0]]) * sx24(regs[q[jjj][1]]) * 2;
        if (low & 4) p = -p;
        const int op = low & 3;
        if (op < 2) {
            uint64_t r = wrap56(p);
            if (op == 1) r = ref_round(r, s.sr);
            acc_ref(s, d) = r;
            // A lone product is at most 2^47 in size and cannot overflow 56 bits, so V is simply
            // cleared. C is left alone by the whole multiply group.
            s.sr = setv(ref_eunz(s.sr, r), false);
        } else {
            const i128 exact = sx56(acc_of(s, d)) + p;
            uint64_t r = wrap56(exact);
            if (op == 3) r = ref_round(r, s.sr);
            acc_ref(s, d) = r;
            // N, Z, E and U describe the rounded result, but V comes from the sum before rounding.
            s.sr = setv(ref_eunz(s.sr, r), out56(exact));
        }
        return s;
    }
    if (low >= 0x40) {
        const uint32_t d1 = (uint32_t)(acc_of(s, d) >> 24) & 0xFFFFFF;
        uint32_t r1;
        switch (low & 7) {
        case 0:
            ref_add(s, d, src_jjj(s, jjj, d), false, true);
            return s;
        case 4:
            ref_add(s, d, src_jjj(s, jjj, d), true, true);
            return s;
        case 5:
            ref_add(s, d, src_jjj(s, jjj, d), true, false);
            return s;
        case 7: {
            // Compares magnitudes on a copy, so only the status register reaches the caller's
            // state. The magnitude of -2^55 does not fit and wraps back to -2^55; the nested
            // condition below gives the source operand that same value.
            const i128 dv = sx56(acc_of(s, d)), sv = src_jjj(s, jjj, d);
            State t = s;
            acc_ref(t, d) = wrap56(dv < 0 ? -dv : dv);
            ref_add(t, d, sv < 0 ? wrap56(-sv) == (1ull << 55) ? -TWO55 : -sv : sv, true, false);
            s.sr = t.sr;
            return s;
        }
        // A transfer changes no flags.
        case 1:
            acc_ref(s, d) = wrap56(src_jjj(s, jjj, d));
            return s;
        case 2:
            r1 = d1 | logic_src(s, (low >> 4) & 3);
            break;
        case 3:
            r1 = d1 ^ logic_src(s, (low >> 4) & 3);
            break;
        default:
            r1 = d1 & logic_src(s, (low >> 4) & 3);
            break;
        }
        // Only bits 24 to 47 are replaced, so the extension byte and the low word survive. N and Z
        // describe this 24-bit word, not the whole accumulator, and C, E and U keep their values.
        uint64_t &acc = acc_ref(s, d);
        acc = (acc & ~(0xFFFFFFull << 24)) | ((uint64_t)r1 << 24);
        s.sr &= ~(N | Z | V);
        if (r1 & 0x800000) s.sr |= N;
        if (r1 == 0) s.sr |= Z;
        return s;
    }
    const uint64_t dv = acc_of(s, d);
    const uint32_t d1 = (uint32_t)(dv >> 24) & 0xFFFFFF;
    // Shared by the complement, shifts and rotates of the middle word. Callers may pass bits above
    // 23, such as those from ~d1 or a left shift; the mask drops them before the flags are taken.
    auto store_d1 = [&](uint32_t r1, bool c) {
        r1 &= 0xFFFFFF;
        acc_ref(s, d) = (dv & ~(0xFFFFFFull << 24)) | ((uint64_t)r1 << 24);
        s.sr = setc(s.sr, c) & ~(N | Z | V);
        if (r1 & 0x800000) s.sr |= N;
        if (r1 == 0) s.sr |= Z;
    };
    // Taken before any case rewrites the status register, since the rotates and the add or
    // subtract with carry need the incoming bit.
    const bool oldc = s.sr & C;
    // The mask drops bit 3, so both destinations share a case.
    switch (low & 0x37) {
    case 0x01: // tfr
        acc_ref(s, d) = wrap56(src_jjj(s, 0, d));
        break;
    case 0x02:
    case 0x06: { // addr, subr
        // The destination is halved first and the bit shifted out joins the carry of the sum: with
        // A = 1 and B = 0 the result is 0 with C set.
        const i128 half = sx56(dv) >> 1;
        State t = s;
        acc_ref(t, d) = wrap56(half);
        ref_add(t, d, sx56(acc_of(s, d ^ 1)), low & 4, true, dv & 1);
        s = t;
        break;
    }
    case 0x12:
    case 0x16: { // addl, subl
        // Doubling can itself overflow, so its lost top bit and its range check are merged with
        // those of the sum. For 0x80000000000000 the doubled value wraps to 0, yet both C and V
        // are set.
        const i128 dbl = sx56(dv) * 2;
        State t = s;
        acc_ref(t, d) = wrap56(dbl);
        ref_add(t, d, sx56(acc_of(s, d ^ 1)), low & 4, true, dv >> 55, out56(dbl));
        s = t;
        break;
    }
    case 0x03: // tst
        // Testing against zero clears V but leaves C as it was.
        s.sr = setv(ref_eunz(s.sr, dv), false);
        break;
    case 0x05:
        ref_add(s, d, src_jjj(s, 0, d), true, false);
        break;
    case 0x07: {
        const i128 a = sx56(dv), b = sx56(acc_of(s, d ^ 1));
        State t = s;
        acc_ref(t, d) = wrap56(a < 0 ? -a : a);
        ref_add(t, d, sx56(wrap56(b < 0 ? -b : b)), true, false);
        s.sr = t.sr;
        break;
    }
    case 0x10:
    case 0x20:
    case 0x30:
        ref_add(s, d, src_jjj(s, jjj, d), false, true);
        break;
    case 0x14:
    case 0x24:
    case 0x34:
        ref_add(s, d, src_jjj(s, jjj, d), true, true);
        break;
    case 0x21:
    case 0x31:
    case 0x25:
    case 0x35: { // adc, sbc
        const bool sub = low & 4;
        // The mask 0x37 leaves only selectors 2 and 3 here, so the source is the X or the Y pair.
        const i128 src = jjj == 2 ? sx48(s.x1, s.x0) : sx48(s.y1, s.y0);
        const i128 first = sub ? sx56(dv) - src : sx56(dv) + src;
        const uint64_t r1 = wrap56(first);
        const bool c1 = sub ? wrap56(src) > dv : ((i128)dv + wrap56(src)) >= TWO56;
        bool c2 = false, v2 = false;
        uint64_t r = r1;
        // The incoming carry is applied as a second step with its own flags. Adding 1 wraps only
        // from 0xFFFFFFFFFFFFFF and overflows only from 0x7FFFFFFFFFFFFF; subtracting 1 borrows
        // only from 0 and overflows only from 0x80000000000000. Either step is enough to set C or
        // V.
        if (oldc) {
            c2 = sub ? r1 == 0 : r1 == (uint64_t)(TWO56 - 1);
            v2 = sub ? r1 == (1ull << 55) : r1 == (1ull << 55) - 1;
            r = wrap56(sub ? (i128)r1 - 1 : (i128)r1 + 1);
        }
        acc_ref(s, d) = r;
        s.sr = setc(setv(ref_eunz(s.sr, r), out56(first) || v2), c1 || c2);
        break;
    }
    case 0x11: { // rnd
        const uint64_t r = ref_round(dv, s.sr);
        acc_ref(s, d) = r;
        // Unlike the arithmetic cases, setv and setc are not called, so V and C pass through.
        s.sr = ref_eunz(s.sr, r);
        break;
    }
    case 0x13: // clr
        acc_ref(s, d) = 0;
        // The flags are written out directly, so E and U change even in scaling mode 3, where
        // ref_eunz would leave them. C and L are kept.
        s.sr = (s.sr & ~(E | N | V)) | U | Z;
        break;
    case 0x17:
        // Passing the old carry back in makes the complement leave C unchanged.
        store_d1(~d1, oldc);
        break;
    case 0x22:
    case 0x32: { // asr, asl
        const bool left = low & 0x10;
        const uint64_t r = left ? wrap56(sx56(dv) * 2) : wrap56(sx56(dv) >> 1);
        acc_ref(s, d) = r;
        // Only a left shift can overflow, when bits 55 and 54 differ: 0x40000000000000 doubles to
        // 2^55 and sets V. C is the bit that left at either end.
        s.sr = setc(setv(ref_eunz(s.sr, r), left && out56(sx56(dv) * 2)), left ? (dv >> 55) & 1 : dv & 1);
        break;
    }
    case 0x23:
        store_d1(d1 >> 1, d1 & 1);
        break;
    case 0x33:
        store_d1(d1 << 1, d1 >> 23);
        break;
    case 0x27:
        // The old carry enters at bit 23 of the middle word and bit 0 leaves into C, making a
        // 25-bit rotation.
        store_d1((d1 >> 1) | (oldc ? 0x800000 : 0), d1 & 1);
        break;
    case 0x37:
        store_d1((d1 << 1) | (oldc ? 1 : 0), d1 >> 23);
        break;
    case 0x26:
    case 0x36: { // abs, neg
        const i128 x = sx56(dv);
        // The most negative value has no positive counterpart: negating -2^55 wraps to the same
        // pattern, which is the one input that sets V.
        const uint64_t r = wrap56((low & 0x10) ? -x : (x < 0 ? -x : x));
        acc_ref(s, d) = r;
        s.sr = setv(ref_eunz(s.sr, r), dv == (1ull << 55));
        break;
    }
    }
    return s;
}

// Every low byte that reaches an operation (undefined ones and the plain move left out).
std::vector<uint32_t> operation_bytes() {
    std::vector<uint32_t> v;
    for (uint32_t low = 0x01; low < 0x100; low++) {
        const uint32_t c = low & 0x37;
        if (low < 0x40 && (low & 7) == 0 && (low >> 4) == 0) continue; // move / undefined
        // Together with the mask this drops 0x04, 0x0C, 0x15 and 0x1D. With 0x08 also gone, 250
        // opcodes remain.
        if (low < 0x40 && (c == 0x04 || c == 0x15)) continue;          // undefined
        if (low < 0x40 && (low >> 4) == 0 && (low & 7) == 0) continue;
        v.push_back(low);
    }
    return v;
}

} // namespace

class DspAlu : public DspCore {
  protected:
    // high: $200000 no move; $800000 the X:Y: move x0,X:(r0) y0,Y:(r4), which changes no register.
    State run(uint32_t low, const State &in, uint32_t high = 0x200000) {
        // The opcode goes to P:$40 and the listed registers are reloaded before each run, so no
        // result depends on the previous one. The returned State is read back from the core
        // afterwards.
        write_memory_raw(DSP_SPACE_P, 0x40, high | low);
        set_acc(0, in.a);
        set_acc(1, in.b);
        reg(DSP_REG_X0) = in.x0;
        reg(DSP_REG_X1) = in.x1;
        reg(DSP_REG_Y0) = in.y0;
        reg(DSP_REG_Y1) = in.y1;
        reg(DSP_REG_SR) = in.sr;
        run_at(0x40);
        return State{acc(0),          acc(1),          reg(DSP_REG_X0), reg(DSP_REG_X1),
                     reg(DSP_REG_Y0), reg(DSP_REG_Y1), reg(DSP_REG_SR)};
    }
};

TEST_F(DspAlu, EveryOperationAgainstTheWideReference) {
    // Edge patterns: both ends of the signed range, values around the 48-bit limit, ties for the
    // different rounding units, and small values.
    const uint64_t accs[] = {
        0,
        1,
        0x007FFFFFFFFFFFull,
        0x00800000000000ull,
        0xFF800000000000ull,
        0x7FFFFFFFFFFFFFull,
        0x80000000000000ull,
        0x00123456800000ull,
        0x00123457800000ull,
        0xFFFFFFFFFFFFFFull,
        0x00000000400000ull,
        0x00000000600000ull,
        0x00400000000000ull,
        0x01000000000000ull,
        0xFE000001000000ull,
        0x0000000A000000ull,
    };
    const uint32_t words[] = {0, 1, 0x7FFFFF, 0x800000, 0x400000, 0xFFFFFF, 0x123456, 0xC00000};
    // The fixed seed keeps the six extra values the same from run to run, so a failure can be
    // repeated.
    std::mt19937_64 rng(1234);
    std::vector<uint64_t> a_values(std::begin(accs), std::end(accs));
    for (int i = 0; i < 6; i++)
        a_values.push_back(rng() & 0xFFFFFFFFFFFFFFull);
    int failures = 0;
    // Each operation alone and beside an X:Y: move, whose step carries some operations inline.
    for (uint32_t high : {0x200000u, 0x800000u})
        for (uint32_t low : operation_bytes()) {
            for (size_t i = 0; i < a_values.size(); i++) {
                for (size_t j = 0; j < a_values.size(); j += 3) {
                    // Bit 0 of mode is the incoming carry and bits 1 and 2 the scaling mode,
                    // placed at bits 10 and 11 of SR; mode 5 gives 0x801. With 22 first values and
                    // 8 steps of j, each opcode meets 1408 states per move form.
                    for (uint32_t mode = 0; mode < 8; mode++) {
                        State in{a_values[i],
                                 a_values[(i + j) % a_values.size()],
                                 words[(i + j) % 8],
                                 words[(i * 3 + j) % 8],
                                 words[(i + 2 * j + mode) % 8],
                                 words[(2 * i + j + 1) % 8],
                                 ((mode >> 1) << 10) | (mode & 1)};
                        const State want = reference(low, in);
                        const State got = run(low, in, high);
                        if (got.a != want.a || got.b != want.b || got.sr != want.sr) {
                            // Only the first 20 mismatches are printed, but counting goes on, so
                            // the final check reports the full number.
                            if (++failures <= 20)
                                ADD_FAILURE() << std::hex << "word $" << (high | low) << " A " << in.a
                                              << " B " << in.b << " x0 " << in.x0 << " x1 " << in.x1 << " y0 "
                                              << in.y0 << " y1 " << in.y1 << " SR " << in.sr << ": got A "
                                              << got.a << " B " << got.b << " SR " << got.sr << ", want A "
                                              << want.a << " B " << want.b << " SR " << want.sr;
                        }
                    }
                }
            }
        }
    EXPECT_EQ(failures, 0);
}

// The named cases, with results written out.
TEST_F(DspAlu, NamedCases) {
    struct Case {
        const char *name;
        uint32_t low;
        State in;
        uint64_t a, b;
        uint32_t sr;
    };
    // Scaling modes 2 and 3 in their SR position, ready to be combined with the flag bits.
    const uint32_t S2 = 2u << 10, S3 = 3u << 10;
    // clang-format off
    const Case cases[] = {
        {"mpy x0,x0,a of -1", 0x80, {0, 0, 0x800000, 0, 0, 0, 0}, 0x00800000000000ull, 0, E},
        {"mpy -x0,x0,a", 0x84, {0, 0, 0x400000, 0, 0, 0, 0}, 0xFFE00000000000ull, 0, N | U},
        {"rnd tie to even", 0x11, {0x00123456800000ull, 0, 0, 0, 0, 0, 0}, 0x00123456000000ull, 0, U},
        {"rnd tie up to even", 0x11, {0x00123457800000ull, 0, 0, 0, 0, 0, 0}, 0x00123458000000ull, 0, U},
        {"rnd scale up", 0x11, {0x00000000600000ull, 0, 0, 0, 0, 0, S2}, 0x00000000800000ull, 0, S2 | U},
        {"rnd scale up tie", 0x11, {0x00000000400000ull, 0, 0, 0, 0, 0, S2}, 0, 0, S2 | U | Z},
        {"add overflow", 0x10, {0x7FFFFFFFFFFFFFull, 0x00000001000000ull, 0, 0, 0, 0, 0},
         0x80000000FFFFFFull, 0x00000001000000ull, V | L | N | E | U},
        {"cmp equal", 0x05, {0x00123456000000ull, 0x00123456000000ull, 0, 0, 0, 0, C | V},
         0x00123456000000ull, 0x00123456000000ull, Z | U},
        {"clr keeps C and L", 0x13, {0x00123456000000ull, 0, 0, 0, 0, 0, C | L | N | V | E},
         0, 0, C | L | Z | U},
        {"rol with carry", 0x3F, {0, 0, 0, 0, 0, 0, C}, 0, 0x00000001000000ull, 0},
        {"ror with carry", 0x2F, {0, 0, 0, 0, 0, 0, C}, 0, 0x00800000000000ull, N},
        {"addr shifts out a bit", 0x02, {1, 0, 0, 0, 0, 0, 0}, 0, 0, C | Z | U},
        {"abs of the most negative", 0x26, {0x80000000000000ull, 0, 0, 0, 0, 0, 0},
         0x80000000000000ull, 0, V | L | N | E | U},
        {"add leaves E and U in mode 3", 0x10, {0, 0x00000001000000ull, 0, 0, 0, 0, S3 | E},
         0x00000001000000ull, 0x00000001000000ull, S3 | E},
    };
    // clang-format on
    for (const Case &c : cases) {
        const State got = run(c.low, c.in);
        EXPECT_EQ(got.a, c.a) << c.name;
        EXPECT_EQ(got.b, c.b) << c.name;
        EXPECT_EQ(got.sr, c.sr) << c.name;
        // Checking the model against the literals as well keeps an error shared by the emulator
        // and the model from passing unnoticed in these cases.
        const State ref = reference(c.low, c.in); // the reference agrees with the written-out values
        EXPECT_EQ(ref.a, c.a) << c.name;
        EXPECT_EQ(ref.sr, c.sr) << c.name;
    }
}
