// The CD-ROM feature: every call that needs a drive opens it, refreshes its status and track list, does
// its work and closes it again.
#include "natfeat/cdrom.h"

#include <SDL.h>
#include <cstring>
#include <vector>

#include "core/parameters.h"
#include "cpu/memory.h"
#include "natfeat/guest_memory.h"

namespace {

constexpr int32_t EINVFN = -32; // the drive cannot be used, or the sub-function does not exist
constexpr int32_t EDRVNR = -2;  // no disc
constexpr int32_t DISC_PRESENT = 8;

// Forwards each drive operation to SDL's CD calls; CdromDriver sees just the CdromHost interface,
// so another implementation can be passed to it.
class SdlCdromHost : public CdromHost {
  public:
    SDL_CD *open(int drive) override { return SDL_CDOpen(drive); }
    void close(SDL_CD *cd) override { SDL_CDClose(cd); }
    CDstatus status(SDL_CD *cd) override { return SDL_CDStatus(cd); }
    int play(SDL_CD *cd, int start, int length) override { return SDL_CDPlay(cd, start, length); }
    int playTracks(SDL_CD *cd, int track, int frame, int ntracks, int nframes) override {
        return SDL_CDPlayTracks(cd, track, frame, ntracks, nframes);
    }
    int pause(SDL_CD *cd) override { return SDL_CDPause(cd); }
    int resume(SDL_CD *cd) override { return SDL_CDResume(cd); }
    int stop(SDL_CD *cd) override { return SDL_CDStop(cd); }
    int eject(SDL_CD *cd) override { return SDL_CDEject(cd); }
};

// Minutes, seconds and frames of a frame number (75 a second).
struct Msf {
    uint8_t m, s, f;
    // The seconds are the whole seconds less those already counted as minutes: frame 10000 gives 2
    // minutes, 133 - 120 = 13 seconds and 25 frames.
    explicit Msf(int frames)
        : m((uint8_t)(frames / 4500)), s((uint8_t)(frames / 75 - frames / 4500 * 60)),
          f((uint8_t)(frames % 75)) {}
};

// Each decimal digit takes four bits, so 42 becomes 0x42; v must be below 100 for both digits to
// stay decimal.
uint8_t bcd(uint8_t v) {
    return (uint8_t)((v / 10) << 4 | v % 10);
}

// 0, then minutes, seconds and frames in BCD.
void put_bcd(uint8_t *p, int frames) {
    const Msf t(frames);
    p[0] = 0, p[1] = bcd(t.m), p[2] = bcd(t.s), p[3] = bcd(t.f);
}

// Format 1 a frame number, any other 0x00MMSSFF.
void put_position(uint8_t *p, uint8_t format, int frames) {
    const Msf t(frames);
    do_put_mem_long(p, format == 1 ? (uint32_t)frames : (uint32_t)(t.m << 16 | t.s << 8 | t.f));
}

int frames_of(uint8_t m, uint8_t s, uint8_t f) {
    return m * 4500 + s * 75 + f;
}
// The fields are plain binary, not BCD, and the top byte is ignored: 0x00020D19 is 2:13:25, frame
// 10000.
int frames_of(uint32_t packed) {
    return frames_of((uint8_t)(packed >> 16), (uint8_t)(packed >> 8), (uint8_t)packed);
}

} // namespace

// The one shared instance, built at the first call and kept until the program ends.
CdromHost &sdl_cdrom_host() {
    static SdlCdromHost host;
    return host;
}

CdromDriver::CdromDriver(CdromHost &drives) : drives(drives) {}

// Closing goes through the drives reference, so the CdromHost must outlive this driver.
CdromDriver::~CdromDriver() {
    for (int d = 0; d < LETTERS; d++)
        CloseDrive(d);
}

// Closes the drive when the call leaves, also by a guest access error.
struct CdromDriver::Use {
    CdromDriver &driver;
    int drive;
    ~Use() { driver.CloseDrive(drive); }
};

// Parameter 0 is the guest address of the record that names the drive, for every sub-function that
// opens one. Sub-functions 11, 13 and 14 take their arguments from parameter 2 on and leave
// parameter 1 unread.
int32_t CdromDriver::dispatch(uint32_t fncode) {
    switch (fncode) {
    case 0:
    case 1:
    case 2:
        return 0;
    case 3:
        return cd_read(nf_getparameter(0), nf_getparameter(1), nf_getparameter(2), nf_getparameter(3));
    case 6:
        return cd_status(nf_getparameter(0));
    case 7:
        return cd_ioctl(nf_getparameter(0), (uint16_t)nf_getparameter(1), nf_getparameter(2));
    case 11:
        return cd_startaudio(nf_getparameter(0), nf_getparameter(2));
    case 12:
        return cd_stopaudio(nf_getparameter(0));
    case 13:
        return cd_setsongtime(nf_getparameter(0), nf_getparameter(2), nf_getparameter(3));
    case 14:
        return cd_gettoc(nf_getparameter(0), nf_getparameter(2));
    case 15:
        return cd_discinfo(nf_getparameter(0), nf_getparameter(1));
    case 16:
        // 0xFFFFFFFF stands for a mask not yet scanned; later calls answer from the stored mask.
        if (drives_mask == 0xFFFFFFFF) ScanDrives();
        return (int32_t)drives_mask;
    default: // 4 write and 5 seek among them
        return EINVFN;
    }
}

