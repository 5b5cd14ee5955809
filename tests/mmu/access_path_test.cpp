// The guest access path: the physical map through the slow path (16 MB of FastRAM), the rules for the
// page at physical 0, page-crossing pieces and their fault data, instruction-stream reads, the I/O bus,
// MOVES, host-side translation and the physical accessors with their page caches.
#include <cstring>
#include <string>

#include "mmu_support.h"

namespace {

// Performs single guest accesses and compares each result, or the fault it raises, with tables of
// expected values. An Op names the kind (read, write, instruction read) and the size (byte, word,
// long); run() carries it out and attempt() turns it into an Outcome with the value or the fault
// data. The privilege has to be set before the access, since it decides both the outcome and the
// function code reported. Many tests repeat an access or chain several without a flush, so that
// lines left in the translation caches are tested as well as the slow path.
enum Op { RB, RW, RL, WB, WW, WL, IB, IW, IL };
constexpr bool U = false, S = true;

int op_bytes(Op op) {
    switch (op) {
    case RB:
    case WB:
    case IB:
        return 1;
    case RW:
    case WW:
    case IW:
        return 2;
    default:
        return 4;
    }
}
bool op_writes(Op op) {
    return op == WB || op == WW || op == WL;
}
// The four bytes of the long differ, so a piece stored at the wrong place or in the wrong order
// shows. The byte and word values are its leading bytes. Reads get the long value too, but run()
// does not use it for them.
uint32_t op_value(Op op) {
    return op == WB ? 0x5A : op == WW ? 0x5A6B : 0x5A6B7C8D;
}

// Reads return the value zero-extended and writes return 0, so a caller may compare the result
// only when op_writes() is false.
uint32_t run(Op op, uint32_t a) {
    const uint32_t v = op_value(op);
    switch (op) {
    case RB:
        return mmu_get_byte(a);
    case RW:
        return mmu_get_word(a);
    case RL:
        return mmu_get_long(a);
    case WB:
        mmu_put_byte(a, (uint8_t)v);
        return 0;
    case WW:
        mmu_put_word(a, (uint16_t)v);
        return 0;
    case WL:
        mmu_put_long(a, v);
        return 0;
    case IB:
        return mmu_get_ibyte(a);
    case IW:
        return mmu_get_iword(a);
    default:
        return mmu_get_ilong(a);
    }
}

class AccessPath : public CpuTest {
  protected:
    // Summed in 64 bits so that a block ending at the top of the address space would not wrap to 0
    // and make the bound in seed() reject everything.
    uint64_t block_end() const { return (uint64_t)FastRAMBase + FastRAMSize; }
    // Distinct bytes at a..a+n-1 (where the block has them), so a read of the wrong bytes shows.
    void seed(uint32_t a, int n) {
        // At 0x400 the start term (a >> 3) is 0x80, which gives 0x91, 0xB3, 0xD5, 0xF7. The bound
        // matters for accesses that run off the end: for a long at 0x1FFFFFE only the first two
        // bytes are seeded.
        for (int i = 0; i < n; i++)
            if (a + i < block_end()) poke_b(a + i, (uint8_t)(0x11 + 0x22 * i + (a >> 3)));
    }
    uint32_t peek(uint32_t a, int n) const { return n == 1 ? peek_b(a) : n == 2 ? peek_w(a) : peek_l(a); }
};

// ---- The physical map with translation off ----

struct MapCase {
    const char *name;
    bool super;
    Op op;
    uint32_t addr;
    bool fault;
    // Expected special status word of the 68040: 0x0800 misaligned, 0x0400 ATC fault, 0x0100 read,
    // then the size (0x20 byte, 0x40 word, 0 long) and the function code in the low three bits.
    // 0x0D45 is thus 0x0800 + 0x0400 + 0x0100 + 0x40 + 5: the second part of a supervisor data
    // word read failed.
    uint16_t ssw = 0;
    // Write-back 3 status: 0x80 for valid, plus the same size and function code bits as in the
    // SSW. A supervisor byte write gives 0x80 + 0x20 + 5 = 0xA5; reads leave 0.
    uint16_t wb3_status = 0;
    uint32_t fault_addr = ~0u; // ~0: the access address
};

// The rows sit on both sides of each border. A user may not touch anything below 0x800, and even
// the supervisor may not write 0-7, so the word write at 6 faults while the byte write at 8
// passes. ROM can be read but not written. Where an access starts in a good area and runs into a
// bad one, the misaligned bit is set: the long write at 0xDFFFFE gives 0x0C05, the one at
// 0xE00000, which fails at once, 0x0405.
const MapCase map_cases[] = {
    // System area and reset vectors.
    {"user byte read 0x400", U, RB, 0x400, true, 0x0521},
    {"user byte read 0x7FF", U, RB, 0x7FF, true, 0x0521},
    {"user long read 0x7FC", U, RL, 0x7FC, true, 0x0501},
    {"user byte read 0x800", U, RB, 0x800, false},
    {"user word read 0xFFE", U, RW, 0xFFE, false},
    {"super byte read 0", S, RB, 0, false},
    {"super long read 4", S, RL, 4, false},
    {"super byte write 4", S, WB, 4, true, 0x0425, 0xA5},
    {"super long write 4", S, WL, 4, true, 0x0405, 0x85},
    {"super word write 6", S, WW, 6, true, 0x0445, 0xC5},
    {"super byte write 8", S, WB, 8, false},
    {"user byte write 0x7FF", U, WB, 0x7FF, true, 0x0421, 0xA1},
    {"user word write 0x800", U, WW, 0x800, false},
    {"user instruction word 0x400", U, IW, 0x400, true, 0x0542},
    // End of ST-RAM and the ROM area.
    {"super long write 0xDFFFFC", S, WL, 0xDFFFFC, false},
    {"super long write 0xDFFFFE (second word in ROM)", S, WL, 0xDFFFFE, true, 0x0C05, 0x85},
    {"super byte write 0xE00000", S, WB, 0xE00000, true, 0x0425, 0xA5},
    {"super long write 0xE00000", S, WL, 0xE00000, true, 0x0405, 0x85},
    {"user byte write 0xEFFFFF", U, WB, 0xEFFFFF, true, 0x0421, 0xA1},
    {"super word read 0xE00000", S, RW, 0xE00000, false},
    {"user long read 0xEFFFFC", U, RL, 0xEFFFFC, false},
    {"user instruction long 0xE00100", U, IL, 0xE00100, false},
    // FastRAM (16 MB) and what lies above it.
    {"super long read 0x1000000", S, RL, 0x1000000, false},
    {"user byte write 0x1FFFFFF", U, WB, 0x1FFFFFF, false},
    {"user long write 0x1FFFFFC", U, WL, 0x1FFFFFC, false},
    {"user byte read 0x2000000", U, RB, 0x2000000, true, 0x0521},
    {"super long write 0x2000000", S, WL, 0x2000000, true, 0x0405, 0x85},
    {"super long read 0x1FFFFFE (second word past the end)", S, RL, 0x1FFFFFE, true, 0x0D05},
    {"super word read 0x1FFFFFF (second byte past the end)", S, RW, 0x1FFFFFF, true, 0x0D45},
    {"super byte read 0xFFEFFFFF", S, RB, 0xFFEFFFFF, true, 0x0525},
    {"super byte read 0x80000000", S, RB, 0x80000000, true, 0x0525},
    // Instruction stream: an odd PC at the end of FastRAM is split, never read past the block.
    {"super instruction word 0x1FFFFFF", S, IW, 0x1FFFFFF, true, 0x0D46},
    {"super instruction long 0x1FFFFFD", S, IL, 0x1FFFFFD, true, 0x0D06},
    {"user instruction word 0x2000000", U, IW, 0x2000000, true, 0x0542},
    {"super instruction word 0x1FFFFFD", S, IW, 0x1FFFFFD, false},
    {"super instruction byte 0x1FFFFFF", S, IB, 0x1FFFFFF, false},
};

TEST_F(AccessPath, PhysicalMapWithTranslationOff) {
    for (const MapCase &c : map_cases) {
        SCOPED_TRACE(c.name);
        const int n = op_bytes(c.op);
        seed(c.addr, n);
        // Taken before the access, and only for reads that should succeed: faulting rows include
        // addresses such as 0x80000000 that lie outside the block, where there is nothing to peek
        // at.
        const uint32_t expect = op_writes(c.op) || c.fault ? 0 : peek(c.addr, n);
        set_super(c.super);
        const Outcome o = attempt([&] { return run(c.op, c.addr); });
        ASSERT_EQ(o.fault, c.fault);
        if (c.fault) {
            // For a crossing access this is the address where the access began, not the piece that
            // failed: the long read at 0x1FFFFFE reports 0x1FFFFFE and not 0x2000000.
            EXPECT_EQ(o.fault_addr, c.fault_addr == ~0u ? c.addr : c.fault_addr);
            EXPECT_EQ(o.ssw, c.ssw);
            EXPECT_EQ(o.wb3_status, c.wb3_status);
            if (op_writes(c.op)) {
                EXPECT_EQ(o.wb3_data, op_value(c.op));
            }
        } else if (op_writes(c.op)) {
            EXPECT_EQ(peek(c.addr, n), op_value(c.op));
        } else {
            EXPECT_EQ(o.value, expect);
        }
        // The same access again, now through whatever the first one left in the caches.
        const Outcome again = attempt([&] { return run(c.op, c.addr); });
        EXPECT_EQ(again.fault, c.fault);
        if (!c.fault && !op_writes(c.op)) {
            EXPECT_EQ(again.value, expect);
        }
    }
}

// The page at physical 0 mixes outcomes; no access may leave a line that decides for the others.
TEST_F(AccessPath, PageZeroOutcomesDoNotLeak) {
    struct Step {
        bool super;
        Op op;
        uint32_t addr;
        bool fault;
    };
    // In the first row 0x800 and 0x400 share one 4 KB page. If the allowed read of 0x800 left a
    // normal line for that page, the read of 0x400 would hit it and skip the system-area test; if
    // the fault at 0x400 left an error line, the next read of 0x800 would fail. The other rows do
    // the same for the write-protected bytes 0-7 and for a change of privilege.
    const std::vector<std::vector<Step>> sequences = {
        {{U, RB, 0x800, false},
         {U, RB, 0xFFF, false},
         {U, RB, 0x400, true},
         {U, RB, 0x800, false},
         {U, RB, 0x400, true}},
        {{U, RB, 0x400, true}, {U, RB, 0x800, false}, {U, RW, 0x7FE, true}},
        {{S, WB, 8, false}, {S, WB, 4, true}, {S, WB, 8, false}, {S, WL, 0xFFC, false}, {S, WB, 4, true}},
        {{S, WB, 4, true}, {S, WB, 8, false}},
        {{U, WB, 0x800, false}, {U, WB, 0x7FF, true}, {U, WB, 0x800, false}},
        {{S, RB, 0x400, false}, {U, RB, 0x400, true}, {S, RB, 0x400, false}},
    };
    for (size_t i = 0; i < sequences.size(); i++) {
        // Flushed once for each sequence and not for each step, since the steps must see what
        // their predecessors left behind.
        mmu_flush_atc_all(true);
        for (size_t j = 0; j < sequences[i].size(); j++) {
            const Step &s = sequences[i][j];
            SCOPED_TRACE("sequence " + std::to_string(i) + " step " + std::to_string(j));
            set_super(s.super);
            EXPECT_EQ(attempt([&] { return run(s.op, s.addr); }).fault, s.fault);
        }
    }
}

// A RAM page hits the fast path after its first access; an error or I/O page keeps an inverted tag.
TEST_F(AccessPath, FirstLevelLinesAfterTheSlowPath) {
    mmu_get_long(0x1012340);
    const mmu_atc_line &ram = atc_l1[1][ATC_DREAD][0x12];
    EXPECT_EQ(ram.tag, 0x1012340u >> 12);
    EXPECT_EQ(ram.offset, 0);

    attempt([] { return mmu_get_byte(0x3000000); });
    const mmu_atc_line &err = atc_l1[1][ATC_DREAD][0x00];
    // A page number has at most 20 bits, so the inverted one, 0xFFFFCFFF, matches no address. Each
    // access to such a page therefore misses the fast path and comes back to the slow path, which
    // can raise the fault again.
    EXPECT_EQ(err.tag, ~(0x3000000u >> 12));
    EXPECT_TRUE(err.status & ATC_BUSERR);

    // A read leaves the write set alone: ROM reads hit, ROM writes still fault.
    mmu_get_byte(0xE00000);
    EXPECT_EQ(atc_l1[1][ATC_DWRITE][0x00].tag, ATC_TAG_EMPTY);
    EXPECT_TRUE(attempt([] {
                    mmu_put_byte(0xE00000, 1);
                    return 0u;
                }).fault);
}

// ---- Page-crossing accesses with the second page missing or write-protected ----

class SplitAccess : public AccessPath {
  protected:
    // Maps the first 64 KB one to one, then spoils pages 0x1000, 0x3000 and 0x5000. Their
    // neighbours stay good, so an access can run into a bad page or start in one. The invalid
    // entries must be put after the loop, which fills the same slots.
    void SetUp() override {
        AccessPath::SetUp();
        PageTables t(false, 0x100000, 0x140000);
        for (uint32_t p = 0; p < 0x10000; p += 0x1000)
            t.map(p, p);
        t.put(t.page_slot(0x1000), 0); // 0x1000 invalid
        t.put(t.page_slot(0x3000), 0); // 0x3000 invalid
        t.map(0x5000, 0x5000, DESC_W); // 0x5000 write-protected
        t.enable();
    }
};

// A supervisor long at 0x0FFE gets its first word from page 0 and fails on the second at 0x1000:
// the SSW is 0x0D05 and the fault address stays 0x0FFE. At 0x1FFE the first word already lies in
// the invalid page, so the misaligned bit is missing and the SSW is 0x0505.
TEST_F(SplitAccess, ReadsFaultWithTheStartAddress) {
    struct Case {
        bool super;
        Op op;
        uint32_t addr;
        uint16_t ssw;
    } cases[] = {
        {S, RW, 0x0FFF, 0x0D45}, {S, RL, 0x2FFE, 0x0D05}, {S, RL, 0x0FFE, 0x0D05},
        {S, RL, 0x0FFD, 0x0D05}, {U, RL, 0x0FFF, 0x0D01}, {S, IW, 0x0FFF, 0x0D46},
        {U, IL, 0x0FFE, 0x0D02}, {S, RL, 0x1FFE, 0x0505}, // the first piece faults: its own data, not
                                                          // misaligned
        {S, RW, 0x1FFF, 0x0545},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.addr) + " op " + std::to_string(c.op));
        set_super(c.super);
        const Outcome o = attempt([&] { return run(c.op, c.addr); });
        ASSERT_TRUE(o.fault);
        EXPECT_EQ(o.fault_addr, c.addr);
        EXPECT_EQ(o.ssw, c.ssw);
    }
    // Across two mapped pages the pieces make up the whole value.
    set_super(S);
    // 0x9FFE has two bytes in page 0x9000 and two in 0xA000, so the value is right only if both
    // halves are read and joined high word first.
    poke_l(0x9FFE, 0x01020304);
    EXPECT_EQ(mmu_get_long(0x9FFE), 0x01020304u);
    EXPECT_EQ(mmu_get_ilong(0x9FFE), 0x01020304u);
    // From an odd address three bytes lie before the page border and one after it: 0A, 0B, 0C,
    // then 0D at 0xA000. The word at 0x9FFF therefore reads 0x0C0D.
    poke_l(0x9FFD, 0x0A0B0C0D);
    EXPECT_EQ(mmu_get_long(0x9FFD), 0x0A0B0C0Du);
    EXPECT_EQ(mmu_get_word(0x9FFF), 0x0C0Du);
    EXPECT_EQ(mmu_get_iword(0x9FFF), 0x0C0Du);
    mmu_put_long(0x9FFF, 0x11223344);
    EXPECT_EQ(peek_l(0x9FFF), 0x11223344u);
    mmu_put_word(0x9FFF, 0x5566);
    EXPECT_EQ(peek_w(0x9FFF), 0x5566u);
}

