// The CD-ROM drive through its packet commands on the bus: the command and data-in phases, sense data,
// the replies, READ(10)/(12) against image files, the medium operations of the disk dialog, and the
// capacity of a host disc from its table of contents.
#include <sys/stat.h>

#include "hardware/diskimage.h"
#include "host/hostcdrom.h"
#include "ide_fixture.h"

namespace ide_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The low two bits of the sector count register, which holds the interrupt reason for packet
// commands. Data in shows I/O alone; a finished command shows both.
constexpr uint8_t IR_CD = 1, IR_IO = 2;

// A test sends a command with packet(), drains its data with reply() and checks the end with
// expect_done(). After a failure, sense() gives the sense key and the additional code.
class AtapiTest : public IdeTest {
  protected:
    // The master a CD-ROM drive with `image` inserted.
    void start_cd(const std::string &image) {
        cdrom(0, image);
        start();
        // 0xA0 selects the master; 0xB0, with bit 4 set, selects the slave.
        wb(DRIVE_HEAD, 0xA0);
    }
    // Block and count go high byte first: read10(15, 3) gives 28 00 00 00 00 0F 00 00 03.
    static Bytes read10(uint32_t lba, uint16_t count) {
        return {0x28, 0, (uint8_t)(lba >> 24), (uint8_t)(lba >> 16), (uint8_t)(lba >> 8), (uint8_t)lba,
                0,    (uint8_t)(count >> 8), (uint8_t)count};
    }
    // After a completion: no data, interrupt reason I/O and C/D.
    void expect_done(bool err = false) {
        // The whole register is compared, so a BSY or DRQ left set fails as well. DSC follows the
        // drive's own flag, which differs between commands.
        EXPECT_EQ(status(), ST_DRDY | (err ? ST_ERR : 0) | (drive(0).status.seek_complete ? ST_DSC : 0));
        EXPECT_EQ(rb(COUNT) & 3, IR_CD | IR_IO);
    }
};

TEST_F(AtapiTest, TestUnitReadyAndSenseWithAndWithoutMedium) {
    start_cd(sized_file("cd.img", 2048 * 10));
    packet({0x00});
    expect_done();
    EXPECT_EQ(interrupts(), 1);

    packet({0x1B, 0, 0, 0, 0x02}); // eject
    expect_done();
    EXPECT_EQ(bx_options.ide[0].media_status, 0);
    packet({0x00});
    expect_done(true);
    // The high four bits of the error register carry the sense key, so 0x20 is key 2, not ready.
    // Code 0x3A means that no medium is present.
    EXPECT_EQ(rb(ERROR), 0x20);
    EXPECT_EQ(sense(), std::make_pair(2, 0x3A));
    EXPECT_EQ(sense(), std::make_pair(2, 0x3A)) << "REQUEST SENSE keeps the sense data";
    // Each of these commands is refused for the missing medium before its other fields, all zero
    // here, are looked at.
    for (uint8_t code : {0x25, 0x28, 0x43, 0x1E, 0x2B, 0xBE}) {
        packet({code});
        EXPECT_EQ(rb(ERROR), 0x20) << std::hex << +code;
    }
}

TEST_F(AtapiTest, InquiryAndOddLengthsEndAtTheReply) {
    start_cd(sized_file("cd.img", 2048 * 10));
    packet({0x12, 0, 0, 0, 36});
    EXPECT_EQ(rb(COUNT) & 3, IR_IO) << "data in";
    const Bytes r = reply();
    const char text[] = "VTAB    rbTuCDo OM-R    1.0 ";
    ASSERT_EQ(r.size(), 36u);
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 8), (Bytes{0x05, 0x80, 0x00, 0x21, 0x1F, 0, 0, 0}));
    EXPECT_EQ(std::string(r.begin() + 8, r.end()), text);
    expect_done();

    // The allocation length in byte 4 cuts the 36-byte reply.
    packet({0x12, 0, 0, 0, 8});
    EXPECT_EQ(reply().size(), 8u);
    expect_done();

    // Five bytes read by words: the third word passes the reply's end and completes it.
    packet({0x12, 0, 0, 0, 5});
    EXPECT_EQ(reply(10).size(), 6u);
    expect_done();

    // The 18-byte sense reply read by longs: five longs, then nothing.
    packet({0x03, 0, 0, 0, 18});
    int longs = 0;
    // The cap of 100 ends the loop if DRQ stays set. The alternate status is polled because
    // reading it does not acknowledge the interrupt.
    while ((rb(ALT_STATUS) & ST_DRQ) && longs < 100) {
        const uint32_t l = HWget_l(DATA);
        if (longs == 0) {
            EXPECT_EQ(l & 0xFF, 0xF0u) << "the first byte in the low lane";
        }
        longs++;
    }
    // 18 bytes need four longs and half of a fifth, which passes the reply's end and completes the
    // command.
    EXPECT_EQ(longs, 5);
    expect_done();
}

