#include "host/hostcdrom.h"

#include <climits>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Opened without blocking, as a drive without a disc cannot be opened otherwise.
int open_drive(const char *path) {
    return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

std::string hostcd_find_disc() {
    std::vector<std::string> candidates{"/dev/cdrom"};
    for (int i = 0; i < 16; i++)
        candidates.push_back("/dev/sr" + std::to_string(i));
    for (const std::string &path : candidates) {
        const int fd = open_drive(path.c_str());
        if (fd < 0) continue;
        const int status = ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
        close(fd);
        if (status == CDS_DISC_OK) return path;
    }
    return "";
}

bool hostcd_read_toc(const char *path, HostCdToc *toc) {
    const int fd = open_drive(path);
    if (fd < 0) return false;
    cdrom_tochdr header{};
    // A disc has tracks 1 to 99 at most; a header beyond that is not taken, so that the reply built from
    // the entries stays inside the drive's buffer.
    bool ok = ioctl(fd, CDROMREADTOCHDR, &header) == 0 && header.cdth_trk0 <= header.cdth_trk1 &&
              header.cdth_trk1 <= 99;
    if (ok) {
        toc->first_track = header.cdth_trk0;
        toc->last_track = header.cdth_trk1;
        toc->tracks.clear();
        for (int t = header.cdth_trk0; ok && t <= header.cdth_trk1 + 1; t++) {
            cdrom_tocentry entry{};
            entry.cdte_track = t > header.cdth_trk1 ? CDROM_LEADOUT : t;
            entry.cdte_format = CDROM_MSF;
            ok = ioctl(fd, CDROMREADTOCENTRY, &entry) == 0;
            const HostCdTrack track{entry.cdte_track, (uint8_t)(entry.cdte_adr << 4 | entry.cdte_ctrl),
                                    entry.cdte_addr.msf.minute, entry.cdte_addr.msf.second,
                                    entry.cdte_addr.msf.frame};
            if (t > header.cdth_trk1)
                toc->leadout = track;
            else
                toc->tracks.push_back(track);
        }
    }
    close(fd);
    return ok;
}
