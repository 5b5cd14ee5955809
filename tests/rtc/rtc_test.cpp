// The real-time clock through the bus: the NVRAM image and its patches, the clock registers from the
// shared host time, and the "nvram" file kept across runs, also when saving it fails.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/hardware.h"
#include "core/parameters.h"
#include "hardware/rtc.h"
#include "host/hostdate.h"
#include "support/device_fixture.h"

namespace {

// The selected address stays in 0xFF8961 after the call. Addresses above 63 are ignored, so such a
// read would return the byte selected before.
uint8_t rtc_read(int address) {
    HWput_b(0xFF8961, (uint8_t)address);
    return HWget_b(0xFF8963);
}
void rtc_write(int address, uint8_t value) {
    HWput_b(0xFF8961, (uint8_t)address);
    HWput_b(0xFF8963, value);
}

std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void put_file(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class RtcTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The nvram array is global and changed in place by patches and writes, so each test
        // starts by restoring the built-in image.
        std::memcpy(nvram, nvram_builtin, NVRAM_SIZE);
        path = conf + "/nvram";
    }
    void TearDown() override {
        // A host time fixed by one test would otherwise carry over into the next.
        host_datetime_unfix();
        DeviceTest::TearDown();
    }
    // The sum covers bytes 14 to 61 modulo 256. Byte 63 holds it and byte 62 its complement: a sum
    // of 0x2C goes with 0xD3.
    void expect_checksum() {
        uint8_t sum = 0;
        for (int i = 14; i < 62; i++)
            sum += rtc_read(i);
        EXPECT_EQ(rtc_read(63), sum);
        EXPECT_EQ(rtc_read(62), (uint8_t)~sum);
    }
    std::string path;
};

TEST_F(RtcTest, VideoAndKeyboardPatchesAtReset) {
    struct Case {
        int monitor, depth; // -1: not set
        // Starting from 0x38, monitor 1 clears bit 4 (0x28) and depth 16 puts 4 in the low bits
        // (0x2C); depth 4 puts 2 there (0x3A).
        uint8_t byte29, ff8006;
    } cases[] = {
        {-1, -1, 0x38, 0xA6}, {1, 16, 0x2C, 0xE6}, {0, 1, 0x38, 0xA6},  {2, -1, 0x38, 0xA6},
        {1, -1, 0x28, 0xE6},  {-1, 4, 0x3A, 0xA6}, {-1, 3, 0x38, 0xA6}, // 3 colours is no depth
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "monitor " << c.monitor << " depth " << c.depth);
        std::memcpy(nvram, nvram_builtin, NVRAM_SIZE);
        bx_options.video.videl_monitor = (int8_t)c.monitor;
        bx_options.video.boot_color_depth = (int8_t)c.depth;
        HWInit();
        EXPECT_EQ(rtc_read(29), c.byte29);
        EXPECT_EQ(HWget_b(0xFF8006), c.ff8006) << "the memory controller agrees";
        expect_checksum();
        HWExit();
        // HWExit saved this case's bytes, and the next HWInit would load them over the restored
        // image.
        std::remove(path.c_str());
    }

    // 2 * 257 is 0x0202, the same value for bytes 20 and 21.
    bx_options.tos.nvram_locale = 2 * 257; // -k fr
    HWInit();
    EXPECT_EQ(rtc_read(20), 2);
    EXPECT_EQ(rtc_read(21), 2);
    // Spoils a patched byte and the checksum, so the reset has to redo both.
    rtc_write(20, 7);
    rtc_write(63, 0);
    HWReset();
    EXPECT_EQ(rtc_read(20), 2) << "patched again at every reset";
    expect_checksum();
}

TEST_F(RtcTest, AddressRegisterAndRegisterA) {
    HWInit();
    HWput_b(0xFF8961, 40);
    HWput_b(0xFF8961, 64); // ignored
    EXPECT_EQ(HWget_b(0xFF8961), 40);
    HWput_b(0xFF8961, 0xFF);
    EXPECT_EQ(HWget_b(0xFF8961), 40);
    EXPECT_EQ(HWget_b(0xFF8960), 0);
    EXPECT_EQ(HWget_b(0xFF8962), 0);
    // Register 10 alternates at each read; three reads show the change in both directions.
    HWput_b(0xFF8961, 10);
    EXPECT_EQ(HWget_b(0xFF8963), 0x80);
    EXPECT_EQ(HWget_b(0xFF8963), 0x00);
    EXPECT_EQ(HWget_b(0xFF8963), 0x80);
    HWReset();
    EXPECT_EQ(HWget_b(0xFF8961), 0) << "reset selects address 0";
    EXPECT_EQ(rtc_read(13), 0x80) << "other clock bytes come from the image";
    EXPECT_EQ(rtc_read(6), 0x01);
}