TEST_F(AtapiTest, ReadCapacityAndReadTocOfAThousandBlockImage) {
    testing::internal::CaptureStderr();
    // The 100 bytes beyond the last full block bring the warning and are left out of the capacity.
    start_cd(sized_file("cd.img", 2048 * 1000 + 100));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("expected cdrom image to be a multiple of 2048 bytes"),
              std::string::npos);
    EXPECT_EQ(drive(0).cdrom.capacity, 1000u);
    packet({0x25});
    // Two big-endian longs: the last block, 0x3E7 = 999, and the block size, 0x800 = 2048.
    EXPECT_EQ(reply(), (Bytes{0x00, 0x00, 0x03, 0xE7, 0x00, 0x00, 0x08, 0x00})) << "last block 999";

    const Bytes track1_lba = {0x00, 0x14, 0x01, 0x00, 0, 0, 0, 0};
    // As minute, second and frame, block 0 lies at 00:02:00, since addresses of that kind start
    // 150 frames earlier.
    const Bytes track1_msf = {0x00, 0x14, 0x01, 0x00, 0, 0, 2, 0};
    const Bytes lead_lba = {0x00, 0x16, 0xAA, 0x00, 0x00, 0x00, 0x03, 0xE8};
    // The lead-out is at block 1000: 1000 + 150 = 1150 frames, which is 15 seconds and 25 frames,
    // or 0F 19.
    const Bytes lead_msf = {0x00, 0x16, 0xAA, 0x00, 0x00, 0x00, 0x0F, 0x19};
    struct Case {
        bool msf;
        uint8_t start;
        Bytes body; // empty: the command fails
    } cases[] = {
        {false, 0, track1_lba}, {true, 0, track1_msf}, {false, 1, track1_lba}, {false, 0xAA, {}},
        {true, 0xAA, {}},       {false, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "msf " << c.msf << " start " << +c.start);
        packet({0x43, (uint8_t)(c.msf ? 2 : 0), 0, 0, 0, 0, c.start, 0x03, 0x00});
        // Start track 2 lies past the only track and is refused. With start 0xAA the body is empty
        // because the reply holds the lead-out alone.
        if (c.start == 2) {
            expect_done(true);
            EXPECT_EQ(sense(), std::make_pair(5, 0x24));
            continue;
        }
        Bytes expected = c.body;
        const Bytes &lead = c.msf ? lead_msf : lead_lba;
        expected.insert(expected.end(), lead.begin(), lead.end());
        // The length field counts what follows it: the descriptors plus the two track number
        // bytes. Track 1 and the lead-out give 16 + 2 = 0x12; the lead-out alone gives 0x0A.
        expected.insert(expected.begin(), {0x00, (uint8_t)(expected.size() + 2), 0x01, 0x01});
        EXPECT_EQ(reply(), expected);
    }
    // The format sits in the top two bits of byte 9, so 0x40 is format 1 and 0x80 format 2.
    packet({0x43, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0x40}); // format 1
    EXPECT_EQ(reply(), (Bytes{0x00, 0x0A, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));
    packet({0x43, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0x80}); // format 2
    expect_done(true);
}

