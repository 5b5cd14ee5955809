/*
 * Gives the drive emulation access to raw disk images and CD media through ordinary file
 * descriptors. A disk image passes seeks, reads and writes straight to its descriptor, while a CD
 * is read in whole 2,048-byte blocks. insert_cdrom must succeed before blocks are read, since it
 * opens the descriptor and settles whether the medium is a file or the host's drive. That choice
 * decides where capacity and read_toc look: the file's size, or the table of contents of the
 * device named in CDDevicePath.
 */
#include "hardware/diskimage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/ndebug.h"
#include "cpu/memory.h"
#include "host/hostcdrom.h"
#include "host/hostfilesys.h"

// Never creates the file: a missing image is an error the caller reports. Only an image file or a disk
// device is taken, and the open never waits (a FIFO would hold the machine at every reset).
int default_image_t::open(const char *path, bool read_only) {
    // Reopening first closes the old descriptor, which would otherwise leak when the assignment
    // below replaces it.
    close();
    fd =
        open_file_of_kind(path, read_only ? O_RDONLY : O_RDWR, KIND_REGULAR | KIND_BLOCK_DEVICE, &open_error);
    return fd;
}

void default_image_t::close() {
    if (fd >= 0) ::close(fd);
    // The -1 makes a second close harmless, as when the destructor follows an explicit close.
    fd = -1;
}

int64_t default_image_t::lseek(int64_t offset, int whence) {
    return ::lseek(fd, (off_t)offset, whence);
}

ssize_t default_image_t::read(void *buf, size_t count) {
    return ::read(fd, buf, count);
}

ssize_t default_image_t::write(const void *buf, size_t count) {
    return ::write(fd, buf, count);
}

default_image_t::~default_image_t() {
    close();
}

char CDDevicePath[1024];

namespace {

// (M x 60 + S) x 75 + F frames, less the 150 of the lead-in.
int32_t msf_to_block(const HostCdTrack &t) {
    // A track at 0:02:00 is 2 x 75 = 150 frames, so it starts at block 0. The result is signed
    // because an address inside the lead-in comes out negative.
    return ((int32_t)t.minute * 60 + t.second) * 75 + t.frame - 150;
}

// Writes four bytes in either form. With msf set, block 16 becomes 166 frames and is stored as 0,
// 0, 2, 16.
void put_address(uint8_t *p, uint32_t block, bool msf) {
    if (msf) {
        const uint32_t frames = block + 150;
        p[0] = 0;
        p[1] = frames / 4500;
        p[2] = (frames / 75) % 60;
        p[3] = frames % 75;
    } else
        do_put_mem_long(p, block);
}

} // namespace

cdrom_interface::cdrom_interface(const char *dev) {
    // The object owns this copy and frees it in the destructor. A null path means no medium until
    // insert_cdrom is given one.
    path = dev ? strdup(dev) : nullptr;
}

cdrom_interface::~cdrom_interface() {
    eject_cdrom();
    free(path);
}

bool cdrom_interface::insert_cdrom(const char *dev) {
    if (dev) {
        free(path);
        path = strdup(dev);
    }
    if (!path) return false;
    // The old medium goes before the new one is looked for, so a failed insert leaves fd at -1
    // rather than on the previous disc.
    eject_cdrom();
    const char *open_path = path;
    if (strcmp(path, "drive") == 0) {
        const std::string found = hostcd_find_disc();
        if (found.empty()) {
            fprintf(stderr, "No ejectable CD media found.\n kernResult = %d\n", 0);
            CDDevicePath[0] = 0;
            return false;
        }
        safe_strncpy(CDDevicePath, found.c_str(), sizeof CDDevicePath);
        open_path = CDDevicePath;
    }
    // An image file or the drive's device; the open never waits (a drive without a disc opens only so,
    // and a FIFO would hold the machine).
    const char *why = nullptr;
    fd = open_file_of_kind(open_path, O_RDONLY, KIND_REGULAR | KIND_BLOCK_DEVICE, &why);
    if (fd < 0) {
        ndebug::pdbprintf("open cd failed for %s: %s", open_path, why);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        ndebug::pdbprintf("fstat cdrom file returned error: %s", strerror(errno));
    else
        using_file = S_ISREG(st.st_mode);
    // A drive may open without a disc, so one trial read decides. Only a read error fails; a file
    // shorter than a block is accepted.
    uint8_t probe[BLOCK];
    if (::read(fd, probe, BLOCK) < 0) {
        ndebug::pdbprintf("open cd failed for %s: %s", open_path, strerror(errno));
        ::close(fd);
        fd = -1;
        return false;
    }
    return true;
}

void cdrom_interface::eject_cdrom() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

uint32_t cdrom_interface::capacity() {
    if (using_file) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            ndebug::dbprintf("fstat on cdrom image returned err: %s", strerror(errno));
            return 0;
        }
        if (st.st_size % BLOCK) ndebug::dbprintf("expected cdrom image to be a multiple of 2048 bytes");
        // A partial last block is not counted: 4,097 bytes make 2 blocks. Sizes beyond 32 bits are
        // capped instead of wrapping.
        return (uint32_t)std::min<uint64_t>(st.st_size / BLOCK, UINT32_MAX);
    }
    HostCdToc *toc = ReadTOC();
    if (!toc) {
        ndebug::dbprintf("capacity: Failed to read toc");
        return 0;
    }
    const uint32_t blocks = toc_capacity(*toc);
    delete toc;
    return blocks;
}

