// The terminal debugger: activation, the step hook, the line mode, the single-key mode and the memory
// browser on the controlling terminal (commands from standard input, output to standard error), the
// register display and setting, and the commands on guest memory and host files.
#include "core/debugger.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/hardware.h"
#include "core/main.h"
#include "core/ndebug.h"
#include "cpu/disasm.h"
#include "cpu/fpu.h"
#include "cpu/memory.h"
#include "cpu/mmu.h"
#include "cpu/newcpu.h"
#include "hardware/input.h"

// Stops the emulated 68k CPU and lets the user inspect and change it from the terminal. The CPU's
// step hook enters through debug() and reaches ndebug::run(), which either sets the break flag
// again and returns, because a pending condition is not yet met, or loops in the mode chosen by tp
// until that mode returns false. Commands leave their run conditions in static members (skipaddr,
// value_addr, the breakpoint table) that the next hook call tests. Memory commands go through
// phys_read and phys_write, which throw m68k_exception when access is refused, so their callers
// catch it and print a message.
int debugging = 0;
// Cleared by run() on a stop and set by leave_running() when a command runs on to a condition; the
// i command toggles it by hand.
int irqindebug = 0;
int ignore_irq = 0;
// dumpmem clears this before its first line and ends early when it finds it set after a line.
int broken_in = 0;
// Guards activate_debugger() against repeated activation; deactivate_debugger() clears it together
// with debugging.
static bool debugger_active = false;

int32_t ndebug::tp = 0;
bool ndebug::do_skip = false;
uint32_t ndebug::skipaddr = 0;
bool ndebug::do_skip_value = false;
// Size and kind of the memory watch in one number: 0, 1 and 2 wait for a byte, word or long equal
// to value, and 3, 4 and 5 wait for one that differs from it. The remainder by 3 is the size code
// for read_sized.
int32_t ndebug::value_test = 0;
uint32_t ndebug::value_addr = 0;
uint32_t ndebug::value = 0;
bool ndebug::breakpoint[MAX_BREAKPOINTS];
uint32_t ndebug::breakpoint_address[MAX_BREAKPOINTS];
// The number of true entries in breakpoint[]. run() takes zero to mean that there is nothing to
// look for, so whoever changes an entry must change this count as well.
int32_t ndebug::do_breakpoints = 0;
// 79 spaces and the terminator. An empty first line repeats this text, which holds no command, so
// nothing happens.
char ndebug::old_debug_cmd[80] =
    "                                                                               ";
struct termios ndebug::savetty;
bool ndebug::issavettyvalid = false;

// The array has HELP_LINES entries and showHelp prints that many, so the constant must follow the
// number of strings: with fewer strings the rest would be null pointers handed to fputs.
const char *const ndebug::strhelp[HELP_LINES] = {
    "Help:\n",
    " h, ?                 show this help\n",
    " Q                    quit Velkor\n",
    " R                    reset CPU\n",
    " A <number> <value>   set Ax\n",
    " D <number> <value>   set Dx\n",
    " P <number> <value>   set USP(0), ISP(1), MSP(2), VBR(3), IMASK(4), PC(5)\n",
    " S <number> <value>   set TC(0), SRP(1), URP(2), DTT0(3), DTT1(4),\n",
    "                      ITT0(5), ITT1(6), CACR(7), CAAR(8)\n",
    " i                    enable/disable IRQ\n",
    " I                    enable/disable IRQ debugging\n",
    " g <address>          start execution at the current address or <address>\n",
    " t <address>          step one instruction at current addres or <address>\n",
    " z                    step through one instruction - useful for JSR, DBRA etc\n",
    " f <address>          step forward until PC=<address>\n",
    " m <address> <lines>  memory dump starting at <address>\n",
    " d <address> <lines>  disassembly starting at <address>\n",
    " E                    dump contents of interrupt registers\n",
    " e                    dump contents of trap vectors\n",
    " b <lines>            dump contents of stack's top\n",
    " T <address>          translate log2phys address\n",
    " s <file> <addr> <n>  save a block of Velkor memory\n",
    " l <file> <addr>      load file to Velkor memory\n",
    " W <address> <value>  write into Velkor memory\n",
    " N <number>           convert No.\n",
    " C                    show numbers of debug types\n",
    " c <number>           change to debug type No.\n",
    " q                    change to debug type No. 0\n",
    " j | J                browse up\n",
    " k | K                browse down\n",
    " r                    refresh D(bug()) | reset actual row\n",
    " L <file>             save debugger's info to <file>\n",
    " v X <addr> <value>   step forward until (<address>) = <value> (X=b,w,l)\n",
    " V X <address>        step forward until (<address>) changed (X=b,w,l)\n",
    " B <address>          toggle breakpoint on <address>\n",
    " u                    dump the MMU translation tables and state\n",
};

