// CPU speed benchmark: runs the integer workload as a guest program through the real CPU loop, once with
// translation off and once through an identity-mapped page table with TC enabled, and prints guest
// instructions retired per host second and the workload's checksum beside the one computed natively.
//
// Each mode runs `trials` times and the fastest run is reported. The rate is taken over the CPU thread's
// own time (the loop is single-threaded), so that other load on the host does not count against it; the
// wall-clock time of the same run is printed beside it.
//
//   cpu_speed [repeat [trials]]   repeat: workload rounds per run (default 100), trials: runs (default 3)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cpu/memory.h"
#include "cpu/mmu.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "guest_bench.h"
#include "workload.h"

#ifdef VELKOR_INSTR_COUNT
extern uint64_t m68k_instr_count;
#endif

namespace {

constexpr uint32_t TABLES = 0x100000;  // root, pointer and page tables of the identity mapping
constexpr uint32_t MAPPED = 0x2000000; // ST-RAM, ROM, I/O and 16 MB FastRAM: one root entry of 32 MB

void poke_l(uint32_t a, uint32_t v) {
    bench_poke_l(a, v);
}

// 4 KB pages: root entry 0 -> one pointer table -> 128 page tables of 64 page descriptors each.
void build_identity_tables() {
    const uint32_t ptr = TABLES + 0x200, pages = TABLES + 0x400;
    for (uint32_t i = 0; i < 128; i++)
        poke_l(TABLES + 4 * i, 0);
    poke_l(TABLES, ptr | 3);
    for (uint32_t i = 0; i < 128; i++) {
        poke_l(ptr + 4 * i, (pages + 256 * i) | 3);
        for (uint32_t j = 0; j < 64; j++)
            poke_l(pages + 256 * i + 4 * j, ((i * 64 + j) << 12) | 1);
    }
    static_assert(MAPPED == 128u * 64u * 4096u, "the tables map exactly the first root entry");
}

struct Run {
    double seconds; // CPU time of the loop
    double wall;
    uint64_t instructions;
    uint32_t checksum;
    bool ended; // stopped on the EMULOP_RETURN of the entry code
};

Run run_guest(const BenchImage &img, uint32_t repeat, bool translate) {
    std::memset(MEMBaseDiff, 0, 0x200000);
    std::memcpy(MEMBaseDiff + img.sym.at("_start"), img.bytes.data(), img.bytes.size());
    bench_set_vectors(img.sym.at("_start"));
    poke_l(img.sym.at("bench_repeat"), repeat);
    flush_phys_page_caches();
    m68k_reset();
    if (translate) {
        build_identity_tables();
        regs.urp = regs.srp = TABLES;
        mmu_set_tc(0x8000);
    }
    quit_program = 0;
#ifdef VELKOR_INSTR_COUNT
    const uint64_t before = m68k_instr_count;
#endif
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = thread_seconds();
    m68k_execute();
    const double c1 = thread_seconds();
    const auto t1 = std::chrono::steady_clock::now();
    Run r{};
    r.seconds = c1 - c0;
    r.wall = std::chrono::duration<double>(t1 - t0).count();
#ifdef VELKOR_INSTR_COUNT
    r.instructions = m68k_instr_count - before;
#endif
    r.checksum = bench_peek_l(img.sym.at("bench_result"));
    r.ended = regs.pc == img.sym.at("bench_end");
    mmu_set_tc(0);
    return r;
}

Run best_of(const BenchImage &img, uint32_t repeat, bool translate, int trials) {
    Run best = run_guest(img, repeat, translate);
    for (int i = 1; i < trials; i++) {
        const Run r = run_guest(img, repeat, translate);
        if (r.seconds < best.seconds) best = r;
    }
    return best;
}

void report(const char *label, const Run &r, uint32_t native) {
    std::printf("%-16s %7.3f s cpu %7.3f s wall", label, r.seconds, r.wall);
#ifdef VELKOR_INSTR_COUNT
    std::printf("  %12llu instructions  %8.1f MIPS", (unsigned long long)r.instructions,
                r.instructions / r.seconds / 1e6);
#endif
    std::printf("  checksum 0x%08x %s%s\n", r.checksum, r.checksum == native ? "(matches)" : "(MISMATCH)",
                r.ended ? "" : "  [did not end at the workload's return: guest exception?]");
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t repeat = bench_count_arg(argc, argv, 100);
    const int trials = bench_trials_arg(argc, argv);
    const BenchImage img = load_bench_image(VELKOR_BENCH_GUEST, "cpu_speed");
    bench_guest_block("cpu_speed");

    const auto n0 = std::chrono::steady_clock::now();
    const uint32_t native = workload_run(repeat);
    const double native_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - n0).count();

    std::printf("CPU speed: integer workload, %u rounds, best of %d runs\n", repeat, trials);
#ifndef VELKOR_INSTR_COUNT
    std::printf("(instruction counter absent: configure with -DVELKOR_INSTR_COUNT=ON for MIPS figures)\n");
#endif
    std::printf("%-16s %7.3f s wall  checksum 0x%08x\n", "native host", native_s, native);
    const Run off = best_of(img, repeat, false, trials);
    report("translation off", off, native);
    const Run on = best_of(img, repeat, true, trials);
    report("translation on", on, native);
    return off.checksum == native && on.checksum == native && off.ended && on.ended ? 0 : 1;
}
