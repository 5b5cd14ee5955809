// The IDE channel: register file, device selection, software reset, the interrupt line, the drives'
// set-up and the ATA command set with its data phases.
#include "hardware/harddrive.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/hardware.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "cpu/registers.h"
#include "hardware/mfp.h"

// Construction only creates the image objects. init() must run before there are any drives, as it
// applies bx_options and opens the media.
bx_hard_drive_c bx_hard_drive;

namespace {

constexpr uint32_t IDE_BASE = 0xF00000;
constexpr uint32_t SECTOR = 512;

// The same with the seek complete.
inline void status_seek_done(ata_drive_state_t &d, bool drq) {
    status_done(d, drq);
    d.status.seek_complete = true;
}

// Disk sector data as the Falcon's wiring presents it: without ByteSwap the first byte of each pair is
// in the low half of a word.
uint32_t disk_lanes_read(const ata_drive_state_t &d, unsigned io_len, bool swap) {
    // For buffer bytes 11 22 33 44 (hex), a word read gives 0x2211, or 0x1122 with swap. A long
    // read without swap gives 0x22114433: the earlier word sits in the high half, as on a
    // big-endian bus.
    const uint32_t i = d.buffer_index;
    const uint32_t b0 = buf_get(d, i), b1 = buf_get(d, i + 1);
    if (io_len == 2) return swap ? (b0 << 8 | b1) : (b1 << 8 | b0);
    const uint32_t b2 = buf_get(d, i + 2), b3 = buf_get(d, i + 3);
    return swap ? ((b2 << 8 | b3) << 16 | (b0 << 8 | b1)) : ((b1 << 8 | b0) << 16 | (b3 << 8 | b2));
}

// The inverse of disk_lanes_read for the same width and swap flag, so a sector written through the
// port reads back unchanged. The two must be altered together, or existing images would appear
// scrambled.
void disk_lanes_write(ata_drive_state_t &d, uint32_t v, unsigned io_len, bool swap) {
    const uint32_t i = d.buffer_index;
    if (io_len == 2) {
        buf_put(d, i, swap ? v >> 8 : v);
        buf_put(d, i + 1, swap ? v : v >> 8);
        return;
    }
    if (swap) {
        buf_put(d, i, v >> 8);
        buf_put(d, i + 1, v);
        buf_put(d, i + 2, v >> 24);
        buf_put(d, i + 3, v >> 16);
    } else {
        buf_put(d, i, v >> 16);
        buf_put(d, i + 1, v >> 24);
        buf_put(d, i + 2, v);
        buf_put(d, i + 3, v >> 8);
    }
}

// Identification words ignore the drive's swap flag, because copy_identification stores them low
// byte first. Buffer bytes 40 00 read as the word 0x0040, and a long read puts the earlier word in
// the high half.
uint32_t identify_lanes_read(const ata_drive_state_t &d, unsigned io_len) {
    const uint32_t i = d.buffer_index;
    const uint32_t b0 = buf_get(d, i), b1 = buf_get(d, i + 1);
    if (io_len == 1) return b0;
    if (io_len == 2) return b1 << 8 | b0;
    return (b1 << 8 | b0) << 16 | (buf_get(d, i + 3) << 8 | buf_get(d, i + 2));
}

unsigned long guest_pc() {
    return regs.pc;
}

// An entry only supplies a name for the log. command() aborts listed and unlisted codes alike, so
// adding one here does not implement it.
struct Unsupported {
    uint8_t code;
    const char *name;
};
// clang-format off
const Unsupported unsupported_commands[] = {
    {0x22, "READ LONG"}, {0x23, "READ LONG NO RETRY"}, {0x24, "READ SECTORS EXT"}, {0x25, "READ DMA EXT"},
    {0x26, "READ DMA QUEUED EXT"}, {0x27, "READ NATIVE MAX ADDRESS EXT"}, {0x29, "READ MULTIPLE EXT"},
    {0x2A, "READ STREAM DMA"}, {0x2B, "READ STREAM PIO"}, {0x2F, "READ LOG EXT"},
    {0x31, "WRITE SECTORS NO RETRY"}, {0x32, "WRITE LONG"}, {0x33, "WRITE LONG NO RETRY"},
    {0x34, "WRITE SECTORS EXT"}, {0x35, "WRITE DMA EXT"}, {0x36, "WRITE DMA QUEUED EXT"},
    {0x37, "SET MAX ADDRESS EXT"}, {0x38, "CFA WRITE SECTORS W/OUT ERASE"}, {0x39, "WRITE MULTIPLE EXT"},
    {0x3A, "WRITE STREAM DMA"}, {0x3B, "WRITE STREAM PIO"}, {0x3F, "WRITE LOG EXT"},
    {0x41, "READ VERIFY SECTORS NO RETRY"}, {0x42, "READ VERIFY SECTORS EXT"}, {0x50, "FORMAT TRACK"},
    {0x51, "CONFIGURE STREAM"}, {0x87, "CFA TRANSLATE SECTOR"}, {0x92, "DOWNLOAD MICROCODE"},
    {0x94, "STANDBY IMMEDIATE"}, {0x95, "IDLE IMMEDIATE"}, {0x96, "STANDBY"}, {0x97, "IDLE"},
    {0x98, "CHECK POWER MODE"}, {0x99, "SLEEP"}, {0xB0, "SMART commands"},
    {0xB1, "DEVICE CONFIGURATION commands"}, {0xC0, "CFA ERASE SECTORS"}, {0xC4, "READ MULTIPLE"},
    {0xC5, "WRITE MULTIPLE"}, {0xC7, "READ DMA QUEUED"}, {0xC9, "READ DMA NO RETRY"},
    {0xCC, "WRITE DMA QUEUED"}, {0xCD, "CFA WRITE MULTIPLE W/OUT ERASE"}, {0xD1, "CHECK MEDIA CARD TYPE"},
    {0xDA, "GET MEDIA STATUS"}, {0xDE, "MEDIA LOCK"}, {0xDF, "MEDIA UNLOCK"}, {0xE0, "STANDBY IMMEDIATE"},
    {0xE1, "IDLE IMMEDIATE"}, {0xE2, "STANDBY"}, {0xE3, "IDLE"}, {0xE4, "READ BUFFER"}, {0xE6, "SLEEP"},
    {0xE7, "FLUSH CACHE"}, {0xE8, "WRITE BUFFER"}, {0xEA, "FLUSH CACHE EXT"}, {0xED, "MEDIA EJECT"},
    {0xF1, "SECURITY SET PASSWORD"}, {0xF2, "SECURITY UNLOCK"}, {0xF3, "SECURITY ERASE PREPARE"},
    {0xF4, "SECURITY ERASE UNIT"}, {0xF5, "SECURITY FREEZE LOCK"}, {0xF6, "SECURITY DISABLE PASSWORD"},
    {0xF8, "READ NATIVE MAX ADDRESS"}, {0xF9, "SET MAX ADDRESS"},
};
// clang-format on

} // namespace

