// XHDI on partition and IDE images in a fresh folder: the disk table, the synthetic root sector, reads
// and writes with their byte order, range and failure answers, and what other descriptors of the file see.
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "driver_fixture.h"

namespace {

enum { VERSION = 0, INQTARGET = 1, DRVMAP = 6, READWRITE = 10, INQTARGET2 = 11, CAPACITY = 14 };

class XhdiTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        for (bx_partition_options_t &d : bx_options.disks) {
            d = {};
            std::memcpy(d.part_id, "BGM", 4);
        }
        for (bx_ide_options_t &d : bx_options.ide)
            d = {};
    }
    void start() {
        NFCreate();
        id = id_of("XHDI");
    }
    // A partition image of `blocks` numbered blocks in [PARTITIONn].
    std::string partition(int n, uint32_t blocks, bool byteswap = true) {
        const std::string path = dir + "/part" + std::to_string(n) + ".img";
        write_bytes(path, numbered(blocks));
        bx_partition_options_t &d = bx_options.disks[n];
        d.present = true;
        d.byteswap = byteswap;
        safe_strncpy(d.path, path.c_str(), BX_PATH);
        return path;
    }
    // Block b holds b in its first long, then bytes of a pattern.
    static std::vector<uint8_t> numbered(uint32_t blocks) {
        std::vector<uint8_t> v((size_t)blocks * 512);
        for (size_t i = 0; i < v.size(); i++)
            v[i] = (uint8_t)(i * 7 + 1);
        for (uint32_t b = 0; b < blocks; b++)
            for (int k = 0; k < 4; k++)
                v[b * 512 + k] = (uint8_t)(b >> (24 - 8 * k));
        return v;
    }
    int32_t rw(int major, bool write, uint32_t record, uint32_t count, uint32_t buf = BUF) {
        return call(id + READWRITE, {(uint32_t)major, 0, write ? 1u : 0u, record, count, buf});
    }
    uint32_t id = 0;
};

TEST_F(XhdiTest, FunctionsAndDevices) {
    partition(0, 4);
    bx_options.ide[0].present = true;
    bx_options.ide[0].iscdrom = true;
    safe_strncpy(bx_options.ide[0].path, (dir + "/part0.img").c_str(), BX_PATH);
    start();
    EXPECT_EQ(call(id + VERSION, {}), 0x0130);
    EXPECT_EQ(call(id + DRVMAP, {}), 0);
    for (uint32_t f : {2, 3, 7, 8, 12, 13, 15, 0xFFFFF})
        EXPECT_EQ(call(id + f, {}), -32) << f;
    const struct {
        uint32_t major, minor;
        int32_t result;
    } devices[] = {{8, 0, 0},    {8, 1, -15}, {0x10008, 0x10000, 0},
                   {7, 0, -15},  {9, 0, -15}, {16, 0, -15} /* a CD-ROM drive */,
                   {17, 0, -15}, {18, 0, -15}};
    for (const auto &d : devices) {
        EXPECT_EQ(call(id + CAPACITY, {d.major, d.minor, 0, 0}), d.result) << d.major << "." << d.minor;
        EXPECT_EQ(call(id + READWRITE, {d.major, d.minor, 0, 1, 1, BUF}), d.result) << d.major;
        EXPECT_EQ(call(id + INQTARGET2, {d.major, d.minor, 0, 0, 0, 0}), d.result) << d.major;
    }
    // Supervisor only.
    EXPECT_EQ(fault_of([&] { call(id + VERSION, {}, false); }), 8);
}

TEST_F(XhdiTest, PartitionImageBehindItsRootSector) {
    const std::string path = partition(0, 100);
    partition(1, 3);
    std::memcpy(bx_options.disks[1].part_id, "$83", 4);
    start();
    poke_l(0x30000, 0);
    poke_l(0x30004, 0);
    EXPECT_EQ(call(id + CAPACITY, {8, 0, 0x30000, 0x30004}), 0);
    EXPECT_EQ(peek_l(0x30000), 101u);
    EXPECT_EQ(peek_l(0x30004), 512u);

    std::memset(MEMBaseDiff + BUF, 0xEE, 2048);
    EXPECT_EQ(rw(8, false, 0, 2), 0);
    std::vector<uint8_t> root(512);
    root[0x1C2 + 3] = 0x65;
    root[0x1C6] = 0x01;
    std::memcpy(&root[0x1C7], "BGM", 3);
    root[0x1CA + 3] = 0x01;
    root[0x1CE + 3] = 0x64;
    EXPECT_EQ(std::memcmp(MEMBaseDiff + BUF, root.data(), 512), 0);
    const std::vector<uint8_t> file = read_bytes(path);
    EXPECT_EQ(std::memcmp(MEMBaseDiff + BUF + 512, file.data(), 512), 0) << "record 1 is file block 0";
    EXPECT_EQ(MEMBaseDiff[BUF + 1024], 0xEE);
    EXPECT_EQ(rw(8, false, 100, 1), 0);
    EXPECT_EQ(peek_l(BUF), 99u);

    EXPECT_EQ(rw(9, false, 0, 1), 0);
    EXPECT_EQ(peek_b(BUF + 0x1C7), 0x00);
    EXPECT_EQ(peek_b(BUF + 0x1C8), 0x44);
    EXPECT_EQ(peek_b(BUF + 0x1C9), 0x83);

    // Writing record 0 alone is refused; records 0-1 write only file block 0.
    std::memset(MEMBaseDiff + BUF, 0x5A, 1024);
    EXPECT_EQ(rw(8, true, 0, 1), -36);
    EXPECT_EQ(read_bytes(path), file);
    EXPECT_EQ(rw(8, true, 0, 2), 0);
    std::vector<uint8_t> expect = file;
    std::memset(expect.data(), 0x5A, 512);
    EXPECT_EQ(read_bytes(path), expect);
}

