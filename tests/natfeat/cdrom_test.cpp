// The CD-ROM feature on a fake three-track drive (data track 1, audio tracks 2 and 3, the lead-out at
// 35:02:10), and on SDL's own CD API with a drive number SDL does not have.
#include <SDL.h>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "driver_fixture.h"
#include "natfeat/cdrom.h"

namespace {

// Drives the CD-ROM feature through guest calls and checks three things: the result, the bytes in
// guest memory and the calls that reach the host drive. A test sets the fake's state, position and
// answer, puts a drive letter in the guest record at REC, and calls a sub-function directly or a
// command through sub-function 7. The driver maps the letter to a host drive number through
// bx_options.nfcdroms and works on the fake, which logs playback and counts opens and closes. The
// last test uses SDL's own drives instead.
constexpr uint32_t CDROM_ID = 12u << 20;
constexpr uint32_t REC = 0x12000; // the guest driver's record; its word at 8 is the drive letter
constexpr int FAKE = 2;           // the fake drive's number

// Host drive FAKE: a disc whose status the test sets, and a log of the playback calls.
class FakeDrive : public CdromHost {
  public:
    CDstatus state = CD_STOPPED;
    int cur_track = 0, cur_frame = 0;
    int answer = 0; // what the playback calls return
    // Tests compare the two at their end: a difference means the driver left a drive open or
    // closed one twice.
    int opens = 0, closes = 0;
    std::vector<std::vector<int>> calls; // {kind, arguments...}
    enum { PLAY, PLAY_TRACKS, PAUSE, RESUME, STOP, EJECT };

    SDL_CD *open(int drive) override {
        if (drive != FAKE) return nullptr;
        opens++;
        return &cd;
    }
    void close(SDL_CD *c) override {
        EXPECT_EQ(c, &cd);
        closes++;
    }
    // Rebuilds the whole structure at each call, as a status query refreshes it, so nothing the
    // driver read earlier survives a change of state.
    CDstatus status(SDL_CD *c) override {
        *c = SDL_CD{};
        c->status = state;
        // Entries past the lead-out that must never be read.
        for (SDL_CDtrack &t : c->track)
            t = {0x77, 0, 0, 0x7FFFFFF, 0x7FFFFFF};
        // True for stopped, playing and paused. With an empty tray or an error numtracks stays 0
        // and the track list holds just the filler entries.
        if (CD_INDRIVE(state)) {
            c->numtracks = 3;
            // Lengths and offsets are in frames, 75 to the second, and each offset is the previous
            // one plus its length: 150 + 20000 = 20150, + 60000 = 80150, + 77510 = 157660. The
            // expected values below depend on these sums.
            c->track[0] = {1, SDL_DATA_TRACK, 0, 20000, 150};
            c->track[1] = {2, SDL_AUDIO_TRACK, 0, 60000, 20150};
            c->track[2] = {3, SDL_AUDIO_TRACK, 0, 77510, 80150};
            c->track[3] = {0xAA, 0, 0, 0, 157660}; // 35:02:10
            // A stopped drive reports no position: both fields stay 0 even if the test has set
            // them.
            if (state == CD_PLAYING || state == CD_PAUSED) c->cur_track = cur_track, c->cur_frame = cur_frame;
        }
        return state;
    }
    int play(SDL_CD *, int start, int length) override { return log({PLAY, start, length}); }
    int playTracks(SDL_CD *, int track, int frame, int ntracks, int nframes) override {
        return log({PLAY_TRACKS, track, frame, ntracks, nframes});
    }
    int pause(SDL_CD *) override { return log({PAUSE}); }
    int resume(SDL_CD *) override { return log({RESUME}); }
    int stop(SDL_CD *) override { return log({STOP}); }
    int eject(SDL_CD *) override { return log({EJECT}); }

