// The ATAPI side of the IDE drive model: CD-ROM drives, the packet protocol with its data-in blocks and
// sense data, the packet commands, and the medium operations of the disk dialog.
#include <algorithm>
#include <cstring>

#include "core/ndebug.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "hardware/harddrive.h"

namespace {

// A packet arrives as six 16-bit data writes; the one that fills it up to this size also runs it.
constexpr uint32_t PACKET_SIZE = 12;

// Interrupt reason bits in the sector count register.
constexpr uint8_t IR_CD = 0x01, IR_IO = 0x02, IR_REL = 0x04;

// Changes just the two low bits and keeps the rest of the register. C/D alone asks the guest for
// the packet, I/O alone offers it data, and both together mean that the command is complete.
void set_reason(ata_drive_state_t &d, bool cd, bool io) {
    d.sector_count = (d.sector_count & ~(IR_CD | IR_IO)) | (cd ? IR_CD : 0) | (io ? IR_IO : 0);
}

} // namespace

void bx_hard_drive_c::init_cdrom(int channel, int n) {
    ata_drive_state_t &d = channels[channel].drives[n];
    bx_ide_options_t &opt = bx_options.ide[n];
    d.device_type = IDE_CDROM;
    d.cdrom.locked = false;
    d.sense.sense_key = SENSE_NONE;
    d.sense.asc = 0;
    d.sense.ascq = 0;
    d.sector_count = 0;
    // Owned by the drive until release_cdrom deletes it. It is created even when no disc is
    // configured, so that set_cd_media_status can insert one later.
    d.cdrom.cd = new cdrom_interface(opt.path);
    d.cdrom.ready = false;
    if (opt.media_status) {
        // A disc that can not be inserted clears the configured status as well, so the options and
        // the drive agree. The capacity is read only after a successful insertion.
        if (d.cdrom.cd->insert_cdrom()) {
            d.cdrom.ready = true;
            d.cdrom.capacity = d.cdrom.cd->capacity();
        } else
            opt.media_status = 0;
    }
}

void bx_hard_drive_c::release_cdrom(ata_drive_state_t &d) {
    delete d.cdrom.cd;
    // The null pointer makes a second release harmless and makes set_cd_media_status refuse to
    // insert a disc.
    d.cdrom.cd = nullptr;
    d.cdrom.ready = false;
}

void bx_hard_drive_c::start_packet(int channel) {
    ata_drive_state_t &d = selected(channel);
    // Both requests are only logged; the packet is still taken and answered through the data
    // register.
    if (d.features & 1) ndebug::pdbprintf("PACKET-DMA not supported");
    if (d.features & 2) ndebug::pdbprintf("PACKET-overlapped not supported");
    d.sector_count = 1; // C/D 1, I/O 0, REL 0, tag 0
    d.status.busy = false;
    d.status.drq = true;
    d.status.err = false;
    d.current_command = 0xA0;
    d.buffer_index = 0;
}

// Packet bytes are taken only while the drive asks for the packet; once it has run, the command stays
// current but later data writes would run it again or store past the packet.
void bx_hard_drive_c::packet_command(int channel, uint32_t value) {
    ata_drive_state_t &d = selected(channel);
    if ((d.sector_count & (IR_CD | IR_IO)) != IR_CD || d.buffer_index >= PACKET_SIZE) {
        ndebug::pdbprintf("IO write(f00000): buffer_index >= PACKET_SIZE");
        return;
    }
    // The low byte of each word is the earlier packet byte, so the command code is the low byte of
    // the first write.
    d.buffer[d.buffer_index] = value & 0xFF;
    d.buffer[d.buffer_index + 1] = (value >> 8) & 0xFF;
    d.buffer_index += 2;
    if (d.buffer_index >= PACKET_SIZE) atapi_cmd_execute(channel);
}