TEST_F(AtapiTest, ReadBlocksOfAnIso) {
    const std::string iso = make_iso("test.iso", "VELKOR_CD");
    start_cd(iso);
    const Bytes file = file_bytes(iso, 0, 20 * 2048);
    // Starts one block before the volume descriptor in block 16, so that descriptor begins at byte
    // 2048 of the reply. Its volume name is at offset 40.
    packet(read10(15, 3));
    EXPECT_EQ(interrupts(), 1);
    status();
    const Bytes r = reply();
    ASSERT_EQ(r.size(), 3u * 2048);
    EXPECT_EQ(r, Bytes(file.begin() + 15 * 2048, file.begin() + 18 * 2048));
    EXPECT_EQ(Bytes(r.begin() + 2048, r.begin() + 2054), (Bytes{0x01, 'C', 'D', '0', '0', '1'}));
    EXPECT_EQ(std::string(r.begin() + 2048 + 40, r.begin() + 2048 + 49), "VELKOR_CD");
    expect_done();
    EXPECT_EQ(interrupts(), 1) << "the completion";

    // A limit of 0x0201 becomes 0x0200: four DRQ blocks of 512 bytes, an interrupt for each and one for
    // the completion.
    packet(read10(16, 1), 0x0201);
    // The first block's interrupt is counted here. The loop adds one after each block: three for
    // the blocks that follow and one for the completion.
    int irqs = interrupts();
    Bytes got;
    for (int block = 0; block < 4; block++) {
        // While data is pending, the cylinder registers hold the size of the current DRQ block.
        EXPECT_EQ(cylinder(), 0x0200) << block;
        EXPECT_EQ(status() & ST_DRQ, ST_DRQ);
        for (int i = 0; i < 256; i++) {
            const uint16_t w = HWget_w(DATA);
            got.push_back(w & 0xFF), got.push_back(w >> 8);
        }
        irqs += interrupts();
    }
    EXPECT_EQ(irqs, 5);
    EXPECT_EQ(got, Bytes(file.begin() + 16 * 2048, file.begin() + 17 * 2048));
    expect_done();

    // A limit of 0 is taken as 0xFFFE and still moves the block.
    packet(read10(16, 1), 0);
    EXPECT_EQ(reply(), Bytes(file.begin() + 16 * 2048, file.begin() + 17 * 2048));
    expect_done();
}

TEST_F(AtapiTest, ReadsAtAndPastTheCapacity) {
    start_cd(sized_file("cd.img", 2048 * 20));
    const Bytes file = file_bytes(path("cd.img"), 0, 20 * 2048);
    // From the last block, five asked: one arrives.
    packet(read10(19, 5));
    EXPECT_EQ(reply(), Bytes(file.begin() + 19 * 2048, file.end()));
    expect_done();
    // At the capacity: out of range; a count of 0 completes without data.
    packet(read10(20, 1));
    expect_done(true);
    EXPECT_EQ(sense(), std::make_pair(5, 0x21));
    packet(read10(20, 0));
    expect_done();
    // A seek may go to block 20, the capacity itself, where a read of one block is refused. Block
    // 21 is out of range for both.
    packet({0x2B, 0, 0, 0, 0, 20});
    expect_done();
    packet({0x2B, 0, 0, 0, 0, 21});
    expect_done(true);
    EXPECT_EQ(sense(), std::make_pair(5, 0x21));

    // READ(12) from 10 with a length near 2^32 clips at the capacity: ten blocks.
    packet({0xA8, 0, 0, 0, 0, 10, 0xFF, 0xFF, 0xFF, 0xF8});
    // Looked at before reply() drains the data. The sum 10 + 0xFFFFFFF8 would wrap to 2 in 32
    // bits, so the clipping cannot rest on a 32-bit end block.
    EXPECT_EQ(drive(0).atapi.total_bytes_remaining, 10 * 2048);
    EXPECT_EQ(reply(), Bytes(file.begin() + 10 * 2048, file.end()));
    expect_done();
    // 0xFFFFFFF0 + 16 wraps to 0 in 32 bits, which would look like a range inside the disc.
    packet({0xA8, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0x00, 0x10});
    expect_done(true);
    EXPECT_EQ(sense(), std::make_pair(5, 0x21)) << "a large L does not wrap back into the disc";
}

