// The IDE channel behind the bus front: two drives with their ATA task files, the ATA command set, the
// ATAPI packet commands of the CD-ROM drives and the medium operations of the disk dialog.
#pragma once

#include <algorithm>
#include <cstdint>

#include "hardware/diskimage.h"

class cdrom_interface;

enum { IDE_NONE = 0, IDE_DISK = 1, IDE_CDROM = 2 };

// Sense keys and additional sense codes of the packet commands.
enum _sense : uint32_t {
    SENSE_NONE = 0,
    SENSE_NOT_READY = 2,
    SENSE_MEDIUM_ERROR = 3,
    SENSE_ILLEGAL_REQUEST = 5,
    SENSE_UNIT_ATTENTION = 6
};
enum _asc : uint8_t {
    ASC_UNRECOVERED_READ_ERROR = 0x11,
    ASC_LOGICAL_BLOCK_OOR = 0x21,
    ASC_INV_FIELD_IN_CMD_PACKET = 0x24,
    ASC_SAVING_PARAMETERS_NOT_SUPPORTED = 0x39,
    ASC_MEDIUM_NOT_PRESENT = 0x3A
};

constexpr uint32_t IDE_BUFFER_SIZE = 2048;

struct ata_drive_state_t {
    device_image_t *image;
    int32_t device_type; // IDE_NONE, IDE_DISK, IDE_CDROM
    uint16_t id_drive[256];
    struct {
        bool busy;           // 0xF0001D bit 7
        bool drive_ready;    // bit 6; bits 5 (write fault) and 2 (corrected data) always read 0
        bool seek_complete;  // bit 4
        bool drq;            // bit 3
        bool index_pulse;    // bit 1
        uint32_t index_pulse_count;
        bool err; // bit 0
    } status;
    uint8_t error_register; // 0xF00005
    uint8_t head_no;        // 0xF00019 bits 0-3
    uint8_t sector_count;   // 0xF00009; on a CD-ROM drive the interrupt reason: bit 0 C/D, 1 I/O, 2 REL
    uint8_t sector_no;      // 0xF0000D
    uint16_t cylinder_no;   // 0xF00011 low, 0xF00015 high; the byte count limit of packet commands
    uint8_t buffer[IDE_BUFFER_SIZE];
    uint32_t buffer_index; // never above IDE_BUFFER_SIZE
    uint32_t drq_index;    // bytes moved in the current packet-data block
    uint8_t current_command;
    uint8_t sectors_per_block; // multiple-sector count
    bool lba_mode;             // 0xF00019 bit 6
    struct {
        bool reset;       // 0xF00039 bit 2, SRST
        bool disable_irq; // bit 1, nIEN
        bool reset_in_progress;
    } control;
    uint8_t features; // 0xF00005 written
    // A transfer ran past the disk's last sector (CHS) or the last 28-bit address: its next sector aborts.
    bool past_end;
    struct {
        bool ready;
        bool locked;
        cdrom_interface *cd;
        uint32_t capacity; // blocks of 2,048 bytes
        uint32_t next_lba;
        uint32_t remaining_blocks;
        error_recovery_t error_recovery;
    } cdrom;
    struct {
        uint32_t sense_key;
        uint8_t information[4];
        uint8_t specific_inf[4];
        uint8_t key_spec[3];
        uint8_t fruc;
        uint8_t asc;
        uint8_t ascq;
    } sense;
    struct {
        uint8_t command;
        uint32_t drq_bytes;
        int64_t total_bytes_remaining;
    } atapi;
    char model_no[41];
};

// The bounded buffer: bytes beyond its end read 0, writes there are dropped, the index stops at its end.
inline uint8_t buf_get(const ata_drive_state_t &d, uint32_t i) {
    return i < IDE_BUFFER_SIZE ? d.buffer[i] : 0;
}
inline void buf_put(ata_drive_state_t &d, uint32_t i, uint8_t v) {
    if (i < IDE_BUFFER_SIZE) d.buffer[i] = v;
}
inline void buf_advance(ata_drive_state_t &d, uint32_t n) {
    d.buffer_index = std::min(d.buffer_index + n, IDE_BUFFER_SIZE);
}

// A command or a step of its data phase ended without fault: ready, no error, DRQ as given; seek
// complete as it is.
inline void status_done(ata_drive_state_t &d, bool drq) {
    d.status.busy = false;
    d.status.drive_ready = true;
    d.status.drq = drq;
    d.status.err = false;
}

class bx_hard_drive_c {
  public:
    static constexpr int CHANNELS = 1;

    bx_hard_drive_c();
    ~bx_hard_drive_c();

    // Sets both drives up from bx_options.ide[0] and [1], after releasing what the previous call opened.
    void init();
    uint32_t read(uint32_t address, unsigned io_len);
    void write(uint32_t address, uint32_t value, unsigned io_len);
    static uint32_t read_handler(void *this_ptr, uint32_t address, unsigned io_len);
    static void write_handler(void *this_ptr, uint32_t address, uint32_t value, unsigned io_len);

    // The disk dialog's view of the CD-ROM drives: 1 when drive n holds a medium. Setting 0 ejects
    // (refused while locked), anything else inserts the medium of the drive's Path; both return the
    // resulting state.
    uint32_t get_cd_media_status(uint32_t n);
    uint32_t set_cd_media_status(uint32_t n, uint32_t status);

    struct channel_t {
        ata_drive_state_t drives[2];
        uint32_t drive_select;
        int (*ioaddr)(uint32_t address); // guest address to register number, -1 for none
    } channels[CHANNELS];

    ata_drive_state_t &selected(int channel = 0) { return channels[channel].drives[channels[channel].drive_select]; }

  private:
    // The channel and register number of a guest address (-1 for none), the address as the channel sees it.
    int port_of(uint32_t &address, unsigned io_len, int &channel) const;
    void command(int channel, uint8_t value);
    uint32_t read_data(int channel, unsigned io_len);
    void write_data(int channel, uint32_t value, unsigned io_len);
    bool either_present(int channel) const;

    void raise_interrupt(int channel);
    void release_interrupt();
    void command_aborted(int channel, unsigned value);
    bool calculate_logical_address(int channel, uint32_t *sector);
    void increment_address(int channel);
    bool load_sector(int channel, uint32_t sector, bool first);
    void start_identify(int channel, uint8_t value);
    void identify_drive(int channel);
    void identify_ATAPI_drive(int channel);

    // Packet commands and the CD medium.
    void init_cdrom(int channel, int n);
    void release_cdrom(ata_drive_state_t &d);
    void start_packet(int channel);
    void packet_command(int channel, uint32_t value);
    uint32_t read_packet_data(int channel, unsigned io_len);
    void atapi_cmd_execute(int channel);
    void init_send_atapi_command(int channel, uint8_t command, uint64_t req_length, int64_t alloc_length,
                                 bool lazy = false);
    void ready_to_send_atapi(int channel) { raise_interrupt(channel); }
    void atapi_cmd_nop(int channel);
    void atapi_cmd_error(int channel, uint32_t sense_key, uint8_t asc);
    void init_mode_sense_single(int channel, const uint8_t *page, int size, uint16_t length_field);
    void mode_sense(int channel);
};

extern bx_hard_drive_c bx_hard_drive;

// The register number of a guest address of the channel.
int fcha2io(uint32_t address);
