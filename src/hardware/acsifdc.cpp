/*
 * Turns guest accesses to the DMA chip's registers into file I/O on one image. The guest first
 * writes the DMA mode, which decides whether offsets 4-5 reach the sector count, the NCR5380 or
 * one of four floppy registers; a write to the floppy command register runs the command at once. A
 * read or write command combines the head position, the sector register and the side bit from the
 * YAMAHA chip into a file offset and moves sectors directly between the image and guest memory.
 * Commands end by pulling the shared interrupt line low, except 0xD0, and a status read or an
 * NCR5380 access releases it.
 */
#include "hardware/acsifdc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ndebug.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "hardware/mfp.h"
#include "hardware/ncr5380.h"
#include "hardware/yamaha.h"
#include "host/hostfilesys.h"

int panic_floppy_error;
// STEP's direction, set by STEP-IN and STEP-OUT.
static bool step_outwards;

// DMA transfers reach ST-RAM only.
static constexpr uint64_t DMA_LIMIT = 0xDFFFFF;
// The interrupt line the DMA chip shares with the IDE interface, active low.
static constexpr int FDC_GPIP = 0x20;

// Every register cleared, no floppy, then the configured image opened as a RESET does it.
ACSIFDC::ACSIFDC(uint32_t base, uint32_t size) : BASE_IO(base, size), floppy_fd(-1) {
    // floppy_fd must already be -1 here, because reset reaches close_image, which closes any
    // descriptor of 0 or more.
    reset();
}

ACSIFDC::~ACSIFDC() {
    close_image();
}

void ACSIFDC::reset() {
    dma_addr = 0;
    disk_changed = 0;
    current_track = sides = tracks = secpertrack = bytespersector = 0;
    dma_mode = dma_scr = acsi_data = 0;
    dma_status = 0;
    fdc_command = fdc_track = fdc_sector = fdc_data = fdc_status = 0;
    // Comes last: it fills in the geometry and sets disk_changed, which the clearing above would
    // wipe out.
    insert_floppy();
}

void ACSIFDC::close_image() {
    if (floppy_fd >= 0) close(floppy_fd);
    floppy_fd = -1;
}

bool ACSIFDC::insert_floppy() {
    return open_floppy(true);
}

// Only an image file or a disk device is taken, and the open never waits (a FIFO would hold the machine).
// The reopen of a single-sector read passes announce false: what the insertion said about the boot sector
// is not said again at every read.
bool ACSIFDC::open_floppy(bool announce) {
    // The old image goes first, so an empty path or a failed open leaves the drive empty.
    close_image();
    const char *path = bx_options.floppy.path;
    if (!*path) return false;
    const unsigned kinds = KIND_REGULAR | KIND_BLOCK_DEVICE;
    const char *why = nullptr;
    floppy_fd = open_file_of_kind(path, O_RDWR | O_SYNC, kinds, &why);
    // An image that can only be read is still accepted. A guest write to it then fails in pwrite,
    // and transfer reports that as a failed command.
    if (floppy_fd < 0) floppy_fd = open_file_of_kind(path, O_RDONLY, kinds, &why);
    if (floppy_fd < 0) {
        ndebug::pdbprintf("FDC A: can not open the floppy image '%s': %s", path, why);
        return false;
    }
    set_floppy_geometry(announce);
    disk_changed = 1;
    panic_floppy_error = 0;
    return true;
}

void ACSIFDC::remove_floppy() {
    close_image();
}

// A raw image holds sectors of 512 bytes whatever its boot sector says: a larger size would carry each
// transfer past the guest's buffer.
bool ACSIFDC::geometry_from_boot_sector(const uint8_t *boot, size_t got, uint64_t file_size,
                                        FloppyGeometry &g) {
    // The words are little-endian, and the zero tests guard the divisions. The counts must also
    // agree exactly: a total of 1440 with 9 sectors per track and 2 sides gives 80 tracks, and 80
    // * 2 * 9 is 1440 again. A total of 1441 also gives 80 tracks but fails the product test and
    // drops to the guess by size.
    if (got >= 512) {
        const int bps = boot[11] | boot[12] << 8;
        const int total = boot[19] | boot[20] << 8;
        const int spt = boot[24];
        const int sides = boot[26];
        if (bps && total && spt && sides) {
            const int tracks = total / spt / sides;
            if (tracks * sides * spt == total) {
                g = {sides, tracks, spt, SECTOR};
                return true;
            }
        }
    }
    // The guess assumes 2 sides of 80 tracks, where one sector per track takes 81920 bytes: a file
    // of 737280 bytes gives 9 sectors per track, one of 1474560 gives 18. A size of 0 or one that
    // does not divide evenly gets 18.
    const uint64_t quotient = file_size / (SECTOR * 2 * 80);
    const int spt = quotient && file_size % (SECTOR * 2 * 80) == 0 ? (int)quotient : 18;
    g = {2, 80, spt, SECTOR};
    return got >= 512;
}

