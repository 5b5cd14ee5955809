// The disassembler: a corpus of every pattern row compared with the cross toolchain's listing (lengths and
// operands), and the fixed texts of its edge cases, unmapped addresses included.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/disasm.h"
#include "cpu/readcpu.h"
#include "support/cpu_fixture.h"

namespace {

std::string disasm_text(uint32_t addr, unsigned count, uint32_t *next = nullptr) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    newm68k_disasm(f, addr, next, count);
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

// ---- the reference listing ----

struct RefLine {
    uint32_t addr;
    std::string mnemonic; // empty for words the listing shows as data
    std::vector<std::string> operands;
};

// Splits at the commas outside parentheses.
std::vector<std::string> split_operands(const std::string &s) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    for (char c : s) {
        if (c == '(') depth++;
        if (c == ')') depth--;
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::vector<RefLine> read_listing() {
    std::ifstream in(guest_path("disasm_corpus.lst"));
    std::vector<RefLine> lines;
    std::string l;
    static const std::regex row(R"(^\s*([0-9a-f]+):\t(\S+)\s*(.*?)\s*$)");
    while (std::getline(in, l)) {
        std::smatch m;
        if (!std::regex_match(l, m, row)) continue;
        RefLine r;
        r.addr = (uint32_t)std::stoul(m[1], nullptr, 16);
        if (m[2] != ".short") {
            r.mnemonic = m[2];
            r.operands = split_operands(m[3]);
        }
        lines.push_back(r);
    }
    return lines;
}

// ---- our line ----

struct OurLine {
    std::string mnemonic; // without the size suffix
    std::vector<std::string> operands;
    bool has_target = false;
    uint32_t target = 0;
};

OurLine parse_ours(const std::string &line) {
    OurLine o;
    // "%08lx: " and five "%04x " come first.
    std::string rest = line.substr(35);
    if (!rest.empty() && rest.back() == '\n') rest.pop_back();
    static const std::regex tail(R"( == ([0-9a-f]{8})( \((TRUE|FALSE)\))?$)");
    std::smatch m;
    if (std::regex_search(rest, m, tail)) {
        o.has_target = true;
        o.target = (uint32_t)std::stoul(m[1], nullptr, 16);
        rest = rest.substr(0, m.position(0));
    }
    const size_t dot = rest.find('.');
    o.mnemonic = rest.substr(0, dot);
    const std::string ops = dot == std::string::npos ? "" : rest.substr(dot + 3);
    o.operands = split_operands(ops);
    return o;
}

// ---- operands in one canonical form ----

struct Operand {
    std::string shape; // "D0", "(A1)+", "(d,A2)", "IDX(A0)", "IDX(PC)", "IDX()", "(PC)", "ABS", "#", ...
    std::string index; // index register of the indexed forms, "D1.W*2"; empty when not named
    std::vector<uint64_t> nums; // displacements, addresses, immediates
    std::vector<int> widths;    // bits that count of each number (from our text)
    bool has_ea = false;        // the effective address: ours as printed, the listing's computed
    uint32_t ea = 0;
};

std::string reg_name(const std::string &mit) {
    if (mit == "sp") return "A7";
    if (mit == "fp") return "A6";
    if (mit == "pc" || mit == "zpc") return "PC";
    std::string r = mit;
    for (auto &c : r)
        c = (char)toupper(c);
    return r;
}

uint64_t hex(const std::string &s) {
    return std::stoull(s, nullptr, 16);
}

uint32_t reg_value(const std::string &name) {
    return name[0] == 'A' ? regs.a[name[1] - '0'] : regs.d[name[1] - '0'];
}

Operand canon_ours(const std::string &op) {
    Operand o;
    std::smatch m;
    static const std::regex dreg(R"(^[DA][0-7]$)"), ind(R"(^-?\(A[0-7]\)\+?$)"), immd(R"(^#\$([0-9a-f]+)$)"),
        abs(R"(^\$([0-9a-f]{8})$)"), d16(R"(^\((A[0-7]),\$([0-9a-f]{4})\) == \$([0-9a-f]{8})$)"),
        pc16(R"(^\(PC,\$[0-9a-f]{4}\) == \$([0-9a-f]{8})$)"),
        brief(R"(^\((A[0-7]|PC), ([DA][0-7]\.[WL]\*[1248]), \$([0-9a-f]+)\) == \$([0-9a-f]{8})$)"),
        full(R"(^\((A[0-7], |PC, )?([DA][0-7]\.[WL]\*[1248])\+(-?[0-9]+)\)\+(-?[0-9]+) == \$([0-9a-f]{8})$)");
    if (std::regex_match(op, dreg) || std::regex_match(op, ind)) {
        o.shape = op;
    } else if (std::regex_match(op, m, immd)) {
        o.shape = "#";
        o.nums = {hex(m[1])};
        o.widths = {(int)m[1].length() * 4};
    } else if (std::regex_match(op, m, abs)) {
        o.shape = "ABS";
        o.nums = {hex(m[1])};
        o.widths = {32};
    } else if (std::regex_match(op, m, d16)) {
        o.shape = "(d," + m[1].str() + ")";
        o.nums = {hex(m[2])};
        o.widths = {16};
        o.has_ea = true;
        o.ea = (uint32_t)hex(m[3]);
    } else if (std::regex_match(op, m, pc16)) {
        o.shape = "(PC)";
        o.has_ea = true;
        o.ea = (uint32_t)hex(m[1]);
    } else if (std::regex_match(op, m, brief)) {
        o.shape = "IDX(" + m[1].str() + ")";
        o.index = m[2];
        // PC-relative: the listing prints the extension word's address plus the displacement, so only
        // the effective addresses compare.
        if (m[1] != "PC") {
            o.nums = {hex(m[3])};
            o.widths = {(int)m[3].length() * 4};
        }
        o.has_ea = true;
        o.ea = (uint32_t)hex(m[4]);
    } else if (std::regex_match(op, m, full)) {
        std::string base = m[1];
        if (base.size() > 2) base = base.substr(0, base.size() - 2);
        o.shape = "IDX(" + base + ")";
        o.index = m[2];
        if (base != "PC") {
            o.nums = {(uint64_t)std::stoll(m[3]), (uint64_t)std::stoll(m[4])};
            o.widths = {32, 32};
        }
        o.has_ea = true;
        o.ea = (uint32_t)hex(m[5]);
    } else {
        o.shape = "?" + op;
    }
    return o;
}

// The listing's operand; the effective addresses are computed from the registers and guest memory.
Operand canon_ref(const std::string &op) {
    Operand o;
    std::smatch m;
    static const std::regex reg(R"(^%([ad][0-7]|sp|fp)$)"), ind(R"(^%([ad][0-7]|sp|fp)@([+-]?)$)"),
        immd(R"(^#(-?[0-9]+)$)"), bare(R"(^(-?[0-9]+)$)"), abs(R"(^0x([0-9a-f]+)$)"),
        d16(R"(^%(a[0-7]|sp|fp)@\((-?[0-9]+)\)$)"), pc16(R"(^%pc@\(0x([0-9a-f]+)\)$)"),
        idx(R"(^(?:%(a[0-7]|sp|fp|pc|zpc))?@\((?:0x)?([0-9a-f]+)(?:,%([ad][0-7]|sp|fp):([wl])(?::([248]))?)?\)(?:@\((?:0x)?([0-9a-f]+)(?:,%([ad][0-7]|sp|fp):([wl])(?::([248]))?)?\))?$)");
    if (std::regex_match(op, m, reg)) {
        o.shape = reg_name(m[1]);
    } else if (std::regex_match(op, m, ind)) {
        const std::string r = reg_name(m[1]);
        o.shape = m[2] == "-" ? "-(" + r + ")" : "(" + r + ")" + m[2].str();
    } else if (std::regex_match(op, m, immd) || std::regex_match(op, m, bare)) {
        o.shape = "#";
        o.nums = {(uint64_t)std::stoll(m[1])};
    } else if (std::regex_match(op, m, abs)) {
        o.shape = "ABS";
        o.nums = {hex(m[1])};
    } else if (std::regex_match(op, m, d16)) {
        o.shape = "(d," + reg_name(m[1]) + ")";
        o.nums = {(uint64_t)std::stoll(m[2])};
        o.has_ea = true;
        o.ea = reg_value(reg_name(m[1])) + (uint32_t)std::stoll(m[2]);
    } else if (std::regex_match(op, m, pc16)) {
        o.shape = "(PC)";
        o.has_ea = true;
        o.ea = (uint32_t)hex(m[1]);
    } else if (std::regex_match(op, m, idx)) {
        const bool pc = m[1] == "pc" || m[1] == "zpc";
        const std::string base = m[1].matched && m[1] != "zpc" ? reg_name(m[1]) : "";
        o.shape = "IDX(" + base + ")";
        // The index stands in the first group (pre-indexed) or in the second (post-indexed).
        uint32_t index = 0;
        int at = 0;
        for (int g : {3, 7})
            if (m[g].matched) {
                const std::string r = reg_name(m[g]);
                const int scale = m[g + 2].matched ? std::stoi(m[g + 2]) : 1;
                o.index = r + "." + (m[g + 1] == "w" ? "W" : "L") + "*" + std::to_string(scale);
                const uint32_t v = reg_value(r);
                index = (m[g + 1] == "w" ? (uint32_t)(int16_t)v : v) * scale;
                at = g;
            }
        // A PC-relative displacement is printed with the PC already added.
        if (!pc) {
            o.nums = {hex(m[2])};
            if (m[6].matched) o.nums.push_back(hex(m[6]));
        }
        const uint32_t b = (base.empty() || pc ? 0 : reg_value(base)) + (uint32_t)hex(m[2]);
        o.has_ea = true;
        if (!m[6].matched)
            o.ea = b + index;
        else {
            const uint32_t pointer = do_get_mem_long(MEMBaseDiff + (uint32_t)(b + (at == 3 ? index : 0)));
            o.ea = pointer + (uint32_t)hex(m[6]) + (at == 7 ? index : 0);
        }
    } else {
        o.shape = op;
    }
    return o;
}

// Numbers compare on the bits our text shows; a missing number counts as 0.
bool same_operand(const Operand &ours, const Operand &ref, std::string &why) {
    if (ours.shape != ref.shape) {
        why = "shape " + ours.shape + " vs " + ref.shape;
        return false;
    }
    // A suppressed index is still named in our full-format text; the listing leaves it out.
    if (!ref.index.empty() && ours.index != ref.index) {
        why = "index " + ours.index + " vs " + ref.index;
        return false;
    }
    if (ours.has_ea && ref.has_ea && ours.ea != ref.ea) {
        char t[80];
        snprintf(t, sizeof t, "address %08x vs %08x", ours.ea, ref.ea);
        why = t;
        return false;
    }
    const size_t n = std::max(ours.nums.size(), ref.nums.size());
    for (size_t i = 0; i < n; i++) {
        const uint64_t a = i < ours.nums.size() ? ours.nums[i] : 0;
        const uint64_t b = i < ref.nums.size() ? ref.nums[i] : 0;
        const int w = i < ours.widths.size() ? ours.widths[i] : 32;
        const uint64_t mask = w >= 64 ? ~0ull : (1ull << w) - 1;
        if ((a ^ b) & mask) {
            char t[80];
            snprintf(t, sizeof t, "number %d: %llx vs %llx", (int)i, (unsigned long long)a,
                     (unsigned long long)b);
            why = t;
            return false;
        }
    }
    return true;
}

// MOVEM register list as the mask of the extension word (reversed for -(An)).
uint32_t movem_mask(const std::string &list, bool predecrement) {
    uint32_t mask = 0;
    auto num = [](const std::string &r) {
        const std::string n = reg_name(r.substr(1));
        return (n[0] == 'A' ? 8 : 0) + (n[1] - '0');
    };
    std::stringstream ss(list);
    std::string part;
    while (std::getline(ss, part, '/')) {
        const size_t dash = part.find('-');
        const int lo = num(part.substr(0, dash));
        const int hi = dash == std::string::npos ? lo : num(part.substr(dash + 1));
        for (int r = lo; r <= hi; r++)
            mask |= 1u << (predecrement ? 15 - r : r);
    }
    return mask;
}

const std::map<std::string, uint32_t> control_registers = {
    {"%sfc", 0x000},  {"%dfc", 0x001},   {"%cacr", 0x002}, {"%tc", 0x003},
    {"%itt0", 0x004}, {"%itt1", 0x005},  {"%dtt0", 0x006}, {"%dtt1", 0x007},
    {"%usp", 0x800},  {"%vbr", 0x801},   {"%caar", 0x802}, {"%msp", 0x803},
    {"%isp", 0x804},  {"%mmusr", 0x805}, {"%urp", 0x806},  {"%srp", 0x807}};
const std::map<std::string, uint32_t> cache_codes = {{"nc", 0}, {"dc", 1}, {"ic", 2}, {"bc", 3}};

uint32_t general_register(const std::string &mit) {
    const std::string n = reg_name(mit.substr(1));
    return (n[0] == 'A' ? 8 : 0) + (n[1] - '0');
}

class DisasmTest : public CpuTest {};

// Every instruction of the corpus: the same length as in the listing, and the same operands once both
// spellings are brought to one form. Where our text deliberately differs (the extension word shown raw
// as an immediate, operands that the decode table does not read), only what both show is compared.
TEST_F(DisasmTest, CorpusMatchesTheCrossToolchainListing) {
    const GuestImage img = load_image("disasm_corpus");
    const std::vector<RefLine> ref = read_listing();
    ASSERT_GT(ref.size(), 300u);
    const uint32_t end = img.base + (uint32_t)img.bytes.size();
    // Registers that make every index and base count: a negative low word in D1 and A1 tells the
    // sign-extended word index from the long one.
    for (int n = 0; n < 8; n++)
        regs.d[n] = 0x100 * n + 0x10;
    regs.d[1] = 0x0001FFFE;
    for (int n = 0; n < 7; n++)
        regs.a[n] = 0x20000 + 0x1000 * n;
    regs.a[1] = 0x0003FFF0;
    // Where the memory-indirect modes find their pointers: bytes that make every long differ.
    uint32_t seed = 1;
    for (uint32_t a = 0x20000; a < 0x80000; a++) {
        seed = seed * 1103515245 + 12345;
        poke_b(a, (uint8_t)(seed >> 16));
    }
    int compared = 0;
    for (size_t i = 0; i < ref.size(); i++) {
        const RefLine &r = ref[i];
        if (r.mnemonic.empty()) continue;
        const uint32_t ref_next = i + 1 < ref.size() ? ref[i + 1].addr : end;
        uint32_t next = 0;
        const std::string text = disasm_text(r.addr, 1, &next);
        SCOPED_TRACE(text);
        const OurLine o = parse_ours(text);
        const instr &dp = table68k[peek_w(r.addr)];
        const int mn = dp.mnemonic;
        compared++;

        // Lengths. By design the decode table does not read: the displacement of FDBcc, the adjustment
        // word of PACK/UNPK, the second register word of MOVE16 (Ax)+,(Ay)+, the operand of FTRAPcc (the
        // listing mis-sizes FTRAPcc too), and an FPU immediate of another format than long or single
        // (read as a long).
        const std::string rm = r.mnemonic;
        const bool fpu_imm = mn == i_FPP && !r.operands.empty() && r.operands[0][0] == '#';
        const char fmt = rm.back();
        if (mn == i_FDBcc || mn == i_PACK || mn == i_UNPK ||
            (mn == i_MOVE16 && dp.src_mode == Aipi && dp.has_dst && dp.dst_mode == Aipi))
            EXPECT_EQ(next - r.addr, ref_next - r.addr - 2);
        else if (mn == i_FTRAPcc || (fpu_imm && fmt != 'l' && fmt != 's'))
            ;
        else
            EXPECT_EQ(next - r.addr, ref_next - r.addr) << "length at " << std::hex << r.addr;

        // Operands.
        std::vector<Operand> ours, theirs;
        for (const auto &op : o.operands)
            ours.push_back(canon_ours(op));
        for (const auto &op : r.operands)
            theirs.push_back(canon_ref(op));
        auto expect_same = [&](size_t oi, size_t ri) {
            ASSERT_LT(oi, ours.size());
            ASSERT_LT(ri, theirs.size());
            std::string why;
            EXPECT_TRUE(same_operand(ours[oi], theirs[ri], why))
                << why << " in " << rm << " " << r.operands[ri];
        };
        auto expect_number = [&](size_t oi, uint32_t v) {
            ASSERT_LT(oi, ours.size());
            ASSERT_EQ(ours[oi].shape, "#");
            EXPECT_EQ((uint32_t)ours[oi].nums[0], v);
        };
        auto ext_word = [&]() { return (uint32_t)ours.at(0).nums.at(0); };
        switch (mn) {
        case i_Bcc:
        case i_BSR:
        case i_FBcc:
            ASSERT_TRUE(o.has_target);
            EXPECT_EQ(o.target, (uint32_t)hex(r.operands.back().substr(2)));
            break;
        case i_DBcc:
            expect_same(0, 0);
            ASSERT_TRUE(o.has_target);
            EXPECT_EQ(o.target, (uint32_t)hex(r.operands.back().substr(2)));
            break;
        case i_FDBcc:
            expect_same(1, 0);
            break;
        case i_MVMLE:
            expect_number(0, movem_mask(r.operands[0], dp.dst_mode == Apdi));
            expect_same(1, 1);
            break;
        case i_MVMEL:
            expect_number(0, movem_mask(r.operands[1], false));
            expect_same(1, 0);
            break;
        case i_MOVEC2:
            expect_number(0, general_register(r.operands[1]) << 12 | control_registers.at(r.operands[0]));
            break;
        case i_MOVE2C:
            expect_number(0, general_register(r.operands[0]) << 12 | control_registers.at(r.operands[1]));
            break;
        // The extension word is shown raw; the effective address after it must be the listing's.
        case i_MULL:
        case i_DIVL:
        case i_CHK2:
        case i_BFTST:
        case i_BFEXTU:
        case i_BFCHG:
        case i_BFEXTS:
        case i_BFCLR:
        case i_BFFFO:
        case i_BFSET:
            expect_same(1, 0);
            break;
        case i_BFINS:
            expect_same(1, 1);
            break;
        case i_CAS:
            expect_same(1, 2);
            break;
        case i_MOVES:
            expect_same(1, (ext_word() & 0x800) ? 1 : 0);
            break;
        case i_FScc:
            expect_same(1, 0);
            break;
        case i_CINVL:
        case i_CINVP:
        case i_CPUSHL:
        case i_CPUSHP:
            expect_number(0, cache_codes.at(r.operands[0]));
            // "%a0@" in the listing, the bare register in the decode table.
            EXPECT_EQ("(" + ours.at(1).shape + ")", theirs.at(1).shape);
            break;
        case i_CINVA:
        case i_CPUSHA:
            expect_number(0, cache_codes.at(r.operands[0]));
            break;
        case i_PACK:
        case i_UNPK:
            expect_same(0, 0);
            expect_same(1, 1);
            break;
        case i_MOVE16:
            expect_same(0, 0);
            if (!(dp.src_mode == Aipi && dp.dst_mode == Aipi)) expect_same(1, 1);
            break;
        case i_FPP:
        case i_CAS2:
        case i_MMUOP:
        case i_FTRAPcc:
            break;
        default: {
            // The status register, CCR and USP are part of the mnemonic in the decode table.
            std::vector<Operand> t;
            for (const auto &x : theirs)
                if (x.shape != "%sr" && x.shape != "%ccr" && x.shape != "%usp") t.push_back(x);
            theirs = t;
            // The CCR forms carry their byte in a word, which the listing shows sign-extended.
            if ((mn == i_ORSR || mn == i_ANDSR || mn == i_EORSR) && dp.size == sz_byte)
                ours.at(0).widths = {8};
            ASSERT_EQ(ours.size(), theirs.size()) << rm;
            for (size_t k = 0; k < ours.size(); k++) {
                std::string why;
                EXPECT_TRUE(same_operand(ours[k], theirs[k], why)) << why << " in " << rm;
            }
        }
        }
    }
    EXPECT_GT(compared, 300);
}

// The corpus holds an instruction of each of the decode table's pattern rows.
TEST_F(DisasmTest, CorpusCoversEveryPatternRow) {
    const std::vector<RefLine> ref = read_listing();
    load_image("disasm_corpus");
    auto field = [](const char *bits, char letter, uint32_t op) {
        uint32_t v = 0;
        for (int i = 0; i < 16; i++)
            if (bits[i] == letter) v = v << 1 | ((op >> (15 - i)) & 1);
        return v;
    };
    static const char *const modes[] = {"Dreg", "Areg", "Aind", "Aipi", "Apdi", "Ad16",
                                        "Ad8r", "absw", "absl", "PC16", "PC8r", "Immd"};
    for (int n = 0; n < n_defs68k; n++) {
        const instr_row &row = defs68k_rows[n];
        const instr_def &d = defs68k[n];
        bool covered = false;
        for (const RefLine &r : ref) {
            const uint32_t op = peek_w(r.addr);
            if ((op & d.fixed_mask) != d.fixed_bits) continue;
            // The row's mnemonic, with its direction letter resolved, must be the opcode's.
            std::string name;
            for (const char *p = row.pattern; *p && *p != ' ' && *p != '.'; p++)
                name += *p == 'f' ? (field(row.bits, 'f', op) ? 'L' : 'R') : *p;
            const instr &dp = table68k[op];
            const char *have = "";
            for (int i = 0; lookuptab[i].name[0]; i++)
                if (lookuptab[i].mnemo == dp.mnemonic) have = lookuptab[i].name;
            if (name != have) continue;
            // Rows that differ only in the mode list of one operand: the opcode's mode must be listed.
            const char *br = strchr(row.pattern, '[');
            if (br) {
                const char letter = br[-1];
                const uint32_t mbits = field(row.bits, letter, op);
                const uint32_t rbits = field(row.bits, (char)toupper(letter), op);
                const int mode = mbits < 7 ? (int)mbits : 7 + (int)rbits;
                if (mode > 11) continue;
                const bool negate = br[1] == '!';
                bool listed = false;
                for (const char *p = br + (negate ? 2 : 1); *p && *p != ']'; p++)
                    if ((p == br + 1 || p[-1] == '[' || p[-1] == ',' || p[-1] == '!') &&
                        strncmp(p, modes[mode], 4) == 0)
                        listed = true;
                if (listed == negate) continue;
            }
            covered = true;
            break;
        }
        EXPECT_TRUE(covered) << "row " << n << ": " << row.bits << " " << row.pattern;
    }
}

// ---- fixed texts ----

class DisasmText : public CpuTest {
  protected:
    // One line at CODE holding `words`, without the address and the five words.
    std::string line(const std::vector<uint16_t> &words) {
        load_words(CODE, words);
        const std::string t = disasm_text(CODE, 1);
        return t.substr(35, t.size() - 36);
    }
};

TEST_F(DisasmText, EdgeCases) {
    struct Case {
        std::vector<uint16_t> words;
        uint32_t ccr; // Z is 0x4
        const char *text;
    } cases[] = {
        {{0x70FF}, 0, "MOVE.L #$ffffffff,D0"},
        {{0x4A78, 0x8000}, 0, "TST.W $ffff8000"},
        {{0x0000, 0x0080}, 0, "OR.B #$80,D0"},
        {{0x1030, 0x1080}, 0, "MOVE.B (A0, D1.W*1, $ffffff80) == $ffffff80,D0"},
        {{0x1030, 0x1012}, 0, "MOVE.B (A0, D1.W*1, $12) == $00000012,D0"},
        {{0x6702}, 0x4, "BEQ.B #$00000002 == 00001004 (TRUE)"},
        {{0x6702}, 0, "BEQ.B #$00000002 == 00001004 (FALSE)"},
        {{0x60FE}, 0, "BT .B #$fffffffe == 00001000 (TRUE)"},
        {{0x6100, 0x0010}, 0, "BSR.W #$0010 == 00001012"},
        {{0x51C8, 0xFFFE}, 0, "DBF .W D0,#$fffe == 00001000 (FALSE)"},
        {{0xA000}, 0, "ILLEGAL.L "},
        {{0xAFFF}, 0, "ILLEGAL.L "},
        {{0x4E71}, 0, "NOP.L "},
        {{0x2028, 0xFFF0}, 0, "MOVE.L (A0,$fff0) == $fffffff0,D0"},
        {{0x203A, 0x0010}, 0, "MOVE.L (PC,$0010) == $00001012,D0"},
        {{0x2030, 0x0162, 0x0010, 0x0004}, 0, "MOVE.L (A0, D0.W*1+16)+4 == $00007014,D0"},
        {{0x5088}, 0, "ADDA.L #$00000008,A0"},
        {{0x4E4F}, 0, "TRAP.L #$0000000f"},
        {{0x71FF}, 0, "EMULOP.L #$ffffffff"},
        {{0x4E7A, 0x0801}, 0, "MOVEC2.L #$0801"},
    };
    for (const Case &c : cases) {
        SetUp();
        regflags.cznv = (c.ccr & 4) ? (uint64_t)FLAGVAL_Z : 0;
        EXPECT_EQ(line(c.words), c.text);
    }
}

// The operand's own value for the immediate modes 12 to 15, and the byte immediate as two digits.
TEST_F(DisasmText, ShowEAReturnsTheImmediateOfModes12To15) {
    load_words(CODE, {0x0080, 0xFFFE, 0x8000, 0x0001});
    char buf[80] = "";
    m68kpc_offset = 0;
    EXPECT_EQ(ShowEA(0, imm0, sz_byte, buf), -128);
    EXPECT_EQ(ShowEA(0, imm1, sz_word, buf), -2);
    EXPECT_EQ(ShowEA(0, imm2, sz_long, buf), (int32_t)0x80000001);
    EXPECT_EQ(ShowEA(0x80, immi, sz_long, buf), -128);
    EXPECT_EQ(ShowEA(0, imm, 3, buf), 0);
    EXPECT_STREQ(buf, "#$80#$fffe#$80000001#$ffffff80");
    EXPECT_EQ(m68kpc_offset, 8);
}

TEST_F(DisasmText, AddressBelowThePcAndTheNextAddress) {
    load_words(0x800, {0x4E71, 0x203C, 0x1234, 0x5678});
    uint32_t next = 0;
    EXPECT_EQ(disasm_text(0x802, 1, &next), "00000802: 203c 1234 5678 0000 0000 MOVE.L #$12345678,D0\n");
    EXPECT_EQ(next, 0x808u);
    // Count 0 prints nothing and only moves to the next instruction.
    EXPECT_EQ(disasm_text(0x800, 0, &next), "");
    EXPECT_EQ(next, 0x802u);
}

// FastRAM ends at 0x2000000 in the test machine; nothing is mapped above it.
TEST_F(DisasmText, UnmappedAddresses) {
    uint32_t next = 0;
    const std::string t = disasm_text(0x2000000, 3, &next);
    const std::string one = "02000000: ???? ???? ???? ???? ????  unknown address\n";
    EXPECT_EQ(t, one + one + one);
    EXPECT_EQ(next, 0x2000000u);
    EXPECT_EQ(disasm_text(0x2000000, 0, &next), "");
    EXPECT_EQ(next, 0x2000000u);
}

// An instruction that ends just before the unmapped page: the words that can be read are shown, the rest
// marked, and the instruction and the next address are still right.
TEST_F(DisasmText, LookAheadStopsAtTheEndOfMemory) {
    poke_w(0x1FFFFFA, 0x203C);
    poke_l(0x1FFFFFC, 0x12345678);
    uint32_t next = 0;
    EXPECT_EQ(disasm_text(0x1FFFFFA, 1, &next), "01fffffa: 203c 1234 5678 ???? ???? MOVE.L #$12345678,D0\n");
    EXPECT_EQ(next, 0x2000000u);
    next = 0;
    disasm_text(0x1FFFFFA, 0, &next);
    EXPECT_EQ(next, 0x2000000u);
    // An operand that runs into the unmapped page ends its line; the next line starts where it stopped.
    poke_w(0x1FFFFFE, 0x203C);
    EXPECT_EQ(disasm_text(0x1FFFFFE, 1, &next),
              "01fffffe: 203c ???? ???? ???? ???? MOVE.L  unknown address\n");
    EXPECT_EQ(next, 0x2000000u);
}

std::string captured_stdout(const std::function<void()> &fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

TEST_F(DisasmText, StdoutFormsAndTheRegisterDump) {
    load_words(CODE, {0x7001, 0x4E71});
    regs.d[0] = 0x11;
    regs.a[1] = 0x22;
    regflags.cznv = FLAGVAL_N | FLAGVAL_C;
    uint32_t next = 0;
    EXPECT_EQ(captured_stdout([&] { m68k_disasm(CODE, &next, 2); }),
              "00001000: 7001 4e71 0000 0000 0000 MOVE.L #$00000001,D0\n"
              "00001002: 4e71 0000 0000 0000 0000 NOP.L \n");
    EXPECT_EQ(next, 0x1004u);
    EXPECT_EQ(captured_stdout([&] { m68k_disasm(CODE, nullptr, 0); }), "");
    // m68k_disasm lets a fault of the instruction itself reach its caller.
    testing::internal::CaptureStdout();
    EXPECT_THROW(m68k_disasm(0x2000000, nullptr, 1), m68k_exception);
    testing::internal::GetCapturedStdout();

    regs.a[7] = 0x7000;
    const std::string dump = captured_stdout([&] { m68k_dumpstate(&next); });
    EXPECT_EQ(regs.isp, 0x7000u);
    EXPECT_NE(dump.find("D0: 00000011 D1: 00000000 D2: 00000000 D3: 00000000 \n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("A0: 00000000 A1: 00000022 "), std::string::npos);
    EXPECT_NE(dump.find("USP=00000000 ISP=00007000 MSP=00000000 VBR=00000000\n"), std::string::npos);
    EXPECT_NE(dump.find("T=00 S=1 M=0 X=0 N=1 Z=0 V=0 C=1 IMASK=7 TCE=0 TCP=0\n"), std::string::npos);
    EXPECT_NE(dump.find("CACR=00000000 CAAR=00000000  URP=00000000  SRP=00000000\n"), std::string::npos);
    EXPECT_NE(dump.find("FP0: "), std::string::npos);
    EXPECT_NE(dump.find("00001000: 7001 4e71 0000 0000 0000 MOVE.L #$00000001,D0\nnext PC: 00001002\n"),
              std::string::npos);
}

} // namespace
