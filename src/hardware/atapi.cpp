// The ATAPI side of the IDE drive model: CD-ROM drives and their packet commands.
#include "hardware/harddrive.h"

void bx_hard_drive_c::init_cdrom(int channel, int n) {
    ata_drive_state_t &d = channels[channel].drives[n];
    d.device_type = IDE_CDROM;
    d.cdrom.locked = false;
    d.sense.sense_key = SENSE_NONE;
    d.sense.asc = 0;
    d.sense.ascq = 0;
    d.sector_count = 0;
    d.cdrom.ready = false;
}

void bx_hard_drive_c::release_cdrom(ata_drive_state_t &) {}

void bx_hard_drive_c::start_packet(int channel) {
    command_aborted(channel, 0xA0);
}

void bx_hard_drive_c::packet_command(int, uint32_t) {}

uint32_t bx_hard_drive_c::read_packet_data(int, unsigned) {
    return 0;
}

uint32_t bx_hard_drive_c::set_cd_media_status(uint32_t, uint32_t) {
    return 0;
}