void ACSIFDC::set_floppy_geometry(bool announce) {
    uint8_t boot[512];
    ssize_t got = pread(floppy_fd, boot, sizeof(boot), 0);
    // A failed read counts as no bytes. The boot array is then uninitialised, so its fields may be
    // looked at only after all 512 bytes have arrived.
    if (got < 0) got = 0;
    struct stat st;
    const uint64_t file_size = fstat(floppy_fd, &st) == 0 ? (uint64_t)st.st_size : 0;
    FloppyGeometry g;
    const bool read = geometry_from_boot_sector(boot, (size_t)got, file_size, g);
    if (announce && !read) ndebug::pdbprintf("FDC A: error reading boot sector");
    // 0 is no claim at all (an image without a boot sector).
    const int claimed = read ? boot[11] | boot[12] << 8 : SECTOR;
    if (announce && claimed != SECTOR && claimed != 0)
        ndebug::pdbprintf("FDC A: the boot sector gives %d bytes per sector; the image is read in sectors of "
                          "%d bytes.",
                          claimed, SECTOR);
    sides = g.sides;
    tracks = g.tracks;
    secpertrack = g.secpertrack;
    bytespersector = g.bytespersector;
}

// The idle level is high, so the bit is set here and cleared in raise_interrupt. Both do nothing
// while there is no MFP.
void ACSIFDC::release_interrupt() {
    if (MFP *m = getMFP()) m->setGPIPbit(FDC_GPIP, FDC_GPIP);
}

void ACSIFDC::raise_interrupt() {
    if (MFP *m = getMFP()) m->setGPIPbit(FDC_GPIP, 0);
}

uint8_t ACSIFDC::handleRead(uint32_t address) {
    switch (address - base) {
    case 4:
        // The register is still read for its side effects, such as releasing the interrupt and
        // using up the disk change flag; the high half itself is always 0.
        read_selected();
        return 0;
    case 5:
        return read_selected() & 0xFF;
    case 6:
        return dma_status >> 8;
    case 7:
        return dma_status & 0xFF;
    case 9:
        return (dma_addr >> 16) & 0xFF;
    case 11:
        return (dma_addr >> 8) & 0xFF;
    case 13:
        return dma_addr & 0xFF;
    default:
        return 0;
    }
}

uint16_t ACSIFDC::handleReadW(uint32_t address) {
    switch (address - base) {
    // Handled as one access: as two byte reads, at offsets 4 and 5, the side effects of
    // read_selected would happen twice.
    case 4:
        return read_selected();
    case 6:
        return dma_status;
    default:
        return BASE_IO::handleReadW(address);
    }
}

void ACSIFDC::handleWrite(uint32_t address, uint8_t value) {
    switch (address - base) {
    case 4:
        write_selected(value << 8);
        break;
    case 5:
        write_selected(value);
        break;
    case 6:
        dma_mode = value << 8;
        break;
    case 7:
        dma_mode = value;
        break;
    case 9:
        // Each of the three byte registers replaces just its own part of the address, so they can
        // be written in any order.
        dma_addr = (dma_addr & 0xFFFF) | value << 16;
        break;
    case 11:
        dma_addr = (dma_addr & 0xFF00FF) | value << 8;
        break;
    case 13:
        dma_addr = (dma_addr & 0xFFFF00) | value;
        break;
    default:
        break;
    }
}

void ACSIFDC::handleWriteW(uint32_t address, uint16_t value) {
    switch (address - base) {
    case 4:
        write_selected(value);
        break;
    case 6:
        dma_mode = value;
        break;
    default:
        BASE_IO::handleWriteW(address, value);
        break;
    }
}

