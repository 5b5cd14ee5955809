// Runs of the loop: an instruction that lies wholly in the instruction page runs the next one itself,
// without a return to the loop. Long runs end, the switch to the checked path near a page's end changes
// nothing, and a fault inside a run stacks the faulting instruction's own address.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/hardware.h"
#include "loop_support.h"

using namespace std::chrono_literals;

namespace {

constexpr uint32_t ISP = 0x8000, USP = 0x5000;

class RunTest : public LoopTest {
  protected:
    void run_from(uint32_t pc) {
        regs.pc = pc;
        m68k_execute();
        quit_program = 0;
    }
};

TEST_F(RunTest, LongRunInOnePageEnds) {
    // 65,536 rounds of addq/dbra, 131,074 instructions without a reason to leave the run.
    enter(0x2700, USP, ISP, 0x9000);
    load_words(CODE, {0x7000, 0x323C, 0xFFFF, 0x5280, 0x51C9, 0xFFFC, OP_QUIT});
    run_from(CODE);
    EXPECT_EQ(regs.d[0], 0x10000u);
    EXPECT_EQ(regs.pc, CODE + 14);
}

TEST_F(RunTest, CodeNearThePageEndRunsAsAnywhere) {
    // Instructions of 2 to 8 bytes started at every even offset from 0xFC0 to 0xFFE of a page: those that
    // lie wholly in the page run from the run, the rest through the checked fetch, some across the end.
    const std::vector<uint16_t> code = {
        0x203C, 0x1111, 0x1111, // move.l #$11111111,d0
        0xD0BC, 0x0102, 0x0304, // add.l #$01020304,d0
        0x41F9, 0x1234, 0x5678, // lea $12345678,a0
        0x2631, 0x2D30, 0x0000, 0x0100, // move.l ($100,a1,d2.l*4),d3
        0x2200,                 // move.l d0,d1
        0x4841,                 // swap d1
        OP_QUIT,
    };
    poke_l(0x2110, 0xCAFEF00D);
    for (uint32_t off = 0xFC0; off <= 0xFFE; off += 2) {
        SCOPED_TRACE(off);
        enter(0x2700, USP, ISP, 0x9000);
        const uint32_t at = 0x3000 + off;
        load_words(at, code);
        regs.d[0] = regs.d[1] = regs.d[3] = 0;
        regs.a[0] = 0;
        regs.a[1] = 0x2000;
        regs.d[2] = 4;
        run_from(at);
        EXPECT_EQ(regs.d[0], 0x12131415u);
        EXPECT_EQ(regs.d[1], 0x14151213u);
        EXPECT_EQ(regs.d[3], 0xCAFEF00Du);
        EXPECT_EQ(regs.a[0], 0x12345678u);
        EXPECT_EQ(regs.pc, at + 2 * (uint32_t)code.size());
    }
}

TEST_F(RunTest, FaultInsideARunStacksTheFaultingInstruction) {
    // moveq #1-#4,d0, then move.l (a0),d1 with A0 outside guest memory; vector 2 ends the loop. The first
    // fetches fill the instruction page, the last moveqs and the move run from the run.
    enter(0x2700, USP, ISP, 0x9000);
    load_words(CODE, {0x7001, 0x7002, 0x7003, 0x7004, 0x2210, 0x7005, OP_QUIT});
    load_words(stub(2), {OP_QUIT});
    regs.a[0] = 0x40000000;
    run_from(CODE);
    EXPECT_EQ(regs.d[0], 4u);
    EXPECT_EQ(regs.pc, stub(2) + 2);
    const uint32_t f = ISP - 60;
    EXPECT_EQ(peek_w(f + 6), 0x7008);
    EXPECT_EQ(peek_l(f + 2), CODE + 8);
    EXPECT_EQ(peek_l(f + 8), 0x40000000u);
}

TEST_F(RunTest, JumpOutOfTheGuestBlockInsideARunFaults) {
    // moveq #1,d0; moveq #2,d0; jmp $40000000, where there is no memory: the run leaves for the checked
    // fetch, which raises the access error (vector 2 ends the loop), and reads no host byte out there.
    enter(0x2700, USP, ISP, 0x9000);
    load_words(CODE, {0x7001, 0x7002, 0x4EF9, 0x4000, 0x0000, OP_QUIT});
    load_words(stub(2), {OP_QUIT});
    run_from(CODE);
    EXPECT_EQ(regs.d[0], 2u);
    EXPECT_EQ(regs.pc, stub(2) + 2);
    EXPECT_EQ(peek_l(ISP - 60 + 8), 0x40000000u);
}

TEST_F(RunTest, RequestsFromOtherThreadsEndARun) {
    // bra.s * never leaves its page: only the request can end the run. A VBL at mask 0 is taken with the
    // loop's PC stacked; a quit request ends the loop.
    struct Case {
        const char *what;
        void (*request)();
        uint32_t pc; // where the CPU ends
    };
    const Case cases[] = {
        {"VBL", [] { TriggerVBL(); }, stub(28) + 2},
        {"quit", [] { Quit680x0(); }, CODE + 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        enter(0x2000, USP, ISP, 0x9000);
        load_words(CODE, {0x7001, 0x7002, 0x7003, 0x60FE});
        load_words(stub(28), {OP_QUIT});
        std::atomic<bool> ended{false};
        bool stuck = false;
        std::thread other([&] {
            std::this_thread::sleep_for(20ms);
            c.request();
            for (int i = 0; i < 200 && !ended; i++) std::this_thread::sleep_for(10ms);
            if (ended) return;
            // The run missed the request: end it through its page test and fail.
            stuck = true;
            Quit680x0();
            __atomic_store_n(&ipage_inner, 0, __ATOMIC_RELAXED);
        });
        run_from(CODE);
        ended = true;
        other.join();
        EXPECT_FALSE(stuck);
        EXPECT_EQ(regs.pc, c.pc);
        EXPECT_EQ(regs.d[0], 3u);
        if (c.pc == stub(28) + 2) {
            EXPECT_EQ(peek_l(ISP - 6), CODE + 6);
        }
    }
}

// Records the PC that the CPU shows while the device is read.
class PcWitness : public BASE_IO {
  public:
    PcWitness() : BASE_IO(0xFF8000, 2) {}
    uint8_t handleRead(uint32_t) override {
        seen.push_back(regs.pc);
        return 0;
    }
    std::vector<uint32_t> seen;
};

TEST_F(RunTest, ADeviceReadInsideARunSeesTheReadingInstruction) {
    // moveq #1-#3,d0, then move.b $FF8000,d1 and move.b $FF8000,d2 from the run: each read goes
    // through the slow path, which the device's PC comes from.
    BASE_IO *saved[VLKHW_COUNT];
    std::memcpy(saved, vlkhw, sizeof saved);
    std::memset(vlkhw, 0, sizeof vlkhw);
    PcWitness device;
    vlkhw[0] = &device;
    enter(0x2700, USP, ISP, 0x9000);
    load_words(CODE, {0x7001, 0x7002, 0x7003, 0x1239, 0x00FF, 0x8000, 0x1439, 0x00FF, 0x8000, OP_QUIT});
    run_from(CODE);
    std::memcpy(vlkhw, saved, sizeof saved);
    EXPECT_EQ(device.seen, (std::vector<uint32_t>{CODE + 6, CODE + 12}));
    EXPECT_EQ(regs.pc, CODE + 20);
}

} // namespace
