/*
 * Emulates a two-channel serial controller whose registers are reached through one pointer shared
 * by both channels: a control write of 0-15 selects a register, and the next control access uses
 * it. The host port behind channel B supplies a status word; its low byte becomes register 0 and
 * its high byte, masked by `enabled`, becomes `pending`. Both the periodic IRQ() and a guest read
 * of channel B's register 0 refresh that state. IRQ() and update_request() turn it into an
 * interrupt request, and doInterrupt() then builds the vector from WR2 and the source.
 */
#include "hardware/scc.h"

#include <cstring>

#include "cpu/newcpu.h"
#include "hardware/serial.h"

namespace {

// Baud rates by WR13 and WR12.
struct BaudRow {
    uint8_t wr13, wr12;
    uint32_t baud;
};
// clang-format off
const BaudRow baud_table[] = {
    {0x00, 0x00, 230400}, {0x00, 0x01, 75},    {0x00, 0x02, 115200}, {0x00, 0x04, 50},
    {0x00, 0x06, 57600},  {0x00, 0x0A, 38400}, {0x00, 0x0B, 19200},  {0x00, 0x16, 19200},
    {0x00, 0x18, 9600},   {0x00, 0x2E, 9600},  {0x00, 0x32, 4800},   {0x00, 0x44, 57600},
    {0x00, 0x5E, 4800},   {0x00, 0x67, 2400},  {0x00, 0x7C, 38400},  {0x00, 0x7E, 57600},
    {0x00, 0x8A, 1800},   {0x00, 0xBE, 2400},  {0x00, 0xD0, 1200},   {0x00, 0xE4, 38400},
    {0x00, 0xFE, 1800},   {0x01, 0x7E, 1200},  {0x01, 0xA1, 600},    {0x02, 0xFE, 600},
    {0x03, 0x45, 300},    {0x04, 0xE8, 200},   {0x05, 0xFE, 300},    {0x06, 0x8C, 150},
    {0x07, 0x4D, 134},    {0x08, 0xEE, 110},   {0x0D, 0x1A, 75},     {0x13, 0xA8, 50},
};
// clang-format on

// The vector codes by source (the pending bit number), in status-low (bits 3-1) and status-high
// (bits 6-4) form; index 6 is "none pending".
const uint8_t code_low[7] = {0x02, 0x00, 0x04, 0x0A, 0x08, 0x0C, 0x06};
// Each entry is the code_low code with its three bits in reverse order: 0x02 is 001 in bits 3-1
// and becomes 100 in bits 6-4, 0x40.
const uint8_t code_high[7] = {0x40, 0x00, 0x20, 0x50, 0x10, 0x30, 0x60};

// The highest set bit from bit 5 down, or 6 when none is set.
int highest(uint8_t bits) {
    for (int b = 5; b >= 0; b--)
        if (bits & (1 << b)) return b;
    return 6;
}

} // namespace

SCC::SCC(uint32_t base, uint32_t size) : BASE_IO(base, size), serial(new Serialport) {
    // reset() calls into the serial port, so the initializer list has to create it first.
    reset();
}

SCC::~SCC() {
    delete serial;
}

void SCC::setSerial(Serial *port) {
    // Pointers taken earlier from getSerial() dangle from here on. `port` must not be null, and it
    // does not receive the baud rate or the RTS and DTR levels already written.
    delete serial;
    serial = port;
}

void SCC::reset() {
    pointer = 0;
    memset(reg, 0, sizeof(reg));
    for (int ch = A; ch <= B; ch++) {
        reg[ch][15] = 0xF8;
        reg[ch][14] = 0xA0;
        reg[ch][11] = 8;
        reg[ch][0] = 4;
    }
    pending = enabled = 0;
    received = 0;
    serial->reset();
}

void SCC::channel_reset(int ch) {
    reg[ch][15] = 0xF8;
    reg[ch][14] = 0xA0;
    reg[ch][11] = 8;
    reg[ch][0] = 4;
    reg[A][9] = 0;
    const uint8_t bits = ch == A ? (A_EXT | A_TX | A_RX) : (B_EXT | B_TX | B_RX);
    pending &= ~bits;
    enabled &= ~bits;
}

// Raised while an enabled source is pending with MIE and VIS set and NV clear.
void SCC::update_request() {
    // The mask 0x0B keeps MIE (8), NV (2) and VIS (1), so only MIE plus VIS compares equal to 9.
    TriggerSCC((pending & enabled) && (wr9() & 0x0B) == 9);
}

uint8_t SCC::modified_vector(bool status_high) const {
    const int source = highest(pending);
    // The code is ORed in, so bits already set in WR2 stay set: 0x60 with B receive as the highest
    // source gives 0x64 in status-low form.
    return (uint8_t)(reg[A][2] | (status_high ? code_high[source] : code_low[source]));
}

uint8_t SCC::handleRead(uint32_t address) {
    uint8_t value = 0;
    switch (address - base) {
    case A_CTRL:
        value = control_read(A);
        break;
    case A_DATA:
        value = (uint8_t)reg[A][8];
        break;
    case B_CTRL:
        value = control_read(B);
        break;
    case B_DATA:
        value = serial->getData();
        reg[B][8] = value;
        break;
    }
    // Any read, of a data register too, ends the selection, so the next control access starts at
    // register 0.
    pointer = 0;
    return value;
}