void CdromDriver::ScanDrives() {
    drives_mask = 0;
    for (int d = 0; d < LETTERS; d++)
        if (bx_options.nfcdroms[d] >= 0) drives_mask |= 1u << d;
}

// Turns the guest's record into a drive index with an open handle, or a negative error that
// callers pass straight on. An already open handle is reused.
int CdromDriver::OpenDrive(uint32_t record) {
    uint8_t r[64];
    Atari2Host_memcpy(r, record, sizeof(r));
    // Bytes 8 and 9 hold the drive letter as a big-endian word: 0x0043, 'C', gives index 2.
    const int drive = (r[8] << 8 | r[9]) - 'A';
    // An unscanned mask has every bit set and lets any letter through, so the configured drive
    // number is tested as well.
    if (drive < 0 || drive >= LETTERS || !(drives_mask & (1u << drive)) || bx_options.nfcdroms[drive] < 0)
        return EINVFN;
    if (!handles[drive]) handles[drive] = drives.open(bx_options.nfcdroms[drive]);
    return handles[drive] ? drive : EINVFN;
}

// As OpenDrive, but a disc must be present too. The status call also makes SDL fill in the track
// list and play position, which the callers then read from the handle.
int CdromDriver::OpenDisc(uint32_t record) {
    const int d = OpenDrive(record);
    if (d < 0) return d;
    return CD_INDRIVE(drives.status(handles[d])) ? d : EINVFN;
}

// Clearing the handle makes a second close do nothing and the next OpenDrive open the drive
// afresh.
void CdromDriver::CloseDrive(int drive) {
    if (handles[drive]) drives.close(handles[drive]);
    handles[drive] = nullptr;
}

int32_t CdromDriver::cd_read(uint32_t, uint32_t, uint32_t, uint32_t) {
    return EINVFN;
}

// An empty tray answers EDRVNR here, while calls that go through OpenDisc answer EINVFN for it.
int32_t CdromDriver::cd_status(uint32_t record) {
    const int d = OpenDrive(record);
    if (d < 0) return d;
    Use use{*this, d};
    return CD_INDRIVE(drives.status(handles[d])) ? DISC_PRESENT : EDRVNR;
}

int32_t CdromDriver::cd_ioctl(uint32_t record, uint16_t command, uint32_t argument) {
    const int d = OpenDrive(record);
    if (d < 0) return d;
    Use use{*this, d};
    SDL_CD *cd = handles[d];
    // Asked before any command, because SDL refreshes numtracks, the track entries and the current
    // position in this call.
    const CDstatus status = drives.status(cd);
    switch (command) {
    case 0x4301:
        return drives.pause(cd);
    case 0x4302:
        return drives.resume(cd);
    case 0x4303: {
        uint8_t msf[6];
        Atari2Host_memcpy(msf, argument, sizeof(msf));
        // Two positions, start and end, each as minute, second and frame; SDL wants a length, so
        // 0:2:0 to 0:4:0 plays 150 frames from frame 150.
        const int start = frames_of(msf[0], msf[1], msf[2]);
        return drives.play(cd, start, frames_of(msf[3], msf[4], msf[5]) - start);
    }
    case 0x4304: {
        uint8_t t[3];
        Atari2Host_memcpy(t, argument, sizeof(t));
        const int first = t[0], end = t[2];
        // Only entries of the track list are read.
        if (first >= cd->numtracks || end > cd->numtracks) return -1;
        int length = 0;
        // The end entry is not included: first 1 and end 3 add up entries 1 and 2. An end at or
        // below first leaves the length 0.
        for (int i = first; i < end; i++)
            length += cd->track[i].length;
        return drives.play(cd, cd->track[first].offset, length);
    }
    case 0x4305: {
        if (!CD_INDRIVE(status)) return -1;
        // Ids of the first and last track; with no tracks counted, both come from entry 0.
        const uint8_t header[2] = {cd->track[0].id, cd->track[cd->numtracks > 0 ? cd->numtracks - 1 : 0].id};
        Host2Atari_memcpy(argument, header, sizeof(header));
        return 0;
    }
    case 0x4306: {
        uint8_t e[10];
        Atari2Host_memcpy(e, argument, 2);
        memset(e + 2, 0, 8);
        int32_t result = -1;
        // The bound includes entry numtracks, SDL's lead-out, so the guest can ask for it by its
        // id. Without a disc the loop never starts and the result stays -1.
        for (int i = 0; CD_INDRIVE(status) && i <= cd->numtracks; i++) {
            if (cd->track[i].id != e[0]) continue;
            e[2] = cd->track[i].type & 0x0F;
            const int offset = (int)cd->track[i].offset;
            if (e[1] == 1) {
                do_put_mem_long(e + 6, (uint32_t)offset);
            } else {
                const Msf t(offset);
                e[7] = t.m, e[8] = t.s, e[9] = t.f;
            }
            result = 0;
            break;
        }
        // Written back even when no entry matched, in which case the guest gets eight zero bytes
        // along with -1. The two request bytes are left alone.
        Host2Atari_memcpy(argument + 2, e + 2, 8);
        return result;
    }
    case 0x4307:
        return drives.stop(cd);
    case 0x4309:
        return drives.eject(cd);
    case 0x430B: {
        uint8_t q[14] = {};
        // Only the first byte is input: the position format that put_position uses below.
        Atari2Host_memcpy(q, argument, 1);
        q[5] = 1;
        int32_t result = 0;
        switch (status) {
        case CD_TRAYEMPTY:
            q[1] = 0x15, result = -1;
            break;
        case CD_STOPPED:
            q[1] = 0x13;
            break;
        case CD_PLAYING:
            q[1] = 0x11;
            break;
        case CD_PAUSED:
            q[1] = 0x12;
            break;
        default:
            q[1] = 0x14, result = -1;
            break;
        }
        // The track entry and position are read only in the stopped, playing and paused states;
        // otherwise those bytes stay zero.
        if (result == 0) {
            const SDL_CDtrack &t = cd->track[cd->cur_track];
            q[4] = t.id;
            q[3] = t.type & 0x0F;
            // First the position on the disc, track start plus frames played, then the position
            // within the track.
            put_position(q + 6, q[0], (int)t.offset + cd->cur_frame);
            put_position(q + 10, q[0], cd->cur_frame);
        }
        Host2Atari_memcpy(argument + 1, q + 1, 13);
        return result;
    }
    default:
        return EINVFN;
    }
}