// Translates a bus address to a port number: 0xF0001D, for example, is port 7, status and command.
// Port 22 is the alternate status and device control register. Anything else gives -1; an address
// below the base wraps to a large unsigned offset and ends there too.
int fcha2io(uint32_t address) {
    switch (address - IDE_BASE) {
    case 0x00: return 0;
    case 0x05: return 1;
    case 0x09: return 2;
    case 0x0D: return 3;
    case 0x11: return 4;
    case 0x15: return 5;
    case 0x19: return 6;
    case 0x1D: return 7;
    case 0x39: return 22;
    default: return -1;
    }
}

bx_hard_drive_c::bx_hard_drive_c() {
    for (channel_t &ch : channels) {
        ch = channel_t{};
        ch.ioaddr = fcha2io;
        for (ata_drive_state_t &d : ch.drives) {
            // Each drive owns its image object for the controller's whole life. init() closes and
            // reopens it but never replaces it, and the destructor deletes it.
            d.image = new default_image_t;
            d.cdrom.error_recovery = error_recovery_t();
        }
    }
}

bx_hard_drive_c::~bx_hard_drive_c() {
    for (channel_t &ch : channels)
        for (ata_drive_state_t &d : ch.drives) {
            release_cdrom(d);
            delete d.image;
            d.image = nullptr;
        }
}

// Static entry point for callers that hold just a function pointer and a context; this_ptr must be
// the controller object itself.
uint32_t bx_hard_drive_c::read_handler(void *this_ptr, uint32_t address, unsigned io_len) {
    return static_cast<bx_hard_drive_c *>(this_ptr)->read(address, io_len);
}

void bx_hard_drive_c::write_handler(void *this_ptr, uint32_t address, uint32_t value, unsigned io_len) {
    static_cast<bx_hard_drive_c *>(this_ptr)->write(address, value, io_len);
}

bool bx_hard_drive_c::either_present(int channel) const {
    // A single drive is enough here, because the cylinder and status registers answer for the
    // channel as soon as one of its two drives exists.
    return channels[channel].drives[0].device_type != IDE_NONE ||
           channels[channel].drives[1].device_type != IDE_NONE;
}

void bx_hard_drive_c::raise_interrupt(int channel) {
    // The selected drive's mask stops an interrupt from being raised, but release_interrupt has no
    // such test, so a line already pulled can still be let go.
    if (selected(channel).control.disable_irq) return;
    // The line is active low: clearing bit 5 of the MFP's input port signals the interrupt, and
    // setting it in release_interrupt ends it.
    if (MFP *m = getMFP()) m->setGPIPbit(0x20, 0);
}

void bx_hard_drive_c::release_interrupt() {
    if (MFP *m = getMFP()) m->setGPIPbit(0x20, 0x20);
}