TEST_F(SplitAccess, WritesKeepEarlierPiecesAndCarryTheWholeValue) {
    struct Case {
        const char *name;
        Op op;
        uint32_t addr;
        uint16_t ssw, wb3_status;
        // Number of leading bytes that are in memory when the fault is raised; the rest must be
        // untouched.
        int bytes_written;
    } cases[] = {
        {"long at 0x4FFE, second word protected", WL, 0x4FFE, 0x0C05, 0x85, 2},
        {"long at 0x4FFD, fourth byte protected", WL, 0x4FFD, 0x0C05, 0x85, 3},
        {"long at 0x4FFF, second byte protected", WL, 0x4FFF, 0x0C05, 0x85, 1},
        {"word at 0x4FFF, second byte protected", WW, 0x4FFF, 0x0C45, 0xC5, 1},
        {"long at 0x5FFE, first word protected", WL, 0x5FFE, 0x0405, 0x85, 0},
        {"long at 0x0FFE, second word invalid", WL, 0x0FFE, 0x0C05, 0x85, 2},
    };
    // These accesses run in the privilege the fixture starts with. The expected codes end in 5, so
    // they hold only in supervisor mode.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 0xEE occurs in neither written value, so a byte that still holds it was not stored.
        for (int i = 0; i < 4; i++)
            poke_b(c.addr + i, 0xEE);
        const Outcome o = attempt([&] { return run(c.op, c.addr); });
        ASSERT_TRUE(o.fault);
        EXPECT_EQ(o.fault_addr, c.addr);
        EXPECT_EQ(o.ssw, c.ssw);
        EXPECT_EQ(o.wb3_status, c.wb3_status);
        // The fault carries the complete operand and not just the missing piece, so a handler can
        // do the whole store again from it.
        EXPECT_EQ(o.wb3_data, op_value(c.op));
        const int n = op_bytes(c.op);
        for (int i = 0; i < n; i++) {
            // For the long at 0x4FFD, n is 4 and three bytes are written: the shifts 24, 16 and 8
            // give 0x5A, 0x6B and 0x7C, and the fourth byte, at 0x5000, must still be 0xEE.
            const uint8_t want = i < c.bytes_written ? (uint8_t)(op_value(c.op) >> (8 * (n - 1 - i))) : 0xEE;
            EXPECT_EQ(peek_b(c.addr + i), want) << "byte " << i;
        }
    }
}

