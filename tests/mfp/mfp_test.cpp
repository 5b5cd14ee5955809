// The MFP's registers, its acknowledge with Timer C periods and in-service priority, the GPIP edges, and
// the level-6 request as the core's interrupt pass sees it.
#include <gtest/gtest.h>
#include <string>

#include "cpu/newcpu.h"
#include "hardware/mfp.h"
#include "support/cpu_fixture.h"

namespace {

constexpr uint32_t GPIP = 0xFFFA01, AER = 0xFFFA03, DDR = 0xFFFA05, IERA = 0xFFFA07, IERB = 0xFFFA09,
                   IPRA = 0xFFFA0B, IPRB = 0xFFFA0D, ISRA = 0xFFFA0F, ISRB = 0xFFFA11, IMRA = 0xFFFA13,
                   IMRB = 0xFFFA15, VR = 0xFFFA17, TACR = 0xFFFA19, TCDCR = 0xFFFA1D, TCDR = 0xFFFA23,
                   TSR = 0xFFFA2D;

class MfpTest : public ::testing::Test {
  protected:
    void SetUp() override { __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED); }
    void TearDown() override { __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED); }

    uint8_t rd(uint32_t a) { return m.handleRead(a); }
    void wr(uint32_t a, uint8_t v) { m.handleWrite(a, v); }
    // Enables and unmasks channel c.
    void enable(int c) {
        const uint32_t ie = c >= 8 ? IERA : IERB, im = c >= 8 ? IMRA : IMRB;
        wr(ie, rd(ie) | (1 << (c & 7)));
        wr(im, rd(im) | (1 << (c & 7)));
    }
    static bool requested() { return SPCFLAGS_TEST(SPC_MFP); }
    // The acknowledge, with what it logged.
    int ack(std::string *log = nullptr) {
        testing::internal::CaptureStderr();
        const int v = m.doInterrupt();
        const std::string err = testing::internal::GetCapturedStderr();
        if (log) *log = err;
        return v;
    }

    MFP m{0xFFFA00, 0x30};
};

TEST_F(MfpTest, ReadBackOfTheFixedAndWrittenRegisters) {
    enable(6);
    enable(13);
    m.IRQ(13, 1);
    struct Case {
        const char *name;
        uint32_t write_at;
        int value; // -1: no write
        uint32_t read_at;
        uint8_t expected;
    } cases[] = {
        {"VR after reset", 0, -1, VR, 0x00},
        {"IPRA shows 0x20 whatever is pending", 0, -1, IPRA, 0x20},
        {"GPIP bits 5 and 0 read 0 with every line high", 0, -1, GPIP, 0xDE},
        {"a stopped timer's data reads as written: A", 0xFFFA1F, 0x55, 0xFFFA1F, 0x55},
        {"B", 0xFFFA21, 0x66, 0xFFFA21, 0x66},
        {"D", 0xFFFA25, 0x77, 0xFFFA25, 0x77},
        {"TCDCR reads back as written", TCDCR, 0x51, TCDCR, 0x51},
        {"TACR keeps the low four bits", TACR, 0x18, TACR, 0x08},
        {"TSR: transmit buffer empty", 0, -1, TSR, 0x80},
        {"USART data reads 0", 0xFFFA2F, 0x55, 0xFFFA2F, 0x00},
        {"even offsets read 0", 0xFFFA00, 0x55, 0xFFFA00, 0x00},
        {"beyond the registers", 0xFFFA31, 0x55, 0xFFFA31, 0x00},
        {"DDR", DDR, 0x0F, DDR, 0x0F},
        {"GPIP output bits take the written value", GPIP, 0x00, GPIP, 0xD0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value >= 0) wr(c.write_at, (uint8_t)c.value);
        EXPECT_EQ(rd(c.read_at), c.expected);
    }
}

