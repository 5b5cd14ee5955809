// Small helpers shared by the fuzz targets: a scratch folder for the files the loaders read, and the
// guest block for the loaders that write into guest memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "cpu/memory.h"
#include "natfeat/nf_base.h"

namespace fuzz {

// A private folder, made once per process and removed at its end: under /dev/shm where it exists (the
// configuration writer syncs every file it writes), else under $TMPDIR or /tmp.
inline const std::string &scratch() {
    static const std::string dir = [] {
        const char *t = getenv("TMPDIR");
        const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : t && *t ? t : "/tmp";
        std::string pattern = std::string(base) + "/velkor-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            perror("mkdtemp");
            abort();
        }
        static std::string remove_at_exit;
        remove_at_exit = pattern;
        atexit([] {
            std::string cmd = "rm -rf '" + remove_at_exit + "'";
            if (system(cmd.c_str()) != 0) {
            }
        });
        return pattern;
    }();
    return dir;
}

// Writes the bytes to a file in the scratch folder and returns its path.
inline std::string write_file(const char *name, const uint8_t *data, size_t size) {
    const std::string path = scratch() + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        abort();
    }
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
    return path;
}

// The guest block with `fastram_mb` of FastRAM, reserved once.
inline void guest_memory(uint32_t fastram_mb) {
    static bool done = false;
    if (done) return;
    done = true;
    if (!reserve_guest_memory((int64_t)fastram_mb << 20)) abort();
    InitMEM();
}

// The native-feature call whose block at `args` holds the id and then the parameters, written there first.
inline int32_t nf_call_with(uint32_t args, uint32_t id, std::initializer_list<uint32_t> params) {
    do_put_mem_long(MEMBaseDiff + args, id);
    uint32_t a = args + 4;
    for (uint32_t v : params) {
        do_put_mem_long(MEMBaseDiff + a, v);
        a += 4;
    }
    return nf_call(args, true);
}

} // namespace fuzz
