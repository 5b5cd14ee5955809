// The MIDI ACIA at 0xFFFC04, whose output goes to a host file.
#pragma once

#include "core/hardware.h"

class MidiFile : public BASE_IO {
  public:
    MidiFile(uint32_t base, uint32_t size);
    ~MidiFile() override;
};