// ---- The I/O area through the MMU and through the physical accessors ----

TEST_F(AccessPath, IoAccessesReachTheDeviceWithThePhysicalAddress) {
    FakeDevice dev(0xFF8800, 4);
    // Declared after dev, and so destroyed before it: the registration holds a pointer to the
    // device.
    DeviceOnBus on_bus(&dev);
    using A = FakeDevice::Access;
    // The expected read values echo the address, which shows what the device was asked for: a byte
    // read at 0xFF8801 gives 0x01, a word at 0xFF8802 gives 0x8802 and a long gives 0xA0000000 +
    // 0xFF8800. Addresses with 0xFFFF on top must arrive as 0xFF, that is, cut to 24 bits.
    struct Case {
        bool super;
        Op op;
        uint32_t addr;
        A expect;
    } cases[] = {
        {S, RB, 0xFF8800, {'r', 1, 0xFF8800, 0x00}},
        {S, RB, 0xFFFF8801, {'r', 1, 0xFF8801, 0x01}},
        {U, RW, 0xFFFF8802, {'r', 2, 0xFF8802, 0x8802}},
        {S, RL, 0xFFFF8800, {'r', 4, 0xFF8800, 0xA0FF8800}},
        {U, WB, 0xFF8801, {'w', 1, 0xFF8801, 0x5A}},
        {S, WW, 0xFFFF8802, {'w', 2, 0xFF8802, 0x5A6B}},
        {S, WL, 0xFFFF8800, {'w', 4, 0xFF8800, 0x5A6B7C8D}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.addr) + " op " + std::to_string(c.op));
        set_super(c.super);
        for (int rep = 0; rep < 2; rep++) { // the second time through the I/O-marked line
            dev.log.clear();
            const Outcome o = attempt([&] { return run(c.op, c.addr); });
            ASSERT_FALSE(o.fault);
            // One guest access must be exactly one device access of the same size. Splitting a
            // long or repeating a read would matter to a device whose registers change when they
            // are accessed.
            ASSERT_EQ(dev.log.size(), 1u);
            EXPECT_EQ(dev.log[0], c.expect);
            if (!op_writes(c.op)) {
                EXPECT_EQ(o.value, c.expect.value);
            }
        }
    }
    set_super(S);
    dev.log.clear();
    EXPECT_EQ(phys_get_long(0xFFFF8800), 0xA0FF8800u);
    phys_put_long(0xFF8800, 0x12345678);
    ASSERT_EQ(dev.log.size(), 2u);
    EXPECT_EQ(dev.log[0], (A{'r', 4, 0xFF8800, 0xA0FF8800}));
    EXPECT_EQ(dev.log[1], (A{'w', 4, 0xFF8800, 0x12345678}));
}

