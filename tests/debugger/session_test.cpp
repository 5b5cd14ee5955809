// Scripted debugger sessions: the built program on a pseudo-terminal of 40 rows, booting a small ROM that
// enters the debugger through its EMUL_OP and then counts in D0 (tests/guest/debugger_loop.rom.S).
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/device_fixture.h"
#include "support/guest_image.h"

namespace {

constexpr int ROWS = 40;

class Session {
  public:
    Session(const std::vector<std::string> &args, const std::string &dir) {
        struct winsize ws = {};
        ws.ws_row = ROWS;
        ws.ws_col = 100;
        pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            hide_host_serial_port();
            setenv("HOME", dir.c_str(), 1); // the configuration folder (and its NVRAM) of the test's own
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::vector<char *> argv{(char *)VELKOR_PROGRAM};
            for (const std::string &a : args)
                argv.push_back((char *)a.c_str());
            argv.push_back(nullptr);
            alarm(120);
            execv(VELKOR_PROGRAM, argv.data());
            _exit(127);
        }
    }
    ~Session() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }

    // Reads until the text since the last call matches `re` at its end; returns that text (carriage
    // returns removed) and fails the test after 20 seconds.
    std::string until(const std::regex &re) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::regex_search(pending_, re)) {
            const int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now())
                                 .count();
            if (left <= 0) {
                ADD_FAILURE() << "timed out; the output so far:\n" << pending_;
                break;
            }
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char buf[65536];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) {
                ADD_FAILURE() << "the program closed the terminal; the output so far:\n" << pending_;
                break;
            }
            for (ssize_t i = 0; i < n; i++)
                if (buf[i] != '\r') pending_ += buf[i];
        }
        std::string out;
        out.swap(pending_);
        return out;
    }
    // One screen of the line mode: it ends with the prompt.
    std::string screen() {
        static const std::regex prompt(R"(next PC: [0-9a-f]{8}\n[iI]*>$)");
        return until(prompt);
    }
    void send(const std::string &text) {
        ASSERT_EQ(write(fd_, text.data(), text.size()), (ssize_t)text.size());
    }
    std::string command(const std::string &line) {
        send(line + "\n");
        return screen();
    }
    // Exit status of the program, or -1 when it does not end within 20 seconds.
    int wait_exit() {
        for (int i = 0; i < 200; i++) {
            // Keep the terminal drained, so that the program's last output never blocks it.
            struct pollfd p = {fd_, POLLIN, 0};
            char buf[4096];
            if (poll(&p, 1, 100) <= 0 || read(fd_, buf, sizeof buf) <= 0) usleep(100000);
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
        }
        return -1;
    }
    void signal(int sig) { kill(pid_, sig); }
    // What the program prints within `ms` milliseconds.
    std::string drain(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now())
                                 .count();
            if (left <= 0) break;
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; i++)
                if (buf[i] != '\r') pending_ += buf[i];
        }
        std::string out;
        out.swap(pending_);
        return out;
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool exited_ = false;
    std::string pending_;
};

// The register of a screen: "D0" gives the value after " D0: ".
uint32_t reg(const std::string &screen, const std::string &name) {
    const size_t at = screen.rfind(" " + name + ": ");
    if (at == std::string::npos) {
        ADD_FAILURE() << name << " not on the screen:\n" << screen;
        return 0;
    }
    return (uint32_t)std::stoul(screen.substr(at + name.size() + 3, 8), nullptr, 16);
}