// Every register reads as one byte (bits 8-15 are always 0).
uint16_t ACSIFDC::read_selected() {
    // Bit 4 wins over bit 3, and with both clear bits 1-2 pick the floppy register: mode 0x84
    // gives (0x84 >> 1) & 3 = 2, the sector register. write_selected decodes the mode in the same
    // way, and the two must stay in step.
    if (dma_mode & 0x10) return dma_scr & 0xFF;
    if (dma_mode & 0x08) {
        acsi_data = ncr5380.read(dma_mode & 7);
        release_interrupt();
        return acsi_data & 0xFF;
    }
    switch ((dma_mode >> 1) & 3) {
    case 0: {
        release_interrupt();
        int status = fdc_status;
        if (disk_changed) {
            disk_changed = 0;
            // The change bit goes into the returned value alone; fdc_status is left as the command
            // set it.
            status |= 0x40;
        }
        return status & 0xFF;
    }
    case 1:
        return fdc_track & 0xFF;
    case 2:
        return fdc_sector & 0xFF;
    default:
        return fdc_data & 0xFF;
    }
}

void ACSIFDC::write_selected(uint16_t value) {
    if (dma_mode & 0x10) {
        dma_scr = value;
        return;
    }
    if (dma_mode & 0x08) {
        // Released before the write, because a release afterwards would cancel an interrupt raised
        // by the write itself.
        release_interrupt();
        acsi_data = value;
        ncr5380.write(dma_mode & 7, value & 0xFF);
        return;
    }
    switch ((dma_mode >> 1) & 3) {
    case 0:
        fdc_command = value;
        // The track, sector and data registers, the DMA address and the count must be loaded
        // before this write, since the command uses them immediately.
        fdc_exec_command();
        break;
    case 1:
        fdc_track = value;
        break;
    case 2:
        fdc_sector = value;
        break;
    default:
        fdc_data = value;
        break;
    }
}

bool ACSIFDC::transfer(bool write, uint64_t offset, int count) {
    if (floppy_fd < 0) return false;
    const uint64_t bps = (uint64_t)bytespersector;
    // The last byte must not lie above the limit, and this is checked before anything moves: one
    // sector at 0xDFFE00 ends at 0xDFFFFF and passes, one at 0xDFFE01 does not. A count of 0 skips
    // the test, as 0 - 1 would wrap at address 0.
    if (count > 0 && dma_addr + (uint64_t)count * bps - 1 > DMA_LIMIT) return false;
    for (int i = 0; i < count; i++) {
        uint8_t *guest = MEMBaseDiff + dma_addr + (uint64_t)i * bps;
        const off_t at = (off_t)(offset + (uint64_t)i * bps);
        const ssize_t done = write ? pwrite(floppy_fd, guest, bps, at) : pread(floppy_fd, guest, bps, at);
        // A short transfer is a failure too, for example past the end of a truncated image.
        // Sectors moved before it stay moved.
        if (done != (ssize_t)bps) return false;
    }
    return true;
}

// A failed seek, read or write: record not found, the DMA address and count left as they were.
void ACSIFDC::transfer_failed(bool write) {
    if (panic_floppy_error == 0) {
        if (write)
            ndebug::pdbprintf("Floppy write(%d, %06x, %d) failed.", floppy_fd, dma_addr, dma_scr);
        else
            ndebug::pdbprintf("Floppy read(%d, %06x, %d) failed.", floppy_fd, dma_addr, dma_scr);
    }
    panic_floppy_error++;
    fdc_status |= 0x10;
    dma_status = 1;
}

