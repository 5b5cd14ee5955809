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
#include <vector>

#include "core/cmdline.h"
#include "core/hardware.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "guest_bench.h"

namespace {

constexpr uint32_t STACK_TOP = 0x80000;
constexpr uint32_t STUB = 0x800;

BASE_IO *plain_row(uint32_t base, uint32_t size) { return new BASE_IO(base, size); }

bool run_kernel(const BenchImage &img, uint32_t entry, uint32_t end, uint32_t commands, double *seconds) {
    std::memset(MEMBaseDiff, 0, 0x100000);
    std::memcpy(MEMBaseDiff + img.base, img.bytes.data(), img.bytes.size());
    bench_poke_l(0, STACK_TOP);
    bench_poke_l(4, entry);
    for (uint32_t v = 2; v < 256; v++)
        bench_poke_l(4 * v, STUB);
    do_put_mem_word(MEMBaseDiff + STUB, 0x7100);
    bench_poke_l(img.sym.at("bench_count"), commands);
    flush_phys_page_caches();
    m68k_reset();
    quit_program = 0;
    const double c0 = thread_seconds();
    m68k_execute();
    *seconds = thread_seconds() - c0;
    return regs.pc == end;
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t commands = argc > 1 ? (uint32_t)std::strtoul(argv[1], nullptr, 0) : 200;
    const int trials = argc > 2 ? std::atoi(argv[2]) : 3;
    const BenchImage img = load_bench_image(VELKOR_BENCH_GUEST, "ide_speed");
    bench_guest_block("ide_speed");

    char image[] = "/tmp/velkor-ide-bench-XXXXXX";
    const int fd = mkstemp(image);
    std::vector<uint8_t> zero(256 * 512, 0x5A);
    if (fd < 0 || write(fd, zero.data(), zero.size()) != (ssize_t)zero.size()) {
        std::perror("ide_speed: image");
        return 1;
    }
    close(fd);
    std::string cd = std::string(image) + ".iso";
    {
        std::vector<uint8_t> blocks(64 * 2048, 0xA5);
        FILE *f = fopen(cd.c_str(), "wb");
        if (!f || fwrite(blocks.data(), 1, blocks.size(), f) != blocks.size()) {
            std::perror("ide_speed: CD image");
            return 1;
        }
        fclose(f);
    }
    preset_ide();
    bx_options.ide[1].present = true;
    bx_options.ide[1].iscdrom = true;
    safe_strncpy(bx_options.ide[1].path, cd.c_str(), sizeof bx_options.ide[1].path);
    bx_options.ide[0].present = true;
    safe_strncpy(bx_options.ide[0].path, image, sizeof bx_options.ide[0].path);
    bx_options.ide[0].cylinders = 256;
    bx_options.ide[0].heads = 1;
    bx_options.ide[0].sectors_per_track = 1;
    // The MFP and the IDE interface real, the other rows plain memory.
    DeviceRow map[VLKHW_COUNT];
    for (int i = 0; i < VLKHW_COUNT; i++) {
        map[i] = vlkhw_map[i];
        if (i != 0 && i != 6) map[i] = {"plain", vlkhw_map[i].base, vlkhw_map[i].size, plain_row, nullptr};
    }
    HWInit(map, vlkhw_build_order);

    const char *const kernels[][2] = {{"READ SECTORS, MOVE.W", "bench_read_w"},
                                      {"READ SECTORS, MOVE.L", "bench_read_l"},
                                      {"WRITE SECTORS, MOVE.W", "bench_write_w"},
                                      {"WRITE SECTORS, MOVE.L", "bench_write_l"},
                                      {"CD READ(10), MOVE.W", "bench_cd_read_w"},
                                      {"CD READ(10), MOVE.L", "bench_cd_read_l"}};
    std::printf("IDE speed: %u commands of 128 KB per run, best of %d runs\n", commands, trials);
    int status = 0;
    for (const auto &k : kernels) {
        double best = 0;
        bool ended = true;
        for (int t = 0; t < trials; t++) {
            double s;
            ended = run_kernel(img, img.sym.at(k[1]), img.sym.at(std::string(k[1]) + "_end"), commands, &s) &&
                    ended;
            if (t == 0 || s < best) best = s;
        }
        const double mb = commands * 131072.0 / 1e6; // 256 sectors or 64 blocks
        std::printf("%-22s %8.1f MB %8.3f s cpu %8.1f MB/s%s\n", k[0], mb, best, mb / best,
                    ended ? "" : "  [did not end at its return: guest exception?]");
        if (!ended) status = 1;
    }
    HWExit();
    unlink(image);
    unlink(cd.c_str());
    return status;
}