// Can be called again to apply changed options: each slot is closed and returned to its power-on
// state before the options are looked at.
void bx_hard_drive_c::init() {
    for (int ch = 0; ch < CHANNELS; ch++) {
        channel_t &c = channels[ch];
        c.ioaddr = fcha2io;
        c.drive_select = 0;
        for (int n = 0; n < 2; n++) {
            ata_drive_state_t &d = c.drives[n];
            // What the previous set-up opened goes first.
            d.image->close();
            release_cdrom(d);

            d.status = {};
            d.status.drive_ready = true;
            d.status.seek_complete = true;
            d.error_register = 0x01;
            d.head_no = 0;
            d.sector_count = 1;
            d.sector_no = 1;
            d.cylinder_no = 0;
            d.current_command = 0;
            d.buffer_index = 0;
            d.drq_index = 0;
            d.control = {};
            d.sectors_per_block = 0x80;
            d.lba_mode = false;
            d.features = 0;
            // The slot counts as empty until its option proves otherwise, so the continue below
            // needs no clean-up and a drive removed from the options disappears.
            d.device_type = IDE_NONE;
            d.past_end = false;

            const bx_ide_options_t &opt = bx_options.ide[n];
            if (!opt.present) continue;

            char model[41];
            // At most 40 characters are kept and laid over a field of blanks. A name of 4 letters
            // is thus followed by 36 spaces, which identify commands report as they are.
            safe_strncpy(model, opt.model_name, sizeof model);
            std::memset(d.model_no, ' ', 40);
            std::memcpy(d.model_no, model, strlen(model));
            d.model_no[40] = 0;

            if (opt.iscdrom)
                init_cdrom(ch, n);
            else {
                d.device_type = IDE_DISK;
                d.image->cylinders = opt.cylinders;
                d.image->heads = opt.heads;
                d.image->sectors = opt.sectors_per_track;
                d.image->byteswap = opt.byteswap;
                // A failed open does not remove the drive. It still answers IDENTIFY DEVICE, while
                // a sector read aborts when the seek on its closed descriptor fails.
                if (d.image->open(opt.path, opt.readonly) < 0)
                    ndebug::pdbprintf("could not open hard drive image file '%s': %s", opt.path,
                                      d.image->open_error ? d.image->open_error : "no image");
            }
        }
    }
}

// A word at 0xF00002 is the data port too.
int bx_hard_drive_c::port_of(uint32_t &address, unsigned io_len, int &channel) const {
    // The address is changed for the caller as well. Only a word access is redirected; a byte at
    // base + 2 remains unmapped.
    if (io_len == 2 && address == IDE_BASE + 2) address = IDE_BASE;
    // The channel is an output and doubles as the loop counter. When nothing matches it is left
    // equal to CHANNELS, so callers must test the port before using it as an index.
    for (channel = 0; channel < CHANNELS; channel++)
        if (const int port = channels[channel].ioaddr(address); port >= 0) return port;
    return -1;
}

uint32_t bx_hard_drive_c::read(uint32_t address, unsigned io_len) {
    int channel;
    const int port = port_of(address, io_len, channel);
    if (port < 0) {
        ndebug::dbprintf("hard drive: io read to address %x unsupported", address);
        ndebug::dbprintf("hard drive: shouldnt get here! PC=%08lx", guest_pc());
        return 0;
    }
    ata_drive_state_t &d = selected(channel);
    switch (port) {
    case 0: return read_data(channel, io_len);
    case 1:
        // Reading the error register clears the ERR status bit but keeps the code, so a second
        // read returns the same value.
        d.status.err = false;
        return d.device_type != IDE_NONE ? d.error_register : 0;
    case 2: return d.device_type != IDE_NONE ? d.sector_count : 0;
    case 3: return d.device_type != IDE_NONE ? d.sector_no : 0;
    case 4: return either_present(channel) ? d.cylinder_no & 0xFF : 0;
    case 5: return either_present(channel) ? d.cylinder_no >> 8 : 0;
    case 6:
        // Rebuilt from the separate fields: drive 1 in LBA mode with head 3 reads 0xA0 | 0x40 |
        // 0x10 | 3 = 0xF3.
        return 0xA0 | (d.lba_mode ? 0x40 : 0) | (channels[channel].drive_select << 4) | (d.head_no & 0x0F);
    case 7:
    case 22: {
        uint32_t value = 0;
        if (either_present(channel)) {
            // An idle drive that is ready with its seek complete reads 0x50, and 0x58 once data is
            // waiting.
            value = d.status.busy << 7 | d.status.drive_ready << 6 | d.status.seek_complete << 4 |
                    d.status.drq << 3 | d.status.index_pulse << 1 | d.status.err;
            // The pulse is set after the value has been formed, so the tenth status read arms it,
            // the next one shows it, and that read clears it again. Polling either status port
            // advances the count.
            d.status.index_pulse = false;
            if (++d.status.index_pulse_count >= 10) {
                d.status.index_pulse = true;
                d.status.index_pulse_count = 0;
            }
        }
        // Reading the status port acknowledges the interrupt. The alternate status, port 22,
        // returns the same bits and leaves the line as it was.
        if (port == 7) release_interrupt();
        return value;
    }
    }
    return 0;
}