// The bus knows no function code: the access adds it, with size and direction, to the bus's fault.
TEST_F(AccessPath, UnclaimedIoAddressGetsAFreshSsw) {
    // Compared with a translation fault, the 0x0400 bit is missing: a supervisor word read gives
    // 0x0100 + 0x40 + 5 = 0x0145. The fault address is the 24-bit bus address, so 0xFFFF8C80 is
    // reported as 0xFF8C80.
    struct Case {
        bool super;
        Op op;
        uint32_t addr;
        uint32_t fault_addr;
        uint16_t ssw, wb3_status;
    } cases[] = {
        {S, RW, 0xFF8C80, 0xFF8C80, 0x0145, 0},    {U, RB, 0xFFFF8C80, 0xFF8C80, 0x0121, 0},
        {U, RL, 0xFFFF8C80, 0xFF8C80, 0x0101, 0},  {U, WB, 0xFFFF8C80, 0xFF8C80, 0x0021, 0xA1},
        {S, WL, 0xFF8C80, 0xFF8C80, 0x0005, 0x85}, {S, IW, 0xFF8C80, 0xFF8C80, 0x0146, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.addr) + " op " + std::to_string(c.op));
        set_super(c.super);
        // The second round goes through the line the first one left and must build the same fault
        // data from scratch.
        for (int rep = 0; rep < 2; rep++) {
            const Outcome o = attempt([&] { return run(c.op, c.addr); });
            ASSERT_TRUE(o.fault);
            EXPECT_EQ(o.fault_addr, c.fault_addr);
            EXPECT_EQ(o.ssw, c.ssw);
            EXPECT_EQ(o.wb3_status, c.wb3_status);
            if (op_writes(c.op)) {
                EXPECT_EQ(o.wb3_data, op_value(c.op));
            }
        }
    }
}