namespace {

// A named exception vector; a null label ends a table of these.
struct vector_label {
    const char *label;
    uint32_t offset;
};

const vector_label int_labels[] = {
    {"Reset:SSP", 0x00}, {"EXECBASE", 0x04},  {"BUS ERROR", 0x08},  {"ADR ERROR", 0x0c},  {"ILLEG OPC", 0x10},
    {"DIV BY 0", 0x14},  {"CHK", 0x18},       {"TRAPV", 0x1c},      {"PRIVIL VIO", 0x20}, {"TRACE", 0x24},
    {"LINEA EMU", 0x28}, {"LINEF EMU", 0x2c}, {"INT Uninit", 0x3c}, {"INT Unjust", 0x60}, {"Lvl 1 Int", 0x64},
    {"Lvl 2 Int", 0x68}, {"Lvl 3 Int", 0x6c}, {"Lvl 4 Int", 0x70},  {"Lvl 5 Int", 0x74},  {"Lvl 6 Int", 0x78},
    {"NMI", 0x7c},       {nullptr, 0},
};

const vector_label trap_labels[] = {
    {"TRAP 01", 0x80}, {"TRAP 02", 0x84}, {"TRAP 03", 0x88}, {"TRAP 04", 0x8c},
    {"TRAP 05", 0x90}, {"TRAP 06", 0x94}, {"TRAP 07", 0x98}, {"TRAP 08", 0x9c},
    {"TRAP 09", 0xa0}, {"TRAP 10", 0xa4}, {"TRAP 11", 0xa8}, {"TRAP 12", 0xac},
    {"TRAP 13", 0xb0}, {"TRAP 14", 0xb4}, {"TRAP 15", 0xb8}, {nullptr, 0},
};

// Longest command line taken; a longer one is dropped whole.
constexpr size_t MAX_LINE = 79;

// Asks the CPU loop for the break handling that leads back to the step hook. Code that lets the
// CPU go on but still has a condition to test must call this again.
void set_break() {
    SPCFLAGS_SET(SPC_BREAK);
}

// A line count taken from the terminal: 0 when it has too few rows.
uint32_t rows_less(int n) {
    // The result is unsigned and is used as a line count, so a terminal shorter than n must give 0
    // here instead of wrapping to a huge number.
    const int rows = ndebug::get_len() - n;
    return rows > 0 ? (uint32_t)rows : 0;
}

// The log panel's scroll keys, the same in the line and the single-key mode: j and k one line, J and K
// a page, r back to the newest line.
void scroll_log(int key) {
    switch (key) {
    case 'j': ndebug::set_actualrow(-1); break;
    // A page is the terminal height less 13 rows: 24 rows scroll by 11 lines, and 13 rows or fewer
    // do not scroll at all.
    case 'J': ndebug::set_actualrow(-(int)rows_less(13)); break;
    case 'k': ndebug::set_actualrow(1); break;
    case 'K': ndebug::set_actualrow((int)rows_less(13)); break;
    default: ndebug::reset_actualrow(); break;
    }
}

// ---- Guest memory by physical address, under the CPU's physical access rules ----

uint64_t mem_end() {
    // One past the last byte of guest memory, held in 64 bits so that range checks near the 4 GB
    // limit compare without wrapping.
    return (uint64_t)FastRAMBase + FastRAMSize;
}
bool in_io(uint32_t a) {
    return a >= HWBase && a < HWBase + HWSize;
}

// Reads a big-endian guest value from host memory; n is 1 or 2, and another value is taken as a
// long.
uint32_t get_be(const uint8_t *p, int n) {
    return n == 1 ? *p : n == 2 ? do_get_mem_word(p) : do_get_mem_long(p);
}
void put_be(uint8_t *p, int n, uint32_t v) {
    if (n == 1)
        *p = (uint8_t)v;
    else if (n == 2)
        do_put_mem_word(p, (uint16_t)v);
    else
        do_put_mem_long(p, v);
}

// The fault address and status word are stored before the throw, so whoever handles the exception
// finds them in regs. Exception 2 is the 68k bus error. The callers build the status from the size
// (0x20 byte, 0x40 word, 0 long) and add 0x100 for a read.
[[noreturn]] void access_fault(uint32_t addr, uint16_t ssw) {
    regs.mmu_fault_addr = addr;
    regs.mmu_ssw = ssw;
    throw m68k_exception(2);
}

// The shared read cache answers only when it holds the whole access; it is filled only from an access
// that passed the RAM test (and never for the block 0-0x7FF).
uint32_t phys_read(uint32_t addr, int n) {
    // The cache is asked before any other test, with the address as given; a hit skips the
    // folding, the I/O test and the privilege test below.
    if (read_page_cache.hit(addr, n)) return get_be(read_page_cache.offset + addr, n);
    // The top 16 MB mirror the first 16 MB, so 0xFFFF8000 becomes 0x00FF8000. This has to come
    // before the I/O and RAM tests, which know the low addresses.
    if (addr >= 0xFF000000) addr &= 0xFFFFFF;
    if (in_io(addr)) return n == 1 ? HWget_b(addr) : n == 2 ? HWget_w(addr) : HWget_l(addr);
    // The sum is taken in 64 bits, so a long at the very end of the address space cannot wrap to a
    // small number and pass.
    if ((uint64_t)addr + n <= mem_end() && (addr >= 0x800 || regs.s)) {
        read_page_cache.fill(addr);
        return get_be(MEMBaseDiff + addr, n);
    }
    access_fault(addr, n == 1 ? 0x120 : n == 2 ? 0x140 : 0x100);
}

// Writes: RAM below the end of guest memory, below 0x800 only in supervisor mode, and in the first
// 16 MB only from 8 to the end of ST-RAM (not over the reset vectors, the ROM or the I/O area).
void phys_write(uint32_t addr, int n, uint32_t v) {
    if (write_page_cache.hit(addr, n)) return put_be(write_page_cache.offset + addr, n, v);
    if (addr >= 0xFF000000) addr &= 0xFFFFFF;
    if (in_io(addr)) {
        if (n == 1)
            HWput_b(addr, (uint8_t)v);
        else if (n == 2)
            HWput_w(addr, (uint16_t)v);
        else
            HWput_l(addr, v);
        return;
    }
    // The last byte is tested as well as the first. A long at 0xDFFFFC ends at 0xDFFFFF and is
    // written, while one at 0xDFFFFE would end at 0xE00001 and is refused.
    const uint64_t last = (uint64_t)addr + n - 1;
    if (last < mem_end() && (addr >= 0x800 || regs.s) &&
        (addr > 0xFFFFFF || (addr >= 8 && last <= 0xDFFFFF))) {
        write_page_cache.fill(addr);
        return put_be(MEMBaseDiff + addr, n, v);
    }
    access_fault(addr, n == 1 ? 0x20 : n == 2 ? 0x40 : 0);
}

// Guest RAM (ROM included, the I/O area not) that a read of n bytes at the current privilege may reach.
bool ram_readable(uint32_t addr, int n) {
    const uint64_t last = (uint64_t)addr + n - 1;
    if (last >= mem_end()) return false;
    // An overlap test: a long that starts two bytes below HWBase reaches into the I/O area and is
    // refused, although its first byte is RAM.
    if (last >= HWBase && addr < HWBase + HWSize) return false;
    return addr >= 0x800 || regs.s;
}

} // namespace

static uint32_t ReadAtariInt8(uint32_t addr) {
    return phys_read(addr, 1);
}
static uint32_t ReadAtariInt16(uint32_t addr) {
    return phys_read(addr, 2);
}
static uint32_t ReadAtariInt32(uint32_t addr) {
    return phys_read(addr, 4);
}

