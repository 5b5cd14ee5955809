// HOSTFS calls from the guest on a small tree with links inside, out of it and between two drives. Input:
// byte 0 the drives' case flags (bit 0 E, bit 1 F); then records of an operation byte and two operand
// bytes, some followed by names (see `run`): root, lookup, dupcookie, release, getxattr, stat64, getname, a
// native init of a guest-named root, a cookie's index overwritten, and the file and folder operations
// (creat, mkdir, rmdir, remove, rename, symlink, readlink, chattr, truncate, opendir, readdir, open, read,
// write, datime, close). Names are built from tokens of the tree's names, dots and separators, or raw
// characters. The drives' folders are made afresh for each input; the run fails when an answer is one the
// feature never gives, when getxattr, stat64 or a new drive's root reports a (device, inode) that is not in
// the drives, or when anything outside the drives' folders changed, was read, listed or followed (access
// times are set back at the start, so that the host's relatime shows any access).
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <iterator>
#include <map>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "fuzz_util.h"
#include "natfeat/nf_base.h"

namespace {

constexpr uint32_t ARGS = 0x10000, NAME = 0x11000, NAME2 = 0x11800, COOKIES = 0x30000, FILEPTRS = 0x31000,
                   DIRS = 0x32000, BUF = 0x38000, DATA = 0x40000;
constexpr uint32_t HOSTFS_ID = 10u << 20;
constexpr int SLOTS = 8, RECORDS = 4;

std::string top, e, f;
std::set<std::pair<uint16_t, uint32_t>> inside;
using Outside = std::map<std::string, std::tuple<off_t, mode_t, ino_t, nlink_t, int64_t, int64_t, int64_t>>;
Outside outside_before;

const char *const tokens[] = {
    "..",     ".",   "/",       "sub",     "file", "README.TXT", "readme.txt",   "in",
    "out",    "abs", "root",    "tof",     "toe",  "loop",       "ffile",        "x",
    "*",      "etc", "e",       "f",       "e2",   "secret",     "VERYL~CA.TEX", "verylongname.text",
    "dangle", "up",  "u:\\e\\", "u:\\f\\", "new",  "\\"};

int note_inside(const char *, const struct stat *st, int, struct FTW *) {
    inside.emplace((uint16_t)st->st_dev, (uint32_t)st->st_ino);
    return 0;
}

void scan_inside() {
    inside.clear();
    nftw(e.c_str(), note_inside, 16, FTW_PHYS);
    nftw(f.c_str(), note_inside, 16, FTW_PHYS);
}

int64_t ns(const struct timespec &t) {
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// Everything under the top folder but the drives' folders; listed without moving access times.
void snapshot(const std::string &path, Outside &out) {
    if (path == e || path == f) return;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) abort();
    out[path] = {st.st_size,     st.st_mode,     st.st_ino,     st.st_nlink,
                 ns(st.st_atim), ns(st.st_mtim), ns(st.st_ctim)};
    if (!S_ISDIR(st.st_mode)) return;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOATIME | O_CLOEXEC);
    DIR *d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) abort();
    while (const dirent *ent = readdir(d))
        if (strcmp(ent->d_name, ".") && strcmp(ent->d_name, "..")) snapshot(path + "/" + ent->d_name, out);
    closedir(d);
}

int age(const char *path, const struct stat *st, int, struct FTW *) {
    const struct timespec times[2] = {{st->st_mtim.tv_sec - 3600, 0}, {0, UTIME_OMIT}};
    utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
    return 0;
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *ftw) {
    if (ftw->level > 0) remove(path);
    return 0;
}

void link_or_abort(const std::string &target, const std::string &path) {
    if (symlink(target.c_str(), path.c_str()) != 0) abort();
}

