// The native feature that gives a guest CD-ROM driver the host's CD drives for audio ("CDROM"): status,
// playback by time or by track, pause, resume, stop, eject, the table of contents and the position.
// Guest letters are bound to host drives by [CDROMS]; data is not read.
#pragma once

#include <SDL_cdrom.h>
#include <cstdint>

#include "natfeat/nf_base.h"

// The host CD drives as the feature uses them: SDL's CD API, or a drive of the tests' own. The record
// of an open drive holds the track list and position that the last status call refreshed.
class CdromHost {
  public:
    virtual ~CdromHost() {}
    virtual SDL_CD *open(int drive) = 0; // null when the drive cannot be opened
    virtual void close(SDL_CD *cd) = 0;
    virtual CDstatus status(SDL_CD *cd) = 0;
    virtual int play(SDL_CD *cd, int start, int length) = 0;
    virtual int playTracks(SDL_CD *cd, int track, int frame, int ntracks, int nframes) = 0;
    virtual int pause(SDL_CD *cd) = 0;
    virtual int resume(SDL_CD *cd) = 0;
    virtual int stop(SDL_CD *cd) = 0;
    virtual int eject(SDL_CD *cd) = 0;
};

// SDL's own CD drives.
CdromHost &sdl_cdrom_host();

class CdromDriver : public NF_Base {
  public:
    static constexpr int LETTERS = 26;

    explicit CdromDriver(CdromHost &drives = sdl_cdrom_host());
    ~CdromDriver() override;
    const char *name() override { return "CDROM"; }
    bool isSuperOnly() override { return true; }
    int32_t dispatch(uint32_t fncode) override;

  protected:
    virtual void ScanDrives();
    // The drive of the guest record's letter, opened; -32 when it cannot be used.
    virtual int OpenDrive(uint32_t record);
    virtual void CloseDrive(int drive);
    virtual int32_t cd_read(uint32_t record, uint32_t buffer, uint32_t first, uint32_t count);
    virtual int32_t cd_status(uint32_t record);
    virtual int32_t cd_ioctl(uint32_t record, uint16_t command, uint32_t argument);
    virtual int32_t cd_startaudio(uint32_t record, uint32_t tracks);
    virtual int32_t cd_stopaudio(uint32_t record);
    virtual int32_t cd_setsongtime(uint32_t record, uint32_t start, uint32_t end);
    virtual int32_t cd_gettoc(uint32_t record, uint32_t buffer);
    virtual int32_t cd_discinfo(uint32_t record, uint32_t buffer);

  private:
    struct Use;
    // OpenDrive, then the status: -32 without a disc (or on an error), the drive left open.
    int OpenDisc(uint32_t record);

    CdromHost &drives;
    SDL_CD *handles[LETTERS] = {};
    uint32_t drives_mask = 0xFFFFFFFF; // not scanned yet: every letter passes
};