namespace {

// Takes a size code (0 byte, 1 word, 2 long), not a byte count. The address is physical; no MMU
// translation is done here.
uint32_t read_sized(int size, uint32_t addr) {
    return size == 0 ? ReadAtariInt8(addr) : size == 1 ? ReadAtariInt16(addr) : ReadAtariInt32(addr);
}

// ---- The terminal ----

void apply_tty(const struct termios &t) {
    // TCSAFLUSH throws away input not yet read, so keys typed ahead are not taken as commands
    // after a mode change. A failure ends the emulator.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) < 0) {
        fputs("tcsetattr error\n", stderr);
        exit(-1);
    }
}

// Starts from the saved settings rather than the current ones, so repeated calls give the same
// result. Signal keys stay active because ISIG is left as it was, and VMIN 1 makes a read wait for
// a key.
void raw_mode() {
    struct termios t = ndebug::savetty;
    t.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 1;
    apply_tty(t);
}

void restore_tty() {
    apply_tty(ndebug::savetty);
}

// One key in raw mode; -1 at the end of input or when the read fails (an interrupt, for one).
int read_key() {
    unsigned char c;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

// The terminal settings are taken when the debugger first stops, so that a machine that never enters it
// says nothing about a standard input that is not a terminal.
void save_tty_once() {
    static bool done = false;
    if (done) return;
    done = true;
    if (tcgetattr(STDIN_FILENO, &ndebug::savetty) < 0) {
        fprintf(stderr, "tcgetattr error: %d!\n", errno);
        ndebug::issavettyvalid = false;
    } else {
        ndebug::issavettyvalid = true;
    }
}

// A refused long line is kept apart from the end of input, because the first brings a new prompt
// and the second lets the CPU run on.
enum class line_read { ok, end, too_long };

// One line from standard input without its newline. A line longer than MAX_LINE characters is read to
// its end and refused as a whole, so that no part of it runs as a command.
line_read read_line(char *buf, size_t size) {
    size_t n = 0;
    bool any = false, too_long = false;
    int c;
    while ((c = getc(stdin)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n < size - 1 && n < MAX_LINE)
            buf[n++] = (char)c;
        else
            too_long = true;
    }
    buf[n] = 0;
    // The end-of-file mark would stick to stdin and make later reads fail at once, so it is
    // cleared to let the terminal deliver input again.
    if (c == EOF) clearerr(stdin);
    // Only a read that got no character at all counts as the end; a last line without a newline is
    // still a command.
    if (!any) return line_read::end;
    return too_long ? line_read::too_long : line_read::ok;
}

// Waits for a whole line and ignores its text; a line that is too long serves as well.
void press_enter(FILE *f) {
    fputs("Press ENTER\n", f);
    fflush(f);
    char buf[MAX_LINE + 1];
    if (read_line(buf, sizeof buf) == line_read::end) fputs("Internal error!\n", stderr);
}

// A hexadecimal number after white space, with the count of its digits.
uint32_t read_hex_n(char **p, int *digits) {
    ndebug::ignore_ws(p);
    uint32_t v = 0;
    int n = 0;
    while (isxdigit((unsigned char)**p)) {
        const char c = *(*p)++;
        v = v * 16 + (uint32_t)(isdigit((unsigned char)c) ? c - '0' : tolower(c) - 'a' + 10);
        n++;
    }
    if (digits) *digits = n;
    return v;
}

// The file name of s, l and L: from the first non-space character to the next white space, terminated in
// place. False when it is followed by nothing.
bool take_name(char **p, char **name) {
    ndebug::ignore_ws(p);
    *name = *p;
    while (**p && !isspace((unsigned char)**p))
        (*p)++;
    // A name that ends the line leaves no room for the address that s and l need. Otherwise the
    // white space after it is overwritten with the terminator and p moves on to the arguments.
    if (!**p) return false;
    *(*p)++ = 0;
    return true;
}

// Leaving for a run forward to a condition: the ticks go on meanwhile.
void leave_running(bool wasGrabbed) {
    // The mouse is grabbed again only if it was grabbed before the stop.
    irqindebug = 1;
    set_break();
    if (wasGrabbed) grabMouse(true);
}

// The offsets serve directly as physical addresses, so in user mode the first read lies below
// 0x800 and is refused. The dump then ends with a message and without waiting for ENTER.
void vector_dump(FILE *f, const vector_label *table) {
    for (const vector_label *v = table; v->label; v++) {
        uint32_t value;
        try {
            value = ReadAtariInt32(v->offset);
        } catch (m68k_exception &) {
            ndebug::dbprintf("Invalid memory address");
            return;
        }
        fprintf(f, "$%02x: %s\t $%08x\n", (unsigned)v->offset, v->label, (unsigned)value);
    }
    press_enter(f);
}

} // namespace

// ---- Activation and the step hook ----

void activate_debugger() {
    // Cleared even when the debugger is already active, so a new activation cancels a run begun by
    // z or f that may not reach its address.
    ndebug::do_skip = false;
    if (debugger_active) return;
    debugger_active = true;
    set_break();
    debugging = 1;
}

void deactivate_debugger() {
    debugging = 0;
    debugger_active = false;
}

void debug() {
    if (ignore_irq && regs.s && !regs.m) {
        set_break();
        return;
    }
    ndebug::run();
}

// Empties the breakpoint table and its count together, since run() relies on their agreement.
void ndebug::init_debugger() {
    for (bool &b : breakpoint)
        b = false;
    do_breakpoints = 0;
}

void ndebug::nexit() {
    // Puts the terminal back as it was before the first stop. Clearing the flag afterwards makes a
    // second call harmless to the terminal and shuts the two raw-mode displays, which need the
    // saved settings.
    if (issavettyvalid) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savetty);
    issavettyvalid = false;
}