// With audio tracks before the data track (CD-Extra) no track entry ends the data; the lead-out does.
uint32_t cdrom_interface::toc_capacity(const HostCdToc &toc) {
    // Walks backwards, so the first match is the last data track. The mask tests the high nibble
    // and the data bit and ignores the other control bits.
    for (auto t = toc.tracks.rbegin(); t != toc.tracks.rend(); ++t)
        if ((t->control_adr & 0xF4) == 0x14) {
            // With the track at 0:02:00 and the lead-out at 0:12:00 this is 750 - 0 = 750 blocks.
            // A lead-out at or before the start yields 0.
            const int32_t start = msf_to_block(*t), end = msf_to_block(toc.leadout);
            return end > start ? (uint32_t)(end - start) : 0;
        }
    return 0;
}

HostCdToc *cdrom_interface::ReadTOC() {
    // On success the caller owns the table and must delete it.
    HostCdToc *toc = new HostCdToc;
    if (!hostcd_read_toc(CDDevicePath, toc)) {
        delete toc;
        return nullptr;
    }
    return toc;
}

bool cdrom_interface::read_block(uint8_t *buf, uint32_t lba) {
    // The cast comes before the product, which would overflow 32 bits from block 2,097,152 on.
    if (::lseek(fd, (off_t)lba * BLOCK, SEEK_SET) < 0) {
        ndebug::dbprintf("cdrom: read_block: lseek returned error.");
        return false;
    }
    const ssize_t n = ::read(fd, buf, BLOCK);
    if (n != (ssize_t)BLOCK) {
        ndebug::dbprintf("cdrom: read_block: read returned %d", (int)n);
        return false;
    }
    return true;
}

bool cdrom_interface::read_toc(uint8_t *buf, int *length, bool msf, int start_track, int format) {
    if (fd < 0) {
        ndebug::dbprintf("cdrom: read_toc: file not open.");
        return false;
    }
    // Descriptors start after the four header bytes, whose length field can only be filled in at
    // the end. Each descriptor takes eight bytes.
    int len = 4;
    if (using_file) {
        if (format == 1) {
            static const uint8_t session[12] = {0x00, 0x0A, 0x01, 0x01};
            memcpy(buf, session, sizeof session);
            *length = 12;
            return true;
        }
        if (format != 0) {
            ndebug::dbprintf("cdrom: read_toc: unknown format");
            return false;
        }
        // An image has the single track 1. Starting at 0 or 1 lists it, and 0xAA asks for the
        // lead-out alone.
        if (start_track > 1 && start_track != 0xAA) return false;
        buf[2] = 1;
        buf[3] = 1;
        if (start_track <= 1) {
            buf[len++] = 0x00;
            buf[len++] = 0x14;
            buf[len++] = 0x01;
            buf[len++] = 0x00;
            put_address(buf + len, 0, msf);
            len += 4;
        }
    } else {
        HostCdToc *toc = ReadTOC();
        if (!toc) return false;
        buf[2] = toc->first_track;
        buf[3] = toc->last_track;
        if (start_track > toc->last_track && start_track != 0xAA) {
            delete toc;
            return false;
        }
        for (const HostCdTrack &t : toc->tracks) {
            // A start of 0xAA skips every ordinary track, which leaves just the lead-out entry
            // added below.
            if (t.number < std::max<int>(toc->first_track, start_track)) continue;
            buf[len++] = 0x00;
            buf[len++] = t.control_adr;
            buf[len++] = t.number;
            buf[len++] = 0x00;
            if (msf) {
                buf[len] = 0, buf[len + 1] = t.minute, buf[len + 2] = t.second, buf[len + 3] = t.frame;
            } else
                put_address(buf + len, (uint32_t)msf_to_block(t), false);
            len += 4;
        }
        delete toc;
    }
    buf[len++] = 0x00;
    buf[len++] = 0x16;
    buf[len++] = 0xAA;
    buf[len++] = 0x00;
    put_address(buf + len, capacity(), msf);
    len += 4;
    // The length does not count its own two bytes: an image with its track and lead-out fills 4 +
    // 8 + 8 = 20 bytes and reports 18.
    buf[0] = (len - 2) >> 8;
    buf[1] = (len - 2) & 0xFF;
    *length = len;
    return true;
}
