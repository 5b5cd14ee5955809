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

constexpr uint32_t STACK_TOP = 0x80000;
constexpr uint32_t STUB = 0x800; // every other vector: EMULOP_RETURN

BASE_IO *plain(uint32_t base, uint32_t size) {
    return new BASE_IO(base, size);
}

// The real MFP on the bus; every other row is plain memory so that no other device's host side runs.
void bus_with_mfp() {
    static DeviceRow map[VLKHW_COUNT];
    for (int i = 0; i < VLKHW_COUNT; i++) {
        map[i] = vlkhw_map[i];
        if (i != 0) {
            map[i].create = plain;
            map[i].set_global = nullptr;
        }
    }
    HWInit(map, vlkhw_build_order);
}

double run(const BenchImage &img, const char *entry, uint32_t rounds) {
    std::memset(MEMBaseDiff, 0, 0x100000);
    std::memcpy(MEMBaseDiff + img.base, img.bytes.data(), img.bytes.size());
    bench_poke_l(0, STACK_TOP);
    bench_poke_l(4, img.sym.at(entry));
    for (uint32_t v = 2; v < 256; v++)
        bench_poke_l(4 * v, STUB);
    bench_poke_l(4 * 0x40, img.sym.at("level6")); // VR 0x40, channel 0
    do_put_mem_word(MEMBaseDiff + STUB, 0x7100);
    bench_poke_l(img.sym.at("bench_rounds"), rounds);
    mfp->reset();
    mfp->handleWrite(0xFFFA17, 0x40); // VR, automatic end of interrupt
    mfp->handleWrite(0xFFFA09, 0x01); // IERB: channel 0
    mfp->handleWrite(0xFFFA15, 0x01); // IMRB
    flush_phys_page_caches();
    m68k_reset();
    quit_program = 0;
    const double c0 = thread_seconds();
    m68k_execute();
    return thread_seconds() - c0;
}

template <class F> double best_of(int trials, F f) {
    double best = f();
    for (int i = 1; i < trials; i++) {
        const double s = f();
        if (s < best) best = s;
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t rounds = argc > 1 ? (uint32_t)std::strtoul(argv[1], nullptr, 0) : 2000000;
    const BenchImage img = load_bench_image(VELKOR_BENCH_GUEST, "mfp_speed");
    bench_guest_block("mfp_speed");
    bus_with_mfp();

    std::printf("MFP speed, %u rounds, best of 3 runs\n", rounds);
    const double aer = best_of(3, [&] { return run(img, "aer_kernel", rounds); });
    const uint32_t taken = bench_peek_l(img.sym.at("bench_taken"));
    std::printf("level-6 interrupts raised by AER writes: %10.2f M/s  (%u taken of %u, %s)\n",
                taken / aer / 1e6, taken, rounds,
                regs.pc == img.sym.at("bench_end") ? "ended" : "DID NOT END");

    const double regs_s = best_of(3, [&] { return run(img, "register_kernel", rounds); });
    std::printf("guest register accesses (reads and writes): %10.2f M/s%s\n", rounds * 32.0 / regs_s / 1e6,
                regs.pc == img.sym.at("register_end") ? "" : "  [DID NOT END]");

    const uint32_t calls = rounds * 16;
    volatile uint8_t sink = 0;
    const double read_s = best_of(3, [&] {
        const double c0 = thread_seconds();
        for (uint32_t i = 0; i < calls; i++)
            sink = sink + mfp->handleRead(0xFFFA09);
        return thread_seconds() - c0;
    });
    std::printf("host handleRead calls: %10.2f M/s\n", calls / read_s / 1e6);
    const double irq_s = best_of(3, [&] {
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
