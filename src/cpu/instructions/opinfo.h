// The per-group constant description of an opcode that every generated handler is instantiated with,
// and the mnemonic numbers of the decode table.
#pragma once

#include <cstdint>

enum instrmnem : int {
    i_ILLEGAL = 0,
    i_OR = 1,
    i_AND = 2,
    i_EOR = 3,
    i_ORSR = 4,
    i_ANDSR = 5,
    i_EORSR = 6,
    i_SUB = 7,
    i_SUBA = 8,
    i_SUBX = 9,
    i_SBCD = 10,
    i_ADD = 11,
    i_ADDA = 12,
    i_ADDX = 13,
    i_ABCD = 14,
    i_NEG = 15,
    i_NEGX = 16,
    i_NBCD = 17,
    i_CLR = 18,
    i_NOT = 19,
    i_TST = 20,
    i_BTST = 21,
    i_BCHG = 22,
    i_BCLR = 23,
    i_BSET = 24,
    i_CMP = 25,
    i_CMPM = 26,
    i_CMPA = 27,
    i_MVPRM = 28,
    i_MVPMR = 29,
    i_MOVE = 30,
    i_MOVEA = 31,
    i_MVSR2 = 32,
    i_MV2SR = 33,
    i_SWAP = 34,
    i_EXG = 35,
    i_EXT = 36,
    i_MVMEL = 37,
    i_MVMLE = 38,
    i_TRAP = 39,
    i_MVR2USP = 40,
    i_MVUSP2R = 41,
    i_RESET = 42,
    i_NOP = 43,
    i_STOP = 44,
    i_RTE = 45,
    i_RTD = 46,
    i_LINK = 47,
    i_UNLK = 48,
    i_RTS = 49,
    i_TRAPV = 50,
    i_RTR = 51,
    i_JSR = 52,
    i_JMP = 53,
    i_BSR = 54,
    i_Bcc = 55,
    i_LEA = 56,
    i_PEA = 57,
    i_DBcc = 58,
    i_Scc = 59,
    i_DIVU = 60,
    i_DIVS = 61,
    i_MULU = 62,
    i_MULS = 63,
    i_ASR = 64,
    i_ASL = 65,
    i_LSR = 66,
    i_LSL = 67,
    i_ROL = 68,
    i_ROR = 69,
    i_ROXL = 70,
    i_ROXR = 71,
    i_ASRW = 72,
    i_ASLW = 73,
    i_LSRW = 74,
    i_LSLW = 75,
    i_ROLW = 76,
    i_RORW = 77,
    i_ROXLW = 78,
    i_ROXRW = 79,
    i_CHK = 80,
    i_CHK2 = 81,
    i_MOVEC2 = 82,
    i_MOVE2C = 83,
    i_CAS = 84,
    i_CAS2 = 85,
    i_DIVL = 86,
    i_MULL = 87,
    i_BFTST = 88,
    i_BFEXTU = 89,
    i_BFCHG = 90,
    i_BFEXTS = 91,
    i_BFCLR = 92,
    i_BFFFO = 93,
    i_BFSET = 94,
    i_BFINS = 95,
    i_PACK = 96,
    i_UNPK = 97,
    i_TAS = 98,
    i_BKPT = 99,
    i_CALLM = 100,
    i_RTM = 101,
    i_TRAPcc = 102,
    i_MOVES = 103,
    i_FPP = 104,
    i_FDBcc = 105,
    i_FScc = 106,
    i_FTRAPcc = 107,
    i_FBcc = 108,
    i_FSAVE = 109,
    i_FRESTORE = 110,
    i_CINVL = 111,
    i_CINVP = 112,
    i_CINVA = 113,
    i_CPUSHL = 114,
    i_CPUSHP = 115,
    i_CPUSHA = 116,
    i_MOVE16 = 117,
    i_MMUOP = 118,
    i_EMULOP_RETURN = 119,
    i_EMULOP = 120,
    i_NATFEAT_ID = 121,
    i_NATFEAT_CALL = 122,
};

