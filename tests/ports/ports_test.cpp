// The small chips through the bus: the YM2149's registers and port actions, the joypad multiplexer, the
// identification block and the memory controller. Each test is a table of register writes and reads.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/hardware.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "hardware/joypads.h"
#include "hardware/vlkdata.h"
#include "hardware/yamaha.h"
#include "support/device_fixture.h"

namespace {

std::string read_text(const std::string &path) {
    std::string out;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF)
            out += (char)c;
        fclose(f);
    }
    return out;
}

// One step of a register script: write (size 1/2/4) or read and compare.
struct Step {
    char op; // 'w' write, 'r' read
    int size;
    uint32_t address;
    uint32_t value;
};

void run(const std::vector<Step> &steps) {
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << s.op << s.size << " 0x" << std::hex << s.address);
        if (s.op == 'w') {
            if (s.size == 1) HWput_b(s.address, (uint8_t)s.value);
            if (s.size == 2) HWput_w(s.address, (uint16_t)s.value);
            if (s.size == 4) HWput_l(s.address, s.value);
        } else {
            uint32_t got = s.size == 1   ? HWget_b(s.address)
                           : s.size == 2 ? HWget_w(s.address)
                                         : HWget_l(s.address);
            EXPECT_EQ(got, s.value) << std::hex << "got 0x" << got;
        }
    }
}

using PortsTest = DeviceTest;

TEST_F(PortsTest, YamahaRegistersSelectAndReadBack) {
    HWInit();
    run({
        {'w', 1, 0xFF8800, 0x1E}, // 0x1E selects 14
        {'w', 1, 0xFF8802, 0x07},
        {'r', 1, 0xFF8800, 0x07},
        {'r', 1, 0xFF8802, 0x00}, // the write register reads 0
        {'w', 1, 0xFF8800, 3},
        {'w', 1, 0xFF8802, 0xA5},
        {'r', 1, 0xFF8800, 0xA5},
        {'w', 1, 0xFF8800, 14},
        {'r', 1, 0xFF8800, 0x07},
        {'w', 1, 0xFF8800, 15},
        {'w', 1, 0xFF8802, 0x41},
        {'r', 1, 0xFF8800, 0x00}, // port B reads the printer's data lines
        {'r', 1, 0xFF8801, 0x00},
        {'r', 1, 0xFF8803, 0x00},
    });
    EXPECT_EQ(getYAMAHA()->getFloppyStat(), 7);
    EXPECT_EQ(HWget_b(0xFFFA01) & 0x01, 0) << "the MFP's GPIP shows the printer never busy";
    getYAMAHA()->reset();
    EXPECT_EQ(getYAMAHA()->getFloppyStat(), 0);
    run({{'w', 1, 0xFF8800, 3}, {'r', 1, 0xFF8800, 0}});
}

int dsp_resets;
class StandInDsp : public BASE_IO {
  public:
    using BASE_IO::BASE_IO;
    void reset() override { dsp_resets++; }
};
BASE_IO *make_stand_in(uint32_t base, uint32_t size) {
    return new StandInDsp(base, size);
}
void assign_stand_in(BASE_IO *d) {
    dsp = reinterpret_cast<DSP *>(d);
}

TEST_F(PortsTest, PortABit4ResetsTheDspOnEveryWrite) {
    DeviceRow map[VLKHW_COUNT];
    std::memcpy(map, vlkhw_map, sizeof map);
    map[7].create = make_stand_in;
    map[7].set_global = assign_stand_in;
    HWInit(map, vlkhw_build_order);
    dsp_resets = 0;
    HWput_b(0xFF8800, 14);
    HWput_b(0xFF8802, 0x10);
    EXPECT_EQ(dsp_resets, 1);
    HWput_b(0xFF8802, 0x10);
    EXPECT_EQ(dsp_resets, 2);
    HWput_b(0xFF8802, 0x00);
    HWput_b(0xFF8802, 0x27); // strobe and drive bits without the reset line
    EXPECT_EQ(dsp_resets, 2);
    HWput_w(0xFF8800, 0x0E35); // a word access: select 14 then write 0x35 through the byte order
    EXPECT_EQ(dsp_resets, 2) << "a word write lands at offset 0 and 1 only";
    HWExit();
    dsp = nullptr;
}

