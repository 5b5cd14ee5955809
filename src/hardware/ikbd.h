// The keyboard ACIA at 0xFFFC00 with the keyboard processor behind it: the guest's command bytes, and the
// 64-byte output ring that keys, mouse and joysticks fill, signalled on MFP GPIP line 4.
#pragma once

#include <cstdint>

#include "hardware/acia.h"

class IKBD : public ACIA {
  public:
    IKBD(uint32_t base, uint32_t size);
    ~IKBD() override;
    void reset() override;
    // A master reset through the control register also releases line 4.
    void handleWrite(uint32_t address, uint8_t value) override;
    uint8_t ReadData() override;
    void WriteData(uint8_t value) override;

    // Queues one byte. A packet header (0xF6-0xFC, 0xFE, 0xFF) and the bytes that complete it count as one
    // packet when the full ring drops its oldest.
    void send(uint8_t byte);
    void SendKey(uint8_t scancode);
    // Relative motion; buttons bit 1 left, bit 0 right.
    void SendMouseMotion(int dx, int dy, int buttons);
    void SendJoystickAxis(int n, int axis, int value);
    void SendJoystickHat(int n, int hat);
    void SendJoystickButton(int n, int pressed);

    static constexpr int RING_SIZE = 64;

  private:
    enum PacketKind { NONE, KEY, MOUSE, JOYSTICK };

    void interrupt_step();
    void release_line();
    void run_command();
    // A relative mouse packet; x and y as they go to the guest.
    void send_mouse_packet(int buttons, int x, int y);
    bool MergeMousePacket(int d, int e, int buttons);
    void send_joystick(int n, uint8_t state);
    int unread() const { return (wpos - rpos) & (RING_SIZE - 1); }

    bool mouse_enabled;
    bool mouse_relative; // stored only: packets are always relative
    bool y_at_bottom;
    bool joystick_enabled[2];
    uint8_t joystick_state[2]; // bit 0 up, 1 down, 2 left, 3 right, 7 fire
    uint8_t command[16];
    int command_len;
    int skip_data; // data bytes of a memory load still to swallow
    uint8_t ring[RING_SIZE];
    bool packet_start[RING_SIZE]; // where each queued packet begins
    int wpos, rpos;
    int continuation; // bytes still expected of the packet being queued
    PacketKind last_packet;
};