// Returns the next io_len bytes of the reply, the first one in the low bits. Two counters run side
// by side: buffer_index is the position in the buffer, drq_index the position in the block
// announced to the guest. They differ because one announced block can span several buffer fills: a
// byte count of 32768 covers sixteen CD blocks of 2048 bytes.
uint32_t bx_hard_drive_c::read_packet_data(int channel, unsigned io_len) {
    ata_drive_state_t &d = selected(channel);
    // The buffer is used up, or a READ has just started: init_send_atapi_command puts the index at
    // the end for a lazy reply, so the first data read fetches the first CD block.
    if (d.buffer_index >= IDE_BUFFER_SIZE) {
        if (d.buffer_index > IDE_BUFFER_SIZE) ndebug::dbprintf("index > 2048 : 0x%x", d.buffer_index);
        // Reads past the blocks asked for (a guest that does not follow the byte counts) get zeros.
        if ((d.atapi.command == 0x28 || d.atapi.command == 0xA8) && d.cdrom.remaining_blocks) {
            // A failed read ends the whole command with an error. next_lba and remaining_blocks
            // move on only after a success.
            if (!d.cdrom.cd->read_block(d.buffer, d.cdrom.next_lba)) {
                atapi_cmd_error(channel, SENSE_MEDIUM_ERROR, ASC_UNRECOVERED_READ_ERROR);
                return 0;
            }
            d.cdrom.next_lba++;
            d.cdrom.remaining_blocks--;
            d.buffer_index = 0;
        }
    }
    const uint32_t i = d.buffer_index;
    uint32_t value = buf_get(d, i);
    if (io_len >= 2) value |= buf_get(d, i + 1) << 8;
    if (io_len == 4) value |= buf_get(d, i + 2) << 16 | (uint32_t)buf_get(d, i + 3) << 24;
    buf_advance(d, io_len);
    d.drq_index += io_len;

    // An odd block size read by words or longs steps past the block's end instead of onto it.
    if (d.drq_index >= d.atapi.drq_bytes) {
        d.status.drq = false;
        d.drq_index = 0;
        d.atapi.total_bytes_remaining -= d.atapi.drq_bytes;
        set_reason(d, d.sector_count & IR_CD, true);
        // More data follows, so the next block is announced with its own interrupt, and the last
        // one shrinks to what is left. A READ of three CD blocks with a byte count of 4096 goes
        // out as 4096 and then 2048 bytes.
        if (d.atapi.total_bytes_remaining > 0) {
            d.status.busy = false;
            d.status.drq = true;
            set_reason(d, false, true);
            if ((int64_t)d.cylinder_no > d.atapi.total_bytes_remaining)
                d.cylinder_no = (uint16_t)d.atapi.total_bytes_remaining;
            d.atapi.drq_bytes = d.cylinder_no;
            raise_interrupt(channel);
        } else
            atapi_cmd_nop(channel); // the command is complete
    }
    return value;
}

// Prepares the registers for a reply of req_length bytes, cut to alloc_length. On entry the
// cylinder register holds the guest's limit for one block, on return the size of the first block.
// The buffer is not filled and no interrupt is raised here: the caller stores its data and then
// calls ready_to_send_atapi.
void bx_hard_drive_c::init_send_atapi_command(int channel, uint8_t command, uint64_t req_length,
                                              int64_t alloc_length, bool lazy) {
    ata_drive_state_t &d = selected(channel);
    uint32_t limit = d.cylinder_no;
    if (limit == 0xFFFF) limit = 0xFFFE;
    // A block of odd length is acceptable only when it carries everything. A limit of 7 for an
    // 18-byte reply becomes 6 and gives three blocks of 6.
    if ((limit & 1) && (int64_t)limit < alloc_length) limit--;
    // A limit of 0 would make blocks that never end.
    if (limit == 0) {
        ndebug::pdbprintf("ATAPI command with zero byte count");
        limit = 0xFFFE;
    }
    if (alloc_length < 0) ndebug::pdbprintf("Allocation length < 0");
    // A length left at 0 would announce a block without any bytes.
    if (alloc_length == 0) alloc_length = limit;
    set_reason(d, false, true);
    d.status.busy = false;
    d.status.drq = true;
    d.status.err = false;
    // The end position marks the buffer as empty, so nothing is read from the disc until the guest
    // asks for data.
    d.buffer_index = lazy ? IDE_BUFFER_SIZE : 0;
    d.drq_index = 0;
    // The block is the smallest of the guest's limit, the reply and the allocation length. For a
    // 36-byte reply with an allocation length of 5 and a limit of 0xFFFE, the block and the total
    // are both 5.
    limit = (uint32_t)std::min<uint64_t>(limit, req_length);
    if (alloc_length >= 0) limit = (uint32_t)std::min<int64_t>(limit, alloc_length);
    d.cylinder_no = (uint16_t)limit;
    d.atapi.command = command;
    d.atapi.drq_bytes = limit;
    d.atapi.total_bytes_remaining = std::min<int64_t>((int64_t)req_length, alloc_length);
}

