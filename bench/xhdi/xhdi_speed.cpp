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

constexpr uint32_t STACK_TOP = 0x80000;
constexpr uint32_t STUB = 0x800;

BASE_IO *plain_row(uint32_t base, uint32_t size) {
    return new BASE_IO(base, size);
}

bool run_kernel(const BenchImage &img, uint32_t entry, uint32_t end, uint32_t calls, double *seconds) {
    std::memset(MEMBaseDiff, 0, 0x100000);
    std::memcpy(MEMBaseDiff + img.base, img.bytes.data(), img.bytes.size());
    bench_poke_l(0, STACK_TOP);
    bench_poke_l(4, entry);
    for (uint32_t v = 2; v < 256; v++)
        bench_poke_l(4 * v, STUB);
    do_put_mem_word(MEMBaseDiff + STUB, 0x7100);
    bench_poke_l(img.sym.at("bench_count"), calls);
    bench_poke_l(img.sym.at("bench_result"), 0xFFFFFFFF);
    flush_phys_page_caches();
    m68k_reset();
    quit_program = 0;
    const double c0 = thread_seconds();
    m68k_execute();
    *seconds = thread_seconds() - c0;
    return regs.pc == end && bench_peek_l(img.sym.at("bench_result")) == 0;
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t calls = argc > 1 ? (uint32_t)std::strtoul(argv[1], nullptr, 0) : 20000;
    const int trials = argc > 2 ? std::atoi(argv[2]) : 3;
    const BenchImage img = load_bench_image(VELKOR_BENCH_GUEST, "xhdi_speed");
    bench_guest_block("xhdi_speed");

    char image[] = "/tmp/velkor-xhdi-bench-XXXXXX";
    const int fd = mkstemp(image);
    std::vector<uint8_t> bytes(1024 * 512, 0x5A);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) {
        std::perror("xhdi_speed: image");
        return 1;
    }
    close(fd);
    bx_options.disks[0] = {};
    bx_options.disks[0].present = true;
    safe_strncpy(bx_options.disks[0].path, image, sizeof bx_options.disks[0].path);
    std::memcpy(bx_options.disks[0].part_id, "BGM", 4);
    // The MFP real, the other rows plain memory; the registry with the real features.
    DeviceRow map[VLKHW_COUNT];
    for (int i = 0; i < VLKHW_COUNT; i++) {
        map[i] = vlkhw_map[i];
        if (i != 0) map[i] = {"plain", vlkhw_map[i].base, vlkhw_map[i].size, plain_row, nullptr};
    }
    HWInit(map, vlkhw_build_order);
    NFCreate();

    const char *const kernels[][2] = {{"XHReadWrite read", "bench_read"},
                                      {"XHReadWrite write", "bench_write"}};
    std::printf("XHDI speed: %u calls of 64 records per run, best of %d runs\n", calls, trials);
    int status = 0;
    for (const auto &k : kernels) {
        double best = 0;
        bool ended = true;
        for (int t = 0; t < trials; t++) {
            double s;
            ended =
                run_kernel(img, img.sym.at(k[1]), img.sym.at(std::string(k[1]) + "_end"), calls, &s) && ended;
            if (t == 0 || s < best) best = s;
        }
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
