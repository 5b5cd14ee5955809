/* Basic floating-point operations and conversions of the FPU guest program, written so that the same
   code compiles for the guest (68040 hardware floating point) and for the host (x87 long double, SSE
   float and double). Each result is printed as its bits; the two runs must print the same text.
   Inputs are read from volatile tables so that nothing is folded at compile time. */
#ifndef FPU_OPS_H
#define FPU_OPS_H

#include <stdint.h>

/* A fixed list of operations is run on table values, and each result is appended as a text line of
   operation name, operand indices and value bits. The cursor p is the only state: put_c stores a
   character and advances it, and the other put functions end up there. The caller points p at a
   buffer large enough for the whole text and writes the terminating zero after fpu_ops_run
   returns. Tables, operation order and line layout must be the same in both builds for the texts
   to match. */
struct fpu_out {
    char *p;
};

#ifdef __m68k__
static long double op_sqrtl(long double x) {
    long double r;
    __asm__("fsqrt.x %1,%0" : "=f"(r) : "f"(x));
    return r;
}
/* The fdsqrt form rounds to double by itself and fssqrt to single, whatever rounding precision is
   set in the control register, so there is no second rounding from extended precision. */
static double op_sqrt(double x) {
    double r;
    __asm__("fdsqrt.x %1,%0" : "=f"(r) : "f"(x));
    return r;
}
static float op_sqrtf(float x) {
    float r;
    __asm__("fssqrt.x %1,%0" : "=f"(r) : "f"(x));
    return r;
}
#else
#include <math.h>
static long double op_sqrtl(long double x) { return sqrtl(x); }
static double op_sqrt(double x) { return sqrt(x); }
static float op_sqrtf(float x) { return sqrtf(x); }
#endif

static void put_c(struct fpu_out *o, char c) { *o->p++ = c; }
static void put_s(struct fpu_out *o, const char *s) {
    while (*s) put_c(o, *s++);
}
/* Prints the lowest digits * 4 bits, highest digit first, and drops any bits above them. */
static void put_hex(struct fpu_out *o, uint64_t v, int digits) {
    for (int i = digits - 1; i >= 0; i--) put_c(o, "0123456789abcdef"[(v >> (4 * i)) & 15]);
}
/* Each index gets one hex digit, so tables may not grow past 16 entries without making lines
   ambiguous. */
static void put_head(struct fpu_out *o, const char *what, int i, int j) {
    put_s(o, what);
    put_c(o, ' ');
    put_hex(o, (uint64_t)i, 1);
    put_hex(o, (uint64_t)j, 1);
    put_c(o, ' ');
}
static void put_f(struct fpu_out *o, float x) {
    union {
        float f;
        uint32_t u;
    } v;
    v.f = x;
    /* A NaN is the only value unequal to itself. It is printed by name because its sign and
       payload bits can differ between processors; zeros keep their sign, so -0.0f prints 80000000. */
    if (x != x) put_s(o, "nan");
    else put_hex(o, v.u, 8);
    put_c(o, '\n');
}
static void put_d(struct fpu_out *o, double x) {
    union {
        double d;
        uint64_t u;
    } v;
    v.d = x;
    if (x != x) put_s(o, "nan");
    else put_hex(o, v.u, 16);
    put_c(o, '\n');
}
/* Sign and exponent, then the 64-bit significand with its integer bit. An infinity is named: the two
   formats differ in its integer bit. */
static void put_ld(struct fpu_out *o, long double x) {
    union {
        long double x;
        unsigned char b[16];
    } v;
    for (int i = 0; i < 16; i++) v.b[i] = 0;
    v.x = x;
    uint32_t se;
    uint64_t m = 0;
#ifdef __m68k__
    /* Big-endian layout: sign and exponent in bytes 0 and 1, two bytes of padding, then the
       significand. The host branch reads the same fields from little-endian bytes, so 1.0 prints
       as 3fff 8000000000000000 in both. */
    se = ((uint32_t)v.b[0] << 8) | v.b[1];
    for (int i = 4; i < 12; i++) m = (m << 8) | v.b[i];
#else
    se = ((uint32_t)v.b[9] << 8) | v.b[8];
    for (int i = 7; i >= 0; i--) m = (m << 8) | v.b[i];
#endif
    /* NaNs must be caught first, as they share the exponent 0x7FFF with infinities. Shifting m
       left drops the integer bit, so significands of 0 and 0x8000000000000000 both count as
       infinity. */
    if (x != x) put_s(o, "nan");
    else if ((se & 0x7FFF) == 0x7FFF && (m << 1) == 0) put_s(o, se & 0x8000 ? "-inf" : "+inf");
    else {
        put_hex(o, se, 4);
        put_c(o, ' ');
        put_hex(o, m, 16);
    }
    put_c(o, '\n');
}

/* This bound also indexes the three conversion tables sized by their initialisers, so each of them
   needs at least this many entries. */
