// A guest program drives HOSTFS as a MiNT file-system driver would, in the booted machine: [HOSTFS] E on
// a fresh folder, a file written, looked up and read back, the root listed; with the drive's path ending
// in ':' (here from -d) names are compared case-sensitively.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "support/program_runner.h"
#include "support/guest_image.h"

namespace {

TEST(HostFsDriveRun, FileWrittenLookedUpReadAndListed) {
    const std::string dir = fresh_dir("hostfs_drive");
    const std::string folder = dir + "/drive";
    std::filesystem::create_directories(folder);
    write_file(folder + "/other.dat", "x");
    const std::string config = dir + "/config";
    write_file(config, "[GLOBAL]\nEmuTOS = " + guest_path("hostfs_drive.bin") +
                           "\nFastRAM = 0\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n"
                           "[HOSTFS]\nE = " +
                           folder + "\n");
    const ProgramRun r = run_program({"-c", config, "-e"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *line :
         {"map 00000010\n", "init 00000000\n", "root 00000000\n", "creat 00000000\n", "open 00000000\n",
          "write 0000000c\n", "close 00000000\n", "lookup 00000000\n", "read 0000000c: Hello, host!\n",
          "entry hello.txt\n", "entry other.dat\n", "end ffffffcf\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_EQ(r.out.find("entry .\n"), std::string::npos) << "no . or .. at the root";
    EXPECT_EQ(read_file(folder + "/hello.txt"), "Hello, host!");

    // Case-sensitive: Hello.Txt is not hello.txt (and not its 8.3 form, HELLO.TXT).
    std::filesystem::remove(folder + "/hello.txt");
    const ProgramRun s = run_program({"-c", config, "-e", "-d", "e:" + folder + ":"}, dir);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find("lookup ffffffdf\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("read 0000000c: Hello, host!\n"), std::string::npos) << s.out;
    EXPECT_EQ(read_file(folder + "/hello.txt"), "Hello, host!");
}

} // namespace