TEST_F(PortsTest, JoypadMultiplexer) {
    HWInit();
    JOYPADS *j = getJOYPADS();
    run({{'r', 1, 0xFF9201, 0xFF},
         {'r', 1, 0xFF9202, 0xFF},
         {'r', 1, 0xFF9203, 0xFF},
         {'r', 1, 0xFF9210, 0xFF}});
    j->sendJoystickAxis(0, 1, -30000); // up
    j->sendJoystickButton(0, 0, true); // fire A
    run({
        {'r', 1, 0xFF9201, 0xFF}, // select 0xFFFF after reset: no row
        {'w', 2, 0xFF9202, 0xFFFE},
        {'r', 1, 0xFF9202, 0xFE},
        {'r', 1, 0xFF9201, 0xFD},
        {'w', 1, 0xFF9203, 0xFD}, // low byte only: 0xFFFD scans A's pause/fire-B pair and keys
        {'r', 1, 0xFF9201, 0xFF},
    });
    j->sendJoystickAxis(0, 1, 0);
    j->sendJoystickHat(0, 2 | 4);       // right and down
    j->sendJoystickButton(1, 20, true); // a host button beyond the map
    run({
        {'w', 2, 0xFF9202, 0xFFFE},
        {'r', 1, 0xFF9202, 0xF5},
        {'w', 2, 0xFF9202, 0xFFDF},
        {'r', 1, 0xFF9201, 0xFB},
        {'r', 1, 0xFF9202, 0xFF},
    });
    j->sendJoystickButton(1, 20, false);
    j->sendJoystickAxis(1, 0, 20000); // pad B right: bit 11 -> bit 7 under 0xFFEF
    run({{'r', 1, 0xFF9201, 0xFF},
         {'r', 1, 0xFF9202, 0xFF},
         {'w', 2, 0xFF9202, 0xFFEF},
         {'r', 1, 0xFF9202, 0x7F}});
    j->reset();
    run({{'r', 1, 0xFF9201, 0xFF}, {'r', 1, 0xFF9202, 0xFF}});
}

TEST_F(PortsTest, JoypadButtonMapsFromTheSettings) {
    struct Case {
        const char *text;
        int host_button;
        uint8_t fire; // the fire byte under 0xFFFE (fire A bit 1) or 0xFFFD (fire B bit 3 -> bit 1)
        uint16_t select;
    } cases[] = {
        {"1 0", 1, 0xFD, 0xFFFE}, // host 1 is fire A
        {"1 0", 0, 0xFD, 0xFFFD}, // host 0 is fire B
        {"1 0", 2, 0xFD, 0xFFFB}, // host 2 keeps fire C (bit 5 -> bit 1 under 0xFFFB)
        {"", 0, 0xFD, 0xFFFE},    // nothing given: identity
        {"17 -1 x", 0, 0xFD, 0xFFFE},
        {"0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", 3, 0xFE, 0xFFFE}, // pause is bit 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " host " + std::to_string(c.host_button));
        strcpy(bx_options.joysticks.joypad_a_buttons, c.text);
        HWInit();
        getJOYPADS()->sendJoystickButton(0, c.host_button, true);
        HWput_w(0xFF9202, c.select);
        EXPECT_EQ(HWget_b(0xFF9201), c.fire);
        HWExit();
    }
}