// Completes a command successfully, either one without data or one whose last block has just been
// read.
void bx_hard_drive_c::atapi_cmd_nop(int channel) {
    ata_drive_state_t &d = selected(channel);
    set_reason(d, true, true);
    d.sector_count &= ~IR_REL;
    status_done(d, false);
    raise_interrupt(channel);
}

void bx_hard_drive_c::atapi_cmd_error(int channel, uint32_t sense_key, uint8_t asc) {
    ata_drive_state_t &d = selected(channel);
    // The sense key fills the upper four bits, so a key of 5 reads as 0x50. The key and its
    // additional code are also kept in d.sense, from which REQUEST SENSE builds its reply.
    d.error_register = sense_key << 4;
    set_reason(d, true, true);
    d.sector_count &= ~IR_REL;
    status_done(d, false);
    d.status.err = true;
    d.sense.sense_key = sense_key;
    d.sense.asc = asc;
    d.sense.ascq = 0;
    raise_interrupt(channel);
}

// The mode parameter header, then the page.
void bx_hard_drive_c::init_mode_sense_single(int channel, const uint8_t *page, int size,
                                             uint16_t length_field) {
    ata_drive_state_t &d = selected(channel);
    const int n = channels[channel].drive_select;
    // This overwrites the packet, which lies in the same buffer, so a caller must have taken its
    // fields out before.
    d.buffer[0] = length_field >> 8;
    d.buffer[1] = length_field & 0xFF;
    d.buffer[2] = bx_options.ide[n].media_status ? 0x12 : 0x70;
    std::memset(d.buffer + 3, 0, 5);
    std::memcpy(d.buffer + 8, page, size);
}

// Answers two pages: 0x01 with its current values, and 0x2A with its current or default values;
// everything else is an error. Byte 2 holds the kind of values in its top two bits and the page in
// the rest: 0x6A is kind 1, changeable values, of page 0x2A, and is refused.
void bx_hard_drive_c::mode_sense(int channel) {
    ata_drive_state_t &d = selected(channel);
    const uint8_t *p = d.buffer;
    const int pc = p[2] >> 6, code = p[2] & 0x3F;
    const uint16_t alloc = do_get_mem_word(p + 7);
    const bool curr_only = code == 0x0D || code == 0x0E || code == 0x3F;
    auto error_recovery = [&] {
        init_send_atapi_command(channel, 0x5A, 16, alloc);
        // The 16 bytes are the 8-byte header and the 8-byte page; 0x000E is that total without the
        // two bytes of the length field itself.
        init_mode_sense_single(channel, d.cdrom.error_recovery.data, 8, 0x000E);
        ready_to_send_atapi(channel);
    };
    auto capabilities = [&] {
        // Bit 1 of byte 6 follows the lock set by PREVENT ALLOW MEDIUM REMOVAL, so the page is
        // built anew for each request.
        const uint8_t page[20] = {0x2A, 0x12, 0x00, 0x00, 0x70, 0x60, (uint8_t)(d.cdrom.locked ? 0x2B : 0x29),
                                  0x00, 0x02, 0xC2, 0x00, 0x02, 0x02, 0x00, 0x02, 0xC2, 0x00, 0x00, 0x00, 0x00};
        init_send_atapi_command(channel, 0x5A, 28, alloc);
        init_mode_sense_single(channel, page, sizeof page, 0x0022);
        ready_to_send_atapi(channel);
    };
    // The guest gets the same error as for the pages refused by name below; only the log line
    // differs.
    auto not_implemented = [&] {
        ndebug::dbprintf("cdrom: MODE SENSE PC=%x, PageCode=%x, not implemented by device", pc, code);
        atapi_cmd_error(channel, SENSE_ILLEGAL_REQUEST, ASC_INV_FIELD_IN_CMD_PACKET);
    };
    switch (pc) {
    case 0:
        if (code == 0x01)
            error_recovery();
        else if (code == 0x2A)
            capabilities();
        else if (curr_only) {
            ndebug::pdbprintf("cdrom: MODE SENSE (curr), code=%x", code);
            atapi_cmd_error(channel, SENSE_ILLEGAL_REQUEST, ASC_INV_FIELD_IN_CMD_PACKET);
        } else
            not_implemented();
        break;
    case 1:
        if (code == 0x01 || code == 0x2A || curr_only) {
            ndebug::pdbprintf("cdrom: MODE SENSE (chg), code=%x", code);
            atapi_cmd_error(channel, SENSE_ILLEGAL_REQUEST, ASC_INV_FIELD_IN_CMD_PACKET);
        } else
            not_implemented();
        break;
    case 2:
        if (code == 0x2A)
            capabilities();
        else if (code == 0x01 || curr_only) {
            ndebug::pdbprintf("cdrom: MODE SENSE (dflt), code=%x", code);
            atapi_cmd_error(channel, SENSE_ILLEGAL_REQUEST, ASC_INV_FIELD_IN_CMD_PACKET);
        } else
            not_implemented();
        break;
    // The remaining kind, 3, asks for saved values, and it has an error code of its own.
    default: atapi_cmd_error(channel, SENSE_ILLEGAL_REQUEST, ASC_SAVING_PARAMETERS_NOT_SUPPORTED);
    }
}