void ACSIFDC::fdc_exec_command() {
    const int cmd = fdc_command;
    // Drive A counts as selected when bit 1 is 0 and bit 2 is 1, and a set bit 0 means side 0: the
    // value 5 is drive A side 0, 4 is drive A side 1. Without a YAMAHA chip the value is 0 and no
    // drive is selected.
    const int floppy_stat = getYAMAHA() ? getYAMAHA()->getFloppyStat() : 0;
    const bool drive_a = (floppy_stat & 6) == 4;
    const int side = floppy_stat & 1 ? 0 : 1;
    fdc_status = 0;

    if (cmd < 0x80) {
        if (!drive_a) {
            fdc_status = 0x10;
        } else {
            switch (cmd >> 4) {
            case 0x0: // RESTORE
                current_track = fdc_track = 0;
                break;
            case 0x1: { // SEEK
                // The head moves by the difference between the data and track registers, not to an
                // absolute track: with the head on 10, the track register at 8 and the data
                // register at 20, it lands on 22. A target off the disk puts it on track 0.
                const int target = current_track + fdc_data - fdc_track;
                fdc_track = fdc_data;
                current_track = target < 0 || target >= tracks ? 0 : target;
                break;
            }
            case 0x3: // STEP with update
                fdc_track += step_outwards ? -1 : 1;
                [[fallthrough]];
            case 0x2: // STEP, within the tracks as STEP-IN and STEP-OUT keep it
                if (step_outwards) {
                    if (current_track > 0) current_track--;
                } else if (current_track < tracks) {
                    current_track++;
                }
                break;
            case 0x5: // STEP-IN with update
                fdc_track++;
                [[fallthrough]];
            case 0x4: // STEP-IN
                // The head can go one position past the last track, where the on_disk test below
                // refuses transfers.
                if (current_track < tracks) current_track++;
                step_outwards = false;
                break;
            case 0x7: // STEP-OUT with update
                fdc_track--;
                [[fallthrough]];
            case 0x6: // STEP-OUT
                if (current_track > 0) current_track--;
                step_outwards = true;
                break;
            }
            // Bit 2 of the command asks for a verify, which here means that the head and the track
            // register must agree; otherwise 0x10 is set. 0x04 says that the head is on track 0.
            fdc_status = (current_track == 0 ? 0x04 : 0) |
                         ((cmd & 0x04) && current_track != fdc_track ? 0x10 : 0) | 0x20;
        }
    } else if (((cmd >> 4) & 0xF) == 0xD) { // FORCE INTERRUPT
        // Returns early, because the common ending would pull the line just released low again.
        if (cmd == 0xD0) {
            release_interrupt();
            fdc_status = 0x80;
            return;
        }
        if (cmd == 0xD8) raise_interrupt();
    } else if (!drive_a) {
        fdc_status = 0x10;
    } else {
        const int kind = (cmd >> 4) & 0xF;
        const bool read = kind == 0x8 || kind == 0x9;
        const bool write = kind == 0xA || kind == 0xB;
        // A sector or head position off the disk is never found: nothing moves.
        const bool on_disk =
            fdc_sector >= 1 && fdc_sector <= secpertrack && current_track >= 0 && current_track < tracks;
        if (!on_disk) {
            if (read || write)
                transfer_failed(write);
            else
                fdc_status = 0x10;
        } else {
            bool is_short = false;
            // A transfer stops at the end of the track. With 9 sectors per track, sector 8 and a
            // count of 4, left is 2: two sectors move, and 0x10 then reports that the rest were
            // not found.
            const int left = secpertrack - fdc_sector + 1;
            if (left < dma_scr && secpertrack >= 2) {
                dma_scr = left;
                is_short = true;
            }
            // The image holds the tracks in order, side 0 before side 1 within each. With 9
            // sectors and 2 sides, track 3, side 1, sector 1 is sector 0 + 54 + 9 = 63 of the
            // file, at byte 32256.
            const uint64_t offset =
                (uint64_t)bytespersector *
                ((uint64_t)(fdc_sector - 1) + (uint64_t)secpertrack * sides * current_track +
                 (side ? secpertrack : 0));
            if (read || write) {
                const bool multiple = kind == 0x9 || kind == 0xB;
                // The single-sector forms move one sector whatever non-zero count is set.
                const int count = multiple ? dma_scr : (dma_scr >= 1 ? 1 : 0);
                // Opening the path again picks up an image replaced on the host under the same
                // name. The is_floppy_inserted test keeps an ejected floppy from coming back this
                // way. If the open fails, transfer finds no descriptor and fails as well.
                if (kind == 0x8 && side == 0 && dma_scr == 1 && is_floppy_inserted()) open_floppy(false);
                if (transfer(write, offset, count)) {
                    // Only a complete transfer advances the address, which wraps at 24 bits, and
                    // clears the count.
                    dma_addr = (dma_addr + (uint32_t)((uint64_t)bytespersector * count)) & 0xFFFFFF;
                    dma_scr = 0;
                    dma_status = 1;
                    if (is_short) fdc_status |= 0x10;
                } else {
                    transfer_failed(write);
                }
            } else if (kind >= 0xC) {
                fdc_status = 0x10; // READ ADDRESS, READ TRACK, WRITE TRACK
            }
        }
        // The offset comes from the head position alone. A track register that disagrees with it
        // shows up just here, as record not found, after any data has moved.
        if (current_track != fdc_track) fdc_status |= 0x10;
    }
    // Failed commands end here too, so a guest waiting for the interrupt is not left hanging.
    fdc_status |= 0x80;
    raise_interrupt();
}
