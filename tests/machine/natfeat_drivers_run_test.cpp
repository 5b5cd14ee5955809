// The guest-driver native features from a guest program booted headless: debug printing on standard
// error, the bootstrap file with its arguments and drive, and XHDI on a partition image.
#include <gtest/gtest.h>
#include <string>

#include "support/guest_image.h"
#include "support/program_runner.h"

namespace {

// Gives the guest one file for each feature that needs one, runs it to its end, then checks
// standard error, standard output and the image file as the guest left it.
TEST(NatFeatDriversRun, DebugPrintBootstrapAndXhdi) {
    const std::string dir = fresh_dir("natfeat_drivers");
    write_file(dir + "/boot.prg", "a bootstrap file\n");
    std::string part(100 * 512, '\0');
    // 251 does not divide 512, so the 100 sectors all start with different bytes (0, 10, 20 and so
    // on) and a write that lands in the wrong sector shows.
    for (size_t i = 0; i < part.size(); i++)
        part[i] = (char)(i % 251);
    write_file(dir + "/part.img", part);
    const std::string config = dir + "/config";
    write_file(config, "[GLOBAL]\nEmuTOS = " + guest_path("natfeat_drivers.bin") + "\nBootstrap = " + dir +
                           "/boot.prg\nBootstrapArgs = -s quiet\nBootDrive = D\nFastRAM = 0\n"
                           "[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n"
                           "[PARTITION0]\nPath = " +
                           dir + "/part.img\nPresent = Yes\nByteSwap = Yes\n");
    const ProgramRun r = run_program({"-c", config, "-e"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("debug -42 from the guest 002A\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("boot 00000011: a bootstrap file\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("args -s quiet\n"), std::string::npos) << r.out;
    // Drives count from A as 0, so BootDrive = D reads as 3.
    EXPECT_NE(r.out.find("drive 00000003\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("root 00000000 00000065\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wrote 00000000\n"), std::string::npos) << r.out;

    // The guest's write may change only the first 512 bytes, to 128 copies of the text; the other
    // 99 sectors must keep their pattern.
    std::string expect = part;
    for (int i = 0; i < 512; i += 4)
        expect.replace((size_t)i, 4, "XHDI");
    EXPECT_EQ(read_file(dir + "/part.img"), expect);
}

} // namespace
