// The floppy from a guest program booted headless: the boot sector of a FAT image read through the DMA
// chip and the controller, one sector written back to the image, and sectors of 512 bytes whatever the
// boot sector claims.
#include <gtest/gtest.h>
#include <string>

#include "support/guest_image.h"
#include "support/program_runner.h"

namespace {

TEST(FloppyRun, GuestReadsTheBootSectorAndWritesOneSector) {
    const std::string dir = fresh_dir("floppy_rw");
    const std::string image = dir + "/disk.img";
    ASSERT_EQ(std::system(("mkfs.fat -C '" + image + "' 720 >/dev/null").c_str()), 0);
    const std::string before = read_file(image);
    const std::string config = dir + "/config";
    write_file(config,
               "[GLOBAL]\nEmuTOS = " + guest_path("floppy_rw.bin") + "\nFloppy = " + image +
                   "\nFastRAM = 0\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n");
    const ProgramRun r = run_program({"-c", config, "-e"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The single-sector read on side 0 reopens the image, so its status carries the disk-changed bit.
    EXPECT_NE(r.out.find("read 000000c0 dma 00010200\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("oem mkfs.fat\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bps 00000200 spt 00000009 sides 00000002 total 000005a0\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("write 00000080 dma 00012200\n"), std::string::npos) << r.out;

    const std::string after = read_file(image);
    ASSERT_EQ(after.size(), before.size());
    const size_t at = 512 * (2 + 9 * 2 * 2 + 9);
    std::string sector;
    const std::string text = "written by the guest ";
    while (sector.size() < 512)
        sector += text + '\0';
    sector.resize(512);
    EXPECT_EQ(after.substr(at, 512), sector);
    EXPECT_EQ(after.substr(0, at), before.substr(0, at));
    EXPECT_EQ(after.substr(at + 512), before.substr(at + 512));
}

// A boot sector that claims another sector size still gives 512-byte sectors: the guest's buffer gets
// the sector and nothing after it changes; the claim is said once although every read reopens the image.
TEST(FloppyRun, SectorsAre512BytesWhateverTheBootSectorClaims) {
    for (const int bps : {0xFFFF, 1024, 0}) {
        SCOPED_TRACE(bps);
        const std::string dir = fresh_dir("floppy_sector");
        std::string image(80 * 2 * 9 * 512, '\0');
        for (size_t i = 32; i < image.size(); i++)
            image[i] = (char)(i / 512 * 7 + i % 512);
        image[11] = (char)(bps & 0xFF), image[12] = (char)(bps >> 8);
        image[19] = (char)(1440 & 0xFF), image[20] = (char)(1440 >> 8);
        image[24] = 9, image[26] = 2;
        write_file(dir + "/disk.img", image);
        write_file(dir + "/config", "[GLOBAL]\nEmuTOS = " + guest_path("floppy_sector.bin") +
                                        "\nFloppy = " + dir +
                                        "/disk.img\nFastRAM = 0\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel "
                                        "=\n[SERIAL]\nSerport =\n");
        const ProgramRun r = run_program({"-c", dir + "/config", "-e"}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string one = "read 000000c0 dma 00030200\nfirst 00000000 last fcfdfeff changed 00000000\n";
        EXPECT_EQ(r.out, one + one + one);
        const std::string said = "the boot sector gives " + std::to_string(bps) + " bytes per sector";
        const size_t at = r.err.find(said);
        EXPECT_EQ(at != std::string::npos, bps != 0) << r.err;
        if (at != std::string::npos) {
            EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "once";
        }
    }
}

} // namespace
