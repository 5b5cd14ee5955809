// Builds the decode records from the instruction patterns and groups the opcodes one handler can serve.
#include "cpu/readcpu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Expands textual 68k opcode patterns into table68k, which holds one record per opcode word.
// read_table68k first parses each source row into fixed bits, a mask and field kinds. It then has
// expand_row try each value of a row's variable bits, parse the operand text for it and store a
// record. do_merges needs that finished table and links opcodes that differ just in register or
// immediate bits to one root opcode. An unknown letter, mode or mnemonic in a pattern aborts the
// process.
const mnemolookup lookuptab[] = {
    {i_ILLEGAL, "ILLEGAL"},
    {i_OR, "OR"},
    {i_AND, "AND"},
    {i_EOR, "EOR"},
    {i_ORSR, "ORSR"},
    {i_ANDSR, "ANDSR"},
    {i_EORSR, "EORSR"},
    {i_SUB, "SUB"},
    {i_SUBA, "SUBA"},
    {i_SUBX, "SUBX"},
    {i_SBCD, "SBCD"},
    {i_ADD, "ADD"},
    {i_ADDA, "ADDA"},
    {i_ADDX, "ADDX"},
    {i_ABCD, "ABCD"},
    {i_NEG, "NEG"},
    {i_NEGX, "NEGX"},
    {i_NBCD, "NBCD"},
    {i_CLR, "CLR"},
    {i_NOT, "NOT"},
    {i_TST, "TST"},
    {i_BTST, "BTST"},
    {i_BCHG, "BCHG"},
    {i_BCLR, "BCLR"},
    {i_BSET, "BSET"},
    {i_CMP, "CMP"},
    {i_CMPM, "CMPM"},
    {i_CMPA, "CMPA"},
    {i_MVPRM, "MVPRM"},
    {i_MVPMR, "MVPMR"},
    {i_MOVE, "MOVE"},
    {i_MOVEA, "MOVEA"},
    {i_MVSR2, "MVSR2"},
    {i_MV2SR, "MV2SR"},
    {i_SWAP, "SWAP"},
    {i_EXG, "EXG"},
    {i_EXT, "EXT"},
    {i_MVMEL, "MVMEL"},
    {i_MVMLE, "MVMLE"},
    {i_TRAP, "TRAP"},
    {i_MVR2USP, "MVR2USP"},
    {i_MVUSP2R, "MVUSP2R"},
    {i_RESET, "RESET"},
    {i_NOP, "NOP"},
    {i_STOP, "STOP"},
    {i_RTE, "RTE"},
    {i_RTD, "RTD"},
    {i_LINK, "LINK"},
    {i_UNLK, "UNLK"},
    {i_RTS, "RTS"},
    {i_TRAPV, "TRAPV"},
    {i_RTR, "RTR"},
    {i_JSR, "JSR"},
    {i_JMP, "JMP"},
    {i_BSR, "BSR"},
    {i_Bcc, "Bcc"},
    {i_LEA, "LEA"},
    {i_PEA, "PEA"},
    {i_DBcc, "DBcc"},
    {i_Scc, "Scc"},
    {i_DIVU, "DIVU"},
    {i_DIVS, "DIVS"},
    {i_MULU, "MULU"},
    {i_MULS, "MULS"},
    {i_ASR, "ASR"},
    {i_ASL, "ASL"},
    {i_LSR, "LSR"},
    {i_LSL, "LSL"},
    {i_ROL, "ROL"},
    {i_ROR, "ROR"},
    {i_ROXL, "ROXL"},
    {i_ROXR, "ROXR"},
    {i_ASRW, "ASRW"},
    {i_ASLW, "ASLW"},
    {i_LSRW, "LSRW"},
    {i_LSLW, "LSLW"},
    {i_ROLW, "ROLW"},
    {i_RORW, "RORW"},
    {i_ROXLW, "ROXLW"},
    {i_ROXRW, "ROXRW"},
    {i_CHK, "CHK"},
    {i_CHK2, "CHK2"},
    {i_MOVEC2, "MOVEC2"},
    {i_MOVE2C, "MOVE2C"},
    {i_CAS, "CAS"},
    {i_CAS2, "CAS2"},
    {i_DIVL, "DIVL"},
    {i_MULL, "MULL"},
    {i_BFTST, "BFTST"},
    {i_BFEXTU, "BFEXTU"},
    {i_BFCHG, "BFCHG"},
    {i_BFEXTS, "BFEXTS"},
    {i_BFCLR, "BFCLR"},
    {i_BFFFO, "BFFFO"},
    {i_BFSET, "BFSET"},
    {i_BFINS, "BFINS"},
    {i_PACK, "PACK"},
    {i_UNPK, "UNPK"},
    {i_TAS, "TAS"},
    {i_BKPT, "BKPT"},
    {i_CALLM, "CALLM"},
    {i_RTM, "RTM"},
    {i_TRAPcc, "TRAPcc"},
    {i_MOVES, "MOVES"},
    {i_FPP, "FPP"},
    {i_FDBcc, "FDBcc"},
    {i_FScc, "FScc"},
    {i_FTRAPcc, "FTRAPcc"},
    {i_FBcc, "FBcc"},
    {i_FBcc, "FBcc"},
    {i_FSAVE, "FSAVE"},
    {i_FRESTORE, "FRESTORE"},
    {i_CINVL, "CINVL"},
    {i_CINVP, "CINVP"},
    {i_CINVA, "CINVA"},
    {i_CPUSHL, "CPUSHL"},
    {i_CPUSHP, "CPUSHP"},
    {i_CPUSHA, "CPUSHA"},
    {i_MOVE16, "MOVE16"},
    {i_MMUOP, "MMUOP"},
    {i_EMULOP_RETURN, "EMULOP_RETURN"},
    {i_EMULOP, "EMULOP"},
    {i_NATFEAT_ID, "NATFEAT_ID"},
    {i_NATFEAT_CALL, "NATFEAT_CALL"},
    {0, ""},
};

