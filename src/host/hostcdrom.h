// The host's CD drive on Linux: the first drive that holds a disc, and that disc's table of contents,
// through the kernel's CD-ROM ioctls. The drive's cooked 2,048-byte blocks are read from its device file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HostCdTrack {
    uint8_t number;
    uint8_t control_adr; // ADR in bits 4-7, control in bits 0-3 (bit 2: data track)
    uint8_t minute, second, frame;
};

struct HostCdToc {
    uint8_t first_track = 0, last_track = 0;
    HostCdTrack leadout{};
    std::vector<HostCdTrack> tracks; // first_track to last_track, in order
};

// The device path of the first of /dev/cdrom, /dev/sr0, /dev/sr1, ... whose drive reports a disc;
// empty when there is none.
std::string hostcd_find_disc();
// The table of contents of the disc in the drive at `path`, addresses in minutes, seconds and frames.
bool hostcd_read_toc(const char *path, HostCdToc *toc);
