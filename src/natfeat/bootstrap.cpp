#include "natfeat/bootstrap.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/ndebug.h"
#include "core/parameters.h"
#include "natfeat/guest_memory.h"

int32_t BootstrapNatFeat::dispatch(uint32_t fncode) {
    switch (fncode) {
    case 0:
        return load(nf_getparameter(0), nf_getparameter(1));
    case 1:
        return tolower((unsigned char)bx_options.global.boot_drive) - 'a';
    case 2: {
        const uint32_t buffer = nf_getparameter(0);
        const uint32_t size = nf_getparameter(1);
        ndebug::dbprintf("NF BOOTSTRAP_ARGS(%s)", bx_options.global.bootstrap_args);
        Host2AtariSafeStrncpy(buffer, bx_options.global.bootstrap_args, size);
        return 0;
    }
    default:
        return -1;
    }
}

// Loads the file in 2 KB chunks; a chunk that would overrun the size ends the load with 0 (the chunks
// before it stay in guest memory).
int32_t BootstrapNatFeat::load(uint32_t address, uint32_t size) {
    const char *path = bx_options.global.bootstrap;
    void *const where = (void *)(uintptr_t)address;
    ndebug::dbprintf("NF BOOTSTRAP(%s -> %p, %ld)", path, where, (long)size);
    // Closed however the load ends, a bad guest address included.
    std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(path, "rb"), fclose);
    if (!file || size == 0) {
        ndebug::dbprintf("NF BOOTSTRAP(%p, %ld) -> %ld", where, (long)size, 0L);
        return 0;
    }
    uint32_t total = 0;
    for (;;) {
        uint8_t chunk[2048];
        const size_t got = fread(chunk, 1, sizeof(chunk), file.get());
        if (got == 0) break;
        if (got > size - total) return 0;
        Host2Atari_memcpy(address + total, chunk, got);
        total += (uint32_t)got;
        if (total == size) break;
    }
    ndebug::dbprintf("NF BOOTSTRAP(%p, %ld) -> %ld", where, (long)size, (long)total);
    return (int32_t)total;
}
