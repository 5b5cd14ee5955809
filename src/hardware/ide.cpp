/*
 * Forwards guest bus accesses of one, two and four bytes to the shared bx_hard_drive with their
 * width, and rebuilds the drive configuration both on construction and on every reset.
 */
#include "hardware/ide.h"

#include "core/parameters.h"
#include "hardware/harddrive.h"

IDE::IDE(uint32_t base, uint32_t size) : BASE_IO(base, size) {
    setup();
}
IDE::~IDE() {}

void IDE::reset() {
    setup();
}

void IDE::setup() {
    for (bx_ide_options_t &opt : bx_options.ide) {
        if (opt.present) {
            opt.device_type = opt.iscdrom ? 2 : 1;
            opt.media_status = 1;
        } else
            opt.device_type = 0;
    }
    // Must follow the loop, because init() sets the drives up from these options after releasing
    // what its previous call opened.
    bx_hard_drive.init();
}

uint8_t IDE::handleRead(uint32_t address) {
    return bx_hard_drive.read(address, 1) & 0xFF;
}
uint16_t IDE::handleReadW(uint32_t address) {
    return bx_hard_drive.read(address, 2) & 0xFFFF;
}
uint32_t IDE::handleReadL(uint32_t address) {
    return bx_hard_drive.read(address, 4);
}
void IDE::handleWrite(uint32_t address, uint8_t value) {
    bx_hard_drive.write(address, value, 1);
}
void IDE::handleWriteW(uint32_t address, uint16_t value) {
    bx_hard_drive.write(address, value, 2);
}
void IDE::handleWriteL(uint32_t address, uint32_t value) {
    bx_hard_drive.write(address, value, 4);
}