// The heart of the step hook. With no skip, watch or breakpoint set it stops at once, which is how
// t and a fresh activation work. Otherwise it stops when a condition holds, and returns after
// setting the break flag again when none does.
void ndebug::run() {
    bool stop = !do_skip && !do_skip_value && do_breakpoints == 0;
    if (!stop) {
        if (do_skip && regs.pc == skipaddr) {
            do_skip = false;
            stop = true;
        }
        if (do_skip_value) {
            // A watch whose address cannot be read stops at once rather than watching nothing.
            try {
                // A value_test of 4 reads a word (4 % 3 is 1) and stops when it differs from
                // value; a value_test of 1 reads the same word and stops when it is equal.
                const uint32_t v = read_sized(value_test % 3, value_addr);
                if (value_test < 3 ? v == value : v != value) {
                    do_skip_value = false;
                    stop = true;
                }
            } catch (m68k_exception &) {
                do_skip_value = false;
                stop = true;
                dbprintf("Invalid memory address");
            }
        }
        bool at_breakpoint = false;
        for (int i = 0; i < MAX_BREAKPOINTS; i++)
            if (breakpoint[i] && breakpoint_address[i] == regs.pc) at_breakpoint = true;
        if (!at_breakpoint && !stop) {
            set_break();
            return;
        }
    }
    save_tty_once();
    irqindebug = 0;
    // Releases the mouse so that the user can reach the terminal; the result is handed to the
    // modes, which grab it again when they let the CPU go on.
    const bool grabbed = grabMouse(false);
    uint32_t nextpc = regs.pc;
    newm68k_disasm(stderr, regs.pc, &nextpc, 0);
    // These two cursors last for one stop. Disassembly continues from the instruction after the
    // current one and memory dumps start at 0, until a command moves them.
    uint32_t cdisasm = nextpc, cmem = 0;
    for (;;) {
        bool again;
        // tp is looked at on each turn, so a c or q command takes effect at the next prompt
        // without leaving the stop. A number other than 1 or 2 gives the line mode.
        switch (tp) {
        case 1:
            again = icanon(stderr, grabbed, nextpc, cdisasm, cmem);
            break;
        case 2:
            again = dm(stderr, grabbed, nextpc, cdisasm, cmem);
            break;
        default:
            again = canon(stderr, grabbed, nextpc, cdisasm, cmem);
            break;
        }
        if (!again) break;
    }
}

// ---- The screen ----

void ndebug::m68k_print(FILE *f) {
    // A7 is the live copy of one of three stack pointers, chosen by S and M. It is stored back
    // first, as the field of the active one may be out of date when printed below.
    if (!regs.s)
        regs.usp = regs.a[7];
    else if (regs.m)
        regs.msp = regs.a[7];
    else
        regs.isp = regs.a[7];
    const uint32_t *d = regs.d, *a = regs.a;
    fprintf(f, " A0: %08lx A4: %08lx   D0: %08lx D4: %08lx  USP=%08lx\n", (unsigned long)a[0],
            (unsigned long)a[4], (unsigned long)d[0], (unsigned long)d[4], (unsigned long)regs.usp);
    fprintf(f, " A1: %08lx A5: %08lx   D1: %08lx D5: %08lx  ISP=%08lx\n", (unsigned long)a[1],
            (unsigned long)a[5], (unsigned long)d[1], (unsigned long)d[5], (unsigned long)regs.isp);
    fprintf(f, " A2: %08lx A6: %08lx   D2: %08lx D6: %08lx  MSP=%08lx\n", (unsigned long)a[2],
            (unsigned long)a[6], (unsigned long)d[2], (unsigned long)d[6], (unsigned long)regs.msp);
    fprintf(f, " A3: %08lx A7: %08lx   D3: %08lx D7: %08lx  VBR=%08lx\n", (unsigned long)a[3],
            (unsigned long)a[7], (unsigned long)d[3], (unsigned long)d[7], (unsigned long)regs.vbr);
    // TC is put together from the two flags kept for it, enable in 0x8000 and page size in 0x4000;
    // with both set it shows c000.
    fprintf(f, "T=%d%d S=%d M=%d X=%d N=%d Z=%d V=%u C=%u           TC=%04x\n", regs.t1, regs.t0, regs.s,
            regs.m, (int)GET_XFLG(), (int)GET_NFLG(), (int)GET_ZFLG(), GET_VFLG(), GET_CFLG(),
            (unsigned)((regs.tce ? 0x8000 : 0) + (regs.tcp ? 0x4000 : 0)));
    // The function code is printed bit by bit, so 5 appears as 101.
    fprintf(f, "CACR=%08lx DTT0=%08lx ITT0=%08lx SRP=%08lx  SFC=%d%d%d\n", (unsigned long)regs.cacr,
            (unsigned long)regs.dtt0, (unsigned long)regs.itt0, (unsigned long)regs.srp,
            (int)(regs.sfc >> 2) & 1, (int)(regs.sfc >> 1) & 1, (int)regs.sfc & 1);
    fprintf(f, "CAAR=%08lx DTT1=%08lx ITT1=%08lx URP=%08lx  DFC=%d%d%d\n", (unsigned long)regs.caar,
            (unsigned long)regs.dtt1, (unsigned long)regs.itt1, (unsigned long)regs.urp,
            (int)(regs.dfc >> 2) & 1, (int)(regs.dfc >> 1) & 1, (int)regs.dfc & 1);
    // Four FPU registers make a row, and the condition bits printed after FP3 and FP7 also supply
    // the line ends.
    const uint32_t cc = fpu.fpsr_cc;
    for (int i = 0; i < 8; i++) {
        fprintf(f, "FP%d: %Lg ", i, (long double)fpu.registers[i]);
        if (i == 3) fprintf(f, "N=%d Z=%d\n", (cc & FPSR_CC_N) != 0, (cc & FPSR_CC_Z) != 0);
        if (i == 7) fprintf(f, "I=%d NAN=%d\n", (cc & FPSR_CC_I) != 0, (cc & FPSR_CC_NAN) != 0);
    }
}

// Besides printing, this stores the address of the following instruction in nextpc, which the z
// command later uses as its target.
void ndebug::instr_print(FILE *f, uint32_t &nextpc) {
    newm68k_disasm(f, regs.pc, &nextpc, 1);
    fprintf(f, "next PC: %08lx\n", (unsigned long)nextpc);
}

void ndebug::show(FILE *f, uint32_t &nextpc) {
    warn_print(f);
    m68k_print(f);
    instr_print(f, nextpc);
}