TEST_F(AtapiTest, EmptyImageIsAMediumWithoutBlocks) {
    start_cd(sized_file("empty.iso", 0));
    EXPECT_TRUE(drive(0).cdrom.ready);
    packet({0x00});
    expect_done();
    packet({0x25});
    // With no blocks there is no last block, and the reply gives 0, as for a disc of one block.
    // Only the read that follows shows that block 0 does not exist.
    EXPECT_EQ(reply(), (Bytes{0, 0, 0, 0, 0x00, 0x00, 0x08, 0x00}));
    packet(read10(0, 1));
    expect_done(true);
    EXPECT_EQ(sense(), std::make_pair(5, 0x21));
}

TEST_F(AtapiTest, ShortImageGivesAMediumError) {
    const std::string img = sized_file("cd.img", 2048 * 20);
    start_cd(img);
    // Cut after the drive has taken its capacity of 20 blocks, so the range check passes and the
    // file read itself fails. The ten bytes left of block 5 do not count as a block.
    ASSERT_EQ(truncate(img.c_str(), 2048 * 5 + 10), 0);
    packet(read10(4, 2));
    Bytes got = reply();
    // 2048 bytes of block 4 plus the one word whose read ran into the error.
    EXPECT_EQ(got.size(), 2050u) << "block 4, then the read that needed block 5 ends the command";
    expect_done(true);
    EXPECT_EQ(rb(ERROR), 0x30);
    // Key 3 is a medium error and code 0x11 an unrecovered read error.
    EXPECT_EQ(sense(), std::make_pair(3, 0x11));
}

TEST_F(AtapiTest, ModeSensePages) {
    start_cd(sized_file("cd.img", 2048 * 20));
    packet({0x5A, 0, 0x01, 0, 0, 0, 0, 0x00, 0xFF});
    // The first two bytes give the length of what follows them: 14 of these 16 bytes.
    EXPECT_EQ(reply(), (Bytes{0x00, 0x0E, 0x12, 0, 0, 0, 0, 0, 0x01, 0x06, 0x00, 0x05, 0, 0, 0, 0}));
    // Locked first so that the capabilities page shows it: 0x02 within its 0x2B is the lock state.
    packet({0x1E, 0, 0, 0, 1}); // lock
    packet({0x5A, 0, 0x2A, 0, 0, 0, 0, 0x00, 0xFF});
    const Bytes caps = reply();
    ASSERT_EQ(caps.size(), 28u);
    EXPECT_EQ(Bytes(caps.begin(), caps.begin() + 3), (Bytes{0x00, 0x22, 0x12}));
    EXPECT_EQ(Bytes(caps.begin() + 8, caps.begin() + 16), (Bytes{0x2A, 0x12, 0, 0, 0x70, 0x60, 0x2B, 0}));
    packet({0x5A, 0, 0x80 | 0x2A, 0, 0, 0, 0, 0x00, 0x10}); // default values, allocation 16
    EXPECT_EQ(reply().size(), 16u);
    struct {
        // The top two bits choose the kind of values: 0x40 changeable, 0x80 default, 0xC0 saved.
        // Saved values have their own code, 0x39. Default values are given for page 0x2A but
        // refused for page 1, and pages 0x0E and 0x05 are refused outright.
        uint8_t byte2;
        int asc;
    } errors[] = {{0xC0 | 0x01, 0x39}, {0x40 | 0x2A, 0x24}, {0x0E, 0x24}, {0x80 | 0x01, 0x24}, {0x05, 0x24}};
    for (auto &e : errors) {
        packet({0x5A, 0, e.byte2, 0, 0, 0, 0, 0, 0xFF});
        expect_done(true);
        EXPECT_EQ(sense(), std::make_pair(5, e.asc)) << std::hex << +e.byte2;
    }
}

