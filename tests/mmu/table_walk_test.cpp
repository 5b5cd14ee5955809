// The MMU proper: translation tables written into guest memory for 4 KB and 8 KB pages, U and M
// updates, write protection, supervisor-only and indirect descriptors, transparent translation, TC, the
// flushes, PFLUSH, PTEST and MMUSR.
#include <memory>
#include <string>

#include "mmu_support.h"

namespace {

// Checks translation step by step: a test writes descriptors, makes an access through attempt, and
// compares the value or fault fields, the descriptors left in guest memory and sometimes the cache
// lines themselves. TableWalk runs each test for both page sizes with tables from a fresh pool,
// while TransparentAccess works mainly with the transparent registers and TC. Registers, guest
// memory and the translation caches are shared global state. A descriptor changed after use
// therefore takes effect only once its cached lines are flushed, and several tests depend on that
// order.
constexpr uint32_t POOL = 0x100000, POOL_END = 0x140000;

class TableWalk : public CpuTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        // The base set-up comes first because the PageTables constructor already writes its empty
        // root table into guest memory.
        CpuTest::SetUp();
        t = std::make_unique<PageTables>(GetParam(), POOL, POOL_END);
    }
    std::unique_ptr<PageTables> t;
    uint32_t P() const { return t->page_size(); }

    // The opcode must have 0 in its low three bits, which select A0. dfc picks the privilege half:
    // 5 for supervisor data, 1 for user data.
    void pflush(uint32_t opcode, uint32_t an, uint32_t dfc) {
        regs.a[0] = an;
        regs.dfc = dfc;
        mmu_op(opcode, 0);
    }
    // 0xF549 and 0xF569 name A1 in their low bits; dfc chooses both the privilege and the data or
    // program space.
    void ptest(bool write, uint32_t an, uint32_t dfc) {
        regs.a[1] = an;
        regs.dfc = dfc;
        mmu_op(write ? 0xF549 : 0xF569, 0);
    }
};

INSTANTIATE_TEST_SUITE_P(PageSizes, TableWalk, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "8K" : "4K"; });

// One page per row: its descriptor flags, one access, and what it leaves behind.
TEST_P(TableWalk, AccessesThroughPageDescriptors) {
    struct Case {
        const char *name;
        uint32_t flags;
        uint32_t phys;
        bool super;
        bool write;
        bool fault;
        // Built from 0x400, 0x100 for a read and the function code; a long adds no size bits. A
        // user data read thus gives 0x0501 and a supervisor data write 0x0405.
        uint16_t ssw;     // for a fault
        // A write refused by the descriptor sets U only. A write to ROM sets M as well, because
        // translation succeeds and the physical map refuses it afterwards.
        uint32_t history; // U/M bits of the page descriptor afterwards
    } cases[] = {
        {"supervisor read", 0, 0x200000, true, false, false, 0, DESC_U},
        {"user read", 0, 0x210000, false, false, false, 0, DESC_U},
        {"user write", 0, 0x220000, false, true, false, 0, DESC_U | DESC_M},
        {"resident type 3", 2, 0x230000, true, true, false, 0, DESC_U | DESC_M},
        {"read of a protected page", DESC_W, 0x240000, false, false, false, 0, DESC_U},
        {"write to a protected page", DESC_W, 0x250000, true, true, true, 0x0405, DESC_U},
        {"user read of a supervisor page", DESC_S, 0x260000, false, false, true, 0x0501, DESC_U},
        {"supervisor write to a supervisor page", DESC_S, 0x270000, true, true, false, 0, DESC_U | DESC_M},
        {"read of a page beyond RAM", 0, 0x3000000, true, false, true, 0x0505, DESC_U},
        {"write to a ROM page", 0, 0xE00000, true, true, true, 0x0405, DESC_U | DESC_M},
        {"read of a FastRAM page", DESC_G, 0x1FF0000, false, false, false, 0, DESC_U},
        {"already used and modified", DESC_U | DESC_M, 0x280000, false, true, false, 0, DESC_U | DESC_M},
    };
    t->enable();
    uint32_t l = 0x40000000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        l += 4 * P(); // pages apart, so no line is shared
        const uint32_t slot = t->map(l, c.phys, c.flags);
        const uint32_t a = l + P() - 0x10; // in the last 4 KB of the page
        // With 8 KB pages the offset is 0x1FF0, so bit 12 has to come from the logical address and
        // not from the descriptor.
        const uint32_t pa = (c.phys & t->page_mask()) + P() - 0x10;
        // The row beyond RAM has no memory to prepare.
        if (pa < 0x2000000) poke_l(pa, 0x13579BDF);
        set_super(c.super);
        const Outcome o = attempt([&]() -> uint32_t {
            if (c.write)
                mmu_put_long(a, 0x2468ACE0);
            else
                return mmu_get_long(a);
            return 0;
        });
        ASSERT_EQ(o.fault, c.fault);
        if (c.fault) {
            EXPECT_EQ(o.fault_addr, a);
            EXPECT_EQ(o.ssw, c.ssw);
            // 0x85 is 0x80 plus function code 5. It fits because both faulting writes in the table
            // are supervisor longs; a user row would need 0x81.
            EXPECT_EQ(o.wb3_status, c.write ? 0x85 : 0);
        } else if (c.write) {
            EXPECT_EQ(peek_l(pa), 0x2468ACE0u);
        } else {
            EXPECT_EQ(o.value, 0x13579BDFu);
        }
        // Compares the whole descriptor, so a changed address or flag bit shows up as well as a
        // wrong U or M.
        EXPECT_EQ(PageTables::get(slot), (c.phys & t->page_mask()) | c.flags | DESC_RES | c.history);
        // Used bits of the upper levels.
        EXPECT_TRUE(PageTables::get(t->root_slot(l)) & DESC_U);
        EXPECT_TRUE(PageTables::get(t->ptr_slot(l)) & DESC_U);
    }
}

