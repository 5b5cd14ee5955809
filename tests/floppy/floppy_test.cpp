// The DMA chip and floppy controller on the real bus: geometry of images, register forms, every command
// kind, transfers between an image file and guest memory, and the failures that must move nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/cmdline.h"
#include "core/hardware.h"
#include "core/parameters.h"
#include "hardware/acsifdc.h"
#include "hardware/mfp.h"
#include "support/cpu_fixture.h"
#include "support/device_fixture.h"

namespace {

constexpr uint32_t DMA_DATA = 0xFF8604, DMA_MODE = 0xFF8606;
// Port A of the YM2149: bit 0 side (low = side 1), bit 1 drive A (low = selected), bit 2 drive B.
constexpr int DRIVE_A_SIDE0 = 5, DRIVE_A_SIDE1 = 4, DRIVE_B = 3;
constexpr uint32_t BUF = 0x20000;

std::string test_dir() {
    const std::string dir =
        testing::TempDir() + "velkor_floppy_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<uint8_t> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A raw image whose byte at offset i is a pattern of i's sector number and position, so that any sector
// read from the wrong place shows.
std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; i++)
        v[i] = (uint8_t)(i / 512 * 7 + i % 512);
    return v;
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

std::string mkfs_image(const std::string &dir, int kb) {
    const std::string path = dir + "/fat.img";
    const std::string cmd = "mkfs.fat -C '" + path + "' " + std::to_string(kb) + " >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return path;
}

// A boot sector declaring this geometry, followed by `size` - 512 bytes of the pattern.
std::vector<uint8_t> with_boot_sector(size_t size, int bps, int total, int spt, int sides) {
    std::vector<uint8_t> v = pattern(size);
    std::memset(v.data(), 0, 32);
    v[11] = bps & 0xFF, v[12] = bps >> 8;
    v[19] = total & 0xFF, v[20] = total >> 8;
    v[24] = spt, v[26] = sides;
    return v;
}

// The lines of a log that the floppy said (the bus start logs for other devices too).
std::string fdc_lines(const std::string &log) {
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        if (log.compare(at, 6, "FDC A:") == 0) out += log.substr(at, end - at);
        at = end;
    }
    return out;
}

class FloppyTest : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        dir = test_dir();
        bx_options.floppy.path[0] = 0;
    }
    void TearDown() override { HWExit(); }

    // Builds the bus with `path` as the configured floppy, drive A side 0 selected.
    void boot(const std::string &path) {
        safe_strncpy(bx_options.floppy.path, path.c_str(), BX_PATH);
        testing::internal::CaptureStderr();
        HWInit();
        log = testing::internal::GetCapturedStderr();
        select(DRIVE_A_SIDE0);
    }
    ACSIFDC &fdc() { return *getFDC(); }

    static void select(int port_a) {
        HWput_b(0xFF8800, 14);
        HWput_b(0xFF8802, port_a);
    }
    static void set_dma(uint32_t a) {
        HWput_b(0xFF8609, a >> 16);
        HWput_b(0xFF860B, a >> 8);
        HWput_b(0xFF860D, a);
    }
    static uint32_t dma() { return HWget_b(0xFF8609) << 16 | HWget_b(0xFF860B) << 8 | HWget_b(0xFF860D); }
    static void set_count(int n) {
        HWput_w(DMA_MODE, 0x90);
        HWput_w(DMA_DATA, n);
    }
    static int count() {
        HWput_w(DMA_MODE, 0x90);
        return HWget_w(DMA_DATA);
    }
    // Controller registers: 0 command/status, 1 track, 2 sector, 3 data.
    static void fdc_put(int reg, int v) {
        HWput_w(DMA_MODE, 0x80 | reg << 1);
        HWput_w(DMA_DATA, v);
    }
    static int fdc_get(int reg) {
        HWput_w(DMA_MODE, 0x80 | reg << 1);
        return HWget_w(DMA_DATA);
    }
    // Runs a command and answers the status it ended with (the status read also takes the
    // disk-changed bit, which the callers clear first where it matters).
    static int command(int cmd) {
        fdc_put(0, cmd);
        return fdc_get(0);
    }
    static int dma_status() { return HWget_w(DMA_MODE); }
    // Track t, sector s, count n, DMA address a, then the command; answers its status.
    static int transfer(int cmd, int t, int s, int n, uint32_t a) {
        fdc_put(3, t);
        command(0x10); // SEEK
        fdc_put(2, s);
        set_count(n);
        set_dma(a);
        return command(cmd);
    }

    std::string dir, log;
};

