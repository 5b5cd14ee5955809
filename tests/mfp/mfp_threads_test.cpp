// Channel 13 raised from another thread, as the sound DMA does from the audio thread, while the CPU
// thread runs the interrupt pass: no raise is lost, also when the pass meets a stale request.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "cpu/newcpu.h"
#include "hardware/mfp.h"
#include "support/cpu_fixture.h"

namespace {

class MfpThreads : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        mfp = new MFP(0xFFFA00, 0x30);
        mfp->handleWrite(0xFFFA17, 0x40); // VR, automatic end of interrupt
        mfp->handleWrite(0xFFFA07, 0x20); // IERA: channel 13
        mfp->handleWrite(0xFFFA13, 0x20); // IMRA
    }
    void TearDown() override {
        delete mfp;
        mfp = nullptr;
        __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED);
    }
};

TEST_F(MfpThreads, NoRaiseFromTheAudioThreadIsLost) {
    constexpr int RAISES = 20000;
    std::atomic<int> delivered{0};
    std::atomic<bool> done{false};
    std::atomic<int> lost_at{-1};

    std::thread audio([&] {
        for (int i = 0; i < RAISES; i++) {
            // Every other raise follows a stale request, so that the pass's acknowledge finds nothing just
            // as the channel is raised.
            if (i & 1) {
                TriggerMFP(true);
                for (int spin = (i * 7919) % 3000; spin > 0; spin--)
                    std::atomic_signal_fence(std::memory_order_seq_cst); // kept by the compiler
            }
            mfp->IRQ(13, 1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (delivered.load() <= i) {
                if (std::chrono::steady_clock::now() > deadline) {
                    lost_at = i;
                    done = true;
                    return;
                }
                std::this_thread::yield();
            }
        }
        done = true;
    });

    testing::internal::CaptureStderr(); // the acknowledges of stale requests log
    while (!done.load()) {
        regs.sr = 0x2000;
        MakeFromSR();
        regs.a[7] = STACK_TOP;
        if (SPCFLAGS_TEST(SPC_MFP)) {
            m68k_do_specialties();
            if (regs.a[7] != STACK_TOP) {
                EXPECT_EQ(regs.pc, VECTOR_STUBS + 4 * 0x4D);
                delivered++;
            }
        } else {
            std::this_thread::yield();
        }
    }
    audio.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(lost_at.load(), -1) << "raise never delivered";
    EXPECT_EQ(delivered.load(), RAISES);
}

} // namespace
