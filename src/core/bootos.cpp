/*
 * Fills the guest's ROM area from a 512 KB image file and copies the first eight ROM bytes to the
 * start of guest RAM, from where the processor takes its reset stack pointer and PC. The EmuTOS
 * path copies the image as it is; the TOS path first compares its digest, then copies it and
 * patches the ROM copy according to the fixed list and the current options. The order is read,
 * check, copy, patch, init, and a failure in the first two steps throws before the ROM changes.
 */
#include "core/bootos.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/md5.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "cpu/memory.h"

uint32_t RealROMSize = 0;

// Returns exactly IMAGE_SIZE bytes or throws. A longer file is accepted and only its first 512 KB
// are used; a shorter one fails. The file is closed before the length test, so the throw leaks no
// handle.
std::vector<uint8_t> BootOs::readImage(const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) throw VelkorException("OS ROM image '%s' not found.", path);
    std::vector<uint8_t> image(IMAGE_SIZE);
    const size_t n = fread(image.data(), 1, IMAGE_SIZE, f);
    fclose(f);
    if (n < IMAGE_SIZE)
        throw VelkorException(
            "OS ROM image '%s' reading error.\nMake sure the file is readable and its size is "
            "524288 bytes (512 kB).",
            path);
    return image;
}

// The image must hold at least IMAGE_SIZE bytes, which readImage guarantees; the length isn't
// checked again here.
void BootOs::copyToROM(const std::vector<uint8_t> &image) {
    std::memcpy(ROMBaseHost, image.data(), IMAGE_SIZE);
    RealROMSize = IMAGE_SIZE;
}

// readImage runs to completion before the copy starts, so an exception leaves the old ROM contents
// and RealROMSize in place.
void BootOs::load(const char *path) {
    copyToROM(readImage(path));
}

// Needs a filled ROM. The eight bytes are two big-endian longs and are copied unchanged, without a
// swap to host order.
void BootOs::init() {
    std::memcpy(RAMBaseHost, ROMBaseHost, 8);
}

// ---- EmuTOS ----

EmutosBootOs::EmutosBootOs() {
    const char *path = bx_options.global.emutos;
    if (!*path) throw VelkorException("Path to EmuTOS ROM image file undefined");
    // A virtual call inside a constructor doesn't reach classes derived from this one; here it
    // runs BootOs::load.
    load(path);
    // The image header's date: year in two bytes, then month and day.
    ndebug::pdbprintf("EmuTOS %02x%02x/%02x/%02x loading from '%s'... [OK]", ROMBaseHost[0x1A],
                      ROMBaseHost[0x1B], ROMBaseHost[0x18], ROMBaseHost[0x19], path);
    init();
}

// ---- TOS 4.04 ----

static const uint8_t tos404_digest[16] = {0xe5, 0xea, 0x0f, 0x21, 0x6f, 0xb4, 0x46, 0xf1,
                                          0xc4, 0xa4, 0xf4, 0x76, 0xbc, 0x5f, 0x03, 0xd4};
// The pointer itself isn't const, so the digest that boot() compares with can be redirected at run
// time.
const uint8_t *TosBootOs::expected_digest = tos404_digest;