TEST_F(FloppyTest, GeometryFromTheBootSectorOrTheFileSize) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes; // empty: a 720 KB image made by mkfs.fat
        FloppyGeometry expect;
        bool logged;
        bool size_said = false; // the boot sector's other sector size is named
    } cases[] = {
        {"mkfs.fat 720 KB", {}, {2, 80, 9, 512}, false},
        {"80x2x9x512 without boot sector", std::vector<uint8_t>(80 * 2 * 9 * 512), {2, 80, 9, 512}, false},
        {"80x2x18x512 without boot sector", std::vector<uint8_t>(80 * 2 * 18 * 512), {2, 80, 18, 512}, false},
        {"a million bytes", std::vector<uint8_t>(1000000), {2, 80, 18, 512}, false},
        {"boot sector whose total does not divide",
         with_boot_sector(737280, 512, 1441, 9, 2),
         {2, 80, 9, 512},
         false},
        {"100 bytes: no boot sector", std::vector<uint8_t>(100), {2, 80, 18, 512}, true},
        {"a boot sector claiming 1024 bytes per sector: 512",
         with_boot_sector(1024, 1024, 2, 1, 1),
         {1, 2, 1, 512},
         false,
         true},
    };
    for (const Case &c : cases) {
        std::string path = dir + "/raw.img";
        if (c.bytes.empty())
            path = mkfs_image(dir, 720);
        else
            write_bytes(path, c.bytes);
        boot(path);
        const FloppyGeometry g = fdc().geometry();
        EXPECT_EQ(g.sides, c.expect.sides) << c.what;
        EXPECT_EQ(g.tracks, c.expect.tracks) << c.what;
        EXPECT_EQ(g.secpertrack, c.expect.secpertrack) << c.what;
        EXPECT_EQ(g.bytespersector, c.expect.bytespersector) << c.what;
        EXPECT_EQ(log.find("FDC A: error reading boot sector") != std::string::npos, c.logged) << c.what;
        EXPECT_EQ(log.find("bytes per sector") != std::string::npos, c.size_said) << c.what;
        HWExit();
        std::filesystem::remove(path);
    }
}

TEST_F(FloppyTest, ReadsTheBootSectorAndWritesOneSectorOnSideOne) {
    const std::string path = mkfs_image(dir, 720);
    const std::vector<uint8_t> before = read_bytes(path);
    boot(path);
    EXPECT_TRUE(fdc().is_floppy_inserted());

    EXPECT_EQ(transfer(0x80, 0, 1, 1, BUF) & ~0x40, 0x80);
    EXPECT_EQ(std::memcmp(MEMBaseDiff + BUF, before.data(), 512), 0);
    EXPECT_EQ(dma(), BUF + 512);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(dma_status(), 1);

    // Track 3, side 1, sector 4 of a 9-sector, 2-sided disk.
    select(DRIVE_A_SIDE1);
    for (int i = 0; i < 512; i++)
        MEMBaseDiff[0x30000 + i] = (uint8_t)(i ^ 0x5A);
    EXPECT_EQ(transfer(0xA0, 3, 4, 1, 0x30000) & ~0x40, 0x80);
    EXPECT_EQ(dma(), 0x30200u);
    const std::vector<uint8_t> after = read_bytes(path);
    ASSERT_EQ(after.size(), before.size());
    const size_t at = 512 * (3 + 9 * 2 * 3 + 9);
    for (size_t i = 0; i < after.size(); i++) {
        const uint8_t expect = i >= at && i < at + 512 ? (uint8_t)((i - at) ^ 0x5A) : before[i];
        ASSERT_EQ(after[i], expect) << "byte " << i;
    }
}

