// XHDI speed benchmark: the kernels of xhdi_kernels.S run through the real CPU loop and native-feature
// call against a 512 KB partition image (in the host's page cache); each makes `calls` XHReadWrite calls
// of 64 records, and the rate is reported in MB/s of guest data per second of the CPU thread's time
// (system time of the file reads and writes included), best of a few runs.
//
//   xhdi_speed [calls [trials]]   calls: 64-record calls per run (default 20000), trials: 3
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/cmdline.h"
#include "core/hardware.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "guest_bench.h"
#include "natfeat/nf_base.h"

namespace {

bool run_kernel(const BenchImage &img, uint32_t entry, uint32_t end, uint32_t calls, double *seconds) {
    bench_load_kernel(img, entry);
    bench_poke_l(img.sym.at("bench_count"), calls);
    bench_poke_l(img.sym.at("bench_result"), 0xFFFFFFFF);
    *seconds = bench_execute();
    return regs.pc == end && bench_peek_l(img.sym.at("bench_result")) == 0;
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t calls = bench_count_arg(argc, argv, 20000);
    const int trials = bench_trials_arg(argc, argv);
    const BenchImage img = load_bench_image(VELKOR_BENCH_GUEST, "xhdi_speed");
    bench_guest_block("xhdi_speed");

    char image[] = "/tmp/velkor-xhdi-bench-XXXXXX";
    if (!bench_temp_file(image, 1024 * 512, 0x5A)) {
        std::perror("xhdi_speed: image");
        return 1;
    }
    bx_options.disks[0] = {};
    bx_options.disks[0].present = true;
    safe_strncpy(bx_options.disks[0].path, image, sizeof bx_options.disks[0].path);
    std::memcpy(bx_options.disks[0].part_id, "BGM", 4);
    // The MFP real, the other rows plain memory; the registry with the real features.
    bench_bus_with({0});
    NFCreate();

    const char *const kernels[][2] = {{"XHReadWrite read", "bench_read"},
                                      {"XHReadWrite write", "bench_write"}};
    std::printf("XHDI speed: %u calls of 64 records per run, best of %d runs\n", calls, trials);
    int status = 0;
    for (const auto &k : kernels) {
        bool ended = true;
        const double best = bench_best_of(trials, [&] {
            double s;
            ended =
                run_kernel(img, img.sym.at(k[1]), img.sym.at(std::string(k[1]) + "_end"), calls, &s) && ended;
            return s;
        });
        const double mb = calls * 64.0 * 512 / 1e6;
        std::printf("%-18s %8.1f MB %8.3f s cpu %8.1f MB/s%s\n", k[0], mb, best, mb / best,
                    ended ? "" : "  [did not end at its return with result 0]");
        if (!ended) status = 1;
    }
    NFDestroy();
    HWExit();
    unlink(image);
    return status;
}
