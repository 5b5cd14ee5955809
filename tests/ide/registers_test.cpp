// The IDE register file on the bus: the register map, absent drives, device selection, software reset,
// the index pulse, the data port's byte lanes and the commands without a data phase.
#include "ide_fixture.h"

namespace ide_test {
namespace {

// A bus with no drive configured must still answer reads; only the drive/head register gives
// something other than 0, the 0xA0 of master, CHS mode, head 0.
TEST_F(IdeTest, NoDriveReadsZeroExceptDriveHead) {
    start();
    struct {
        uint32_t address;
        uint8_t value;
    } cases[] = {{DATA, 0},   {ERROR, 0},  {COUNT, 0},          {SECTOR, 0},     {CYL_LO, 0}, {CYL_HI, 0},
                 {DRIVE_HEAD, 0xA0}, {STATUS, 0}, {ALT_STATUS, 0}, {0xF00001, 0}, {0xF00003, 0}};
    for (auto &c : cases)
        EXPECT_EQ(rb(c.address), c.value) << std::hex << c.address;
    EXPECT_EQ(HWget_w(DATA), 0);
    EXPECT_EQ(HWget_l(DATA), 0u);
}

TEST_F(IdeTest, WordAtF00002IsTheDataPortAByteAtF00001IsNot) {
    disk(0, numbered_image("d.img", 4), 1, 1, 4);
    start();
    // CHS 0/0/2 is image sector 1, which starts with 00 00 00 01, so the first word is 0 and the
    // second is not.
    chs(0, 0, 0, 2, 1);
    cmd(0x20);
    EXPECT_EQ(HWget_w(0xF00002), 0x0000);
    EXPECT_EQ(rb(0xF00001), 0) << "unmapped";
    EXPECT_EQ(HWget_l(0xF00002), 0u) << "only word accesses fold";
    // The index is still 2 because neither the byte read nor the long read consumed data;
    // otherwise the next word would not be bytes 2-3.
    EXPECT_EQ(drive(0).buffer_index, 2u);
    EXPECT_EQ(HWget_w(0xF00002), 0x0100) << "bytes 2-3 of sector 1: 00 01";
}

// The two absences differ: a command to an absent slave beside a real master is dropped, while one
// to an absent master beside a real slave runs and fails.
TEST_F(IdeTest, AbsentSlaveAndAbsentMaster) {
    disk(0, numbered_image("d.img", 4), 1, 1, 4);
    start();
    // Written while the master is selected, yet it reaches the slave's registers too. The 5 is the
    // marker that a recalibrate, which zeroes the cylinder, would wipe out.
    wb(CYL_LO, 5);
    wb(DRIVE_HEAD, 0xB0); // the absent slave
    EXPECT_EQ(drive(1).error_register, 0x04);
    EXPECT_EQ(status() & ST_ERR, ST_ERR);
    EXPECT_EQ(rb(ERROR), 0) << "an absent drive's error register reads 0";
    cmd(0x10);
    EXPECT_EQ(drive(1).cylinder_no, 5) << "the command is ignored";

    HWExit();
    up = false;
    preset_ide();
    disk(1, numbered_image("d1.img", 4), 1, 1, 4);
    start();
    wb(DRIVE_HEAD, 0xA0); // the absent master
    EXPECT_TRUE(drive(0).status.err);
    cmd(0x10); // runs against kind none
    EXPECT_EQ(drive(0).error_register, 0x02);
    EXPECT_EQ(status(), ST_DRDY | ST_ERR);
}

TEST_F(IdeTest, RegistersOneToSixWriteBothDrivesAndLbaBitSwitchesBoth) {
    disk(0, numbered_image("d.img", 4), 1, 1, 4);
    disk(1, numbered_image("e.img", 4), 1, 1, 4);
    start();
    // 0xE3 in all: LBA mode, drive 0, head 3.
    wb(DRIVE_HEAD, 0x40 | 0xA0 | 0x03);
    wb(COUNT, 7);
    wb(CYL_HI, 0x12);
    for (int n : {0, 1}) {
        EXPECT_TRUE(drive(n).lba_mode) << n;
        EXPECT_EQ(drive(n).head_no, 3) << n;
        EXPECT_EQ(drive(n).sector_count, 7) << n;
        EXPECT_EQ(drive(n).cylinder_no, 0x1200) << n;
    }
    EXPECT_EQ(rb(DRIVE_HEAD), 0xE3);
    // Selects the slave in CHS mode with head 5; the cleared LBA bit must reach drive 0 as well,
    // although it is no longer selected.
    wb(DRIVE_HEAD, 0xB5);
    EXPECT_EQ(rb(DRIVE_HEAD), 0xB5);
    EXPECT_FALSE(drive(0).lba_mode);
}

TEST_F(IdeTest, RecalibrateForEveryCode0x1x) {
    disk(0, numbered_image("d.img", 4), 1, 1, 4);
    start();
    for (int x = 0; x < 16; x++) {
        // A nonzero cylinder before each command, so that the 0 read afterwards can only come from
        // the recalibrate.
        wb(CYL_LO, 9);
        cmd(0x10 | x);
        EXPECT_EQ(cylinder(), 0) << x;
        EXPECT_EQ(status(), ST_DRDY | ST_DSC) << x;
    }
}

TEST_F(IdeTest, SoftwareResetLeavesTheSignatures) {
    disk(0, numbered_image("d.img", 4), 1, 1, 4);
    cdrom(1, path("missing.iso"));
    start();
    wb(CYL_LO, 0x55);
    // Bit 2 of the control register holds the drives in reset, with BSY set and DRDY clear, until
    // the write of 0 lets them go.
    wb(CONTROL, 0x04);
    EXPECT_EQ(rb(ALT_STATUS) & (ST_BSY | ST_DRDY), ST_BSY);
    wb(CONTROL, 0x00);
    EXPECT_EQ(rb(ALT_STATUS) & (ST_BSY | ST_DRDY), ST_DRDY);
    EXPECT_EQ(cylinder(), 0) << "disk";
    EXPECT_EQ(rb(COUNT), 1);
    EXPECT_EQ(rb(SECTOR), 1);
    // Taken from the drive's state because the registers show the selected drive, here the disk.
    // The signature depends on the drive being a CD-ROM, not on a medium, as the ISO file does not
    // exist.
    EXPECT_EQ(drive(1).cylinder_no, 0xEB14) << "CD-ROM";

    // An absent slave gets the packet signature too.
    HWExit();
    up = false;
    // Without a new preset_ide the disk's settings stay; only the slave goes away.
    bx_options.ide[1].present = false;
    start();
    wb(CONTROL, 0x04);
    wb(CONTROL, 0x00);
    EXPECT_EQ(drive(1).cylinder_no, 0xEB14);
    EXPECT_EQ(drive(0).cylinder_no, 0);
}

TEST_F(IdeTest, IndexPulseOnTheEleventhStatusRead) {
    disk(0, numbered_image("d.img", 4), 1, 1, 4);
    start();
    std::string seen;
    // Reads alternate between the two status registers to show that both advance one counter:
    // pulses come at reads 11 and 21. If only STATUS counted, read 11 would be just its sixth.
    for (int i = 1; i <= 22; i++)
        seen += (rb(i % 2 ? STATUS : ALT_STATUS) & 0x02) ? '1' : '0';
    EXPECT_EQ(seen, "0000000000100000000010");
}

// Sector 0 starts with the bytes 00 01 02 03 04 05 06 07.
TEST_F(IdeTest, ByteSwapLanesForWordsAndLongs) {
    struct Case {
        bool swap;
        uint16_t word;
        // Swap off takes each byte pair low byte first and puts the first pair in the upper half:
        // 00 01 02 03 gives 0x01000302. Swap on takes pairs high byte first and puts the first
        // pair in the lower half: 0x02030001.
        uint32_t long0;
    } cases[] = {{false, 0x0100, 0x01000302}, {true, 0x0001, 0x02030001}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.swap);
        if (up) HWExit();
        preset_ide();
        const std::string img = numbered_image("swap.img", 4);
        {
            FILE *f = fopen(img.c_str(), "r+b");
            const uint8_t b[8] = {0, 1, 2, 3, 4, 5, 6, 7};
            fwrite(b, 1, 8, f);
            fclose(f);
        }
        disk(0, img, 1, 1, 4, c.swap);
        start();
        chs(0, 0, 0, 1, 1);
        cmd(0x20);
        EXPECT_EQ(HWget_w(DATA), c.word);
        EXPECT_EQ(HWget_l(DATA), c.swap ? 0x04050203u : 0x03020504u) << "bytes 2-5";
        // Rewinds to the sector's start, so the long there can be checked without a new command.
        drive(0).buffer_index = 0;
        EXPECT_EQ(HWget_l(DATA), c.long0);
        EXPECT_EQ(rb(DATA), 0) << "byte reads of sector data give 0";
        // The byte read gave 0 but still used up a byte: 4 after the long, now 5.
        EXPECT_EQ(drive(0).buffer_index, 5u);

        // A long written and read back at the same place is the same value.
        chs(0, 0, 0, 1, 1);
        cmd(0x30);
        HWput_l(DATA, 0x11223344);
        // The remaining 127 longs complete the 512 bytes, which is what sends the sector to the
        // image.
        for (int i = 4; i < 512; i += 4)
            HWput_l(DATA, 0);
        EXPECT_EQ(file_bytes(img, 0, 4),
                  c.swap ? (std::vector<uint8_t>{0x33, 0x44, 0x11, 0x22}) : (std::vector<uint8_t>{0x22, 0x11, 0x44, 0x33}));
        chs(0, 0, 0, 1, 1);
        cmd(0x20);
        EXPECT_EQ(HWget_l(DATA), 0x11223344u);
    }
}

TEST_F(IdeTest, CommandsWithoutDataPhase) {
    disk(0, numbered_image("d.img", 4), 1, 1, 4);
    cdrom(1, path("missing.iso"));
    start();
    testing::internal::CaptureStderr();

    // SET MULTIPLE MODE: 3 is refused and keeps the count, 4 is taken.
    wb(COUNT, 3);
    cmd(0xC6);
    EXPECT_EQ(status() & ST_ERR, ST_ERR);
    EXPECT_EQ(rb(ERROR), 0x04);
    EXPECT_EQ(drive(0).sectors_per_block, 0x80);
    wb(COUNT, 4);
    cmd(0xC6);
    EXPECT_EQ(status(), ST_DRDY) << "ERR cleared; DSC stays as the abort left it";
    EXPECT_EQ(drive(0).sectors_per_block, 4);

    // CHECK POWER MODE.
    cmd(0xE5);
    EXPECT_EQ(rb(COUNT), 0xFF);
    EXPECT_EQ(status() & ST_ERR, 0);

    // SET FEATURES always aborts; only unknown subcommands are logged.
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    wb(FEATURES, 0x03);
    cmd(0xEF);
    EXPECT_EQ(status() & ST_ERR, ST_ERR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    wb(FEATURES, 0x10);
    cmd(0xEF);
    EXPECT_EQ(rb(ERROR), 0x04);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SET FEATURES with unknown subcommand: 0x10\n");

    // Unsupported and unknown codes.
    testing::internal::CaptureStderr();
    cmd(0xC4);
    cmd(0x01);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "write cmd 0xC4 (READ MULTIPLE) not supported\nIO write(1f7h): command 0x01\n");
    EXPECT_EQ(rb(ERROR), 0x04);

    // IDENTIFY DEVICE on the CD-ROM drive aborts with the packet signature in place.
    wb(DRIVE_HEAD, 0xB0);
    // Clears the cylinder registers so that the signature read below must have been put there by
    // the aborted command.
    wb(CYL_LO, 0);
    wb(CYL_HI, 0);
    cmd(0xEC);
    EXPECT_EQ(status() & (ST_ERR | ST_DRQ), ST_ERR);
    EXPECT_EQ(rb(ERROR), 0x04);
    EXPECT_EQ(cylinder(), 0xEB14);
    // READ SECTORS and SEEK abort at once; WRITE SECTORS takes a sector's data, then aborts.
    for (uint8_t c : {0x20, 0x70}) {
        cmd(c);
        EXPECT_EQ(status() & ST_ERR, ST_ERR) << std::hex << +c;
    }
    cmd(0x30);
    EXPECT_EQ(status(), ST_DRDY | ST_DSC | ST_DRQ);
    write_sector_words(pattern(1));
    EXPECT_EQ(status() & (ST_ERR | ST_DRQ), ST_ERR);
}

TEST_F(IdeTest, IdentifyDeviceThroughTheDataPort) {
    // The geometry gives 20 * 16 * 63 = 20160 = 0x4EC0 sectors although the file has 4: the reply
    // follows the configuration, not the file's size. Words 57-58 and 60-61 carry that number low
    // word first.
    disk(0, numbered_image("d.img", 4), 20, 16, 63);
    safe_strncpy(bx_options.ide[0].model_name, "Velkor test disk", sizeof bx_options.ide[0].model_name);
    start();
    cmd(0xEC);
    EXPECT_EQ(status(), ST_DRDY | ST_DSC | ST_DRQ);
    std::vector<uint16_t> w;
    for (int i = 0; i < 128; i++) {
        const uint32_t l = HWget_l(DATA);
        // The upper half of a long is the earlier word of the reply, so 128 longs fill w with
        // words 0-255 in order.
        w.push_back(l >> 16);
        w.push_back(l & 0xFFFF);
    }
    EXPECT_EQ(status() & ST_DRQ, 0) << "512 bytes end the data phase";
    EXPECT_EQ(w[0], 0x0040);
    EXPECT_EQ(w[1], 20);
    EXPECT_EQ(w[3], 16);
    EXPECT_EQ(w[6], 63);
    EXPECT_EQ(w[49], 0x0200);
    EXPECT_EQ(w[57], 0x4EC0);
    EXPECT_EQ(w[58], 0);
    EXPECT_EQ(w[60], 0x4EC0);
    EXPECT_EQ(w[61], 0);
    std::string model;
    // The model name takes 20 words with the first character of each pair in the high byte: 40
    // characters, here 16 of text and 24 spaces of padding.
    for (int i = 27; i <= 46; i++)
        model += (char)(w[i] >> 8), model += (char)(w[i] & 0xFF);
    EXPECT_EQ(model, "Velkor test disk" + std::string(24, ' '));

    // By words the same data, low byte of the buffer first; by bytes the buffer in order.
    cmd(0xEC);
    EXPECT_EQ(HWget_w(DATA), 0x0040);
    // Unlike sector data, the identify reply can be read by bytes: word 1, the 20 cylinders, lies
    // in the buffer as 20, 0.
    EXPECT_EQ(rb(DATA), 20);
    EXPECT_EQ(rb(DATA), 0);
}

} // namespace
} // namespace ide_test