// The address of the current instruction: the line before "next PC".
uint32_t pc(const std::string &screen) {
    static const std::regex line(R"(([0-9a-f]{8}): [^\n]*\nnext PC: [0-9a-f]{8}\n[iI]*>$)");
    std::smatch m;
    if (!std::regex_search(screen, m, line)) {
        ADD_FAILURE() << "no current instruction on the screen:\n" << screen;
        return 0;
    }
    return (uint32_t)std::stoul(m[1], nullptr, 16);
}

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DebuggerSession : public ::testing::Test {
  protected:
    void SetUp() override {
        const GuestImage img = load_guest_image("debugger_loop");
        start_ = img.sym("start");
        loop_ = img.sym("loop");
        store_done_ = img.sym("loop_store_done");
        dir_ = testing::TempDir() + "dbgsession_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        (void)!system(("rm -rf " + dir_ + " && mkdir -p " + dir_).c_str());
        std::ofstream(dir_ + "/config") << "[GLOBAL]\nEmuTOS = " << guest_path("debugger_loop.bin")
                                        << "\nFastRAM = 1\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n";
    }
    std::vector<std::string> args(bool debugger) {
        std::vector<std::string> a{"-c", dir_ + "/config", "-e"};
        if (debugger) a.push_back("-D");
        return a;
    }
    static std::string hex(uint32_t v) {
        char b[16];
        snprintf(b, sizeof b, "%x", v);
        return b;
    }
    static std::string hex8(uint32_t v) {
        char b[16];
        snprintf(b, sizeof b, "%08x", v);
        return b;
    }

    uint32_t start_ = 0, loop_ = 0, store_done_ = 0;
    std::string dir_;
};

// -D stops before the first instruction; t steps, an empty line repeats it, f runs to an address and a
// breakpoint stops the running machine each time round the loop; Q asks and quits with status 0.
TEST_F(DebuggerSession, StepRunToAndBreakpoints) {
    Session s(args(true), dir_);
    std::string sc = s.screen();
    EXPECT_EQ(pc(sc), start_);
    EXPECT_TRUE(
        has(sc, hex8(start_) + ": 46fc 2700 41f9 0001 0000 MV2SR.W #$2700\nnext PC: " + hex8(start_ + 4)))
        << sc;
    // Above the registers the log panel: terminal rows - 12 rows of 78 columns, each ending in "|".
    const std::string above = sc.substr(0, sc.find(" A0: "));
    const std::string panel = above.substr(above.size() - (ROWS - 12) * 80);
    EXPECT_TRUE(std::regex_match(panel, std::regex(R"(([^\n]{78}\|\n){28})"))) << panel;

    sc = s.command("t");
    EXPECT_EQ(pc(sc), start_ + 4);
    sc = s.command("");
    EXPECT_EQ(pc(sc), start_ + 10) << "an empty line repeats the last command";
    EXPECT_EQ(reg(sc, "A0"), 0x10000u);

    sc = s.command("f " + hex(loop_));
    EXPECT_EQ(pc(sc), loop_) << "over the debugger's own EMUL_OP";
    EXPECT_EQ(reg(sc, "D0"), 0u);
    sc = s.command("f");
    EXPECT_TRUE(has(sc, "f command needs one parameter!")) << sc;

    sc = s.command("B " + hex(store_done_));
    EXPECT_TRUE(has(sc, "Breakpoint on " + hex8(store_done_) + " added"));
    sc = s.command("g");
    EXPECT_EQ(pc(sc), store_done_);
    EXPECT_EQ(reg(sc, "D0"), 1u);
    sc = s.command("g");
    EXPECT_EQ(pc(sc), store_done_);
    EXPECT_EQ(reg(sc, "D0"), 2u);
    sc = s.command("B " + hex(store_done_));
    EXPECT_TRUE(has(sc, "Breakpoint on " + hex8(store_done_) + " removed"));

    // z runs to the instruction after the current one.
    sc = s.command("z");
    EXPECT_EQ(pc(sc), store_done_ + 2);

    s.send("Q\n");
    s.until(std::regex("Really quit\\?\n"));
    s.send("y\n");
    EXPECT_EQ(s.wait_exit(), 0);
}

