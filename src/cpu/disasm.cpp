// The 68k disassembler: instruction text from the decode records, with the extension words read through
// the CPU's own translation, and the register dump.
#include "cpu/disasm.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "cpu/fpu.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/readcpu.h"

// Distance in bytes from regs.pc to the disassembly position. The readers below advance this and
// leave regs.pc alone; the disassembly entry points set it anew, while ShowEA goes on from
// wherever it stands.
int64_t m68kpc_offset;

// Indexed by the condition number 0 to 15. Each name is two characters wide, padded if need be, so
// putting it in place of "cc" keeps the columns aligned.
static const char *const ccnames[] = {"T ", "F ", "HI", "LS", "CC", "CS", "NE", "EQ",
                                      "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};

static uint32_t cur_addr() {
    return (uint32_t)(regs.pc + m68kpc_offset);
}
static uint32_t next_iword() {
    // The read comes before the advance, so a fault leaves the position on the word that could not
    // be read. next_ilong keeps the same order.
    const uint32_t v = mmu_get_iword(cur_addr());
    m68kpc_offset += 2;
    return v;
}
static uint32_t next_ilong() {
    const uint32_t v = mmu_get_ilong(cur_addr());
    m68kpc_offset += 4;
    return v;
}

// Appends to the buffer, or prints when there is none.
static void emit(char *buf, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void emit(char *buf, const char *fmt, ...) {
    char tmp[160];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(tmp, sizeof tmp, fmt, ap);
    va_end(ap);
    if (buf) {
        // The line buffer holds 80 bytes.
        const size_t used = strlen(buf);
        // At most 79 characters and the closing zero fit: with 75 used, 4 more are taken and the
        // rest is cut. The test on used keeps the unsigned subtraction from wrapping.
        const size_t n = std::min(strlen(tmp), used < 79 ? 79 - used : 0);
        memcpy(buf + used, tmp, n);
        buf[used + n] = 0;
    } else {
        fputs(tmp, stdout);
    }
}

// Indexed operand, brief or full format, with base (An or the extension word's address).
static void show_indexed(int reg, bool pc_based, uint32_t base, char *buf) {
    // Bit 15 picks A or D, bits 14-12 the register, bit 11 long or word, bits 10-9 the scale and
    // bit 8 the full format. $1A04 is therefore D1.L*2 in brief format with displacement 4.
    const uint32_t dp = next_iword();
    const int r = (dp >> 12) & 7;
    const char kind = (dp & 0x8000) ? 'A' : 'D';
    const char isize = (dp & 0x800) ? 'L' : 'W';
    const int scale = 1 << ((dp >> 9) & 3);
    int32_t index = (int32_t)((dp & 0x8000) ? regs.a[r] : regs.d[r]);
    // A word index is sign-extended before scaling: a low half of $FFFF with scale 4 contributes
    // -4.
    if (!(dp & 0x800)) index = (int16_t)index;
    index *= scale;
    if (!(dp & 0x100)) {
        // Signed for the address, but printed as unsigned: $FE moves the address back by 2 and
        // shows as $fffffffe.
        const int32_t disp = (int8_t)(dp & 0xFF);
        const uint32_t addr = base + disp + index;
        if (pc_based)
            emit(buf, "(PC, %c%d.%c*%d, $%02x) == $%08lx", kind, r, isize, scale, (unsigned)disp,
                 (unsigned long)addr);
        else
            emit(buf, "(A%d, %c%d.%c*%d, $%02x) == $%08lx", reg, kind, r, isize, scale, (unsigned)disp,
                 (unsigned long)addr);
        return;
    }
    char name[10] = "";
    // In the full format bit 7 removes the base and bit 6 the index. The index register is still
    // named in the text; only its share of the address becomes zero.
    if (dp & 0x80)
        base = 0;
    else if (pc_based)
        snprintf(name, sizeof name, "PC, ");
    else
        snprintf(name, sizeof name, "A%d, ", reg);
    if (dp & 0x40) index = 0;
    long bdisp = 0, odisp = 0;
    // The base displacement precedes the outer one in the instruction, so it must be fetched
    // first. In both fields 2 means a sign-extended word and 3 a long.
    if ((dp & 0x30) == 0x20) bdisp = (int16_t)next_iword();
    if ((dp & 0x30) == 0x30) bdisp = (int32_t)next_ilong();
    if ((dp & 3) == 2) odisp = (int16_t)next_iword();
    if ((dp & 3) == 3) odisp = (int32_t)next_ilong();
    uint32_t addr = base + (uint32_t)bdisp;
    // Bit 2 decides whether the index is added before or after the pointer is fetched. With base
    // $1000, displacement $10 and index 8, the pointer is read at $1018 when the bit is clear;
    // when it is set, the pointer is read at $1010 and 8 is added to its value.
    if (!(dp & 4)) addr += index;
    if (dp & 3) {
        // This reads guest memory at an address made from current registers, so it can fault even
        // when the instruction's own words are readable.
        addr = mmu_get_long(addr);
        addr += (uint32_t)odisp;
        if (dp & 4) addr += index;
    }
    emit(buf, "(%s%c%d.%c*%d+%ld)+%ld == $%08lx", name, kind, r, isize, scale, bdisp, odisp,
         (unsigned long)addr);
}

// The addresses shown come from the registers as they are now, so they hold for an instruction
// about to run, not for one further down a listing. Each mode must consume exactly its own
// extension words, or the following operand and line are decoded from the wrong place.
int32_t ShowEA(int reg, int mode, int size, char *buf) {
    int32_t result = 0;
    switch (mode) {
    case Dreg:
        emit(buf, "D%d", reg);
        break;
    case Areg:
        emit(buf, "A%d", reg);
        break;
    case Aind:
        emit(buf, "(A%d)", reg);
        break;
    case Aipi:
        emit(buf, "(A%d)+", reg);
        break;
    case Apdi:
        emit(buf, "-(A%d)", reg);
        break;
    case Ad16: {
        const uint32_t disp = next_iword();
        emit(buf, "(A%d,$%04x) == $%08lx", reg, disp, (unsigned long)(regs.a[reg] + (int16_t)disp));
        break;
    }
    case Ad8r:
        show_indexed(reg, false, regs.a[reg], buf);
        break;
    case absw:
        // A short absolute address is sign-extended: $8000 shows as $ffff8000.
        emit(buf, "$%08lx", (unsigned long)(uint32_t)(int16_t)next_iword());
        break;
    case absl:
        emit(buf, "$%08lx", (unsigned long)next_ilong());
        break;
    case PC16: {
        // The base is the address of the extension word itself, so it is taken before next_iword
        // moves on. Displacement $0010 stored at $1002 gives $1012.
        const uint32_t at = cur_addr();
        const uint32_t disp = next_iword();
        emit(buf, "(PC,$%04x) == $%08lx", disp, (unsigned long)(at + (int16_t)disp));
        break;
    }
    case PC8r:
        show_indexed(reg, true, cur_addr(), buf);
        break;
    case imm:
        // A byte immediate still takes up a whole word; only its low half is shown.
        if (size == sz_byte)
            emit(buf, "#$%02x", next_iword() & 0xFF);
        else if (size == sz_word)
            emit(buf, "#$%04x", next_iword());
        else if (size == sz_long)
            emit(buf, "#$%08lx", (unsigned long)next_ilong());
        break;
    case imm0: {
        const uint32_t v = next_iword() & 0xFF;
        emit(buf, "#$%02x", v);
        result = (int8_t)v;
        break;
    }
    case imm1: {
        const uint32_t v = next_iword();
        emit(buf, "#$%04x", v);
        result = (int16_t)v;
        break;
    }
    case imm2: {
        const uint32_t v = next_ilong();
        emit(buf, "#$%08lx", (unsigned long)v);
        result = (int32_t)v;
        break;
    }
    case immi:
        // The value was part of the opcode and arrives in reg, so no word is fetched. $FE becomes
        // -2.
        result = (int8_t)(reg & 0xFF);
        emit(buf, "#$%08lx", (unsigned long)(uint32_t)result);
        break;
    default:
        break;
    }
    return result;
}

static const char *mnemonic_name(int mn) {
    // An entry with an empty name ends the table; a mnemonic not found gives an empty string.
    for (int i = 0; lookuptab[i].name[0]; i++)
        if (lookuptab[i].mnemo == mn) return lookuptab[i].name;
    return "";
}

// Decodes one instruction at the disassembly position; `out` receives each piece of text as it is made.
// Faults propagate. `target` carries over between lines when the instruction has no operand.
template <typename Out> static void disasm_one(Out out, char *buf, uint32_t &target) {
    const uint32_t opcode = next_iword();
    // An opcode that would run the illegal handler is shown through the record of $4AFC, the
    // ILLEGAL instruction, whatever its own record says.
    const uint32_t op = cpufunctbl[opcode] == op_illg_1 ? 0x4AFC : opcode;
    const instr &dp = table68k[op];
    std::string name = mnemonic_name(dp.mnemonic);
    const size_t cc = name.find("cc");
    if (cc != std::string::npos) name.replace(cc, 2, ccnames[dp.cond]);
    static const char *const sizes[] = {".B ", ".W ", ".L ", "   "};
    out((name + sizes[dp.size]).c_str());
    if (dp.has_src) {
        // Taken before ShowEA fetches anything, because branch displacements count from the word
        // after the opcode. A branch at $1000 with a word displacement of $0010 has at = $1002 and
        // target $1012.
        const uint32_t at = cur_addr();
        target = at + ShowEA(dp.src_reg, dp.src_mode, dp.size, buf);
        // A null piece means "the operand is complete in buf". The file version then writes and
        // clears buf; with no buf, emit has already printed the text and the call does nothing.
        out(nullptr);
    }
    if (dp.has_src && dp.has_dst) out(",");
    if (dp.has_dst) {
        const uint32_t at = cur_addr();
        // With two operands the destination's value replaces the source's, as a
        // decrement-and-branch instruction needs, whose displacement comes second.
        target = at + ShowEA(dp.dst_reg, dp.dst_mode, dp.size, buf);
        out(nullptr);
    }
    char tail[40] = "";
    if (cc != std::string::npos)
        snprintf(tail, sizeof tail, " == %08lx (%s)", (unsigned long)target,
                 cctrue(dp.cond) ? "TRUE" : "FALSE");
    else if ((op & 0xFF00) == 0x6100)
        snprintf(tail, sizeof tail, " == %08lx", (unsigned long)target);
    out(tail);
}

// The five words shown after the address, whatever the instruction's length. A word that cannot be read
// (the instruction ends just before an unmapped page) is marked, and the instruction is still decoded.
static void print_lookahead(FILE *f, uint32_t start) {
    for (int i = 0; i < 5; i++) {
        try {
            // The read happens while the arguments are evaluated, so a fault leaves nothing half
            // printed before the question marks.
            fprintf(f, "%04x ", mmu_get_iword(start + 2 * i));
        } catch (m68k_exception &) {
            fputs("???? ", f);
        }
    }
}

void m68k_disasm(uint32_t addr, uint32_t *nextpc, int cnt) {
    // The difference is taken modulo 2^32 and cur_addr cuts the sum back to 32 bits, so addresses
    // below regs.pc work too: $1000 with pc at $2000 gives -$1000.
    m68kpc_offset = (int32_t)(addr - regs.pc);
    uint32_t target = 0;
    for (; cnt > 0; cnt--) {
        printf("%08lx: ", (unsigned long)cur_addr());
        print_lookahead(stdout, cur_addr());
        disasm_one(
            [](const char *s) {
                if (s) fputs(s, stdout);
            },
            nullptr, target);
        printf("\n");
    }
    if (nextpc) *nextpc = cur_addr();
}

void newm68k_disasm(FILE *f, uint32_t addr, uint32_t *nextpc, unsigned int cnt) {
    m68kpc_offset = (int32_t)(addr - regs.pc);
    char buf[80];
    uint32_t target = 0;
    if (cnt == 0) {
        // Only the next address: the look-ahead is read and dropped (its faults do not matter), then the
        // instruction is decoded into the buffer; a fault in the instruction itself stops there.
        buf[0] = 0;
        for (int i = 0; i < 5; i++) {
            try {
                mmu_get_iword(cur_addr() + 2 * i);
            } catch (m68k_exception &) {
            }
        }
        try {
            disasm_one([&](const char *) { buf[0] = 0; }, buf, target);
        } catch (m68k_exception &) {
        }
    }
    for (unsigned int n = 0; n < cnt; n++) {
        buf[0] = 0;
        fprintf(f, "%08lx: ", (unsigned long)cur_addr());
        print_lookahead(f, cur_addr());
        try {
            // Operand text passes through buf so that it reaches f instead of standard output.
            // After a fault the position stays on the failing word, and the next line or *nextpc
            // starts there.
            disasm_one(
                [&](const char *s) {
                    if (s)
                        fputs(s, f);
                    else {
                        fputs(buf, f);
                        buf[0] = 0;
                    }
                },
                buf, target);
            fputc('\n', f);
        } catch (m68k_exception &) {
            fputs(" unknown address\n", f);
        }
    }
    if (nextpc) *nextpc = cur_addr();
}

void m68k_dumpstate(uint32_t *nextpc) {
    for (int i = 0; i < 8; i++) {
        printf("D%d: %08lx ", i, (unsigned long)regs.d[i]);
        if ((i & 3) == 3) printf("\n");
    }
    for (int i = 0; i < 8; i++) {
        printf("A%d: %08lx ", i, (unsigned long)regs.a[i]);
        if ((i & 3) == 3) printf("\n");
    }
    // a[7] is the live stack pointer and the stored copy of the active one may be out of date, so
    // it is brought up to date before printing: USP in user mode, MSP with S and M set, ISP with S
    // alone.
    if (!regs.s)
        regs.usp = regs.a[7];
    else if (regs.m)
        regs.msp = regs.a[7];
    else
        regs.isp = regs.a[7];
    printf("USP=%08lx ISP=%08lx MSP=%08lx VBR=%08lx\n", (unsigned long)regs.usp, (unsigned long)regs.isp,
           (unsigned long)regs.msp, (unsigned long)regs.vbr);
    printf("T=%d%d S=%d M=%d X=%d N=%d Z=%d V=%d C=%d IMASK=%d TCE=%d TCP=%d\n", regs.t1, regs.t0, regs.s,
           regs.m, (int)GET_XFLG(), (int)GET_NFLG(), (int)GET_ZFLG(), (int)GET_VFLG(), (int)GET_CFLG(),
           (int)regs.intmask, (int)regs.tce, (int)regs.tcp);
    printf("CACR=%08lx CAAR=%08lx  URP=%08lx  SRP=%08lx\n", (unsigned long)regs.cacr,
           (unsigned long)regs.caar, (unsigned long)regs.urp, (unsigned long)regs.srp);
    printf("DTT0=%08lx DTT1=%08lx ITT0=%08lx ITT1=%08lx\n", (unsigned long)regs.dtt0,
           (unsigned long)regs.dtt1, (unsigned long)regs.itt0, (unsigned long)regs.itt1);
    for (int i = 0; i < 8; i++) {
        printf("FP%d: %g ", i, (double)(long double)fpu.registers[i]);
        if ((i & 3) == 3) printf("\n");
    }
    uint32_t next;
    // Faults pass through m68k_disasm, so with an unreadable pc the registers are already printed
    // but the caller's *nextpc stays unset.
    m68k_disasm(regs.pc, &next, 1);
    if (nextpc) {
        *nextpc = next;
        printf("next PC: %08lx\n", (unsigned long)next);
    }
}
