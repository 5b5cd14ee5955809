// HOSTFS speed benchmark: the kernels of hostfs_kernels.S run through the real CPU loop and native-feature
// call on drive E, a case-insensitive host folder of 1,000 files. Lookups (each with the release of its
// cookie) of the files by their exact names, and by names in the wrong case, which cost a scan of the
// folder each; a 64 MB file written and read in 32 KB calls; listings of the folder, MiNT style and TOS
// style (8.3 names). Rates are per second of the CPU thread's time (system time included), best of a few
// runs.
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
constexpr uint32_t PIECES = 2048, PIECE = 32768; // 64 MB
constexpr uint32_t LISTINGS = 20;

// Runs the kernel `entry` with bench_count `count` and bench_flags `flags`; the names of the lookup table
// in upper case when `upper`.
bool run_kernel(const BenchImage &img, const char *entry, uint32_t count, uint32_t flags, bool upper,
                double *seconds) {
    bench_load_kernel(img, img.sym.at(entry));
    bench_poke_l(img.sym.at("bench_count"), count);
    bench_poke_l(img.sym.at("bench_names"), FILES);
    bench_poke_l(img.sym.at("bench_flags"), flags);
    bench_poke_l(img.sym.at("bench_result"), 0xFFFFFFFF);
    for (int i = 0; i < FILES; i++)
        std::snprintf((char *)MEMBaseDiff + NAMES + 16 * i, 16, upper ? "FILE%04d" : "file%04d", i);
    *seconds = bench_execute();
    const bool listed =
        std::strcmp(entry, "bench_list") || bench_peek_l(img.sym.at("bench_entries")) == count * FILES;
    return regs.pc == img.sym.at(std::string(entry) + "_end") &&
           bench_peek_l(img.sym.at("bench_result")) == 0 && listed;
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
        const char *what, *entry;
        uint32_t count, flags;
        bool upper;
        double units; // per run
        const char *unit;
    } kinds[] = {
        {"lookups, exact names", "bench_lookup", count, 0, false, (double)count, "lookups/s"},
        {"lookups, names in the wrong case", "bench_lookup", count, 0, true, (double)count, "lookups/s"},
        {"64 MB written", "bench_write", PIECES, 0, false, PIECES * (double)PIECE / 1e6, "MB/s"},
        {"64 MB read", "bench_read", PIECES, 0, false, PIECES * (double)PIECE / 1e6, "MB/s"},
        {"listing, MiNT style", "bench_list", LISTINGS, 0, false, LISTINGS * (double)FILES, "entries/s"},
        {"listing, TOS style", "bench_list", LISTINGS, 1, false, LISTINGS * (double)FILES, "entries/s"},
    };
    std::printf(
        "HOSTFS speed: a folder of %d files, %u lookups, %u pieces of %u bytes or %u listings per run, "
        "best of %d runs\n",
        FILES, count, PIECES, PIECE, LISTINGS, trials);
    const std::string big = std::string(folder) + "/big";
    int status = 0;
    for (const auto &k : kinds) {
        // The big file lives only while it is written and read, so that the listings see 1,000 entries.
        if (!std::strcmp(k.entry, "bench_write")) std::fclose(std::fopen(big.c_str(), "w"));
        if (!std::strcmp(k.entry, "bench_list")) std::remove(big.c_str());
        bool ended = true;
        const double best = bench_best_of(trials, [&] {
            double s;
            ended = run_kernel(img, k.entry, k.count, k.flags, k.upper, &s) && ended;
            return s;
        });
        std::printf("%-34s %12.1f %s%s\n", k.what, k.units / best, k.unit,
                    ended ? "" : "  [did not end at its return with result 0 and every entry]");
        if (!ended) status = 1;
    }
    NFDestroy();
    HWExit();
    std::filesystem::remove_all(folder);
    return status;
}