  private:
    // Records the call before answering, so one that answers -1 is logged too.
    int log(std::vector<int> call) {
        calls.push_back(call);
        return answer;
    }
    SDL_CD cd{};
};

class CdromTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        for (int32_t &n : bx_options.nfcdroms)
            n = -1;
        bx_options.nfcdroms['C' - 'A'] = FAKE;
        NFCreate();
        // NFCreate has filled this slot with a driver of its own; it is deleted before one on the
        // fake takes its place. Slot 11 answers to id 12, one more than its index.
        delete nf_objects[11];
        nf_objects[11] = new CdromDriver(fake);
        letter('C');
    }
    void TearDown() override {
        DriverTest::TearDown();
        // bx_options is global and outlives the fixture, so the letters are unset again for
        // whatever test runs next.
        for (int32_t &n : bx_options.nfcdroms)
            n = -1;
    }
    // Takes a full word, not a char, so that tests can also pass values whose high byte is set.
    void letter(uint16_t l) {
        std::memset(MEMBaseDiff + REC, 0, 64);
        poke_w(REC + 8, l);
    }
    int32_t sub(uint32_t n, std::initializer_list<uint32_t> params) { return call(CDROM_ID + n, params); }
    int32_t ioctl(uint16_t command, uint32_t argument = BUF) { return sub(7, {REC, command, argument}); }
    void fill(uint32_t address, size_t n, uint8_t v = 0xEE) { std::memset(MEMBaseDiff + address, v, n); }
    std::vector<uint8_t> bytes(uint32_t address, size_t n) {
        return std::vector<uint8_t>(MEMBaseDiff + address, MEMBaseDiff + address + n);
    }
    // Empty when nothing was logged, which lets a refused request be compared with an empty
    // vector.
    std::vector<int> last_call() { return fake.calls.empty() ? std::vector<int>{} : fake.calls.back(); }

    FakeDrive fake;
};

TEST_F(CdromTest, DriveMaskIsScannedOnceBySubFunction16) {
    bx_options.nfcdroms['E' - 'A'] = 5; // a number the host has no drive for
    // Before the scan every letter passes; the [CDROMS] value decides.
    EXPECT_EQ(sub(6, {REC, 0}), 8) << "a disc in C";
    letter('A');
    EXPECT_EQ(sub(6, {REC, 0}), -32) << "A has no drive number";
    letter('E');
    EXPECT_EQ(sub(6, {REC, 0}), -32) << "E's drive cannot be opened";
    // Bits 2 and 4. E counts although its drive cannot be opened: the mask follows the configured
    // numbers, not the drives.
    EXPECT_EQ(sub(16, {}), 0x14) << "C and E";
    bx_options.nfcdroms[0] = FAKE;
    // A fresh scan would give 0x15, now that A has a number too.
    EXPECT_EQ(sub(16, {}), 0x14) << "computed once";
    letter('A');
    EXPECT_EQ(sub(6, {REC, 0}), -32) << "A is not in the mask";

    // Just below 'A', just above 'Z', and two words that resemble C: less 'A' they are 0x102 and
    // 0xFF82, both 2 in their low five bits. The whole word has to be range-checked before it
    // selects a bit.
    for (uint16_t l : {(uint16_t)'@', (uint16_t)'[', (uint16_t)0x0143, (uint16_t)0xFFC3}) {
        letter(l);
        fill(BUF, 16);
        EXPECT_EQ(sub(6, {REC, 0}), -32) << l;
        EXPECT_EQ(ioctl(0x4305), -32) << l;
        EXPECT_EQ(bytes(BUF, 2), std::vector<uint8_t>(2, 0xEE)) << l;
    }
    EXPECT_EQ(fake.opens, fake.closes) << "each call closed what it opened";

    // The whole 64-byte record must be readable.
    EXPECT_ACCESS_ERROR(sub(6, {RAM_END - 62, 0}), RAM_END + 1, 0x120);
}

TEST_F(CdromTest, SubFunctionsWithoutADrive) {
    // The record names C, whose drive opens, so a -32 here comes from the sub-function itself and
    // not from a missing drive.
    const struct {
        uint32_t n;
        int32_t result;
    } table[] = {{0, 0},   {1, 0},   {2, 0},   {3, -32},  {4, -32},
                 {5, -32}, {8, -32}, {9, -32}, {10, -32}, {17, -32}};
    for (const auto &t : table)
        EXPECT_EQ(sub(t.n, {REC, 0, BUF, 1}), t.result) << t.n;
    EXPECT_EQ(ioctl(0x4308), -32);
    EXPECT_EQ(ioctl(0x1234), -32);
    EXPECT_EQ(fake.calls.size(), 0u);
    EXPECT_EQ(fake.opens, fake.closes);
}

