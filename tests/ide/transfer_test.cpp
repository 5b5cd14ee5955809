// READ SECTORS and WRITE SECTORS against image files: addressing in CHS and LBA mode, the disk's ends,
// read-only and short images, 64-bit offsets, the guarded data phases, and the image's life across
// resets.
#include <dirent.h>
#include <sys/stat.h>

#include "ide_fixture.h"

namespace ide_test {
namespace {

// Sector numbers as they arrive through a word loop: the first long of the sector.
uint32_t number_in(const std::vector<uint8_t> &s) {
    return (uint32_t)s[0] << 24 | s[1] << 16 | s[2] << 8 | s[3];
}

TEST_F(IdeTest, ReadSectorsChsAndLba) {
    const std::string img = numbered_image("d.img", 2 * 4 * 8);
    disk(0, img, 2, 4, 8); // 64 sectors
    start();
    struct Case {
        bool lba;
        uint16_t c;
        uint8_t h, s;
        uint32_t L;
        bool ok;
    } cases[] = {
        {false, 0, 0, 1, 0, true},   // sector 1 is bytes 0-511
        {false, 0, 0, 0, 0, false},  // cylinder, head and sector 0
        {false, 1, 3, 8, 63, true},  // the last sector
        {false, 2, 0, 1, 64, false}, // one past it
        {false, 1, 0, 0, 0, false},  // sector 0 on a later cylinder
        {false, 0, 0, 9, 0, false},  // sector above S
        {false, 0, 4, 1, 0, false},  // head H
        {true, 0, 0, 0, 0, true},
        {true, 0, 0, 0, 63, true},
        {true, 0, 0, 0, 64, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.lba ? "LBA " : "CHS ") << c.c << "/" << +c.h << "/" << +c.s
                                        << " L " << c.L);
        if (c.lba)
            lba(0, c.L, 1);
        else
            chs(0, c.c, c.h, c.s, 1);
        cmd(0x20);
        if (!c.ok) {
            EXPECT_EQ(status(), ST_DRDY | ST_ERR);
            EXPECT_EQ(rb(ERROR), 0x04);
            continue;
        }
        EXPECT_EQ(status(), ST_DRDY | ST_DSC | ST_DRQ);
        EXPECT_EQ(read_sector_words(), sector_of(c.L));
        EXPECT_EQ(status(), ST_DRDY | ST_DSC);
        EXPECT_EQ(rb(COUNT), 0);
    }
}

TEST_F(IdeTest, MultiSectorTransfers) {
    const std::string img = numbered_image("d.img", 300);
    disk(0, img, 300, 1, 1);
    start();
    lba(0, 10, 2);
    cmd(0x20);
    EXPECT_EQ(number_in(read_sector_words()), 10u);
    EXPECT_EQ(status(), ST_DRDY | ST_DSC | ST_DRQ);
    EXPECT_EQ(number_in(read_sector_words()), 11u);
    EXPECT_EQ(status(), ST_DRDY | ST_DSC);

    lba(0, 20, 2);
    cmd(0x30);
    write_sector_words(pattern(1));
    EXPECT_EQ(status(), ST_DRDY | ST_DSC | ST_DRQ);
    write_sector_words(pattern(2));
    EXPECT_EQ(status(), ST_DRDY | ST_DSC);
    EXPECT_EQ(file_bytes(img, 20 * 512, 512), pattern(1));
    EXPECT_EQ(file_bytes(img, 21 * 512, 512), pattern(2));
    EXPECT_EQ(file_bytes(img, 22 * 512, 512), sector_of(22));

    // A count of 0 moves 256 sectors.
    lba(0, 1, 0);
    cmd(0x20);
    int n = 0;
    while (status() & ST_DRQ) {
        ASSERT_LT(n, 300);
        const uint32_t number = number_in(read_sector_words());
        if (n != 19 && n != 20) { // 20 and 21 hold the patterns written above
            EXPECT_EQ(number, 1u + n);
        }
        n++;
    }
    EXPECT_EQ(n, 256);
}

TEST_F(IdeTest, ChsTransferStopsAtTheDisksEnd) {
    const std::string img = numbered_image("d.img", 2 * 2 * 4);
    disk(0, img, 2, 2, 4);
    start();
    // The address after the last sector keeps its register values, but the second sector is not read.
    chs(0, 1, 1, 4, 2);
    cmd(0x20);
    EXPECT_EQ(number_in(read_sector_words()), 15u);
    EXPECT_EQ(status(), ST_DRDY | ST_ERR);
    EXPECT_EQ(rb(ERROR), 0x04);
    EXPECT_EQ(cylinder(), 1);
    EXPECT_EQ(rb(DRIVE_HEAD) & 0x0F, 0);
    EXPECT_EQ(rb(SECTOR), 1);

    // Writing: the second sector's data does not overwrite cylinder 1, head 0, sector 1.
    chs(0, 1, 1, 4, 2);
    cmd(0x30);
    write_sector_words(pattern(5));
    EXPECT_EQ(status() & ST_DRQ, ST_DRQ);
    write_sector_words(pattern(6));
    EXPECT_EQ(status(), ST_DRDY | ST_ERR);
    EXPECT_EQ(file_bytes(img, 15 * 512, 512), pattern(5));
    EXPECT_EQ(file_bytes(img, 8 * 512, 512), sector_of(8));
}

TEST_F(IdeTest, StrayDataWritesAfterWriteSectorsChangeNothing) {
    const std::string img = numbered_image("d.img", 8);
    disk(0, img, 1, 1, 8);
    start();
    lba(0, 3, 1);
    cmd(0x30);
    write_sector_words(pattern(9));
    EXPECT_EQ(status(), ST_DRDY | ST_DSC);
    write_sector_words(pattern(10));
    write_sector_words(pattern(11));
    EXPECT_EQ(rb(COUNT), 0);
    for (uint32_t s = 0; s < 8; s++)
        EXPECT_EQ(file_bytes(img, s * 512, 512), s == 3 ? pattern(9) : sector_of(s)) << s;
}

TEST_F(IdeTest, ReadVerifyChecksTheAddress) {
    disk(0, numbered_image("d.img", 8), 1, 1, 8);
    start();
    lba(0, 7, 1);
    cmd(0x40);
    EXPECT_EQ(status(), ST_DRDY | ST_DSC);
    lba(0, 8, 1);
    cmd(0x40);
    EXPECT_EQ(status(), ST_DRDY | ST_ERR);
    EXPECT_EQ(rb(ERROR), 0x04);
}

TEST_F(IdeTest, ImageFailuresAbort) {
    // Read-only: the write aborts and leaves the file as it was.
    const std::string img = numbered_image("ro.img", 8);
    disk(0, img, 1, 1, 8, false, true);
    // A geometry of 16 sectors over a file of 4: reads stop at the file's end.
    disk(1, numbered_image("short.img", 4), 1, 1, 16);
    start();
    lba(0, 2, 1);
    cmd(0x30);
    write_sector_words(pattern(3));
    EXPECT_EQ(status(), ST_DRDY | ST_ERR);
    EXPECT_EQ(file_bytes(img, 2 * 512, 512), sector_of(2));

    lba(1, 3, 2);
    cmd(0x20);
    EXPECT_EQ(number_in(read_sector_words()), 3u);
    EXPECT_EQ(status(), ST_DRDY | ST_ERR);
    lba(1, 5, 1);
    cmd(0x20);
    EXPECT_EQ(status(), ST_DRDY | ST_ERR);

    // No file, and a zero geometry: the drives are there, their sectors are not.
    HWExit();
    up = false;
    preset_ide();
    disk(0, path("missing.img"), 1, 1, 8);
    disk(1, numbered_image("zero.img", 4), 0, 0, 0);
    testing::internal::CaptureStderr();
    start();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "could not open hard drive image file '" + path("missing.img") + "': No such file or directory\n");
    EXPECT_EQ(status(), ST_DRDY | ST_DSC);
    for (int n : {0, 1}) {
        lba(n, 0, 1);
        cmd(0x20);
        EXPECT_EQ(status(), ST_DRDY | ST_ERR) << n;
    }
}

