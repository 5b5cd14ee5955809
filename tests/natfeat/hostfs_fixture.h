// The host file system's test harness: [HOSTFS] letters on folders of a fresh directory, the feature's
// calls with guest records at fixed addresses, and a snapshot of everything outside the drives' folders.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "driver_fixture.h"
#include "natfeat/hostfs.h"

// Tests drive the feature as a guest would: helpers write cookies, names and file records into
// emulated memory, make the call through its function number added to `id`, and read the answers
// back from the same addresses. A typical path is `drive` to configure and mount a letter, `root`
// and `lookup` to fill cookie slots, then `open_name`, `fread` or `listing` on those slots.
// Successful attribute calls also add to `reported`, while `snapshot` fills `outside`;
// `expect_nothing_outside_reported` compares the two sets at the end. Names and buffers are
// shared, so each helper overwrites what an earlier one left there.
class HostFsTest : public DriverTest {
  protected:
    // Unscoped, so that a number adds straight to `id`, the feature's base: READ is called as `id
    // + 36`.
    enum {
        VERSION = 0,
        DRIVE_BITS = 1,
        NATIVE_INIT = 2,
        ROOT = 3,
        LOOKUP = 4,
        CREATE = 5,
        GETDEV = 6,
        GETXATTR = 7,
        CHATTR = 8,
        CHMOD = 10,
        MKDIR = 11,
        RMDIR = 12,
        REMOVE = 13,
        GETNAME = 14,
        RENAME = 15,
        OPENDIR = 16,
        READDIR = 17,
        REWINDDIR = 18,
        CLOSEDIR = 19,
        PATHCONF = 20,
        DFREE = 21,
        READLABEL = 23,
        SYMLINK = 24,
        READLINK = 25,
        FSCNTL = 27,
        RELEASE = 29,
        DUPCOOKIE = 30,
        OPEN = 34,
        WRITE = 35,
        READ = 36,
        LSEEK = 37,
        IOCTL = 38,
        DATIME = 39,
        CLOSE = 40,
        STAT64 = 43
    };
    static constexpr uint32_t FILESYS = 0x00ABCDE0, DEVDRV = 0x00ABCE00;
    // A string in NAME has 0x800 bytes including its terminator before it would run into NAME2.
    static constexpr uint32_t NAME = TEXT, NAME2 = TEXT + 0x800; // two guest strings
    // The areas must stay apart: cookies have 0x4000 bytes up to FILEPTRS, which is 1024 slots of
    // 16 bytes, and FILEPTRS and DIRS have 0x2000 each, 256 slots of 32 bytes.
    static constexpr uint32_t COOKIES = 0x30000;                 // 16 bytes per cookie slot
    static constexpr uint32_t XATTR = 0x38000, STAT = 0x38100;
    static constexpr uint32_t FILEPTRS = 0x34000, DIRS = 0x36000;
    // MiNT open modes.
    enum : uint16_t {
        G_RDONLY = 0,
        G_WRONLY = 1,
        G_RDWR = 2,
        G_CREAT = 0x200,
        G_TRUNC = 0x400,
        G_EXCL = 0x800
    };

