/*
 * Answers the guest's disk calls: dispatch turns a function number and its parameters into a
 * handler call, and the handlers find their disk by major number through dev2disk. The table of
 * disks is filled from the options at construction and again at reset. A descriptor is opened by
 * the first transfer and then kept in the table until close_disks. A partition image sits behind a
 * root sector made up in memory, so guest record n is block n - 1 of its file.
 */
#include "natfeat/xhdi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "core/cmdline.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "host/hostfilesys.h"
#include "natfeat/guest_memory.h"

// XHDI and GEMDOS answers.
enum : int32_t {
    E_OK = 0,
    EDRVNR = -2,  // drive not ready
    EWRITF = -10, // write fault
    EREADF = -11, // read fault
    EUNDEV = -15, // no such device
    EINVFN = -32, // invalid function
    EACCDN = -36, // access denied
    ESECNF = -8,  // sector not found
};

XHDIDriver::XHDIDriver() {
    for (disk_t &d : disks)
        d.fd = -1;
    init_disks();
}

XHDIDriver::~XHDIDriver() {
    close_disks();
}

void XHDIDriver::reset() {
    // Closing comes first because init_disks overwrites the descriptors with -1, after which open
    // ones could no longer be closed.
    close_disks();
    init_disks();
}

// Every write has reached the file already; the sync makes it durable before the descriptor goes.
void XHDIDriver::close_disks() {
    for (disk_t &d : disks) {
        if (d.fd < 0) continue;
        fsync(d.fd);
        close(d.fd);
        d.fd = -1;
    }
}

void XHDIDriver::init_disks() {
    for (disk_t &d : disks) {
        std::memset(&d, 0, sizeof(d));
        // Zero is a valid descriptor number, so a cleared slot needs -1 or close_disks would close
        // descriptor 0.
        d.fd = -1;
    }
    for (int n = 0; n < PARTITIONS; n++) {
        const bx_partition_options_t &o = bx_options.disks[n];
        disk_t &d = disks[8 + n];
        safe_strncpy(d.path, o.path, sizeof(d.path));
        snprintf(d.name, sizeof(d.name), "PARTITION%d", n);
        d.present = o.present;
        d.readonly = o.readonly;
        d.byteswap = o.byteswap;
        d.sim_root = true;
        // Needs path, present and sim_root set already: the first two decide whether there is a
        // size, the last adds the root block.
        setDiskSizeInBlocks(d);
        std::memcpy(d.partID, o.part_id, sizeof(d.partID));
    }
    for (int n = 0; n < IDE_DEVICES; n++) {
        const bx_ide_options_t &o = bx_options.ide[n];
        disk_t &d = disks[16 + n];
        safe_strncpy(d.path, o.path, sizeof(d.path));
        safe_strncpy(d.name, o.model_name, sizeof(d.name));
        // A CD-ROM counts as absent here, so dev2disk answers nullptr and the guest gets EUNDEV.
        d.present = o.present && !o.iscdrom;
        d.readonly = o.readonly;
        d.byteswap = o.byteswap;
        d.sim_root = false;
        setDiskSizeInBlocks(d);
    }
}

bool XHDIDriver::setDiskSizeInBlocks(disk_t &disk) {
    // Cleared first, so a failure leaves size 0 and later transfers of one or more records end in
    // ESECNF.
    disk.size_blks = 0;
    struct stat st;
    if (!disk.present || stat(disk.path, &st) != 0) return false;
    uint64_t bytes;
    // stat gives no usable length for a block device; seeking to its end does.
    if (S_ISBLK(st.st_mode)) {
        const int fd = open(disk.path, O_RDONLY);
        if (fd < 0) {
            ndebug::pdbprintf("open(%s) failed", disk.path);
            return false;
        }
        const off_t end = lseek(fd, 0, SEEK_END);
        close(fd);
        bytes = end < 0 ? 0 : (uint64_t)end;
    } else {
        bytes = (uint64_t)st.st_size;
    }
    // An incomplete last block is dropped. A partition image of 1,048,576 bytes gives 2048 + 1 =
    // 2049 blocks, an IDE image of that size 2048.
    const uint64_t blocks = bytes / BLOCK + (disk.sim_root ? 1 : 0);
    disk.size_blks = blocks > UINT32_MAX ? UINT32_MAX : (uint32_t)blocks;
    return true;
}

disk_t *XHDIDriver::dev2disk(uint16_t major, uint16_t minor) {
    if (minor != 0 || major < 8 || major >= DISKS) return nullptr;
    disk_t *d = &disks[major];
    return d->present ? d : nullptr;
}

// Stores the value high byte first, whatever the byte order of the host.
static void put_be32(uint8_t *p, uint32_t v) {
    p[0] = v >> 24, p[1] = v >> 16, p[2] = v >> 8, p[3] = v;
}

// Builds the sector in guest byte order. With size_blks 2049 it holds the disk size 2049 and one
// entry that starts at record 1 and is 2048 blocks long.
void XHDIDriver::make_root_sector(const disk_t &disk, uint8_t s[512]) {
    std::memset(s, 0, 512);
    put_be32(s + 0x1C2, disk.size_blks);
    s[0x1C6] = 0x01;
    // An ID of '$' and two hex digits becomes a zero byte, 'D' and the number: "$83" gives 00 44
    // 83. Other IDs are copied as three characters.
    if (disk.partID[0] == '$') {
        const char digits[3] = {disk.partID[1], disk.partID[2], 0};
        s[0x1C7] = 0x00;
        s[0x1C8] = 'D';
        s[0x1C9] = (uint8_t)strtoul(digits, nullptr, 16);
    } else {
        std::memcpy(s + 0x1C7, disk.partID, 3);
    }
    put_be32(s + 0x1CA, 1);
    put_be32(s + 0x1CE, disk.size_blks - 1);
}

