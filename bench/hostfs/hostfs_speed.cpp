// HOSTFS speed benchmark: the kernels of hostfs_kernels.S run through the real CPU loop and native-feature
// call on drive E, a case-insensitive host folder of 1,000 files. Lookups (each with the release of its
// cookie) of the files by their exact names, and by names in the wrong case, which cost a scan of the
// folder each; the rate is per second of the CPU thread's time (system time included), best of a few runs.
//
//   hostfs_speed [lookups [trials]]   lookups per run (default 20000), trials: 3
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/hardware.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "guest_bench.h"
#include "natfeat/nf_base.h"

namespace {

constexpr uint32_t HOSTFS_ID = 10u << 20, ARGS = 0x30000, TEXT = 0x31000, NAMES = 0x40000;
constexpr int FILES = 1000;

bool run_kernel(const BenchImage &img, const char *entry, uint32_t count, bool upper, double *seconds) {
    bench_load_kernel(img, img.sym.at(entry));
    bench_poke_l(img.sym.at("bench_count"), count);
    bench_poke_l(img.sym.at("bench_names"), FILES);
    bench_poke_l(img.sym.at("bench_result"), 0xFFFFFFFF);
    for (int i = 0; i < FILES; i++)
        std::snprintf((char *)MEMBaseDiff + NAMES + 16 * i, 16, upper ? "FILE%04d" : "file%04d", i);
    *seconds = bench_execute();
    return regs.pc == img.sym.at(std::string(entry) + "_end") &&
           bench_peek_l(img.sym.at("bench_result")) == 0;
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t count = bench_count_arg(argc, argv, 20000);
    const int trials = bench_trials_arg(argc, argv);
    const BenchImage img = load_bench_image(VELKOR_BENCH_GUEST, "hostfs_speed");
    bench_guest_block("hostfs_speed");

    char folder[] = "/tmp/velkor-hostfs-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("hostfs_speed: folder");
        return 1;
    }
    for (int i = 0; i < FILES; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/file%04d", folder, i);
        if (FILE *f = std::fopen(name, "w")) std::fclose(f);
    }
    bx_options.vlkfs[4] = {};
    bx_options.vlkfs[4].case_flag = true;
    safe_strncpy(bx_options.vlkfs[4].root_path, folder, sizeof bx_options.vlkfs[4].root_path);
    bench_bus_with({0});
    NFCreate();
    // The guest driver's native init of E, made here once.
    std::memcpy(MEMBaseDiff + TEXT, "E:", 3);
    const uint32_t args[] = {HOSTFS_ID + 2, 4, TEXT, TEXT, 1, 0, 0};
    for (int i = 0; i < 7; i++)
        bench_poke_l(ARGS + 4 * i, args[i]);
    if (nf_call(ARGS, true) != 0) {
        std::fprintf(stderr, "hostfs_speed: native init failed\n");
        return 1;
    }

    const struct {
        const char *what;
        bool upper;
    } kinds[] = {{"exact names", false}, {"names in the wrong case", true}};
    std::printf("HOSTFS speed: %u lookups per run in a folder of %d files, best of %d runs\n", count, FILES,
                trials);
    int status = 0;
    for (const auto &k : kinds) {
        bool ended = true;
        const double best = bench_best_of(trials, [&] {
            double s;
            ended = run_kernel(img, "bench_lookup", count, k.upper, &s) && ended;
            return s;
        });
        std::printf("lookups, %-24s %10.0f per s%s\n", k.what, count / best,
                    ended ? "" : "  [did not end at its return with result 0]");
        if (!ended) status = 1;
    }
    NFDestroy();
    HWExit();
    std::filesystem::remove_all(folder);
    return status;
}
