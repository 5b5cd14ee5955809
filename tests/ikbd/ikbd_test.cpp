// The keyboard processor behind its ACIA, with the real MFP: command bytes to packets, the output ring and
// its overflow, mouse and joystick packets, and the receive interrupt on GPIP line 4.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "cpu/newcpu.h"
#include "hardware/ikbd.h"
#include "hardware/mfp.h"
#include "host/hostdate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives the keyboard processor and the MFP as a guest would: command bytes go into the ACIA data
// register, and replies are read back while status bit 0 is set. Host events enter through the
// Send calls and share one output ring with the replies, so drain() shows both in order. Bytes
// left in the ring would turn up in the next comparison, which is why the tests empty it between
// steps. The interrupt tests watch the same ring from the MFP's side, through GPIP bit 4 and the
// pending bit of channel 6.
constexpr uint32_t ACIA_CTRL = 0xFFFC00, ACIA_DATA = 0xFFFC02;
constexpr uint32_t GPIP = 0xFFFA01, IERB = 0xFFFA09, IPRB = 0xFFFA0D, IMRB = 0xFFFA15, VR = 0xFFFA17;

class IkbdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED);
        bx_options.global.gmtime = false;
        // The MFP is built first and deleted last, so the keyboard processor does not exist
        // without the chip whose input line it drives.
        mfp = new MFP(0xFFFA00, 0x30);
        ikbd = new IKBD(0xFFFC00, 4);
        // The high nibble is the vector base, so channel 6 answers with 0x40 + 6 = 0x46. Bit 3 is
        // clear, which selects automatic end of interrupt: no in-service bit has to be cleared
        // between two interrupts.
        mfp->handleWrite(VR, 0x40);
        mfp->handleWrite(IERB, 0x40);
        mfp->handleWrite(IMRB, 0x40);
        ikbd->handleWrite(ACIA_CTRL, 0x96); // receive interrupt on
    }
    void TearDown() override {
        delete ikbd;
        delete mfp;
        ikbd = nullptr;
        mfp = nullptr;
        // The fixed clock is global and would otherwise carry over into the next test.
        host_datetime_unfix();
        __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED);
    }

    void command(const Bytes &bytes) {
        for (uint8_t b : bytes)
            ikbd->handleWrite(ACIA_DATA, b);
    }
    uint8_t status() { return ikbd->handleRead(ACIA_CTRL); }
    // What the guest's handler reads: data while RDRF is set.
    Bytes drain() {
        Bytes out;
        // The limit ends the loop if RDRF sticks, so such an error shows as a wrong result and not
        // as a hang.
        while ((status() & 1) && out.size() < 100)
            out.push_back(ikbd->handleRead(ACIA_DATA));
        return out;
    }
    bool line4_low() { return !(mfp->handleRead(GPIP) & 0x10); }
    // Channel 6 pending in the MFP; the acknowledge is taken as the CPU would.
    bool interrupted() {
        // Calling this has an effect: the acknowledge clears the pending bit, so a second call
        // returns true only after a new falling edge on the line.
        const bool pending = mfp->handleRead(IPRB) & 0x40;
        if (pending) {
            EXPECT_EQ(mfp->doInterrupt(), 0x46);
        }
        return pending;
    }
};

// The closing 0x16 in many rows is a probe: it asks for the joystick state and answers FF 00. Six
// of them after 0x80 0x02 must give one answer, because five are swallowed. Swallowing too few
// would give more answers, too many would give none.
TEST_F(IkbdTest, CommandBytesAndTheirReplies) {
    struct Case {
        const char *name;
        Bytes in, out;
    } cases[] = {
        {"reset replies F1", {0x80, 0x01}, {0xF1}},
        {"0x80 0x02 swallows the next five bytes",
         {0x80, 0x02, 0x16, 0x16, 0x16, 0x16, 0x16, 0x16},
         {0xFF, 0x00}},
        {"unknown code swallows six", {0x05, 0x16, 0x16, 0x16, 0x16, 0x16, 0x16, 0x16}, {0xFF, 0x00}},
        {"0x09 takes four parameters", {0x09, 0x16, 0x16, 0x16, 0x16, 0x16}, {0xFF, 0x00}},
        {"0x0E takes five parameters", {0x0E, 0x16, 0x16, 0x16, 0x16, 0x16, 0x16}, {0xFF, 0x00}},
        {"0x19 takes six", {0x19, 1, 2, 3, 4, 5, 6, 0x16}, {0xFF, 0x00}},
        {"memory load swallows its count of data bytes",
         {0x20, 0x12, 0x34, 3, 0x16, 0x80, 0x01, 0x16},
         {0xFF, 0x00}},
        {"set time of day is ignored", {0x1B, 0x26, 0x01, 0x01, 0x00, 0x00, 0x00}, {}},
        {"commands without reply",
         {0x07, 0,    0x08, 0x0A, 1,    1, 0x0B, 1,    1, 0x0C, 1,    1, 0x0D,
          0x11, 0x13, 0x14, 0x15, 0x17, 0, 0x18, 0x21, 0, 0,    0x22, 0, 0},
         {}},
    };
    // One keyboard processor runs through all rows, so a row that leaves a command half read also
    // upsets the row after it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        command(c.in);
        EXPECT_EQ(drain(), c.out);
    }
    // The reset empties the ring first.
    ikbd->SendKey(0x1E);
    command({0x80, 0x01});
    EXPECT_EQ(drain(), Bytes{0xF1});
}

