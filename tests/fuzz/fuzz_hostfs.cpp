// HOSTFS calls from the guest on a small tree with links inside, out of it and between two drives. Input:
// byte 0 the drives' case flags (bit 0 E, bit 1 F); then records of an operation byte and its operand
// bytes (see `run`): root, lookup, dupcookie, release, getxattr, stat64, getname, a native init of a
// guest-named root, and a cookie's index overwritten. Names are built from tokens of the tree's names,
// dots and separators, or raw characters. The feature fails the run when an answer is one it never gives,
// or when getxattr, stat64 or a new drive's root reports a (device, inode) that is not in the drives.
#include <algorithm>
#include <cstring>
#include <ftw.h>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "fuzz_util.h"
#include "natfeat/nf_base.h"

namespace {

constexpr uint32_t ARGS = 0x10000, NAME = 0x11000, COOKIES = 0x30000, BUF = 0x38000;
constexpr uint32_t HOSTFS_ID = 10u << 20;
constexpr int SLOTS = 8;

std::string top, e, f;
std::set<std::pair<uint16_t, uint32_t>> inside;

const char *const tokens[] = {
    "..",     ".",   "/",    "sub", "file", "README.TXT", "readme.txt",   "in",
    "out",    "abs", "root", "tof", "toe",  "loop",       "ffile",        "x",
    "*",      "etc", "e",    "f",   "e2",   "secret",     "VERYL~CA.TEX", "verylongname.text",
    "dangle", "up"};

int note_inside(const char *, const struct stat *st, int, struct FTW *) {
    inside.emplace((uint16_t)st->st_dev, (uint32_t)st->st_ino);
    return 0;
}

void scan_inside() {
    inside.clear();
    nftw(e.c_str(), note_inside, 16, FTW_PHYS);
    nftw(f.c_str(), note_inside, 16, FTW_PHYS);
}

void make_tree() {
    top = fuzz::scratch();
    e = top + "/e";
    f = top + "/f";
    for (const std::string &d : {e, e + "/sub", f, f + "/fsub", top + "/e2", top + "/out"})
        mkdir(d.c_str(), 0755);
    for (const std::string &p : {e + "/sub/file", e + "/README.TXT", e + "/verylongname.text", f + "/ffile",
                                 top + "/e2/x", top + "/out/secret"})
        fuzz::write_file(p.substr(top.size() + 1).c_str(), (const uint8_t *)"data", 4);
    const std::pair<std::string, std::string> links[] = {{e + "/in", "sub"},
                                                         {e + "/out", "../out"},
                                                         {e + "/abs", top + "/out"},
                                                         {e + "/root", "/"},
                                                         {e + "/tof", f},
                                                         {e + "/e2", "../e2"},
                                                         {e + "/loop", "loop"},
                                                         {e + "/dangle", "nothere"},
                                                         {e + "/up", "sub/../.."},
                                                         {f + "/toe", "../e/sub"},
                                                         {top + "/out/back", e}};
    for (const auto &l : links)
        if (symlink(l.second.c_str(), l.first.c_str()) != 0) abort();
    bx_options.vlkfs[4] = {};
    bx_options.vlkfs[5] = {};
    safe_strncpy(bx_options.vlkfs[4].root_path, e.c_str(), sizeof(bx_options.vlkfs[4].root_path));
    safe_strncpy(bx_options.vlkfs[5].root_path, f.c_str(), sizeof(bx_options.vlkfs[5].root_path));
    scan_inside();
}

void poke_l(uint32_t a, uint32_t v) {
    uint8_t *p = MEMBaseDiff + a;
    p[0] = v >> 24, p[1] = v >> 16, p[2] = v >> 8, p[3] = v;
}
uint32_t peek_l(uint32_t a) {
    const uint8_t *p = MEMBaseDiff + a;
    return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
uint16_t peek_w(uint32_t a) {
    const uint8_t *p = MEMBaseDiff + a;
    return (uint16_t)(p[0] << 8 | p[1]);
}

int32_t call(uint32_t fn, std::initializer_list<uint32_t> params) {
    poke_l(ARGS, HOSTFS_ID + fn);
    uint32_t a = ARGS + 4;
    for (uint32_t p : params) {
        poke_l(a, p);
        a += 4;
    }
    return nf_call(ARGS, true);
}

uint32_t slot(uint8_t b) {
    return COOKIES + 16 * (b % SLOTS);
}

// A reported object must lie in a drive; the tree may have changed, so a miss rescans once.
void check_inside(uint16_t dev, uint32_t ino) {
    if (inside.count({dev, ino})) return;
    scan_inside();
    if (!inside.count({dev, ino})) abort();
}

// Reads a name at `at`: a length byte, then that many token or character bytes.
std::string read_name(const uint8_t *data, size_t size, size_t &at) {
    std::string name;
    if (at >= size) return name;
    const size_t n = data[at++] % 6;
    for (size_t i = 0; i < n && at < size; i++) {
        const uint8_t b = data[at++];
        if (b >= 0x80)
            name += (char)(b & 0x7F ? b & 0x7F : 'z');
        else
            name += tokens[b % std::size(tokens)];
    }
    return name;
}

void poke_name(const std::string &name) {
    std::memcpy(MEMBaseDiff + NAME, name.c_str(), name.size() + 1);
}

void run(const uint8_t *data, size_t size) {
    static const int32_t answers[] = {0, -32, -33, -34, -36, -37, -46, -64, -200};
    size_t at = 1;
    while (at + 3 <= size) {
        const uint8_t op = data[at] % 9, a = data[at + 1], b = data[at + 2];
        at += 3;
        int32_t r = 0;
        switch (op) {
        case 0:
            r = call(3, {(uint32_t)(a % 8), slot(b)});
            break;
        case 1:
            poke_name(read_name(data, size, at));
            r = call(4, {slot(a), NAME, slot(b)});
            break;
        case 2:
            r = call(30, {slot(b), slot(a)});
            break;
        case 3:
            r = call(29, {slot(a)});
            break;
        case 4:
            r = call(7, {slot(a), BUF});
            if (r == 0) check_inside(peek_w(BUF + 6), peek_l(BUF + 2));
            break;
        case 5:
            r = call(43, {slot(a), BUF});
            if (r == 0) check_inside((uint16_t)peek_l(BUF + 4), peek_l(BUF + 8));
            break;
        case 6:
            r = call(14, {slot(a), slot(b), BUF, (uint32_t)(int16_t)(int8_t)b});
            break;
        case 7: {
            // A guest-named root: a path from the top of the tree, mounted under 6 or 7.
            const std::string root = (a & 1 ? e : top) + "/" + read_name(data, size, at);
            std::memcpy(MEMBaseDiff + NAME + 0x800, root.c_str(), root.size() + 1);
            poke_name("X");
            r = call(2, {(uint32_t)(6 + (b & 1)), NAME, NAME + 0x800, 1, 0x1000, 0x2000});
            if (r == 0 && call(3, {(uint32_t)(6 + (b & 1)), slot(0)}) == 0 && call(7, {slot(0), BUF}) == 0)
                check_inside(peek_w(BUF + 6), peek_l(BUF + 2));
            break;
        }
        case 8:
            poke_l(slot(a) + 8, a & 0x80 ? peek_l(slot(b) + 8) + (a & 3) : b);
            break;
        }
        if (std::find(std::begin(answers), std::end(answers), r) == std::end(answers)) abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static NF_Base *hostfs = nullptr;
    if (!hostfs) {
        fuzz::guest_memory(1);
        init_m68k();
        m68k_reset();
        regs.s = 1;
        make_tree();
        NFCreate();
        atexit(NFDestroy); // the nodes of the last input are freed before the leak check
        hostfs = NFGetDriver("HOSTFS");
    }
    if (size < 1) return 0;
    bx_options.vlkfs[4].case_flag = data[0] & 1;
    bx_options.vlkfs[5].case_flag = data[0] & 2;
    hostfs->reset();
    std::memset(MEMBaseDiff + COOKIES, 0, 16 * SLOTS);
    std::memcpy(MEMBaseDiff + NAME, "E:", 3);
    if (call(2, {4, NAME, 0, 0, 0x1000, 0x2000}) != 0) abort();
    std::memcpy(MEMBaseDiff + NAME, "u:\\f", 5);
    if (call(2, {9, NAME, 0, 0, 0x1000, 0x2000}) != 0) abort();
    try {
        run(data, size);
    } catch (m68k_exception &) {
    }
    return 0;
}
