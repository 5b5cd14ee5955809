/*
 * Models the keyboard controller behind its ACIA as two byte streams. Host key, mouse and joystick
 * events become packets that send() queues in a ring and ReadData() hands to the guest byte by
 * byte. In the other direction WriteData() gathers guest bytes into commands for run_command(),
 * which changes modes or queues replies. Queuing a byte can pull the interrupt line to the MFP
 * low, and reading the last one releases it. The packet_start marks let whole packets be dropped
 * or rewritten while they are still unread.
 */
#include "hardware/ikbd.h"

#include <cstdlib>

#include "core/ndebug.h"
#include "hardware/mfp.h"
#include "host/hostdate.h"

// Masking wraps an index correctly only while RING_SIZE is a power of two.
constexpr int RING_MASK = IKBD::RING_SIZE - 1;
constexpr int MAX_COMMAND = 7; // longer sequences that complete no command are dropped

// Total length of each command, code byte included; 0 = not a command.
static uint8_t command_length(uint8_t code) {
    switch (code) {
    case 0x08:
    case 0x0D:
    case 0x0F:
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x18:
    case 0x1A:
    case 0x1C:
        return 1;
    case 0x07:
    case 0x17:
    case 0x80:
        return 2;
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x21:
    case 0x22:
        return 3;
    case 0x20: // address and count; the data bytes that follow are swallowed
        return 4;
    case 0x09:
        return 5;
    case 0x0E:
        return 6;
    case 0x19:
    case 0x1B:
        return 7;
    default:
        return 0;
    }
}

// Length of the packet that starts with `header`.
static int packet_length(uint8_t header) {
    switch (header) {
    case 0xF6:
        return 8;
    case 0xF7:
        return 6;
    case 0xF8:
    case 0xF9:
    case 0xFA:
    case 0xFB:
        return 3;
    case 0xFC:
        return 7;
    case 0xFE:
    case 0xFF:
        return 2;
    default:
        return 1;
    }
}

// Packs the two lowest decimal digits into nibbles: 59 becomes 0x59.
static uint8_t bcd(int v) {
    return (uint8_t)(((v / 10) % 10) << 4 | (v % 10));
}

static int clamp63(int v) {
    return v < -63 ? -63 : v > 63 ? 63 : v;
}

IKBD::IKBD(uint32_t base, uint32_t size) : ACIA(base, size) {
    reset();
}
IKBD::~IKBD() {}

void IKBD::reset() {
    mouse_enabled = mouse_relative = true;
    y_at_bottom = false;
    joystick_enabled[0] = false;
    joystick_enabled[1] = true;
    joystick_state[0] = joystick_state[1] = 0;
    command_len = skip_data = 0;
    wpos = rpos = continuation = 0;
    last_packet = NONE;
    // The ring is empty: nothing is left to signal. A byte left unread before the reset would otherwise
    // keep line 4 low, and the next byte would make no edge.
    status &= (uint8_t) ~(RDRF | IRQ);
    release_line();
}

void IKBD::handleWrite(uint32_t address, uint8_t value) {
    ACIA::handleWrite(address, value);
    // Both low control bits set is the ACIA's master reset, which must also let go of the
    // interrupt line.
    if (address - base == 0 && (value & 3) == 3) release_line();
}

void IKBD::release_line() {
    if (MFP *m = getMFP()) m->setGPIPbit(0x10, 0x10);
}

void IKBD::interrupt_step() {
    MFP *m = getMFP();
    // The line falls only if the MFP has this channel enabled and control bit 7 allows receive
    // interrupts; otherwise the byte just waits with RDRF set.
    if (m && (m->handleRead(0xFFFA09) & 0x40) && (control & 0x80)) {
        status |= IRQ;
        m->setGPIPbit(0x10, 0);
    }
}

void IKBD::send(uint8_t byte) {
    ring[wpos] = byte;
    // Data bytes can look like headers, so the count from the real header decides. After 0xF8 two
    // bytes are unmarked, even if one is 0xFE, a motion of -2.
    if (continuation > 0) {
        packet_start[wpos] = false;
        continuation--;
    } else {
        packet_start[wpos] = true;
        continuation = packet_length(byte) - 1;
    }
    wpos = (wpos + 1) & RING_MASK;
    // Equal indices mean an empty ring, so it can hold at most RING_SIZE - 1 bytes.
    if (wpos == rpos) {
        // Full: the oldest packet goes whole, or what is left of it when the guest has begun reading it.
        do
            rpos = (rpos + 1) & RING_MASK;
        while (rpos != wpos && !packet_start[rpos]);
    }
    status |= RDRF;
    interrupt_step();
}

uint8_t IKBD::ReadData() {
    // An empty ring repeats the last byte and leaves status and line alone.
    if (wpos == rpos) return rx_data;
    rx_data = ring[rpos];
    rpos = (rpos + 1) & RING_MASK;
    if (wpos == rpos) {
        release_line();
        status &= (uint8_t) ~(RDRF | IRQ);
    } else {
        status |= RDRF;
        interrupt_step();
    }
    return rx_data;
}

void IKBD::WriteData(uint8_t value) {
    tx_data = value;
    if (skip_data > 0) {
        skip_data--;
        return;
    }
    command[command_len++] = value;
    const uint8_t length = command_length(command[0]);
    // An unknown code has length 0, which never equals command_len here, so its bytes collect
    // until MAX_COMMAND clears them. The same happens to 0x80 when anything but 0x01 follows.
    const bool complete = length == command_len && (command[0] != 0x80 || command[1] == 0x01);
    if (complete) {
        run_command();
        command_len = 0;
    } else if (command_len >= MAX_COMMAND) {
        command_len = 0;
    }
}

