// The debugger's memory commands, number readers and register setters on a test machine with 16 MB of
// FastRAM (guest memory ends at 0x2000000), messages taken from standard error.
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "core/debugger.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "cpu/newcpu.h"
#include "support/cpu_fixture.h"

namespace {

constexpr uint32_t MEM_END = 0x2000000;

class DebuggerCommands : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        bx_options.startup.debugger = false;
        flush_phys_page_caches();
        dir = testing::TempDir() + "dbgcmd_" + std::to_string(getpid());
        mkdir_p();
    }

    void mkdir_p() { (void)!system(("mkdir -p " + dir).c_str()); }

    // Runs one command function on the rest of a command line; what it logged and what it printed.
    std::string run(void (*fn)(FILE *, char **), const std::string &args, std::string *printed = nullptr) {
        std::string line = args;
        char *p = line.data();
        char *buf = nullptr;
        size_t len = 0;
        FILE *f = open_memstream(&buf, &len);
        testing::internal::CaptureStderr();
        fn(f, &p);
        const std::string err = testing::internal::GetCapturedStderr();
        fclose(f);
        if (printed) *printed = std::string(buf, len);
        free(buf);
        return err;
    }
    std::string run_p(void (*fn)(char **), const std::string &args) {
        std::string line = args;
        char *p = line.data();
        testing::internal::CaptureStderr();
        fn(&p);
        return testing::internal::GetCapturedStderr();
    }

    std::string dump(uint32_t addr, uint32_t lines, uint32_t *cursor = nullptr) {
        char *buf = nullptr;
        size_t len = 0;
        FILE *f = open_memstream(&buf, &len);
        uint32_t c = 0;
        ndebug::dumpmem(f, addr, &c, lines);
        fclose(f);
        std::string s(buf, len);
        free(buf);
        if (cursor) *cursor = c;
        return s;
    }

    static std::string file_bytes(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir;
};

// W writes the width its value was typed in; a trailing b or w chooses the width.
TEST_F(DebuggerCommands, WriteTakesItsWidthFromTheDigitsTyped) {
    struct Case {
        const char *args;
        uint32_t before, after; // the long at 0x1000
        const char *message;
    } cases[] = {
        {"1000 ff", 0x11223344, 0xFF223344, "Wrote 255 at 00001000\n"},
        {"1000 0", 0x11223344, 0x00223344, "Wrote 0 at 00001000\n"},
        {"1000 abc", 0x11223344, 0x0ABC3344, "Wrote 2748 at 00001000\n"},
        {"1000 1234", 0x11223344, 0x12343344, "Wrote 4660 at 00001000\n"},
        {"1000 12345", 0x11223344, 0x00012345, "Wrote 74565 at 00001000\n"},
        {"1000 DEADBEEF", 0x11223344, 0xDEADBEEF, "Wrote -559038737 at 00001000\n"},
        {"1000 ff w", 0x11223344, 0x00FF3344, "Wrote 255 at 00001000\n"},
        {"1000 1234 b", 0x11223344, 0x34223344, "Wrote 52 at 00001000\n"},
        {"  1001   77", 0x11223344, 0x11773344, "Wrote 119 at 00001001\n"},
        {"1000", 0x11223344, 0x11223344, "W command needs more arguments!\n"},
        {"1000 x", 0x11223344, 0x11223344, "W command needs more arguments!\n"},
    };
    for (const Case &c : cases) {
        poke_l(0x1000, c.before);
        poke_l(0x1004, 0x55667788);
        EXPECT_EQ(run(ndebug::writeintomem, c.args), c.message) << c.args;
        EXPECT_EQ(peek_l(0x1000), c.after) << c.args;
        EXPECT_EQ(peek_l(0x1004), 0x55667788u) << c.args;
    }
}