// The drives' folders, as each input finds them.
void make_drives() {
    nftw(e.c_str(), remove_entry, 16, FTW_PHYS | FTW_DEPTH);
    nftw(f.c_str(), remove_entry, 16, FTW_PHYS | FTW_DEPTH);
    mkdir((e + "/sub").c_str(), 0755);
    mkdir((f + "/fsub").c_str(), 0755);
    for (const char *p : {"e/sub/file", "e/README.TXT", "e/verylongname.text", "f/ffile"})
        fuzz::write_file(p, (const uint8_t *)"data", 4);
    const std::pair<std::string, std::string> links[] = {{"in", "sub"},
                                                         {"out", "../out"},
                                                         {"abs", top + "/out"},
                                                         {"root", "/"},
                                                         {"tof", f},
                                                         {"e2", "../e2"},
                                                         {"loop", "loop"},
                                                         {"dangle", "nothere"},
                                                         {"up", "sub/../.."},
                                                         {"outfile", "../out/secret"},
                                                         {"outnew", top + "/out/new"}};
    for (const auto &l : links)
        link_or_abort(l.second, e + "/" + l.first);
    link_or_abort("../e/sub", f + "/toe");
    scan_inside();
}

void make_tree() {
    top = fuzz::scratch();
    e = top + "/e";
    f = top + "/f";
    for (const std::string &d : {e, f, top + "/e2", top + "/out", top + "/out/dir"})
        mkdir(d.c_str(), 0755);
    for (const char *p : {"e2/x", "out/secret"})
        fuzz::write_file(p, (const uint8_t *)"data", 4);
    link_or_abort(e, top + "/out/back");
    make_drives();
    nftw(top.c_str(), age, 16, FTW_PHYS | FTW_DEPTH); // a folder is aged after it has been listed
    snapshot(top, outside_before);
    bx_options.vlkfs[4] = {};
    bx_options.vlkfs[5] = {};
    safe_strncpy(bx_options.vlkfs[4].root_path, e.c_str(), sizeof(bx_options.vlkfs[4].root_path));
    safe_strncpy(bx_options.vlkfs[5].root_path, f.c_str(), sizeof(bx_options.vlkfs[5].root_path));
}

void poke_l(uint32_t a, uint32_t v) {
    do_put_mem_long(MEMBaseDiff + a, v);
}
void poke_w(uint32_t a, uint16_t v) {
    do_put_mem_word(MEMBaseDiff + a, v);
}
uint32_t peek_l(uint32_t a) {
    return do_get_mem_long(MEMBaseDiff + a);
}
uint16_t peek_w(uint32_t a) {
    return do_get_mem_word(MEMBaseDiff + a);
}

int32_t call(uint32_t fn, std::initializer_list<uint32_t> params) {
    return fuzz::nf_call_with(ARGS, HOSTFS_ID + fn, params);
}