void ndebug::showHelp(FILE *f) {
    // At least 1, because the page length is a divisor below. With 24 rows the help pauses after
    // each 22 lines, but not after the last line, where the caller waits by itself.
    const int page = std::max(get_len() - 2, 1);
    for (int i = 0; i < HELP_LINES; i++) {
        fputs(strhelp[i], f);
        if ((i + 1) % page == 0 && i + 1 < HELP_LINES) press_enter(f);
    }
}

void ndebug::showTypes() {
    dbprintf("States of debugger:");
    dbprintf("0:        classical canonical debugger");
    dbprintf("1:        direct (icanonical) debugger");
    dbprintf("2:        memory browser");
    dbprintf("3:        MMU TT browser");
}

void ndebug::log2phys(FILE *f, uint32_t addr) {
    // Without translation the logical address is the physical one, and mmu_translate need not be
    // asked.
    if (!regs.tce) {
        dbprintf("MMU disabled: %08lx", (unsigned long)addr);
        return;
    }
    try {
        dbprintf("MMU enabled: %08lx -> %08lx", (unsigned long)addr,
                 (unsigned long)mmu_translate(addr, regs.s, 1, 0));
    } catch (m68k_exception &e) {
        if (e.prb == 2)
            dbprintf("Bus error");
        else if (e.prb == 3)
            dbprintf("Access error");
        else
            dbprintf("Unknonw access error - %d", e.prb);
    }
}

// Longs at 2-byte steps from A7; an address that does not translate, or whose long is not wholly in
// readable guest RAM, is unknown.
void ndebug::backtrace(FILE *f, uint32_t count) {
    uint32_t sp = regs.a[7];
    for (uint32_t i = 0; i < count; i++, sp += 2) {
        try {
            const uint32_t phys = regs.tce ? mmu_translate(sp, regs.s, 1, 0) : sp;
            // Tested before the read so that a stack pointer into the I/O area does not touch
            // device registers. The throw reaches the same handler as a failed translation.
            if (!ram_readable(phys, 4)) throw m68k_exception(2);
            fprintf(f, "%08lx: %08x\n", (unsigned long)sp, (unsigned)ReadAtariInt32(phys));
        } catch (m68k_exception &) {
            fputs(" unknown address\n", f);
        }
    }
}

// ---- Numbers ----

void ndebug::ignore_ws(char **p) {
    while (**p && isspace((unsigned char)**p))
        (*p)++;
}

uint32_t ndebug::readhex(char **p) {
    return read_hex_n(p, nullptr);
}

// The caller has already taken the first digit, and p points behind it: first '1' with "F" left
// gives 0x1F. If that character is no digit of the base, the result is 0 and p does not move.
// Overflow wraps at 32 bits.
static uint32_t read_digits(char first, char **p, int base) {
    // Characters that are neither digit nor letter get 99, above the largest base used here, so
    // they end the number like a digit that is too big.
    auto digit = [base](char c) -> int {
        int v = isdigit((unsigned char)c) ? c - '0' : isalpha((unsigned char)c) ? tolower(c) - 'a' + 10 : 99;
        return v < base ? v : -1;
    };
    if (digit(first) < 0) return 0;
    uint32_t v = (uint32_t)digit(first);
    while (**p && digit(**p) >= 0)
        v = v * (uint32_t)base + (uint32_t)digit(*(*p)++);
    return v;
}

uint32_t ndebug::readhex(char first, char **p) {
    return read_digits(first, p, 16);
}
uint32_t ndebug::readoct(char first, char **p) {
    return read_digits(first, p, 8);
}
uint32_t ndebug::readbin(char first, char **p) {
    return read_digits(first, p, 2);
}
uint32_t ndebug::readdec(char first, char **p) {
    return read_digits(first, p, 10);
}

// The caller must free the result. The 33 bytes hold 32 digits and the terminator. n doubles as
// the mark that a 1 has been seen, which drops leading zeros: 5 gives "101".
char *ndebug::dectobin(int value) {
    char *s = (char *)malloc(33);
    if (!s) {
        fputs("Not enough memory!", stderr);
        exit(-1);
    }
    uint32_t v = (uint32_t)value;
    int n = 0;
    for (int bit = 31; bit >= 0; bit--)
        if (n || ((v >> bit) & 1)) s[n++] = (char)('0' + ((v >> bit) & 1));
    s[n] = 0;
    return s;
}

// The start of the text picks the base: 1 to 9 decimal, 0x hexadecimal, 0 with an octal digit
// octal. So 31, 0x1F and 037 show the same line.
void ndebug::convertNo(char **p) {
    ignore_ws(p);
    const char c = **p;
    uint32_t v;
    if (c >= '1' && c <= '9') {
        (*p)++;
        v = readdec(c, p);
    } else if (c == '0') {
        (*p)++;
        // A second pointer looks for the x past white space, and p follows only when it is there;
        // otherwise the octal test still sees the character right after the 0.
        char *q = *p;
        ignore_ws(&q);
        if (*q == 'x') {
            q++;
            ignore_ws(&q);
            *p = q;
            v = isxdigit((unsigned char)**p) ? readhex(*(*p)++, p) : 0;
        } else if (**p >= '0' && **p <= '7') {
            v = readoct(*(*p)++, p);
        } else {
            v = 0;
        }
    } else {
        dbprintf("N command needs one argument!");
        return;
    }
    char *bin = dectobin((int)v);
    dbprintf("%d 0x%X 0%o %s", (int)v, v, v, bin);
    free(bin);
}

// ---- Registers ----

// A register number and a value; false when the value is missing.
static bool number_and_value(char **p, uint32_t *n, uint32_t *v) {
    *n = ndebug::readhex(p);
    int digits;
    *v = read_hex_n(p, &digits);
    // Checking the second number is enough: when the first is missing there is nothing left for
    // the second either. "A 3" reads n as 3, finds no digits for v and changes nothing.
    return digits > 0;
}

// Numbers above 7 are ignored without a message. Setting A7 changes the active stack pointer, and
// the next register display copies it to USP, ISP or MSP.
void ndebug::set_Ax(char **p) {
    uint32_t n, v;
    if (number_and_value(p, &n, &v) && n < 8) regs.a[n] = v;
}