// Each address breaks the walk at a different level: 0x60000000 uses an empty root entry, 0x40000
// further on is the next pointer entry, two pages on is an empty page entry, and the last leads
// through an indirect descriptor.
TEST_P(TableWalk, InvalidLevelsFault) {
    t->enable();
    const uint32_t l = 0x40000000;
    t->map(l, 0x200000);
    struct Case {
        const char *name;
        uint32_t addr;
    } cases[] = {
        {"invalid root", 0x60000000},
        {"invalid pointer", l + 0x40000},
        {"invalid page", l + 2 * P()},
        {"indirect to an indirect", l + 4 * P()},
    };
    const uint32_t ind = t->alloc_long();
    // The low bits are 10, so the target is again of type 2, and a second indirection must be
    // refused.
    PageTables::put(ind, 0x12345672);
    PageTables::put(t->page_slot(l + 4 * P()), ind | DESC_INDIRECT);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool super : {false, true}) {
            set_super(super);
            const Outcome o = attempt([&] { return mmu_get_word(c.addr + 2); });
            ASSERT_TRUE(o.fault);
            EXPECT_EQ(o.fault_addr, c.addr + 2);
            // 0x0545 is 0x400 + 0x100 for a read + 0x40 for a word + function code 5; user mode
            // changes only the 5 to 1.
            EXPECT_EQ(o.ssw, super ? 0x0545 : 0x0541);
            EXPECT_TRUE(attempt([&] { return mmu_get_iword(c.addr + 2); }).fault);
        }
    }
}

TEST_P(TableWalk, TranslatesEveryHalfOfAPage) {
    t->enable();
    const uint32_t l = 0x40100000;
    t->map(l, 0x300000);
    // The step keeps the longs aligned and inside a 4 KB half: offsets 0, 0x7FC and 0xFF8, and
    // with 8 KB pages also 0x17F4 and 0x1FF0.
    for (uint32_t off = 0; off < P(); off += 0x7FC) {
        poke_l(0x300000 + off, 0xC0DE0000 | off);
        EXPECT_EQ(mmu_get_long(l + off), 0xC0DE0000 | off) << std::hex << off;
        EXPECT_EQ(mmu_get_ilong(l + off), 0xC0DE0000 | off) << std::hex << off;
    }
    mmu_put_word(l + P() - 2, 0xBEEF);
    EXPECT_EQ(peek_w(0x300000 + P() - 2), 0xBEEF);
    // The page after it is not mapped: a long across the end is split and faults on its second word.
    const Outcome o = attempt([&] { return mmu_get_long(l + P() - 2); });
    EXPECT_TRUE(o.fault);
    // 0x0D05 is the supervisor long read code 0x0505 plus 0x800 for a fault after the first piece.
    EXPECT_EQ(o.ssw, 0x0D05);
}

