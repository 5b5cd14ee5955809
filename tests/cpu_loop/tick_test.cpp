// The 10 ms tick: Timer C periods counted in whole milliseconds from a controlled clock, the VBL every
// 20 ms, a Timer C faster than 1 kHz, and a clock past 2^32 ms.
#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>

#include "core/debugger.h"
#include "core/hardware.h"
#include "cpu/newcpu.h"
#include "hardware/mfp.h"
#include "host/host.h"

namespace {

class FixedClock : public HostClock {
  public:
    FixedClock() { ref_ms = 0; }
    uint64_t getCurTimeMs() override { return now; }
    uint64_t now = 0;
};

class TickTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE), 0);
        if (!host) host = new Host();
        delete host->clock;
        host->clock = clock = new FixedClock();
        if (!mfp) mfp = new MFP(0xFFFA00, 0x30);
    }

    void SetUp() override {
        debugging = 0;
        lastTicks = 0;
        timer_c(0x50, 192); // 38400 Hz / 192: 200 Hz, 5 ms
        __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED);
    }
    void TearDown() override { __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED); }

    static void timer_c(uint8_t control, uint8_t data) {
        mfp->handleWrite(0xFFFA1D, control);
        mfp->handleWrite(0xFFFA23, data);
    }
    // One tick at host time `ms`; true when it raised a VBL.
    static bool tick_at(uint64_t ms) {
        SPCFLAGS_CLEAR(SPC_VBL);
        clock->now = ms;
        invoke200HzInterrupt();
        return SPCFLAGS_TEST(SPC_VBL);
    }

    static FixedClock *clock;
};

FixedClock *TickTest::clock = nullptr;

TEST_F(TickTest, PeriodsCarryTheirRemainder) {
    ASSERT_EQ(mfp->timerC_ms_ticks(), 5u);
    tick_at(1000);
    EXPECT_EQ(lastTicks, 1000u); // the first tick after a new reference delivers one period
    tick_at(1003);
    EXPECT_EQ(lastTicks, 1000u); // less than a period: nothing yet
    tick_at(1012);
    EXPECT_EQ(lastTicks, 1010u); // two periods, 2 ms carried over
    tick_at(1014);
    EXPECT_EQ(lastTicks, 1010u);
    tick_at(1015);
    EXPECT_EQ(lastTicks, 1015u);
}

TEST_F(TickTest, VblEveryTwentyMilliseconds) {
    int vbls = 0;
    tick_at(2000);
    for (int i = 1; i <= 10; i++)
        vbls += tick_at(2000 + 10 * i);
    EXPECT_EQ(vbls, 5);
    // A 50 Hz Timer C: every delivered period raises a VBL.
    timer_c(0x70, 245); // 12288 Hz / 245: 50 Hz, 20 ms
    ASSERT_EQ(mfp->timerC_ms_ticks(), 20u);
    lastTicks = 0;
    tick_at(3000);
    for (int i = 1; i <= 4; i++)
        EXPECT_TRUE(tick_at(3000 + 20 * i)) << i;
}

TEST_F(TickTest, TimerCAboveOneKilohertzCountsAsOneMillisecond) {
    timer_c(0x10, 1); // 614400 Hz
    ASSERT_EQ(mfp->timerC_ms_ticks(), 0u);
    tick_at(500);
    EXPECT_EQ(lastTicks, 500u);
    tick_at(507);
    EXPECT_EQ(lastTicks, 507u);
}

TEST_F(TickTest, ClockBeyondThirtyTwoBits) {
    const uint64_t t = (1ull << 33) + 3;
    tick_at(t);
    EXPECT_EQ(lastTicks, t);
    tick_at(t + 4);
    EXPECT_EQ(lastTicks, t);
    tick_at(t + 5);
    EXPECT_EQ(lastTicks, t + 5);
}

} // namespace