TEST_F(IkbdTest, TimeOfDayInLocalTimeOrUtc) {
    struct tm t = {};
    // Year 126 counts from 1900 and month 2 from January, so this is March 2026, sent in BCD as 26
    // 03. The -1 lets mktime() work out daylight saving itself.
    t.tm_year = 126, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 14, t.tm_min = 7, t.tm_sec = 9, t.tm_isdst = -1;
    host_datetime_fix(mktime(&t));
    command({0x1C});
    EXPECT_EQ(drain(), (Bytes{0xFC, 0x26, 0x03, 0x05, 0x14, 0x07, 0x09}));
    bx_options.global.gmtime = true;
    t.tm_hour = 23, t.tm_min = 59, t.tm_sec = 58;
    // timegm() reads the fields as UTC, so the expected packet does not depend on the time zone of
    // the host.
    host_datetime_fix(timegm(&t));
    command({0x1C});
    EXPECT_EQ(drain(), (Bytes{0xFC, 0x26, 0x03, 0x05, 0x23, 0x59, 0x58}));
}

TEST_F(IkbdTest, MousePackets) {
    ikbd->SendMouseMotion(100, -70, 0);
    // One packet carries at most 63 per axis, so the motion is split: 100 = 63 + 37 (3F, 25) and
    // -70 = -63 - 7 (C1, F9).
    EXPECT_EQ(drain(), (Bytes{0xF8, 0x3F, 0xC1, 0xF8, 0x25, 0xF9}));
    ikbd->SendMouseMotion(0, 0, 2);
    EXPECT_EQ(drain(), (Bytes{0xFA, 0, 0})) << "buttons alone";

    // An unread packet behind other data takes the next motion in.
    ikbd->SendKey(0x1E);
    ikbd->SendMouseMotion(10, 5, 1);
    ikbd->SendMouseMotion(3, 4, 1);
    ikbd->SendMouseMotion(3, 4, 0); // other buttons: a packet of its own
    EXPECT_EQ(drain(), (Bytes{0x1E, 0xF9, 13, 9, 0xF8, 3, 4}));
    // The first unread packet is not touched.
    ikbd->SendMouseMotion(10, 5, 0);
    ikbd->SendMouseMotion(3, 4, 0);
    EXPECT_EQ(drain(), (Bytes{0xF8, 10, 5, 0xF8, 3, 4}));

    command({0x0F});
    ikbd->SendMouseMotion(0, 10, 0);
    EXPECT_EQ(drain(), (Bytes{0xF8, 0x00, 0xF6})) << "Y at bottom";
    ikbd->SendKey(0x1E);
    ikbd->SendMouseMotion(0, 10, 0);
    ikbd->SendMouseMotion(0, 5, 0);
    // Y is negated before it is added: -10 - 5 = -15. Adding the raw 5 to the stored -10 would
    // give -5.
    EXPECT_EQ(drain(), (Bytes{0x1E, 0xF8, 0x00, (uint8_t)-15})) << "merged in the packet's sense";
    command({0x10});

    testing::internal::CaptureStderr();
    ikbd->SendMouseMotion(2049, 0, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("IKBD: ignoring insane mouse motion: [2049, 0]"),
              std::string::npos);
    command({0x12});
    ikbd->SendMouseMotion(5, 5, 0);
    EXPECT_EQ(drain(), Bytes{}) << "mouse off";
}

TEST_F(IkbdTest, JoystickEvents) {
    ikbd->SendJoystickButton(1, 1);
    ikbd->SendJoystickButton(1, 1);
    EXPECT_EQ(drain(), (Bytes{0xFF, 0x80})) << "a repeated state is not sent";
    ikbd->SendJoystickAxis(1, 1, -20000);
    ikbd->SendJoystickAxis(1, 0, 20000);
    ikbd->SendJoystickAxis(1, 2, 20000);
    ikbd->SendJoystickHat(1, 4 | 8); // down and left, fire kept
    ikbd->SendJoystickAxis(0, 1, -20000);
    // Bit 7 is fire and bits 0 to 3 are up, down, left and right. Up gives 81, right added gives
    // 89, axis 2 sends nothing, and the hat replaces both directions with down and left, 80 + 2 +
    // 4 = 86.
    EXPECT_EQ(drain(), (Bytes{0xFF, 0x81, 0xFF, 0x89, 0xFF, 0x86})) << "joystick 0 is never enabled";
    command({0x16});
    EXPECT_EQ(drain(), (Bytes{0xFF, 0x86}));
    command({0x1A});
    ikbd->SendJoystickButton(1, 0);
    EXPECT_EQ(drain(), Bytes{});
}