// Runs a complete packet. Each path through a command ends in exactly one of three ways:
// atapi_cmd_nop, atapi_cmd_error or ready_to_send_atapi. A new command must do the same, or the
// guest is left without an answer.
void bx_hard_drive_c::atapi_cmd_execute(int channel) {
    ata_drive_state_t &d = selected(channel);
    const int n = channels[channel].drive_select;
    // Since both share the buffer, a packet field must be read before the reply is stored over it.
    uint8_t *const p = d.buffer; // the packet, then the reply
    const uint8_t code = p[0];
    const bool ready = d.cdrom.ready;
    auto not_ready = [&] { atapi_cmd_error(channel, SENSE_NOT_READY, ASC_MEDIUM_NOT_PRESENT); };
    auto illegal = [&](uint8_t asc = ASC_INV_FIELD_IN_CMD_PACKET) {
        atapi_cmd_error(channel, SENSE_ILLEGAL_REQUEST, asc);
    };

    switch (code) {
    case 0x00: // TEST UNIT READY
        if (ready)
            atapi_cmd_nop(channel);
        else
            not_ready();
        break;

    case 0x03: { // REQUEST SENSE
        init_send_atapi_command(channel, code, 18, p[4]);
        uint8_t r[18] = {0xF0, 0x00, (uint8_t)d.sense.sense_key};
        std::memcpy(r + 3, d.sense.information, 4);
        // The number of bytes that follow this one: 18 in all less the first 8.
        r[7] = 10;
        std::memcpy(r + 8, d.sense.specific_inf, 4);
        r[12] = d.sense.asc;
        r[13] = d.sense.ascq;
        r[14] = d.sense.fruc;
        std::memcpy(r + 15, d.sense.key_spec, 3);
        std::memcpy(p, r, sizeof r);
        ready_to_send_atapi(channel);
        break;
    }

    case 0x12: { // INQUIRY
        init_send_atapi_command(channel, code, 36, p[4]);
        static const uint8_t reply[36] = {0x05, 0x80, 0x00, 0x21, 0x1F, 0x00, 0x00, 0x00, 'V', 'T', 'A', 'B',
                                          ' ',  ' ',  ' ',  ' ',  'r',  'b',  'T',  'u',  'C', 'D', 'o', ' ',
                                          'O',  'M',  '-',  'R',  ' ',  ' ',  ' ',  ' ',  '1', '.', '0', ' '};
        // The whole reply is stored whatever the allocation length is; the totals set above decide
        // how much of it the guest can read.
        std::memcpy(p, reply, sizeof reply);
        ready_to_send_atapi(channel);
        break;
    }

    case 0x1B: // START STOP UNIT
        // Only the value 2, eject, changes anything. The other three are acknowledged without
        // effect, so a guest that starts or stops the disc sees success.
        switch (p[4] & 3) {
        case 0: ndebug::dbprintf("Stop disc not implemented"); break;
        case 1: ndebug::dbprintf("FIXME: ATAPI start disc not reading TOC"); break;
        case 2:
            if (ready) d.cdrom.cd->eject_cdrom();
            d.cdrom.ready = false;
            bx_options.ide[n].media_status = 0;
            break;
        case 3: break;
        }
        atapi_cmd_nop(channel);
        break;

    case 0x1E: // PREVENT ALLOW MEDIUM REMOVAL
        if (ready) {
            // While this is set, set_cd_media_status refuses to take the disc out.
            d.cdrom.locked = p[4] & 1;
            atapi_cmd_nop(channel);
        } else
            not_ready();
        break;

    case 0x25: // READ CAPACITY: the address of the last block and the block length
        init_send_atapi_command(channel, code, 8, 8);
        if (ready) {
            // An empty disc reports 0, because 0 - 1 would wrap to 0xFFFFFFFF.
            do_put_mem_long(p, d.cdrom.capacity ? d.cdrom.capacity - 1 : 0);
            do_put_mem_long(p + 4, 2048);
            ready_to_send_atapi(channel);
        } else
            not_ready();
        break;

    case 0x28:   // READ(10)
    case 0xA8: { // READ(12)
        if (!ready) {
            not_ready();
            break;
        }
        const uint64_t lba = do_get_mem_long(p + 2);
        // READ(10) has a 16-bit count at byte 7, READ(12) a 32-bit one at byte 6. The 64-bit
        // variables keep lba + count and the byte total from overflowing.
        uint64_t count = code == 0x28 ? do_get_mem_word(p + 7) : do_get_mem_long(p + 6);
        const uint64_t cap = d.cdrom.capacity;
        // Tested before the address, so a read of no blocks succeeds even past the end of the
        // disc.
        if (count == 0) {
            atapi_cmd_nop(channel);
            break;
        }
        if (lba >= cap) {
            illegal(ASC_LOGICAL_BLOCK_OOR);
            break;
        }
        // A read that runs over the end is shortened, not refused: with a capacity of 1000, five
        // blocks from 998 become two.
        if (lba + count > cap) count = cap - lba;
        init_send_atapi_command(channel, code, count * 2048, (int64_t)count * 2048, true);
        // read_packet_data continues from these two values, one block for each buffer fill.
        d.cdrom.next_lba = (uint32_t)lba;
        d.cdrom.remaining_blocks = (uint32_t)count;
        ready_to_send_atapi(channel);
        break;
    }

    case 0x2B: // SEEK(10)
        if (!ready)
            not_ready();
        else if (do_get_mem_long(p + 2) > d.cdrom.capacity)
            illegal(ASC_LOGICAL_BLOCK_OOR);
        else
            atapi_cmd_nop(channel);
        break;

    case 0x42: // READ SUB-CHANNEL
        if (!ready)
            not_ready();
        else if (p[2] & 0x40) {
            ndebug::dbprintf("Read sub-channel with SubQ not implemented");
            illegal();
        } else {
            // With bit 6 of byte 2 clear no sub-channel data is wanted, and four zero bytes are
            // the whole reply.
            init_send_atapi_command(channel, code, 4, do_get_mem_word(p + 7));
            std::memset(p, 0, 4);
            ready_to_send_atapi(channel);
        }
        break;

    case 0x43: { // READ TOC
        if (!ready) {
            not_ready();
            break;
        }
        // Taken out now, because read_toc writes its result over the packet.
        const uint16_t alloc = do_get_mem_word(p + 7);
        const int format = p[9] >> 6;
        if (format == 0) {
            const bool msf = p[1] & 2;
            const int start_track = p[6];
            int length = 0;
            if (!d.cdrom.cd->read_toc(p, &length, msf, start_track, 0))
                illegal();
            else {
                // The length is known only after read_toc has run. Setting up the transfer this
                // late is possible because it leaves the buffer contents alone.
                init_send_atapi_command(channel, code, length, alloc);
                ready_to_send_atapi(channel);
            }
        } else if (format == 1) {
            init_send_atapi_command(channel, code, 12, alloc);
            static const uint8_t session[12] = {0x00, 0x0A, 0x01, 0x01};
            std::memcpy(p, session, sizeof session);
            ready_to_send_atapi(channel);
        } else {
            ndebug::dbprintf("(READ TOC) Format %d not supported", format);
            illegal();
        }
        break;
    }

    case 0x5A: // MODE SENSE(10)
        mode_sense(channel);
        break;

    case 0xBD: { // MECHANISM STATUS
        // The length lies at byte 8 here, not at byte 7 as in the ten-byte commands. The command
        // is answered without a disc too, so ready is not tested.
        const uint16_t alloc = do_get_mem_word(p + 8);
        if (alloc == 0) ndebug::dbprintf("Zero allocation length to MECHANISM STATUS not impl.");
        init_send_atapi_command(channel, code, 8, alloc);
        static const uint8_t status[8] = {0, 0, 0, 0, 0, 1, 0, 0};
        std::memcpy(p, status, sizeof status);
        ready_to_send_atapi(channel);
        break;
    }

    case 0xBE: // READ CD
        if (!ready)
            not_ready();
        else {
            ndebug::dbprintf("Read CD with CD present not implemented");
            illegal();
        }
        break;

    // These are recognised but refused; unlike an unknown code they leave no log line.
    case 0x44: // READ HEADER
    case 0x45: // PLAY AUDIO(10)
    case 0x46: // GET CONFIGURATION
    case 0x47: // PLAY AUDIO MSF
    case 0x4A: // GET EVENT STATUS NOTIFICATION
    case 0x4B: // PAUSE/RESUME
    case 0x4E: // STOP PLAY/SCAN
    case 0x51: // READ DISC INFORMATION
    case 0x55: // MODE SELECT(10)
    case 0xA6: // LOAD/UNLOAD
    case 0xB9: // READ CD MSF
    case 0xBA: // SCAN
    case 0xBB: // SET CD SPEED
    case 0xBC: // PLAY CD
        illegal();
        break;

    default:
        ndebug::dbprintf("Unknown ATAPI command 0x%x (%d)", code, code);
        illegal();
    }
}

