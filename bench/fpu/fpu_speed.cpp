// FPU speed benchmark: runs each kernel of fpu_kernels.S (16 copies of one FPU instruction per loop round)
// as a guest program through the real CPU loop and prints that instruction's executions per second of
// the CPU thread's time, best of a few runs; the loop's two integer instructions per round are included.
//
//   fpu_speed [rounds [trials]]   rounds: loop rounds of the fast kernels (default 200000; FSIN runs a
//                                 tenth), trials: runs per kernel (default 3)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "guest_bench.h"

namespace {

// CPU seconds of one run of the kernel at `entry`; false when it did not stop at its EMULOP_RETURN (`end`).
bool run_kernel(const BenchImage &img, uint32_t entry, uint32_t end, uint32_t rounds, double *seconds) {
    bench_load_kernel(img, entry);
    bench_poke_l(img.sym.at("bench_count"), rounds);
    *seconds = bench_execute();
    return regs.pc == end;
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t rounds = bench_count_arg(argc, argv, 200000);
    const int trials = bench_trials_arg(argc, argv);
    const BenchImage img = load_bench_image(VELKOR_BENCH_GUEST, "fpu_speed");
    bench_guest_block("fpu_speed");

    struct Kernel {
        const char *name, *sym;
        uint32_t rounds;
    } const kernels[] = {
        {"FADD.X", "bench_fadd", rounds},
        {"FMUL.X", "bench_fmul", rounds},
        {"FDIV.X", "bench_fdiv", rounds},
        {"FSQRT.X", "bench_fsqrt", rounds},
        {"FSIN.X", "bench_fsin", rounds / 10 ? rounds / 10 : 1},
    };
    std::printf("FPU speed: 16 instructions per loop round, best of %d runs\n", trials);
    int status = 0;
    for (const Kernel &k : kernels) {
        const std::string end = std::string(k.sym) + "_end";
        if (!img.sym.count(k.sym) || !img.sym.count(end)) {
            std::fprintf(stderr, "fpu_speed: symbol %s missing from the guest image\n", k.sym);
            return 1;
        }
        bool ended = true;
        const double best = bench_best_of(trials, [&] {
            double s;
            ended = run_kernel(img, img.sym.at(k.sym), img.sym.at(end), k.rounds, &s) && ended;
            return s;
        });
        const double n = 16.0 * k.rounds;
        std::printf("%-8s %10.0f instructions %8.3f s cpu %8.2f M/s%s\n", k.name, n, best, n / best / 1e6,
                    ended ? "" : "  [did not end at its return: guest exception?]");
        if (!ended) status = 1;
    }
    return status;
}
