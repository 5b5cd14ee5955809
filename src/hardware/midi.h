// The MIDI ACIA at 0xFFFC04: a plain ACIA that never receives, and the file capture that sends every
// byte the guest transmits to a host file or device.
#pragma once

#include "hardware/acia.h"

class MIDI : public ACIA {
  public:
    MIDI(uint32_t base, uint32_t size) : ACIA(base, size) {}
    void reset() override { ACIA::reset(); }
};

class MidiFile : public MIDI {
  public:
    MidiFile(uint32_t base, uint32_t size);
    // Sends a note-off for every note of every channel, then closes the output.
    ~MidiFile() override;
    void WriteData(uint8_t value) override;

  private:
    int fd = -1; // the output, -1 when there is none
};
