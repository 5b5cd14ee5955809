// The DSP thread behind the bus device: bootstrap, parking, and reset and shut-down from every state,
// each under a watchdog so that a hang fails at once.
#include "dsp_fixture.h"

#include "dsp_programs/thr_busy.h"
#include "dsp_programs/thr_count_jmp.h"
#include "dsp_programs/thr_count_wait.h"
#include "dsp_programs/thr_do.h"
#include "dsp_programs/thr_enddo.h"
#include "dsp_programs/thr_undef.h"

using namespace std::chrono_literals;

TEST(DspThreads, ParkedUntilTheBootstrapThenRunsItAtZero) {
    Board b;
    with_watchdog(20, "bootstrap", [&] {
        b.dev->reset();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(b.steps(), 0u);
        b.dev->handleWrite(0xFFA201, 0x85); // a host command before the bootstrap wakes nothing
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(b.steps(), 0u);
        b.boot(thr_busy_words);
        while (!(b.dev->handleRead(0xFFA202) & 1))
            std::this_thread::yield();
        uint32_t w = (uint32_t)b.dev->handleRead(0xFFA205) << 16;
        w |= (uint32_t)b.dev->handleRead(0xFFA206) << 8;
        w |= b.dev->handleRead(0xFFA207);
        EXPECT_EQ(w, 0x123456u);
        b.dev.reset(); // shut-down from a busy program
    });
}

TEST(DspThreads, ResetMidBootstrapStartsOver) {
    Board b;
    with_watchdog(20, "reset mid-bootstrap", [&] {
        b.dev->reset();
        for (int i = 0; i < 100; i++)
            b.dev->handleWrite(0xFFA207, 0x55);
        b.dev->reset();
        EXPECT_EQ(b.s().boot_count, 0);
        b.boot(thr_undef_words);
        b.settle();
        b.dev->reset(); // stops the thread; the memories are the 68k side's again
        EXPECT_EQ(b.s().int_ram[DSP_SPACE_P][0], 0x200008u);
        EXPECT_EQ(b.s().int_ram[DSP_SPACE_P][0x0A], 0x0BF080u); // jsr $0100, the ea form
        EXPECT_EQ(b.s().int_ram[DSP_SPACE_P][0x0B], 0x000100u);
        EXPECT_EQ(b.s().int_ram[DSP_SPACE_P][1], 0u);
    });
}

TEST(DspThreads, ParkedDspExecutesNothingAndResetReturns) {
    Board b;
    with_watchdog(20, "parked program", [&] {
        b.dev->reset();
        testing::internal::CaptureStderr();
        b.boot(thr_undef_words);
        const uint64_t parked = b.settle();
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(b.steps(), parked);
        EXPECT_LE(parked, 3u);
        b.dev->reset();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "Dsp: 0x0000: 0x200008 unknown instruction\n");
    });
}

TEST(DspThreads, BusyProgramResetAndShutdown) {
    Board b;
    with_watchdog(20, "busy program", [&] {
        b.dev->reset();
        b.boot(thr_busy_words);
        while (b.steps() < 100000)
            std::this_thread::yield();
        b.dev->reset();
        EXPECT_EQ(b.steps(), 0u);
        b.boot(thr_busy_words);
        while (b.steps() < 100000)
            std::this_thread::yield();
        b.dev.reset();
    });
}

// Steps that pause twice: two pops on an empty stack at a loop end; an undefined word's pause followed
// by a long interrupt on a full stack. Reset and shut-down end them.
TEST(DspThreads, TwoPauseStepsEndAtResetAndShutdown) {
    for (int round = 0; round < 2; round++) {
        for (bool loop_end : {true, false}) {
            SCOPED_TRACE(loop_end ? "loop end" : "undefined word then long interrupt");
            Board b;
            with_watchdog(20, "two-pause step", [&] {
                b.dev->reset();
                testing::internal::CaptureStderr();
                if (loop_end) {
                    b.s().reg[DSP_REG_SR] = 1u << DSP_SR_LF;
                    b.s().reg[DSP_REG_LA] = 0x1000;
                    b.s().reg[DSP_REG_LC] = 1;
                    b.boot(thr_busy_words);
                } else {
                    b.s().reg[DSP_REG_SP] = 15;
                    b.s().periph_regs[DSP_SPACE_X][DSP_HOST_HCR] = 1 << DSP_HCR_HCIE;
                    b.boot(thr_undef_words);
                    b.settle();
                    b.dev->handleWrite(0xFFA201, 0x85); // wakes it; the interrupt's push pauses again
                }
                const uint64_t parked = b.settle();
                std::this_thread::sleep_for(50ms);
                EXPECT_EQ(b.steps(), parked);
                if (round == 0)
                    b.dev->reset();
                else
                    b.dev.reset();
                testing::internal::GetCapturedStderr();
            });
        }
    }
}

// Two words sent to a DSP idling at a jump to itself (or in WAIT) with a fast receive interrupt: the
// second word's interrupt is taken although its wake-up was spent on the first, and the flag that says
// so comes while the 68k only polls ISR, which wakes nothing.
TEST(DspThreads, TwoWordsToAnIdleProgramBothTaken) {
    for (int round = 0; round < 20; round++) {
        for (bool wait : {false, true}) {
            Board b;
            with_watchdog(20, wait ? "count through WAIT" : "count through JMP", [&] {
                b.dev->reset();
                testing::internal::CaptureStderr();
                if (wait)
                    b.boot(thr_count_wait_words);
                else
                    b.boot(thr_count_jmp_words);
                if (round & 1) b.settle();
                b.send(0x000100 + round);
                b.send(0x000200 + round);
                while (!(b.dev->handleRead(0xFFA202) & 0x08))
                    std::this_thread::yield(); // HF2
                b.settle();
                const uint64_t parked = b.steps();
                std::this_thread::sleep_for(20ms);
                EXPECT_EQ(b.steps(), parked); // idle again, costing nothing
                b.dev.reset();
                testing::internal::GetCapturedStderr();
            });
        }
    }
}

// DO on a full stack pauses at both pushes, ENDDO on an empty one at both pops; reset and shut-down
// end either.
TEST(DspThreads, DoOnAFullStackAndEnddoOnAnEmptyOne) {
    for (bool quit : {false, true}) {
        for (bool enddo : {false, true}) {
            Board b;
            with_watchdog(20, enddo ? "ENDDO on an empty stack" : "DO on a full stack", [&] {
                b.dev->reset();
                if (enddo) {
                    b.boot(thr_enddo_words);
                } else {
                    b.s().reg[DSP_REG_SP] = 15;
                    b.boot(thr_do_words);
                }
                const uint64_t parked = b.settle();
                EXPECT_EQ(parked, 1u);
                if (quit)
                    b.dev.reset();
                else
                    b.dev->reset();
            });
        }
    }
}