uint32_t bx_hard_drive_c::read_data(int channel, unsigned io_len) {
    ata_drive_state_t &d = selected(channel);
    // Data moves only while DRQ is set. The commands and the end of each transfer control that
    // bit, so stray reads do not move the buffer position.
    if (!d.status.drq) {
        ndebug::dbprintf("IO read(f00000h) with drq == 0: last command was %02xh", d.current_command);
        return 0;
    }
    // current_command, left by command(), decides what the buffer holds and how its bytes go onto
    // the bus.
    switch (d.current_command) {
    case 0x20:
    case 0x21: {
        if (d.buffer_index >= SECTOR) ndebug::dbprintf("IO read(f00000): buffer_index >= 512");
        uint32_t value = 0;
        if (io_len == 1)
            ndebug::dbprintf("byte IO read from %04x", IDE_BASE);
        else
            value = disk_lanes_read(d, io_len, d.image->byteswap);
        buf_advance(d, io_len);
        // The sector is used up. The value to return was taken beforehand, since loading the next
        // sector overwrites the buffer.
        if (d.buffer_index >= SECTOR) {
            d.buffer_index = 0;
            // This counts sector_count down as well, so it must precede the test for more data: a
            // one-sector read goes from 1 to 0 and drops DRQ.
            increment_address(channel);
            status_seek_done(d, d.sector_count != 0);
            if (d.sector_count != 0) {
                uint32_t sector;
                // The range check alone is not enough, because increment_address pulls a CHS
                // address back inside the disk when it runs off the end. past_end remembers that
                // this happened.
                if (!calculate_logical_address(channel, &sector) || d.past_end) {
                    ndebug::dbprintf("multi-sector read reached invalid sector %lu, aborting",
                                     (unsigned long)sector);
                    command_aborted(channel, d.current_command);
                } else if (load_sector(channel, sector, false))
                    raise_interrupt(channel);
            }
        }
        return value;
    }
    case 0xEC:
    case 0xA1: {
        const uint32_t value = identify_lanes_read(d, io_len);
        buf_advance(d, io_len);
        // DRQ falls with the 512th byte: after a word read at index 510 the index is 512. There is
        // no further sector and no closing interrupt.
        status_seek_done(d, d.buffer_index < SECTOR); // DRQ was set: reads come only then
        return value;
    }
    case 0xA0: return read_packet_data(channel, io_len);
    case 0x30:
        ndebug::dbprintf("read cmd 0x30 (WRITE SECTORS) not supported");
        command_aborted(channel, 0x30);
        ndebug::dbprintf("hard drive: shouldnt get here! PC=%08lx", guest_pc());
        return 0;
    default:
        ndebug::dbprintf("IO read(f00000h): current command is %02xh", d.current_command);
        ndebug::dbprintf("hard drive: shouldnt get here! PC=%08lx", guest_pc());
        return 0;
    }
}

void bx_hard_drive_c::write(uint32_t address, uint32_t value, unsigned io_len) {
    int channel;
    const int port = port_of(address, io_len, channel);
    if (port < 0) {
        ndebug::dbprintf("Unable to find ATA channel, ioport=0x%04x", address);
        if (io_len != 1) ndebug::dbprintf("non-byte IO write to %04x", address);
        ndebug::dbprintf("hard drive: io write to address %x = %02x", address, value);
        return;
    }
    if (port == 0) {
        write_data(channel, value, io_len);
        return;
    }
    // A wider write to a register is logged but still carried out with its low byte.
    if (io_len != 1) ndebug::dbprintf("non-byte IO write to %04x", address);
    const uint8_t v = value & 0xFF;
    channel_t &c = channels[channel];
    switch (port) {
    case 1:
        // Both drives share the task file, so register writes go to both. Selecting the other
        // drive later then finds the same values there.
        for (ata_drive_state_t &d : c.drives)
            d.features = v;
        break;
    case 2:
        for (ata_drive_state_t &d : c.drives)
            d.sector_count = v;
        break;
    case 3:
        for (ata_drive_state_t &d : c.drives)
            d.sector_no = v;
        break;
    case 4:
        // Only half of the cylinder changes, so the two bytes may arrive in either order: 0x34
        // here and 0x12 at port 5 make 0x1234.
        for (ata_drive_state_t &d : c.drives)
            d.cylinder_no = (d.cylinder_no & 0xFF00) | v;
        break;
    case 5:
        for (ata_drive_state_t &d : c.drives)
            d.cylinder_no = (d.cylinder_no & 0x00FF) | v << 8;
        break;
    case 6: {
        // Bit 4 picks the drive, while head and LBA mode go to both. 0xF3 selects drive 1 in LBA
        // mode with head 3.
        c.drive_select = (v >> 4) & 1;
        for (ata_drive_state_t &d : c.drives) {
            d.head_no = v & 0x0F;
            d.lba_mode = (v >> 6) & 1;
        }
        ata_drive_state_t &d = selected(channel);
        if (d.device_type == IDE_NONE) {
            d.error_register = 0x04;
            d.status.err = true;
        }
        break;
    }
    case 7: {
        // A command to a missing second drive vanishes without a status change or an interrupt. A
        // missing first drive does reach command().
        if (c.drive_select == 1 && selected(channel).device_type == IDE_NONE) return;
        // The old interrupt must go before the command runs, since many commands raise a new one
        // before they return.
        release_interrupt();
        if (selected(channel).status.busy) ndebug::dbprintf("hard disk: command sent, controller BUSY");
        // All codes from 0x10 to 0x1F mean RECALIBRATE, so 0x13 is handed on as 0x10.
        command(channel, (v & 0xF0) == 0x10 ? 0x10 : v);
        break;
    }
    case 22: {
        ata_drive_state_t &sel = selected(channel);
        // The old bits are saved because the loop below overwrites them, and the reset acts on
        // changes of the bit rather than its level.
        const bool prev_reset = sel.control.reset, in_progress = sel.control.reset_in_progress;
        for (ata_drive_state_t &d : c.drives) {
            d.control.reset = (v >> 2) & 1;
            d.control.disable_irq = (v >> 1) & 1;
        }
        // The bit going from 0 to 1 puts both drives into reset, busy and not ready. They stay so
        // until the guest clears it with a second write.
        if (!prev_reset && sel.control.reset) {
            for (ata_drive_state_t &d : c.drives) {
                d.status.busy = true;
                d.status.drive_ready = false;
                d.control.reset_in_progress = true;
                d.status.seek_complete = true;
                d.status.drq = false;
                d.status.err = false;
                d.error_register = 0x01;
                d.current_command = 0;
                d.buffer_index = 0;
                d.sectors_per_block = 0x80;
                d.lba_mode = false;
                // Reset also drops the interrupt mask that this same write may just have set:
                // after 0x06 the mask is off.
                d.control.disable_irq = false;
            }
            release_interrupt();
        } else if (in_progress && !sel.control.reset) {
            for (ata_drive_state_t &d : c.drives) {
                // The bit has gone back to 0, so the reset ends and the task file takes its start
                // values. Writing 0 without a reset in progress does not come here.
                d.status.busy = false;
                d.status.drive_ready = true;
                d.control.reset_in_progress = false;
                d.head_no = 0;
                d.sector_count = 1;
                d.sector_no = 1;
                // The cylinder registers tell the guest what kind of drive it has: a disk shows 0,
                // a packet device shows 0x14 in the low and 0xEB in the high byte.
                d.cylinder_no = d.device_type == IDE_DISK ? 0 : 0xEB14;
            }
        }
        break;
    }
    }
}