uint8_t SCC::control_read(int ch) {
    switch (pointer) {
    case 0:
        if (ch == A) {
            reg[A][0] = 4;
            if (wr9() == 0x20) pending |= A_EXT;
            return 4;
        } else {
            const uint16_t status = serial->getStatus();
            received = serial->waiting();
            reg[B][0] = status & 0xFF;
            // This replaces the whole pending set, channel A's bits included, with what the host
            // status reports.
            pending = (status >> 8) & enabled;
            return status & 0xFF;
        }
    case 2:
        if (ch == B && (wr9() & 0x01)) return modified_vector(wr9() & 0x10);
        return (uint8_t)reg[A][2];
    case 3:
        return ch == A ? pending : 0;
    case 4:
    case 12:
    case 13:
        return (uint8_t)reg[ch][pointer];
    case 8:
        if (ch == A) return (uint8_t)reg[A][8];
        reg[B][8] = serial->getData();
        return (uint8_t)reg[B][8];
    case 9:
        // Register 9 reads as an image of register 13, just as 11 shares the answer of 15.
        return (uint8_t)reg[ch][13];
    case 11:
    case 15:
        reg[ch][15] &= 0xFA;
        return (uint8_t)reg[ch][15];
    default:
        return 0;
    }
}

void SCC::handleWrite(uint32_t address, uint8_t value) {
    switch (address - base) {
    case A_CTRL:
        control_write(A, value);
        break;
    case B_CTRL:
        control_write(B, value);
        break;
    case B_DATA:
        serial->setData(value);
        break;
    }
}

void SCC::command(int ch, uint8_t value) {
    switch ((value >> 3) & 7) {
    case 2: // reset external/status interrupts
        pending &= ~(ch == A ? A_EXT : B_EXT);
        break;
    case 5: // reset transmit interrupt pending
        pending &= ~(ch == A ? A_TX : B_TX);
        break;
    case 7: { // reset highest interrupt under service
        // `received` counts down from the last status poll: with 3 bytes waiting, the first two
        // commands leave B_RX pending and the third clears it.
        const int source = highest(pending);
        if (source == 6) break;
        // B receive stays while bytes are still waiting.
        if (source == 2 && --received > 0) break;
        pending &= ~(1 << source);
        break;
    }
    }
    update_request();
}

void SCC::control_write(int ch, uint8_t value) {
    if (pointer == 0) {
        // Larger values are commands in bits 5-3 and leave the pointer at 0: 0x38 gives command 7.
        if (value <= 15)
            pointer = value;
        else
            command(ch, value);
        return;
    }
    const int n = pointer;
    // A selection serves one write only; the next control write selects again.
    pointer = 0;
    reg[ch][n] = value;
    switch (n) {
    case 1: {
        const uint8_t ext = ch == A ? A_EXT : B_EXT, tx = ch == A ? A_TX : B_TX, rx = ch == A ? A_RX : B_RX;
        if (value & 0x01)
            enabled |= ext;
        else
            pending &= ~ext;
        if (value & 0x02)
            enabled |= tx;
        else
            pending &= ~tx;
        // Bits 4-3 hold the receive interrupt mode, and any mode but 0 enables the source.
        if (value & 0x18)
            enabled |= rx;
        else
            pending &= ~rx;
        update_request();
        break;
    }
    case 2:
        reg[A][2] = value;
        update_request();
        break;
    case 5:
        serial->setRTS(value & 0x02);
        serial->setDTR(value & 0x80);
        break;
    case 8:
        if (ch == B) serial->setData(value);
        break;
    case 9:
        // Stored before the resets because channel_reset() clears WR9 for either channel: writing
        // 0xC0 resets both and leaves WR9 at 0, so update_request() then drops the request.
        reg[A][9] = value;
        if (value & 0x40) channel_reset(B);
        if (value & 0x80) channel_reset(A);
        update_request();
        break;
    case 13:
        // The rate changes only on this write, so WR12 must be written first: 0x7E there gives
        // 57600 with WR13 0x00 but 1200 with 0x01. A pair not in the table keeps the current rate.
        for (const BaudRow &r : baud_table)
            if (r.wr13 == value && r.wr12 == (uint8_t)reg[ch][12]) {
                serial->setBaud(r.baud);
                break;
            }
        break;
    }
}

void SCC::IRQ() {
    uint16_t status = serial->getStatus();
    received = serial->waiting();
    // 0x0800 becomes A_EXT once the status is shifted down by 8, and still has to pass the
    // `enabled` mask.
    if (wr9() == 0x20) status |= 0x0800;
    reg[B][0] = status & 0xFF;
    pending = (status >> 8) & enabled;
    if (pending && (wr9() & 0x0B) == 9) TriggerSCC(true);
}

int SCC::doInterrupt() {
    const int w = wr9();
    // With VIS and NV both clear the vector is WR2 unmodified, whatever is pending.
    if ((w & 0x03) == 0) return reg[A][2];
    if (w & 0x32) return 0;
    const int source = highest(pending & enabled);
    if (source == 6) return 0;
    // The source stays pending after the acknowledge; guest commands or a later status poll clear
    // it.
    return reg[A][2] | code_low[source];
}