#define FPU_OPS_N 8
/* The extremes force special results: 1e4000 squared overflows, 1e-4000 squared underflows to
   zero, and dividing by -0.0 gives infinities or, for -0.0 itself, a NaN. */
static volatile long double ld_in[FPU_OPS_N] = {1.0L, 3.0L, -2.5L, 0.1L, 1e4000L, 1e-4000L, 123456789.125L, -0.0L};
static volatile double d_in[FPU_OPS_N] = {1.0, 3.0, -2.5, 0.1, 1e308, 1e-308, 5e-324, -0.0};
static volatile float f_in[FPU_OPS_N] = {1.0f, 3.0f, -2.5f, 0.1f, 3e38f, 1e-38f, 1e-45f, -0.0f};
/* 16777217 is 2^24 + 1, which a float cannot hold; rounding to even gives 16777216, printed as
   4b800000. */
static volatile int32_t i_in[] = {0, 1, -1, 2147483647, -2147483647 - 1, 16777217, 123456789, -9007};
/* Each value fits an int32_t once its fraction is cut off, even -2147483648.9; beyond that range C
   leaves the conversion undefined. */
static volatile double dint_in[] = {2.7, -2.7, 1e9, -1e9, 0.5, -0.5, 2147483647.9, -2147483648.9};
static volatile float fint_in[] = {2.7f, -2.7f, 1e9f, -1e9f, 0.5f, -0.5f, 16777216.0f, -0.0f};

/* The text takes at most 19576 characters before the terminator: 7680 for the extended pairs, 5888
   for double, 3840 for float and 2168 for the single-operand lines. */
static void fpu_ops_run(struct fpu_out *o) {
    for (int i = 0; i < FPU_OPS_N; i++)
        for (int j = 0; j < FPU_OPS_N; j++) {
            const long double a = ld_in[i], b = ld_in[j];
            put_head(o, "x+", i, j), put_ld(o, a + b);
            put_head(o, "x-", i, j), put_ld(o, a - b);
            put_head(o, "x*", i, j), put_ld(o, a * b);
            put_head(o, "x/", i, j), put_ld(o, a / b);
            /* Less, equal and greater become bits 0, 1 and 2: 1.0 against 3.0 prints 1, equal
               operands print 2. */
            put_head(o, "x<", i, j), put_hex(o, (uint64_t)((a < b) | (a == b) << 1 | (a > b) << 2), 1), put_c(o, '\n');
        }
    for (int i = 0; i < FPU_OPS_N; i++)
        for (int j = 0; j < FPU_OPS_N; j++) {
            const double a = d_in[i], b = d_in[j];
            put_head(o, "d+", i, j), put_d(o, a + b);
            put_head(o, "d-", i, j), put_d(o, a - b);
            put_head(o, "d*", i, j), put_d(o, a * b);
            put_head(o, "d/", i, j), put_d(o, a / b);
        }
    for (int i = 0; i < FPU_OPS_N; i++)
        for (int j = 0; j < FPU_OPS_N; j++) {
            const float a = f_in[i], b = f_in[j];
            put_head(o, "s+", i, j), put_f(o, a + b);
            put_head(o, "s-", i, j), put_f(o, a - b);
            put_head(o, "s*", i, j), put_f(o, a * b);
            put_head(o, "s/", i, j), put_f(o, a / b);
        }
    for (int i = 0; i < FPU_OPS_N; i++) {
        put_head(o, "xq", i, 0), put_ld(o, op_sqrtl(ld_in[i]));
        put_head(o, "dq", i, 0), put_d(o, op_sqrt(d_in[i]));
        put_head(o, "sq", i, 0), put_f(o, op_sqrtf(f_in[i]));
        /* Narrowing can overflow: 1e4000 becomes infinity, printed here as the plain bits
           7ff0000000000000. */
        put_head(o, "xd", i, 0), put_d(o, (double)ld_in[i]);
        put_head(o, "xs", i, 0), put_f(o, (float)ld_in[i]);
        put_head(o, "ds", i, 0), put_f(o, (float)d_in[i]);
        put_head(o, "dx", i, 0), put_ld(o, (long double)d_in[i]);
        put_head(o, "sx", i, 0), put_ld(o, (long double)f_in[i]);
        put_head(o, "is", i, 0), put_f(o, (float)i_in[i]);
        put_head(o, "id", i, 0), put_d(o, (double)i_in[i]);
        put_head(o, "ix", i, 0), put_ld(o, (long double)i_in[i]);
        /* Going through int32_t keeps negative inputs defined: -2.7 truncates to -2 and prints as
           fffffffe. */
        put_head(o, "di", i, 0), put_hex(o, (uint32_t)(int32_t)dint_in[i], 8), put_c(o, '\n');
        put_head(o, "si", i, 0), put_hex(o, (uint32_t)(int32_t)fint_in[i], 8), put_c(o, '\n');
    }
}

#endif