// The read caches the translation while M is still clear. The first write must go back to the
// descriptor, or the guest would not learn that the page changed.
TEST_P(TableWalk, WriteAfterReadWalksAgainToSetModified) {
    t->enable();
    const uint32_t l = 0x40200000;
    const uint32_t slot = t->map(l, 0x310000);
    mmu_get_byte(l);
    EXPECT_EQ(PageTables::get(slot) & (DESC_U | DESC_M), DESC_U);
    mmu_put_byte(l + 1, 0x77);
    EXPECT_EQ(PageTables::get(slot) & (DESC_U | DESC_M), DESC_U | DESC_M);
    EXPECT_EQ(peek_b(0x310001), 0x77);
    // The index is the low eight bits of the page number and the tag is the whole number: 0x40200
    // sits at index 0.
    EXPECT_EQ(atc_l1[1][ATC_DWRITE][(l >> 12) & 0xFF].tag, l >> 12); // the fast path takes the next write
}

TEST_P(TableWalk, UpperLevelWriteProtectIsInherited) {
    t->enable();
    const uint32_t l = 0x40300000;
    const uint32_t slot = t->map(l, 0x320000);
    const uint32_t ps = t->ptr_slot(l);
    // Set before the first access, since a line already cached would not show the new protection.
    PageTables::put(ps, PageTables::get(ps) | DESC_W);
    EXPECT_EQ(mmu_get_long(l), peek_l(0x320000));
    // The read walk copies the inherited W into the page descriptor, besides setting U.
    EXPECT_EQ(PageTables::get(slot), 0x320000 | DESC_RES | DESC_W | DESC_U);
    const Outcome o = attempt([&] {
        mmu_put_word(l, 1);
        return 0u;
    });
    EXPECT_TRUE(o.fault);
    EXPECT_EQ(o.ssw, 0x0445);
    // 0xC5 is 0x80 + 0x40 for a word + function code 5.
    EXPECT_EQ(o.wb3_status, 0xC5);
    EXPECT_EQ(o.wb3_data, 1u);

    // The same from the root level.
    const uint32_t l2 = 0x42000000;
    const uint32_t slot2 = t->map(l2, 0x330000);
    const uint32_t rs = t->root_slot(l2);
    PageTables::put(rs, PageTables::get(rs) | DESC_W);
    EXPECT_TRUE(attempt([&] {
                    mmu_put_byte(l2, 1);
                    return 0u;
                }).fault);
    // The refused write still records U and the inherited W, but not M.
    EXPECT_EQ(PageTables::get(slot2), 0x330000 | DESC_RES | DESC_W | DESC_U);
}

TEST_P(TableWalk, IndirectDescriptorReceivesTheUpdates) {
    t->enable();
    const uint32_t l = 0x40400000;
    const uint32_t real = t->alloc_long();
    PageTables::put(real, 0x340000 | DESC_RES);
    const uint32_t slot = t->page_slot(l);
    PageTables::put(slot, real | DESC_INDIRECT);
    poke_l(0x340010, 0xFEEDFACE);
    EXPECT_EQ(mmu_get_long(l + 0x10), 0xFEEDFACEu);
    EXPECT_EQ(PageTables::get(real), 0x340000 | DESC_RES | DESC_U);
    mmu_put_long(l + 0x14, 0x01020304);
    EXPECT_EQ(peek_l(0x340014), 0x01020304u);
    EXPECT_EQ(PageTables::get(real), 0x340000 | DESC_RES | DESC_U | DESC_M);
    // The indirect descriptor must stay as it was: its upper bits are an address, and setting U
    // there would move it by 8 bytes, to another descriptor.
    EXPECT_EQ(PageTables::get(slot), real | DESC_INDIRECT);
}