// The value watch stops when the count reaches a value and when it changes; registers shown and set.
TEST_F(DebuggerSession, ValueWatchAndRegisters) {
    Session s(args(true), dir_);
    s.screen();
    std::string sc = s.command("v l 10000 5");
    EXPECT_EQ(reg(sc, "D0"), 5u);
    EXPECT_EQ(pc(sc), store_done_);
    sc = s.command("V w 10002");
    EXPECT_EQ(reg(sc, "D0"), 6u);
    sc = s.command("v x 10000 5");
    EXPECT_TRUE(has(sc, "v command needs for the 1st parameter b, w or l!"));
    sc = s.command("V");
    EXPECT_TRUE(has(sc, "V command needs one parameter!"));

    sc = s.command("D 3 1234abcd");
    EXPECT_EQ(reg(sc, "D3"), 0x1234ABCDu);
    sc = s.command("A 5 cafe");
    EXPECT_EQ(reg(sc, "A5"), 0xCAFEu);
    sc = s.command("A 8 1");
    EXPECT_EQ(reg(sc, "A0"), 0x10000u);
    sc = s.command("P 3 400");
    EXPECT_TRUE(has(sc, "VBR=00000400"));
    sc = s.command("S 7 80008000");
    EXPECT_TRUE(has(sc, "CACR=80008000"));
    sc = s.command("P 5 " + hex(loop_));
    EXPECT_EQ(pc(sc), loop_);
    EXPECT_TRUE(has(sc, "T=00 S=1 M=0 X=0 N=0 Z=0 V=0 C=0           TC=0000\n"));
    EXPECT_TRUE(has(sc, "I=0 NAN=0\n")) << "the FPU's two lines";
    sc = s.command("N 0x1F");
    EXPECT_TRUE(has(sc, "31 0x1F 037 11111")) << sc;

    // i and I show in the prompt.
    s.send("i\n");
    s.until(std::regex("\ni>$"));
    s.send("I\n");
    s.until(std::regex("\niI>$"));
    s.send("I\n");
    s.until(std::regex("\ni>$"));

    s.send("Q\n");
    s.until(std::regex("Really quit\\?\n"));
    s.send("n\n");
    s.screen();
    s.send("Q\n");
    s.until(std::regex("Really quit\\?\n"));
    s.send("Y\n");
    EXPECT_EQ(s.wait_exit(), 0);
}

// Memory dumped and written (the width from the digits typed), a block saved with s, clobbered and
// loaded back with l equal byte for byte, and the log written with L.
TEST_F(DebuggerSession, MemoryAndFiles) {
    Session s(args(true), dir_);
    s.screen();
    s.command("W 10000 12345678");
    s.command("W 10004 ab");
    s.command("W 10006 cdef");
    std::string sc = s.command("W 10008 1");
    EXPECT_TRUE(has(sc, "Wrote 1 at 00010008"));
    s.send("m 10000 1\n");
    std::string out = s.until(std::regex("Press ENTER\n$"));
    EXPECT_TRUE(has(out, "00010000: \n1234 5678 ab00 cdef 0100 0000 "));
    s.send("\n");
    s.screen();

    sc = s.command("s block.bin 10000 20");
    const std::string saved = file_bytes(dir_ + "/block.bin");
    ASSERT_EQ(saved.size(), 0x20u);
    EXPECT_EQ(saved.substr(0, 9), std::string("\x12\x34\x56\x78\xab\x00\xcd\xef\x01", 9));
    s.command("W 10000 0");
    s.command("W 10004 0");
    s.command("l block.bin 10000");
    s.command("s again.bin 10000 20");
    EXPECT_EQ(file_bytes(dir_ + "/again.bin"), saved);

    // Over the top of the 1 MB FastRAM: the block may end there, not a byte later.
    sc = s.command("s top.bin 10fffe0 20");
    EXPECT_EQ(file_bytes(dir_ + "/top.bin").size(), 0x20u);
    sc = s.command("s top2.bin 10fffe0 21");
    EXPECT_TRUE(has(sc, "Invalid memory address"));
    sc = s.command("s top3.bin");
    EXPECT_TRUE(has(sc, "s command needs more arguments!"));
    s.send("m 10fffe0 2\n");
    out = s.until(std::regex("Press ENTER\n$"));
    EXPECT_TRUE(has(out, "01100000: \nUA   UA   UA   "));
    s.send("\n");
    s.screen();

    s.command("B e00000");
    s.command("L debugger.log");
    const std::string log = file_bytes(dir_ + "/debugger.log");
    EXPECT_TRUE(has(log, "Wrote 305419896 at 00010000\n")) << log;
    EXPECT_TRUE(has(log, "Breakpoint on 00e00000 added\n"));

    s.send("Q\ny\n");
    EXPECT_EQ(s.wait_exit(), 0);
}

