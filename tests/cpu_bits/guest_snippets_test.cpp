// The assembler's own encodings of the bit, shift, bit-field and 68020+ instructions (tests/guest/
// bits_snippets.S), run in place from each snippet's label to its end.
#include "bits_fixture.h"

namespace {

// Each test fills registers and guest memory, then run() executes one snippet of the image loaded
// here once the base fixture is ready. run() itself sets only the PC, so all inputs must be in
// place before it, and every snippet needs its label plus a matching one ending in _end.
class GuestSnippetsTest : public BitsTest {
  protected:
    void SetUp() override {
        BitsTest::SetUp();
        img = load_image("bits_snippets");
    }
    void run(const std::string &name) {
        regs.pc = img.sym(name);
        run_until(img.sym(name + "_end"), 100);
    }
    GuestImage img;
};

TEST_F(GuestSnippetsTest, Shifts) {
    regs.d[0] = 33;
    regs.d[1] = 0xFFFFFFFF;
    regs.d[2] = 0x12348000;
    regs.d[3] = 9;
    regs.d[4] = 0x000000A5;
    regs.d[5] = 0x12345678;
    regs.a[0] = 0x10000;
    poke_w(0x10000, 0x4000);
    regflags.x = 1;
    run("shifts");
    EXPECT_EQ(regs.d[1], 0u);
    // Only the low word shifts: 0x8000 moved right four places with its sign copied in gives
    // 0xF800, and 0x1234 above it stays.
    EXPECT_EQ(regs.d[2], 0x1234F800u);
    EXPECT_EQ(regs.d[4], 0xA5u);
    EXPECT_EQ(regs.d[5], 0x34567812u);
    EXPECT_EQ(peek_w(0x10000), 0x8000);
    EXPECT_EQ(regs.a[0], 0x10002u);
    EXPECT_EQ(ccr(), 0x0Au); // ASL.W: N and V
}

TEST_F(GuestSnippetsTest, BitopsAndMovep) {
    regs.a[0] = 0x10000;
    regs.a[1] = 0x10100;
    regs.d[0] = 0;
    regs.d[1] = 0xFFFFFFE1;
    regs.d[2] = 0xFFFFFFFF;
    poke_l(0x10104, 0xFFFFFFFF);
    run("bitops");
    EXPECT_EQ(peek_b(0x10000), 0x02);
    EXPECT_EQ(regs.a[0], 0x10001u);
    EXPECT_EQ(regs.d[0], 8u);
    EXPECT_EQ(peek_l(0x10104), 0xFF00FF08u); // bytes at +1, +3, +5, +7 of A1
    EXPECT_EQ(regs.d[2], 0xFFFF0000u);
}

TEST_F(GuestSnippetsTest, BitFields) {
    regs.d[1] = 0x1000000A;
    regs.d[3] = 0xFF;
    regs.d[4] = 8;
    regs.d[5] = (uint32_t)-4;
    regs.d[6] = 36;
    regs.a[0] = 0x10010;
    regs.a[1] = 0x10020;
    poke_b(0x10024, 0x02);
    run("fields");
    // The field wraps round the register: the low nibble 0xA of D1 is followed by its top nibble
    // 0x1.
    EXPECT_EQ(regs.d[2], 0xA1u);
    // Bit offset -4 from A0 starts in the low nibble of the byte before it, so the eight ones
    // straddle 0x1000F and 0x10010.
    EXPECT_EQ(peek_w(0x1000F), 0x0FF0);
    // Offset 36 from A1 is bit 4 of the byte at 0x10024, counted from the top; in 0x02 the first
    // one lies two places further, at 38.
    EXPECT_EQ(regs.d[7], 38u);
    EXPECT_EQ(peek_b(0x10024), 0x03);
    // With the lowest bit of 0x10024 these are 32 ones in a row, spread over five bytes.
    EXPECT_EQ(peek_l(0x10025), 0xFFFFFFFEu);
}

TEST_F(GuestSnippetsTest, CasAndUnsignedBounds) {
    regs.a[0] = 0x10000;
    regs.a[1] = 0x10100;
    regs.a[2] = 0x10200;
    poke_l(0x10000, 1);
    poke_l(0x10100, 2);
    poke_w(0x10200, 0x1111);
    regs.d[2] = 1;
    regs.d[3] = 2;
    regs.d[4] = 0xAAAA;
    regs.d[5] = 0xBBBB;
    regs.d[6] = 0x1111;
    regs.d[7] = 0x2222;
    regs.d[0] = 0x15;
    run("bounds_cas");
    EXPECT_EQ(peek_l(0x10000), 0xAAAAu);
    EXPECT_EQ(peek_l(0x10100), 0xBBBBu);
    EXPECT_EQ(peek_w(0x10200), 0x2222);
    EXPECT_EQ(regs.a[2], 0x10202u);
    EXPECT_EQ(GET_CFLG(), 0u) << "0x15 lies inside 0x10..0xF0";
    EXPECT_EQ(GET_ZFLG(), 0u);
}

TEST_F(GuestSnippetsTest, AlternateSpacesMove16AndCaches) {
    regs.sfc = regs.dfc = 5;
    regs.a[0] = 0x10000;
    regs.a[2] = 0x10000;
    regs.a[3] = 0x10100;
    regs.d[0] = 0x80112233;
    run("spaces");
    EXPECT_EQ(peek_l(0x10000), 0x80112233u);
    // The leading byte 0x80 arrives in A1 sign-extended to 32 bits.
    EXPECT_EQ(regs.a[1], 0xFFFFFF80u);
    EXPECT_EQ(peek_l(0x10100), 0x80112233u);
    EXPECT_EQ(regs.a[3], 0x10110u);
}

TEST_F(GuestSnippetsTest, CallmIsIllegal) {
    regs.pc = img.sym("module");
    step();
    EXPECT_EQ(at_vector(), 4);
    EXPECT_EQ(frame_pc(), img.sym("module"));
}

} // namespace