// A translation lives in the caches until it is flushed; the flushes keep to their privilege and to the
// global rule.
TEST_P(TableWalk, TranslationsAreCachedUntilFlushed) {
    t->enable();
    const uint32_t l = 0x40500000;
    const uint32_t slot = t->map(l, 0x350000);
    const uint32_t gl = 0x40600000;
    const uint32_t gslot = t->map(gl, 0x360000, DESC_G);
    const auto reads = [](uint32_t a) { return !attempt([&] { return mmu_get_word(a); }).fault; };

    // Loads both pages into both privilege halves, giving four cached translations for the steps
    // below to remove one by one.
    set_super(true);
    ASSERT_TRUE(reads(l) && reads(gl));
    set_super(false);
    ASSERT_TRUE(reads(l) && reads(gl));
    // From here on a walk fails, so a read that succeeds must have come from the caches. A flushed
    // translation cannot return, which makes the order of the steps matter.
    PageTables::put(slot, 0);
    PageTables::put(gslot, 0);
    set_super(true);
    EXPECT_TRUE(reads(l));

    pflush(0xF500, l, 5); // PFLUSHN (A0), supervisor: the page is not global
    EXPECT_FALSE(reads(l));
    set_super(false);
    EXPECT_TRUE(reads(l)) << "the user half is not flushed by a supervisor PFLUSH";
    pflush(0xF508, l, 1);
    EXPECT_FALSE(reads(l));

    EXPECT_TRUE(reads(gl));
    pflush(0xF510, 0, 0); // PFLUSHAN keeps global lines
    EXPECT_TRUE(reads(gl));
    pflush(0xF508, gl, 1); // PFLUSH (A0) takes them
    EXPECT_FALSE(reads(gl));
    // The user flush of the global page left its supervisor line alone; only PFLUSHA removes that
    // one.
    set_super(true);
    EXPECT_TRUE(reads(gl));
    pflush(0xF518, 0, 0); // PFLUSHA
    EXPECT_FALSE(reads(gl));
}

TEST_P(TableWalk, PflushEmptiesThePagesLinesInEverySetOfOneHalf) {
    // The 8 KB run names 0x12346000, whose page covers the 4 KB numbers 0x12346 and 0x12347, so
    // two lines per set must go.
    const uint32_t a = 0x12345000 + (GetParam() ? 0x1000 : 0);
    // Fill every line with something that matches nothing, then flush one page.
    constexpr uint32_t MARK = 0x40001234; // neither a page number nor an inverted one
    // Global markers also show that opcode 0xF508 does not spare global lines.
    const mmu_atc_line marker{MARK, ATC_GLOBAL, 0};
    for (auto &half : atc_l1)
        for (auto &set : half)
            for (auto &ln : set)
                ln = marker;
    for (auto &half : atc_l2)
        for (auto &ln : half)
            ln = marker;
    // Set directly, because mmu_set_tc flushes on a change and would wipe the markers.
    regs.tcp = GetParam();
    pflush(0xF508, a, 5);
    // For 0x12345000 the first-level index is 0x45 and the second-level index 0x345 ^ 0x123 =
    // 0x266. The lines there are emptied although their tag belongs to no page, so the flush goes
    // by index alone.
    const uint32_t i1 = (a >> 12) & 0xFF, i2 = ((a >> 12) & 0xFFF) ^ (a >> 20);
    const auto emptied1 = [&](uint32_t i) { return i == i1 || (GetParam() && i == (i1 ^ 1)); };
    const auto emptied2 = [&](uint32_t i) { return i == i2 || (GetParam() && i == (i2 ^ 1)); };
    // Checks the untouched lines too, so a flush that takes too much fails like one that takes too
    // little.
    for (int priv = 0; priv < 2; priv++) {
        for (int set = 0; set < 4; set++)
            for (uint32_t i = 0; i < ATC_L1_SIZE; i++)
                ASSERT_EQ(atc_l1[priv][set][i].tag, priv == 1 && emptied1(i) ? ATC_TAG_EMPTY : MARK)
                    << priv << " " << set << " " << i;
        for (uint32_t i = 0; i < ATC_L2_SIZE; i++)
            ASSERT_EQ(atc_l2[priv][i].tag, priv == 1 && emptied2(i) ? ATC_TAG_EMPTY : MARK)
                << priv << " " << i;
    }
    // The cache arrays are global, so the markers would otherwise remain after the test.
    mmu_flush_atc_all(true);
}