TEST_F(CdromTest, PlaybackByTimeAndByTrack) {
    fake.answer = -1; // SDL's result goes back to the guest
    // The times are packed as 0x00MMSSFF: 00:02:00 is 150 frames and 01:00:00 is 4500, and the
    // host gets a start and a length, 4500 - 150 = 4350. Command 0x4303 below passes the same
    // times as six single bytes.
    EXPECT_EQ(sub(13, {REC, 0, 0x00000200, 0x00010000}), -1);
    EXPECT_EQ(last_call(), (std::vector<int>{FakeDrive::PLAY, 150, 4350}));
    fake.answer = 0;
    const uint8_t msf[6] = {0, 2, 0, 1, 0, 0};
    std::memcpy(MEMBaseDiff + BUF, msf, 6);
    EXPECT_EQ(ioctl(0x4303), 0);
    EXPECT_EQ(last_call(), (std::vector<int>{FakeDrive::PLAY, 150, 4350}));

    poke_w(BUF, 0x0201); // two tracks from index 1
    EXPECT_EQ(sub(11, {REC, 0, BUF}), 0);
    EXPECT_EQ(last_call(), (std::vector<int>{FakeDrive::PLAY_TRACKS, 1, 0, 2, 0}));

    // Play tracks: entries first .. end - 1 of the track list, and nothing past it.
    const struct {
        uint8_t first, end;
        std::vector<int> play; // empty: refused with -1
    } tracks[] = {{0, 3, {FakeDrive::PLAY, 150, 157510}},
                  {1, 2, {FakeDrive::PLAY, 20150, 60000}},
                  {2, 1, {FakeDrive::PLAY, 80150, 0}},
                  {2, 3, {FakeDrive::PLAY, 80150, 77510}},
                  {3, 3, {}},
                  {0, 4, {}},
                  {200, 255, {}}};
    for (const auto &t : tracks) {
        fake.calls.clear();
        // The first entry is in byte 0 and the end in byte 2; the 0xEE between them must not
        // influence the result.
        poke_l(BUF, (uint32_t)(t.first << 24 | 0xEE << 16 | t.end << 8));
        EXPECT_EQ(ioctl(0x4304), t.play.empty() ? -1 : 0) << (int)t.first << ".." << (int)t.end;
        EXPECT_EQ(last_call(), t.play) << (int)t.first << ".." << (int)t.end;
    }

    const struct {
        uint16_t command;
        int kind;
    } controls[] = {{0x4301, FakeDrive::PAUSE},
                    {0x4302, FakeDrive::RESUME},
                    {0x4307, FakeDrive::STOP},
                    {0x4309, FakeDrive::EJECT}};
    fake.answer = -1;
    for (const auto &c : controls) {
        EXPECT_EQ(ioctl(c.command), -1);
        EXPECT_EQ(last_call(), std::vector<int>{c.kind}) << std::hex << c.command;
    }
    EXPECT_EQ(sub(12, {REC}), -1);
    EXPECT_EQ(last_call(), std::vector<int>{FakeDrive::STOP});
    EXPECT_EQ(fake.opens, fake.closes);
}