TEST_F(XhdiTest, ByteOrderNamesAndReadOnly) {
    partition(0, 2, false);
    const std::string path = partition(3, 2);
    bx_options.disks[3].readonly = true;
    bx_options.ide[1].present = true;
    safe_strncpy(bx_options.ide[1].path, path.c_str(), BX_PATH);
    safe_strncpy(bx_options.ide[1].model_name, "Velkor disk", sizeof(bx_options.ide[1].model_name));
    start();
    // Without byte-swap the bytes of each word are exchanged, both ways.
    std::vector<uint8_t> img(1024, 0);
    img[0] = 1, img[1] = 2, img[2] = 3, img[3] = 4;
    write_bytes(dir + "/part0.img", img);
    EXPECT_EQ(rw(8, false, 1, 1), 0);
    EXPECT_EQ(peek_l(BUF), 0x02010403u);
    poke_l(BUF, 0x0A0B0C0D);
    EXPECT_EQ(rw(8, true, 2, 1), 0);
    EXPECT_EQ(read_bytes(dir + "/part0.img")[512], 0x0B);

    std::memset(MEMBaseDiff + 0x30000, 0xEE, 64);
    EXPECT_EQ(call(id + INQTARGET, {11, 0, 0x30000, 0x30004, 0x30010}), 0);
    EXPECT_EQ(peek_l(0x30000), 512u);
    EXPECT_EQ(peek_l(0x30004), 0u);
    EXPECT_STREQ((char *)MEMBaseDiff + 0x30010, "PARTITION3");
    EXPECT_EQ(call(id + INQTARGET2, {17, 0, 0, 0, 0x30010, 7}), 0);
    EXPECT_EQ(std::memcmp(MEMBaseDiff + 0x30010, "Velkor\0", 7), 0);
    EXPECT_EQ(call(id + INQTARGET2, {17, 0, 0, 0, 0x30010, 0x10020}), 0) << "the length's low 16 bits";
    EXPECT_STREQ((char *)MEMBaseDiff + 0x30010, "Velkor disk");

    // ReadOnly is the setting's: reads work, writes are refused and change nothing.
    const std::vector<uint8_t> before = read_bytes(path);
    EXPECT_EQ(rw(11, false, 1, 2), 0);
    EXPECT_EQ(rw(11, true, 1, 1), -36);
    EXPECT_EQ(read_bytes(path), before);
}