TEST_F(AtapiTest, MediumLockEjectAndInsert) {
    const std::string img = sized_file("cd.img", 2048 * 20);
    start_cd(img);
    // The guest's eject ignores the lock; the dialog's eject honours it.
    packet({0x1E, 0, 0, 0, 1});
    packet({0x1B, 0, 0, 0, 2});
    EXPECT_EQ(bx_hard_drive.get_cd_media_status(0), 0u);
    // Ejecting also closes the image file.
    EXPECT_EQ(drive(0).cdrom.cd->fd, -1);
    // The return value is the state after the call, not success, so the refused eject below gives
    // 1. That refusal also shows that the lock outlasts the guest's eject and the new insertion.
    EXPECT_EQ(bx_hard_drive.set_cd_media_status(0, 1), 1u);
    EXPECT_EQ(bx_options.ide[0].media_status, 1);
    EXPECT_EQ(bx_hard_drive.set_cd_media_status(0, 0), 1u) << "locked";
    EXPECT_EQ(bx_hard_drive.get_cd_media_status(0), 1u);
    packet({0x1E, 0, 0, 0, 0});
    EXPECT_EQ(bx_hard_drive.set_cd_media_status(0, 0), 0u);
    EXPECT_EQ(bx_hard_drive.get_cd_media_status(0), 0u);
    EXPECT_EQ(bx_hard_drive.set_cd_media_status(0, 0), 0u) << "already out";
    EXPECT_EQ(bx_hard_drive.set_cd_media_status(2, 1), 0u);
    EXPECT_EQ(bx_hard_drive.set_cd_media_status(1, 1), 0u) << "no CD-ROM drive there";

    // Inserting reports UNIT ATTENTION on the drive that got the medium.
    EXPECT_EQ(bx_hard_drive.set_cd_media_status(0, 1), 1u);
    EXPECT_EQ(sense(), std::make_pair(6, 0));
    // A path that cannot be opened leaves the drive empty.
    bx_hard_drive.set_cd_media_status(0, 0);
    // Changed while the drive is empty; inserting opens whatever path the options hold at that
    // time.
    safe_strncpy(bx_options.ide[0].path, path("gone.iso").c_str(), sizeof bx_options.ide[0].path);
    EXPECT_EQ(bx_hard_drive.set_cd_media_status(0, 1), 0u);
    EXPECT_EQ(bx_options.ide[0].media_status, 0);
}

TEST_F(AtapiTest, UnitAttentionReachesTheDriveWhoseMediumChanged) {
    disk(0, numbered_image("d.img", 4), 1, 1, 4);
    cdrom(1, sized_file("cd.img", 2048 * 4));
    start();
    // Taken out first, so that the insertion below is a real change of medium.
    EXPECT_EQ(bx_hard_drive.set_cd_media_status(1, 0), 0u);
    wb(DRIVE_HEAD, 0xA0); // the disk selected
    // Cleared so that a sense key written to the selected drive, instead of the one that got the
    // medium, would show.
    drive(0).sense.sense_key = 0;
    EXPECT_EQ(bx_hard_drive.set_cd_media_status(1, 1), 1u);
    EXPECT_EQ(drive(0).sense.sense_key, 0u);
    // REQUEST SENSE goes to the selected drive, so the slave is selected before asking.
    wb(DRIVE_HEAD, 0xB0);
    EXPECT_EQ(sense(), std::make_pair(6, 0));
}

TEST_F(AtapiTest, PacketBytesOnlyInTheCommandPhase) {
    start_cd(sized_file("cd.img", 2048 * 20));
    // Packets by long writes: the low word of each carries two bytes.
    packet({0x12, 0, 0, 0, 36}, 0xFFFE, true);
    EXPECT_EQ(reply().size(), 36u);

    packet({0x00});
    expect_done();
    // Empties the interrupt count, so that the zero expected below covers just the stray words.
    interrupts();
    const uint32_t index = drive(0).buffer_index;
    // Twelve words are 24 bytes, enough for two whole packets if the drive took them.
    for (int i = 0; i < 12; i++)
        HWput_w(DATA, 0x001B); // would be START STOP UNIT, eject
    EXPECT_EQ(interrupts(), 0);
    EXPECT_EQ(drive(0).buffer_index, index);
    EXPECT_EQ(bx_hard_drive.get_cd_media_status(0), 1u);

    // In the data-in phase data writes are ignored too.
    packet(read10(0, 1));
    // 8000 bytes against a block of 2048: were they stored, they would overwrite the pending data
    // that reply() compares below.
    for (int i = 0; i < 2000; i++)
        HWput_l(DATA, 0x28282828);
    EXPECT_LE(drive(0).buffer_index, IDE_BUFFER_SIZE);
    EXPECT_EQ(reply(), file_bytes(path("cd.img"), 0, 2048));
}