void ndebug::set_Dx(char **p) {
    uint32_t n, v;
    if (number_and_value(p, &n, &v) && n < 8) regs.d[n] = v;
}

// A stack pointer that is the active one is A7 as well, so that the display (which stores A7 back into
// the active one's field) keeps the new value.
void ndebug::set_Px(char **p) {
    uint32_t n, v;
    if (!number_and_value(p, &n, &v)) return;
    switch (n & 0xFF) {
    case 0:
        regs.usp = v;
        if (!regs.s) regs.a[7] = v;
        break;
    case 1:
        regs.isp = v;
        if (regs.s && !regs.m) regs.a[7] = v;
        break;
    case 2:
        regs.msp = v;
        if (regs.s && regs.m) regs.a[7] = v;
        break;
    case 3:
        regs.vbr = v;
        break;
    case 4:
        // The interrupt mask has three bits, so 9 is stored as 1; the live flags are then updated
        // to match the new mask.
        regs.intmask = v & 7;
        m68k_update_live_flags();
        break;
    case 5:
        // pc and fault_pc are moved together here, as in the g and t commands.
        regs.pc = regs.fault_pc = v;
        break;
    default:
        break;
    }
}

void ndebug::set_Sx(char **p) {
    uint32_t n, v;
    if (!number_and_value(p, &n, &v)) return;
    switch (n & 0xFF) {
    case 0:
        // Keeps the two TC bits that the register display shows, so 8FFF becomes 8000, and goes
        // through the MMU's own setter rather than a plain store like the registers below.
        mmu_set_tc((uint16_t)(v & 0xC000));
        break;
    case 1:
        regs.srp = v;
        break;
    case 2:
        regs.urp = v;
        break;
    case 3:
        regs.dtt0 = v;
        break;
    case 4:
        regs.dtt1 = v;
        break;
    case 5:
        regs.itt0 = v;
        break;
    case 6:
        regs.itt1 = v;
        break;
    case 7:
        regs.cacr = v;
        break;
    case 8:
        regs.caar = v;
        break;
    default:
        break;
    }
}

// ---- Memory views and commands ----

void ndebug::dumpmem(FILE *f, uint32_t addr, uint32_t *cursor, uint32_t lines) {
    broken_in = 0;
    for (uint32_t l = 0; l < lines; l++) {
        fprintf(f, "%08lx: \n", (unsigned long)addr);
        for (int i = 0; i < 16; i++, addr += 2) {
            try {
                const uint32_t a = addr >= 0xFF000000 ? addr & 0xFFFFFF : addr;
                // The word is read before fprintf prints anything, so a refused read leaves no
                // half-written cell, and "UA" with its padding fills the same five columns. Inside
                // the I/O area this really reads the device registers.
                fprintf(f, "%04x ", (unsigned)(in_io(a) ? HWget_w(a) : ReadAtariInt16(addr)));
            } catch (m68k_exception &) {
                fputs("UA   ", f);
            }
        }
        fputc('\n', f);
        // Tested after a full line, so an interrupted dump leaves the cursor at a line start.
        if (l + 1 < lines && broken_in) break;
    }
    if (cursor) *cursor = addr;
}

// W address value [b|w]: the value in hexadecimal, written as a byte, word or long by the number of its
// digits (1-2, 3-4, 5-8); a trailing b or w chooses the width instead.
void ndebug::writeintomem(FILE *f, char **p) {
    uint32_t addr = readhex(p);
    int digits;
    uint32_t v = read_hex_n(p, &digits);
    if (!digits) {
        dbprintf("W command needs more arguments!");
        return;
    }
    // Leading zeros count: FF writes a byte and 00FF a word. As b is itself a hexadecimal digit,
    // it needs a space in front to choose the width: "12b" is the three-digit word 012B, while "12
    // b" is the byte 12.
    int size = digits <= 2 ? 1 : digits <= 4 ? 2 : 4;
    ignore_ws(p);
    if (**p == 'b')
        size = 1;
    else if (**p == 'w')
        size = 2;
    if (size == 1)
        v &= 0xFF;
    else if (size == 2)
        v &= 0xFFFF;
    // Folded before the range test, which would otherwise turn down the mirrored I/O addresses
    // such as 0xFFFF8000.
    if (addr >= 0xFF000000) addr &= 0xFFFFFF;
    if (addr >= mem_end()) {
        dbprintf("Invalid address %08x", (unsigned)addr);
        return;
    }
    try {
        phys_write(addr, size, v);
    } catch (m68k_exception &) {
        dbprintf("Invalid memory address");
        return;
    }
    dbprintf("Wrote %d at %08x", (int)v, (unsigned)addr);
}

void ndebug::saveintofile(FILE *f, char **p) {
    char *name;
    int n1 = 0, n2 = 0;
    uint32_t addr = 0, count = 0;
    if (take_name(p, &name)) {
        addr = read_hex_n(p, &n1);
        count = read_hex_n(p, &n2);
    }
    // Arguments and range are checked before fopen, since opening for writing would already have
    // emptied an existing file.
    if (!n1 || !n2) {
        dbprintf("s command needs more arguments!");
        return;
    }
    if ((uint64_t)addr + count > mem_end() || (addr < 0x800 && !regs.s)) {
        dbprintf("Invalid memory address");
        return;
    }
    FILE *out = fopen(name, "w");
    if (!out) {
        dbprintf("Couldn't open file");
        return;
    }
    bool written = true;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t b;
        try {
            b = ReadAtariInt8(addr + i);
        } catch (m68k_exception &) {
            // The file keeps the bytes saved so far when a read is refused halfway.
            dbprintf("Invalid memory address");
            break;
        }
        if (fputc((int)b, out) == EOF) {
            written = false;
            break;
        }
    }
    // Buffered data may reach the disk only at the close, so a full disk can show up here first.
    if (fclose(out) != 0) written = false;
    if (!written) dbprintf("Error writing file");
}