TEST_F(FloppyTest, CommandEdgeCases) {
    const std::string path = dir + "/raw.img";
    const std::vector<uint8_t> image = pattern(80 * 2 * 9 * 512);
    write_bytes(path, image);
    boot(path);
    EXPECT_EQ(fdc_get(0) & 0x40, 0x40) << "the first status read reports the inserted disk";
    EXPECT_EQ(fdc_get(0) & 0x40, 0) << "once";

    // READ SECTOR multiple from sector 8 with a count of 5 on 9 sectors: 2 sectors, a short transfer.
    select(DRIVE_A_SIDE1);
    EXPECT_EQ(transfer(0x90, 2, 8, 5, BUF), 0x90);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(dma(), BUF + 1024);
    EXPECT_EQ(std::memcmp(MEMBaseDiff + BUF, image.data() + 512 * (7 + 9 * 2 * 2 + 9), 1024), 0);

    EXPECT_EQ(command(0x00), 0xA4) << "RESTORE";
    EXPECT_EQ(fdc().head_track(), 0);
    fdc_put(3, 90);
    EXPECT_EQ(command(0x10), 0xA4) << "SEEK beyond the last track";
    EXPECT_EQ(fdc().head_track(), 0);
    EXPECT_EQ(fdc_get(1), 90);
    command(0x00);
    EXPECT_EQ(command(0x14), 0xB4) << "SEEK with verify";
    fdc_put(3, 5);
    command(0x00);
    EXPECT_EQ(command(0x10), 0xA0);
    EXPECT_EQ(fdc().head_track(), 5);
    EXPECT_EQ(command(0x54), 0xA0) << "STEP-IN with update keeps register and head together";
    EXPECT_EQ(fdc().head_track(), 6);
    EXPECT_EQ(fdc_get(1), 6);
    EXPECT_EQ(command(0x30), 0xA0) << "STEP with update goes the same way";
    EXPECT_EQ(fdc().head_track(), 7);
    EXPECT_EQ(command(0x60), 0xA0) << "STEP-OUT turns the direction";
    EXPECT_EQ(command(0x24), 0xB0) << "STEP outwards; the register stayed on 7";
    EXPECT_EQ(fdc().head_track(), 5);

    // READ ADDRESS, READ TRACK, WRITE TRACK are answered "record not found".
    for (int cmd : {0xC0, 0xE0, 0xF0})
        EXPECT_EQ(command(cmd), 0x90) << std::hex << cmd;

    EXPECT_EQ(command(0xD0), 0x80) << "FORCE INTERRUPT";
    EXPECT_EQ(command(0xD8), 0x80);

    // Drive B: every command but FORCE INTERRUPT ends "record not found".
    select(DRIVE_B);
    std::memset(MEMBaseDiff + BUF, 0xEE, 512);
    for (int cmd : {0x00, 0x10, 0x40, 0x80, 0x90, 0xA0, 0xC0})
        EXPECT_EQ(command(cmd), 0x90) << std::hex << cmd;
    EXPECT_EQ(MEMBaseDiff[BUF], 0xEE);
    EXPECT_EQ(command(0xD0), 0x80);
}

