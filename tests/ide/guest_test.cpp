// A guest program drives the disk through the bus, the MFP and its level-6 interrupt in the headless
// machine; its NF_STDERR lines and the image afterwards are checked.
#include <fstream>
#include <sstream>

#include "ide_fixture.h"
#include "host/hostcdrom.h"
#include "support/guest_image.h"

namespace ide_test {
namespace {

std::string slurp(const std::string &p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the machine on a ROM with the extra configuration text; returns its standard error.
std::string run_machine(const std::string &dir, const std::string &rom, const std::string &extra, int *status) {
    std::ofstream(dir + "/config") << "[GLOBAL]\nEmuTOS = " << guest_path(rom + ".bin")
                                   << "\nFastRAM = 16\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n"
                                   << extra;
    const std::string cmd = "cd '" + dir + "' && HOME='" + dir +
                            "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 '" VELKOR_PROGRAM
                            "' -c config -e </dev/null >stdout.txt 2>stderr.txt";
    *status = std::system(cmd.c_str());
    return slurp(dir + "/stderr.txt");
}

TEST_F(IdeTest, GuestProgramIdentifiesWritesAndReadsBack) {
    const std::string img = numbered_image("guest.img", 20 * 16 * 63);
    int status = -1;
    const std::string err = run_machine(dir, "ide_disk",
                                        "[IDE0]\nPresent = Yes\nPath = " + img +
                                            "\nCylinders = 20\nHeads = 16\nSectorsPerTrack = 63\n"
                                            "ModelName = Velkor disk\n",
                                        &status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("identify 0014 0010 003f 4ec0 0000 Velkor dis\n"
                       "written\n"
                       "words ok\n"
                       "longs ok\n"
                       "interrupts 0004\n"),
              std::string::npos)
        << err;
    // Each long 0x10000000 + i as the Falcon's lanes store it: bits 16-23, 24-31, 0-7, 8-15.
    const std::vector<uint8_t> sector = file_bytes(img, 5 * 512, 512);
    for (int i = 0; i < 128; i++) {
        const uint32_t v = 0x10000000 + i;
        EXPECT_EQ(sector[4 * i], (uint8_t)(v >> 16)) << i;
        EXPECT_EQ(sector[4 * i + 1], (uint8_t)(v >> 24)) << i;
        EXPECT_EQ(sector[4 * i + 2], (uint8_t)v) << i;
        EXPECT_EQ(sector[4 * i + 3], (uint8_t)(v >> 8)) << i;
    }
    EXPECT_EQ(file_bytes(img, 4 * 512, 512), sector_of(4));
    EXPECT_EQ(file_bytes(img, 6 * 512, 512), sector_of(6));
}

TEST_F(IdeTest, GuestProgramReadsTheVolumeDescriptorOfAnIso) {
    const std::string iso = make_iso("guest.iso", "VELKOR_GUEST_CD");
    int status = -1;
    const std::string err =
        run_machine(dir, "ide_cdrom", "[IDE0]\nPresent = Yes\nIsCDROM = Yes\nPath = " + iso + "\n", &status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("id CD001 volume [VELKOR_GUEST_CD" + std::string(17, ' ') + "\n"), std::string::npos)
        << err;
}

// Without a host CD drive the "drive" medium is missing: the packet fails and the program ends normally.
TEST_F(IdeTest, GuestProgramRunsOnWithoutAHostCdDrive) {
    if (!hostcd_find_disc().empty()) GTEST_SKIP() << "this host has a CD drive with a disc";
    int status = -1;
    const std::string err =
        run_machine(dir, "ide_cdrom", "[IDE0]\nPresent = Yes\nIsCDROM = Yes\nPath = drive\n", &status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("No ejectable CD media found.\n kernResult = 0\n"), std::string::npos) << err;
    EXPECT_NE(err.find("id "), std::string::npos) << err;
}

} // namespace
} // namespace ide_test