void ndebug::loadintomemory(FILE *f, char **p) {
    char *name;
    int n = 0;
    uint32_t addr = 0;
    if (take_name(p, &name)) addr = read_hex_n(p, &n);
    if (!n) {
        dbprintf("l command needs more arguments!");
        return;
    }
    FILE *in = fopen(name, "r");
    if (!in) {
        dbprintf("Couldn't open file");
        return;
    }
    // The load stops at the first byte that cannot be written, and at the end of the address space.
    uint64_t a = addr;
    int c;
    while ((c = getc(in)) != EOF) {
        try {
            if (a > 0xFFFFFFFF) throw m68k_exception(2);
            // Writes byte by byte through phys_write, so the ROM and the reset vectors stay
            // protected, and bytes written before a refusal remain in memory.
            phys_write((uint32_t)a, 1, (uint32_t)c);
        } catch (m68k_exception &) {
            dbprintf("Invalid memory address");
            break;
        }
        a++;
    }
    fclose(in);
}

void ndebug::errorintofile(FILE *f, char **p) {
    ignore_ws(p);
    // take_name does not fit here because it fails when the name ends the line, which is the
    // normal case for L.
    char *name = *p;
    while (**p && !isspace((unsigned char)**p))
        (*p)++;
    **p = 0;
    if (!*name) {
        dbprintf("L command needs more arguments!");
        return;
    }
    FILE *out = fopen(name, "w");
    if (!out) {
        dbprintf("Couldn't open file");
        return;
    }
    write_log(out);
    fclose(out);
}

// ---- The modes ----

bool ndebug::canon(FILE *f, bool wasGrabbed, uint32_t &nextpc, uint32_t &cdisasm, uint32_t &cmem) {
    show(f, nextpc);
    if (irqindebug) fputc('i', f);
    if (ignore_irq) fputc('I', f);
    fputc('>', f);
    fflush(f);

    char line[MAX_LINE + 1];
    switch (read_line(line, sizeof line)) {
    case line_read::end:
        if (wasGrabbed) grabMouse(true);
        return false;
    case line_read::too_long:
        dbprintf("Command line longer than %d characters ignored", (int)MAX_LINE);
        if (do_breakpoints) set_break();
        return true;
    case line_read::ok:
        break;
    }
    // An empty line repeats the previous command with its arguments. Both buffers are 80 bytes, so
    // the whole array is copied, terminator included.
    if (!line[0])
        memcpy(line, old_debug_cmd, sizeof old_debug_cmd);
    else
        memcpy(old_debug_cmd, line, sizeof old_debug_cmd);

    char *p = line;
    ignore_ws(&p);
    const char cmd = *p ? *p++ : 0;
    int n1, n2;
    uint32_t a1, a2;
    switch (cmd) {
    case 'h':
    case '?':
        showHelp(f);
        press_enter(f);
        break;
    case 'Q': {
        fputs("Really quit?\n", f);
        fflush(f);
        char answer[MAX_LINE + 1];
        // The end of input counts as yes, so a closed terminal cannot hold up the quit.
        if (read_line(answer, sizeof answer) == line_read::end || answer[0] == 'y' || answer[0] == 'Y')
            QuitEmulator(0);
        break;
    }
    case 'R':
        m68k_reset();
        break;
    case 'A':
        set_Ax(&p);
        break;
    case 'D':
        set_Dx(&p);
        break;
    case 'P':
        set_Px(&p);
        break;
    case 'S':
        set_Sx(&p);
        break;
    case 'i':
        irqindebug = !irqindebug;
        break;
    case 'I':
        ignore_irq = !ignore_irq;
        break;
    case 'g':
        a1 = read_hex_n(&p, &n1);
        if (n1) regs.pc = regs.fault_pc = a1;
        if (wasGrabbed) grabMouse(true);
        if (do_breakpoints) set_break();
        return false;
    // With no skip, watch or breakpoint pending, the break flag alone brings the hook back after
    // one instruction, and run() then stops.
    case 't':
        a1 = read_hex_n(&p, &n1);
        if (n1) regs.pc = regs.fault_pc = a1;
        set_break();
        return false;
    case 'z':
        // nextpc was set by show() at the top of this turn. For a JSR the subroutine runs until it
        // returns there, and for a DBRA the loop runs until it falls through.
        skipaddr = nextpc;
        do_skip = true;
        leave_running(wasGrabbed);
        return false;
    case 'f':
        a1 = read_hex_n(&p, &n1);
        if (!n1) {
            dbprintf("f command needs one parameter!");
            break;
        }
        skipaddr = a1;
        do_skip = true;
        leave_running(wasGrabbed);
        return false;
    case 'm':
        a1 = read_hex_n(&p, &n1);
        a2 = read_hex_n(&p, &n2);
        // A dump line takes two terminal rows, one for the address and one for the data, so the
        // free rows are halved: 24 rows give 11 lines.
        dumpmem(f, n1 ? a1 : cmem, &cmem, n2 ? a2 : rows_less(2) / 2);
        press_enter(f);
        break;
    case 'd':
        a1 = read_hex_n(&p, &n1);
        a2 = read_hex_n(&p, &n2);
        newm68k_disasm(f, n1 ? a1 : cdisasm, &cdisasm, n2 ? a2 : rows_less(3));
        press_enter(f);
        break;
    case 'E':
        vector_dump(f, int_labels);
        break;
    case 'e':
        vector_dump(f, trap_labels);
        break;
    case 'b':
        a1 = read_hex_n(&p, &n1);
        backtrace(f, n1 ? a1 : rows_less(3));
        press_enter(f);
        break;
    case 'T':
        a1 = read_hex_n(&p, &n1);
        log2phys(f, n1 ? a1 : cmem);
        break;
    case 's':
        saveintofile(f, &p);
        break;
    case 'l':
        loadintomemory(f, &p);
        break;
    case 'W':
        writeintomem(f, &p);
        break;
    case 'L':
        errorintofile(f, &p);
        break;
    case 'N':
        convertNo(&p);
        break;
    case 'C':
        showTypes();
        break;
    case 'c':
        a1 = read_hex_n(&p, &n1);
        if (!n1)
            dbprintf("c command needs one argument!");
        else
            tp = (int32_t)a1;
        break;
    case 'q':
        tp = 0;
        break;
    case 'j':
    case 'J':
    case 'k':
    case 'K':
    case 'r':
        scroll_log(cmd);
        break;
    case 'v':
    case 'V': {
        ignore_ws(&p);
        if (!*p) {
            dbprintf(cmd == 'v' ? "v command needs one parameter!" : "V command needs one parameter!");
            break;
        }
        const char x = *p++;
        const int size = x == 'b' ? 0 : x == 'w' ? 1 : x == 'l' ? 2 : -1;
        if (size < 0) {
            dbprintf(cmd == 'v' ? "v command needs for the 1st parameter b, w or l!"
                                : "V command needs for the 1st parameter b, w or l!");
            break;
        }
        const uint32_t addr = readhex(&p);
        uint32_t v;
        if (cmd == 'v') {
            // The value is cut to the watched size because memory is read at that size; 141 with
            // size b would otherwise never equal a byte, and is compared as 41.
            v = readhex(&p);
            v = size == 0 ? v & 0xFF : size == 1 ? v & 0xFFFF : v;
        } else {
            try {
                // V takes the present content as the reference. An unreadable address is reported
                // here, before the CPU is let go.
                v = read_sized(size, addr);
            } catch (m68k_exception &) {
                dbprintf("Invalid memory address");
                break;
            }
        }
        value_addr = addr;
        value = v;
        // Size codes 0 to 2 mean "equal" and 3 to 5 "changed", so "V w" stores 4.
        value_test = cmd == 'v' ? size : size + 3;
        do_skip_value = true;
        leave_running(wasGrabbed);
        return false;
    }
    case 'B': {
        a1 = read_hex_n(&p, &n1);
        if (!n1) {
            dbprintf("f command needs one parameter!");
            break;
        }
        bool done = false;
        // The first loop removes a breakpoint already on this address, and done then keeps the
        // second loop from adding it again. The second loop takes the first free slot.
        for (int i = 0; i < MAX_BREAKPOINTS && !done; i++)
            if (breakpoint[i] && breakpoint_address[i] == a1) {
                breakpoint[i] = false;
                do_breakpoints--;
                dbprintf("Breakpoint on %08x removed", (unsigned)a1);
                done = true;
            }
        for (int i = 0; i < MAX_BREAKPOINTS && !done; i++)
            if (!breakpoint[i]) {
                breakpoint[i] = true;
                breakpoint_address[i] = a1;
                do_breakpoints++;
                dbprintf("Breakpoint on %08x added", (unsigned)a1);
                done = true;
            }
        if (!done) dbprintf("Maximum breakpoints reached - %d", MAX_BREAKPOINTS);
        break;
    }
    case 'u':
        mmu_dump_tables();
        break;
    default:
        break;
    }
    // Keeps the hook armed while breakpoints exist, for the time when the CPU runs on.
    if (do_breakpoints) set_break();
    return true;
}