TEST_P(TableWalk, PtestWritesMmusr) {
    const uint32_t base = 0x40700000;
    const uint32_t plain = base, prot = base + 4 * P(), super_only = base + 8 * P(), listed = base + 12 * P();
    t->map(plain, 0x370000);
    t->map(prot, 0x380000, DESC_W);
    t->map(super_only, 0x390000, DESC_S | DESC_G);
    const uint32_t listed_slot = t->page_slot(listed);
    // Already has U and M set. MMUSR keeps M but leaves out U (0x8), hence 0x00123411 in the first
    // row.
    PageTables::put(listed_slot, 0x00123419);
    t->enable();
    struct Case {
        const char *name;
        bool write;
        uint32_t addr;
        uint32_t dfc;
        // The rows depend on their order: PTESTW on the plain page sets M, so the later
        // program-space test expects 0x370011. Protection is reported as bit 4 and not as a
        // failure, while a supervisor page asked for as user gives 0x800.
        uint32_t mmusr;
    } cases[] = {
        {"PTESTR of 0x00123419", false, listed + 0x10, 5, 0x00123411},
        {"PTESTR, plain page", false, plain, 5, 0x370001},
        {"PTESTW, plain page sets U and M", true, plain, 1, 0x370011},
        {"PTESTW, protected page", true, prot, 5, 0x380005},
        {"PTESTR, supervisor page as user", false, super_only, 1, 0x800},
        {"PTESTR, supervisor page as supervisor program", false, super_only, 6, 0x390481},
        {"PTESTR, invalid root", false, 0x60000000, 5, 0x800},
        {"PTESTR, invalid page", false, base + 16 * P(), 5, 0x800},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A value no row expects, so a PTEST that leaves the register alone is noticed.
        regs.mmusr = 0xDEAD;
        ptest(c.write, c.addr, c.dfc);
        EXPECT_EQ(regs.mmusr, c.mmusr);
    }
    EXPECT_EQ(PageTables::get(listed_slot), 0x00123419u);

    // Transparent and untranslated.
    regs.dtt0 = 0x4000C000; // 0x40xxxxxx, both privileges
    ptest(false, plain, 5);
    EXPECT_EQ(regs.mmusr, 3u);
    ptest(false, plain, 2); // program space: no instruction register matches, so the tables answer
    EXPECT_EQ(regs.mmusr, 0x370011u);
    regs.dtt0 = 0;
    mmu_set_tc(0);
    // With translation off the result is 1 even for an address whose root entry is invalid.
    ptest(true, 0x60000000, 5);
    EXPECT_EQ(regs.mmusr, 1u);
}

// PTEST drops what the caches knew of the page before it walks.
TEST_P(TableWalk, PtestReplacesTheCachedLines) {
    t->enable();
    const uint32_t l = 0x40800000;
    const uint32_t slot = t->map(l, 0x3A0000);
    ASSERT_FALSE(attempt([&] { return mmu_get_long(l); }).fault);
    PageTables::put(slot, 0);
    ASSERT_FALSE(attempt([&] { return mmu_get_long(l); }).fault); // still cached
    ptest(false, l, 5);
    // The descriptor is gone but its line was still cached, so 0x800 proves that PTEST walked the
    // tables.
    EXPECT_EQ(regs.mmusr, 0x800u);
    EXPECT_TRUE(attempt([&] { return mmu_get_long(l); }).fault);
}

