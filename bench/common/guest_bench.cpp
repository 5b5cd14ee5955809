/*
 * Takes a guest program from its files on disk to a timed run on the emulated CPU. The guest block
 * has to be reserved first, because loading, poking and vector setup write straight through
 * MEMBaseDiff by physical address. A kernel is then loaded with its vectors and executed, in that
 * order, since the reset at the start of a run takes its stack and entry from the vectors in
 * memory.
 */
#include "guest_bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "core/hardware.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"

BenchImage load_bench_image(const std::string &path, const char *who) {
    BenchImage img;
    std::ifstream bin(path + ".bin", std::ios::binary);
    std::ifstream sym(path + ".sym");
    if (!bin || !sym) {
        std::fprintf(stderr, "%s: guest image %s.bin/.sym missing\n", who, path.c_str());
        std::exit(1);
    }
    img.bytes.assign(std::istreambuf_iterator<char>(bin), {});
    std::string line;
    bool first = true;
    while (std::getline(sym, line)) {
        std::istringstream ls(line);
        std::string addr, type, name;
        // Entries with fewer than three fields are skipped, such as an undefined symbol listed
        // without an address.
        if (!(ls >> addr >> type >> name)) continue;
        const uint32_t a = (uint32_t)std::stoul(addr, nullptr, 16);
        img.sym[name] = a;
        // The first text symbol in file order wins, so the list must be sorted by address;
        // otherwise the image would be copied to the wrong place.
        if (first && (type == "T" || type == "t")) {
            img.base = a;
            first = false;
        }
    }
    return img;
}

void bench_guest_block(const char *who) {
    if (!reserve_guest_memory((int64_t)16 << 20) || !InitMEM()) {
        std::fprintf(stderr, "%s: cannot reserve the guest block\n", who);
        std::exit(1);
    }
    init_m68k();
}

uint32_t bench_count_arg(int argc, char **argv, uint32_t absent) {
    return argc > 1 ? (uint32_t)std::strtoul(argv[1], nullptr, 0) : absent;
}

int bench_trials_arg(int argc, char **argv) {
    // Text that is not a number gives 0 trials, for which bench_best_of returns 0.
    return argc > 2 ? std::atoi(argv[2]) : 3;
}

bool bench_temp_file(char *path, size_t size, uint8_t fill) {
    const int fd = mkstemp(path);
    std::vector<uint8_t> bytes(size, fill);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) return false;
    close(fd);
    return true;
}

double thread_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void bench_poke_l(uint32_t a, uint32_t v) {
    do_put_mem_long(MEMBaseDiff + a, v);
}
uint32_t bench_peek_l(uint32_t a) {
    return do_get_mem_long(MEMBaseDiff + a);
}

void bench_set_vectors(uint32_t entry) {
    constexpr uint32_t STACK_TOP = 0x80000;
    constexpr uint32_t STUB = 0x800;
    bench_poke_l(0, STACK_TOP);
    bench_poke_l(4, entry);
    // Vectors 0 and 1 are the reset stack and entry, so stubs start at 2; the last, 255, lands at
    // 0x3FC, below the stub.
    for (uint32_t v = 2; v < 256; v++)
        bench_poke_l(4 * v, STUB);
    do_put_mem_word(MEMBaseDiff + STUB, 0x7100); // EMULOP_RETURN
}

void bench_load_kernel(const BenchImage &img, uint32_t entry) {
    std::memset(MEMBaseDiff, 0, 0x100000);
    std::memcpy(MEMBaseDiff + img.base, img.bytes.data(), img.bytes.size());
    // Written last, so the vectors and stub replace any image bytes at those addresses.
    bench_set_vectors(entry);
}

double bench_execute() {
    flush_phys_page_caches();
    m68k_reset();
    quit_program = 0;
    const double c0 = thread_seconds();
    m68k_execute();
    return thread_seconds() - c0;
}

namespace {
BASE_IO *plain_row(uint32_t base, uint32_t size) {
    return new BASE_IO(base, size);
}
} // namespace

void bench_bus_with(std::initializer_list<int> real) {
    static DeviceRow map[VLKHW_COUNT];
    for (int i = 0; i < VLKHW_COUNT; i++) {
        map[i] = vlkhw_map[i];
        bool keep = false;
        for (int r : real)
            keep = keep || r == i;
        if (!keep) {
            map[i].create = plain_row;
            // A plain BASE_IO must not be published through the device's own global pointer.
            map[i].set_global = nullptr;
        }
    }
    HWInit(map, vlkhw_build_order);
}
