// The printer port that writes to a host file.
#include "hardware/parallel.h"

#include <cstring>

#include "core/ndebug.h"
#include "core/parameters.h"

ParallelFile::~ParallelFile() {
    if (opened) fclose(out);
}

void ParallelFile::setData(uint8_t byte) {
    // Without a configured file `out` stays null: the byte is dropped and the options are looked
    // at again for the next one.
    if (!out) {
        const bx_parallel_options_t &p = bx_options.parallel;
        if (strcmp(p.type, "file") != 0 || !p.file[0]) return;
        if (strcmp(p.file, "stdout") == 0) {
            out = stdout;
        } else if (strcmp(p.file, "stderr") == 0) {
            out = stderr;
        } else {
            out = fopen(p.file, "wb");
            if (!out) {
                // Tried again with the next byte.
                ndebug::pdbprintf("Can not open file for parallel port");
                return;
            }
            opened = true;
        }
    }
    fputc(byte, out);
    // A standard stream is flushed at each byte; a file keeps stdio's buffering, so its tail may
    // reach the host only at fclose.
    if (!opened) fflush(out);
}