// ---- MOVES ----

TEST_F(AccessPath, MovesUsesTheFunctionCodesSpace) {
    // Translation off: the function code's privilege decides the system-area test.
    struct Case {
        // 1 and 2 are user data and program, 5 and 6 supervisor data and program. Function code 0
        // is treated as user data and also reported as 1, hence 0x0501 for a long read.
        uint32_t fc;
        bool write;
        int size;
        uint32_t addr;
        bool fault;
        uint16_t ssw = 0, wb3_status = 0;
    } cases[] = {
        {1, false, 1, 0x400, true, 0x0521},
        {5, false, 1, 0x400, false},
        {2, false, 2, 0x400, true, 0x0542},
        {6, false, 4, 0x400, false},
        {0, false, 4, 0x7FC, true, 0x0501}, // 0: user data
        {5, true, 1, 4, true, 0x0425, 0xA5},
        {1, true, 2, 0x7FE, true, 0x0441, 0xC1},
        {2, true, 4, 0x800, false},
        {1, true, 4, 0xDFFFFE, true, 0x0C01, 0x81},
        {6, false, 2, 0x1FFFFFF, true, 0x0D46},
    };
    // The CPU stays in supervisor mode for all rows, so a fault at 0x400 with function code 1
    // proves that the function code was used and not the mode in SR.
    set_super(S);
    for (const Case &c : cases) {
        SCOPED_TRACE("fc " + std::to_string(c.fc) + " addr " + std::to_string(c.addr));
        regs.sfc = regs.dfc = c.fc;
        const uint32_t v = c.size == 1 ? 0x5A : c.size == 2 ? 0x5A6B : 0x5A6B7C8D;
        const Outcome o = attempt([&]() -> uint32_t {
            if (c.write) {
                if (c.size == 1)
                    dfc_put_byte(c.addr, (uint8_t)v);
                else if (c.size == 2)
                    dfc_put_word(c.addr, (uint16_t)v);
                else
                    dfc_put_long(c.addr, v);
                return 0;
            }
            return c.size == 1   ? sfc_get_byte(c.addr)
                   : c.size == 2 ? sfc_get_word(c.addr)
                                 : sfc_get_long(c.addr);
        });
        ASSERT_EQ(o.fault, c.fault);
        if (c.fault) {
            EXPECT_EQ(o.fault_addr, c.addr);
            EXPECT_EQ(o.ssw, c.ssw);
            EXPECT_EQ(o.wb3_status, c.wb3_status);
            if (c.write) {
                EXPECT_EQ(o.wb3_data, v);
            }
        } else if (c.write) {
            EXPECT_EQ(peek(c.addr, c.size), v);
        }
    }
    // Program-space writes fill the instruction-write set of that privilege, not the current one.
    regs.dfc = 2;
    // Page 5 is not used by the table above, so its lines are still empty and each tag below tells
    // which set this one write filled.
    dfc_put_long(0x5000, 1);
    EXPECT_EQ(atc_l1[0][ATC_IWRITE][5].tag, 0x5000u >> 12);
    EXPECT_EQ(atc_l1[1][ATC_IWRITE][5].tag, ATC_TAG_EMPTY);
    EXPECT_EQ(atc_l1[0][ATC_DWRITE][5].tag, ATC_TAG_EMPTY);
}