// Indexed by the 16-bit opcode. It is null until read_table68k allocates it and again after
// free_table68k.
instr *table68k = nullptr;
// Holds the parsed form of each source row at the row's own index, so n_defs68k may be at most
// 256.
instr_def defs68k[256];

// The position of a name is the number mode_from_str returns, so the order must stay in step with
// the mode constants. Immd sits at 11, the number parse_operand substitutes for an immediate while
// it tests a restriction.
static const char *const amode_names[] = {"Dreg", "Areg", "Aind", "Aipi", "Apdi", "Ad16",
                                          "Ad8r", "absw", "absl", "PC16", "PC8r", "Immd"};

// Compares exactly four characters, so str may run on into the rest of a pattern. The caller steps
// over the name itself.
int mode_from_str(const char *str) {
    for (int i = 0; i < 12; i++)
        if (strncmp(str, amode_names[i], 4) == 0) return i;
    fprintf(stderr, "unknown addressing mode %.4s\n", str);
    abort();
}

// Case matters: the two cases of a letter are separate kinds, and expand_row applies different
// exclusions to them.
static uint8_t kind_of_letter(char c) {
    switch (c) {
    case 'c': return bitc;
    case 'C': return bitC;
    case 'f': return bitf;
    case 'i': return biti;
    case 'I': return bitI;
    case 'j': return bitj;
    case 'J': return bitJ;
    case 'k': return bitk;
    case 'K': return bitK;
    case 's': return bits;
    case 'S': return bitS;
    case 'd': return bitd;
    case 'D': return bitD;
    case 'r': return bitr;
    case 'R': return bitR;
    case 'z': return bitz;
    case 'E': return bitE;
    case 'p': return bitp;
    default: fprintf(stderr, "unknown field letter %c\n", c); abort();
    }
}