TEST_F(MfpTest, VectorsWithAutomaticAndSoftwareEndOfInterrupt) {
    enable(6);
    m.setGPIPbit(0x10, 0);
    EXPECT_TRUE(requested());
    EXPECT_EQ(ack(), 6) << "vector base 0 after reset";
    EXPECT_EQ(rd(ISRB), 0) << "automatic end of interrupt";
    EXPECT_FALSE(requested());

    wr(VR, 0x48);
    m.setGPIPbit(0x10, 0x10);
    m.setGPIPbit(0x10, 0);
    EXPECT_EQ(ack(), 0x46);
    EXPECT_EQ(rd(ISRB), 0x40);

    // Timer C (lower priority) while channel 6 is in service: pending, logged, no request.
    enable(5);
    testing::internal::CaptureStderr();
    m.IRQ(5, 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("irq_inservice has higher priority"),
              std::string::npos);
    EXPECT_EQ(rd(IPRB), 0x20);
    EXPECT_FALSE(requested());
    wr(ISRB, (uint8_t)~0x40); // the guest ends channel 6
    EXPECT_TRUE(requested());
    EXPECT_EQ(ack(), 0x45);
    EXPECT_EQ(rd(ISRB), 0x20);

    // A VR write with S clear ends every interrupt in service.
    wr(VR, 0x40);
    EXPECT_EQ(rd(ISRB), 0);
}

// With software end of interrupt a channel raised again while its own in-service bit is set waits: the
// acknowledge answers 0 until the guest clears that bit, then the channel's vector comes.
TEST_F(MfpTest, ChannelRaisedAgainWhileInServiceWaitsForItsEnd) {
    wr(VR, 0x48);
    enable(13);
    m.IRQ(13, 1);
    EXPECT_EQ(ack(), 0x4D);
    EXPECT_EQ(rd(ISRA), 0x20);

    m.IRQ(13, 1);
    EXPECT_EQ(ack(), 0) << "its own in-service bit holds it";
    EXPECT_FALSE(requested());
    EXPECT_EQ(ack(), 0) << "and keeps holding it";

    wr(ISRA, (uint8_t)~0x20); // the guest ends channel 13: the pending request comes through
    EXPECT_TRUE(requested());
    EXPECT_EQ(ack(), 0x4D);
    EXPECT_EQ(rd(ISRA), 0x20);
    EXPECT_EQ(ack(), 0) << "delivered once";
}

TEST_F(MfpTest, TimerCDataCountsDownToTwoAndReloadsAtTheTick) {
    wr(TCDR, 192); // data first, as the system does: a running timer keeps its current count
    wr(TCDCR, 0x50);
    EXPECT_EQ(m.timerC_ms_ticks(), 5u);
    for (int expected = 191; expected >= 2; expected--)
        ASSERT_EQ(rd(TCDR), expected);
    EXPECT_EQ(rd(TCDR), 2);
    m.IRQ(5, 1);
    EXPECT_EQ(rd(TCDR), 191);
    wr(TCDR, 100);
    EXPECT_EQ(m.timerC_ms_ticks(), 2u) << "384 Hz";
}

TEST_F(MfpTest, EveryTimerCPeriodIsOneAcknowledge) {
    wr(VR, 0x40);
    enable(5);
    m.IRQ(5, 3);
    EXPECT_EQ(ack(), 0x45);
    EXPECT_EQ(ack(), 0x45);
    EXPECT_EQ(rd(IPRB), 0x20);
    EXPECT_EQ(ack(), 0x45);
    EXPECT_EQ(rd(IPRB), 0x00) << "the third clears the pending bit";
    std::string log;
    EXPECT_EQ(ack(&log), 0);
    EXPECT_NE(log.find("mfp_do_interrupt called with no pending interrupt"), std::string::npos);
    EXPECT_FALSE(requested());

    // Periods counted while the channel is only masked are kept.
    wr(IMRB, 0);
    m.IRQ(5, 2);
    EXPECT_FALSE(requested());
    wr(IMRB, 0x20);
    EXPECT_EQ(ack(), 0x45);
    EXPECT_EQ(ack(), 0x45);
    EXPECT_EQ(ack(), 0);
}

TEST_F(MfpTest, ClearingTheTimerCPendingBitCancelsItsBacklog) {
    wr(VR, 0x40);
    enable(5);
    struct Case {
        const char *name;
        uint32_t reg;
        uint8_t value;
    } cases[] = {{"IPRB write", IPRB, (uint8_t)~0x20}, {"IERB write", IERB, 0x00}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m.IRQ(5, 3);
        EXPECT_EQ(ack(), 0x45);
        wr(c.reg, c.value);
        enable(5);
        m.IRQ(5, 1);
        EXPECT_EQ(ack(), 0x45);
        EXPECT_EQ(ack(), 0) << "the cancelled periods stay cancelled";
    }
}