TEST_F(FloppyTest, RegisterFormsAndTheAcsiStub) {
    const std::string path = dir + "/raw.img";
    write_bytes(path, pattern(80 * 2 * 9 * 512));
    boot(path);
    fdc_get(0);
    // Byte writes at offset 4 land in bits 8-15; reads give bits 0-7 only.
    HWput_w(DMA_MODE, 0x84);
    HWput_b(DMA_DATA, 0x12);
    EXPECT_EQ(HWget_w(DMA_DATA), 0);
    HWput_b(DMA_DATA + 1, 0x34);
    EXPECT_EQ(HWget_w(DMA_DATA), 0x34);
    EXPECT_EQ(HWget_b(DMA_DATA), 0);
    EXPECT_EQ(HWget_b(DMA_DATA + 1), 0x34);
    // The mode by bytes: offset 6 sets bits 8-15 and clears the rest, offset 7 the whole low byte.
    HWput_b(DMA_MODE + 1, 0x10);
    HWput_w(DMA_DATA, 0x1FF);
    EXPECT_EQ(HWget_w(DMA_DATA), 0xFF) << "the sector count reads its low 8 bits";
    HWput_b(DMA_MODE, 0x01);
    EXPECT_EQ(HWget_w(DMA_DATA), fdc_get(0)) << "mode 0x100 selects the status";
    // A long write: the selected register gets the high word, the mode the low word.
    fdc_put(3, 0x33);
    HWput_w(DMA_MODE, 0x84);
    HWput_l(DMA_DATA, 0x00070086);
    EXPECT_EQ(HWget_w(DMA_DATA), 0x33) << "the data register is now selected";
    EXPECT_EQ(fdc_get(2), 7);

    set_dma(0xABCDEF);
    EXPECT_EQ(dma(), 0xABCDEFu);
    EXPECT_EQ(HWget_l(0xFF8608), 0x00AB00CDu);
    for (uint32_t off : {0, 1, 2, 3, 8, 10, 12, 14, 15})
        EXPECT_EQ(HWget_b(0xFF8600 + off), 0) << off;

    // The ACSI/SCSI side answers its fixed values.
    const struct { int reg, value; } acsi[] = {{4, 0x20}, {1, 0x40}, {0, 0}, {7, 0}};
    for (const auto &c : acsi) {
        HWput_w(DMA_MODE, 0x08 | c.reg);
        HWput_w(DMA_DATA, 0xFF);
        EXPECT_EQ(HWget_w(DMA_DATA), c.value) << c.reg;
    }

    // RESET clears the registers and reopens the image.
    command(0x00);
    HWReset();
    EXPECT_EQ(dma(), 0u);
    EXPECT_EQ(dma_status(), 0);
    EXPECT_EQ(fdc_get(2), 0);
    EXPECT_TRUE(fdc().is_floppy_inserted());
    EXPECT_EQ(fdc_get(0), 0x40) << "the reopened disk is reported";
}

// Every command's end drives line 5 low: an MFP channel-7 interrupt when a status read released the line
// before; FORCE INTERRUPT 0xD0 releases it and raises nothing.
TEST_F(FloppyTest, CommandsInterruptThroughTheMfp) {
    const std::string path = dir + "/raw.img";
    write_bytes(path, pattern(80 * 2 * 9 * 512));
    boot(path);
    HWput_b(0xFFFA17, 0x40); // vectors from 0x40, automatic end of interrupt
    HWput_b(0xFFFA09, 0x80); // IERB: channel 7
    HWput_b(0xFFFA15, 0x80); // IMRB
    MFP &mfp = *getMFP();
    const struct {
        int cmd;
        bool interrupt;
    } cases[] = {{0x00, true}, {0x10, true}, {0x54, true}, {0x80, true}, {0x90, true},
                 {0xA0, true}, {0xC0, true}, {0xD4, true}, {0xD8, true}, {0xD0, false}};
    for (const auto &c : cases) {
        fdc_get(0);
        fdc_put(2, 1);
        set_count(1);
        set_dma(BUF);
        fdc_put(0, c.cmd);
        EXPECT_EQ(mfp.doInterrupt(), c.interrupt ? 0x47 : 0) << std::hex << c.cmd;
        EXPECT_EQ(HWget_b(0xFFFA01) & 0x20, 0) << "a GPIP read shows line 5 low";
    }
    // Without a status read in between the line stays low: the second command raises nothing.
    fdc_get(0);
    fdc_put(0, 0x00);
    fdc_put(0, 0x00);
    EXPECT_EQ(mfp.doInterrupt(), 0x47);
    EXPECT_EQ(mfp.doInterrupt(), 0);
    // Drive B: the command still ends with an interrupt.
    select(DRIVE_B);
    fdc_get(0);
    fdc_put(0, 0x80);
    EXPECT_EQ(mfp.doInterrupt(), 0x47);
}