TEST_F(IkbdTest, FullRingDropsWholePackets) {
    for (int i = 1; i <= 64; i++)
        ikbd->SendKey((uint8_t)i);
    Bytes newest;
    for (int i = 2; i <= 64; i++)
        newest.push_back((uint8_t)i);
    // The ring holds 63 bytes, so the 64th key pushes out the first.
    EXPECT_EQ(drain(), newest);

    // A packet the guest has begun to read loses what is left of it; the ring stays in frame.
    ikbd->SendMouseMotion(1, -8, 0); // F8 01 F8
    ikbd->SendKey(0x20);
    // Three bytes stay unread, and 61 keys make 64, one too many. Dropping just the 01 would leave
    // F8, the motion of -8, to be taken for a packet header, so both remaining bytes must go.
    EXPECT_EQ(ikbd->handleRead(ACIA_DATA), 0xF8);
    for (int i = 1; i <= 61; i++)
        ikbd->SendKey((uint8_t)i);
    Bytes keys{0x20};
    for (int i = 1; i <= 61; i++)
        keys.push_back((uint8_t)i);
    EXPECT_EQ(drain(), keys);

    // Whole packets go from the oldest end.
    ikbd->SendMouseMotion(1, 2, 0);
    command({0x1C});
    for (int i = 1; i <= 54; i++)
        ikbd->SendKey((uint8_t)i);
    const Bytes left = drain();
    // 3 mouse bytes + 7 clock bytes + 54 keys = 64. One byte too many costs the whole mouse
    // packet, which leaves 61.
    ASSERT_EQ(left.size(), 61u);
    EXPECT_EQ(left[0], 0xFC) << "the mouse packet went whole";
}

TEST_F(IkbdTest, ReceiveInterruptOnLineFour) {
    ikbd->SendKey(0x1E);
    // 0x83 is the interrupt request (bit 7), transmitter empty (bit 1) and data waiting (bit 0).
    EXPECT_EQ(status(), 0x83);
    EXPECT_TRUE(line4_low());
    EXPECT_TRUE(interrupted());
    ikbd->SendKey(0x9E);
    EXPECT_FALSE(interrupted()) << "the line is still low: no new edge";
    EXPECT_EQ(ikbd->handleRead(ACIA_DATA), 0x1E);
    EXPECT_TRUE(line4_low());
    EXPECT_EQ(ikbd->handleRead(ACIA_DATA), 0x9E);
    EXPECT_FALSE(line4_low());
    EXPECT_EQ(status(), 0x02);
    EXPECT_EQ(ikbd->handleRead(ACIA_DATA), 0x9E) << "an empty ring repeats the last byte";

    // Receive interrupt off: RDRF only.
    ikbd->handleWrite(ACIA_CTRL, 0x16);
    ikbd->SendKey(0x1E);
    EXPECT_EQ(status(), 0x03);
    EXPECT_FALSE(line4_low());
    drain();
}

TEST_F(IkbdTest, LineFourIsReleasedWheneverTheRingEmptiesOrIrqClears) {
    struct Case {
        const char *name;
        // The master reset is followed by 0x96 because writing 0x03 also clears the receive
        // interrupt enable. The device reset gets no such write, and the next key is still
        // expected to interrupt.
        void (*clear)(IKBD *);
        bool replies; // the reset command's F1 is the next byte
    } cases[] = {
        {"master reset", [](IKBD *k) { k->handleWrite(ACIA_CTRL, 0x03), k->handleWrite(ACIA_CTRL, 0x96); },
         false},
        {"reset command", [](IKBD *k) { k->handleWrite(ACIA_DATA, 0x80), k->handleWrite(ACIA_DATA, 0x01); },
         true},
        {"device reset", [](IKBD *k) { k->reset(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ikbd->SendKey(0x1E); // left unread
        ASSERT_TRUE(interrupted());
        c.clear(ikbd);
        // After the reset command F1 is already waiting and the line is low again, so its release
        // shows only as the new edge checked below.
        if (!c.replies) {
            EXPECT_FALSE(line4_low());
            ikbd->SendKey(0x2E);
        }
        EXPECT_TRUE(interrupted()) << "the next byte interrupts again";
        while (line4_low() && ikbd->handleRead(ACIA_DATA)) {
        }
    }
    ikbd->SendKey(0x1E);
    ikbd->reset();
    // Bit 1 is left out of the mask, since an empty transmitter is no sign of unread data.
    EXPECT_EQ(status() & 0x81, 0) << "nothing left to signal after a reset";
}

} // namespace