namespace {
// The length is stored because the runs contain zero bytes, at which a string function would stop.
struct PatchRun {
    uint32_t offset;
    const char *bytes;
    uint32_t length;
};
// sizeof counts the terminating zero, so one is subtracted: a two-byte literal has size 3 and
// gives length 2. The argument must be a literal, since a pointer would yield the pointer's size.
#define RUN(offset, bytes)                                                                                   \
    { offset, bytes, sizeof(bytes) - 1 }

// Runs of consecutive patched bytes. They turn the 68030 code into 68040 code (cache and MMU
// instructions, NOPs), add the "__NF" cookie pointing at the native-feature record at 0xE7B190, and
// install the reset routine at 0xE7B000 that sets up caches and translation.
// clang-format off
const PatchRun tos_patch_runs[] = {
    RUN(0x0005A, "\x4D\xFA"),
    RUN(0x0005D, "\x08\x4E\xF9\x00\xE7\xB0\x00"),
    RUN(0x0006A, "\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71"
               "\x4E\x71\x4E\x71"),
    RUN(0x003C4, "\x20\xFC\x00\x00"),
    RUN(0x003C9, "\x28\x4E\x71\xF5\x18\x4E\x71\x20\xFC\x5F\x5F\x4E\x46\x20\xFC\x00\xE7\xB1\x90"),
    RUN(0x003DD, "\x71\x4E\x71\x4E\x71\x4E\x71"),
    RUN(0x003E5, "\x71\x4E\x71"),
    RUN(0x003E9, "\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71"),
    RUN(0x003F5, "\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71"),
    RUN(0x0063F, "\x71\x4E\x71"),
    RUN(0x006AC, "\x60"),
    RUN(0x00756, "\x4E\x71\x4E\x71\x4E\x71\xF4\xF8\x4E\x71"),
    RUN(0x00861, "\x71\xF4\xF8\x4E\x71\x4E\x71\x4E\x71"),
    RUN(0x0086B, "\x71\x4E\x71"),
    RUN(0x014E6, "\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71"
               "\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71"),
    RUN(0x018D1, "\x71\xF4\xF8\x4E\x71\x4E\x71"),
    RUN(0x018D9, "\x71\x4E\x71"),
    RUN(0x01953, "\x71\x4E\x71"),
    RUN(0x0398C, "\x4E\xF9\x00\xE7\xB0\xF4"),
    RUN(0x03997, "\x71\x4E\x71"),
    RUN(0x039A0, "\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71\x4E\x71"
               "\x4E\x71\x4E\x71"),
    RUN(0x0990D, "\x71\xF4\x98\x4E\x71\x4E\x71"),
    RUN(0x09915, "\x71\x4E\x71"),
    RUN(0x11BD7, "\x71\x4E\x71"),
    RUN(0x11C5F, "\x71\x4E\x71"),
    RUN(0x11D5B, "\x71\x4E\x71"),
    RUN(0x125C1, "\x71\x4E\x71"),
    RUN(0x12937, "\x71\x4E\x71"),
    RUN(0x12983, "\x71\x4E\x71"),
    RUN(0x129E7, "\x71\x4E\x71"),
    RUN(0x12BFF, "\x71\x4E\x71"),
    RUN(0x12C7F, "\x71\x4E\x71"),
    RUN(0x12CF7, "\x71\x4E\x71"),
    RUN(0x12D75, "\x71\x4E\x71"),
    RUN(0x12DDD, "\x71\x4E\x71"),
    RUN(0x12E9F, "\x71\x4E\x71"),
    RUN(0x17B55, "\x71\x4E\x71"),
    RUN(0x17BED, "\x71\x4E\x71"),
    RUN(0x250D9, "\x71\x4E\x71"),
    RUN(0x44511, "\x71\x4E\x71"),
    RUN(0x7B000, "\x40\xC7\x00\x7C\x07\x00\x4E\x7A\x10\x06\x70\x00\x4E\x7B\x00\x02\x4E\x71\xF4\xD8"
               "\x4E\x71\x20\x3C\x00"),
    RUN(0x7B01A, "\xE0\x40\x4E\x7B\x00\x06\x4E\x71\xF5\x18\x4E\x71\x7C\x00\x4E\x7A\x08\x07\x4A\x80"
               "\x67\x32\xB0\xBC\x05\x00\x00\x00\x64\x2A\xB0\xBC\x00\xE0\x00\x00\x65\x08\xB0\xBC"
               "\x01\x00\x00\x00\x65\x1A\x20\x40\x0C\xA8\x54\x52\x45\x45"),
    RUN(0x7B051, "\xE8\x66\x00\x00\x0E\x0C\xA8\x4B\x45\x45\x50"),
    RUN(0x7B05D, "\xEC\x66\x02\x7C\x01\x4E\x71\x4E\x7B\x10\x06\x4E\x71\xF5\x18\x4E\x71\x4A\x86\x67"
               "\x2E\x20\x08\x4E\x7B\x08\x07\x4E\x7B\x08\x06\x20\x3C\x00\x00\xC0\x00\x4E\x7B\x00"
               "\x03\x70\x00\x4E\x7B\x00\x04\x4E\x7B\x00\x05\x4E\x7B\x00\x06\x4E\x7B\x00\x07\x4E"
               "\x71\xF5\x18\x4E\x71\x60\x32\x20\x3C\x00"),
    RUN(0x7B0A4, "\xE0\x00\x4E\x7B\x00\x04\x20\x3C\x00"),
    RUN(0x7B0AE, "\xE0\x40\x4E\x7B\x00\x06\x70\x00\x4E\x7B\x00\x05\x4E\x7B\x00\x07\x70\x00\x4E\x7B"
               "\x00\x03\x4E\x7B\x08\x07\x4E\x7B\x08\x06\x4E\x71\xF5\x18\x4E\x71\x20\x3C\x00\x00"
               "\x80\x00\x4E\x7B\x00\x02\x46\xC7\x4E\xD6\x08\xB8\x00\x05\x82\x66\x08\xB8\x00\x06"
               "\x82\x66\x08\xB8\x00\x00\x82\x0A\x4E\xD0\x00\x7C\x07\x00\x72\x00\x41\xF8\x98\x00"
               "\x30\x3C\x00"),
    RUN(0x7B102, "\x20\xC1\x51\xC8"),
    RUN(0x7B107, "\xFC\x41\xF8\x82\x40\x70\x07\x20\xC1\x51\xC8"),
    RUN(0x7B113, "\xFC\x70\x00\x4E\x7B\x00\x02\x4E\x71\x4E\x71\xF4\xD8\x4E\x71\x41\xF8\x00\x08\x20"
               "\x3C\x00\x00\x06\x00\x90\x88\xE4\x88\x42\x81\x20\xC1\x53\x80\x66\xFA\x4E\x71\xF5"
               "\x18\x4E\x71\x20\x3C\x00"),
    RUN(0x7B142, "\xE0\x00\x4E\x7B\x00\x04\x20\x3C\x00"),
    RUN(0x7B14C, "\xE0\x40\x4E\x7B\x00\x06\x70\x00\x4E\x7B\x00\x05\x4E\x7B\x00\x07\x4E\x71\x70\x00"
               "\x4E\x7B\x00\x03\x4E\x71\x4E\x7B\x08\x07\x4E\x7B\x08\x06\x4E\x71\x4E\xF9\x00\xE0"
               "\x00\x30\x4E\x7A\x00\x02\x08\x80\x00\x0F\x67\x0A\x4E\x7B\x00\x02\x4E\x71\xF4\x98"
               "\x4E\x71\x4E\xF9\xDE\xAD\xFA\xCE\x20\x02\x10\x21\x00\xE7\xB1\x9C\x00\xE7\xB1\xA0"
               "\x73\x00\x4E\x75\x73\x01\x4E\x75"),
    RUN(0x7FFFE, "\x44\x50"),
};
// clang-format on
#undef RUN

// Big-endian bytes into the ROM image.
struct RomWriter {
    uint8_t *rom;
    // Offset from the start of the ROM, not a guest address; it moves on with each byte written,
    // and no bounds are checked.
    uint32_t at;
    RomWriter &b(std::initializer_list<uint8_t> bytes) {
        for (uint8_t v : bytes)
            rom[at++] = v;
        // Returning the writer lets calls be chained, each one continuing where the last stopped.
        return *this;
    }
    // Splits the value by shifts, so the result doesn't depend on the host's byte order:
    // 0x01020304 is stored as 01 02 03 04.
    RomWriter &l(uint32_t v) {
        return b({(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v});
    }
};
} // namespace

// Expands the runs into single bytes. The list starts with (0x5A, 0x4D), (0x5B, 0xFA), (0x5D,
// 0x08); offset 0x5C is absent because the image's byte stays. Patches that depend on options
// aren't included.
std::vector<std::pair<uint32_t, uint8_t>> TosBootOs::patchList() {
    std::vector<std::pair<uint32_t, uint8_t>> list;
    for (const PatchRun &run : tos_patch_runs)
        for (uint32_t i = 0; i < run.length; i++)
            list.emplace_back(run.offset + i, (uint8_t)run.bytes[i]);
    return list;
}

// The buffer must cover the full 512 KB, as the last run ends exactly at 0x80000. The fixed runs
// go in first, then the values taken from the options.
void TosBootOs::patch(uint8_t *rom) {
    for (const PatchRun &run : tos_patch_runs)
        std::memcpy(rom + run.offset, run.bytes, run.length);
    RomWriter{rom, 0x416}.l((uint32_t)bx_options.tos.cookie_mch);
    rom[0x437] = 0x0E;

    // With no FastRAM the image's own bytes stay. Nothing here restores them after an earlier
    // FastRAM patch, so changing the size to 0 needs a fresh copy of the image, which boot()
    // makes.
    if (FastRAMSize) {
        const uint32_t end = FastRAMBase + FastRAMSize;
        // Jump out of the memory set-up to store the top of FastRAM, and call the routine that hands
        // the block to GEMDOS and adds the "_FRB" cookie.
        RomWriter{rom, 0x1CC}.b({0x4E, 0xF9, 0x00, 0xE7, 0xFF, 0x00});
        // Guest ROM addresses are the offset plus 0xE00000, so this call reaches the routine
        // written at 0x7FF0E below. Moving that routine means changing the address here too.
        RomWriter{rom, 0x96E}.b({0x4E, 0xB9, 0x00, 0xE7, 0xFF, 0x0E});
        // These 14 bytes fill 0x7FF00 to 0x7FF0D, right up to the next routine; anything longer
        // would be overwritten by it.
        RomWriter{rom, 0x7FF00}.b({0x21, 0xFC}).l(end).b({0x05, 0xA4, 0x4E, 0xF9, 0x00, 0xE0, 0x01, 0xD2});
        // Size comes before base. The routine takes 84 bytes and ends before 0x7FF62, clear of the
        // fixed run at 0x7FFFE.
        RomWriter{rom, 0x7FF0E}
            .b({0x2F, 0x3C})
            .l(FastRAMSize)
            .b({0x2F, 0x3C})
            .l(FastRAMBase)
            .b({0x3F, 0x3C, 0x00, 0x14, 0x4E, 0x41, 0x4F, 0xEF, 0x00, 0x0A, 0x42, 0x67, 0x2F, 0x3C, 0x00,
                0x01, 0x20, 0x00, 0x3F, 0x3C, 0x00, 0x44, 0x4E, 0x41, 0x50, 0x4F, 0x06, 0x80, 0x00, 0x00,
                0x1F, 0xFF, 0x02, 0x40, 0xE0, 0x00, 0x20, 0x78, 0x05, 0xA0, 0x51, 0x48, 0x50, 0x48, 0x4A,
                0x90, 0x66, 0xFA, 0x20, 0xFC, 0x5F, 0x46, 0x52, 0x42, 0x21, 0x50, 0x00, 0x08, 0x20, 0xC0,
                0x42, 0x90, 0x70, 0x03, 0x4E, 0xB9, 0x00, 0xE0, 0x0B, 0xD2, 0x4E, 0x75});
    }

    // Console output through the EMUL_OP console trap, or the image's own code.
    if (bx_options.tos.redir_console) {
        RomWriter{rom, 0x8D44}.b({0x71, 0x2A, 0x4E, 0x75});
        RomWriter{rom, 0x8D50}.b({0x71, 0x2A, 0x4E, 0x75});
    } else {
        // Written out rather than left alone, so patching with redirection off also undoes an
        // earlier redirection.
        RomWriter{rom, 0x8D44}.b({0xC2, 0x7C, 0x00, 0xFF});
        RomWriter{rom, 0x8D50}.b({0x28, 0x79, 0x00, 0xE4});
    }
}

void TosBootOs::boot() {
    const char *path = bx_options.global.tos;
    if (!*path) throw VelkorException("Path to TOS ROM image file undefined");
    // Checked in a scratch buffer, so a wrong image never reaches the ROM area.
    const std::vector<uint8_t> image = readImage(path);
    MD5 md5;
    // The digest covers the unpatched image, so the comparison has to come before patch(); a
    // patched copy would no longer match.
    if (!md5.compareSum(image.data(), IMAGE_SIZE, expected_digest))
        throw VelkorException("Wrong TOS version. You need the original TOS 4.04.");
    copyToROM(image);
    patch(ROMBaseHost);
    ndebug::pdbprintf("TOS 4.04 loading... [OK]");
    init();
}

// If boot() throws here, the object is never constructed.
TosBootOs::TosBootOs() {
    boot();
}
// Reads the file again instead of reusing a copy, so a changed path, cookie, FastRAM size or
// console option takes effect at the reset, and a file that has gone missing makes it throw.
void TosBootOs::reset() {
    boot();
}
