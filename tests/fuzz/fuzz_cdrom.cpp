// The CD-ROM feature on a drive of the target's own. Input: byte 0 the drive status (tray empty, stopped,
// playing, paused, error), byte 1 the track count (0-99), byte 2 the current track, bytes 3-4 the frame
// within it; then records of a sub-function byte, an ioctl command byte (0x4300 + it) and eight bytes put
// at the guest buffer, each one call through the native-feature registry. The entries past the lead-out
// hold marks that no answer and no playback request may carry: nothing past the track list is read. Every
// answer is one the feature gives.
#include <cstdlib>
#include <cstring>

#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "fuzz_util.h"
#include "natfeat/cdrom.h"
#include "natfeat/nf_base.h"

namespace {

constexpr int MARK = 0x3FFFFFF;
constexpr uint8_t MARK_ID = 0xEE;

class Drive : public CdromHost {
  public:
    CDstatus state = CD_STOPPED;
    int tracks = 0, cur_track = 0, cur_frame = 0;

    SDL_CD *open(int) override { return &cd; }
    void close(SDL_CD *) override {}
    CDstatus status(SDL_CD *c) override {
        for (SDL_CDtrack &t : c->track)
            t = {MARK_ID, 0, 0, (Uint32)MARK, (Uint32)MARK};
        c->status = state;
        c->numtracks = c->cur_track = c->cur_frame = 0;
        if (CD_INDRIVE(state)) {
            c->numtracks = tracks;
            for (int i = 0; i < tracks; i++)
                c->track[i] = {(Uint8)(i + 1), (Uint8)(i % 3 ? SDL_AUDIO_TRACK : SDL_DATA_TRACK), 0,
                               (Uint32)(1000 + 37 * i), (Uint32)(150 + 1037 * i)};
            c->track[tracks] = {0xAA, 0, 0, 0, (Uint32)(150 + 1037 * tracks)};
            if (state == CD_PLAYING || state == CD_PAUSED) c->cur_track = cur_track, c->cur_frame = cur_frame;
        }
        return state;
    }
    int play(SDL_CD *, int start, int length) override {
        if (start >= MARK || length >= MARK) abort();
        return 0;
    }
    int playTracks(SDL_CD *, int, int, int, int) override { return 0; }
    int pause(SDL_CD *) override { return 0; }
    int resume(SDL_CD *) override { return 0; }
    int stop(SDL_CD *) override { return 0; }
    int eject(SDL_CD *) override { return 0; }

  private:
    SDL_CD cd{};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr uint32_t ARGS = 0x10000, REC = 0x11000, BUF = 0x12000, CDROM_ID = 12u << 20;
    static Drive drive;
    if (!nf_objects[11]) {
        fuzz::guest_memory(1);
        init_m68k();
        m68k_reset();
        regs.s = 1;
        for (int32_t &n : bx_options.nfcdroms)
            n = -1;
        bx_options.nfcdroms[2] = 0;
        NFCreate();
        delete nf_objects[11];
        nf_objects[11] = new CdromDriver(drive);
        std::memset(MEMBaseDiff + REC, 0, 64);
        MEMBaseDiff[REC + 9] = 'C';
    }
    if (size < 5) return 0;
    static const CDstatus states[5] = {CD_TRAYEMPTY, CD_STOPPED, CD_PLAYING, CD_PAUSED, CD_ERROR};
    drive.state = states[data[0] % 5];
    drive.tracks = data[1] % 100;
    drive.cur_track = drive.tracks ? data[2] % drive.tracks : 0;
    drive.cur_frame = data[3] << 8 | data[4];

    const auto put = [](uint32_t a, uint32_t v) { do_put_mem_long(MEMBaseDiff + a, v); };
    for (size_t at = 5; at + 10 <= size; at += 10) {
        const uint32_t sub = data[at] % 18;
        const uint32_t command = 0x4300 | data[at + 1];
        std::memset(MEMBaseDiff + BUF, 0, 600);
        std::memcpy(MEMBaseDiff + BUF, data + at + 2, 8);
        put(ARGS, CDROM_ID + sub);
        put(ARGS + 4, REC);
        // Each sub-function finds its buffer where it looks: the ioctl's third parameter, the others'
        // second or third, the song times the third and fourth.
        put(ARGS + 8, sub == 7 ? command : sub == 15 ? BUF : 0);
        put(ARGS + 12, sub == 13 ? (uint32_t)(data[at + 2] << 16 | data[at + 3] << 8 | data[at + 4]) : BUF);
        put(ARGS + 16, (uint32_t)(data[at + 5] << 16 | data[at + 6] << 8 | data[at + 7]));
        int32_t r;
        try {
            r = nf_call(ARGS, true);
        } catch (m68k_exception &) {
            continue;
        }
        if (sub == 16 ? r != 4 : r != 0 && r != 8 && r != -1 && r != -2 && r != -32) abort();
        if (r != 0) continue;
        // No track number from past the lead-out shows in an answer.
        const uint8_t *b = MEMBaseDiff + BUF;
        if (sub == 14)
            for (int i = 0; i <= drive.tracks; i++)
                if (b[4 * i] == MARK_ID) abort();
        if (sub == 15 && (b[1] == MARK_ID || b[2] == MARK_ID || b[3] == MARK_ID)) abort();
        if (sub == 7 && command == 0x4305 && (b[0] == MARK_ID || b[1] == MARK_ID)) abort();
        if (sub == 7 && command == 0x4306 && data[at + 2] == MARK_ID) abort();
        if (sub == 7 && command == 0x430B && b[4] == MARK_ID) abort();
    }
    return 0;
}
