// Channel B on a pseudo-terminal: every byte value both ways unchanged, the speeds the line gets, the
// receive count and interrupt from the bytes waiting, a peer that never reads, and the modem lines
// (refused by ptys, and through a stand-in that has them).
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "core/hardware.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "hardware/scc.h"
#include "hardware/serial.h"
#include "scc_bus.h"
#include "support/device_fixture.h"

namespace {

using namespace scc_bus;

// Stands in for a line with modem requests: CTS as the test sets it, RTS and DTR recorded.
class FakeModem : public ModemLines {
  public:
    bool get(int, int *bits) override {
        *bits = lines;
        return true;
    }
    bool set(int, int bits) override {
        lines = bits;
        return true;
    }
    int lines = 0;
};

class LineTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        char name[256];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
        HWInit();
        SPCFLAGS_CLEAR(~0u);
    }
    void TearDown() override {
        DeviceTest::TearDown();
        SPCFLAGS_CLEAR(~0u);
        close(master);
        close(slave);
    }
    Serialport *attach(ModemLines *modem = nullptr) {
        Serialport *port = new Serialport(path.c_str(), modem);
        getSCC()->setSerial(port);
        return port;
    }
    // What the master side can read within a short wait, up to n bytes.
    std::string from_line(size_t n) {
        std::string got;
        while (got.size() < n) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 500) != 1) break;
            char buf[512];
            const ssize_t r = read(master, buf, sizeof buf);
            if (r <= 0) break;
            got.append(buf, (size_t)r);
        }
        return got;
    }
    // The guest's side: polls RR0 and reads while a byte is available, until n bytes or a quiet moment.
    std::string from_guest(size_t n) {
        std::string got;
        for (int idle = 0; got.size() < n && idle < 200;) {
            if (rr(B_CTRL, 0) & 0x01) {
                got += (char)HWget_b(B_DATA);
                idle = 0;
            } else {
                usleep(1000);
                idle++;
            }
        }
        return got;
    }
    int master = -1, slave = -1;
    std::string path;
};

std::string all_bytes() {
    std::string s;
    for (int i = 0; i < 256; i++)
        s += (char)i;
    return s;
}

TEST_F(LineTest, EveryByteValueBothWaysBeforeAndAfterABaudWrite) {
    attach();
    const std::string bytes = all_bytes();
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass == 0 ? "as opened" : "after WR13");
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), 256);
        EXPECT_EQ(from_guest(256), bytes) << "into the guest, XON/XOFF and CR included";
        for (char c : bytes)
            HWput_b(B_DATA, (uint8_t)c);
        EXPECT_EQ(from_line(256), bytes) << "out of the guest, LF not expanded";
        EXPECT_EQ(from_line(1), "") << "nothing echoed back to the peer";
        wr(B_CTRL, 12, 0x18);
        wr(B_CTRL, 13, 0x00); // 9600 baud
    }
}

TEST_F(LineTest, SpeedsReachTheLine) {
    attach();
    struct Case {
        uint8_t wr12;
        speed_t speed;
    } cases[] = {{0x18, B9600}, {0x02, B115200}};
    for (const Case &c : cases) {
        wr(B_CTRL, 12, c.wr12);
        wr(B_CTRL, 13, 0);
        termios t;
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_TRUE(t.c_cflag & CLOCAL);
    }
}

TEST_F(LineTest, ReceiveCountAndInterruptFollowTheBytesWaiting) {
    attach();
    wr(A_CTRL, 2, 0x40);
    wr(A_CTRL, 9, 0x09);
    wr(B_CTRL, 1, 0x10);
    getSCC()->IRQ();
    EXPECT_FALSE(SPCFLAGS_TEST(SPC_SCC)) << "nothing waiting";
    ASSERT_EQ(write(master, "abc", 3), 3);
    usleep(20000);
    getSCC()->IRQ();
    ASSERT_TRUE(SPCFLAGS_TEST(SPC_SCC));
    EXPECT_EQ(getSCC()->doInterrupt(), 0x44);
    std::string got;
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(SPCFLAGS_TEST(SPC_SCC)) << i;
        got += (char)HWget_b(B_DATA);
        HWput_b(B_CTRL, 0x38);
    }
    EXPECT_EQ(got, "abc");
    EXPECT_FALSE(SPCFLAGS_TEST(SPC_SCC));
    EXPECT_EQ(HWget_b(B_DATA), 0) << "an empty line reads 0 without blocking";
}