void bx_hard_drive_c::write_data(int channel, uint32_t value, unsigned io_len) {
    ata_drive_state_t &d = selected(channel);
    if (io_len == 1) ndebug::dbprintf("byte IO read from %04x", IDE_BASE);
    // WRITE SECTORS and PACKET are the commands that take data from the guest.
    if (d.current_command != 0x30 && d.current_command != 0xA0) {
        ndebug::dbprintf("IO write(f00000h): current command is %02xh", d.current_command);
        return;
    }
    // Once a transfer has ended no data phase is open: such writes would fill the buffer for a sector
    // nobody asked for.
    if (!d.status.drq) {
        ndebug::dbprintf("IO write(f00000h) with drq == 0: last command was %02xh", d.current_command);
        return;
    }
    // Packet bytes take their own path and must not fall through to the code below, which would
    // write them to the disk image as sector data.
    if (d.current_command == 0xA0) {
        packet_command(channel, value);
        return;
    }
    if (d.buffer_index >= SECTOR) ndebug::dbprintf("IO write(f00000): buffer_index >= 512");
    if (io_len != 1) disk_lanes_write(d, value, io_len, d.image->byteswap);
    buf_advance(d, io_len);
    // Nothing reaches the image until all 512 bytes have arrived, so an abandoned transfer never
    // leaves a partly written sector.
    if (d.buffer_index < SECTOR) return;

    uint32_t sector;
    // This is where a write's address is checked, because command 0x30 accepts any. past_end
    // catches a transfer that ran off the disk and was put back on a valid address.
    if (!calculate_logical_address(channel, &sector) || d.past_end) {
        ndebug::dbprintf("write reached invalid sector %lu, aborting", (unsigned long)sector);
        command_aborted(channel, 0x30);
        return;
    }
    // The product needs 64 bits: sector 8,388,608 already lies at byte 4,294,967,296.
    const int64_t offset = (int64_t)sector * SECTOR;
    if (d.image->lseek(offset, SEEK_SET) < 0) {
        ndebug::dbprintf("could not lseek() hard drive image file at byte %lu", (unsigned long)offset);
        command_aborted(channel, 0x30);
        return;
    }
    // A short write counts as a failure, just like an error.
    if (d.image->write(d.buffer, SECTOR) != (ssize_t)SECTOR) {
        ndebug::dbprintf("could not write() hard drive image file at byte %lu", (unsigned long)offset);
        command_aborted(channel, 0x30);
        return;
    }
    d.buffer_index = 0;
    // Counts the finished sector, so the status line below keeps DRQ set only while more are due.
    // Each stored sector, the last included, ends with an interrupt.
    increment_address(channel);
    status_done(d, d.sector_count != 0);
    raise_interrupt(channel);
}

// Ends the command with ERR set and the abort code 0x04. Clearing current_command and DRQ closes
// the data phase, and the interrupt wakes a guest waiting for the result. Callers must stop at
// once, since further status changes would hide the error.
void bx_hard_drive_c::command_aborted(int channel, unsigned value) {
    ata_drive_state_t &d = selected(channel);
    d.current_command = 0;
    d.status.busy = false;
    d.status.drive_ready = true;
    d.status.err = true;
    d.error_register = 0x04;
    d.status.drq = false;
    d.status.seek_complete = false;
    d.buffer_index = 0;
    raise_interrupt(channel);
}

// LBA or CHS address of the task file. In CHS mode sector numbers start at 1 and each of the three
// fields must lie inside the geometry, or another track's sector would be reached.
bool bx_hard_drive_c::calculate_logical_address(int channel, uint32_t *sector) {
    // The computed number is stored even when the result is false. The log messages and
    // increment_address rely on that.
    const ata_drive_state_t &d = selected(channel);
    const device_image_t &img = *d.image;
    const uint32_t heads = (uint32_t)img.heads, spt = (uint32_t)img.sectors;
    uint32_t L;
    bool valid = true;
    if (d.lba_mode)
        L = (uint32_t)d.head_no << 24 | (uint32_t)d.cylinder_no << 8 | d.sector_no;
    else {
        // With 16 heads and 63 sectors per track, cylinder 2, head 3, sector 4 gives (2 x 16 + 3)
        // x 63 + 4 - 1 = 2208. Sector 0 would land one sector too low, which the validity test
        // below rules out.
        L = ((uint32_t)d.cylinder_no * heads + d.head_no) * spt + d.sector_no - 1;
        valid = d.sector_no != 0 && d.sector_no <= spt && d.head_no < heads;
    }
    *sector = L;
    // This bound covers LBA addresses and the cylinder in CHS mode. A geometry with a zero in it
    // has total 0 and so rejects every sector.
    const uint32_t total = (uint32_t)img.cylinders * heads * spt;
    if (!valid || L >= total) {
        ndebug::dbprintf("calc_log_addr: out of bounds");
        return false;
    }
    return true;
}

