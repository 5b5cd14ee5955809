// IDE speed benchmark: the kernels of ide_kernels.S run through the real CPU loop against a 128 KB disk
// image (256 sectors, in the host's page cache) on the master and a 128 KB CD-ROM image (64 blocks) on
// the slave; each moves `commands` x 128 KB and the rate is reported in MB/s of guest data per second of
// the CPU thread's time, best of a few runs.
//
//   ide_speed [commands [trials]]   commands: 128 KB commands per run (default 200), trials: 3
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/hardware.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "guest_bench.h"

namespace {

bool run_kernel(const BenchImage &img, uint32_t entry, uint32_t end, uint32_t commands, double *seconds) {
    bench_load_kernel(img, entry);
    bench_poke_l(img.sym.at("bench_count"), commands);
    *seconds = bench_execute();
    return regs.pc == end;
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t commands = bench_count_arg(argc, argv, 200);
    const int trials = bench_trials_arg(argc, argv);
    const BenchImage img = load_bench_image(VELKOR_BENCH_GUEST, "ide_speed");
    bench_guest_block("ide_speed");

    char image[] = "/tmp/velkor-ide-bench-XXXXXX";
    if (!bench_temp_file(image, 256 * 512, 0x5A)) {
        std::perror("ide_speed: image");
        return 1;
    }
    char cd[] = "/tmp/velkor-ide-bench-cd-XXXXXX";
    if (!bench_temp_file(cd, 64 * 2048, 0xA5)) {
        std::perror("ide_speed: CD image");
        return 1;
    }
    preset_ide();
    bx_options.ide[1].present = true;
    bx_options.ide[1].iscdrom = true;
    safe_strncpy(bx_options.ide[1].path, cd, sizeof bx_options.ide[1].path);
    bx_options.ide[0].present = true;
    safe_strncpy(bx_options.ide[0].path, image, sizeof bx_options.ide[0].path);
    bx_options.ide[0].cylinders = 256;
    bx_options.ide[0].heads = 1;
    bx_options.ide[0].sectors_per_track = 1;
    bench_bus_with({0, 6}); // the MFP and the IDE interface

    const char *const kernels[][2] = {
        {"READ SECTORS, MOVE.W", "bench_read_w"},   {"READ SECTORS, MOVE.L", "bench_read_l"},
        {"WRITE SECTORS, MOVE.W", "bench_write_w"}, {"WRITE SECTORS, MOVE.L", "bench_write_l"},
        {"CD READ(10), MOVE.W", "bench_cd_read_w"}, {"CD READ(10), MOVE.L", "bench_cd_read_l"}};
    std::printf("IDE speed: %u commands of 128 KB per run, best of %d runs\n", commands, trials);
    int status = 0;
    for (const auto &k : kernels) {
        bool ended = true;
        const double best = bench_best_of(trials, [&] {
            double s;
            ended = run_kernel(img, img.sym.at(k[1]), img.sym.at(std::string(k[1]) + "_end"), commands, &s) &&
                    ended;
            return s;
        });
        const double mb = commands * 131072.0 / 1e6; // 256 sectors or 64 blocks
        std::printf("%-22s %8.1f MB %8.3f s cpu %8.1f MB/s%s\n", k[0], mb, best, mb / best,
                    ended ? "" : "  [did not end at its return: guest exception?]");
        if (!ended) status = 1;
    }
    HWExit();
    unlink(image);
    unlink(cd);
    return status;
}
