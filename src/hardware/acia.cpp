/*
 * Decodes bus accesses by their offset from the base and hands them to virtual register
 * operations, whose defaults here just store or return latched bytes; offsets other than 0 and 2
 * read as 0 and ignore writes.
 */
#include "hardware/acia.h"

ACIA::ACIA(uint32_t base, uint32_t size) : BASE_IO(base, size) {}

void ACIA::reset() {
    status = TDRE;
}

uint8_t ACIA::handleRead(uint32_t address) {
    switch (address - base) {
    case 0:
        return ReadStatus();
    case 2:
        return ReadData();
    default:
        return 0;
    }
}

void ACIA::handleWrite(uint32_t address, uint8_t value) {
    switch (address - base) {
    case 0:
        // With both low bits set the value never reaches WriteControl, so control keeps its old
        // contents.
        if ((value & 3) == 3)
            status = TDRE; // master reset
        else
            WriteControl(value);
        break;
    case 2:
        WriteData(value);
        break;
    default:
        break;
    }
}

uint8_t ACIA::ReadStatus() {
    return status;
}
void ACIA::WriteControl(uint8_t value) {
    control = value;
}
uint8_t ACIA::ReadData() {
    return rx_data;
}
void ACIA::WriteData(uint8_t value) {
    tx_data = value;
}
