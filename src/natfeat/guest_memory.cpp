/*
 * Moves data between host buffers and guest memory: a copy first has its guest range tested, then
 * reaches the bytes by adding MEMBaseDiff to the guest address. Both range tests go through
 * check_range, which gets the rule for one address, the last address of the region and the fault
 * status. A refused range ends in access_error, which stores address and status in regs and
 * throws, so nothing has been copied by then.
 */
#include "natfeat/guest_memory.h"

#include <cstring>

#include "core/cmdline.h"
#include "cpu/memory.h"

// The last address, not the one after it: with 0x1000000 bytes of FastRAM it is 0x1FFFFFF.
static uint64_t ram_end() {
    return (uint64_t)FastRAMSize + 0xFFFFFF;
}

[[noreturn]] static void access_error(uint64_t address, uint16_t ssw) {
    regs.mmu_fault_addr = (uint32_t)address;
    regs.mmu_ssw = ssw;
    throw m68k_exception(2);
}

static uint64_t low_limit(uint64_t supervisor_low) {
    return regs.s ? supervisor_low : 0x800;
}

static bool write_valid(uint64_t x) {
    return (x >= low_limit(8) && x <= 0xDFFFFF) || (x >= FastRAMBase && x <= ram_end());
}
static bool read_valid(uint64_t x) {
    return x >= low_limit(0) && x <= ram_end();
}

// The first byte, then the last, must be valid; a range whose ends are valid but that leaves the region
// of its first byte (across the ROM and I/O areas, or past 4 GB) faults at the first address beyond it.
static void check_range(uint32_t address, size_t count, bool (*valid)(uint64_t), uint64_t region_end,
                        uint16_t ssw) {
    if (count == 0) return;
    if (!valid(address)) access_error(address, ssw);
    // Kept in 64 bits so that it cannot wrap. A write of 4 bytes at 0xDFFFFE has last = 0xE00001,
    // which is invalid itself and becomes the fault address.
    const uint64_t last = count > 0x100000000ull ? UINT64_MAX : (uint64_t)address + count - 1;
    if (last <= region_end) return;
    if (last <= 0xFFFFFFFF && !valid(last)) access_error(last, ssw);
    access_error(region_end + 1, ssw);
}

void check_guest_write(uint32_t address, size_t count) {
    check_range(address, count, write_valid, address <= 0xDFFFFF ? 0xDFFFFF : ram_end(), 0x20);
}
void check_guest_read(uint32_t address, size_t count) {
    check_range(address, count, read_valid, ram_end(), 0x120);
}

void Host2Atari_memcpy(uint32_t dest, const void *src, size_t count) {
    check_guest_write(dest, count);
    if (count) std::memcpy(MEMBaseDiff + dest, src, count);
}

void Host2AtariSafeStrncpy(uint32_t dest, const char *src, size_t count) {
    check_guest_write(dest, count);
    if (count) safe_strncpy((char *)MEMBaseDiff + dest, src, count);
}

void Atari2Host_memcpy(void *dest, uint32_t src, size_t count) {
    check_guest_read(src, count);
    if (count) std::memcpy(dest, MEMBaseDiff + src, count);
}

void Atari2HostSafeStrncpy(char *dest, uint32_t src, size_t count) {
    check_guest_read(src, count);
    if (count) safe_strncpy(dest, (const char *)MEMBaseDiff + src, count);
}

void WriteAtariInt32(uint32_t address, uint32_t value) {
    phys_put_long(address, value);
}