// Addressing modes of the decode records.
enum amodes : int {
    Dreg = 0, Areg, Aind, Aipi, Apdi, Ad16, Ad8r, absw, absl, PC16, PC8r, imm, imm0, imm1, imm2, immi, am_unknown
};

// Operand sizes.
enum wordsizes : int { sz_byte = 0, sz_word = 1, sz_long = 2 };

// What a handler knows of its group at compile time (from the root opcode's decode record). Registers
// and opcode fields that vary inside the group are read from the opcode at run time.
struct OpInfo {
    int mnemo;
    int size;
    int cond;
    int smode, spos, sfield, sreg; // sreg: the root's source register or field value
    int dmode, dpos, dreg;
    int has_src, has_dst;
    uint32_t opcode; // the group's root
};

// Width of the source register field by field kind (from the grouping rule): 8 for i and E, 4 for J,
// 6 for K, 2 for p, 3 otherwise.
constexpr int src_field_width(int sfield) {
    return (sfield == 1 || sfield == 6) ? 8 : sfield == 2 ? 4 : sfield == 5 ? 6 : sfield == 7 ? 2 : 3;
}

template <OpInfo I> constexpr uint32_t srcreg(uint32_t opcode) {
    if constexpr (I.spos == 255) return (uint32_t)I.sreg;
    else return (opcode >> I.spos) & ((1u << src_field_width(I.sfield)) - 1);
}
template <OpInfo I> constexpr uint32_t dstreg(uint32_t opcode) {
    if constexpr (I.dpos == 255) return (uint32_t)I.dreg;
    else return (opcode >> I.dpos) & 7;
}

// True for a mnemonic whose family still raises the illegal-instruction exception.
template <int MN> inline constexpr bool is_placeholder = false;

// The families whose interior handlers keep a run's state in the run's registers (instructions/run.h):
// those that call out only to memory accesses, exceptions, the long multiply and divide and the bit-field
// accessors. The others (status-register and privileged instructions, MOVEC, MOVES, caches and MMU, the
// FPU, the emulator and native-feature opcodes, and the illegal forms) run through their ordinary
// handlers with the state written back.
constexpr bool run_native(int mnemo) {
    switch (mnemo) {
    case i_MOVE: case i_MOVEA: case i_MVMEL: case i_MVMLE: case i_Scc: case i_DBcc: case i_TRAPcc:
    case i_Bcc: case i_BSR: case i_CHK: case i_LEA: case i_PEA: case i_LINK: case i_UNLK: case i_TRAP:
    case i_TRAPV: case i_NOP: case i_RTD: case i_RTS: case i_RTR: case i_JSR: case i_JMP: case i_ADD:
    case i_ADDA: case i_SUB: case i_SUBA: case i_ADDX: case i_SUBX: case i_NEG: case i_NEGX: case i_CLR:
    case i_CMP: case i_CMPA: case i_CMPM: case i_OR: case i_AND: case i_EOR: case i_NOT: case i_TST:
    case i_TAS: case i_SWAP: case i_EXT: case i_EXG: case i_MULU: case i_MULS: case i_DIVU: case i_DIVS:
    case i_MULL: case i_DIVL: case i_ABCD: case i_SBCD: case i_NBCD: case i_PACK: case i_UNPK: case i_BTST:
    case i_BCHG: case i_BCLR: case i_BSET: case i_MVPRM: case i_MVPMR: case i_ASR: case i_ASL: case i_LSR:
    case i_LSL: case i_ROL: case i_ROR: case i_ROXL: case i_ROXR: case i_ASRW: case i_ASLW: case i_LSRW:
    case i_LSLW: case i_ROLW: case i_RORW: case i_ROXLW: case i_ROXRW: case i_BFTST: case i_BFEXTU:
    case i_BFCHG: case i_BFEXTS: case i_BFCLR: case i_BFFFO: case i_BFSET: case i_BFINS: case i_CHK2:
    case i_CAS: case i_CAS2:
        return true;
    default:
        return false;
    }
}
