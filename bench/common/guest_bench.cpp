#include "guest_bench.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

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
        if (!(ls >> addr >> type >> name)) continue;
        const uint32_t a = (uint32_t)std::stoul(addr, nullptr, 16);
        img.sym[name] = a;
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

double thread_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void bench_poke_l(uint32_t a, uint32_t v) { do_put_mem_long(MEMBaseDiff + a, v); }
uint32_t bench_peek_l(uint32_t a) { return do_get_mem_long(MEMBaseDiff + a); }
