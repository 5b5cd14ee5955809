// FPU speed benchmark: runs each kernel of fpu_kernels.S (16 copies of one FPU instruction per loop round)
// as a guest program through the real CPU loop and prints that instruction's executions per second of
// the CPU thread's time, best of a few runs; the loop's two integer instructions per round are included.
//
//   fpu_speed [rounds [trials]]   rounds: loop rounds of the fast kernels (default 200000; FSIN runs a
//                                 tenth), trials: runs per kernel (default 3)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/vm_alloc.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"

namespace {

constexpr uint32_t STACK_TOP = 0x80000;
constexpr uint32_t STUB = 0x800; // every vector but reset points here: EMULOP_RETURN

struct Image {
    std::vector<uint8_t> bytes;
    std::map<std::string, uint32_t> sym;
    uint32_t base = 0x1000;
};

Image load_image(const std::string &base) {
    Image img;
    std::ifstream bin(base + ".bin", std::ios::binary);
    std::ifstream sym(base + ".sym");
    if (!bin || !sym) {
        std::fprintf(stderr, "fpu_speed: guest image %s.bin/.sym missing\n", base.c_str());
        std::exit(1);
    }
    img.bytes.assign(std::istreambuf_iterator<char>(bin), {});
    std::string line;
    while (std::getline(sym, line)) {
        std::istringstream ls(line);
        std::string addr, type, name;
        if (ls >> addr >> type >> name) img.sym[name] = (uint32_t)std::stoul(addr, nullptr, 16);
    }
    return img;
}

void poke_l(uint32_t a, uint32_t v) {
    do_put_mem_long(MEMBaseDiff + a, v);
}

void setup_guest_block() {
    FastRAMSize = 16u << 20;
    const uint64_t total = (uint64_t)RAMSize + ROMSize + HWSize + FastRAMSize;
    void *block = vm_acquire(total, VM_MAP_DEFAULT);
    if (block == VM_MAP_FAILED) {
        std::fprintf(stderr, "fpu_speed: cannot reserve the guest block\n");
        std::exit(1);
    }
    RAMBaseHost = (uint8_t *)block;
    ROMBaseHost = RAMBaseHost + ROMBase;
    HWBaseHost = RAMBaseHost + HWBase;
    FastRAMBaseHost = RAMBaseHost + FastRAMBase;
    InitMEM();
    init_m68k();
}

double thread_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// CPU seconds of one run of the kernel at `entry`; false when it did not stop at its EMULOP_RETURN (`end`).
bool run_kernel(const Image &img, uint32_t entry, uint32_t end, uint32_t rounds, double *seconds) {
    std::memset(MEMBaseDiff, 0, 0x100000);
    std::memcpy(MEMBaseDiff + img.base, img.bytes.data(), img.bytes.size());
    poke_l(0, STACK_TOP);
    poke_l(4, entry);
    for (uint32_t v = 2; v < 256; v++)
        poke_l(4 * v, STUB);
    do_put_mem_word(MEMBaseDiff + STUB, 0x7100);
    poke_l(img.sym.at("bench_count"), rounds);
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
    const uint32_t rounds = argc > 1 ? (uint32_t)std::strtoul(argv[1], nullptr, 0) : 200000;
    const int trials = argc > 2 ? std::atoi(argv[2]) : 3;
    const Image img = load_image(std::string(VELKOR_BENCH_GUEST));
    setup_guest_block();

    struct Kernel {
        const char *name, *sym;
        uint32_t rounds;
    } const kernels[] = {
        {"FADD.X", "bench_fadd", rounds},
        {"FMUL.X", "bench_fmul", rounds},
        {"FDIV.X", "bench_fdiv", rounds},
        {"FSQRT.X", "bench_fsqrt", rounds},
        {"FSIN.X", "bench_fsin", rounds / 10 ? rounds / 10 : 1},
    };
    std::printf("FPU speed: 16 instructions per loop round, best of %d runs\n", trials);
    int status = 0;
    for (const Kernel &k : kernels) {
        const std::string end = std::string(k.sym) + "_end";
        if (!img.sym.count(k.sym) || !img.sym.count(end)) {
            std::fprintf(stderr, "fpu_speed: symbol %s missing from the guest image\n", k.sym);
            return 1;
        }
        double best = 0;
        bool ended = true;
        for (int t = 0; t < trials; t++) {
            double s;
            ended = run_kernel(img, img.sym.at(k.sym), img.sym.at(end), k.rounds, &s) && ended;
            if (t == 0 || s < best) best = s;
        }
        const double n = 16.0 * k.rounds;
        std::printf("%-8s %10.0f instructions %8.3f s cpu %8.2f M/s%s\n", k.name, n, best, n / best / 1e6,
                    ended ? "" : "  [did not end at its return: guest exception?]");
        if (!ended) status = 1;
    }
    return status;
}