// Called after each finished sector. It lowers the count and moves the task file on, so the
// registers name the next sector, not the last one transferred.
void bx_hard_drive_c::increment_address(int channel) {
    ata_drive_state_t &d = selected(channel);
    const device_image_t &img = *d.image;
    d.sector_count--;
    if (d.lba_mode) {
        uint32_t L;
        // The result can be ignored, as L is set even for an address outside the disk; the next
        // transfer does its own check.
        calculate_logical_address(channel, &L);
        // 28 bits: past 0x0FFFFFFF the registers read sector 0, which the transfer must not reach.
        if (++L > 0x0FFFFFFF) d.past_end = true;
        // Splits the number into 4, 16 and 8 bits: 0x1234567 becomes head 1, cylinder 0x2345 and
        // sector 0x67.
        d.head_no = (L >> 24) & 0x0F;
        d.cylinder_no = (L >> 8) & 0xFFFF;
        d.sector_no = L & 0xFF;
        return;
    }
    d.sector_no++;
    // Zero means the sector register wrapped around, which ends the track as well. With 16 heads
    // and 63 sectors, cylinder 0, head 15, sector 63 is followed by cylinder 1, head 0, sector 1.
    if (d.sector_no > img.sectors || d.sector_no == 0) {
        d.sector_no = 1;
        d.head_no++;
        if (d.head_no >= img.heads) {
            d.head_no = 0;
            d.cylinder_no++;
            if (d.cylinder_no >= img.cylinders) {
                // The registers stay on the last cylinder, at head 0 and sector 1. That address is
                // valid, so without past_end a longer write would run over sectors already on the
                // disk.
                d.cylinder_no = img.cylinders - 1;
                d.past_end = true;
            }
        }
    }
}

// Seeks and reads sector L into the buffer; a failure aborts the command.
bool bx_hard_drive_c::load_sector(int channel, uint32_t sector, bool first) {
    // On false the command has already been aborted and its interrupt raised, so callers only
    // leave. The flag `first` changes nothing but the log text.
    ata_drive_state_t &d = selected(channel);
    const int64_t offset = (int64_t)sector * SECTOR;
    if (d.image->lseek(offset, SEEK_SET) < 0) {
        ndebug::dbprintf(first ? "could not lseek() hard drive image file, aborting"
                               : "could not lseek() hard drive image file");
        command_aborted(channel, d.current_command);
        return false;
    }
    // A short read fails too, as happens when the image file is smaller than its configured
    // geometry.
    if (d.image->read(d.buffer, SECTOR) != (ssize_t)SECTOR) {
        ndebug::dbprintf("logical sector was %lu", (unsigned long)sector);
        ndebug::dbprintf("could not read() hard drive image file at byte %lu", (unsigned long)offset);
        command_aborted(channel, d.current_command);
        return false;
    }
    return true;
}

// The data phase of IDENTIFY DEVICE and IDENTIFY PACKET DEVICE, announced before the words are built.
void bx_hard_drive_c::start_identify(int channel, uint8_t value) {
    ata_drive_state_t &d = selected(channel);
    // Tells read_data which layout to use. The caller must fill the buffer before it returns,
    // since DRQ is already set here.
    d.current_command = value;
    d.error_register = 0;
    status_seek_done(d, true);
    d.buffer_index = 0;
    raise_interrupt(channel);
}

