// The SCC through the bus with a stand-in host port that records what reaches it: the register pointer
// and read table, the modified vector, the commands, baud rates, RTS and DTR, channel resets, and the
// level-5 request through the core's interrupt pass.
#include <deque>
#include <vector>

#include "core/hardware.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "hardware/scc.h"
#include "hardware/serial.h"
#include "scc_bus.h"
#include "support/device_fixture.h"

namespace {

class FakeSerial : public Serial {
  public:
    uint8_t getData() override {
        if (input.empty()) return 0;
        const uint8_t b = input.front();
        input.pop_front();
        return b;
    }
    void setData(uint8_t b) override { output.push_back(b); }
    void setBaud(uint32_t rate) override { bauds.push_back(rate); }
    uint16_t getStatus() override { return status; }
    void setRTS(bool on) override { rts = on; }
    void setDTR(bool on) override { dtr = on; }
    int waiting() override { return count; }

    std::deque<uint8_t> input;
    std::vector<uint8_t> output;
    std::vector<uint32_t> bauds;
    uint16_t status = 0x0004;
    int count = 0;
    int rts = -1, dtr = -1;
};

using namespace scc_bus;

class SccTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        HWInit();
        fake = new FakeSerial;
        getSCC()->setSerial(fake);
        SPCFLAGS_CLEAR(~0u);
    }
    void TearDown() override {
        SPCFLAGS_CLEAR(~0u);
        DeviceTest::TearDown();
    }
    static bool requested() { return SPCFLAGS_TEST(SPC_SCC); }
    // A byte waiting on the line, as the port reports it.
    void bytes_waiting(int n) {
        fake->count = n;
        fake->status = n ? 0x0405 : 0x0004;
    }
    // Interrupts on for channel B's receiver, vector base 0x40, master enable with VIS.
    void enable_receive_interrupt(uint8_t wr9 = 0x09) {
        wr(A_CTRL, 2, 0x40);
        wr(A_CTRL, 9, wr9);
        wr(B_CTRL, 1, 0x10);
    }
    FakeSerial *fake;
};