TEST_F(MfpTest, ADisabledChannelLosesItsPendingBitButNotTheRequest) {
    enable(13);
    m.IRQ(13, 1);
    wr(IERA, 0);
    EXPECT_EQ(rd(IPRB), 0);
    EXPECT_TRUE(requested());
    std::string log;
    EXPECT_EQ(ack(&log), 0);
    EXPECT_NE(log.find("mfp_do_interrupt called with no pending interrupt"), std::string::npos);
    EXPECT_FALSE(requested());
    m.IRQ(13, 1);
    EXPECT_FALSE(requested()) << "a disabled channel is not raised";
}

TEST_F(MfpTest, PendingAndInServiceWritesOnlyClear) {
    wr(VR, 0x48);
    for (int c : {8, 13, 15})
        enable(c);
    m.IRQ(13, 1);
    m.IRQ(8, 1);
    m.IRQ(15, 1);
    EXPECT_EQ(ack(), 0x4F);
    wr(IPRA, 0xFF);
    EXPECT_EQ(ack(), 0) << "15 in service holds the others";
    wr(ISRA, 0xFF);
    EXPECT_EQ(rd(ISRA), 0x80) << "0xFF changes nothing";
    wr(ISRA, 0);
    EXPECT_EQ(rd(ISRA), 0);
    EXPECT_TRUE(requested());
    wr(IPRA, 0);
    EXPECT_FALSE(requested()) << "nothing pending: withdrawn";
    EXPECT_EQ(ack(), 0);
}

TEST_F(MfpTest, GpipEdgesAndActiveEdgeWrites) {
    enable(6);
    enable(7);
    struct Case {
        const char *name;
        int aer;         // -1: unchanged
        int mask, value; // line drive; mask 0: none
        uint8_t pending; // IPRB afterwards, then cleared
    } cases[] = {
        {"line 4 falls with its edge bit clear", -1, 0x10, 0x00, 0x40},
        {"and rises back: nothing", -1, 0x10, 0x10, 0x00},
        {"edge bit set while the line is high", 0x10, 0, 0, 0x40},
        {"falling edge with the bit set: nothing", -1, 0x10, 0x00, 0x00},
        {"rising edge", -1, 0x10, 0x10, 0x40},
        {"edge bit cleared while the line is high: nothing", 0x00, 0, 0, 0x00},
        {"line 5 falls: channel 7", -1, 0x20, 0x00, 0x80},
        {"edge bit 5 set while the line is low: nothing", 0x20, 0, 0, 0x00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.aer >= 0) wr(AER, (uint8_t)c.aer);
        if (c.mask) m.setGPIPbit(c.mask, c.value);
        EXPECT_EQ(rd(IPRB), c.pending);
        wr(IPRB, 0);
    }
    // An output line keeps its written level and raises nothing.
    wr(DDR, 0x10);
    wr(GPIP, 0x10);
    m.setGPIPbit(0x10, 0);
    EXPECT_EQ(rd(GPIP) & 0x10, 0x10);
    EXPECT_EQ(rd(IPRB), 0);
}

// The core's interrupt pass with the MFP on the table: a vector is taken at level 6, and an acknowledge
// that finds nothing leaves the request to the MFP.
class MfpPassTest : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        mfp = new MFP(0xFFFA00, 0x30);
        regs.sr = 0x2000;
        MakeFromSR();
    }
    void TearDown() override {
        delete mfp;
        mfp = nullptr;
        __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED);
    }
};

TEST_F(MfpPassTest, LevelSixThroughThePass) {
    mfp->handleWrite(VR, 0x40);
    mfp->handleWrite(IERA, 0x20);
    mfp->handleWrite(IMRA, 0x20);
    mfp->IRQ(13, 1);
    m68k_do_specialties();
    EXPECT_EQ(regs.intmask, 6u);
    EXPECT_EQ(regs.pc, VECTOR_STUBS + 4 * 0x4D);
    EXPECT_EQ(peek_w(STACK_TOP - 2), 0x4D * 4);
    EXPECT_FALSE(SPCFLAGS_TEST(SPC_MFP));

    // A stale request: the MFP withdraws it, no exception is taken.
    regs.sr = 0x2000;
    MakeFromSR();
    const uint32_t sp = regs.a[7];
    TriggerMFP(true);
    testing::internal::CaptureStderr();
    m68k_do_specialties();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(regs.a[7], sp);
    EXPECT_FALSE(SPCFLAGS_TEST(SPC_MFP));
}

} // namespace