// Turns the text rows into pattern records: fixed bits, mask and the kinds of the variable bits.
static void build_defs68k() {
    for (int n = 0; n < n_defs68k; n++) {
        instr_def &d = defs68k[n];
        const char *b = defs68k_rows[n].bits;
        // The masks are built with |= and the count with ++, so the record must start at zero,
        // also when the table is read a second time.
        d = instr_def{};
        for (int i = 0; i < 16; i++) {
            // The text starts with bit 15: i = 0 gives 0x8000 and i = 15 gives 1.
            const uint32_t bit = 1u << (15 - i);
            if (b[i] == '0' || b[i] == '1') {
                // A '0' enters just the mask. That separates a bit required to be zero from a
                // variable one.
                d.fixed_mask |= bit;
                if (b[i] == '1') d.fixed_bits |= bit;
            } else {
                // A letter adds one entry per bit it covers, so three D characters in a row give
                // three bitD entries, which expand_row joins into one 3-bit value.
                d.field_kinds[d.variable_count++] = kind_of_letter(b[i]);
            }
        }
        d.cpu_level = defs68k_rows[n].cpu_level;
        d.pattern = defs68k_rows[n].pattern;
    }
}

namespace {

// Values and positions of the fields of one expanded opcode.
struct fields {
    // The arrays are indexed by bitvals kind. A kind the row lacks has value 0 and position 255.
    int value[lastbit];
    int pos[lastbit];
    bool present[lastbit];
};

// In pos, 255 means that no opcode bits select this operand, so do_merges does not vary it. For
// inline immediates, reg carries the immediate value.
struct operand {
    int mode = am_unknown;
    int reg = 0;
    int pos = 255;
    int field = fld_none;
};

// A restriction list in brackets: returns false when `mode` is refused; may rewrite the recorded mode.
bool apply_restriction(const char *&p, int &mode) {
    // Without a bracket each mode passes and p stays where it is.
    if (*p != '[') return true;
    p++;
    bool negate = false, ok;
    if (*p == '!') {
        negate = true;
        p++;
    }
    bool listed = false;
    int replacement = -1;
    for (;;) {
        const int m = mode_from_str(p);
        p += 4;
        // An item of two names joined by '-' accepts the first mode and records the second. Mode 3
        // meeting Aipi-Apdi counts as listed and leaves as 4.
        if (*p == '-') {
            p++;
            const int m2 = mode_from_str(p);
            p += 4;
            if (m == mode) {
                listed = true;
                replacement = m2;
            }
        } else if (m == mode) {
            listed = true;
        }
        if (*p == ',') {
            p++;
            continue;
        }
        if (*p == ']') {
            p++;
            break;
        }
        fprintf(stderr, "bad restriction in %s\n", p);
        abort();
    }
    // The whole list is read before deciding, so p ends behind the bracket either way. With '!' a
    // listed mode is refused, which also means a replacement can take effect only in a list
    // without '!'.
    ok = negate ? !listed : listed;
    if (ok && replacement >= 0) mode = replacement;
    return ok;
}

// Parses one operand text starting at p; returns false when the opcode has no record.
bool parse_operand(const char *&p, const fields &f, int size, operand &op) {
    if (*p == '#') {
        p++;
        switch (*p) {
        // The fixed forms set just the mode. Their data is not in the opcode, so pos stays 255.
        case '0': op.mode = imm0; break;
        case '1': op.mode = imm1; break;
        case '2': op.mode = imm2; break;
        case 'z': op.mode = imm; break;
        default: {
            int kind, fld;
            switch (*p) {
            case 'i': kind = biti; fld = fld_i; break;
            case 'J': kind = bitJ; fld = fld_J; break;
            case 'j': kind = bitj; fld = fld_j; break;
            case 'k': kind = bitk; fld = fld_k; break;
            case 'K': kind = bitK; fld = fld_K; break;
            case 'E': kind = bitE; fld = fld_E; break;
            case 'p': kind = bitp; fld = fld_p; break;
            default: fprintf(stderr, "unknown immediate %c\n", *p); abort();
            }
            op.mode = immi;
            // The value comes from the opcode's own bits, after expand_row has adjusted it: a bitj
            // field of 0 arrives here as 8.
            op.reg = f.value[kind];
            op.pos = f.pos[kind];
            op.field = fld;
        }
        }
        p++;
        return true;
    }
    if (*p == 'D' || *p == 'A') {
        const bool areg = *p == 'A';
        p++;
        if (areg && *p == 'l') { // absolute long, no register field
            p++;
            op.mode = absl;
            return true;
        }
        if (areg && *p == 'x') { // (A0)+ whose register comes from an extension word
            p++;
            // reg and pos keep their defaults of 0 and 255, as no opcode bits name this register.
            op.mode = areg ? Areg : Dreg;
        } else {
            const int kind = *p == 'r' ? bitr : *p == 'R' ? bitR : -1;
            if (kind < 0) {
                fprintf(stderr, "unknown register field %c\n", *p);
                abort();
            }
            p++;
            op.mode = areg ? Areg : Dreg;
            op.reg = f.value[kind];
            op.pos = f.pos[kind];
        }
        // The suffix is looked at only for address registers: P selects Aipi and p selects Apdi.
        if (areg && *p == 'P') {
            op.mode = Aipi;
            p++;
        } else if (areg && *p == 'p') {
            op.mode = Apdi;
            p++;
        }
        return true;
    }
    if (*p == 's' || *p == 'd') {
        const bool dst = *p == 'd';
        p++;
        const int mbits = f.value[dst ? bitd : bits];
        const int rbits = f.value[dst ? bitD : bitS];
        int mode;
        // Mode fields 0 to 6 are used as the mode number directly. With 7 the register field picks
        // the mode instead: 7 with 4 gives imm, while 7 with 5, 6 or 7 has no record.
        if (mbits < 7) {
            mode = mbits;
            op.reg = rbits;
            op.pos = f.pos[dst ? bitD : bitS];
        } else {
            if (rbits > 4) return false;
            static const int m7[] = {absw, absl, PC16, PC8r, imm};
            mode = m7[rbits];
            op.reg = 0;
            op.pos = 255;
        }
        // The modes are named for the letter the restriction tests: Immd for the immediate.
        int test_mode = mode == imm ? 11 : mode;
        if (!apply_restriction(p, test_mode)) return false;
        mode = test_mode == 11 ? imm : test_mode;
        // A destination cannot be PC-relative or immediate. The test follows the restriction, so
        // it judges a rewritten mode too.
        if (dst && (mode == PC16 || mode == PC8r || mode == imm)) return false;
        if (size == sz_byte && mode == Areg) return false;
        op.mode = mode;
        return true;
    }
    fprintf(stderr, "unknown operand %s\n", p);
    abort();
}

} // namespace