TEST_F(CdromTest, TableOfContentsAndDiscInfo) {
    fill(BUF, 32);
    EXPECT_EQ(sub(14, {REC, 0, BUF}), 0);
    // Four bytes per entry: the track number, then minute, second and frame in BCD. Track 2 at
    // 20150 frames is 4 * 4500 + 28 * 75 + 50, so 04:28:50.
    const std::vector<uint8_t> toc = {0x01, 0x00, 0x02, 0x00, 0x02, 0x04, 0x28, 0x50, 0x03, 0x17, 0x48,
                                      0x50, 0xA2, 0x35, 0x02, 0x10, 0,    0,    0,    0,    0xEE};
    EXPECT_EQ(bytes(BUF, 21), toc) << "three tracks, the lead-out as A2, four zero bytes";

    EXPECT_EQ(ioctl(0x4305), 0);
    // First track in the high byte, last track in the low byte.
    EXPECT_EQ(peek_w(BUF), 0x0103);

    // Track 2 playing, 1000 frames (00:13:25) in: 21150 frames (04:42:00) on the disc.
    fake.state = CD_PLAYING, fake.cur_track = 1, fake.cur_frame = 1000;
    fill(BUF, 520);
    EXPECT_EQ(sub(15, {REC, BUF}), 0);
    std::vector<uint8_t> info(512, 0);
    // Times are BCD here as well. Byte 3 is the track number 2, one more than SDL's index 1. The
    // remaining 495 bytes must be written as zeros, and the byte after the 512 left alone.
    const uint8_t head[17] = {1, 1, 3, 2, 0, 0, 0x13, 0x25, 0, 0x04, 0x42, 0x00, 0, 0x35, 0x02, 0x10, 1};
    std::copy(head, head + 17, info.begin());
    EXPECT_EQ(bytes(BUF, 512), info);
    EXPECT_EQ(peek_b(BUF + 512), 0xEE);

    // Empty tray: -32 at once, buffers untouched, the drive left open for the next call.
    fake.state = CD_TRAYEMPTY;
    fill(BUF, 520);
    const int opens = fake.opens;
    EXPECT_EQ(sub(15, {REC, BUF}), -32);
    EXPECT_EQ(sub(14, {REC, 0, BUF}), -32);
    EXPECT_EQ(sub(13, {REC, 0, 0, 0x100}), -32);
    EXPECT_EQ(sub(11, {REC, 0, BUF}), -32);
    EXPECT_EQ(fake.opens, opens + 1) << "opened once, kept";
    // This command reports an empty tray as -1, unlike the sub-functions above. The calls from
    // here on also close the drive that was kept open, as the equal counts at the end show.
    EXPECT_EQ(ioctl(0x4305), -1);
    EXPECT_EQ(bytes(BUF, 520), std::vector<uint8_t>(520, 0xEE));
    EXPECT_EQ(sub(6, {REC, 0}), -2);
    fake.state = CD_ERROR;
    EXPECT_EQ(sub(6, {REC, 0}), -2);
    EXPECT_EQ(fake.calls.size(), 0u);
    EXPECT_EQ(fake.opens, fake.closes);
}

TEST_F(CdromTest, TocEntries) {
    // Format 1 gives the start as a big-endian frame number, 20150 = 0x4EB6; formats 0 and 2 give
    // minute, second and frame in plain binary, not BCD. The leading 4 marks a data track. Id 0x77
    // exists only in the fake's filler entries, so finding it would mean the search ran past the
    // lead-out.
    const struct {
        uint8_t track, format;
        int32_t result;
        std::vector<uint8_t> entry; // bytes 2-9
    } cases[] = {
        {1, 0, 0, {4, 0, 0, 0, 0, 0, 2, 0}},             // data track, MSF
        {2, 1, 0, {0, 0, 0, 0, 0x00, 0x00, 0x4E, 0xB6}}, // frame number 20150
        {0xAA, 2, 0, {0, 0, 0, 0, 0, 35, 2, 10}},        // the lead-out
        {7, 1, -1, {0, 0, 0, 0, 0, 0, 0, 0}},            // not on the disc
        {0x77, 1, -1, {0, 0, 0, 0, 0, 0, 0, 0}},         // only past the lead-out
    };
    for (const auto &c : cases) {
        fill(BUF, 12);
        poke_b(BUF, c.track);
        poke_b(BUF + 1, c.format);
        EXPECT_EQ(ioctl(0x4306), c.result) << (int)c.track;
        EXPECT_EQ(bytes(BUF + 2, 8), c.entry) << (int)c.track;
        // The request's two bytes survive, even when the entry is cleared because the track was
        // not found.
        EXPECT_EQ(peek_w(BUF), c.track << 8 | c.format);
        EXPECT_EQ(peek_b(BUF + 10), 0xEE);
    }
    fake.state = CD_TRAYEMPTY;
    fill(BUF, 12);
    poke_w(BUF, 0x0101);
    EXPECT_EQ(ioctl(0x4306), -1);
    EXPECT_EQ(bytes(BUF + 2, 8), std::vector<uint8_t>(8, 0)) << "cleared without a disc too";
}