// ---- Host-side translation ----

TEST_F(AccessPath, MmuTranslateReturnsThePhysicalAddressOrThrowsWithoutFaultData) {
    // With translation off the address comes back unchanged.
    EXPECT_EQ(mmu_translate(0x123456, 1, 1, 0), 0x123456u);
    PageTables t(false, 0x100000, 0x140000);
    t.map(0x40001000, 0x250000, DESC_W);
    t.map(0x40002000, 0x260000, DESC_S);
    t.enable();
    // The page frame comes from the table and the low 12 bits from the logical address: 0x40001234
    // becomes 0x250000 + 0x234.
    EXPECT_EQ(mmu_translate(0x40001234, 0, 1, 1), 0x250234u); // write protection is not its business
    EXPECT_EQ(mmu_translate(0x40002008, 1, 0, 0), 0x260008u);
    const Outcome o = attempt([] { return mmu_translate(0x40002008, 0, 1, 0); });
    EXPECT_TRUE(o.fault);
    // These are the values the fields hold when nothing has stored fault data, so the throw must
    // leave both alone.
    EXPECT_EQ(o.fault_addr, 0xDEADBEEFu);
    EXPECT_EQ(o.ssw, 0xBEEF);
    EXPECT_TRUE(attempt([] { return mmu_translate(0x50000000, 1, 1, 0); }).fault);
}