TEST_F(AtapiTest, IdentifyPacketDevice) {
    start_cd(sized_file("cd.img", 2048));
    // This command answers with 256 words at once, without a packet phase.
    cmd(0xA1);
    std::vector<uint16_t> w;
    for (int i = 0; i < 256; i++)
        w.push_back(HWget_w(DATA));
    // 0x85C0 stands for a packet device of type 5, a CD-ROM drive, with a removable medium.
    EXPECT_EQ(w[0], 0x85C0);
    EXPECT_EQ(w[10], 0x2056);
    EXPECT_EQ(w[23], 0x414C);
    // Identify strings keep the first character of each pair in the high byte.
    EXPECT_EQ(w[27], 'M' << 8 | 'a');
    EXPECT_EQ(w[63], 0x0103);
    EXPECT_EQ(status() & ST_DRQ, 0);
}

TEST_F(AtapiTest, HostDriveWithoutDisc) {
    // With a disc in the host's drive the insertion would succeed, and nothing below would hold.
    if (!hostcd_find_disc().empty()) GTEST_SKIP() << "this host has a CD drive with a disc";
    cdrom(0, "drive");
    testing::internal::CaptureStderr();
    start_cd("drive");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No ejectable CD media found.\n kernResult = 0\n"),
              std::string::npos);
    EXPECT_EQ(CDDevicePath[0], 0);
    // The failed insertion at the start also clears the option, so the dialog shows an empty
    // drive.
    EXPECT_EQ(bx_options.ide[0].media_status, 0);
    packet({0x00});
    expect_done(true);
    EXPECT_EQ(sense(), std::make_pair(2, 0x3A));
    testing::internal::CaptureStderr();
    EXPECT_EQ(bx_hard_drive.set_cd_media_status(0, 1), 0u);
    testing::internal::GetCapturedStderr();
}

TEST(HostCdToc, CapacityFromTheTableOfContents) {
    // Turns a block into minute, second and frame, with 4500 frames to a minute and 75 to a
    // second. Block 300000 becomes frame 300150, or 66:42:00.
    auto at = [](uint8_t number, uint8_t control_adr, uint32_t block) {
        const uint32_t f = block + 150;
        return HostCdTrack{number, control_adr, (uint8_t)(f / 4500), (uint8_t)(f / 75 % 60), (uint8_t)(f % 75)};
    };
    HostCdToc data;
    data.first_track = data.last_track = 1;
    // In the second byte, bit 2 marks a data track: 0x14 is data, 0x10 audio.
    data.tracks = {at(1, 0x14, 0)};
    data.leadout = at(0xAA, 0x14, 300000);
    EXPECT_EQ(cdrom_interface::toc_capacity(data), 300000u);

    HostCdToc extra; // CD-Extra: audio 1 and 2, data 3
    extra.first_track = 1, extra.last_track = 3;
    extra.tracks = {at(1, 0x10, 0), at(2, 0x10, 20000), at(3, 0x14, 50000)};
    extra.leadout = at(0xAA, 0x14, 80000);
    // Just the data track counts, from its start to the lead-out: 80000 - 50000.
    EXPECT_EQ(cdrom_interface::toc_capacity(extra), 30000u);

    HostCdToc audio;
    audio.first_track = 1, audio.last_track = 2;
    audio.tracks = {at(1, 0x10, 0), at(2, 0x10, 20000)};
    audio.leadout = at(0xAA, 0x10, 40000);
    // Without a data track there is nothing to read as blocks, so the capacity is 0.
    EXPECT_EQ(cdrom_interface::toc_capacity(audio), 0u);
}

} // namespace
} // namespace ide_test