TEST_F(DebuggerCommands, WriteKeepsToTheCpuWriteRules) {
    struct Case {
        const char *args;
        bool user;
        const char *message;
    } cases[] = {
        {"4 12", false, "Invalid memory address\n"}, // the reset vectors
        {"8 12", false, "Wrote 18 at 00000008\n"},
        {"400 12", true, "Invalid memory address\n"}, // below 0x800 in user mode
        {"800 12", true, "Wrote 18 at 00000800\n"},
        {"dffffe 1234", false, "Wrote 4660 at 00dffffe\n"},
        {"dffffe 123456", false, "Invalid memory address\n"}, // a long into the ROM
        {"e00000 12", false, "Invalid memory address\n"},
        {"1fffffe 1234", false, "Wrote 4660 at 01fffffe\n"},
        {"1fffffe 12345678", false, "Invalid memory address\n"}, // a long past the end of FastRAM
        {"2000000 12", false, "Invalid address 02000000\n"},
        {"ff000010 12", false, "Wrote 18 at 00000010\n"}, // cut to 24 bits
        {"f00000 12", false, "Invalid memory address\n"}, // I/O: no device here claims it
    };
    for (const Case &c : cases) {
        regs.s = c.user ? 0 : 1;
        EXPECT_EQ(run(ndebug::writeintomem, c.args), c.message) << c.args;
    }
    EXPECT_EQ(peek_w(0x1FFFFFE), 0x1234);
    EXPECT_EQ(peek_b(0xDFFFFE), 0x12);
}

// The whole access must lie in the cached 2 KB block: after a read has filled the cache with the top
// block of FastRAM, a word at its last byte is still refused.
TEST_F(DebuggerCommands, DumpShowsWordsItCannotReadAsUA) {
    poke_w(0x1FFFFFE, 0xBEEF);
    dump(0x1FFFFF0, 1);
    uint32_t cursor = 0;
    const std::string t = dump(0x1FFFFE1, 2, &cursor);
    EXPECT_EQ(t.substr(0, 11), "01ffffe1: \n");
    std::string all_ua;
    for (int i = 0; i < 16; i++)
        all_ua += "UA   ";
    EXPECT_EQ(t.substr(t.find("02000001: \n") + 11), all_ua + "\n");
    EXPECT_NE(t.find("00be UA   \n02000001"), std::string::npos) << t;
    EXPECT_EQ(cursor, 0x2000021u);
    // No device claims these I/O addresses in the test machine: every word is UA and the dump goes on.
    const std::string io = dump(0xFFF00000, 1);
    EXPECT_EQ(io.substr(0, 11), "fff00000: \n");
    EXPECT_EQ(io.substr(11), all_ua + "\n");
    // In user mode the first 2 KB are not readable.
    regs.s = 0;
    EXPECT_EQ(dump(0x7F0, 1).substr(11),
              "UA   UA   UA   UA   UA   UA   UA   UA   0000 0000 0000 0000 0000 0000 0000 0000 \n");
}

TEST_F(DebuggerCommands, BacktraceReadsOnlyWholeLongsOfGuestRam) {
    poke_l(0x1FFFFF8, 0x01020304);
    poke_l(0x1FFFFFC, 0x05060708);
    regs.a[7] = 0x1FFFFF8;
    dump(0x1FFFFF0, 1); // fills the read cache with the top block
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    ndebug::backtrace(f, 4);
    regs.a[7] = 0xFFFFFE; // the I/O area is not RAM
    ndebug::backtrace(f, 1);
    regs.a[7] = 0x700;
    regs.s = 0;
    ndebug::backtrace(f, 1);
    fclose(f);
    EXPECT_EQ(std::string(buf, len), "01fffff8: 01020304\n"
                                     "01fffffa: 03040506\n"
                                     "01fffffc: 05060708\n"
                                     " unknown address\n"
                                     " unknown address\n"
                                     " unknown address\n");
    free(buf);
}