// ---- Physical accessors and their page caches ----

TEST(PhysPageCache, HitCoversTheWholeAccess) {
    // A cached page spans 2 KB, and any address inside it stands for the page: 0x1234 covers
    // 0x1000-0x17FF. Four bytes at 0x17FC end at 0x17FF and hit; at 0x17FD the last byte is 0x1800
    // and the access must miss. In the last row the end wraps past 0xFFFFFFFF, which must not
    // count as a hit either.
    struct Case {
        bool full;
        uint32_t page, addr, len;
        bool hit;
    } cases[] = {
        {true, 0x1234, 0x1000, 4, true},   {true, 0x1234, 0x17FC, 4, true},
        {true, 0x1234, 0x17FD, 4, false},  {true, 0x1234, 0x17FF, 1, true},
        {true, 0x1234, 0x17FE, 2, true},   {true, 0x1234, 0x17FF, 2, false},
        {true, 0x1234, 0x1800, 1, false},  {true, 0x1234, 0x0FFF, 1, false},
        {false, 0x1234, 0x1234, 4, false}, {true, 0xFFFFF800, 0xFFFFFFFE, 4, false},
    };
    for (const Case &c : cases) {
        phys_page_cache pc{c.full, c.page, nullptr};
        EXPECT_EQ(pc.hit(c.addr, c.len), c.hit) << std::hex << c.page << " " << c.addr << " " << c.len;
    }
    phys_page_cache pc{false, 0, nullptr};
    // An address in the lowest 2 KB must not be cached, so the entry stays empty; 0x800 is the
    // first that may be.
    pc.fill(0x7FC);
    EXPECT_FALSE(pc.full);
    pc.fill(0x800);
    EXPECT_TRUE(pc.hit(0x800, 4));
}

