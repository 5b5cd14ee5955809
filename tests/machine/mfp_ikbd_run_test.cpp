// The interrupt hub and the keyboard processor from a guest program booted headless: Timer C at 200 Hz and
// the keyboard ACIA's receive interrupt through the MFP with software end of interrupt, the reset reply
// and time-of-day reports, and the Timer C interrupts counted between reports three seconds apart.
#include <ctime>
#include <gtest/gtest.h>
#include <regex>

#include "support/guest_image.h"
#include "support/program_runner.h"

namespace {

TEST(MfpIkbdRun, TimerCAndKeyboardRepliesThroughTheMfp) {
    const std::string dir = fresh_dir("run_mfp_ikbd");
    write_file(dir + "/config", "[GLOBAL]\nEmuTOS = " + guest_path("mfp_ikbd.bin") +
                                    "\nFastRAM = 16\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n");
    const time_t before = time(nullptr);
    const ProgramRun r = run_program({"-c", dir + "/config", "-e"}, dir, {{"HOME", dir}});
    EXPECT_EQ(r.status, 0) << r.err;

    std::smatch m;
    const std::regex expected(
        "reset f1\ntod fc ([0-9]{2}) ([01][0-9]) ([0-3][0-9]) ([0-2][0-9]) ([0-5][0-9]) "
        "([0-5][0-9])\ntimer c ([0-9a-f]{8})\n");
    ASSERT_TRUE(std::regex_match(r.out, m, expected)) << r.out;
    struct tm now;
    localtime_r(&before, &now);
    EXPECT_EQ(std::stoi(m[1]), now.tm_year % 100) << "the year of the host's local time";
    const long count = std::stol(m[7], nullptr, 16);
    EXPECT_GE(count, 582) << "600 within 3%";
    EXPECT_LE(count, 618) << "600 within 3%";
}

} // namespace