// A line longer than 79 characters is dropped whole: its tail never runs as a command (here an R that
// would reset the CPU).
TEST_F(DebuggerSession, OverlongLinesAreDropped) {
    Session s(args(true), dir_);
    s.screen();
    s.command("t");
    std::string sc = s.command("N 1" + std::string(90, ' ') + "R");
    EXPECT_EQ(pc(sc), start_ + 4);
    EXPECT_TRUE(has(sc, "Command line longer than 79 characters ignored")) << sc;
    EXPECT_FALSE(has(sc, "1 0x1 01 1"));
    sc = s.command("");
    EXPECT_EQ(pc(sc), start_ + 10) << "the last command is still t";
    sc = s.command("R");
    EXPECT_EQ(pc(sc), start_) << "R alone resets the CPU";
    s.send("Q\ny\n");
    EXPECT_EQ(s.wait_exit(), 0);
}

// Help pages, the vector dumps, the stack dump and the disassembly all end with "Press ENTER".
TEST_F(DebuggerSession, BlockCommands) {
    Session s(args(true), dir_);
    s.screen();
    s.send("h\n");
    std::string out = s.until(std::regex("Press ENTER\n$"));
    // 40 rows hold the 36 lines on one page.
    EXPECT_TRUE(has(out, "Help:\n h, ?                 show this help\n"));
    EXPECT_TRUE(has(out, " u                    dump the MMU translation tables and state\nPress ENTER\n"))
        << out;
    EXPECT_EQ(out.find("Press ENTER"), out.rfind("Press ENTER"));
    s.send("\n");
    s.screen();

    s.send("E\n");
    out = s.until(std::regex("Press ENTER\n$"));
    EXPECT_TRUE(has(out, "$00: Reset:SSP\t $00008000\n$04: EXECBASE\t $" + hex8(start_) + "\n")) << out;
    EXPECT_TRUE(has(out, "$7c: NMI\t $"));
    s.send("\n");
    s.screen();
    s.send("e\n");
    out = s.until(std::regex("Press ENTER\n$"));
    EXPECT_TRUE(has(out, "$80: TRAP 01\t $"));
    EXPECT_TRUE(has(out, "$b8: TRAP 15\t $"));
    s.send("\n");
    s.screen();

    s.send("b 2\n");
    out = s.until(std::regex("Press ENTER\n$"));
    EXPECT_TRUE(has(out, "00008000: ")) << out;
    EXPECT_TRUE(has(out, "00008002: "));
    s.send("\n");
    s.screen();

    s.send("d " + hex(start_) + " 2\n");
    out = s.until(std::regex("Press ENTER\n$"));
    EXPECT_TRUE(has(out, hex8(start_ + 4) + ": 41f9 0001 0000 7000 71ff LEA.L $00010000,A0\n")) << out;
    s.send("\n");
    s.screen();
    std::string sc = s.command("T 1234");
    EXPECT_TRUE(has(sc, "MMU disabled: 00001234"));

    s.send("Q\ny\n");
    EXPECT_EQ(s.wait_exit(), 0);
}

