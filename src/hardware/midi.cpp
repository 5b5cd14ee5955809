#include "hardware/midi.h"

// No register model yet: the range behaves as plain memory of the guest block.
MidiFile::MidiFile(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
MidiFile::~MidiFile() {}
