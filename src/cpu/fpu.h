// The floating-point unit: FP0-FP7 as MPFR numbers of 64-bit precision, FPCR, FPSR and FPIAR, and the
// entry points that the coprocessor instruction handlers and the CPU core call.
#pragma once

#include <cstdint>
#include <gmp.h>
#include <mpfr.h>

struct fpu_register {
    mpfr_t f;
    // Nearest host long double (register displays).
    operator long double() const { return mpfr_get_ld(f, MPFR_RNDN); }
};

// Every field keeps its bits at their FPCR/FPSR positions.
struct fpu_state {
    fpu_register registers[8];
    uint32_t fpcr_enable;    // FPCR 15-8, exception enables
    uint32_t fpcr_precision; // FPCR 7-6
    uint32_t fpcr_mode;      // FPCR 5-4
    uint32_t fpsr_cc;        // FPSR 31-24, N Z I NAN
    uint32_t fpsr_quotient;  // FPSR 23-16
    uint32_t fpsr_exception; // FPSR 15-8
    uint32_t fpsr_accrued;   // FPSR 7-0
    uint32_t fpiar;
    bool is_68040;
};

extern fpu_state fpu;

// FPSR condition codes
constexpr uint32_t FPSR_CC_N = 0x08000000;
constexpr uint32_t FPSR_CC_Z = 0x04000000;
constexpr uint32_t FPSR_CC_I = 0x02000000;
constexpr uint32_t FPSR_CC_NAN = 0x01000000;
// exception byte (FPSR status, FPCR enables)
constexpr uint32_t FPSR_BSUN = 0x8000;
constexpr uint32_t FPSR_SNAN = 0x4000;
constexpr uint32_t FPSR_OPERR = 0x2000;
constexpr uint32_t FPSR_OVFL = 0x1000;
constexpr uint32_t FPSR_UNFL = 0x0800;
constexpr uint32_t FPSR_DZ = 0x0400;
constexpr uint32_t FPSR_INEX2 = 0x0200;
constexpr uint32_t FPSR_INEX1 = 0x0100;
// accrued byte
constexpr uint32_t FPSR_ACCR_IOP = 0x80;
constexpr uint32_t FPSR_ACCR_OVFL = 0x40;
constexpr uint32_t FPSR_ACCR_UNFL = 0x20;
constexpr uint32_t FPSR_ACCR_DZ = 0x10;
constexpr uint32_t FPSR_ACCR_INEX = 0x08;

inline uint32_t fpu_get_fpcr() {
    return fpu.fpcr_mode | fpu.fpcr_precision | fpu.fpcr_enable;
}
inline void fpu_set_fpcr(uint32_t v) {
    fpu.fpcr_precision = v & 0xC0;
    fpu.fpcr_mode = v & 0x30;
    fpu.fpcr_enable = v & 0xFF00;
}
inline uint32_t fpu_get_fpsr() {
    return fpu.fpsr_exception | fpu.fpsr_cc | fpu.fpsr_accrued | fpu.fpsr_quotient;
}
inline void fpu_set_fpsr(uint32_t v) {
    fpu.fpsr_cc = v & 0xFF000000;
    fpu.fpsr_quotient = v & 0xFF0000;
    fpu.fpsr_exception = v & 0xFF00;
    fpu.fpsr_accrued = v & 0xFF;
}

// Life cycle: start when the CPU tables are built (on the CPU thread), CPU reset, shut-down.
void fpu_init(bool integral_68040);
void fpu_exit();
void fpu_reset();

// Coprocessor instructions; the F-line handlers have consumed the words named at each.
void fpuop_arithmetic(uint32_t opcode, uint32_t extra);             // pc past the command word
void fpuop_scc(uint32_t opcode, uint32_t extra);                    // pc past the command word
void fpuop_dbcc(uint32_t opcode, uint32_t extra);                   // pc at the displacement
void fpuop_trapcc(uint32_t opcode, uint32_t oldpc, uint32_t extra); // oldpc: the command word's address
void fpuop_bcc(uint32_t opcode, uint32_t oldpc, uint32_t extra);    // oldpc: the displacement's address
void fpuop_save(uint32_t opcode);                                   // pc past the opcode
void fpuop_restore(uint32_t opcode);                                // pc past the opcode
