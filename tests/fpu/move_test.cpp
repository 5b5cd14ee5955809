// FMOVEM of FP0-FP7 with static and dynamic lists in both directions, and the moves of FPCR, FPSR and
// FPIAR.
#include "fpu_fixture.h"

namespace {

constexpr uint32_t BUF = 0x3000;

class FpuMoveTest : public FpuTest {
  protected:
    // FPi = i + 1 + 1/4
    void number_registers() {
        for (int i = 0; i < 8; i++)
            mpfr_set_d(fp(i), i + 1.25, MPFR_RNDN);
    }
    static Xbits bits_of(double d) {
        mpfr_t t;
        mpfr_init2(t, 64);
        mpfr_set_d(t, d, MPFR_RNDN);
        const Xbits x = xbits(t);
        mpfr_clear(t);
        return x;
    }
};

TEST_F(FpuMoveTest, DataRegistersToMemory) {
    struct Case {
        const char *name;
        std::vector<uint16_t> words;
        uint32_t a_before, a_after; // A0 or A7
        int areg;
        std::vector<int> order; // registers from the lowest address up
        uint32_t low;           // lowest address written
    } const cases[] = {
        {"FMOVEM.X FP0/FP7,-(A7)", {0xF227, 0xE081}, 0x4000, 0x4000 - 24, 7, {0, 7}, 0x4000 - 24},
        {"FMOVEM.X FP0-FP7,-(A7)",
         {0xF227, 0xE0FF},
         0x4000,
         0x4000 - 96,
         7,
         {0, 1, 2, 3, 4, 5, 6, 7},
         0x4000 - 96},
        {"FMOVEM.X FP1/FP3,(A0)", {0xF210, 0xF050}, BUF, BUF, 0, {1, 3}, BUF},
        {"FMOVEM.X FP2,(16,A0)", {0xF228, 0xF020, 0x0010}, BUF, BUF, 0, {2}, BUF + 16},
        {"FMOVEM.X D1,-(A0) with D1 = 0x0C", {0xF220, 0xE810}, BUF + 24, BUF, 0, {2, 3}, BUF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        number_registers();
        regs.a[c.areg] = c.a_before;
        regs.d[1] = 0xFFFFFF0C;
        exec(c.words);
        EXPECT_EQ(regs.a[c.areg], c.a_after);
        EXPECT_EQ(regs.pc, CODE + 2 * c.words.size());
        for (size_t k = 0; k < c.order.size(); k++)
            EXPECT_EQ(mem_x(c.low + 12 * k), bits_of(c.order[k] + 1.25)) << "slot " << k;
        EXPECT_EQ(peek_l(c.low + 12 * c.order.size()), 0u);
        EXPECT_EQ(peek_l(c.low - 4), 0u);
    }
}

TEST_F(FpuMoveTest, MemoryToDataRegisters) {
    const double vals[] = {-1.5, 2.0, 1e300, -0.0};
    for (int k = 0; k < 4; k++)
        poke_x(BUF + 12 * k, bits_of(vals[k]));
    poke_x(BUF + 48, {0x7FFF0000, 0x40000000, 0}); // NaN
    poke_x(BUF + 60, {0x00000000, 0x00000000, 0x00000001});

    for (int i = 0; i < 8; i++)
        mpfr_set_ui(fp(i), 99, MPFR_RNDN);
    regs.a[0] = BUF;
    exec({0xF218, 0xD0FC}); // FMOVEM.X (A0)+,FP0-FP5
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(fp_bits(k), bits_of(vals[k])) << k;
    EXPECT_TRUE(mpfr_nan_p(fp(4)));
    EXPECT_EQ(fp_bits(5), (Xbits{0, 0, 1}));
    EXPECT_EQ(mpfr_cmp_ui(fp(6), 99), 0);
    EXPECT_EQ(regs.a[0], BUF + 72);

    regs.a[0] = BUF;
    exec({0xF210, 0xD050}); // FMOVEM.X (A0),FP1/FP3
    EXPECT_EQ(fp_bits(1), bits_of(-1.5));
    EXPECT_EQ(fp_bits(3), bits_of(2.0));
    EXPECT_EQ(regs.a[0], BUF);

    regs.a[0] = BUF;
    regs.d[2] = 0x80; // dynamic list: FP0
    mpfr_set_ui(fp(0), 7, MPFR_RNDN);
    exec({0xF218, 0xD820}); // FMOVEM.X (A0)+,D2
    EXPECT_EQ(fp_bits(0), bits_of(-1.5));
    EXPECT_EQ(regs.a[0], BUF + 12);

    regs.d[2] = 0;
    exec({0xF218, 0xD820}); // empty list: nothing moves
    EXPECT_EQ(regs.a[0], BUF + 12);
    EXPECT_EQ(fpu_get_fpsr(), 0u);
}

TEST_F(FpuMoveTest, RoundTripKeepsEveryBit) {
    number_registers();
    set_fp(5, "-0x1.23456789abcdef0p-16000");
    mpfr_set_inf(fp(6), -1);
    Xbits before[8];
    for (int i = 0; i < 8; i++)
        before[i] = fp_bits(i);
    regs.a[7] = 0x4000;
    exec({0xF227, 0xE0FF}); // FMOVEM.X FP0-FP7,-(A7)
    for (int i = 0; i < 8; i++)
        mpfr_set_ui(fp(i), 0, MPFR_RNDN);
    exec({0xF21F, 0xD0FF}); // FMOVEM.X (A7)+,FP0-FP7
    EXPECT_EQ(regs.a[7], 0x4000u);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(fp_bits(i), before[i]) << i;
}

TEST_F(FpuMoveTest, ControlRegisters) {
    // Writes keep only the defined bits of FPCR; FPSR keeps all 32.
    regs.d[0] = 0xFFFFFFFF;
    exec({0xF200, 0x9000}); // FMOVE.L D0,FPCR
    exec({0xF200, 0x8800}); // FMOVE.L D0,FPSR
    exec({0xF200, 0xB000}); // FMOVE.L FPCR,D0
    EXPECT_EQ(regs.d[0], 0xFFF0u);
    exec({0xF200, 0xA800}); // FMOVE.L FPSR,D0
    EXPECT_EQ(regs.d[0], 0xFFFFFFFFu);

    regs.a[0] = 0x00ABCDEF;
    exec({0xF208, 0x8400}); // FMOVE.L A0,FPIAR
    exec({0xF209, 0xA400}); // FMOVE.L FPIAR,A1
    EXPECT_EQ(regs.a[1], 0x00ABCDEFu);

    exec({0xF23C, 0x9000, 0x0000, 0x0070}); // FMOVE.L #0x70,FPCR
    EXPECT_EQ(fpu_get_fpcr(), 0x70u);
    EXPECT_EQ(regs.pc, CODE + 8);

    // All three to -(A0): FPCR, FPSR, FPIAR upwards from the new A0.
    fpu_set_fpsr(0x0A000010);
    fpu.fpiar = 0x1234;
    regs.a[0] = BUF + 12;
    exec({0xF220, 0xBC00}); // FMOVEM.L FPCR/FPSR/FPIAR,-(A0)
    EXPECT_EQ(regs.a[0], BUF);
    EXPECT_EQ(peek_l(BUF), 0x70u);
    EXPECT_EQ(peek_l(BUF + 4), 0x0A000010u);
    EXPECT_EQ(peek_l(BUF + 8), 0x1234u);

    // And back from (A0)+.
    poke_l(BUF, 0x0000FF30);
    poke_l(BUF + 4, 0x01000000);
    poke_l(BUF + 8, 0x5678);
    exec({0xF218, 0x9C00}); // FMOVEM.L (A0)+,FPCR/FPSR/FPIAR
    EXPECT_EQ(regs.a[0], BUF + 12);
    EXPECT_EQ(fpu_get_fpcr(), 0xFF30u);
    EXPECT_EQ(fpu_get_fpsr(), 0x01000000u);
    EXPECT_EQ(fpu.fpiar, 0x5678u);

    // Two registers at ascending addresses from (A0); PC-relative as a source.
    regs.a[0] = BUF;
    exec({0xF210, 0xAC00}); // FMOVEM.L FPSR/FPIAR,(A0)
    EXPECT_EQ(peek_l(BUF), 0x01000000u);
    EXPECT_EQ(peek_l(BUF + 4), 0x5678u);
    EXPECT_EQ(regs.a[0], BUF);
    poke_l(CODE + 4 + 8, 0x10);
    poke_l(CODE + 4 + 12, 0x9ABC);
    exec({0xF23A, 0x9400, 0x0008}); // FMOVEM.L (8,PC),FPCR/FPIAR
    EXPECT_EQ(fpu_get_fpcr(), 0x10u);
    EXPECT_EQ(fpu.fpiar, 0x9ABCu);
    EXPECT_EQ(regs.pc, CODE + 6);

    // None of this touches the exception bits.
    EXPECT_EQ(fpu_get_fpsr(), 0x01000000u);
}

} // namespace
