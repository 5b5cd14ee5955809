// A guest program booted headless programs the blitter through its registers and checks the words of a
// skewed, masked copy and of a halftone fill.
#include <gtest/gtest.h>

#include "support/guest_image.h"
#include "support/program_runner.h"

TEST(BlitterRun, GuestCopyAndHalftoneFill) {
    const std::string dir = fresh_dir("run_blitter");
    const std::string config = dir + "/config";
    write_file(config, "[GLOBAL]\nEmuTOS = " + guest_path("blitter_demo.bin") +
                           "\nFastRAM = 0\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n");
    const ProgramRun r = run_program({"-c", config, "-e"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("blitter copy ok\nblitter halftone ok\n"), std::string::npos) << r.err;
}
