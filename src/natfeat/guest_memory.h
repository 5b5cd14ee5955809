// Copies between host memory and guest physical memory for the native features. They bypass the MMU,
// test the whole range first and raise the guest's access error (m68k_exception(2)) before copying
// anything when it is not guest memory of the right kind.
#pragma once

#include <cstddef>
#include <cstdint>

// Into the guest: the range must lie wholly in ST-RAM from 8 (0x800 in user mode) to 0xDFFFFF or wholly
// in FastRAM. Fault SSW 0x20.
void Host2Atari_memcpy(uint32_t dest, const void *src, size_t count);
// Writes exactly `count` guest bytes: at most count - 1 characters of src, then zeros.
void Host2AtariSafeStrncpy(uint32_t dest, const char *src, size_t count);

// Out of the guest: every byte must be readable RAM, ROM or I/O-area memory of the guest block (from
// 0x800 in user mode). Fault SSW 0x120.
void Atari2Host_memcpy(void *dest, uint32_t src, size_t count);
// Reads up to `count` bytes of a guest string into dest, which always ends in a zero at count - 1; the
// whole `count` bytes from src must be readable.
void Atari2HostSafeStrncpy(char *dest, uint32_t src, size_t count);

// One long at a physical address as the CPU's physical write does it, I/O addresses included.
void WriteAtariInt32(uint32_t address, uint32_t value);

// The range tests themselves: return when [address, address + count) may be copied, else record the
// fault and throw. A zero count tests nothing.
void check_guest_write(uint32_t address, size_t count);
void check_guest_read(uint32_t address, size_t count);