// The commands that point off the disk, past the image or past ST-RAM end "record not found" with the
// DMA address, the count and guest memory as they were.
TEST_F(FloppyTest, TransfersOffTheDiskMoveNothing) {
    const std::string path = dir + "/short.img";
    // The boot sector declares 80 tracks of 9 sectors on 2 sides, but the file holds only 10 tracks.
    write_bytes(path, with_boot_sector(10 * 2 * 9 * 512, 512, 1440, 9, 2));
    boot(path);
    select(DRIVE_A_SIDE1);
    const std::vector<uint8_t> rom(MEMBaseDiff + 0xE00000, MEMBaseDiff + 0xE00000 + 4096);
    const struct {
        const char *what;
        int cmd, track, sector, count;
        uint32_t addr;
    } cases[] = {
        {"sector 0 on track 1", 0x80, 1, 0, 1, BUF},
        {"sector 11 of 9", 0x90, 1, 11, 3, BUF},
        {"sector 11 of 9, write", 0xB0, 1, 11, 3, BUF},
        {"sector 300 (the count would go negative)", 0x90, 1, 300, 1, BUF},
        {"past the file's end", 0x90, 20, 1, 2, BUF},
        {"across 0xE00000", 0x90, 1, 1, 3, 0xDFFE00},
        {"across 0xE00000, write", 0xB0, 1, 1, 3, 0xDFFE00},
        {"all of the address range", 0x90, 1, 1, 9, 0xFFF000},
    };
    std::memset(MEMBaseDiff + BUF, 0xEE, 4096);
    std::memset(MEMBaseDiff + 0xDFFE00, 0xEE, 512);
    const std::vector<uint8_t> file = read_bytes(path);
    testing::internal::CaptureStderr();
    for (const auto &c : cases) {
        EXPECT_EQ(transfer(c.cmd, c.track, c.sector, c.count, c.addr), 0x90) << c.what;
        EXPECT_EQ(dma(), c.addr) << c.what;
        EXPECT_EQ(count(), c.count & 0xFF) << c.what;
        EXPECT_EQ(dma_status(), 1) << c.what;
    }
    log = testing::internal::GetCapturedStderr();
    for (int i = 0; i < 4096; i++)
        ASSERT_EQ(MEMBaseDiff[BUF + i], 0xEE) << i;
    for (int i = 0; i < 512; i++)
        ASSERT_EQ(MEMBaseDiff[0xDFFE00 + i], 0xEE) << i;
    EXPECT_EQ(std::memcmp(MEMBaseDiff + 0xE00000, rom.data(), rom.size()), 0);
    EXPECT_EQ(read_bytes(path), file);
    EXPECT_EQ(log.rfind("Floppy read(", 0), 0u) << log;
    EXPECT_EQ(log.find(", 020000, 1) failed.\n"), log.size() - 21) << "only the first failure is logged";
    EXPECT_EQ(panic_floppy_error, (int)std::size(cases));

    // Sector 9 on track 9 is the file's last one; a single-sector read with count 0 moves nothing.
    EXPECT_EQ(transfer(0x90, 9, 9, 1, BUF), 0x80);
    EXPECT_EQ(MEMBaseDiff[BUF], file[512 * (8 + 9 * 2 * 9 + 9)]);
    MEMBaseDiff[BUF] = 0xEE;
    EXPECT_EQ(transfer(0x80, 9, 9, 0, BUF), 0x80);
    EXPECT_EQ(MEMBaseDiff[BUF], 0xEE);
    EXPECT_EQ(dma(), BUF);
    // A single-sector read with a count above 1 moves one sector.
    EXPECT_EQ(transfer(0x80, 9, 8, 4, BUF) & 0x7F, 0x10) << "short: 2 sectors left on the track";
    EXPECT_EQ(dma(), BUF + 512);
}

