// Inside the FPU: operand fetch and addressing, result rounding, exception bookkeeping and the
// conversions between MPFR numbers and the guest's operand formats. Shared by the fpu*.cpp files.
#pragma once

#include <cstdint>

#include "cpu/fpu.h"

static_assert(GMP_NUMB_BITS == 64, "the FPU reads 64-bit significands from one limb");

// MPFR's exponent range while FPU code runs: an extended register holds magnitudes below 2^16384 and
// down to 2^-16446, always with a full 64-bit significand.
constexpr mpfr_exp_t FPU_EMIN = -16445;
constexpr mpfr_exp_t FPU_EMAX = 16384;
// MPFR exponent of the smallest normal extended number, 2^-16383 (biased exponent 0, integer bit set).
constexpr mpfr_exp_t FPU_EXP_NORMAL = -16382;

// A temporary MPFR number of up to P bits whose significand lives in the object itself (on the stack).
template <mpfr_prec_t P> struct fp_temp {
    mp_limb_t limbs[(P + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS];
    __mpfr_struct x;
    explicit fp_temp(mpfr_prec_t prec = P) {
        mpfr_custom_init(limbs, prec);
        mpfr_custom_init_set(&x, MPFR_NAN_KIND, 0, prec, limbs);
    }
    fp_temp(const fp_temp &) = delete;
    fp_temp &operator=(const fp_temp &) = delete;
    operator mpfr_ptr() { return &x; }
};

// Operand formats of the source specifier / destination format.
enum : int { FMT_L = 0, FMT_S = 1, FMT_X = 2, FMT_P = 3, FMT_W = 4, FMT_D = 5, FMT_B = 6, FMT_PDYN = 7 };

extern const int sz1[8]; // operand bytes with A0-A6
extern const int sz2[8]; // with A7 (bytes move it by 2) and for immediates
extern uint32_t cur_exceptions;
extern uint32_t cur_instruction_address;
extern fpu_register fpu_constant_rom[32];

inline mpfr_rnd_t fpu_rounding_mode() {
    static constexpr mpfr_rnd_t modes[4] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDD, MPFR_RNDU};
    return modes[(fpu.fpcr_mode >> 4) & 3];
}
inline int fpu_rounding_precision() {
    return fpu.fpcr_precision == 0x40 ? 24 : fpu.fpcr_precision == 0x80 ? 53 : 64;
}

// Address of a memory operand of `size` bytes (mode 2-6, or 7 with register 0-4), reading the mode's
// extension words at regs.pc. (An)+ gives An and -(An) gives An - size: the caller moves the register
// after its accesses. An immediate is the operand at the PC, which moves past it.
uint32_t fp_operand_address(int mode, int reg, int size);
bool get_fp_value(uint32_t opcode, uint32_t extra, mpfr_ptr dest);
bool get_fp_addr(uint32_t opcode, uint32_t *ad, bool write);
// `ternary` is the rounding direction of a value that was already rounded to `prec` bits (MPFR's ternary
// value), so that the reduction to a subnormal rounds once.
void set_fp_register(int n, mpfr_srcptr value, int prec, mpfr_rnd_t rnd, bool set_cc, int ternary = 0);
void update_exceptions();

// Conversions into a 64-bit number (exact except packed decimal, which rounds to nearest).
void set_from_single(mpfr_ptr dest, uint32_t v);
void set_from_double(mpfr_ptr dest, uint32_t hi, uint32_t lo);
void set_from_extended(mpfr_ptr dest, uint32_t w0, uint32_t w1, uint32_t w2);
// Returns MPFR's ternary value: nonzero when the decimal number was rounded.
int set_from_packed(mpfr_ptr dest, uint32_t w0, uint32_t w1, uint32_t w2);

// Conversions out, rounding in the FPCR mode.
void extract_to_extended(mpfr_srcptr v, uint32_t out[3]);
uint32_t extract_to_single(mpfr_srcptr v);
void extract_to_double(mpfr_srcptr v, uint32_t out[2]);
void extract_to_packed(mpfr_srcptr v, int kfactor, uint32_t out[3]);
int32_t extract_to_integer(mpfr_srcptr v, int size); // size: FMT_L, FMT_W or FMT_B

// Class 011 of the general instruction: FMOVE from FPn to a data register or memory.
void fpuop_fmove_memory(uint32_t opcode, uint32_t extra);

// Raises the F-line exception for the instruction at `insn`.
void fpu_fline(uint32_t opcode, uint32_t insn);