// Inserts a disc for a non-zero status and ejects it for 0, for the two drives of channel 0 only.
// The result is the state the drive ends up in, 1 with a disc and 0 without, so the caller must
// compare it with what it asked for.
uint32_t bx_hard_drive_c::set_cd_media_status(uint32_t n, uint32_t status) {
    if (n >= 2) return 0;
    ata_drive_state_t &d = channels[0].drives[n];
    // Nothing to do when the drive is already in that state; in particular, no second interrupt is
    // raised.
    if (status == (uint32_t)d.cdrom.ready) return status;
    if (d.device_type != IDE_CDROM || !d.cdrom.cd) return 0;
    bx_ide_options_t &opt = bx_options.ide[n];
    if (status == 0) {
        // The guest has locked the drive, so the disc stays in and the answer is still 1.
        if (d.cdrom.locked) return 1;
        d.cdrom.cd->eject_cdrom();
        d.cdrom.ready = false;
        opt.media_status = 0;
        return 0;
    }
    // The path is passed again, so an image chosen since the drive was set up is the one that gets
    // inserted.
    if (d.cdrom.cd->insert_cdrom(opt.path)) {
        d.cdrom.ready = true;
        d.cdrom.capacity = d.cdrom.cd->capacity();
        opt.media_status = 1;
        // The drive whose medium changed reports it, whichever drive is selected.
        d.sense.sense_key = SENSE_UNIT_ATTENTION;
        d.sense.asc = 0;
        d.sense.ascq = 0;
        raise_interrupt(0);
        return 1;
    }
    // After a failed insertion the drive counts as empty, and the option is cleared to match.
    d.cdrom.ready = false;
    opt.media_status = 0;
    return 0;
}
