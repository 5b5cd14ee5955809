// DSP speed benchmark: DSP56001 instructions per second of the interpreter on a MAC loop (a MAC with two
// parallel moves over modulo buffers, inside DO), stepped on this thread, over this thread's CPU time.
// The real chip runs 16 million instructions per second at 32 MHz.
//
//   dsp_speed [millions of instructions [trials]]   defaults: 200 and 3; the fastest trial is reported
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "dsp/dsp_core.h"
#include "dsp/dsp_cpu.h"
#include "dsp_programs/bench_mac.h"

namespace {

double thread_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

} // namespace

int main(int argc, char **argv) {
    const long millions = argc > 1 ? atol(argv[1]) : 200;
    const int trials = argc > 2 ? atoi(argv[2]) : 3;
    const uint64_t count = (uint64_t)millions * 1000000;
    auto core = std::make_unique<dsp_core_state>();
    double best = 1e30;
    for (int t = 0; t < trials; t++) {
        dsp_core_init(core.get(), 0);
        dsp_core_reset(core.get());
        core->running = 1;
        dsp_core = core.get();
        for (const auto &w : bench_mac_words)
            write_memory_raw((int)w[0], w[1], w[2]);
        core->pc = (uint16_t)bench_mac_start;
        const double start = thread_seconds();
        for (uint64_t i = 0; i < count; i++)
            dsp56k_execute_instruction();
        const double seconds = thread_seconds() - start;
        if (seconds < best) best = seconds;
        printf("trial %d: %.3f s, %.1f MIPS\n", t + 1, seconds, (double)count / seconds / 1e6);
    }
    printf("MAC loop: %.1f million DSP instructions per second (best of %d, %ld million each); "
           "%.1f times the real chip's 16 MIPS\n",
           (double)count / best / 1e6, trials, millions, (double)count / best / 16e6);
    return 0;
}