// A descriptor that cannot be read makes the translation invalid; the guest sees the access's own fault.
TEST_P(TableWalk, DescriptorFaultsStayInsideTheWalk) {
    t->enable();
    regs.srp = 0x3000000; // beyond RAM
    const Outcome o = attempt([] { return mmu_get_long(0x40000000); });
    ASSERT_TRUE(o.fault);
    // The guest must see its own logical address here, not that of the root descriptor that could
    // not be read.
    EXPECT_EQ(o.fault_addr, 0x40000000u);
    EXPECT_EQ(o.ssw, 0x0505);
    ptest(false, 0x40000000, 5);
    EXPECT_EQ(regs.mmusr, 0x800u);

    // Tables in the system area are out of reach of a user-mode walk.
    PageTables low(GetParam(), 0x200, 0x800);
    low.map(0x40000000, 0x3B0000);
    regs.srp = regs.urp = low.root;
    // Writing the root pointers directly leaves the caches as they are, so old translations have
    // to be flushed by hand.
    mmu_flush_atc_all(true);
    EXPECT_FALSE(attempt([] { return mmu_get_long(0x40000000); }).fault);
    // The supervisor read filled only its own half, so the user read has to walk and fails on the
    // tables.
    set_super(false);
    EXPECT_TRUE(attempt([] { return mmu_get_long(0x40000000); }).fault);
}

TEST_P(TableWalk, PageMappedOntoTheIoArea) {
    FakeDevice dev(0xFF8800, 4);
    // Declared after dev, so it is destroyed first and the bus table does not keep a pointer to a
    // dead device.
    DeviceOnBus on_bus(&dev);
    t->enable();
    const uint32_t l = 0x40900000;
    t->map(l, 0xFF8000);
    // The device answers with the low word of its pattern for 0xFF8802, which is 0x8802.
    EXPECT_EQ(mmu_get_word(l + 0x802), 0x8802u);
    mmu_put_byte(l + 0x801, 0x42);
    // One entry per access shows that neither was repeated or split on the way to the device.
    ASSERT_EQ(dev.log.size(), 2u);
    EXPECT_EQ(dev.log[1], (FakeDevice::Access{'w', 1, 0xFF8801, 0x42}));
}

// ---- Transparent translation ----

class TransparentAccess : public CpuTest {};

TEST_F(TransparentAccess, MatchRules) {
    struct Case {
        uint32_t tt;
        uint32_t addr;
        int super;
        bool match;
    } cases[] = {
        {0x00FFC004, 0x00000000, 0, true},  {0x00FFC004, 0xFFFFFFFF, 1, true},
        {0x4000A000, 0x40123456, 1, true},  {0x4000A000, 0x40123456, 0, false}, // supervisor only
        {0x40008000, 0x40123456, 0, true},  {0x40008000, 0x40123456, 1, false}, // user only
        {0x4000C000, 0x41000000, 1, false}, {0x400FC000, 0x4F000000, 0, true},  // mask 0x0F
        {0x400FC000, 0x50000000, 0, false}, {0x00FF4000, 0x12345678, 1, false}, // E clear
    };
    for (const Case &c : cases) {
        for (int data : {0, 1}) {
            // Clearing the other registers leaves the second one of the tested kind as the only
            // possible match.
            regs.itt0 = regs.dtt0 = regs.itt1 = regs.dtt1 = 0;
            (data ? regs.dtt1 : regs.itt1) = c.tt;
            regs.tce = 1;
            // With the roots beyond RAM, a missed match cannot be hidden by a successful walk.
            regs.srp = regs.urp = 0x3000000; // a walk would fail
            mmu_atc_line line{};
            mmu_fill_atc_l2(c.addr, c.super, data, false, &line);
            const bool matched = (line.status & ATC_TRANSPARENT) != 0;
            EXPECT_EQ(matched, c.match)
                << std::hex << c.tt << " " << c.addr << " s" << c.super << " d" << data;
            if (matched) {
                // Offset 0 means the physical address equals the logical one.
                EXPECT_EQ(line.offset, 0);
                EXPECT_TRUE(line.status & (data ? ATC_VALID_DATA : ATC_VALID_INSTR));
                EXPECT_EQ((line.status & ATC_WRITEPROT) != 0, (c.tt & 4) != 0);
            }
        }
    }
}

