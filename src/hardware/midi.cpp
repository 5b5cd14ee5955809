#include "hardware/midi.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/ndebug.h"
#include "core/parameters.h"

MidiFile::MidiFile(uint32_t base, uint32_t size) : MIDI(base, size) {
    const bx_midi_options_t &o = bx_options.midi;
    if (std::strcmp(o.type, "file") != 0 || !o.file[0]) return;
    // A FIFO whose reader has gone makes a write fail instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    fd = open(o.file, O_WRONLY | O_CREAT, 0664);
    if (fd < 0) {
        ndebug::pdbprintf("midi_file: Can not open %s", o.file);
        return;
    }
    // A regular file starts empty, so that no older, longer capture leaves its tail behind; a device or
    // FIFO is used as it is.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)
        ndebug::pdbprintf("midi_file: Can not open %s", o.file);
}

MidiFile::~MidiFile() {
    if (fd < 0) return;
    std::vector<uint8_t> off;
    off.reserve(128 * 16 * 3);
    for (int note = 0; note < 128; note++)
        for (int channel = 0; channel < 16; channel++) {
            off.push_back((uint8_t)(0x80 + channel));
            off.push_back((uint8_t)note);
            off.push_back(0);
        }
    if (write(fd, off.data(), off.size()) != (ssize_t)off.size())
        ndebug::pdbprintf("midi_file: error writing");
    close(fd);
}

void MidiFile::WriteData(uint8_t value) {
    tx_data = value;
    if (fd < 0) return;
    if (write(fd, &value, 1) != 1) ndebug::pdbprintf("midi_file: error writing");
}