TEST_F(RtcTest, ClockFieldsFromTheHostTimeAndNotSettable) {
    const time_t t = 1773500966; // 2026-03-14 15:09:26 UTC
    host_datetime_fix(t);
    bx_options.global.gmtime = true;
    HWInit();
    // Values are plain binary, the month counts from 1 and the year from 1968: 2026 - 1968 = 58.
    const int want[][2] = {{0, 26}, {2, 9}, {4, 15}, {7, 14}, {8, 3}, {9, 58}};
    for (auto [address, value] : want) {
        EXPECT_EQ(rtc_read(address), value) << "address " << address;
        rtc_write(address, 0x55);
        EXPECT_EQ(rtc_read(address), value) << "the guest cannot set the clock";
    }
    EXPECT_EQ(nvram[0], 0x55) << "the write lands in the image";

    // Switched without a new HWInit, so the option has to take effect on a running clock.
    bx_options.global.gmtime = false;
    struct tm local;
    localtime_r(&t, &local);
    EXPECT_EQ(rtc_read(4), local.tm_hour);
    EXPECT_EQ(rtc_read(7), local.tm_mday);
}

TEST_F(RtcTest, UserBytesSurviveInTheFile) {
    testing::internal::CaptureStderr();
    HWInit();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("NVRAM not found at '" + path + "'"),
              std::string::npos);
    for (int i = 14; i < 62; i++)
        rtc_write(i, (uint8_t)(i * 3));
    // The checksum bytes are not in the 48-byte file; zeroing them shows that loading computes
    // them afresh.
    rtc_write(62, 0);
    rtc_write(63, 0);
    HWExit();
    std::string expected;
    for (int i = 14; i < 62; i++)
        expected += (char)(i * 3);
    EXPECT_EQ(file_bytes(path), expected);
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);

    // With the array back to built-in values, the bytes checked next can only come from the file.
    std::memcpy(nvram, nvram_builtin, NVRAM_SIZE);
    HWInit();
    for (int i = 14; i < 62; i++)
        EXPECT_EQ(rtc_read(i), (uint8_t)(i * 3)) << i;
    expect_checksum();
    HWExit();

    // A short file leaves the built-in image.
    put_file(path, std::string(47, '\x11'));
    std::memcpy(nvram, nvram_builtin, NVRAM_SIZE);
    HWInit();
    EXPECT_EQ(rtc_read(20), 0);
    EXPECT_EQ(rtc_read(29), 0x38);
}

// A save that fails part-way (here a file-size limit below 48 bytes) keeps the old file as it was.
TEST_F(RtcTest, FailedSaveKeepsTheOldFile) {
    const std::string old(48, '\x42');
    put_file(path, old);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0); // the log goes through a pipe: the size limit does not apply to it
    // The size limit and the ignored signal are process-wide, so they are confined to a child.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        HWInit();
        rtc_write(20, 9);
        // Set after HWInit, so only the save at HWExit meets it: 20 bytes fit, 48 do not.
        const rlimit limit = {20, 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        // SIGXFSZ kills the process by default; ignored, it lets the write fail with an error the
        // save can handle.
        signal(SIGXFSZ, SIG_IGN);
        HWExit();
        fflush(stderr);
        // Leaves without running the exit handlers and static destructors inherited from the test
        // runner.
        _exit(0);
    }
    // While the parent holds a write end, the read loop below would never see end of file.
    close(fds[1]);
    std::string err;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        err.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    // Waiting comes after draining the pipe, as a child blocked on a full pipe would never exit.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(file_bytes(path), old);
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "the temporary file is removed";
    EXPECT_NE(err.find("ERROR: cannot store NVRAM to '" + path + "'\n"), std::string::npos) << err;
}

} // namespace