static void swap_words(uint8_t *p, size_t n) {
    for (size_t i = 0; i + 1 < n; i += 2)
        std::swap(p[i], p[i + 1]);
}

int32_t XHDIDriver::XHInqTarget2(uint16_t major, uint16_t minor, uint32_t blocksize, uint32_t deviceflags,
                                 uint32_t product_name, uint16_t stringlen) {
    const disk_t *disk = dev2disk(major, minor);
    if (!disk) return EUNDEV;
    if (blocksize) mmu_put_long(blocksize, BLOCK);
    if (deviceflags) mmu_put_long(deviceflags, 0);
    if (product_name && stringlen) Host2AtariSafeStrncpy(product_name, disk->name, stringlen);
    return E_OK;
}

int32_t XHDIDriver::XHGetCapacity(uint16_t major, uint16_t minor, uint32_t blocks, uint32_t blocksize) {
    disk_t *disk = dev2disk(major, minor);
    if (!disk) return EUNDEV;
    // The size is taken again on each call and kept in the slot, so the range check in XHReadWrite
    // follows an image that has grown or shrunk.
    if (!setDiskSizeInBlocks(*disk)) return EDRVNR;
    if (blocks) WriteAtariInt32(blocks, disk->size_blks);
    if (blocksize) WriteAtariInt32(blocksize, BLOCK);
    return E_OK;
}

int32_t XHDIDriver::XHReadWrite(uint16_t major, uint16_t minor, uint16_t rwflag, uint32_t recno,
                                uint16_t count, uint32_t buf) {
    disk_t *disk = dev2disk(major, minor);
    if (!disk) return EUNDEV;
    const bool writing = rwflag & 1;
    if (writing && disk->readonly) return EACCDN;
    if (disk->fd < 0) {
        // Only an image file or a disk device, and never an open that waits (a FIFO would hold the machine).
        disk->fd = open_file_of_kind(disk->path, disk->readonly ? O_RDONLY : O_RDWR,
                                     KIND_REGULAR | KIND_BLOCK_DEVICE);
        if (disk->fd < 0) return EDRVNR;
    }
    // The whole request lies on the disk, or nothing is moved.
    if (count && (uint64_t)recno + count > disk->size_blks) return ESECNF;

    uint64_t block = recno;
    if (disk->sim_root) {
        // Record 0 has no block in the file. A read of records 0 to 2 gets the root sector, then
        // file blocks 0 and 1 at buf + 512. A write leaves record 0 out: alone it is refused, in a
        // longer request the rest goes to the file.
        if (recno == 0 && count) {
            if (!writing) {
                uint8_t root[512];
                make_root_sector(*disk, root);
                Host2Atari_memcpy(buf, root, sizeof(root));
            }
            if (count == 1) return writing ? EACCDN : E_OK;
            count--;
            buf += BLOCK;
        } else {
            // With recno 0 and count 0 this wraps, but the loop below then makes no pass.
            block = recno - 1;
        }
    }

    uint8_t sector[BLOCK];
    for (uint32_t i = 0; i < count; i++, block++) {
        const off_t at = (off_t)(block * BLOCK);
        const uint32_t guest = buf + BLOCK * i;
        if (writing) {
            Atari2Host_memcpy(sector, guest, BLOCK);
            // Swapped in the local buffer, so the guest's own memory keeps its order. The same
            // exchange undoes itself on reading.
            if (!disk->byteswap) swap_words(sector, BLOCK);
            // A short transfer counts as an error too; sectors written before it stay written.
            if (pwrite(disk->fd, sector, BLOCK, at) != (ssize_t)BLOCK) {
                ndebug::dbprintf("nfXHDI: Error writing to device %u.%u (record=%ld)", major, 0u,
                                 (long)block);
                return EWRITF;
            }
        } else {
            if (pread(disk->fd, sector, BLOCK, at) != (ssize_t)BLOCK) {
                ndebug::dbprintf("nfXHDI: error reading device %u.%u (record=%ld)", major, 0u, (long)block);
                return EREADF;
            }
            if (!disk->byteswap) swap_words(sector, BLOCK);
            Host2Atari_memcpy(guest, sector, BLOCK);
        }
    }
    return E_OK;
}

int32_t XHDIDriver::dispatch(uint32_t fncode) {
    switch (fncode) {
    case 0: // XHGetVersion
        return 0x0130;
    case 1: // XHInqTarget
        // This call has no length parameter, so the name is limited to 33 bytes.
        return XHInqTarget2(nf_getparameter(0), nf_getparameter(1), nf_getparameter(2), nf_getparameter(3),
                            nf_getparameter(4), 33);
    case 6: // XHDrvMap
        return 0;
    case 7:  // XHInqDev
    case 8:  // XHInqDriver
    case 12: // XHInqDev2
        for (int i = 0, n = fncode == 7 ? 5 : fncode == 8 ? 6 : 7; i < n; i++)
            nf_getparameter(i);
        return EINVFN;
    case 10: // XHReadWrite
        return XHReadWrite(nf_getparameter(0), nf_getparameter(1), nf_getparameter(2), nf_getparameter(3),
                           nf_getparameter(4), nf_getparameter(5));
    case 11: // XHInqTarget2
        return XHInqTarget2(nf_getparameter(0), nf_getparameter(1), nf_getparameter(2), nf_getparameter(3),
                            nf_getparameter(4), nf_getparameter(5));
    case 14: // XHGetCapacity
        return XHGetCapacity(nf_getparameter(0), nf_getparameter(1), nf_getparameter(2), nf_getparameter(3));
    default:
        return EINVFN;
    }
}