TEST_F(LineTest, PeerThatNeverReadsDoesNotStopTheMachine) {
    attach();
    testing::internal::CaptureStderr();
    using clock = std::chrono::steady_clock;
    auto slowest = clock::duration::zero();
    const auto start = clock::now();
    for (int i = 0; i < 100000; i++) {
        const auto t = clock::now();
        HWput_b(B_DATA, (uint8_t)i);
        slowest = std::max(slowest, clock::now() - t);
    }
    const auto total = clock::now() - start;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(slowest, std::chrono::milliseconds(Serialport::WRITE_BOUND_MS + 200));
    EXPECT_LT(total, std::chrono::seconds(5));
    EXPECT_EQ(err, "Serial port: the line does not take data, data dropped\n")
        << "one line per run of failures";

    // Once the peer reads, bytes flow again.
    std::string drained;
    for (std::string s; !(s = from_line(1 << 20)).empty();)
        drained += s;
    EXPECT_GT(drained.size(), 0u);
    HWput_b(B_DATA, 'Z');
    EXPECT_EQ(from_line(1), "Z");
}

TEST_F(LineTest, ModemLines) {
    // A pty refuses the modem requests: CTS counts as off and no external/status change appears.
    attach();
    wr(A_CTRL, 9, 0x09);
    wr(B_CTRL, 1, 0x01);
    wr(B_CTRL, 5, 0x82);
    for (int i = 0; i < 3; i++) {
        getSCC()->IRQ();
        EXPECT_FALSE(SPCFLAGS_TEST(SPC_SCC));
    }
    EXPECT_EQ(rr(B_CTRL, 0) & 0x20, 0);

    // A line that has them: RTS and DTR follow WR5, a CTS change raises B external/status.
    FakeModem modem;
    attach(&modem);
    wr(A_CTRL, 2, 0x40);
    wr(A_CTRL, 9, 0x09);
    wr(B_CTRL, 1, 0x01);
    wr(B_CTRL, 5, 0x82);
    EXPECT_EQ(modem.lines, TIOCM_RTS | TIOCM_DTR);
    wr(B_CTRL, 5, 0x80);
    EXPECT_EQ(modem.lines, TIOCM_DTR);
    getSCC()->IRQ();
    EXPECT_FALSE(SPCFLAGS_TEST(SPC_SCC));
    modem.lines |= TIOCM_CTS;
    getSCC()->IRQ();
    EXPECT_TRUE(SPCFLAGS_TEST(SPC_SCC));
    EXPECT_EQ(getSCC()->doInterrupt(), 0x42);
    HWput_b(B_CTRL, 0x10);
    EXPECT_FALSE(SPCFLAGS_TEST(SPC_SCC));
    getSCC()->IRQ();
    EXPECT_FALSE(SPCFLAGS_TEST(SPC_SCC)) << "CTS stays on: no new change";
    getSCC()->setSerial(new Serial); // the stand-in modem ends with this test
}

TEST_F(LineTest, PathThatCannotOpenIsLoggedAndLeavesNoLine) {
    testing::internal::CaptureStderr();
    Serialport port((conf + "/none").c_str(), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(port.isOpen());
    EXPECT_NE(err.find("Serial port: can not open '" + conf + "/none'"), std::string::npos) << err;
    port.setData('x');
    EXPECT_EQ(port.getData(), 0);
    EXPECT_EQ(port.getStatus(), 0);
    testing::internal::CaptureStderr();
    Serialport none("", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(none.isOpen());
}

} // namespace