    void SetUp() override {
        DriverTest::SetUp();
        const char *tz = getenv("TZ");
        // Copied before setenv, which may invalidate the pointer getenv returned; `had_tz` keeps
        // an unset TZ apart from an empty one.
        old_tz = tz ? tz : "";
        had_tz = tz != nullptr;
        // POSIX counts zones west of Greenwich as positive, so this is UTC+9 without daylight
        // saving: 00:00 UTC is 09:00 local time, whatever the host's zone.
        setenv("TZ", "JST-9", 1);
        tzset();
        // The umask belongs to the process. With 022 a file created with mode 0666 ends up 0644,
        // so expected modes don't depend on the user's shell.
        old_umask = umask(022);
        // The options are global; resetting them before the registry is created keeps a letter
        // mapped by one test out of the next.
        for (bx_hostfs_drive_t &d : bx_options.vlkfs)
            d = {true, "", ""};
        NFCreate();
        id = id_of("HOSTFS");
    }
    void TearDown() override {
        // The base tear-down runs first, still under the test's time zone and umask; only then are
        // the process settings put back.
        DriverTest::TearDown();
        umask(old_umask);
        if (had_tz)
            setenv("TZ", old_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // Looked up at each call, so no pointer goes stale when a test recreates the registry.
    HostFs *fs() { return static_cast<HostFs *>(NFGetDriver("HOSTFS")); }

    // [HOSTFS] letter -> a folder of `dir` (made when missing), case-insensitive unless told otherwise.
    std::string map(char letter, const std::string &folder, bool case_insensitive = true) {
        // Changes only the host folder and the options; mounting takes `native_init`. The letter
        // must be upper case, as it indexes the table: 'C' gives entry 2.
        const std::string path = dir + "/" + folder;
        std::filesystem::create_directories(path);
        bx_hostfs_drive_t &d = bx_options.vlkfs[letter - 'A'];
        safe_strncpy(d.root_path, path.c_str(), sizeof(d.root_path));
        d.case_flag = case_insensitive;
        return path;
    }
    int32_t native_init(int16_t dev, const std::string &mount_point, const std::string &host_root = "",
                        bool case_insensitive = true) {
        poke_text(NAME, mount_point);
        poke_text(NAME2, host_root);
        // The device goes through uint16_t so that a negative one isn't sign-extended: -1 is
        // passed as 0x0000FFFF.
        return call(id + NATIVE_INIT,
                    {(uint32_t)(uint16_t)dev, NAME, NAME2, case_insensitive ? 1u : 0u, FILESYS, DEVDRV});
    }
    // Maps the letter and mounts it under its own index.
    std::string drive(char letter, const std::string &folder, bool case_insensitive = true) {
        // For 'D' this mounts device 3 at "D:". A failed mount fails the test but still returns
        // the path.
        const std::string path = map(letter, folder, case_insensitive);
        EXPECT_EQ(native_init((int16_t)(letter - 'A'), std::string(1, letter) + ":"), 0);
        return path;
    }

    // Cookie slot n in guest memory.
    static uint32_t C(int n) { return COOKIES + 16 * (uint32_t)n; }
    uint32_t handle(int n) { return peek_l(C(n) + 8); }
    // Writes a cookie by hand, so that a test can pass one no call has returned. It takes 12 of
    // the slot's 16 bytes: file system at 0, device word at 4, a zero word at 6, index at 8.
    void set_cookie(int n, uint32_t fs, uint16_t dev, uint32_t index) {
        poke_l(C(n), fs);
        poke_w(C(n) + 4, dev);
        poke_w(C(n) + 6, 0);
        poke_l(C(n) + 8, index);
    }

    int32_t root(int16_t dev, int out) { return call(id + ROOT, {(uint32_t)(uint16_t)dev, C(out)}); }
    int32_t lookup(int dir_c, const std::string &name, int out) {
        poke_text(NAME, name);
        return call(id + LOOKUP, {C(dir_c), NAME, C(out)});
    }
    int32_t getxattr(int c) {
        const int32_t r = call(id + GETXATTR, {C(c), XATTR});
        // Only successful calls count, as a failed one may leave an earlier answer in the record.
        // The pair is the device word at 6 and the inode long at 2.
        if (r == 0) reported.emplace(peek_w(XATTR + 6), peek_l(XATTR + 2));
        return r;
    }
    int32_t stat64(int c) {
        const int32_t r = call(id + STAT64, {C(c), STAT});
        // The device is a long here; cutting it to 16 bits makes the pair comparable with those
        // from `getxattr` and `snapshot`.
        if (r == 0) reported.emplace((uint16_t)peek_l(STAT + 4), peek_l(STAT + 8));
        return r;
    }
    int32_t getname(int root_c, int dir_c, int16_t size) {
        return call(id + GETNAME, {C(root_c), C(dir_c), BUF, (uint32_t)(uint16_t)size});
    }
    int32_t release(int c) { return call(id + RELEASE, {C(c)}); }

    // FILEPTR and DIR slots in guest memory, 32 bytes each, their fcookie copied from a cookie slot.
    static uint32_t FP(int n) { return FILEPTRS + 32 * (uint32_t)n; }
    static uint32_t D(int n) { return DIRS + 32 * (uint32_t)n; }
    // `open_file` clears this field before the call, so a nonzero value afterwards was written by
    // the open.
    uint32_t fp_handle(int n) { return peek_l(FP(n) + 4); }
    int32_t creat(int dir_c, const std::string &name, int out, uint32_t mode = 0644) {
        poke_text(NAME, name);
        return call(id + CREATE, {C(dir_c), NAME, mode, 0, C(out)});
    }
    // A call on a name in a folder: the folder's cookie, the name, then the other parameters.
    int32_t named(uint32_t fn, int dir_c, const std::string &name, const std::vector<uint32_t> &more = {}) {
        poke_text(NAME, name);
        std::vector<uint32_t> params = {C(dir_c), NAME};
        params.insert(params.end(), more.begin(), more.end());
        // The parameter count is known only at run time, so the argument block is built here: the
        // function number first, then parameter i at ARGS + 4 + 4 * i. The first value of `more`
        // is parameter 2 and lands at ARGS + 12.
        poke_l(ARGS, id + fn);
        for (size_t i = 0; i < params.size(); i++)
            poke_l(ARGS + 4 + 4 * (uint32_t)i, params[i]);
        return nf_call(ARGS, true);
    }
    int32_t open_file(int fp, int c, uint16_t flags) {
        // Clears what an earlier open left in the slot. The flags word then goes to offset 2 and
        // the 12-byte cookie to offset 12.
        std::memset(MEMBaseDiff + FP(fp), 0, 32);
        poke_w(FP(fp) + 2, flags);
        std::memcpy(MEMBaseDiff + FP(fp) + 12, MEMBaseDiff + C(c), 12);
        return call(id + OPEN, {FP(fp)});
    }
    // Looks the name up in the cookie's folder, then opens it.
    int32_t open_name(int fp, int dir_c, const std::string &name, uint16_t flags) {
        // Cookie slot 15 is scratch space here and still holds the looked-up cookie afterwards, so
        // a test should keep its own cookies elsewhere. A failed lookup is returned without an
        // open.
        const int32_t r = lookup(dir_c, name, 15);
        return r ? r : open_file(fp, 15, flags);
    }
    int32_t fwrite(int fp, uint32_t buf, uint32_t count) { return call(id + WRITE, {FP(fp), buf, count}); }
    int32_t fread(int fp, uint32_t buf, uint32_t count) { return call(id + READ, {FP(fp), buf, count}); }
    int32_t fseek(int fp, int32_t offset, uint32_t whence) {
        return call(id + LSEEK, {FP(fp), (uint32_t)offset, whence});
    }
    int32_t fclose(int fp) { return call(id + CLOSE, {FP(fp)}); }
    int32_t opendir(int d, int c, uint16_t flags = 0) {
        std::memset(MEMBaseDiff + D(d), 0, 32);
        // Unlike in a FILEPTR, the cookie sits at the very start of a DIR.
        std::memcpy(MEMBaseDiff + D(d), MEMBaseDiff + C(c), 12);
        return call(id + OPENDIR, {D(d), flags});
    }
    int32_t readdir(int d, uint16_t size, int out) { return call(id + READDIR, {D(d), BUF, size, C(out)}); }
    int32_t closedir(int d) { return call(id + CLOSEDIR, {D(d)}); }
    // Every name a listing gives (MiNT-style unless TOS-style), each entry's cookie released.
    std::vector<std::string> listing(int c, bool tos = false) {
        std::vector<std::string> names;
        // Uses DIR slot 9 and cookie slot 14, which the caller must not be relying on. `tos`
        // becomes flag 1. The text returned on failure can't be mistaken for an empty folder.
        if (opendir(9, c, tos) != 0) return {"(opendir failed)"};
        // Any nonzero answer ends the loop, an error as well as the end of the folder.
        while (readdir(9, 64, 14) == 0) {
            // A MiNT-style entry has 4 bytes ahead of the name; a TOS-style one starts with the
            // name.
            names.push_back(guest_text(tos ? BUF : BUF + 4));
            release(14);
        }
        closedir(9);
        // Directory order is up to the host file system, so sorting makes lists comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string read_text(const std::string &path) {
        const std::vector<uint8_t> b = read_bytes(path);
        return std::string(b.begin(), b.end());
    }
    // Keeps the permission, set-id and sticky bits and drops the file type.
    static mode_t mode_of(const std::string &path) { return lstat_of(path).st_mode & 07777; }
    uint16_t xattr_mode() { return peek_w(XATTR); }
    uint32_t xattr_ino() { return peek_l(XATTR + 2); }
    std::string guest_text(uint32_t a) { return std::string((const char *)MEMBaseDiff + a); }

    static struct stat lstat_of(const std::string &path) {
        // Zeroed, so a failed lstat yields defined values besides the test failure. Symbolic links
        // are examined themselves, not followed.
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st;
    }
    static ino_t ino_of(const std::string &path) { return lstat_of(path).st_ino; }

    // Everything under `dir` but the given drive folders: name -> size, mode, inode, link count and the
    // three times; access times are set an hour back first, so that a read, a listing or a link followed
    // under relatime moves them. The (device, inode) of every such place, of `dir`'s ancestors and of
    // "/etc" go to `outside`.
    using Snapshot =
        std::map<std::string, std::tuple<off_t, mode_t, ino_t, nlink_t, int64_t, int64_t, int64_t>>;
    static int64_t ns(const struct timespec &t) { return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec; }
    Snapshot snapshot(const std::set<std::string> &drives) {
        Snapshot s;
        const std::function<void(const std::string &)> visit = [&](const std::string &path) {
            // Compared as text, so `drives` must hold the paths exactly as `map` returns them.
            // Returning here also keeps everything below a drive's folder out of `outside`.
            if (drives.count(path)) return;
            struct stat st = lstat_of(path);
            s[path] = {st.st_size,     st.st_mode,     st.st_ino,     st.st_nlink,
                       ns(st.st_atim), ns(st.st_mtim), ns(st.st_ctim)};
            // Cut to the widths the guest records carry, 16 bits of device and 32 of inode, so
            // that the pairs can match.
            outside.emplace((uint16_t)st.st_dev, (uint32_t)st.st_ino);
            if (S_ISDIR(st.st_mode))
                for (const std::string &name : list(path))
                    visit(path + "/" + name);
        };
        visit(dir);
        for (std::string p = dir; p.size() > 1;) {
            // "/tmp/x" becomes "/tmp" and then "/", where the loop ends; the minimum of 1 keeps
            // that last slash. `dir` must be absolute, since without a slash the string would
            // never get shorter.
            p = p.substr(0, std::max<size_t>(p.rfind('/'), 1));
            struct stat st = lstat_of(p);
            outside.emplace((uint16_t)st.st_dev, (uint32_t)st.st_ino);
        }
        struct stat st = lstat_of("/etc");
        outside.emplace((uint16_t)st.st_dev, (uint32_t)st.st_ino);
        return s;
    }
    // Belongs before the first of two snapshots to be compared: setting a time also moves the
    // change time, which a snapshot records.
    void age_access_times(const std::set<std::string> &drives) {
        const std::function<void(const std::string &)> visit = [&](const std::string &path) {
            if (drives.count(path)) return;
            struct stat st = lstat_of(path);
            // Relatime updates an access time that isn't later than the modification time, so one
            // modified at 10:00 gets 09:00 and the next read shows. UTIME_OMIT leaves the
            // modification time alone.
            const struct timespec times[2] = {{st.st_mtim.tv_sec - 3600, 0}, {0, UTIME_OMIT}};
            EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
            if (S_ISDIR(st.st_mode))
                for (const std::string &name : list(path))
                    visit(path + "/" + name);
        };
        visit(dir);
    }
    // A folder's names, listed without moving its access time.
    static std::vector<std::string> list(const std::string &path) {
        std::vector<std::string> names;
        // O_NOATIME is granted only to the file's owner or a privileged process, which holds for
        // folders the test made itself.
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOATIME | O_CLOEXEC);
        EXPECT_GE(fd, 0) << path;
        // The stream takes over the descriptor, so closedir closes both.
        DIR *d = fd < 0 ? nullptr : fdopendir(fd);
        if (!d) return names;
        while (const dirent *e = ::readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        ::closedir(d);
        return names;
    }
    // No getxattr or stat64 of the test reported a place outside the drives.
    void expect_nothing_outside_reported() {
        // Needs an earlier `snapshot`, which is what fills `outside`; with that set empty the
        // check would pass whatever was reported.
        for (const auto &r : reported)
            EXPECT_EQ(outside.count(r), 0u) << "device " << r.first << " inode " << r.second;
    }

    uint32_t id = 0;
    mode_t old_umask = 0;
    std::string old_tz;
    bool had_tz = false;
    // Pairs of device and inode, gathered over the whole test.
    std::set<std::pair<uint16_t, uint32_t>> reported, outside;
};
