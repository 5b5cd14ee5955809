// The small chips from a guest program booted headless: the clock against the host's, the monitor type,
// the identification block, a line through the printer port into a file, and an NVRAM byte kept between
// two runs.
#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

#include "support/guest_image.h"
#include "support/program_runner.h"

namespace {

TEST(ChipsRun, ClockMonitorIdentificationPrinterAndNvram) {
    const std::string dir = fresh_dir("chips_ports");
    const std::string config = dir + "/config";
    write_file(config,
               "[GLOBAL]\nEmuTOS = " + guest_path("chips_ports.bin") +
                   "\nFastRAM = 16\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n"
                   "[PARALLEL]\nType = file\nFile = " +
                   dir + "/printer.txt\n[VIDEO]\nVidelMonitor = 2\n");
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        const time_t before = time(nullptr);
        const ProgramRun r = run_program({"-c", config, "-e"}, dir);
        const time_t after = time(nullptr);
        ASSERT_EQ(r.status, 0) << r.err;

        unsigned year, month, day, hour, minute, second;
        const size_t at = r.out.find("date ");
        ASSERT_NE(at, std::string::npos) << r.out;
        ASSERT_EQ(sscanf(r.out.c_str() + at, "date %x %x %x %x %x %x", &year, &month, &day, &hour, &minute,
                         &second),
                  6)
            << r.out;
        struct tm t = {};
        t.tm_year = (int)year + 68;
        t.tm_mon = (int)month - 1;
        t.tm_mday = (int)day;
        t.tm_hour = (int)hour;
        t.tm_min = (int)minute;
        t.tm_sec = (int)second;
        t.tm_isdst = -1;
        const time_t guest = mktime(&t); // the clock shows local time by default
        EXPECT_GE(guest, before);
        EXPECT_LE(guest, after);

        EXPECT_NE(r.out.find("monitor a6\n"), std::string::npos) << "VidelMonitor 2 is VGA\n" << r.out;
        EXPECT_NE(r.out.find("id 5f564c4b 01000000\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(run == 0 ? "nvram 00\n" : "nvram 01\n"), std::string::npos) << r.out;
        EXPECT_EQ(read_file(dir + "/printer.txt"), "printed through the port\n");
    }
}

} // namespace
