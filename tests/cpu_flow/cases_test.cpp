// One row per case: snippet, registers and memory before, what must hold afterwards.
#include "flow_fixture.h"

namespace {

constexpr uint32_t C = CODE_AT;
// An SR with the supervisor bit clear, so the case starts in user mode and an A7 given in .in is
// the user stack pointer. Once an exception is taken, A7 is the supervisor pointer, so such rows
// check the old stack through USP. Rows that leave out .sr are written for a start at 0x2700, and
// those that leave out A7 for a stack at 0x8000: pea_a7 sets neither and expects 0x8000 to be
// pushed at 0x7FFC.
constexpr uint16_t USER = 0x0000;

// Name table of a user-mode NATFEAT_ID argument list at 0x5000: return address, then the name pointer.
const std::vector<MemVal> unknown_name = {
    {0x5004, 4, 0x6000}, {0x6000, 4, 0x4E4F5F53}, {0x6004, 4, 0x5543485F}, {0x6008, 4, 0x46454154},
    {0x600C, 4, 0x55524500}};

// Byte accesses through A7 step by 2 to keep the stack even, while other registers step by 1: A7
// goes from 0x8000 to 0x7FFE where A6 goes from 0x6001 to 0x6000. MOVE sets N and Z, clears V and
// C and keeps X, so 0x2713 becomes 0x2718 for a negative result; MOVEA leaves the flags alone. The
// brief index row reads 0x6000 + 8 * 2 + 4 = 0x6014. In a write-fault row the register step and
// the new flags stand, and wb3d holds the data still to be written; in a read-fault row nothing
// may have changed.
const FlowCase move_cases[] = {
    {.snip = "move_b_predec", .in = {{A7, 0x8000}, {A6, 0x6001}, {D0, 0x123456AB}},
     .out = {{A7, 0x7FFE}, {A6, 0x6000}, {SR, 0x2708}}, .mem_out = {{0x7FFE, 1, 0xAB}, {0x6000, 1, 0xAB}}},
    {.snip = "move_b_postinc", .in = {{A7, 0x6000}, {A6, 0x6100}, {D1, 0xFFFFFFFF}, {D2, 0}},
     .mem = {{0x6000, 1, 0x11}, {0x6100, 1, 0x80}},
     .out = {{A7, 0x6002}, {A6, 0x6101}, {D1, 0xFFFFFF11}, {D2, 0x80}, {SR, 0x2708}}},
    {.snip = "move_keep_upper", .sr = 0x2713,
     .in = {{D0, 0x11111111}, {D1, 0x22228899}, {D2, 0x33333333}, {D3, 0x44444444}, {A0, 0x00018000}},
     .out = {{D0, 0x11111199}, {D2, 0x33338899}, {D3, 0x44448000}, {SR, 0x2718}}},
    {.snip = "movea_w_imm", .sr = 0x271F, .out = {{A0, 0xFFFF8000}, {SR, 0x271F}}},
    {.snip = "moveq_neg", .sr = 0x2717, .out = {{D0, 0xFFFFFFFF}, {SR, 0x2718}}},
    {.snip = "moveq_zero", .sr = 0x270B, .in = {{D0, 0x12345678}}, .out = {{D0, 0}, {SR, 0x2704}}},
    {.snip = "move_l_areg_predec_self", .in = {{A0, 0x6000}}, .out = {{A0, 0x5FFC}}, .mem_out = {{0x5FFC, 4, 0x6000}}},
    {.snip = "move_l_postinc_ind", .in = {{A0, 0x6000}}, .mem = {{0x6000, 4, 0xDEADBEEF}},
     .out = {{A0, 0x6004}, {SR, 0x2708}}, .mem_out = {{0x6004, 4, 0xDEADBEEF}}},
    {.snip = "move_l_postinc_predec", .in = {{A0, 0x6000}}, .mem = {{0x6000, 4, 0x01020304}},
     .out = {{A0, 0x6000}}, .mem_out = {{0x6000, 4, 0x01020304}, {0x6004, 4, 0}, {0x5FFC, 4, 0}}},
    {.snip = "movea_l_postinc_self", .in = {{A0, 0x6000}}, .mem = {{0x6000, 4, 0x12345678}},
     .out = {{A0, 0x12345678}, {SR, 0x2700}}},
    {.snip = "move_b_imm_lowbyte", .in = {{D0, 0xFFFFFFFF}}, .out = {{D0, 0xFFFFFF12}, {SR, 0x2700}}},
    // 10 bytes: the destination address at +6, the next instruction at +10 (the snippet's end).
    {.snip = "move_l_abs_abs", .mem = {{0x20000, 4, 0x80000001}}, .out = {{SR, 0x2708}},
     .mem_out = {{0x20010, 4, 0x80000001}}},
    // Brief index: word index 8 scaled by 2 (the upper half of D1 does not count).
    {.snip = "move_w_brief_d16", .in = {{A0, 0x6000}, {A1, 0x6100}, {D1, 0x00010008}},
     .mem = {{0x6014, 2, 0x4321}}, .mem_out = {{0x6106, 2, 0x4321}}},
    // Full format with a long base displacement: the destination displacement follows all its words.
    {.snip = "move_w_full_d16", .in = {{A0, 0x6000}, {A1, 0x6100}, {D1, 0xFFFF0002}},
     .mem = {{0x16008, 2, 0x7777}}, .mem_out = {{0x6106, 2, 0x7777}}},
    // Memory indirect, post-indexed, with an outer displacement.
    {.snip = "move_w_indirect_d16", .in = {{A0, 0x6000}, {A1, 0x6100}, {D1, 3}},
     .mem = {{0x6010, 4, 0x6200}, {0x620A, 2, 0x5A5A}}, .mem_out = {{0x6106, 2, 0x5A5A}}},
    {.snip = "move_pcrel", .in = {{D0, 0xFFFFFFFF}, {D1, 2}, {D2, 0xFFFFFFFF}},
     .out = {{D0, 0xFFFF1234}, {D2, 0xFFFF5678}}},
    // Faults: a read fault restarts with nothing changed; the final write reports a finished MOVE.
    {.snip = "move_w_predec_dreg", .tag = "read_fault", .in = {{A0, PAGE_MISSING + 2}, {D0, 0x11111111}},
     .out = {{A0, PAGE_MISSING + 2}, {D0, 0x11111111}}, .vector = 2, .frame_pc = C, .frame_addr = PAGE_MISSING,
     .mmu = true},
    {.snip = "move_l_dreg_postinc", .tag = "write_fault", .in = {{A0, PAGE_WP}, {D0, 0x80000000}},
     .out = {{A0, PAGE_WP + 4}, {SR, 0x2708}}, .vector = 2, .frame_pc = C + 2, .frame_addr = PAGE_WP,
     .wb3d = 0x80000000, .mmu = true},
    // The destination displacement lies in the missing page: A0 is restored through fixup.
    {.snip = "move_postinc_d16", .tag = "ext_fault", .sr = 0x2704, .in = {{A0, 0x6000}, {A1, 0x6100}},
     .mem = {{0x6000, 2, 0x1234}}, .out = {{A0, 0x6000}, {SR, 0x2704}}, .vector = 2,
     .frame_pc = PAGE_MISSING - 2, .frame_addr = PAGE_MISSING, .mmu = true, .at = PAGE_MISSING - 2},
    {.snip = "move_postinc_d16", .tag = "write_fault", .sr = 0x2704, .in = {{A0, 0x6000}, {A1, PAGE_WP - 8}},
     .mem = {{0x6000, 2, 0x1234}}, .out = {{A0, 0x6002}, {SR, 0x2700}}, .vector = 2, .frame_pc = C + 4,
     .frame_addr = PAGE_WP + 8, .wb3d = 0x1234, .mmu = true},
};

// Predecrement stores run from the highest register down, so D1 lands at 0x5FFE and D0 below it at
// 0x5FFC, and a base register in the list is stored with its starting value. Word loads
// sign-extend to the whole register: 0x8001 comes back as 0xFFFF8001. Loads fix their address
// before the base or index is overwritten: movem_load_d16 loads A0 itself from 0x4004 and still
// takes A1 from 0x4008. The index fault row mixes literals with a constant, so 0x30000 + 0xFF8 has
// to stay equal to PAGE_MISSING - 8.
const FlowCase movem_cases[] = {
    {.snip = "movem_empty", .in = {{A0, 0x6000}}, .out = {{A0, 0x6000}}},
    {.snip = "movem_predec_self", .in = {{D0, 0x11111111}, {A0, 0x2000}}, .out = {{A0, 0x1FF8}},
     .mem_out = {{0x1FFC, 4, 0x2000}, {0x1FF8, 4, 0x11111111}}},
    {.snip = "movem_w_push_pop", .in = {{A7, 0x6000}, {D0, 0x12348001}, {D1, 0x00007FFF}},
     .out = {{D0, 0xFFFF8001}, {D1, 0x00007FFF}, {A7, 0x6000}},
     .mem_out = {{0x5FFE, 2, 0x7FFF}, {0x5FFC, 2, 0x8001}}},
    {.snip = "movem_w_postinc_base", .in = {{A0, 0x3000}}, .mem = {{0x3000, 2, 0x1234}}, .out = {{A0, 0x3002}}},
    {.snip = "movem_l_ind_base", .in = {{A0, 0x4000}}, .mem = {{0x4000, 4, 0xAAAA0000}, {0x4004, 4, 0xBBBB0000}},
     .out = {{A0, 0xAAAA0000}, {A1, 0xBBBB0000}}},
    {.snip = "movem_w_sext", .in = {{A1, 0x4000}}, .mem = {{0x4000, 2, 0x8001}}, .out = {{D3, 0xFFFF8001}}},
    {.snip = "movem_pcrel", .out = {{D0, 0xCAFEF00D}}},
    {.snip = "movem_store_ctl", .in = {{D0, 1}, {D1, 2}, {A0, 3}, {A2, 0x6000}, {A7, 0x7000}},
     .out = {{A2, 0x6000}, {A7, 0x7000}},
     .mem_out = {{0x6010, 4, 1}, {0x6014, 4, 2}, {0x6018, 4, 3}, {0x601C, 4, 0x7000}}},
    {.snip = "movem_load_d16", .in = {{A0, 0x4004}}, .mem = {{0x4000, 4, 0x10}, {0x4004, 4, 0x20}, {0x4008, 4, 0x30}},
     .out = {{D0, 0x10}, {A0, 0x20}, {A1, 0x30}}},
    // (An)+ with An in the list: An ends past the last long, whatever was loaded for it.
    {.snip = "movem_load_postinc", .in = {{A0, 0x4000}},
     .mem = {{0x4000, 4, 0x10}, {0x4004, 4, 0x20}, {0x4008, 4, 0x30}}, .out = {{D0, 0x10}, {A0, 0x400C}, {A1, 0x30}}},
    {.snip = "movem_load_index", .in = {{A2, 0x4000}, {D1, 0x10}},
     .mem = {{0x4010, 4, 0x10}, {0x4014, 4, 0x20}, {0x4018, 4, 0x30}}, .out = {{D0, 0x10}, {D1, 0x20}, {D2, 0x30}}},
    // The third of four stores faults: A7 unchanged, the first two slots written, the MOVEM restarts.
    {.snip = "movem_store_predec4", .tag = "fault", .sr = USER,
     .in = {{A7, 0x33008}, {D0, 0xD0}, {D1, 0xD1}, {D2, 0xD2}, {D3, 0xD3}}, .out = {{USP, 0x33008}},
     .mem_out = {{0x33004, 4, 0xD3}, {0x33000, 4, 0xD2}}, .vector = 2, .frame_pc = C, .frame_addr = 0x32FFC,
     .wb3d = 0xD1, .mmu = true},
    // Loads that fault after the base (or index) register's own slot: the base is still intact.
    {.snip = "movem_load_ind", .tag = "fault", .in = {{A0, PAGE_MISSING - 8}, {A1, 0xA1}},
     .mem = {{PAGE_MISSING - 8, 4, 0x11}, {PAGE_MISSING - 4, 4, 0x22}},
     .out = {{A0, PAGE_MISSING - 8}, {A1, 0xA1}}, .vector = 2, .frame_pc = C, .frame_addr = PAGE_MISSING,
     .mmu = true},
    {.snip = "movem_load_postinc", .tag = "fault", .in = {{A0, PAGE_MISSING - 8}},
     .mem = {{PAGE_MISSING - 4, 4, 0x22}}, .out = {{A0, PAGE_MISSING - 8}}, .vector = 2, .frame_pc = C,
     .frame_addr = PAGE_MISSING, .mmu = true},
    {.snip = "movem_load_d16", .tag = "fault", .in = {{A0, PAGE_MISSING - 4}},
     .mem = {{PAGE_MISSING - 4, 4, 0x22}}, .out = {{A0, PAGE_MISSING - 4}}, .vector = 2, .frame_pc = C,
     .frame_addr = PAGE_MISSING, .mmu = true},
    {.snip = "movem_load_index", .tag = "fault", .in = {{A2, 0x30000}, {D1, 0xFF8}, {D0, 0xD0}},
     .mem = {{PAGE_MISSING - 8, 4, 0x11}, {PAGE_MISSING - 4, 4, 0x22}}, .out = {{D1, 0xFF8}, {D0, 0xD0}},
     .vector = 2, .frame_pc = C, .frame_addr = PAGE_MISSING, .mmu = true},
};

// Reading SR is privileged, so in user mode it raises vector 8 and leaves D0 as it was, while
// reading CCR works there and gives the flags with a zero upper byte: 0x0011 in the low word of
// D0, the upper word kept. Writes to CCR change only the five flags, so 0xFF15 turns 0x2700 into
// 0x2715 and the mode and interrupt mask stay. In move_postinc_to_sr the order matters: 0x7FFE + 2
// = 0x8000 must reach ISP before the new SR switches A7 to the user pointer, or the step would be
// lost.
const FlowCase sr_cases[] = {
    {.snip = "move_from_sr_d0", .tag = "user", .sr = USER, .in = {{D0, 0x12345678}}, .out = {{D0, 0x12345678}},
     .vector = 8, .frame_pc = C},
    {.snip = "move_from_sr_d0", .sr = 0x2704, .in = {{D0, 0xFFFFFFFF}}, .out = {{D0, 0xFFFF2704}}},
    {.snip = "move_from_ccr_d0", .tag = "user", .sr = 0x0011, .in = {{D0, 0xAAAAAAAA}}, .out = {{D0, 0xAAAA0011}}},
    {.snip = "move_from_sr_predec", .sr = 0x2715, .in = {{A7, 0x8000}}, .out = {{A7, 0x7FFE}},
     .mem_out = {{0x7FFE, 2, 0x2715}}},
    {.snip = "move_from_sr_ind", .tag = "write_fault", .sr = 0x2704, .in = {{A0, PAGE_WP}}, .vector = 2,
     .frame_pc = C + 2, .frame_addr = PAGE_WP, .wb3d = 0x2704, .mmu = true},
    // The supervisor pointer is saved with the step included, then A7 becomes the user pointer.
    {.snip = "move_postinc_to_sr", .in = {{A7, 0x7FFE}, {USP, 0x5000}}, .mem = {{0x7FFE, 2, 0x0000}},
     .out = {{A7, 0x5000}, {ISP, 0x8000}, {SR, 0x0000}}},
    {.snip = "move_imm_to_ccr", .sr = 0x2300, .out = {{SR, 0x231F}}},
    {.snip = "move_dreg_to_ccr", .sr = 0x271F, .in = {{D1, 0x12345600}}, .out = {{SR, 0x2700}}},
    {.snip = "move_ind_to_ccr", .in = {{A0, 0x6000}}, .mem = {{0x6000, 2, 0xFF15}}, .out = {{SR, 0x2715}}},
    {.snip = "move_imm_to_sr", .tag = "user", .sr = USER, .vector = 8, .frame_pc = C},
    {.snip = "move_imm_to_sr", .tag = "user_ext_unmapped", .sr = USER, .vector = 8,
     .frame_pc = PAGE_MISSING - 2, .mmu = true, .at = PAGE_MISSING - 2},
};

// Scc writes 0xFF or 0 to one byte and leaves the flags alone; through -(A7) it still moves by 2,
// and the byte at 0x7FFF is not touched. DBcc falls through without counting when its condition
// holds. Otherwise it decrements only the low word and leaves the loop at 0xFFFF, so 0x12340000
// ends as 0x1234FFFF and a count of 3 copies four bytes. Branch targets count from C + 2 whatever
// the displacement size: bsr_l reaches C + 2 + 0x10000 but stacks C + 6. Branch rows run a single
// step so that PC can be checked right after it.
const FlowCase cond_cases[] = {
    {.snip = "shi_dreg", .in = {{D3, 0x12345600}}, .out = {{D3, 0x123456FF}, {SR, 0x2700}}},
    {.snip = "shi_dreg", .tag = "false", .sr = 0x2701, .in = {{D3, 0x123456AA}}, .out = {{D3, 0x12345600}}},
    {.snip = "seq_predec_a7", .sr = 0x2704, .in = {{A7, 0x8000}}, .out = {{A7, 0x7FFE}, {SR, 0x2704}},
     .mem_out = {{0x7FFE, 1, 0xFF}, {0x7FFF, 1, 0}}},
    {.snip = "seq_postinc_a6", .in = {{A6, 0x6000}}, .mem = {{0x6000, 1, 0x55}}, .out = {{A6, 0x6001}},
     .mem_out = {{0x6000, 1, 0}}},
    {.snip = "seq_ind", .tag = "write_fault", .sr = 0x2704, .in = {{A0, PAGE_WP + 1}}, .vector = 2,
     .frame_pc = C + 2, .frame_addr = PAGE_WP + 1, .wb3d = 0xFF, .mmu = true},
    {.snip = "dbf_self", .tag = "zero", .in = {{D0, 0x12340000}}, .out = {{D0, 0x1234FFFF}, {PC, C + 4}}, .steps = 1},
    {.snip = "dbf_self", .tag = "one", .in = {{D0, 0x00000001}}, .out = {{D0, 0}, {PC, C}}, .steps = 1},
    {.snip = "dbeq_self", .tag = "true", .sr = 0x2704, .in = {{D0, 5}}, .out = {{D0, 5}, {PC, C + 4}}, .steps = 1},
    {.snip = "dbeq_self", .tag = "false", .in = {{D0, 5}}, .out = {{D0, 4}, {PC, C}}, .steps = 1},
    {.snip = "dbf_loop", .in = {{D0, 3}, {A0, 0x6000}, {A1, 0x6100}}, .mem = {{0x6000, 4, 0x01020304}},
     .out = {{D0, 0xFFFF}, {A0, 0x6004}, {A1, 0x6104}}, .mem_out = {{0x6100, 4, 0x01020304}}},
    {.snip = "bra_self", .out = {{PC, C}}, .steps = 1},
    {.snip = "bne_b_fwd", .tag = "taken", .out = {{PC, C + 8}}, .steps = 1},
    {.snip = "bne_b_fwd", .tag = "not_taken", .sr = 0x2704, .out = {{PC, C + 2}}, .steps = 1},
    {.snip = "beq_w_back", .tag = "taken", .sr = 0x2704, .out = {{PC, C + 2 - 16}}, .steps = 1},
    {.snip = "beq_w_back", .tag = "not_taken", .out = {{PC, C + 4}}, .steps = 1},
    {.snip = "bne_l_not_taken", .sr = 0x2704, .out = {{SR, 0x2704}}},
    {.snip = "bsr_b", .out = {{A7, 0x7FFC}, {PC, C + 6}}, .mem_out = {{0x7FFC, 4, C + 2}}, .steps = 1},
    {.snip = "bsr_w", .out = {{A7, 0x7FFC}, {PC, C + 0x12}}, .mem_out = {{0x7FFC, 4, C + 4}}, .steps = 1},
    {.snip = "bsr_l", .out = {{A7, 0x7FFC}, {PC, C + 0x10002}}, .mem_out = {{0x7FFC, 4, C + 6}}, .steps = 1},
    // A push to a write-protected page restarts the BSR: A7 unchanged, its own address stacked.
    {.snip = "bsr_b", .tag = "push_fault", .sr = USER, .in = {{A7, PAGE_WP + 0x10}},
     .out = {{USP, PAGE_WP + 0x10}}, .vector = 2, .frame_pc = C, .frame_addr = PAGE_WP + 0xC, .wb3d = C + 2,
     .mmu = true},
    {.snip = "trapeq_w", .tag = "true", .sr = 0x2704, .out = {{SR, 0x2704}}, .vector = 7, .frame_pc = C + 4,
     .frame_addr = C},
    {.snip = "trapeq_w", .tag = "false"},
    {.snip = "trapf_l"},
    {.snip = "trapt_plain", .vector = 7, .frame_pc = C + 2, .frame_addr = C},
};

// CHK sets N for a negative value, clears it for one above the bound, and at the bound neither
// traps nor touches the flags. LINK A7 stores the already lowered pointer, 0x5FFC, whereas PEA and
// JSR through A7 use its value before the push. RTE drops a frame by its format: 8 bytes for 0, 12
// for 2, 60 for 7 and 92 for B, so A7 goes from 0x2000 to 0x205C for the last. RTD adds its
// displacement after popping four bytes, so -4 brings A7 back to 0x7FFC. TRAP #15 uses vector 32 +
// 15 = 47.
const FlowCase control_cases[] = {
    {.snip = "chk_w_dreg", .tag = "negative", .in = {{D0, 0x00018000}, {D1, 0x7FFF}}, .out = {{SR, 0x2708}},
     .vector = 6, .frame_pc = C + 2, .frame_addr = C},
    {.snip = "chk_w_dreg", .tag = "at_bound", .sr = 0x270F, .in = {{D0, 5}, {D1, 5}}, .out = {{SR, 0x270F}}},
    {.snip = "chk_w_dreg", .tag = "above", .sr = 0x271F, .in = {{D0, 6}, {D1, 5}}, .out = {{SR, 0x2717}},
     .vector = 6, .frame_pc = C + 2, .frame_addr = C},
    {.snip = "chk_l_imm", .tag = "above", .in = {{D0, 0x10001}}, .vector = 6, .frame_pc = C + 6, .frame_addr = C},
    {.snip = "chk_l_imm", .tag = "at_bound", .in = {{D0, 0x10000}}},
    {.snip = "chk_w_postinc", .in = {{A0, 0x6000}, {D0, 5}}, .mem = {{0x6000, 2, 4}}, .out = {{A0, 0x6002}},
     .vector = 6, .frame_pc = C + 2, .frame_addr = C},
    {.snip = "lea_modes", .in = {{A1, 0x6000}, {D1, 0x10}},
     .out = {{A0, 0xFFFF8000}, {A2, 0x5FFE}, {A3, C}, {A4, 0x6082}}},
    {.snip = "link_a7", .in = {{A7, 0x6000}}, .out = {{A7, 0x5FF4}}, .mem_out = {{0x5FFC, 4, 0x5FFC}}},
    {.snip = "link_l", .in = {{A6, 0x1234}, {A7, 0x30000}}, .out = {{A6, 0x2FFFC}, {A7, 0x1FFFC}},
     .mem_out = {{0x2FFFC, 4, 0x1234}}},
    {.snip = "unlk_a7", .in = {{A7, 0x6000}}, .mem = {{0x6000, 4, 0x12345678}}, .out = {{A7, 0x12345678}}},
    {.snip = "link_unlk", .in = {{A6, 0xAAAA}, {A7, 0x6000}}, .out = {{A6, 0xAAAA}, {A7, 0x6000}}},
    {.snip = "pea_a7", .out = {{A7, 0x7FFC}}, .mem_out = {{0x7FFC, 4, 0x8000}}},
    {.snip = "jsr_a7", .in = {{A7, 0x6000}}, .out = {{PC, 0x6000}, {A7, 0x5FFC}}, .mem_out = {{0x5FFC, 4, C + 2}},
     .steps = 1},
    {.snip = "jsr_idx", .in = {{A0, 0x6000}, {D1, 4}}, .out = {{PC, 0x6006}, {A7, 0x7FFC}},
     .mem_out = {{0x7FFC, 4, C + 4}}, .steps = 1},
    {.snip = "jmp_pcidx", .in = {{D1, 0x20}}, .out = {{PC, C + 0x20}, {A7, 0x8000}}, .steps = 1},
    // JSR restarts on a faulting push; PEA and LINK report themselves finished.
    {.snip = "jsr_ind", .tag = "push_fault", .sr = USER, .in = {{A7, PAGE_WP + 0x10}, {A0, 0x6000}},
     .out = {{USP, PAGE_WP + 0x10}}, .vector = 2, .frame_pc = C, .frame_addr = PAGE_WP + 0xC, .wb3d = C + 2,
     .mmu = true},
    {.snip = "pea_ind", .tag = "push_fault", .sr = USER, .in = {{A7, PAGE_WP + 0x10}, {A0, 0x4444}},
     .out = {{USP, PAGE_WP + 0xC}}, .vector = 2, .frame_pc = C + 2, .frame_addr = PAGE_WP + 0xC, .wb3d = 0x4444,
     .mmu = true},
    {.snip = "link_a6", .tag = "push_fault", .sr = USER, .in = {{A7, PAGE_WP + 0x10}, {A6, 0x5555}},
     .out = {{USP, PAGE_WP + 0x8}, {A6, PAGE_WP + 0xC}}, .vector = 2, .frame_pc = C + 4,
     .frame_addr = PAGE_WP + 0xC, .wb3d = 0x5555, .mmu = true},
    {.snip = "trap_15", .tag = "user", .sr = USER, .in = {{A7, 0x5000}}, .out = {{USP, 0x5000}},
     .mem_out = {{0x7FF8, 2, 0x0000}}, .vector = 47, .frame_pc = C + 2},
    {.snip = "trapv_plain", .tag = "clear"},
    {.snip = "trapv_plain", .tag = "set", .sr = 0x2702, .vector = 7, .frame_pc = C + 2, .frame_addr = C},
    {.snip = "bkpt_0", .vector = 4, .frame_pc = C},
    {.snip = "move_to_usp", .tag = "user", .sr = USER, .in = {{USP, 0}, {A0, 0x1234}}, .vector = 8, .frame_pc = C},
    {.snip = "usp_roundtrip", .in = {{A0, 0x4444}}, .out = {{A1, 0x4444}, {USP, 0x4444}}},
    {.snip = "reset_plain", .tag = "user", .sr = USER, .vector = 8, .frame_pc = C},
    {.snip = "reset_plain"},
    {.snip = "nop_plain", .sr = 0x271F, .out = {{SR, 0x271F}}},
    {.snip = "stop_2000", .tag = "user", .sr = USER, .vector = 8, .frame_pc = C},
    // In user mode the privilege violation comes before the extension word is read: here it lies in
    // the missing page, and no access error is raised.
    {.snip = "stop_2000", .tag = "user_ext_unmapped", .sr = USER, .vector = 8, .frame_pc = PAGE_MISSING - 2,
     .mmu = true, .at = PAGE_MISSING - 2},
    {.snip = "movec_vbr", .tag = "user_ext_unmapped", .sr = USER, .vector = 8, .frame_pc = PAGE_MISSING - 2,
     .mmu = true, .at = PAGE_MISSING - 2},
    {.snip = "stop_0000", .in = {{USP, 0x5000}}, .out = {{SR, 0x0000}, {A7, 0x5000}, {ISP, 0x8000}}},
    {.snip = "rte_plain", .tag = "user", .sr = USER, .vector = 8, .frame_pc = C},
    {.snip = "rte_plain", .tag = "format0", .in = {{A7, 0x2000}},
     .mem = {{0x2000, 2, 0x2715}, {0x2002, 4, 0x4000}, {0x2006, 2, 0x0000}},
     .out = {{A7, 0x2008}, {PC, 0x4000}, {SR, 0x2715}}, .steps = 1},
    {.snip = "rte_plain", .tag = "format2", .in = {{A7, 0x2000}},
     .mem = {{0x2000, 2, 0x2700}, {0x2002, 4, 0x4000}, {0x2006, 2, 0x2018}}, .out = {{A7, 0x200C}, {PC, 0x4000}},
     .steps = 1},
    {.snip = "rte_plain", .tag = "format7", .in = {{A7, 0x2000}},
     .mem = {{0x2000, 2, 0x2700}, {0x2002, 4, 0x4000}, {0x2006, 2, 0x7008}}, .out = {{A7, 0x203C}, {PC, 0x4000}},
     .steps = 1},
    {.snip = "rte_plain", .tag = "formatB", .in = {{A7, 0x2000}},
     .mem = {{0x2000, 2, 0x2700}, {0x2002, 4, 0x4000}, {0x2006, 2, 0xB008}}, .out = {{A7, 0x205C}, {PC, 0x4000}},
     .steps = 1},
    {.snip = "rte_plain", .tag = "to_user", .in = {{A7, 0x2000}, {USP, 0x5000}},
     .mem = {{0x2000, 2, 0x0000}, {0x2002, 4, 0x4000}, {0x2006, 2, 0x0000}},
     .out = {{A7, 0x5000}, {ISP, 0x2008}, {PC, 0x4000}, {SR, 0x0000}}, .steps = 1},
    // A throwaway frame on the interrupt stack whose SR sets M: the real frame is on the master stack.
    {.snip = "rte_plain", .tag = "format1", .in = {{A7, 0x2000}, {MSP, 0x3000}},
     .mem = {{0x2000, 2, 0x3700}, {0x2002, 4, 0x9999}, {0x2006, 2, 0x1064}, {0x3000, 2, 0x2700},
             {0x3002, 4, 0x4000}, {0x3006, 2, 0x0064}},
     .out = {{A7, 0x2008}, {MSP, 0x3008}, {PC, 0x4000}, {SR, 0x2700}}, .steps = 1},
    // Format error: the frame's SR is not applied; A7 was 8 bytes up when the new frame went on.
    {.snip = "rte_plain", .tag = "format4", .in = {{A7, 0x2000}},
     .mem = {{0x2000, 2, 0x0000}, {0x2002, 4, 0x4000}, {0x2006, 2, 0x4000}},
     .out = {{A7, 0x2000}, {SR, 0x2700}}, .mem_out = {{0x2000, 2, 0x2700}}, .vector = 14, .frame_pc = C},
    {.snip = "rtd_neg4", .in = {{A7, 0x7FFC}}, .mem = {{0x7FFC, 4, 0x4000}}, .out = {{A7, 0x7FFC}, {PC, 0x4000}},
     .steps = 1},
    {.snip = "rts_plain", .in = {{A7, 0x7FFC}}, .mem = {{0x7FFC, 4, 0x4000}}, .out = {{A7, 0x8000}, {PC, 0x4000}},
     .steps = 1},
    {.snip = "rtr_plain", .in = {{A7, 0x7FFA}}, .mem = {{0x7FFA, 2, 0xFF15}, {0x7FFC, 4, 0x4000}},
     .out = {{A7, 0x8000}, {PC, 0x4000}, {SR, 0x2715}}, .steps = 1},
    // The return address lies in the missing page: A7 is restored through fixup.
    {.snip = "rtr_plain", .tag = "fault", .sr = USER, .in = {{A7, PAGE_MISSING - 2}},
     .mem = {{PAGE_MISSING - 2, 2, 0x001F}}, .out = {{USP, PAGE_MISSING - 2}, {SR, 0x2000}}, .vector = 2,
     .frame_pc = C, .frame_addr = PAGE_MISSING, .mmu = true},
    {.snip = "movec_bad", .vector = 4, .frame_pc = C},
    {.snip = "movec_vbr", .tag = "user", .sr = USER, .in = {{D1, 0x77}}, .out = {{D1, 0x77}}, .vector = 8,
     .frame_pc = C},
    {.snip = "movec_vbr", .in = {{D0, 0x100}}, .out = {{D1, 0x100}, {VBR, 0x100}}},
    {.snip = "movec_isp", .in = {{D0, 0x6000}}, .out = {{A7, 0x6000}, {D1, 0x6000}}},
    {.snip = "movec_cacr", .in = {{D0, 0xFFFFFFFF}}, .out = {{A2, 0x80008000}}},
};

// The EMULOP opcodes are privileged and raise vector 8 in user mode, whereas the NATFEAT ones run
// in both modes. NATFEAT arguments sit as in a called function: the return address at A7 and the
// first argument at A7 + 4, hence 0x5004. D0 starts at 0xD0 so that the 0 expected afterwards must
// have been written. The last two rows mark the edges of this opcode range: 0x7302 is illegal, and
// 0x7200 is still an ordinary MOVEQ #0,D1 that sets Z. unknown_name has to stay defined above this
// table, because objects in one file are initialized in order of definition.
const FlowCase pseudo_cases[] = {
    {.snip = "emulop_return", .tag = "user", .sr = USER, .vector = 8, .frame_pc = C},
    {.snip = "emulop_f5", .tag = "user", .sr = USER, .vector = 8, .frame_pc = C},
    {.snip = "emulop_f5", .sr = 0x2715, .in = {{D0, 0xD0}, {A0, 0xA0}}, .out = {{D0, 0xD0}, {A0, 0xA0}, {SR, 0x2715}}},
    // Unknown names and ids give 0; only D0 changes, in either mode.
    {.snip = "natfeat_id", .tag = "user", .sr = 0x0004, .in = {{A7, 0x5000}, {D0, 0xD0}, {D1, 0xD1}, {A0, 0xA0}},
     .mem = unknown_name, .out = {{D0, 0}, {D1, 0xD1}, {A0, 0xA0}, {A7, 0x5000}, {SR, 0x0004}}},
    {.snip = "natfeat_call", .tag = "user", .sr = 0x0004, .in = {{A7, 0x5000}, {D0, 0xD0}, {D1, 0xD1}},
     .mem = {{0x5004, 4, 0}}, .out = {{D0, 0}, {D1, 0xD1}, {A7, 0x5000}, {SR, 0x0004}}},
    {.snip = "natfeat_call", .in = {{A7, 0x5000}, {D0, 0xD0}}, .mem = {{0x5004, 4, 0x00F00000}}, .out = {{D0, 0}}},
    {.snip = "line7_7302", .vector = 4, .frame_pc = C},
    {.snip = "line7_7200", .in = {{D1, 0xFFFFFFFF}}, .out = {{D1, 0}, {SR, 0x2704}}},
};

// Turns a row into the last part of its test name, so the second ext_fault-style row of a snippet
// is found as Move/Cases.Run/move_postinc_d16_ext_fault. GoogleTest requires these names to be
// unique within one instantiation and to use only letters, digits and underscores. A snippet may
// therefore appear only once per table without a tag, and each further row for it needs a tag of
// its own, written without spaces or dashes.
std::string case_name(const testing::TestParamInfo<FlowCase> &info) {
    std::string n = info.param.snip;
    // The tag must point to a string, since its first character is read here; an empty one adds
    // neither suffix nor underscore.
    if (*info.param.tag) n += std::string("_") + info.param.tag;
    return n;
}

// FlowTest supplies the fixture and WithParamInterface adds GetParam(), which lets a fixture that
// is not itself parameterized serve table-driven tests. GoogleTest creates a new Cases object for
// each row, so one row's fixture members are not carried over to the next.
class Cases : public FlowTest, public testing::WithParamInterface<FlowCase> {};

// The single test body for all six tables. What a row means is decided entirely by its fields, so
// a new case needs a new row and no new code, unless it has to check something that FlowCase
// cannot express.
TEST_P(Cases, Run) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Move, Cases, testing::ValuesIn(move_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Movem, Cases, testing::ValuesIn(movem_cases), case_name);
INSTANTIATE_TEST_SUITE_P(SrMove, Cases, testing::ValuesIn(sr_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Conditional, Cases, testing::ValuesIn(cond_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Control, Cases, testing::ValuesIn(control_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Pseudo, Cases, testing::ValuesIn(pseudo_cases), case_name);

} // namespace
