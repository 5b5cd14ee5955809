#include "hardware/rtc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "host/hostdate.h"

// clang-format off
const uint8_t nvram_builtin[NVRAM_SIZE] = {
    0x30, 0xFF, 0x15, 0xFF, 0x17, 0xFF, 0x01, 0x19, 0x03, 0x21, 0x2A, 0x0E, 0x70, 0x80, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x2E, 0x20, 0x01, 0xFF, 0x00, 0x00, 0x38, 0x87, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x1F,
};
// clang-format on

uint8_t nvram[NVRAM_SIZE];
[[maybe_unused]] static const bool nvram_filled = (memcpy(nvram, nvram_builtin, NVRAM_SIZE), true);

RTC::RTC(uint32_t base, uint32_t size) : BASE_IO(base, size) {
    getConfFilename("nvram", path, sizeof(path));
    load();
    reset();
}

RTC::~RTC() {
    save();
}

// Only a whole file replaces the user bytes; a shorter one leaves the image as it is.
void RTC::load() {
    FILE *f = fopen(path, "rb");
    if (!f) {
        ndebug::pdbprintf("NVRAM not found at '%s'", path);
        return;
    }
    uint8_t bytes[FILE_BYTES];
    if (fread(bytes, 1, FILE_BYTES, f) == FILE_BYTES) memcpy(nvram + FILE_FIRST, bytes, FILE_BYTES);
    fclose(f);
}

static bool write_all(int fd, const uint8_t *p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

// The new contents go to a temporary file beside the old one, which is replaced only once all 48 bytes
// are safely written: a save that fails part-way (disk full, a size limit) keeps the previous file.
void RTC::save() {
    char tmp[sizeof(path) + 8];
    snprintf(tmp, sizeof(tmp), "%s.tmp", path);
    bool ok = false;
    const int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd >= 0) {
        ok = write_all(fd, nvram + FILE_FIRST, FILE_BYTES) && fsync(fd) == 0;
        ok = close(fd) == 0 && ok;
        ok = ok && rename(tmp, path) == 0;
        if (!ok) unlink(tmp);
    }
    if (!ok) ndebug::pdbprintf("ERROR: cannot store NVRAM to '%s'", path);
}

void RTC::reset() {
    // VidelMonitor 1 is a TV, any other set value VGA; unset (255) leaves the mode alone.
    const int monitor = bx_options.video.videl_monitor;
    if (monitor != -1) {
        if (monitor == 1)
            nvram[VIDEO_MODE] &= ~0x10;
        else
            nvram[VIDEO_MODE] |= 0x10;
    }
    int depth = -1;
    switch (bx_options.video.boot_color_depth) {
    case 1:
        depth = 0;
        break;
    case 2:
        depth = 1;
        break;
    case 4:
        depth = 2;
        break;
    case 8:
        depth = 3;
        break;
    case 16:
        depth = 4;
        break;
    }
    if (depth >= 0) nvram[VIDEO_MODE] = (uint8_t)((nvram[VIDEO_MODE] & ~7) | depth);
    const int64_t locale = bx_options.tos.nvram_locale;
    if (locale != -1) {
        nvram[LANGUAGE] = (uint8_t)locale;
        nvram[KEYBOARD] = (uint8_t)(locale >> 8);
    }
    uint8_t sum = 0;
    for (int i = FILE_FIRST; i < FILE_FIRST + FILE_BYTES; i++)
        sum += nvram[i];
    nvram[CHECKSUM] = sum;
    nvram[CHECKSUM_NOT] = (uint8_t)~sum;
    index = 0;
}

uint8_t RTC::clock_register(int address) {
    const struct tm t = host_datetime();
    switch (address) {
    case 0:
        return (uint8_t)t.tm_sec;
    case 2:
        return (uint8_t)t.tm_min;
    case 4:
        return (uint8_t)t.tm_hour;
    case 7:
        return (uint8_t)t.tm_mday;
    case 8:
        return (uint8_t)(t.tm_mon + 1);
    default:
        return (uint8_t)(t.tm_year - 68); // register 9: years since 1968
    }
}

uint8_t RTC::handleRead(uint32_t address) {
    switch (address - base) {
    case ADDRESS:
        return index;
    case DATA:
        switch (index) {
        case 0:
        case 2:
        case 4:
        case 7:
        case 8:
        case 9:
            return clock_register(index);
        case 10:
            register_a ^= 0x80;
            return register_a;
        default:
            return nvram[index];
        }
    default:
        return 0;
    }
}

void RTC::handleWrite(uint32_t address, uint8_t value) {
    switch (address - base) {
    case ADDRESS:
        if (value < NVRAM_SIZE) index = value;
        break;
    case DATA:
        nvram[index] = value; // the clock registers keep showing the host's clock
        break;
    }
}
