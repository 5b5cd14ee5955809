// The drives' interrupt as the MFP sees it: channel 7 (GPIP 5, falling edge) pending once per raise,
// released by a status read and not by an alternate-status read, suppressed by nIEN.
#include "ide_fixture.h"

namespace ide_test {
namespace {

uint32_t number_in(const std::vector<uint8_t> &s) {
    return (uint32_t)s[0] << 24 | s[1] << 16 | s[2] << 8 | s[3];
}

// A second sector's interrupt makes an edge only when the line was released after the first.
TEST_F(IdeTest, StatusReleasesTheLineAlternateStatusDoesNot) {
    disk(0, numbered_image("d.img", 4), 4, 1, 1);
    start();
    lba(0, 0, 2);
    cmd(0x20);
    EXPECT_EQ(interrupts(), 1);
    rb(ALT_STATUS);
    read_sector_words();
    EXPECT_EQ(interrupts(), 0);

    lba(0, 0, 2);
    cmd(0x20); // the command write releases the line first
    EXPECT_EQ(interrupts(), 1);
    rb(STATUS);
    read_sector_words();
    EXPECT_EQ(interrupts(), 1);

    // With nIEN set nothing is raised.
    wb(CONTROL, 0x02);
    cmd(0x10);
    EXPECT_EQ(interrupts(), 0);
}

TEST_F(IdeTest, AnInterruptPerSector) {
    const std::string img = numbered_image("d.img", 64);
    disk(0, img, 64, 1, 1);
    start();
    // Two sectors read: the command's interrupt and the second sector's; the last read raises none.
    lba(0, 10, 2);
    cmd(0x20);
    EXPECT_EQ(interrupts(), 1);
    status();
    EXPECT_EQ(number_in(read_sector_words()), 10u);
    EXPECT_EQ(interrupts(), 1);
    status();
    EXPECT_EQ(number_in(read_sector_words()), 11u);
    EXPECT_EQ(interrupts(), 0);

    // Two sectors written: one after each.
    lba(0, 20, 2);
    cmd(0x30);
    EXPECT_EQ(interrupts(), 0);
    write_sector_words(pattern(1));
    EXPECT_EQ(interrupts(), 1);
    status();
    write_sector_words(pattern(2));
    EXPECT_EQ(interrupts(), 1);
}

} // namespace
} // namespace ide_test