TEST_F(XhdiTest, RequestsOffTheDiskOrFailingMoveNothingMore) {
    const std::string path = partition(0, 100);
    start();
    const std::vector<uint8_t> file = read_bytes(path);
    std::memset(MEMBaseDiff + BUF, 0xEE, 4096);
    const struct {
        bool write;
        uint32_t record, count;
    } off_disk[] = {{false, 100, 2}, {false, 101, 1},        {true, 101, 1},
                    {true, 99, 3},   {false, 0xFFFFFFFF, 2}, {true, 0, 0xFFFF}};
    for (const auto &c : off_disk) {
        EXPECT_EQ(rw(8, c.write, c.record, c.count), -8) << c.record << "+" << c.count;
        EXPECT_EQ(MEMBaseDiff[BUF], 0xEE);
    }
    EXPECT_EQ(read_bytes(path), file) << "neither grown nor changed";
    EXPECT_EQ(rw(8, false, 100, 1), 0) << "the last record";
    EXPECT_EQ(rw(8, false, 500, 0), 0) << "no record asked for";

    // A file truncated after set-up: the records before the missing one arrive, then a read fault.
    ASSERT_EQ(truncate(path.c_str(), 50 * 512), 0);
    std::memset(MEMBaseDiff + BUF, 0xEE, 4096);
    EXPECT_EQ(rw(8, false, 49, 4), -11);
    EXPECT_EQ(peek_l(BUF), 48u);
    EXPECT_EQ(peek_l(BUF + 512), 49u);
    EXPECT_EQ(MEMBaseDiff[BUF + 1024], 0xEE);

    // A write the host refuses (the file-size limit at file block 10): the blocks before it are written,
    // then a write fault.
    ASSERT_EQ(truncate(path.c_str(), 100 * 512), 0);
    for (int i = 0; i < 4; i++)
        std::memset(MEMBaseDiff + BUF + 512 * i, 0x61 + i, 512);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limit = saved;
    limit.rlim_cur = 10 * 512;
    void (*old)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    const int32_t wrote = rw(8, true, 9, 4);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old);
    EXPECT_EQ(wrote, -10);
    const std::vector<uint8_t> now = read_bytes(path);
    EXPECT_EQ(now[8 * 512], 0x61);
    EXPECT_EQ(now[9 * 512 + 511], 0x62);
    EXPECT_EQ(now[10 * 512], file[10 * 512]);

    // A bad guest buffer is the guest's access error, after the records that fitted.
    EXPECT_EQ(fault_of([&] { rw(8, false, 1, 3, 0xDFFC00); }), 2);
    EXPECT_EQ(regs.mmu_fault_addr, 0xE00000u);
    EXPECT_EQ(peek_l(0xDFFE00), 1u);
}

TEST_F(XhdiTest, EveryCallReachesTheFileAtOnce) {
    const std::string path = dir + "/ide.img";
    write_bytes(path, numbered(64));
    bx_options.ide[0].present = true;
    bx_options.ide[0].byteswap = true;
    safe_strncpy(bx_options.ide[0].path, path.c_str(), BX_PATH);
    start();
    const int other = open(path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    poke_l(BUF, 0xC0FFEE00);
    EXPECT_EQ(rw(16, true, 5, 1), 0);
    uint32_t word = 0;
    ASSERT_EQ(pread(other, &word, 4, 5 * 512), 4);
    EXPECT_EQ(__builtin_bswap32(word), 0xC0FFEE00u) << "an IDE image's record r is file block r";
    word = __builtin_bswap32(0x12345678);
    ASSERT_EQ(pwrite(other, &word, 4, 7 * 512), 4);
    EXPECT_EQ(rw(16, false, 7, 1), 0);
    EXPECT_EQ(peek_l(BUF), 0x12345678u);
    close(other);

    // Reset closes the image and reads the table again.
    bx_options.ide[0].present = false;
    NFReset();
    EXPECT_EQ(rw(16, false, 7, 1), -15);
    EXPECT_EQ(read_bytes(path)[5 * 512], 0xC0);
}

// A FIFO or a folder named as a disk is no disk: the open at the first transfer never waits for a writer
// at the FIFO's other end, and the guest hears that the drive is not ready.
TEST_F(XhdiTest, OnlyImageFilesAndDisksAreOpened) {
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string &path : {fifo, dir}) {
        SCOPED_TRACE(path);
        bx_options.ide[0] = {};
        bx_options.ide[0].present = true;
        bx_options.ide[0].readonly = true;
        safe_strncpy(bx_options.ide[0].path, path.c_str(), BX_PATH);
        bx_options.disks[0].present = true;
        bx_options.disks[0].readonly = true;
        safe_strncpy(bx_options.disks[0].path, path.c_str(), BX_PATH);
        start();
        alarm(5); // a wait in an open ends the test here
        EXPECT_EQ(rw(16, false, 0, 1), -2);
        EXPECT_EQ(rw(8, false, 0, 1), -2);
        alarm(0);
        NFDestroy();
    }
}

TEST_F(XhdiTest, SparseFiveGigabyteImage) {
    const std::string path = dir + "/big.img";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 5ll << 30), 0);
    bx_options.ide[1].present = true;
    bx_options.ide[1].byteswap = true;
    safe_strncpy(bx_options.ide[1].path, path.c_str(), BX_PATH);
    start();
    poke_l(0x30000, 0);
    EXPECT_EQ(call(id + CAPACITY, {17, 0, 0x30000, 0}), 0);
    EXPECT_EQ(peek_l(0x30000), 10u << 20);
    poke_l(BUF, 0xFA57F00D);
    EXPECT_EQ(rw(17, true, 0x800001, 1), 0);
    uint32_t word = 0;
    ASSERT_EQ(pread(fd, &word, 4, 0x100000200ll), 4);
    EXPECT_EQ(__builtin_bswap32(word), 0xFA57F00Du);
    ASSERT_EQ(pread(fd, &word, 4, 0x200), 4);
    EXPECT_EQ(word, 0u) << "nothing near the image's start";
    close(fd);
}

} // namespace
