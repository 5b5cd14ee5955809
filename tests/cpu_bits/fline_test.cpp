// CINV and CPUSH, PFLUSH and PTEST as seen in the translation cache, and MOVE16.
#include "bits_fixture.h"
#include "core/hardware.h"

namespace {

// Checks line-F instructions through their side effects on the emulator's caches and on memory.
// The cache and PFLUSH tests first fill a cache by reading or writing through it, assert that it
// is full or stale, run the instruction, then look at what is left. poke_l changes a descriptor
// without flushing, while set_page flushes as well, and the tests rely on that difference to
// create stale translations. MOVE16 is checked by its copied bytes and register steps, and once
// more against a device that fails halfway through a line.
class FlineTest : public PagedTest {
  protected:
    void enter_user() {
        regs.a[7] = STACK_TOP;
        regs.usp = 0x9000;
        regs.sr = 0x0000;
        MakeFromSR();
    }
};

// The opcodes mix line, page and whole-cache scopes with different cache selections. The page
// caches are emptied even when the cache field in bits 6 and 7 is 0, as in 0xF408.
TEST_F(FlineTest, CacheInstructionsEmptyThePageCachesOnly) {
    const uint16_t ops[] = {0xF408, 0xF411, 0xF418, 0xF41F, 0xF428, 0xF433, 0xF438, 0xF4D8, 0xF4F8, 0xF4BF};
    for (uint16_t op : ops) {
        SCOPED_TRACE(op);
        // One read and one write fill the two page caches; without them the checks after exec
        // would pass with nothing to empty.
        phys_get_long(0x10000);
        phys_put_long(0x10004, 0x55AA55AA);
        ASSERT_TRUE(read_page_cache.full && write_page_cache.full);
        // The line and page forms in the list address memory through A0, A1 or A3.
        regs.a[0] = regs.a[1] = regs.a[3] = 0x10000;
        set_ccr(1, 0, 1, 0, 1);
        exec({op});
        EXPECT_EQ(regs.pc, CODE + 2);
        EXPECT_FALSE(read_page_cache.full);
        EXPECT_FALSE(write_page_cache.full);
        EXPECT_EQ(ccr(), 0x15u);
        // Emptying the write cache must not lose the long stored through it.
        EXPECT_EQ(peek_l(0x10004), 0x55AA55AAu);
    }
}

TEST_F(FlineTest, PrivilegeAndUnassignedEncodings) {
    for (uint16_t op : {(uint16_t)0xF4F8, (uint16_t)0xF408, (uint16_t)0xF518, (uint16_t)0xF568}) {
        SCOPED_TRACE(op);
        enter_user();
        exec({op});
        EXPECT_EQ(at_vector(), 8);
        EXPECT_EQ(frame_pc(), CODE);
        regs.a[7] = STACK_TOP;
    }
    // Scope 00, an unknown MMU encoding and the opcodes after MOVE16 are line F at their own address.
    for (uint16_t op : {(uint16_t)0xF400, (uint16_t)0xF520, (uint16_t)0xF628, (uint16_t)0xF6FF}) {
        SCOPED_TRACE(op);
        // Every pass takes an exception, so the stack is reset to keep frames from piling up.
        regs.a[7] = STACK_TOP;
        exec({op});
        EXPECT_EQ(at_vector(), 11);
        EXPECT_EQ(frame_pc(), CODE);
    }
}

// A stale translation survives a change of its page descriptor until a flush that covers it.
TEST_F(FlineTest, PflushDropsCachedTranslations) {
    constexpr uint32_t PAGE = 0x14000, OTHER = 0x15000;
    poke_l(PAGE, 0xAAAA0001);
    poke_l(OTHER, 0xBBBB0002);
    struct Case {
        const char *name;
        uint16_t op;
        // Selects the half of the translation cache that is flushed: 5 is supervisor data, 1 is
        // user data. The tested entry is loaded by a supervisor access, so dfc 1 leaves it in
        // place.
        uint32_t dfc;
        bool global;
        bool flushed;
    };
    const Case cases[] = {
        {"PFLUSH (A0)", 0xF508, 5, false, true},
        {"PFLUSH (A0) of the user half", 0xF508, 1, false, false},
        {"PFLUSHN (A0) keeps global", 0xF500, 5, true, false},
        {"PFLUSHN (A0)", 0xF500, 5, false, true},
        {"PFLUSH (A0) global", 0xF508, 5, true, true},
        {"PFLUSHAN keeps global", 0xF510, 0, true, false},
        {"PFLUSHAN", 0xF510, 0, false, true},
        {"PFLUSHA", 0xF518, 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the identity mapping and flushes, so the remap made by the previous case cannot
        // leak into this one.
        set_page(PAGE, c.global ? PAGE_GLOBAL : 0);
        ASSERT_EQ(mmu_get_long(PAGE), 0xAAAA0001u);
        poke_l(desc_addr(PAGE), OTHER | (c.global ? PAGE_GLOBAL : 0) | 1); // remap without a flush
        // Still the old long: proves that the translation is cached, without which the final check
        // would say nothing about the flush.
        ASSERT_EQ(mmu_get_long(PAGE), 0xAAAA0001u);
        phys_get_long(0x10000);
        regs.a[0] = PAGE;
        regs.dfc = c.dfc;
        exec({c.op});
        EXPECT_EQ(regs.pc, CODE + 2);
        // The page cache is emptied in every case, including those where the translation itself
        // survives.
        EXPECT_FALSE(read_page_cache.full);
        EXPECT_EQ(mmu_get_long(PAGE), c.flushed ? 0xBBBB0002u : 0xAAAA0001u);
    }
}

// The expected MMUSR is the physical page plus status bits: 0x14001 is page 0x14000 with the
// resident bit, and PTESTW adds the modified bit 0x10. The descriptor also gains U (0x08), which
// MMUSR does not show.
TEST_F(FlineTest, PtestSetsMmusrAndRefreshesTheEntry) {
    constexpr uint32_t PAGE = 0x14000;
    regs.a[1] = PAGE;
    regs.dfc = 5;
    set_page(PAGE, 0);
    exec({0xF569}); // PTESTR (A1)
    EXPECT_EQ(regs.pc, CODE + 2);
    EXPECT_EQ(regs.mmusr, 0x14001u);
    EXPECT_EQ(peek_l(desc_addr(PAGE)), 0x14009u) << "U set";
    exec({0xF549}); // PTESTW (A1)
    EXPECT_EQ(regs.mmusr, 0x14011u);
    EXPECT_EQ(peek_l(desc_addr(PAGE)), 0x14019u) << "U and M set";

    // set_page writes the descriptor anew, which also clears the U and M bits left by the tests
    // above.
    set_page(PAGE, PAGE_SUPER);
    regs.dfc = 1;
    exec({0xF569});
    EXPECT_EQ(regs.mmusr, 0x800u) << "user test of a supervisor page";
    regs.dfc = 5;
    // The tables map addresses below 0x100000, so the walk ends at an invalid pointer entry. The
    // result is the same bare 0x800 as for the refused user access, with no page address.
    regs.a[1] = 0x300000; // outside the tables
    exec({0xF569});
    EXPECT_EQ(regs.mmusr, 0x800u);

    // PTEST drops the page's cached lines: the next access sees the new descriptor.
    poke_l(0x15000, 0xBBBB0002);
    set_page(PAGE, 0);
    // This read is needed for more than its value: it caches the old translation that PTEST then
    // has to replace.
    ASSERT_NE(mmu_get_long(PAGE), 0xBBBB0002u);
    poke_l(desc_addr(PAGE), 0x15001);
    regs.a[1] = PAGE;
    exec({0xF569});
    EXPECT_EQ(mmu_get_long(PAGE), 0xBBBB0002u);
}

TEST_F(FlineTest, Move16AlignsAddressesAndStepsRegisters) {
    for (uint32_t i = 0; i < 32; i++)
        poke_b(0x10000 + i, (uint8_t)(0x40 + i));
    // Both addresses are rounded down to 16 bytes for the copy, but the registers step from their
    // unrounded values: 0x10003 copies from 0x10000 and ends as 0x10013.
    regs.a[0] = 0x10003;
    regs.a[1] = 0x1200F;
    exec({0xF620, 0x9000}); // MOVE16 (A0)+,(A1)+
    for (uint32_t i = 0; i < 16; i++)
        EXPECT_EQ(peek_b(0x12000 + i), 0x40 + i);
    EXPECT_EQ(peek_b(0x12010), 0);
    EXPECT_EQ(regs.a[0], 0x10013u);
    EXPECT_EQ(regs.a[1], 0x1201Fu);
    EXPECT_EQ(regs.pc, CODE + 4);

    // With one register as source and destination the line is copied onto itself, and two steps
    // would give 0x10030.
    regs.a[2] = 0x10010;
    exec({0xF622, 0xA000}); // MOVE16 (A2)+,(A2)+: one step of 16
    EXPECT_EQ(regs.a[2], 0x10020u);
    EXPECT_EQ(peek_b(0x10010), 0x50);

    // In the absolute forms bit 4 of the opcode suppresses the register step and bit 3 makes the
    // absolute address the source. 0xF613 therefore leaves A3 alone, while 0xF60C and 0xF605 below
    // step their registers.
    regs.a[3] = 0x10008;
    exec({0xF613, 0x0001, 0x3005}); // MOVE16 (A3),(0x13005).L
    EXPECT_EQ(peek_b(0x13000), 0x40);
    EXPECT_EQ(peek_b(0x1300F), 0x4F);
    EXPECT_EQ(regs.a[3], 0x10008u);
    EXPECT_EQ(regs.pc, CODE + 6);

    regs.a[4] = 0x14001;
    exec({0xF60C, 0x0001, 0x0010}); // MOVE16 (0x10010).L,(A4)+
    EXPECT_EQ(peek_b(0x14000), 0x50);
    EXPECT_EQ(regs.a[4], 0x14011u);
    regs.a[5] = 0x10000;
    exec({0xF605, 0x0001, 0x5000}); // MOVE16 (A5)+,(0x15000).L
    EXPECT_EQ(peek_b(0x15000), 0x40);
    EXPECT_EQ(regs.a[5], 0x10010u);
    regs.a[6] = 0x1600C;
    exec({0xF61E, 0x0001, 0x0000}); // MOVE16 (0x10000).L,(A6)
    EXPECT_EQ(peek_b(0x16000), 0x40);
    EXPECT_EQ(regs.a[6], 0x1600Cu);
}

// A bus device whose third long read fails once.
class FlakyLine : public BASE_IO {
  public:
    FlakyLine() : BASE_IO(0xFFA000, 16) {}
    uint32_t handleReadL(uint32_t address) override {
        // The counter runs on past 3, so the reads of the restarted instruction succeed.
        if (++reads == 3) {
            regs.mmu_fault_addr = address;
            throw m68k_exception(2);
        }
        // Each long has its own value, from 0x01020304 for the first to 0x34353637 for the fourth,
        // so a swapped or repeated long shows up.
        return 0x11111111u * ((address >> 2) & 3) + 0x01020304;
    }
    int reads = 0;
};

// Built on BitsTest without page tables, since the device at 0xFFA000 lies outside the range that
// PagedTest maps.
class Move16FaultTest : public BitsTest {};

TEST_F(Move16FaultTest, FaultOnThirdSourceLongRestartsWhole) {
    FlakyLine dev;
    // Puts the device into bank slot 0 and restores the old entry on leaving the scope. It is
    // declared after dev and so destroyed before it, which keeps the table from pointing at a dead
    // object.
    struct Slot {
        BASE_IO *saved;
        explicit Slot(BASE_IO *d) : saved(vlkhw[0]) { vlkhw[0] = d; }
        ~Slot() { vlkhw[0] = saved; }
    } slot(&dev);
    regs.a[0] = 0xFFA000;
    regs.a[1] = 0x10000;
    for (uint32_t i = 0; i < 16; i++)
        poke_b(0x10000 + i, 0xEE);
    // Longs are read and written in turn, so two have reached the destination when the third read
    // fails. A0 and A1 must not have stepped, or the restart would copy from the wrong place.
    exec({0xF620, 0x9000}); // MOVE16 (A0)+,(A1)+
    EXPECT_EQ(at_vector(), 2);
    EXPECT_EQ(frame_pc(), CODE);
    EXPECT_EQ(regs.a[0], 0xFFA000u);
    EXPECT_EQ(regs.a[1], 0x10000u);
    EXPECT_EQ(peek_l(0x10000), 0x01020304u);
    EXPECT_EQ(peek_l(0x10004), 0x12131415u);
    EXPECT_EQ(peek_l(0x10008), 0xEEEEEEEEu);
    EXPECT_EQ(peek_l(0x1000C), 0xEEEEEEEEu);

    // The restart copies the whole line again from the first long, and only now do the registers
    // step.
    return_from_frame();
    step();
    EXPECT_EQ(regs.pc, CODE + 4);
    EXPECT_EQ(peek_l(0x10008), 0x23242526u);
    EXPECT_EQ(peek_l(0x1000C), 0x34353637u);
    EXPECT_EQ(regs.a[0], 0xFFA010u);
    EXPECT_EQ(regs.a[1], 0x10010u);
}

} // namespace
