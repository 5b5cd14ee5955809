// The decode table and the dispatch table built from it.
#include <gtest/gtest.h>

#include <map>

#include "cpu/newcpu.h"
#include "cpu/readcpu.h"
#include "support/cpu_fixture.h"

namespace {

// The setup runs once for the whole suite, which is enough because the tests only read the tables
// and never change them.
class Decode : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { guest_memory_setup(); }
};

TEST_F(Decode, RecordAndGroupCounts) {
    int records = 0;
    std::map<uint32_t, int> groups;
    for (uint32_t op = 0; op < 65536; op++) {
        if (table68k[op].mnemonic == 0) continue;
        records++;
        // A group root carries -1 and is counted under its own opcode, while the other members
        // carry the root's opcode, so each size includes the root.
        groups[table68k[op].group_root == -1 ? op : (uint32_t)table68k[op].group_root]++;
    }
    EXPECT_EQ(records, 48540); // plus the record of ILLEGAL, whose mnemonic is 0
    EXPECT_EQ(groups.size(), 1870u);
    std::map<int, int> histogram;
    for (auto &[root, size] : groups) histogram[size]++;
    // The counts add up to the 1870 groups, and size times count adds up to the 48540 records (533
    // groups of 64 alone give 34112), so the three expectations have to be changed together.
    const std::map<int, int> expected = {{1, 397}, {4, 16}, {8, 900}, {16, 1}, {32, 4}, {64, 533},
                                         {254, 16}, {255, 1}, {256, 1}, {2048, 1}};
    EXPECT_EQ(histogram, expected);

    // The roots are exactly the opcodes of the generated list, in ascending order.
    std::vector<uint32_t> listed;
    // The list ends at the entry with a null handler. The map yields its keys in ascending order,
    // so comparing the two vectors checks the order of the list as well as its contents.
    for (const cputbl *t = op_smalltbl_0_ff; t->handler; t++) listed.push_back(t->opcode);
    std::vector<uint32_t> roots;
    for (auto &[root, size] : groups) roots.push_back(root);
    EXPECT_EQ(listed, roots);
}

TEST_F(Decode, Dispatch) {
    int illegal = 0;
    for (uint32_t op = 0; op < 65536; op++) illegal += cpufunctbl[op] == op_illg_1;
    // The 16996 opcodes without a record all share the one illegal-instruction handler.
    EXPECT_EQ(illegal, 65536 - 48540);
    EXPECT_EQ(cpufunctbl[0x4AFC], op_illg_1);
    for (uint32_t op = 0xA000; op <= 0xAFFF; op++) ASSERT_EQ(cpufunctbl[op], op_illg_1) << std::hex << op;
}

struct Row {
    uint16_t opcode;
    int mnemonic; // 0: no record
    int size;
    int src_mode, dst_mode;
};

TEST_F(Decode, Records) {
    const Row rows[] = {
        {0x6000, i_Bcc, sz_word, imm1, am_unknown}, // BRA.W
        {0x60FF, i_Bcc, sz_long, imm2, am_unknown},
        {0x6001, i_Bcc, sz_byte, immi, am_unknown},
        {0x6100, i_BSR, sz_word, imm1, am_unknown},
        {0x6180, i_BSR, sz_byte, immi, am_unknown},
        {0x7100, i_EMULOP_RETURN, sz_long, am_unknown, am_unknown},
        {0x7155, i_EMULOP, sz_long, immi, am_unknown},
        {0x7300, i_NATFEAT_ID, sz_long, am_unknown, am_unknown},
        {0x7301, i_NATFEAT_CALL, sz_long, am_unknown, am_unknown},
        {0x7302, 0, 0, 0, 0},
        {0x1008, 0, 0, 0, 0},                       // MOVE.B An,Dn does not exist
        {0x3048, i_MOVEA, sz_word, Areg, Areg},
        {0x5048, i_ADDA, sz_word, immi, Areg},        // ADDQ.W #8,A0
        {0x5008 + 0, 0, 0, 0, 0},                    // ADDQ.B to An does not exist
        {0x0300, i_BTST, sz_long, Dreg, Dreg},
        {0x0310, i_BTST, sz_byte, Dreg, Aind},
        {0x0108, i_MVPMR, sz_word, Ad16, Dreg},       // MOVEP.W (d16,A0),D0
        {0xB108, i_CMPM, sz_byte, Aipi, Aipi},
        {0x4AFC, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        const instr &d = table68k[r.opcode];
        SCOPED_TRACE(::testing::Message() << "opcode " << std::hex << r.opcode);
        EXPECT_EQ(d.mnemonic, r.mnemonic);
        // For a row without a record the size and mode columns are mere fillers and are not
        // compared.
        if (r.mnemonic == 0) continue;
        EXPECT_EQ((int)d.size, r.size);
        EXPECT_EQ((int)d.src_mode, r.src_mode);
        EXPECT_EQ((int)d.dst_mode, r.dst_mode);
    }
    // Groups the decode rules promise.
    EXPECT_EQ(table68k[0x7EFE].group_root, 0x7000); // MOVEQ: one group of 2,048
    // Displacement bytes 0x00 and 0xFF select the word and long forms, so the byte form runs from
    // 0x6601 to 0x66FE and its root is not 0x6600.
    EXPECT_EQ(table68k[0x6602].group_root, 0x6601); // Bcc.B of one condition: 254 opcodes
    EXPECT_EQ(table68k[0x71FF].group_root, 0x7101); // EMULOP: 255 opcodes
}

TEST_F(Decode, MovemTables) {
    // 0x90 has bits 4 and 7 set. The lowest, 4, is the first index; the second is the same bit
    // counted for the reversed predecrement mask, 7 - 4 = 3; the next mask is what remains without
    // it, 0x80. An empty mask gives the out-of-range pair 8 and -1.
    EXPECT_EQ(movem_index1[0x90], 4);
    EXPECT_EQ(movem_index2[0x90], 3);
    EXPECT_EQ(movem_next[0x90], 0x80);
    EXPECT_EQ(movem_index1[0], 8);
    EXPECT_EQ(movem_index2[0], -1);
    EXPECT_EQ(movem_next[0], 0);
}

} // namespace