static void expand_row(const instr_def &d) {
    // Lists the variable bit positions from high to low, the same order as field_kinds, so index i
    // means the same bit in both.
    int varpos[16], n = 0;
    for (int bit = 15; bit >= 0; bit--)
        if (!(d.fixed_mask & (1u << bit))) varpos[n++] = bit;

    // A row without variable bits still passes once, with v = 0, and yields its single opcode.
    for (uint32_t v = 0; v < (1u << d.variable_count); v++) {
        fields f{};
        uint32_t opc = d.fixed_bits;
        for (int k = 0; k < lastbit; k++) f.pos[k] = 255;
        for (int i = 0; i < d.variable_count; i++) {
            // The first variable bit takes the top bit of v: with three of them, v = 5 gives 1, 0,
            // 1.
            const int bitval = (v >> (d.variable_count - 1 - i)) & 1;
            const int kind = d.field_kinds[i];
            opc |= (uint32_t)bitval << varpos[i];
            // Bits arrive from high to low. The bits 1, 0, 1 at positions 11, 10 and 9 take the
            // value through 1 and 2 to 5 and leave pos at 9, the shift do_merges needs.
            f.value[kind] = (f.value[kind] << 1) | bitval;
            f.pos[kind] = varpos[i]; // lowest position seen last
            f.present[kind] = true;
        }
        // Size code 3 names no operand size, so this row makes no record for it.
        if (f.present[bitz] && f.value[bitz] == 3) continue;
        if (f.present[bitC] && f.value[bitC] == 1) continue;
        // In 68k branches a low byte of 0 or 0xFF announces a longer displacement after the
        // opcode. bitI refuses both values, while biti accepts them.
        if (f.present[bitI] && (f.value[bitI] == 0 || f.value[bitI] == 0xFF)) continue;
        if (f.present[bitE] && f.value[bitE] == 0) continue;
        // Three bits cannot hold 8, so the encoding uses 0 for it.
        if (f.present[bitj] && f.value[bitj] == 0) f.value[bitj] = 8;
        // The operand parser and the record read only biti and bitc, so the restricted kinds are
        // copied there once their exclusions have been applied.
        if (f.present[bitI]) {
            f.value[biti] = f.value[bitI];
            f.pos[biti] = f.pos[bitI];
            f.present[biti] = true;
        }
        if (f.present[bitC]) {
            f.value[bitc] = f.value[bitC];
            f.pos[bitc] = f.pos[bitC];
            f.present[bitc] = true;
        }

        // Mnemonic and size.
        const char *p = d.pattern;
        char name[64];
        int len = 0, size = sz_long;
        while (*p && *p != ' ') {
            if (*p == '.' && (p[1] == 'B' || p[1] == 'W' || p[1] == 'L' || p[1] == 'z')) {
                // The z field is taken as the size without translation, so the sz_ constants must
                // follow the opcode's size coding. A mnemonic without a suffix stays sz_long.
                size = p[1] == 'B' ? sz_byte : p[1] == 'W' ? sz_word : p[1] == 'L' ? sz_long : f.value[bitz];
                p += 2;
                continue;
            }
            // Stopping at 62 characters leaves room for the terminator in the 64-byte buffer.
            if (len >= 62) {
                fprintf(stderr, "WTF!!! Instruction '%.63s' overflow\n", d.pattern);
                abort();
            }
            // An f in the name is the direction bit: ASf becomes ASL when the bit is 1 and ASR
            // when it is 0.
            name[len++] = *p == 'f' ? (f.value[bitf] ? 'L' : 'R') : *p;
            p++;
        }
        name[len] = 0;
        int mnemo = -1;
        for (int i = 0; lookuptab[i].name[0]; i++)
            if (strcmp(name, lookuptab[i].name) == 0) {
                // The first match wins, so the second FBcc entry is never reached.
                mnemo = lookuptab[i].mnemo;
                break;
            }
        if (mnemo < 0) {
            fprintf(stderr, "unknown mnemonic %s\n", name);
            abort();
        }
        while (*p == ' ') p++;

        operand src, dst;
        bool has_src = false, has_dst = false, ok = true;
        if (*p) {
            has_src = true;
            ok = parse_operand(p, f, size, src);
            // A refused source may leave p in the middle of its text, so the destination is parsed
            // only after a success.
            if (ok && *p == ',') {
                p++;
                has_dst = true;
                ok = parse_operand(p, f, size, dst);
            }
        }
        // parse_operand makes this test only for s and d operands. Here it also covers a register
        // written directly as A. Address registers have no byte access.
        if (ok && size == sz_byte && ((has_src && src.mode == Areg) || (has_dst && dst.mode == Areg))) ok = false;
        if (!ok) continue;
        // Bit instructions take their size from the destination: 32 bits in a data register, one
        // byte elsewhere. This replaces the pattern's size, so it has to follow the byte tests
        // above.
        if (mnemo == i_BTST || mnemo == i_BCHG || mnemo == i_BCLR || mnemo == i_BSET)
            size = (dst.mode == Dreg) ? sz_long : sz_byte;

        instr &r = table68k[opc];
        // The message does not stop the build. The later row overwrites the earlier record.
        if (r.mnemonic != 0) fprintf(stderr, "Double match: %x: %s\n", opc, d.pattern);
        r.mnemonic = (uint8_t)mnemo;
        r.cond = f.value[bitc] & 15;
        r.size = size;
        r.src_mode = has_src ? src.mode : am_unknown;
        r.src_reg = has_src ? src.reg : 255;
        // A present operand can also have position 255, so has_src, not the position, tells
        // whether there is one.
        r.src_pos = has_src ? src.pos : 255;
        r.src_field = has_src ? src.field : 0;
        r.dst_mode = has_dst ? dst.mode : am_unknown;
        r.dst_reg = has_dst ? dst.reg : 255;
        r.dst_pos = has_dst ? dst.pos : 255;
        r.has_src = has_src;
        r.has_dst = has_dst;
        r.cpu_level = d.cpu_level;
    }
}