// The single-key mode and the browser switch to raw mode before they print, so that what they show is
// always ready for its key.
bool ndebug::icanon(FILE *f, bool wasGrabbed, uint32_t &nextpc, uint32_t &cdisasm, uint32_t &cmem) {
    // Without saved settings there would be nothing to return the terminal to, so the mode gives
    // up before changing it and the CPU runs on.
    if (!issavettyvalid) return false;
    raw_mode();
    show(f, nextpc);
    fputc('|', f);
    fflush(f);
    const int c = read_key();
    if (c < 0) {
        // No key to be had (end of input, an interrupt): the CPU runs on as at the end of line input.
        restore_tty();
        if (wasGrabbed) grabMouse(true);
        return false;
    }
    switch (c) {
    case 'j':
    case 'J':
    case 'k':
    case 'K':
    case 'r':
        scroll_log(c);
        break;
    case 'T':
        log2phys(f, cmem);
        break;
    case 'd':
        fputc('\n', f);
        newm68k_disasm(f, cdisasm, &cdisasm, rows_less(3));
        fflush(f);
        // Waits for a key so that the listing can be read before the register display is printed
        // again; the key itself is dropped.
        read_key();
        break;
    case 'm':
        fputc('\n', f);
        dumpmem(f, cmem, &cmem, rows_less(2) / 2);
        fflush(f);
        read_key();
        break;
    case 'q':
        tp = 0;
        break;
    case 't':
        set_break();
        fputc('\n', f);
        restore_tty();
        return false;
    default:
        break;
    }
    fputc('\n', f);
    restore_tty();
    return true;
}

// One turn of the memory browser. dumpmem moves cmem past the screen just shown, so the movement
// keys reckon from the saved start instead.
bool ndebug::dm(FILE *f, bool wasGrabbed, uint32_t &nextpc, uint32_t &cdisasm, uint32_t &cmem) {
    if (!issavettyvalid) return false;
    raw_mode();
    const uint32_t start = cmem;
    fputc('\n', f);
    const uint32_t lines = rows_less(2) / 2;
    dumpmem(f, start, &cmem, lines);
    fflush(f);
    const int c = read_key();
    if (c < 0) {
        restore_tty();
        cmem = start;
        if (wasGrabbed) grabMouse(true);
        return false;
    }
    // One screen of bytes; a move below 0 wraps beyond the end of guest memory and is caught there.
    const uint64_t screen = (uint64_t)lines * 32, end = mem_end();
    bool again = true;
    switch (c) {
    case 'J':
        // A page keeps one line of overlap. With 24 rows there are 11 lines or 352 bytes, and J
        // moves back 320: from 0x1000 to 0xEC0.
        cmem = (uint32_t)(start - screen + 32);
        if (cmem > end) cmem = 0;
        break;
    case 'K':
        // The addition is done in 64 bits and limited to the end of guest memory, so it cannot
        // wrap round to low addresses.
        cmem = (uint32_t)std::min<uint64_t>(start + screen - 32, end);
        break;
    case 'j':
        // From 0x10 this wraps to 0xFFFFFFF0, which the next line recognises as beyond guest
        // memory and turns into 0.
        cmem = start - 32;
        if (cmem > end) cmem = 0;
        break;
    case 'k':
        cmem = (uint32_t)std::min<uint64_t>((uint64_t)start + 32, end);
        break;
    case 'T':
        log2phys(f, cmem);
        break;
    case 'q':
        tp = 0;
        break;
    case 't':
        // Back to the screen's first address, undoing the advance made by dumpmem.
        cmem = start;
        set_break();
        again = false;
        break;
    default:
        cmem = start;
        break;
    }
    fputc('\n', f);
    restore_tty();
    fflush(f);
    return again;
}
