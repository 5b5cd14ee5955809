// What the benchmarks share: a guest image with its symbols, the guest block with the CPU tables, the
// CPU thread's own time, long accesses by physical address, and loading and running a guest kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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
// The benchmark's arguments: `[count [trials]]`, the count in any C base, trials 3 when absent.
uint32_t bench_count_arg(int argc, char **argv, uint32_t absent);
int bench_trials_arg(int argc, char **argv);
// Creates a file from the mkstemp template `path` (rewritten to its name) holding `size` bytes of
// `fill`; false on failure, with errno set.
bool bench_temp_file(char *path, size_t size, uint8_t fill);
// Seconds of this thread's CPU time.
double thread_seconds();
void bench_poke_l(uint32_t addr, uint32_t value);
uint32_t bench_peek_l(uint32_t addr);

// Stack at 0x80000, the reset vector at `entry` and every other vector at an EMULOP_RETURN stub (0x800).
void bench_set_vectors(uint32_t entry);
// Clears the first megabyte, copies the image to its base and sets the vectors for `entry`.
void bench_load_kernel(const BenchImage &img, uint32_t entry);
// Resets the CPU and runs it until the guest returns; the CPU thread's seconds of the run.
double bench_execute();
// Builds the bus with the real devices of the rows in `real` (indexes into vlkhw_map) and plain memory
// in every other row, so that no other device's host side runs.
void bench_bus_with(std::initializer_list<int> real);

// The smallest of `trials` results of `run` (0 when there are no trials).
template <class F> double bench_best_of(int trials, F run) {
    double best = 0;
    for (int t = 0; t < trials; t++) {
        const double s = run();
        if (t == 0 || s < best) best = s;
    }
    return best;
}