// May be called again: the old table is freed first. The new records have no groups until
// do_merges runs.
void read_table68k() {
    build_defs68k();
    free_table68k();
    table68k = new instr[65536];
    for (int i = 0; i < 65536; i++) {
        table68k[i] = instr{};
        // Value initialisation leaves 0 here, which would name opcode 0 as the root.
        table68k[i].group_root = -1;
        table68k[i].mnemonic = 0;
    }
    for (int n = 0; n < n_defs68k; n++) expand_row(defs68k[n]);
}

// The result must equal the number of bits the patterns give the field. The default of 3 serves
// register fields as well as fld_j and fld_k.
static int src_width(int field) {
    switch (field) {
    case fld_i:
    case fld_E: return 8;
    case fld_J: return 4;
    case fld_K: return 6;
    case fld_p: return 2;
    default: return 3;
    }
}

// Opcodes are visited in rising order, so the lowest of a group becomes its root and keeps
// group_root at -1. The others already point to it when their turn comes and are skipped.
void do_merges() {
    for (uint32_t i = 0; i < 65536; i++) {
        const instr &root = table68k[i];
        if (root.mnemonic == 0 || root.group_root != -1) continue;
        const int swidth = root.src_pos == 255 ? 0 : src_width(root.src_field);
        const int dwidth = root.dst_pos == 255 ? 0 : 3;
        // With a 3-bit source at position 0 and a destination at position 9, smask is 0x0007 and
        // dmask 0x0E00, so 64 opcodes are tried.
        const uint32_t smask = swidth ? ((1u << swidth) - 1) << root.src_pos : 0;
        const uint32_t dmask = dwidth ? 7u << root.dst_pos : 0;
        for (uint32_t sv = 0; sv < (1u << swidth); sv++) {
            for (uint32_t dv = 0; dv < (1u << dwidth); dv++) {
                uint32_t c = i & ~smask;
                if (swidth) c |= sv << root.src_pos;
                c &= ~dmask;
                if (dwidth) c |= dv << root.dst_pos;
                c &= 0xFFFF;
                if (c == i) continue;
                instr &r = table68k[c];
                // The varied bits can land on an opcode without a record or on one from another
                // row, so a candidate joins only if everything except its register or immediate
                // values agrees.
                if (r.mnemonic != root.mnemonic || r.size != root.size || r.has_src != root.has_src ||
                    r.has_dst != root.has_dst)
                    continue;
                if (root.has_src &&
                    (r.src_pos != root.src_pos || r.src_mode != root.src_mode || r.src_field != root.src_field))
                    continue;
                if (root.has_dst && (r.dst_pos != root.dst_pos || r.dst_mode != root.dst_mode)) continue;
                r.group_root = i;
            }
        }
    }
}

int get_no_mismatches() { return 0; }

// Deleting null does nothing, so this may run before the first read_table68k and more than once.
void free_table68k() {
    delete[] table68k;
    table68k = nullptr;
}