TEST_F(TransparentAccess, WriteProtectedIdentityForEverything) {
    // Mask 0xFF ignores the whole top byte, 0xC000 enables the register for both privileges and
    // bit 4 protects against writes.
    regs.itt0 = regs.dtt0 = 0x00FFC004;
    regs.urp = regs.srp = 0x3000000;
    mmu_set_tc(0x8000);
    poke_l(0x3C0000, 0x11112222);
    for (bool super : {true, false}) {
        set_super(super);
        // In the second pass this also shows that the refused supervisor write left memory
        // unchanged.
        EXPECT_EQ(mmu_get_long(0x3C0000), 0x11112222u);
        EXPECT_EQ(mmu_get_ilong(0x3C0000), 0x11112222u);
        const Outcome o = attempt([] {
            mmu_put_long(0x3C0000, 0);
            return 0u;
        });
        EXPECT_TRUE(o.fault);
        EXPECT_EQ(o.ssw, super ? 0x0405 : 0x0401);
    }
}

// With only a data register matching, the line shared by both kinds is not valid for instructions.
TEST_F(TransparentAccess, DataOnlyMatchRefusesInstructionFetchUntilFlushed) {
    regs.dtt0 = 0x0000C000; // 0x00xxxxxx, both privileges, writable
    poke_w(0x3D0000, 0x4E71);
    EXPECT_EQ(mmu_get_word(0x3D0000), 0x4E71u);
    const Outcome o = attempt([] { return mmu_get_iword(0x3D0000); });
    ASSERT_TRUE(o.fault);
    // 0x0546 is a word read with function code 6, supervisor program.
    EXPECT_EQ(o.ssw, 0x0546);
    regs.a[0] = 0;
    // The cached line outlives a change of the register, so it must be flushed before the fetch
    // can build a new one.
    mmu_op(0xF518, 0);
    regs.dtt0 = 0;
    EXPECT_EQ(mmu_get_iword(0x3D0000), 0x4E71u);
}

// ---- TC, reset and unknown encodings ----

TEST_F(TransparentAccess, SameTcTwiceFlushesOnce) {
    const auto mark = [] {
        atc_l2[1][7] = atc_l1[1][ATC_DREAD][7] = mmu_atc_line{0x0123, ATC_VALID_DATA, 0};
    };
    mark();
    mmu_set_tc(0x8000);
    EXPECT_EQ(atc_l1[1][ATC_DREAD][7].tag, ATC_TAG_EMPTY);
    EXPECT_EQ(atc_l2[1][7].tag, ATC_TAG_EMPTY);
    EXPECT_EQ(regs.tce, 1u);
    EXPECT_EQ(regs.tcp, 0u);
    mark();
    mmu_set_tc(0x8000);
    EXPECT_EQ(atc_l1[1][ATC_DREAD][7].tag, 0x0123);
    mmu_set_tc(0xC000);
    EXPECT_EQ(atc_l2[1][7].tag, ATC_TAG_EMPTY);
    EXPECT_EQ(regs.tcp, 1u);

    mark();
    regs.urp = regs.srp = regs.mmusr = regs.itt0 = regs.itt1 = regs.dtt0 = regs.dtt1 = 0x1234;
    mmu_reset();
    EXPECT_EQ(atc_l1[1][ATC_DREAD][7].tag, ATC_TAG_EMPTY);
    EXPECT_EQ(atc_l2[1][7].tag, ATC_TAG_EMPTY);
    // The OR is zero only if all seven registers were cleared.
    EXPECT_EQ(regs.urp | regs.srp | regs.mmusr | regs.itt0 | regs.itt1 | regs.dtt0 | regs.dtt1, 0u);
    // TC keeps its value across the reset.
    EXPECT_EQ(regs.tc, 0xC000u);
}

TEST_F(TransparentAccess, UnknownEncodingIsLineFWithThePcOnTheInstruction) {
    for (uint32_t opcode : {0xF520u, 0xF540u, 0xF550u, 0xF5C8u, 0xF5FFu}) {
        SCOPED_TRACE(std::to_string(opcode));
        // Repeats the set-up because the exception taken for the previous opcode changed the
        // program counter and the stack.
        SetUp();
        regs.pc = CODE + 2; // as the F-line handler leaves it
        mmu_op(opcode, 0);
        EXPECT_EQ(at_vector(), 11);
        // The stacked PC follows the two-byte status register in the exception frame.
        EXPECT_EQ(peek_l(regs.a[7] + 2), CODE);
    }
}

} // namespace