TEST_F(PortsTest, IdentificationBlockAndMemoryController) {
    HWInit();
    VLKDATA *v = getVLKDATA();
    const uint32_t fastram = FastRAMSize;
    FastRAMSize = 32u << 20; // the block stays as it is; only the reported size is read
    run({{'r', 1, 0xF90006, 0x02}, {'r', 1, 0xF90007, 0}, {'r', 1, 0xF90008, 0}, {'r', 1, 0xF90009, 0}});
    FastRAMSize = fastram;
    run({
        {'r', 2, 0xF90000, 0x5F56},     // "_V"
        {'r', 4, 0xF90000, 0x5F564C4B}, // "_VLK"
        {'r', 4, 0xF90006, 0x01000000},
        {'r', 1, 0xF9000E, 0},
        {'r', 1, 0xF90004, 0},
        {'r', 1, 0xFF8006, 0xA6},
        {'r', 1, 0xFF8007, 0x61},
        {'r', 1, 0xFF8001, 0x00},
        {'w', 1, 0xFF8001, 0x0A},
        {'r', 1, 0xFF8001, 0x0A},
        {'w', 1, 0xFF8006, 0x00},
        {'r', 1, 0xFF8006, 0xA6},
        {'r', 1, 0xFF8000, 0x00},
    });
    EXPECT_FALSE(v->isDriverActive());
    EXPECT_EQ(v->getMouseX(), -1);
    HWput_b(0xF9000F, 0x20);
    EXPECT_EQ(v->getMouseX(), 0xFF20);
    HWput_b(0xF9000E, 0x00);
    EXPECT_EQ(v->getMouseX(), 0x0020);
    HWput_w(0xF90010, 0x0123);
    EXPECT_EQ(v->getMouseY(), 0x0123);
    EXPECT_TRUE(v->isDriverActive());
    HWReset();
    EXPECT_FALSE(v->isDriverActive());
    EXPECT_EQ(v->getMouseY(), -1);
    run({{'r', 1, 0xFF8001, 0x00}});
    HWput_b(0xF90000, 0); // any write marks the driver active, even on the magic
    EXPECT_TRUE(v->isDriverActive());
    v->setDriverActive(false);
    v->setMouseX(100);
    EXPECT_EQ(v->getMouseX(), 100);

    bx_options.video.videl_monitor = 1;
    EXPECT_EQ(HWget_b(0xFF8006), 0xE6);
    bx_options.video.videl_monitor = 2;
    EXPECT_EQ(HWget_b(0xFF8006), 0xA6);
}

// Prints bytes through port B as the guest does: select 15, write the byte, pulse the strobe.
void print(const std::string &text) {
    for (char c : text) {
        HWput_b(0xFF8800, 15);
        HWput_b(0xFF8802, (uint8_t)c);
        HWput_b(0xFF8800, 14);
        HWput_b(0xFF8802, 0x00);
        HWput_b(0xFF8802, 0x20);
    }
}

TEST_F(PortsTest, PrinterWritesToTheNamedFile) {
    const std::string path = conf + "/printed";
    strcpy(bx_options.parallel.file, path.c_str());
    HWInit();
    print(std::string("Hello\n\x00\xff", 8));
    HWExit();
    EXPECT_EQ(read_text(path), std::string("Hello\n\x00\xff", 8));

    strcpy(bx_options.parallel.type, "parport"); // anything but "file" prints nowhere
    HWInit();
    print("lost");
    HWExit();
    EXPECT_EQ(read_text(path), std::string("Hello\n\x00\xff", 8)) << "not opened, not truncated";
}

TEST_F(PortsTest, PrinterOnStdoutFlushesEveryByte) {
    strcpy(bx_options.parallel.file, "stdout");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(stdout);
    const int saved = dup(1);
    dup2(fds[1], 1);
    HWInit();
    std::string got;
    for (char c : std::string("abc")) {
        print(std::string(1, c));
        pollfd p = {fds[0], POLLIN, 0};
        char b = 0;
        if (poll(&p, 1, 0) == 1 && read(fds[0], &b, 1) == 1) got += b;
    }
    HWExit(); // standard output stays open
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_NE(fcntl(1, F_GETFD), -1);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(got, "abc");
}

TEST_F(PortsTest, PrinterPathThatCannotOpenLogsEveryByteAndDropsIt) {
    const std::string path = conf + "/no/such/folder";
    strcpy(bx_options.parallel.file, path.c_str());
    HWInit();
    testing::internal::CaptureStderr();
    print("xy");
    const std::string err = testing::internal::GetCapturedStderr();
    HWExit();
    EXPECT_EQ(err, "Can not open file for parallel port\nCan not open file for parallel port\n");
}

} // namespace
