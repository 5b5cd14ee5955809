// The opcode decode table: instruction patterns, the 65,536 decode records built from them, and the
// grouping of opcodes that one handler serves. Shared by the CPU, the build-time handler generator and the
// disassembler.
#pragma once

#include <cstdint>

#include "cpu/instructions/opinfo.h"

// One pattern row as written in the source table.
struct instr_row {
    const char *bits; // 16 characters, bit 15 first
    int cpu_level;
    const char *pattern;
};
extern const instr_row defs68k_rows[];
extern const int n_defs68k;

// Field kinds of the variable bits.
enum bitvals : uint8_t {
    bit0, bit1, bitc, bitC, bitf, biti, bitI, bitj, bitJ, bitk, bitK, bits, bitS, bitd, bitD, bitr, bitR, bitz,
    bitE, bitp, lastbit
};

// The decoded form of a pattern row.
struct instr_def {
    uint32_t fixed_bits;
    int variable_count;
    uint8_t field_kinds[16]; // from the most significant variable position down
    uint32_t fixed_mask;
    int cpu_level;
    const char *pattern;
};
extern instr_def defs68k[];

// Source-field kinds of a mode-15 operand (src_field).
enum { fld_none = 0, fld_i = 1, fld_J = 2, fld_j = 3, fld_k = 4, fld_K = 5, fld_E = 6, fld_p = 7 };

// One decode record per opcode word.
struct instr {
    int64_t group_root; // -1: root of a group, or no record
    uint8_t dst_reg, src_reg;
    uint8_t dst_pos, src_pos; // 255: no register field
    uint8_t mnemonic;
    unsigned cond : 4;
    unsigned size : 2;
    unsigned src_mode : 5;
    unsigned src_field : 3;
    unsigned dst_mode : 5;
    unsigned has_src : 1;
    unsigned has_dst : 1;
    unsigned cpu_level : 3;
};
extern instr *table68k;

struct mnemolookup {
    int mnemo;
    const char *name;
};
extern const mnemolookup lookuptab[];

int mode_from_str(const char *str);
void read_table68k();
void do_merges();
int get_no_mismatches();
// Frees table68k and sets it to null.
void free_table68k();