TEST_F(CdromTest, SubChannelByDriveStatus) {
    // Track 2 (index 1) 1000 frames in: 21150 frames from the disc's start.
    fake.cur_track = 1, fake.cur_frame = 1000;
    // Byte 1 is the status, byte 4 the track number, bytes 6-9 the position on the disc and 10-13
    // the position in the track. Format 1 gives frames: 20150 + 1000 = 21150 = 0x529E, and 1000 =
    // 0x3E8. Without a disc the call fails, but the record is still written, with status and zero
    // positions.
    const struct {
        CDstatus state;
        uint8_t format;
        int32_t result;
        std::vector<uint8_t> record; // bytes 1-13
    } cases[] = {
        {CD_PLAYING, 1, 0, {0x11, 0, 0, 2, 1, 0, 0, 0x52, 0x9E, 0, 0, 0x03, 0xE8}},
        {CD_PAUSED, 0, 0, {0x12, 0, 0, 2, 1, 0, 4, 42, 0, 0, 0, 13, 25}}, // 0x00MMSSFF
        {CD_STOPPED, 1, 0, {0x13, 0, 4, 1, 1, 0, 0, 0, 150, 0, 0, 0, 0}}, // no position: track 1's start
        {CD_TRAYEMPTY, 1, -1, {0x15, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {CD_ERROR, 1, -1, {0x14, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        fake.state = c.state;
        fill(BUF, 16);
        poke_b(BUF, c.format);
        EXPECT_EQ(ioctl(0x430B), c.result) << c.state;
        EXPECT_EQ(bytes(BUF + 1, 13), c.record) << c.state;
        EXPECT_EQ(peek_b(BUF), c.format);
        EXPECT_EQ(peek_b(BUF + 14), 0xEE);
    }
}

// SDL's own CD API with a [CDROMS] number beyond its drives: every sub-function that needs the drive
// answers -32 and leaves its buffer alone.
class CdromSdl : public DriverTest {};

TEST_F(CdromSdl, DriveSdlDoesNotHaveAnswersMinus32) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_CDROM), 0) << SDL_GetError();
    for (int32_t &n : bx_options.nfcdroms)
        n = -1;
    // SDL numbers its drives from 0, so the count itself is the first number without a drive.
    bx_options.nfcdroms['D' - 'A'] = SDL_CDNumDrives();
    NFCreate();
    std::memset(MEMBaseDiff + REC, 0, 64);
    poke_w(REC + 8, 'D');
    // 600 bytes cover the largest answer, the 512 bytes of sub-function 15, with room to notice an
    // overrun.
    std::memset(MEMBaseDiff + BUF, 0xEE, 600);
    const auto sub = [&](uint32_t n, std::initializer_list<uint32_t> params) {
        return call(CDROM_ID + n, params);
    };
    EXPECT_EQ(sub(6, {REC, 0}), -32);
    // Commands that answer -1 for an empty tray must answer -32 here, because the drive itself is
    // missing.
    for (uint32_t command : {0x4301, 0x4302, 0x4303, 0x4304, 0x4305, 0x4306, 0x4307, 0x4309, 0x430B})
        EXPECT_EQ(sub(7, {REC, command, BUF}), -32) << std::hex << command;
    EXPECT_EQ(sub(11, {REC, 0, BUF}), -32);
    EXPECT_EQ(sub(12, {REC}), -32);
    EXPECT_EQ(sub(13, {REC, 0, 0x200, 0x10000}), -32);
    EXPECT_EQ(sub(14, {REC, 0, BUF}), -32);
    EXPECT_EQ(sub(15, {REC, BUF}), -32);
    EXPECT_EQ(std::vector<uint8_t>(MEMBaseDiff + BUF, MEMBaseDiff + BUF + 600),
              std::vector<uint8_t>(600, 0xEE));
    // D's bit is set although its drive never opened: the real host is not asked either.
    EXPECT_EQ(sub(16, {}), 1 << 3);
    // The features go while SDL's CD subsystem is still up, so a driver that has to close a drive
    // can still do so.
    NFDestroy();
    bx_options.nfcdroms['D' - 'A'] = -1;
    SDL_QuitSubSystem(SDL_INIT_CDROM);
}

} // namespace
