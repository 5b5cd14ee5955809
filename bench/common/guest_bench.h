// What the benchmarks share: a guest image with its symbols, the guest block with the CPU tables, the
// CPU thread's own time, and long accesses by physical address.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct BenchImage {
    std::vector<uint8_t> bytes;
    std::map<std::string, uint32_t> sym;
    uint32_t base = 0; // address of the first byte: the lowest text symbol
};

// Reads <path>.bin and <path>.sym; `who` names the program in the message when they are missing (exit 1).
BenchImage load_bench_image(const std::string &path, const char *who);
// Reserves the guest block with 16 MB of FastRAM and builds the CPU tables (exit 1 on failure).
void bench_guest_block(const char *who);
// Seconds of this thread's CPU time.
double thread_seconds();
void bench_poke_l(uint32_t addr, uint32_t value);
uint32_t bench_peek_l(uint32_t addr);