TEST_F(SccTest, ReadTableAndPointer) {
    wr(A_CTRL, 2, 0x30);
    wr(B_CTRL, 15, 0xFF);
    wr(A_CTRL, 12, 0x5A);
    wr(A_CTRL, 13, 0x01);
    wr(A_CTRL, 4, 0x44);
    wr(A_CTRL, 8, 0x99); // channel A: stored only
    struct Case {
        uint32_t ctrl;
        int n;
        uint8_t value;
    } cases[] = {
        {A_CTRL, 2, 0x30},  {B_CTRL, 2, 0x30}, // the shared vector, unmodified with VIS clear
        {B_CTRL, 15, 0xFA}, {B_CTRL, 15, 0xFA}, {B_CTRL, 11, 0xFA}, // stored back as 0xFA
        {A_CTRL, 15, 0xF8}, {A_CTRL, 11, 0xF8}, {A_CTRL, 14, 0},    {A_CTRL, 12, 0x5A},
        {A_CTRL, 13, 0x01}, {A_CTRL, 9, 0x01},  {A_CTRL, 4, 0x44},  {A_CTRL, 8, 0x99},
        {A_CTRL, 1, 0},     {A_CTRL, 5, 0},     {A_CTRL, 6, 0},     {A_CTRL, 7, 0},
        {A_CTRL, 10, 0},    {A_CTRL, 0, 0x04},  {A_CTRL, 3, 0},     {B_CTRL, 3, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rr(c.ctrl, c.n), c.value) << (c.ctrl == A_CTRL ? "A" : "B") << " RR" << c.n;
    EXPECT_TRUE(fake->output.empty());
    EXPECT_EQ(HWget_b(A_DATA), 0x99) << "channel A's RR8";
    EXPECT_EQ(HWget_b(A_CTRL + 1), 0);

    // Every read sets the pointer back to 0; a value of 15 or less selects, a larger one is a command.
    HWput_b(A_CTRL, 12);
    HWget_b(B_DATA);
    EXPECT_EQ(HWget_b(A_CTRL), 0x04) << "RR0 after the data read";
    HWput_b(A_CTRL, 0x3C); // reset-highest with register bits: nothing selected
    EXPECT_EQ(HWget_b(A_CTRL), 0x04);

    // The modified vector with nothing pending: status low 0x06, status high 0x60.
    wr(A_CTRL, 9, 0x01);
    EXPECT_EQ(rr(B_CTRL, 2), 0x36);
    wr(A_CTRL, 9, 0x19);
    EXPECT_EQ(rr(B_CTRL, 2), 0x30 | 0x60);
    EXPECT_EQ(rr(A_CTRL, 2), 0x30) << "channel A reads WR2 as written";
}

TEST_F(SccTest, DataBaudAndModemLines) {
    fake->input = {0x41, 0x42};
    HWput_b(B_DATA, 0x10);
    wr(B_CTRL, 8, 0x11);
    EXPECT_EQ(fake->output, (std::vector<uint8_t>{0x10, 0x11}));
    EXPECT_EQ(HWget_b(B_DATA), 0x41);
    EXPECT_EQ(rr(B_CTRL, 8), 0x42);

    struct Case {
        uint32_t ctrl;
        uint8_t wr12, wr13;
        std::vector<uint32_t> bauds; // all setBaud calls so far
    } cases[] = {
        {B_CTRL, 0x0A, 0x00, {38400}},
        {B_CTRL, 0x0A, 0x09, {38400}}, // no such pair: nothing changes
        {B_CTRL, 0x18, 0x00, {38400, 9600}},
        {A_CTRL, 0x02, 0x00, {38400, 9600, 115200}},
        {B_CTRL, 0xA8, 0x13, {38400, 9600, 115200, 50}},
    };
    for (const Case &c : cases) {
        wr(c.ctrl, 12, c.wr12);
        wr(c.ctrl, 13, c.wr13);
        EXPECT_EQ(fake->bauds, c.bauds) << std::hex << (int)c.wr13 << "," << (int)c.wr12;
    }

    wr(B_CTRL, 5, 0x82);
    EXPECT_EQ(fake->rts, 1);
    EXPECT_EQ(fake->dtr, 1);
    wr(A_CTRL, 5, 0x80);
    EXPECT_EQ(fake->rts, 0);
    EXPECT_EQ(fake->dtr, 1);
    wr(B_CTRL, 5, 0x02);
    EXPECT_EQ(fake->rts, 1);
    EXPECT_EQ(fake->dtr, 0);
}

TEST_F(SccTest, ReceiveInterruptDeliveredAndKeptUntilReset) {
    enable_receive_interrupt();
    EXPECT_FALSE(requested());
    bytes_waiting(1);
    getSCC()->IRQ();
    ASSERT_TRUE(requested());
    EXPECT_EQ(getSCC()->doInterrupt(), 0x44) << "WR2 OR the B receive code";
    EXPECT_EQ(rr(A_CTRL, 3), 0x04);

    // Through the core's pass: the vector is taken and the request stays while the source is pending.
    regs.sr = 0x2000;
    MakeFromSR();
    regs.a[7] = STACK_TOP;
    poke_l(0x44 * 4, 0x3000);
    m68k_do_specialties();
    EXPECT_EQ(regs.pc, 0x3000u);
    EXPECT_EQ(peek_w(STACK_TOP - 2), 0x44 * 4) << "format 0, vector 0x44";
    EXPECT_EQ(regs.intmask, 5u);
    EXPECT_TRUE(requested()) << "kept after the delivered vector";

    HWget_b(B_DATA);
    HWput_b(B_CTRL, 0x38); // reset highest interrupt under service
    EXPECT_FALSE(requested());
    EXPECT_EQ(rr(A_CTRL, 3), 0);
}

TEST_F(SccTest, TwoBytesWaitingNeedTwoResets) {
    enable_receive_interrupt();
    bytes_waiting(2);
    getSCC()->IRQ();
    HWput_b(B_CTRL, 0x38);
    EXPECT_EQ(rr(A_CTRL, 3), 0x04);
    EXPECT_TRUE(requested());
    HWput_b(B_CTRL, 0x38);
    EXPECT_EQ(rr(A_CTRL, 3), 0);
    EXPECT_FALSE(requested());
}

TEST_F(SccTest, CtsChangeRaisesExternalStatus) {
    wr(A_CTRL, 2, 0x40);
    wr(A_CTRL, 9, 0x09);
    wr(B_CTRL, 1, 0x01);   // external/status interrupts
    fake->status = 0x0124; // CTS on, changed
    getSCC()->IRQ();
    EXPECT_TRUE(requested());
    EXPECT_EQ(getSCC()->doInterrupt(), 0x42);
    EXPECT_EQ(rr(B_CTRL, 0), 0x24) << "RR0 shows CTS";
    wr(A_CTRL, 9, 0x19);
    EXPECT_EQ(rr(B_CTRL, 2), 0x40 | 0x40) << "status-high code of B external/status";
    HWput_b(B_CTRL, 0x10); // reset external/status interrupts
    EXPECT_EQ(rr(A_CTRL, 3), 0);
}

TEST_F(SccTest, StatusHighAcknowledgeTakesNoException) {
    enable_receive_interrupt(0x19);
    bytes_waiting(1);
    getSCC()->IRQ();
    ASSERT_TRUE(requested());
    EXPECT_EQ(getSCC()->doInterrupt(), 0);
    regs.sr = 0x2000;
    MakeFromSR();
    regs.a[7] = STACK_TOP;
    regs.pc = CODE;
    m68k_do_specialties();
    EXPECT_EQ(regs.pc, CODE);
    EXPECT_EQ(regs.a[7], STACK_TOP);
    EXPECT_FALSE(requested()) << "a 0 answer withdraws the request";

    // NV set or no master enable: the tick raises nothing.
    for (uint8_t wr9 : {0x0B, 0x01, 0x08}) {
        wr(A_CTRL, 9, wr9);
        getSCC()->IRQ();
        EXPECT_FALSE(requested()) << std::hex << (int)wr9;
    }
}

TEST_F(SccTest, EnablesAndChannelResets) {
    enable_receive_interrupt();
    wr(B_CTRL, 1, 0x13);
    wr(A_CTRL, 1, 0x13);
    fake->status = 0x0705; // B external, transmit and receive pending
    bytes_waiting(1);
    fake->status = 0x0705;
    getSCC()->IRQ();
    EXPECT_EQ(rr(A_CTRL, 3), 0x07);
    EXPECT_EQ(getSCC()->doInterrupt(), 0x44) << "B receive is the highest";
    HWput_b(B_CTRL, 0x28); // reset transmit pending
    EXPECT_EQ(rr(A_CTRL, 3), 0x05);
    wr(B_CTRL, 1, 0x00); // disables clear the pending bits, not the enables
    EXPECT_EQ(rr(A_CTRL, 3), 0);
    EXPECT_FALSE(requested());
    getSCC()->IRQ();
    EXPECT_EQ(rr(A_CTRL, 3), 0x07) << "still enabled";

    wr(B_CTRL, 15, 0x00);
    wr(A_CTRL, 9, 0x49); // channel B reset: its bits and WR9 go
    EXPECT_EQ(rr(B_CTRL, 15), 0xF8 & 0xFA);
    EXPECT_EQ(rr(B_CTRL, 9), 0);
    getSCC()->IRQ();
    EXPECT_EQ(rr(A_CTRL, 3), 0) << "B's enables cleared";
    EXPECT_FALSE(requested());

    wr(A_CTRL, 14, 0x00);
    wr(A_CTRL, 1, 0x01);
    wr(A_CTRL, 9, 0x20);
    EXPECT_EQ(rr(A_CTRL, 0), 0x04);
    EXPECT_EQ(rr(A_CTRL, 3), 0x08) << "WR9 0x20: A external/status pending on the RR0 read";
    wr(A_CTRL, 9, 0xC0); // both channels
    EXPECT_EQ(rr(A_CTRL, 3), 0);
    EXPECT_EQ(rr(A_CTRL, 14), 0);
    EXPECT_EQ(rr(A_CTRL, 12), 0) << "register 14 reads 0, the others as written";
}

} // namespace