TEST_F(DebuggerCommands, SaveAndLoadBlocks) {
    const std::string file = dir + "/block.bin";
    for (uint32_t i = 0; i < 0x40; i++)
        poke_b(0x3000 + i, (uint8_t)(i * 7 + 1));
    EXPECT_EQ(run(ndebug::saveintofile, file + " 3000 40"), "");
    const std::string saved = file_bytes(file);
    ASSERT_EQ(saved.size(), 0x40u);
    for (uint32_t i = 0; i < 0x40; i++)
        EXPECT_EQ((uint8_t)saved[i], peek_b(0x3000 + i));
    EXPECT_EQ(run(ndebug::loadintomemory, file + " 5001"), "");
    for (uint32_t i = 0; i < 0x40; i++)
        EXPECT_EQ(peek_b(0x5001 + i), peek_b(0x3000 + i));

    // The block may end at the end of guest memory, not one byte later; the sum does not wrap.
    EXPECT_EQ(run(ndebug::saveintofile, file + " 1ffff00 100"), "");
    EXPECT_EQ(file_bytes(file).size(), 0x100u);
    EXPECT_EQ(run(ndebug::saveintofile, file + " 1ffff00 101"), "Invalid memory address\n");
    EXPECT_EQ(run(ndebug::saveintofile, dir + "/wrapped ffffff00 200"), "Invalid memory address\n");
    EXPECT_EQ(access((dir + "/wrapped").c_str(), F_OK), -1) << "a refused block creates no file";
    regs.s = 0;
    EXPECT_EQ(run(ndebug::saveintofile, file + " 7ff 10"), "Invalid memory address\n");
    regs.s = 1;
    EXPECT_EQ(run(ndebug::saveintofile, file), "s command needs more arguments!\n");
    EXPECT_EQ(run(ndebug::saveintofile, file + " 3000"), "s command needs more arguments!\n");
    EXPECT_EQ(run(ndebug::saveintofile, dir + "/no/such/dir 3000 10"), "Couldn't open file\n");

    // A load stops at the first byte it cannot write; the bytes before it stay.
    EXPECT_EQ(run(ndebug::saveintofile, file + " 3000 4"), "");
    poke_w(0xDFFFFE, 0);
    EXPECT_EQ(run(ndebug::loadintomemory, file + " dffffe"), "Invalid memory address\n");
    EXPECT_EQ(peek_w(0xDFFFFE), (uint16_t)(peek_b(0x3000) << 8 | peek_b(0x3001)));
    EXPECT_EQ(run(ndebug::loadintomemory, file + " fffffffe"), "Invalid memory address\n");
    EXPECT_EQ(run(ndebug::loadintomemory, file), "l command needs more arguments!\n");
    EXPECT_EQ(run(ndebug::loadintomemory, dir + "/missing 3000"), "Couldn't open file\n");
}

TEST_F(DebuggerCommands, LogToFile) {
    const std::string file = dir + "/log.txt";
    ndebug::init();
    bx_options.startup.debugger = true;
    const std::string longline(100, 'x');
    ndebug::dbprintf("first");
    ndebug::dbprintf("%s", longline.c_str());
    bx_options.startup.debugger = false;
    EXPECT_EQ(run(ndebug::errorintofile, "  " + file + "\n"), "");
    EXPECT_EQ(file_bytes(file), "first\n" + longline + "\n");
    EXPECT_EQ(run(ndebug::errorintofile, "   "), "L command needs more arguments!\n");
    EXPECT_EQ(run(ndebug::errorintofile, dir + "/no/such/file"), "Couldn't open file\n");
}

