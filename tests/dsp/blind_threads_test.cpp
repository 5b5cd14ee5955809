// Transfers that do not look at TXDE and RXDF between words: a 68k program of our own moving blocks
// blind and handshaken through three DSP programs, and the bounded waits of the 68k side against a DSP
// that never reads, one parked for something else and one stopped by a reset.
#include "dsp_fixture.h"

#include "core/cmdline.h"
#include "core/main.h"
#include "core/parameters.h"
#include "cpu/newcpu.h"
#include "support/guest_image.h"
#include "support/machine_options.h"

#include "dsp_programs/thr_spin.h"
#include "dsp_programs/thr_undef.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// SDL 1.2 is not built for ThreadSanitizer, which therefore misreads the locking inside its own mutex
// calls once the whole machine runs in this process.
extern "C" const char *__tsan_default_suppressions() {
    return "race:SDL_mutexP\n";
}

namespace {

// The guest runs one of its DSP programs (bit 0 of `selected` the first) and prints a line per block
// length and way with the number of wrong answers; a lost or stale word shows as wrong answers, or as
// "timeout" when the DSP program waits for a word that was overwritten.
void run_guest_transfers(uint32_t selected, const char *program) {
    machine_test_options();
    std::memset(MEMBaseDiff + 0xFA0000, 0, 16); // no cartridge
    safe_strncpy(bx_options.global.emutos, guest_path("dsp_xfer.bin").c_str(), BX_PATH);
    std::string expect;
    for (const char *length : {"00000001", "00000008", "00000200", "00001000"})
        for (const char *way : {"blind", "handshaken"})
            expect += std::string(program) + " " + way + " " + length + ": 00000000\n";
    expect += "bye\n";
    with_watchdog(180, program, [&] {
        testing::internal::CaptureStderr();
        ASSERT_TRUE(InitAll()) << testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStderr();
        const uint32_t at = 0x28004; // the guest's program selection
        for (int i = 0; i < 4; i++)
            MEMBaseDiff[at + i] = (uint8_t)(selected >> (24 - 8 * i));
        testing::internal::CaptureStdout();
        Start680x0();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expect);
        ExitAll();
    });
    quit_program = 0;
    SPCFLAGS_CLEAR(~0u);
}

} // namespace

// Each block taken whole into X memory before the first answer.
TEST(DspThreads, GuestBlocksTakenWholeThenAnswered) {
    run_guest_transfers(1, "block");
}

// Each word answered as it arrives.
TEST(DspThreads, GuestWordsAnsweredAsTheyArrive) {
    run_guest_transfers(2, "echo");
}

// Each word answered after 200 instructions of other work.
TEST(DspThreads, GuestWordsAnsweredAfterOtherWork) {
    run_guest_transfers(4, "work");
}

// 100 words written blind to a running DSP: one that never reads HRX lets each write return after its
// bound of DSP instructions, one parked on an undefined word at once; either way the first word sits in
// HRX, the last in the three bytes, and the machine goes on. A long write waits once, not at each of its
// bytes: each wake-up runs the parked DSP's undefined word once, and a write wakes it at most twice.
TEST(DspThreads, BlindWritesToADspThatNeverReads) {
    for (bool parked : {false, true}) {
        SCOPED_TRACE(parked ? "parked" : "busy");
        Board p;
        with_watchdog(60, "blind writes", [&] {
            p.dev->reset();
            testing::internal::CaptureStderr();
            if (parked) {
                p.boot(thr_undef_words);
                p.settle();
            } else {
                p.boot(thr_spin_words);
            }
            uint64_t parked_steps = 0;
            for (uint32_t i = 0; i < 100; i++) {
                const uint64_t before = p.steps();
                const auto start = Clock::now();
                p.dev->handleWriteL(0xFFA204, 0x100000 + i);
                EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(DSP_HOST_WAIT_MAX_MS) + 50ms);
                const uint64_t ran = p.steps() - before;
                if (parked) {
                    EXPECT_LE(ran, 4u) << i;
                    parked_steps += ran;
                } else if (i >= 2) { // the first goes to HRX, the second into the empty bytes
                    EXPECT_GE(ran, DSP_HOST_WAIT_STEPS) << i;
                }
            }
            if (parked) {
                EXPECT_LE(parked_steps, 200u) << "a wait at each byte of a long write";
            }
            {
                std::lock_guard<std::mutex> lock(p.s().port_mutex);
                EXPECT_EQ(p.s().hrx, 0x100000u);
                EXPECT_EQ(p.s().host_tx[0], 0x10);
                EXPECT_EQ(p.s().host_tx[1], 0x00);
                EXPECT_EQ(p.s().host_tx[2], 0x63);
                EXPECT_EQ(p.s().host_regs[CPU_HOST_ISR] & 0x02, 0); // TXDE clear
            }
            if (!parked) {
                const uint64_t now = p.steps();
                while (p.steps() == now)
                    std::this_thread::yield();
            }
            p.dev.reset();
            testing::internal::GetCapturedStderr();
        });
    }
}

// Reads of the data bytes with RXDF clear: a busy DSP that writes nothing more gets its bound and the
// 68k reads the last bytes again; a parked DSP and one stopped by a reset, and every other offset, do
// not make the 68k wait at all.
TEST(DspThreads, BlindReadsWaitOnlyForARunningDsp) {
    Board p;
    with_watchdog(60, "blind reads", [&] {
        p.dev->reset();
        p.boot(thr_spin_words); // sends $123456, then spins
        while (!(p.dev->handleRead(0xFFA202) & 1))
            std::this_thread::yield();
        EXPECT_EQ(p.dev->handleReadL(0xFFA204) & 0xFFFFFF, 0x123456u);
        const auto waits = Clock::now();
        for (int i = 0; i < 3; i++) {
            const uint64_t before = p.steps();
            EXPECT_EQ(p.dev->handleReadL(0xFFA204) & 0xFFFFFF, 0x123456u);
            EXPECT_GE(p.steps() - before, DSP_HOST_WAIT_STEPS);
        }
        const auto three_waits = Clock::now() - waits;
        // The fastest of three runs of 1000 reads, so that the host taking the core away once does not count.
        auto fastest = Clock::duration::max();
        for (int run = 0; run < 3; run++) {
            const auto start = Clock::now();
            for (int i = 0; i < 1000; i++)
                p.dev->handleRead(0xFFA202 + (i & 1)); // ISR and IVR
            fastest = std::min(fastest, Clock::now() - start);
        }
        EXPECT_LT(fastest, three_waits);

        testing::internal::CaptureStderr();
        for (bool stopped : {false, true}) {
            SCOPED_TRACE(stopped ? "stopped" : "parked");
            p.dev->reset();
            if (!stopped) {
                p.boot(thr_undef_words);
                p.settle();
            }
            const auto begin = Clock::now();
            for (int i = 0; i < 100; i++) {
                p.dev->handleReadL(0xFFA204);
                p.dev->handleWrite(0xFFA205, 0); // no wait either; no word completed, no bootstrap word
            }
            EXPECT_LT(Clock::now() - begin, 1s); // one wait on a DSP that runs nothing would last 100 ms
            EXPECT_LT(p.steps(), DSP_HOST_WAIT_STEPS); // no wait ran to its bound
        }
        p.dev.reset();
        testing::internal::GetCapturedStderr();
    });
}