TEST_F(AccessPath, PhysicalAccessorsFollowTheirRules) {
    poke_l(0, 0x00008000);
    poke_l(0x123450, 0xCAFEF00D);
    struct Case {
        bool super;
        bool write;
        uint32_t addr;
        bool fault;
        // Given after the top byte 0xFF has been dropped: 0xFF000400 faults as 0x400 and
        // 0xFFE00000 as 0xE00000.
        uint32_t fault_addr = 0;
        uint32_t host = 0; // physical address actually reached
    } cases[] = {
        {S, false, 0xFF000000, false, 0, 0},
        {S, false, 0xFF123450, false, 0, 0x123450},
        {U, false, 0x400, true, 0x400},
        {U, false, 0xFF000400, true, 0x400},
        {S, false, 0x400, false, 0, 0x400},
        {S, false, 0x1FFFFFC, false, 0, 0x1FFFFFC},
        {S, false, 0x1FFFFFD, true, 0x1FFFFFD},
        {S, false, 0x2000000, true, 0x2000000},
        {S, true, 4, true, 4},
        {S, true, 8, false, 0, 8},
        {U, true, 0x7FC, true, 0x7FC},
        {S, true, 0xDFFFFC, false, 0, 0xDFFFFC},
        {S, true, 0xDFFFFD, true, 0xDFFFFD},
        {S, true, 0xE00000, true, 0xE00000},
        {S, true, 0xFFE00000, true, 0xE00000},
        {U, true, 0x1000000, false, 0, 0x1000000},
        {S, true, 0x1FFFFFD, true, 0x1FFFFFD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.addr) + (c.write ? " write" : " read"));
        // Without this flush a page cached by an earlier row could satisfy the access, and the
        // checks of the full flags below would see that row's state.
        flush_phys_page_caches();
        set_super(c.super);
        const Outcome o = attempt([&]() -> uint32_t {
            if (c.write)
                phys_put_long(c.addr, 0x600DF00D);
            else
                return phys_get_long(c.addr);
            return 0;
        });
        ASSERT_EQ(o.fault, c.fault);
        if (c.fault) {
            EXPECT_EQ(o.fault_addr, c.fault_addr);
            // These accessors report just the direction, 0x100 for a read and 0 for a write,
            // without size, function code or ATC bit.
            EXPECT_EQ(o.ssw, c.write ? 0 : 0x100);
            EXPECT_EQ(o.wb3_status, 0xBEEF); // untouched
            EXPECT_FALSE(c.write ? write_page_cache.full : read_page_cache.full);
        } else {
            EXPECT_EQ(c.write ? peek_l(c.host) : o.value, c.write ? 0x600DF00Du : peek_l(c.host));
            // Never cached from the block 0-0x7FF.
            EXPECT_EQ(c.write ? write_page_cache.full : read_page_cache.full, c.host > 0x7FF);
        }
    }
}

TEST_F(AccessPath, EveryPflushEmptiesBothPageCaches) {
    for (uint32_t opcode : {0xF500u, 0xF508u, 0xF510u, 0xF518u}) {
        // Both addresses lie above 0x7FF, so these two accesses do fill the caches; the ASSERT
        // makes sure that the flush has something to empty.
        phys_get_long(0x1000);
        phys_put_long(0x2000, 0);
        ASSERT_TRUE(read_page_cache.full && write_page_cache.full);
        mmu_op(opcode, 0);
        EXPECT_FALSE(read_page_cache.full) << std::hex << opcode;
        EXPECT_FALSE(write_page_cache.full) << std::hex << opcode;
    }
    // PTEST leaves them.
    phys_get_long(0x1000);
    mmu_op(0xF568, 0);
    EXPECT_TRUE(read_page_cache.full);
}

} // namespace