TEST_F(DebuggerCommands, NumberConversion) {
    struct Case {
        const char *args, *message;
    } cases[] = {
        {" 0x1F", "31 0x1F 037 11111\n"},
        {"0 x 1f", "31 0x1F 037 11111\n"},
        {"0", "0 0x0 00 \n"},
        {"017", "15 0xF 017 1111\n"},
        {"10", "10 0xA 012 1010\n"},
        {"09", "0 0x0 00 \n"},
        {"0xffffffff", "-1 0xFFFFFFFF 037777777777 11111111111111111111111111111111\n"},
        {"", "N command needs one argument!\n"},
        {"x1", "N command needs one argument!\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run_p(ndebug::convertNo, c.args), c.message) << c.args;
}

TEST_F(DebuggerCommands, NumberReaders) {
    std::string s = "  1aF 0x12 123456789";
    char *p = s.data();
    EXPECT_EQ(ndebug::readhex(&p), 0x1AFu);
    EXPECT_EQ(ndebug::readhex(&p), 0u) << "a 0x prefix reads as 0 and stops at the x";
    EXPECT_EQ(*p, 'x');
    p++;
    EXPECT_EQ(ndebug::readhex(&p), 0x12u);
    EXPECT_EQ(ndebug::readhex(&p), 0x23456789u) << "wraps at 32 bits";
    std::string d = "77z";
    p = d.data();
    EXPECT_EQ(ndebug::readdec('9', &p), 977u);
    EXPECT_EQ(ndebug::readoct('9', &p), 0u);
    std::string b = "012";
    p = b.data();
    EXPECT_EQ(ndebug::readbin('1', &p), 0b101u);
    EXPECT_EQ(*p, '2');
}

TEST_F(DebuggerCommands, RegisterSetters) {
    regs.a[7] = 0x8000;
    run_p(ndebug::set_Ax, "8 1234");
    run_p(ndebug::set_Dx, "a 1234");
    run_p(ndebug::set_Dx, "3");
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(regs.a[i], 0u);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(regs.d[i], 0u);
    run_p(ndebug::set_Ax, "2 cafe");
    run_p(ndebug::set_Dx, " 7  fffffffe");
    EXPECT_EQ(regs.a[2], 0xCAFEu);
    EXPECT_EQ(regs.d[7], 0xFFFFFFFEu);

    run_p(ndebug::set_Px, "4 7");
    EXPECT_EQ(regs.intmask, 7u);
    run_p(ndebug::set_Px, "104 3"); // the low 8 bits select
    EXPECT_EQ(regs.intmask, 3u);
    run_p(ndebug::set_Px, "5 e00040");
    EXPECT_EQ(regs.pc, 0xE00040u);
    EXPECT_EQ(regs.fault_pc, 0xE00040u);
    run_p(ndebug::set_Px, "3 400");
    EXPECT_EQ(regs.vbr, 0x400u);
    // The active stack pointer (interrupt stack, S = 1, M = 0) is A7 itself.
    run_p(ndebug::set_Px, "1 7000");
    EXPECT_EQ(regs.isp, 0x7000u);
    EXPECT_EQ(regs.a[7], 0x7000u);
    run_p(ndebug::set_Px, "0 6000");
    EXPECT_EQ(regs.usp, 0x6000u);
    EXPECT_EQ(regs.a[7], 0x7000u);
    run_p(ndebug::set_Px, "6 1");
    run_p(ndebug::set_Px, "2");
    EXPECT_EQ(regs.msp, 0u);

    run_p(ndebug::set_Sx, "7 ffffffff");
    run_p(ndebug::set_Sx, "8 12345678");
    run_p(ndebug::set_Sx, "3 f000e000");
    run_p(ndebug::set_Sx, "9 1");
    EXPECT_EQ(regs.cacr, 0xFFFFFFFFu);
    EXPECT_EQ(regs.caar, 0x12345678u);
    EXPECT_EQ(regs.dtt0, 0xF000E000u);
    EXPECT_EQ(regs.tce, 0u);
}

TEST_F(DebuggerCommands, RegisterDisplay) {
    regs.a[0] = 0xA0;
    regs.d[7] = 0xD7;
    regs.a[7] = 0x7FF0;
    regs.vbr = 0x400;
    regs.sfc = 5;
    regs.dfc = 2;
    regflags.cznv = FLAGVAL_Z | FLAGVAL_V;
    regflags.x = 1;
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    ndebug::m68k_print(f);
    fclose(f);
    const std::string t(buf, len);
    free(buf);
    EXPECT_EQ(regs.isp, 0x7FF0u);
    EXPECT_EQ(t.substr(0, t.find("FP0")),
              " A0: 000000a0 A4: 00000000   D0: 00000000 D4: 00000000  USP=00000000\n"
              " A1: 00000000 A5: 00000000   D1: 00000000 D5: 00000000  ISP=00007ff0\n"
              " A2: 00000000 A6: 00000000   D2: 00000000 D6: 00000000  MSP=00000000\n"
              " A3: 00000000 A7: 00007ff0   D3: 00000000 D7: 000000d7  VBR=00000400\n"
              "T=00 S=1 M=0 X=1 N=0 Z=1 V=1 C=0           TC=0000\n"
              "CACR=00000000 DTT0=00000000 ITT0=00000000 SRP=00000000  SFC=101\n"
              "CAAR=00000000 DTT1=00000000 ITT1=00000000 URP=00000000  DFC=010\n");
    // Two lines of four FPU registers, each line ending in two FPSR condition bits.
    const std::string fp = t.substr(t.find("FP0"));
    EXPECT_NE(fp.find(" FP3: "), std::string::npos);
    EXPECT_NE(fp.find("N=0 Z=0\nFP4: "), std::string::npos) << fp;
    EXPECT_EQ(fp.substr(fp.size() - 10), "I=0 NAN=0\n");
}

// The step hook: with ignore_irq set, supervisor mode with M = 0 neither stops nor checks; a run to an
// address that is not reached only asks for the next instruction; a stop draws the screen and, at the end
// of standard input, lets the CPU run on.
TEST_F(DebuggerCommands, StepHook) {
    const int saved_stdin = dup(0);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    close(null);
    clearerr(stdin);
    auto hook = [] {
        SPCFLAGS_CLEAR(SPC_BREAK);
        testing::internal::CaptureStderr();
        debug();
        return testing::internal::GetCapturedStderr();
    };
    load_words(CODE, {0x4E71, 0x4E71});
    ndebug::breakpoint[0] = true;
    ndebug::breakpoint_address[0] = CODE;
    ndebug::do_breakpoints = 1;
    ignore_irq = 1;
    EXPECT_EQ(hook(), "");
    EXPECT_TRUE(SPCFLAGS_TEST(SPC_BREAK));
    regs.s = 0; // user mode: the breakpoint counts
    const std::string stopped = hook();
    EXPECT_NE(stopped.find("00001000: 4e71 4e71 0000 0000 0000 NOP.L \nnext PC: 00001002\nI>"),
              std::string::npos)
        << stopped;
    ignore_irq = 0;
    ndebug::breakpoint[0] = false;
    ndebug::do_breakpoints = 0;

    ndebug::do_skip = true;
    ndebug::skipaddr = CODE + 2;
    irqindebug = 0;
    EXPECT_EQ(hook(), "");
    EXPECT_TRUE(SPCFLAGS_TEST(SPC_BREAK));
    regs.pc = CODE + 2;
    irqindebug = 1;
    EXPECT_NE(hook().find("next PC: 00001004\n>"), std::string::npos);
    EXPECT_FALSE(ndebug::do_skip);
    EXPECT_EQ(irqindebug, 0) << "cleared at every stop";

    // A watch on an address that cannot be read stops at once.
    ndebug::do_skip_value = true;
    ndebug::value_test = 2;
    ndebug::value_addr = 0x3000000;
    EXPECT_NE(hook().find("Invalid memory address\n"), std::string::npos);
    EXPECT_FALSE(ndebug::do_skip_value);

    dup2(saved_stdin, 0);
    close(saved_stdin);
    clearerr(stdin);
}

} // namespace