TEST_F(IdeTest, SectorsOfALargeSparseImage) {
    const std::string img = sparse_file("big.img", 5LL << 30);
    disk(0, img, 10402, 16, 63); // 10,485,216 sectors
    start();
    lba(0, 0x800001, 1);
    cmd(0x30);
    write_sector_words(pattern(4));
    EXPECT_EQ(status(), ST_DRDY | ST_DSC);
    EXPECT_EQ(file_bytes(img, 0x100000200ULL, 512), pattern(4));
    lba(0, 0x800001, 1);
    cmd(0x20);
    EXPECT_EQ(read_sector_words(), pattern(4));
}

// The address after LBA 0x0FFFFFFF has only 28 bits: it reads 0, and a transfer going on there would
// overwrite the disk's first sector. On a disk larger than that it stops, as at the disk's end.
TEST_F(IdeTest, LbaTransferStopsWhereTheAddressWraps) {
    const std::string img = sparse_file("huge.img", (0x10000000LL + 1) * 512);
    disk(0, img, 65536, 16, 257); // 269,484,032 sectors
    start();
    lba(0, 0x0FFFFFFF, 2);
    cmd(0x30);
    write_sector_words(pattern(7));
    EXPECT_EQ(status() & ST_DRQ, ST_DRQ);
    write_sector_words(pattern(8));
    EXPECT_EQ(status(), ST_DRDY | ST_ERR);
    EXPECT_EQ(file_bytes(img, 0x0FFFFFFFULL * 512, 512), pattern(7));
    EXPECT_EQ(file_bytes(img, 0, 512), std::vector<uint8_t>(512)) << "sector 0 untouched";

    lba(0, 0x0FFFFFFF, 2);
    cmd(0x20);
    EXPECT_EQ(read_sector_words(), pattern(7));
    EXPECT_EQ(status(), ST_DRDY | ST_ERR);
    unlink(img.c_str()); // 128 GB as the file's size, though next to nothing on the disk
}