// The single-key mode steps with t and returns to the line mode with q; the memory browser moves a line
// down with k and a screen up with J (never below 0), and q leaves it.
TEST_F(DebuggerSession, SingleKeyModeAndMemoryBrowser) {
    Session s(args(true), dir_);
    s.screen();
    s.send("c 1\n");
    std::string sc = s.until(std::regex("next PC: [0-9a-f]{8}\n\\|$"));
    EXPECT_TRUE(has(sc, hex8(start_) + ": 46fc")) << sc;
    s.send("t");
    sc = s.until(std::regex("next PC: [0-9a-f]{8}\n\\|$"));
    EXPECT_EQ(reg(sc, "A0"), 0u);
    EXPECT_TRUE(has(sc, hex8(start_ + 4) + ": 41f9")) << sc;
    s.send("q");
    sc = s.screen();
    EXPECT_EQ(pc(sc), start_ + 4);

    // (40 - 2) / 2 = 19 lines of 32 bytes a screen.
    s.send("c 2\n");
    // The view is complete when its last line is there.
    auto view_to = [&](uint32_t last) {
        return s.until(std::regex("\n" + hex8(last) + ": \n([0-9a-f]{4} |UA   ){16}\n$"));
    };
    std::string view = view_to(0x240);
    EXPECT_TRUE(has(view, "\n00000000: \n0000 8000 00e0 001c ")) << view;
    s.send("k");
    view = view_to(0x260);
    EXPECT_TRUE(has(view, "\n00000020: \n")) << view;
    EXPECT_FALSE(has(view, "\n00000000: \n"));
    s.send("J");
    view = view_to(0x240);
    EXPECT_TRUE(has(view, "\n00000000: \n")) << view;
    s.send("q");
    sc = s.screen();
    EXPECT_EQ(pc(sc), start_ + 4);
    // Mode 3 acts as the line mode.
    sc = s.command("c 3");
    EXPECT_EQ(pc(sc), start_ + 4);
    sc = s.command("c");
    EXPECT_TRUE(has(sc, "c command needs one argument!"));
    sc = s.command("C");
    EXPECT_TRUE(has(sc, "States of debugger:"));
    EXPECT_TRUE(has(sc, "3:        MMU TT browser"));
    s.send("Q\ny\n");
    EXPECT_EQ(s.wait_exit(), 0);
}

// 256 breakpoints at most; the same address twice adds and removes.
TEST_F(DebuggerSession, BreakpointSlots) {
    Session s(args(true), dir_);
    s.screen();
    std::string sc;
    for (uint32_t i = 0; i < 256; i++)
        sc = s.command("B " + hex(0x100000 + 2 * i));
    EXPECT_TRUE(has(sc, "Breakpoint on 001001fe added"));
    sc = s.command("B 200000");
    EXPECT_TRUE(has(sc, "Maximum breakpoints reached - 256")) << sc;
    sc = s.command("B 100000");
    EXPECT_TRUE(has(sc, "Breakpoint on 00100000 removed"));
    sc = s.command("B " + hex(store_done_));
    EXPECT_TRUE(has(sc, "Breakpoint on " + hex8(store_done_) + " added"));
    sc = s.command("g");
    EXPECT_EQ(pc(sc), store_done_);
    sc = s.command("B");
    EXPECT_TRUE(has(sc, "f command needs one parameter!"));
    s.send("Q\ny\n");
    EXPECT_EQ(s.wait_exit(), 0);
}

// Without -D the guest's EMUL_OP 0x71FF activates the debugger, which stops after it. Once left with g, a
// second SIGINT does not stop the CPU: the machine runs on and no new debugger screen appears.
TEST_F(DebuggerSession, EmulOpActivationAndSecondInterrupt) {
    Session s(args(false), dir_);
    std::string sc = s.screen();
    EXPECT_EQ(pc(sc), loop_);
    EXPECT_EQ(reg(sc, "D0"), 0u);
    s.send("g\n");
    usleep(300000);
    s.signal(SIGINT);
    const std::string out = s.drain(800);
    EXPECT_FALSE(has(out, "next PC:")) << out;
}

// A machine running without the debugger stops in it at the first SIGINT.
TEST_F(DebuggerSession, InterruptActivation) {
    std::ofstream(dir_ + "/spin.config") << "[GLOBAL]\nEmuTOS = " << guest_path("debugger_spin.bin")
                                         << "\nFastRAM = 1\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n";
    const GuestImage spin = load_guest_image("debugger_spin");
    Session s({"-c", dir_ + "/spin.config", "-e"}, dir_);
    usleep(300000);
    s.signal(SIGINT);
    const std::string sc = s.screen();
    EXPECT_GE(pc(sc), spin.sym("spin"));
    EXPECT_LE(pc(sc), spin.sym("spin_end"));
    EXPECT_GT(reg(sc, "D0"), 0u) << "the machine ran before the signal";
    s.send("Q\ny\n");
    EXPECT_EQ(s.wait_exit(), 0);
}

} // namespace