TEST_F(FloppyTest, StepsStayOnTheDisk) {
    const std::string path = dir + "/raw.img";
    write_bytes(path, pattern(80 * 2 * 9 * 512));
    boot(path);
    command(0x00);
    EXPECT_EQ(command(0x60), 0xA4) << "STEP-OUT on track 0";
    EXPECT_EQ(command(0x20), 0xA4) << "STEP outwards on track 0";
    EXPECT_EQ(fdc().head_track(), 0);
    fdc_put(3, 79);
    command(0x10);
    command(0x40);
    command(0x20);
    EXPECT_EQ(fdc().head_track(), 80) << "inwards only while below the track count";
    // Track 80 of 80 is off the disk even with the track register agreeing.
    fdc_put(1, 80);
    fdc_put(2, 1);
    set_count(1);
    set_dma(BUF);
    MEMBaseDiff[BUF] = 0xEE;
    EXPECT_EQ(command(0x80), 0x90);
    EXPECT_EQ(MEMBaseDiff[BUF], 0xEE);
}

TEST_F(FloppyTest, EjectedFloppyStaysOut) {
    const std::string path = dir + "/raw.img";
    write_bytes(path, pattern(80 * 2 * 9 * 512));
    boot(path);
    fdc().remove_floppy();
    EXPECT_FALSE(fdc().is_floppy_inserted());
    MEMBaseDiff[BUF] = 0xEE;
    EXPECT_EQ(transfer(0x80, 0, 1, 1, BUF), 0x90);
    EXPECT_FALSE(fdc().is_floppy_inserted());
    EXPECT_EQ(MEMBaseDiff[BUF], 0xEE);
    EXPECT_TRUE(fdc().insert_floppy());
    EXPECT_EQ(transfer(0x80, 0, 1, 1, BUF), 0xC0) << "the single-sector read reopens the image";
    EXPECT_EQ(MEMBaseDiff[BUF], 0);

    bx_options.floppy.path[0] = 0;
    EXPECT_FALSE(fdc().insert_floppy());
    EXPECT_FALSE(fdc().is_floppy_inserted());
    safe_strncpy(bx_options.floppy.path, (dir + "/missing.img").c_str(), BX_PATH);
    EXPECT_FALSE(fdc().insert_floppy());
}

// What is not an image file is not taken: one line with the path and the reason, the drive empty, and
// neither the start nor a reset waits in the open.
TEST_F(FloppyTest, OnlyImageFilesAndDisksAreTaken) {
    for (const NonImage &c : non_image_paths(dir)) {
        SCOPED_TRACE(c.path);
        alarm(5); // a wait in an open ends the test here
        boot(c.path);
        testing::internal::CaptureStderr();
        HWReset();
        const std::string reset_log = testing::internal::GetCapturedStderr();
        alarm(0);
        const std::string line = "FDC A: can not open the floppy image '" + c.path + "': " + c.reason + "\n";
        EXPECT_EQ(fdc_lines(log), line);
        EXPECT_EQ(fdc_lines(reset_log), line);
        EXPECT_FALSE(fdc().is_floppy_inserted());
        HWExit();
    }
}

// The boot sector's error is said once for the insertion, not again at each single-sector read that
// reopens the image.
TEST_F(FloppyTest, BootSectorMessagesOncePerInsertion) {
    for (const auto &bytes :
         {std::vector<uint8_t>(100), with_boot_sector(80 * 2 * 9 * 512, 0xFFFF, 1440, 9, 2)}) {
        const std::string path = dir + "/raw.img";
        write_bytes(path, bytes);
        boot(path);
        testing::internal::CaptureStderr();
        for (int i = 0; i < 5; i++)
            transfer(0x80, 0, 1, 1, BUF);
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("FDC A:"), std::string::npos);
        const std::string said = bytes.size() == 100
                                     ? "FDC A: error reading boot sector\n"
                                     : "FDC A: the boot sector gives 65535 bytes per sector; the "
                                       "image is read in sectors of 512 bytes.\n";
        EXPECT_EQ(fdc_lines(log), said);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(fdc().insert_floppy());
        EXPECT_EQ(fdc_lines(testing::internal::GetCapturedStderr()), said) << "a new insertion says it again";
        HWExit();
    }
}

} // namespace