void IKBD::run_command() {
    switch (command[0]) {
    case 0x08:
        mouse_enabled = mouse_relative = true;
        joystick_enabled[1] = true;
        break;
    case 0x09:
        mouse_enabled = true;
        mouse_relative = false;
        joystick_enabled[1] = true;
        break;
    case 0x0A:
        mouse_enabled = true;
        joystick_enabled[1] = true;
        break;
    case 0x0F:
        y_at_bottom = true;
        break;
    case 0x10:
        y_at_bottom = false;
        break;
    case 0x12:
        mouse_enabled = false;
        break;
    case 0x16:
        last_packet = JOYSTICK;
        send(0xFF);
        send(joystick_state[1]);
        break;
    case 0x1A:
        joystick_enabled[0] = joystick_enabled[1] = false;
        break;
    case 0x1C: {
        const struct tm t = host_datetime();
        // tm_year counts from 1900 and tm_mon from 0: the year 2024 arrives as 124 and is sent as
        // 0x24. The seven bytes match packet_length(0xFC).
        const uint8_t report[7] = {0xFC,           bcd(t.tm_year % 100), bcd(t.tm_mon + 1), bcd(t.tm_mday),
                                   bcd(t.tm_hour), bcd(t.tm_min),        bcd(t.tm_sec)};
        for (uint8_t b : report)
            send(b);
        break;
    }
    case 0x20:
        skip_data = command[3];
        break;
    case 0x80:
        // The reset empties the ring, so the reply has to be queued after it.
        reset();
        send(0xF1);
        break;
    default:
        break;
    }
}

void IKBD::SendKey(uint8_t scancode) {
    // Ends mouse merging, so later motion stays behind this key in the stream.
    last_packet = KEY;
    send(scancode);
}

void IKBD::send_mouse_packet(int buttons, int x, int y) {
    send((uint8_t)(0xF8 | (buttons & 3)));
    send((uint8_t)x);
    send((uint8_t)y);
}

bool IKBD::MergeMousePacket(int d, int e, int buttons) {
    // The last packet must be a mouse packet that the guest has not begun to read and that is not the
    // first unread data.
    if (last_packet != MOUSE || unread() <= 3 || continuation) return false;
    const int start = (wpos - 3) & RING_MASK;
    if (!packet_start[start] || ring[start] != (0xF8 | (buttons & 3))) return false;
    const int x = (int8_t)ring[(start + 1) & RING_MASK] + d;
    // The stored y already has its sign flipped if needed, so only the new part is negated. With
    // 40 stored, adding 20 rewrites the packet as 60, while adding 30 would pass 63 and needs a
    // new packet.
    const int y = (int8_t)ring[(start + 2) & RING_MASK] + (y_at_bottom ? -e : e);
    if (x < -63 || x > 63 || y < -63 || y > 63) return false;
    // Stepping back cannot pass rpos, since more than three bytes are unread, and continuation is
    // 0, so the rewritten header is marked as a start again.
    wpos = start;
    send_mouse_packet(buttons, x, y);
    return true;
}

void IKBD::SendMouseMotion(int dx, int dy, int buttons) {
    if (!mouse_enabled) return;
    if (std::abs(dx) > 2048 || std::abs(dy) > 2048) {
        ndebug::pdbprintf("IKBD: ignoring insane mouse motion: [%d, %d]", dx, dy);
        return;
    }
    // Runs at least once, so a button change without motion is still reported. A dx of 100 goes
    // out as 63 and then 37; the 2048 limit keeps one call to 33 rounds.
    do {
        const int d = clamp63(dx), e = clamp63(dy);
        if (!MergeMousePacket(d, e, buttons)) send_mouse_packet(buttons, d, y_at_bottom ? -e : e);
        last_packet = MOUSE;
        dx -= d;
        dy -= e;
    } while (dx != 0 || dy != 0);
}

void IKBD::send_joystick(int n, uint8_t state) {
    // Repeated host events with the same state queue nothing.
    if (state == joystick_state[n]) return;
    joystick_state[n] = state;
    last_packet = JOYSTICK;
    send((uint8_t)(0xFE | n));
    send(state);
}

void IKBD::SendJoystickAxis(int n, int axis, int value) {
    if (n < 0 || n > 1 || !joystick_enabled[n]) return;
    uint8_t state = joystick_state[n];
    const uint8_t low = axis == 1 ? 0x01 : 0x04, high = axis == 1 ? 0x02 : 0x08;
    if (axis != 0 && axis != 1) return;
    // Clearing both directions first keeps opposite ones from being set together. Values from
    // -16384 to 16384 leave the axis centred.
    state &= (uint8_t) ~(low | high);
    if (value < -16384) state |= low;
    if (value > 16384) state |= high;
    send_joystick(n, state);
}

void IKBD::SendJoystickHat(int n, int hat) {
    if (n < 0 || n > 1 || !joystick_enabled[n]) return;
    // The hat replaces all four directions and keeps only the button bit.
    uint8_t state = joystick_state[n] & 0x80;
    if (hat & 1) state |= 0x01; // up
    if (hat & 4) state |= 0x02; // down
    if (hat & 8) state |= 0x04; // left
    if (hat & 2) state |= 0x08; // right
    send_joystick(n, state);
}

void IKBD::SendJoystickButton(int n, int pressed) {
    if (n < 0 || n > 1 || !joystick_enabled[n]) return;
    send_joystick(n, (uint8_t)((joystick_state[n] & 0x7F) | (pressed ? 0x80 : 0)));
}