int32_t CdromDriver::cd_startaudio(uint32_t record, uint32_t tracks) {
    const int d = OpenDisc(record);
    if (d < 0) return d;
    Use use{*this, d};
    uint8_t list[2]; // count, first track
    Atari2Host_memcpy(list, tracks, sizeof(list));
    return drives.playTracks(handles[d], list[1], 0, list[0], 0);
}

// The status result is not looked at, so stop is sent with or without a disc and its result is the
// answer.
int32_t CdromDriver::cd_stopaudio(uint32_t record) {
    const int d = OpenDrive(record);
    if (d < 0) return d;
    Use use{*this, d};
    drives.status(handles[d]);
    return drives.stop(handles[d]);
}

// Start and end are packed values in the parameters themselves, not guest addresses; the length is
// their difference in frames.
int32_t CdromDriver::cd_setsongtime(uint32_t record, uint32_t start, uint32_t end) {
    const int d = OpenDisc(record);
    if (d < 0) return d;
    Use use{*this, d};
    return drives.play(handles[d], frames_of(start), frames_of(end) - frames_of(start));
}

int32_t CdromDriver::cd_gettoc(uint32_t record, uint32_t buffer) {
    const int d = OpenDisc(record);
    if (d < 0) return d;
    Use use{*this, d};
    const SDL_CD *cd = handles[d];
    // Each entry, the lead-out last, then four zero bytes.
    std::vector<uint8_t> toc(4 * (cd->numtracks + 1) + 4, 0);
    for (int i = 0; i <= cd->numtracks; i++) {
        put_bcd(&toc[4 * i], (int)cd->track[i].offset);
        // Must follow put_bcd, which zeroes this byte. SDL's lead-out id 0xAA is given to the
        // guest as 0xA2. A disc of 12 tracks makes 13 entries and 56 bytes in all.
        toc[4 * i] = cd->track[i].id == 0xAA ? 0xA2 : cd->track[i].id;
    }
    Host2Atari_memcpy(buffer, toc.data(), toc.size());
    return 0;
}

int32_t CdromDriver::cd_discinfo(uint32_t record, uint32_t buffer) {
    const int d = OpenDisc(record);
    if (d < 0) return d;
    Use use{*this, d};
    const SDL_CD *cd = handles[d];
    const SDL_CDtrack &current = cd->track[cd->cur_track];
    // All 512 bytes are copied out, so the guest's buffer must have room for them; fields not set
    // below read as zero.
    uint8_t info[512] = {};
    info[0] = cd->track[0].type != 0;
    info[1] = cd->track[0].id;
    info[2] = cd->track[cd->numtracks > 0 ? cd->numtracks - 1 : 0].id;
    info[3] = current.id;
    put_bcd(info + 4, cd->cur_frame);
    put_bcd(info + 8, (int)current.offset + cd->cur_frame);
    // The entry after the last track is the lead-out, so its offset is where the disc's recorded
    // tracks end.
    put_bcd(info + 12, (int)cd->track[cd->numtracks].offset);
    info[16] = 1;
    Host2Atari_memcpy(buffer, info, sizeof(info));
    return 0;
}