// Starts a command. Commands without data finish here; the others leave current_command and DRQ
// set, and read_data or write_data carries on from there. An abort sets the final status itself,
// so each case leaves right after it.
void bx_hard_drive_c::command(int channel, uint8_t value) {
    ata_drive_state_t &d = selected(channel);
    const int kind = d.device_type;
    switch (value) {
    case 0x08: // DEVICE RESET
        if (kind != IDE_CDROM) {
            command_aborted(channel, value);
            break;
        }
        d.error_register &= 0x7F;
        d.head_no = 0;
        d.sector_count = 1;
        d.sector_no = 1;
        // Puts back the cylinder value that marks a packet device, as the software reset does.
        d.cylinder_no = 0xEB14;
        d.status.busy = false;
        d.status.drq = false;
        d.status.err = false;
        break;

    case 0x10: // RECALIBRATE
        if (kind == IDE_NONE) {
            d.error_register = 0x02;
            d.status.busy = false;
            d.status.drive_ready = true;
            d.status.seek_complete = false;
            d.status.drq = false;
            d.status.err = true;
        } else {
            d.error_register = 0;
            d.cylinder_no = 0;
            status_seek_done(d, false);
        }
        raise_interrupt(channel);
        break;

    case 0x20:
    case 0x21: { // READ SECTORS
        if (kind != IDE_DISK) {
            ndebug::dbprintf("read multiple issued to non-disk");
            command_aborted(channel, value);
            break;
        }
        d.current_command = value;
        // A flag left by an earlier transfer that ran off the disk would otherwise abort this one
        // at its second sector.
        d.past_end = false;
        if (!d.lba_mode && !d.head_no && !d.cylinder_no && !d.sector_no) {
            command_aborted(channel, value);
            break;
        }
        uint32_t sector;
        if (!calculate_logical_address(channel, &sector)) {
            ndebug::dbprintf("initial read from sector %lu out of bounds, aborting", (unsigned long)sector);
            command_aborted(channel, value);
            break;
        }
        // The first sector must be in the buffer before DRQ and the interrupt announce it. On
        // failure the abort is already complete.
        if (!load_sector(channel, sector, true)) break;
        d.error_register = 0;
        status_seek_done(d, true);
        d.buffer_index = 0;
        raise_interrupt(channel);
        break;
    }

    case 0x30: // WRITE SECTORS
        if (kind != IDE_DISK) ndebug::pdbprintf("write multiple issued to non-disk");
        if (d.status.busy) ndebug::pdbprintf("write command: BSY bit set");
        d.current_command = 0x30;
        d.past_end = false;
        d.error_register = 0;
        d.status.busy = false;
        d.status.seek_complete = true;
        // Data is requested at once and without an interrupt. The first interrupt comes from
        // write_data, after the first sector has been stored.
        d.status.drq = true;
        d.status.err = false;
        d.buffer_index = 0;
        break;

    case 0x40: { // READ VERIFY SECTORS
        if (kind != IDE_DISK)
            ndebug::pdbprintf("read verify issued to non-disk");
        else {
            // Verifying a sector that does not exist cannot succeed.
            uint32_t sector;
            if (!calculate_logical_address(channel, &sector)) {
                ndebug::pdbprintf("read verify of sector %lu out of bounds, aborting", (unsigned long)sector);
                command_aborted(channel, value);
                break;
            }
        }
        status_done(d, false);
        raise_interrupt(channel);
        break;
    }

    case 0x70: { // SEEK
        if (kind != IDE_DISK) {
            ndebug::pdbprintf("write cmd 0x70 (SEEK) not supported for non-disk");
            command_aborted(channel, value);
            break;
        }
        uint32_t sector;
        // Only the address is checked and no file position moves, because load_sector and
        // write_data seek for themselves before each sector.
        if (!calculate_logical_address(channel, &sector)) {
            ndebug::pdbprintf("initial seek to sector %lu out of bounds, aborting", (unsigned long)sector);
            command_aborted(channel, value);
            break;
        }
        d.error_register = 0;
        status_seek_done(d, false);
        d.buffer_index = 0;
        raise_interrupt(channel);
        break;
    }

    case 0x90: // EXECUTE DEVICE DIAGNOSTIC
        if (d.status.busy) ndebug::dbprintf("diagnostic command: BSY bit set");
        if (kind != IDE_DISK) ndebug::dbprintf("drive diagnostics issued to non-disk");
        d.error_register = 0x81;
        d.status.drq = false;
        d.status.err = false;
        break;

    case 0x91: // INITIALIZE DEVICE PARAMETERS
        if (d.status.busy) ndebug::dbprintf("init drive parameters command: BSY bit set");
        if (kind != IDE_DISK) {
            ndebug::dbprintf("initialize drive parameters issued to non-disk");
            if (kind == IDE_NONE)
                ndebug::dbprintf("init drive params: disk ata%d-%d not present", channel,
                                 (int)channels[channel].drive_select);
        } else {
            // The geometry comes from the options and is not changed here; a different request is
            // only logged and then reported as done. The head register holds the highest head
            // number, so 16 heads are requested as 15.
            if (d.sector_count != d.image->sectors)
                ndebug::dbprintf("init drive params: sector count doesnt match %d != %d", d.sector_count,
                                 d.image->sectors);
            if (d.head_no != d.image->heads - 1)
                ndebug::dbprintf("init drive params: head number doesn't match %d != %d", d.head_no,
                                 d.image->heads - 1);
        }
        status_done(d, false);
        raise_interrupt(channel);
        break;

    case 0xA0: // PACKET
        if (kind == IDE_CDROM)
            start_packet(channel);
        else
            command_aborted(channel, value);
        break;

    case 0xA1: // IDENTIFY PACKET DEVICE
        if (kind != IDE_CDROM) {
            command_aborted(channel, value);
            break;
        }
        // This resets the buffer position and opens the data phase, and the next call fills the
        // buffer that the guest will read.
        start_identify(channel, value);
        identify_ATAPI_drive(channel);
        break;

    case 0xA2: // SERVICE
        if (kind == IDE_CDROM)
            ndebug::dbprintf("ATAPI SERVICE not implemented");
        else
            command_aborted(channel, value);
        break;

    case 0xC6: // SET MULTIPLE MODE
        // Accepts powers of two from 2 to 128. Any other count, 0 and 1 included, aborts and keeps
        // the previous block size.
        switch (d.sector_count) {
        case 2:
        case 4:
        case 8:
        case 16:
        case 32:
        case 64:
        case 128:
            if (kind != IDE_DISK) ndebug::dbprintf("set multiple mode issued to non-disk");
            d.sectors_per_block = d.sector_count;
            status_done(d, false);
            break;
        default: command_aborted(channel, value);
        }
        break;

    case 0xC8: // READ DMA
    case 0xCA: // WRITE DMA
        // DMA transfers are refused, which leaves the guest the port transfers of commands 0x20,
        // 0x21 and 0x30.
        command_aborted(channel, value);
        break;

    case 0xE5: // CHECK POWER MODE
        status_done(d, false);
        d.sector_count = 0xFF;
        raise_interrupt(channel);
        break;

    case 0xEC: // IDENTIFY DEVICE
        if (kind == IDE_DISK) {
            start_identify(channel, value);
            identify_drive(channel);
        } else {
            if (kind == IDE_CDROM) {
                // A CD-ROM drive refuses this command but first shows the packet device signature.
                // A driver can recognise it by that and go on to command 0xA1.
                d.head_no = 0;
                d.sector_count = 1;
                d.sector_no = 1;
                d.cylinder_no = 0xEB14;
            }
            command_aborted(channel, value);
        }
        break;

    case 0xEF: // SET FEATURES
        // The switch only keeps the listed subcommands out of the log. Every subcommand is
        // aborted, known or not.
        switch (d.features) {
        case 0x02:
        case 0x03:
        case 0x55:
        case 0x66:
        case 0x82:
        case 0xAA:
        case 0xCC: break;
        default: ndebug::dbprintf("SET FEATURES with unknown subcommand: 0x%02x", d.features);
        }
        command_aborted(channel, value);
        break;

    default: {
        // The search serves the log message alone; the command is aborted whether or not a name is
        // found.
        const Unsupported *u = std::find_if(std::begin(unsupported_commands), std::end(unsupported_commands),
                                            [value](const Unsupported &x) { return x.code == value; });
        if (u != std::end(unsupported_commands))
            ndebug::dbprintf("write cmd 0x%02X (%s) not supported", value, u->name);
        else
            ndebug::pdbprintf("IO write(1f7h): command 0x%02x", value);
        command_aborted(channel, value);
    }
    }
}

