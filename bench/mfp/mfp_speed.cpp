// MFP benchmark: level-6 interrupts taken per second by a guest that raises them itself through AER
// writes, MFP register accesses per second from guest code through the bus, and the host-side entry
// points (a register read, a channel raise with its acknowledge) called directly. Every one of them takes
// the MFP's lock, so these figures put its cost on record. Rates are over the CPU thread's own time, best
// of three runs.
//
//   mfp_speed [rounds]   guest rounds per run (default 2000000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/hardware.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "guest_bench.h"
#include "hardware/mfp.h"

namespace {

double run(const BenchImage &img, const char *entry, uint32_t rounds) {
    bench_load_kernel(img, img.sym.at(entry));
    bench_poke_l(4 * 0x40, img.sym.at("level6")); // VR 0x40, channel 0
    bench_poke_l(img.sym.at("bench_rounds"), rounds);
    mfp->reset();
    mfp->handleWrite(0xFFFA17, 0x40); // VR, automatic end of interrupt
    mfp->handleWrite(0xFFFA09, 0x01); // IERB: channel 0
    mfp->handleWrite(0xFFFA15, 0x01); // IMRB
    return bench_execute();
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t rounds = bench_count_arg(argc, argv, 2000000);
    const BenchImage img = load_bench_image(VELKOR_BENCH_GUEST, "mfp_speed");
    bench_guest_block("mfp_speed");
    bench_bus_with({0}); // the real MFP

    std::printf("MFP speed, %u rounds, best of 3 runs\n", rounds);
    const double aer = bench_best_of(3, [&] { return run(img, "aer_kernel", rounds); });
    const uint32_t taken = bench_peek_l(img.sym.at("bench_taken"));
    std::printf("level-6 interrupts raised by AER writes: %10.2f M/s  (%u taken of %u, %s)\n",
                taken / aer / 1e6, taken, rounds,
                regs.pc == img.sym.at("bench_end") ? "ended" : "DID NOT END");

    const double regs_s = bench_best_of(3, [&] { return run(img, "register_kernel", rounds); });
    std::printf("guest register accesses (reads and writes): %10.2f M/s%s\n", rounds * 32.0 / regs_s / 1e6,
                regs.pc == img.sym.at("register_end") ? "" : "  [DID NOT END]");

    const uint32_t calls = rounds * 16;
    volatile uint8_t sink = 0;
    const double read_s = bench_best_of(3, [&] {
        const double c0 = thread_seconds();
        for (uint32_t i = 0; i < calls; i++)
            sink = sink + mfp->handleRead(0xFFFA09);
        return thread_seconds() - c0;
    });
    std::printf("host handleRead calls: %10.2f M/s\n", calls / read_s / 1e6);
    const double irq_s = bench_best_of(3, [&] {
        const double c0 = thread_seconds();
        for (uint32_t i = 0; i < calls; i++) {
            mfp->IRQ(0, 1);
            sink = sink + (uint8_t)mfp->doInterrupt();
        }
        return thread_seconds() - c0;
    });
    std::printf("host IRQ + doInterrupt pairs: %10.2f M/s\n", calls / irq_s / 1e6);
    HWExit();
    return 0;
}