uint32_t slot(uint8_t b) {
    return COOKIES + 16 * (b % SLOTS);
}
uint32_t fileptr(uint8_t b) {
    return FILEPTRS + 32 * (b % RECORDS);
}
uint32_t dirrec(uint8_t b) {
    return DIRS + 32 * (b % RECORDS);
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

void poke_name(uint32_t a, const std::string &name) {
    std::memcpy(MEMBaseDiff + a, name.c_str(), name.size() + 1);
}

void run(const uint8_t *data, size_t size) {
    static const int32_t answers[] = {0,   -13, -15, -32, -33, -34, -35, -36, -37, -39, -40,
                                      -46, -48, -49, -64, -65, -66, -85, -86, -90, -91, -200};
    size_t at = 1;
    while (at + 3 <= size) {
        const uint8_t op = data[at] % 25, a = data[at + 1], b = data[at + 2];
        at += 3;
        int32_t r = 0;
        bool count = false; // r may be a byte count
        switch (op) {
        case 0:
            r = call(3, {(uint32_t)(a % 8), slot(b)});
            break;
        case 1:
            poke_name(NAME, read_name(data, size, at));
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
            poke_name(NAME2, root);
            poke_name(NAME, "X");
            r = call(2, {(uint32_t)(6 + (b & 1)), NAME, NAME2, 1, 0x1000, 0x2000});
            if (r == 0 && call(3, {(uint32_t)(6 + (b & 1)), slot(0)}) == 0 && call(7, {slot(0), BUF}) == 0)
                check_inside(peek_w(BUF + 6), peek_l(BUF + 2));
            break;
        }
        case 8:
            poke_l(slot(a) + 8, a & 0x80 ? peek_l(slot(b) + 8) + (a & 3) : b);
            break;
        case 9:
            poke_name(NAME, read_name(data, size, at));
            r = call(5, {slot(a), NAME, 0644u | (b & 7u) << 9, 0, slot(b)});
            break;
        case 10:
        case 11:
        case 12:
            poke_name(NAME, read_name(data, size, at));
            r = call(op == 10 ? 11 : op == 11 ? 12 : 13, {slot(a), NAME, 0755});
            break;
        case 13:
            poke_name(NAME, read_name(data, size, at));
            poke_name(NAME2, read_name(data, size, at));
            r = call(15, {slot(a), NAME, slot(b), NAME2});
            break;
        case 14:
            poke_name(NAME, read_name(data, size, at));
            poke_name(NAME2, (b & 1 ? top + "/" : std::string()) + read_name(data, size, at));
            r = call(24, {slot(a), NAME, NAME2});
            break;
        case 15:
            r = call(25, {slot(a), BUF, (uint32_t)(int16_t)(int8_t)b});
            break;
        case 16:
            r = call(a & 1 ? 8 : 10, {slot(a >> 1), b & 1 ? 0u : 0666u});
            break;
        case 17:
            poke_name(NAME, read_name(data, size, at));
            r = call(27, {slot(a), NAME, b & 1 ? 0x4604u : 0x4607u, b & 1 ? (uint32_t)b : BUF});
            break;
        case 18:
            std::memcpy(MEMBaseDiff + dirrec(a), MEMBaseDiff + slot(b), 12);
            std::memset(MEMBaseDiff + dirrec(a) + 12, 0, 14);
            r = call(16, {dirrec(a), (uint32_t)(b & 0x80)});
            break;
        case 19:
            r = call(17, {dirrec(a), BUF, (uint32_t)b, slot(b)});
            break;
        case 20:
            r = call(a & 1 ? 18 : 19, {dirrec(a >> 1)});
            break;
        case 21: {
            // A FILEPTR on a cookie, opened in the mode of the next byte.
            const uint16_t mode = at < size ? (uint16_t)(data[at++] << 8 | (a & 3)) : 0;
            std::memset(MEMBaseDiff + fileptr(a), 0, 12);
            poke_w(fileptr(a) + 2, mode);
            std::memcpy(MEMBaseDiff + fileptr(a) + 12, MEMBaseDiff + slot(b), 12);
            r = call(34, {fileptr(a)});
            break;
        }
        case 22:
            r = call(a & 1 ? 35 : 36, {fileptr(a >> 1), DATA, (uint32_t)b * 64});
            count = r >= 0 && r <= b * 64;
            break;
        case 23:
            r = call(a & 1 ? 39 : 37, {fileptr(a >> 1), a & 1 ? BUF : (uint32_t)b * 100, b & 3u});
            count = !(a & 1) && r >= 0; // lseek's position
            break;
        case 24:
            poke_w(fileptr(a), b & 1);
            r = call(40, {fileptr(a)});
            break;
        }
        if (!count && std::find(std::begin(answers), std::end(answers), r) == std::end(answers)) abort();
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
    make_drives();
    std::memset(MEMBaseDiff + COOKIES, 0, 16 * SLOTS);
    std::memset(MEMBaseDiff + FILEPTRS, 0, 32 * RECORDS);
    std::memset(MEMBaseDiff + DIRS, 0, 32 * RECORDS);
    poke_name(NAME, "E:");
    if (call(2, {4, NAME, 0, 0, 0x1000, 0x2000}) != 0) abort();
    poke_name(NAME, "u:\\f");
    if (call(2, {9, NAME, 0, 0, 0x1000, 0x2000}) != 0) abort();
    try {
        run(data, size);
    } catch (m68k_exception &) {
    }
    Outside now;
    snapshot(top, now);
    if (now != outside_before) {
        for (const auto &p : now)
            if (!outside_before.count(p.first) || outside_before.at(p.first) != p.second)
                fprintf(stderr, "outside changed: %s\n", p.first.c_str());
        for (const auto &p : outside_before)
            if (!now.count(p.first)) fprintf(stderr, "outside gone: %s\n", p.first.c_str());
        abort();
    }
    return 0;
}