TEST_F(IdeTest, ResetReopensTheImageOfTheNewPath) {
    const std::string a = numbered_image("a.img", 4), b = numbered_image("b.img", 4);
    disk(0, a, 1, 1, 4);
    start();
    auto open_count = [](const std::string &p) {
        int n = 0;
        DIR *d = opendir("/proc/self/fd");
        while (dirent *e = readdir(d)) {
            char target[1024];
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
            if (len > 0 && std::string(target, len) == p) n++;
        }
        closedir(d);
        return n;
    };
    EXPECT_EQ(open_count(a), 1);
    safe_strncpy(bx_options.ide[0].path, b.c_str(), sizeof bx_options.ide[0].path);
    HWReset();
    EXPECT_EQ(open_count(a), 0);
    EXPECT_EQ(open_count(b), 1);
    FILE *f = fopen(b.c_str(), "r+b");
    fputs("B!", f);
    fclose(f);
    lba(0, 0, 1);
    cmd(0x20);
    EXPECT_EQ(HWget_w(DATA), '!' << 8 | 'B');
}

// Accesses that would reach past the buffer move only the bytes inside it; the index stops at its end.
TEST_F(IdeTest, LongAccessesAtTheBuffersEndStayInside) {
    disk(0, numbered_image("d.img", 4), 1, 1, 4);
    start();
    ata_drive_state_t &d = drive(0);
    cmd(0xEC);
    d.buffer_index = 2046;
    d.buffer[2046] = 0x12, d.buffer[2047] = 0x34;
    EXPECT_EQ(HWget_l(DATA), 0x34120000u) << "the bytes past the buffer read 0";
    EXPECT_EQ(d.buffer_index, 2048u);
    EXPECT_EQ(HWget_l(DATA), 0u) << "the data phase ended";

    lba(0, 0, 1);
    cmd(0x30);
    d.buffer_index = 2046;
    d.drq_index = 0x55555555;
    HWput_l(DATA, 0xAABBCCDD);
    EXPECT_EQ(d.buffer[2046], 0xBB);
    EXPECT_EQ(d.buffer[2047], 0xAA);
    EXPECT_EQ(d.drq_index, 0x55555555u);
    EXPECT_EQ(d.buffer_index, 0u) << "index 2048 completed the sector";
    EXPECT_EQ(rb(COUNT), 0);
}

} // namespace
} // namespace ide_test