// The words go into the buffer low byte first, so that the data port's lanes deliver each word whole.
static void copy_identification(ata_drive_state_t &d) {
    // The word 0x0040 is stored as 40 00, which identify_lanes_read turns back into 0x0040.
    for (int i = 0; i < 256; i++) {
        d.buffer[2 * i] = d.id_drive[i] & 0xFF;
        d.buffer[2 * i + 1] = d.id_drive[i] >> 8;
    }
}

// Identify strings carry the first character of each pair in the high byte: "AB" becomes 0x4142.
// The 40 characters fill words 27 to 46, which is why init() pads the name to its full length.
static void put_model_name(ata_drive_state_t &d) {
    for (int i = 0; i < 20; i++)
        d.id_drive[27 + i] = (uint8_t)d.model_no[2 * i] << 8 | (uint8_t)d.model_no[2 * i + 1];
}

void bx_hard_drive_c::identify_drive(int channel) {
    ata_drive_state_t &d = selected(channel);
    const device_image_t &img = *d.image;
    const uint32_t total = (uint32_t)img.cylinders * (uint32_t)img.heads * (uint32_t)img.sectors;
    uint16_t *w = d.id_drive;
    std::memset(d.id_drive, 0, sizeof d.id_drive);
    w[0] = 0x0040;
    w[1] = img.cylinders;
    w[3] = img.heads;
    // Bytes per track, cut to 16 bits: 63 sectors give 32,256.
    w[4] = (uint16_t)((uint32_t)img.sectors * 512);
    w[5] = 512;
    w[6] = img.sectors;
    put_model_name(d);
    w[48] = 1;
    w[49] = 0x0200;
    w[51] = 0x0200;
    w[52] = 0x0200;
    // The current geometry repeats words 1, 3 and 6, because INITIALIZE DEVICE PARAMETERS never
    // changes it.
    w[54] = img.cylinders;
    w[55] = img.heads;
    w[56] = img.sectors;
    // The total is split low word first: 1024 x 16 x 63 = 1,032,192 is 0xFC000, so word 57 is
    // 0xC000 and word 58 is 0x000F. Words 60 and 61 give the same total for LBA.
    w[57] = total & 0xFFFF;
    w[58] = total >> 16;
    w[60] = total & 0xFFFF;
    w[61] = total >> 16;
    w[80] = 0x0006;
    w[82] = w[83] = w[84] = w[85] = 0x4000;
    w[87] = 0x4000;
    // Must come last, since the data port reads the buffer and would miss later changes to the
    // words.
    copy_identification(d);
}

void bx_hard_drive_c::identify_ATAPI_drive(int channel) {
    ata_drive_state_t &d = selected(channel);
    uint16_t *w = d.id_drive;
    std::memset(d.id_drive, 0, sizeof d.id_drive);
    w[0] = 0x85C0;
    static const char serial[] = " VT00001";
    // Eight characters go into four words, the first of each pair in the high byte, so the opening
    // space and V make 0x2056.
    for (int i = 0; i < 4; i++)
        w[10 + i] = (uint8_t)serial[2 * i] << 8 | (uint8_t)serial[2 * i + 1];
    static const char firmware[] = "ALPHA1  ";
    for (int i = 0; i < 4; i++)
        w[23 + i] = (uint8_t)firmware[2 * i] << 8 | (uint8_t)firmware[2 * i + 1];
    put_model_name(d);
    w[48] = 1;
    w[49] = 0x0200;
    w[53] = 0x0003;
    w[63] = 0x0103;
    w[64] = 0x0001;
    w[65] = w[66] = 180;
    w[67] = 300;
    w[68] = 180;
    w[71] = w[72] = 30;
    w[80] = 30;
    copy_identification(d);
}

uint32_t bx_hard_drive_c::get_cd_media_status(uint32_t n) {
    // Looks at the two drives of channel 0 only. Any other number yields 0, the same answer as a
    // drive that is not ready.
    return n < 2 ? channels[0].drives[n].cdrom.ready : 0;
}
