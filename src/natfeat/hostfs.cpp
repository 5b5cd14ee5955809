#include "natfeat/hostfs.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "natfeat/guest_memory.h"

NativeTypeMapper<void *> memptrMapper;

// MiNT's answers.
enum : int32_t {
    E_OK = 0,
    EINVFN = -32,  // invalid function
    EFILNF = -33,  // file not found
    EPTHNF = -34,  // path not found
    EACCDN = -36,  // access denied
    EIHNDL = -37,  // invalid handle
    ENSMEM = -39,  // out of memory
    EDRIVE = -46,  // no such drive
    EBADARG = -64, // out of range: a name too long for its buffer
    EMOUNT = -200  // ".." at a drive's root
};

enum {
    FS_INTERFACE_VERSION = 0,
    FS_DRIVE_BITS = 1,
    FS_NATIVE_INIT = 2,
    XFS_ROOT = 3,
    XFS_LOOKUP = 4,
    XFS_CREATE = 5,
    XFS_GETDEV = 6,
    XFS_GETXATTR = 7,
    XFS_CHATTR = 8,
    XFS_CHOWN = 9,
    XFS_CHMOD = 10,
    XFS_MKDIR = 11,
    XFS_RMDIR = 12,
    XFS_REMOVE = 13,
    XFS_GETNAME = 14,
    XFS_RENAME = 15,
    XFS_OPENDIR = 16,
    XFS_READDIR = 17,
    XFS_REWINDDIR = 18,
    XFS_CLOSEDIR = 19,
    XFS_PATHCONF = 20,
    XFS_DFREE = 21,
    XFS_WRITELABEL = 22,
    XFS_READLABEL = 23,
    XFS_SYMLINK = 24,
    XFS_READLINK = 25,
    XFS_HARDLINK = 26,
    XFS_FSCNTL = 27,
    XFS_DSKCHNG = 28,
    XFS_RELEASE = 29,
    XFS_DUPCOOKIE = 30,
    XFS_SYNC = 31,
    XFS_MKNOD = 32,
    XFS_UNMOUNT = 33,
    DEV_OPEN = 34,
    DEV_WRITE = 35,
    DEV_READ = 36,
    DEV_LSEEK = 37,
    DEV_IOCTL = 38,
    DEV_DATIME = 39,
    DEV_CLOSE = 40,
    DEV_SELECT = 41,
    DEV_UNSELECT = 42,
    XFS_STAT64 = 43
};

// Links followed in one walk before it gives up, as the kernel does.
static constexpr int MAX_LINKS = 40;

HostFs::HostFs() {}

HostFs::~HostFs() {
    freeAll();
}

void HostFs::reset() {
    freeAll();
}

// The drives, every node and every handle: after a reset no cookie the guest kept names anything.
void HostFs::freeAll() {
    for (void *n : memptrMapper.all())
        delete static_cast<XfsFsFile *>(n);
    memptrMapper.clear();
    mounts.clear();
    roots.clear();
}

void HostFs::setRoots() {
    roots.clear();
    for (const auto &m : mounts) {
        bool known = false;
        for (const std::string &r : roots)
            known = known || r == m.second->hostRoot;
        if (!known) roots.push_back(m.second->hostRoot);
    }
}

// ---- Conversions ----

std::string HostFs::transformFileName(const std::string &name) {
    if (name == "." || name == "..") return name;
    size_t dot = name.rfind('.');
    if (dot == 0) dot = std::string::npos; // a leading dot belongs to the base
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);

    std::string out;
    size_t sep = std::string::npos; // where the '.' between base and extension stands in `out`
    if ((dot == std::string::npos || !ext.empty()) && base.size() <= 8 && ext.size() <= 3) {
        out = name;
        sep = dot;
    } else {
        uint32_t h = 0;
        for (char c : name)
            h = h * 9 + (uint32_t)(int32_t)(int8_t)c;
        static const char hex[] = "0123456789ABCDEF";
        const std::string suffix = {'~', hex[(h >> 4) & 0xF], hex[h & 0xF]};
        if (!ext.empty()) {
            out = base.substr(0, 5) + suffix;
            sep = out.size();
            out += "." + ext.substr(0, 3);
        } else if (base.size() >= 12 || dot != std::string::npos) {
            out = base.substr(0, 8);
            sep = out.size();
            out += "." + suffix;
        } else {
            out = base.substr(0, 8);
            sep = out.size();
            out += "." + base.substr(8, 3);
        }
    }
    for (char &c : out)
        if (c == ' ' || c == '.') c = '_';
    if (sep != std::string::npos) out[sep] = '.';
    for (char &c : out)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return out;
}

uint16_t HostFs::modeHost2Mint(uint32_t mode) {
    static const struct {
        uint32_t host;
        uint16_t mint;
    } types[] = {{S_IFSOCK, 0x1000}, {S_IFCHR, 0x2000}, {S_IFDIR, 0x4000}, {S_IFBLK, 0x6000},
                 {S_IFREG, 0x8000},  {S_IFIFO, 0xA000}, {S_IFLNK, 0xE000}};
    uint16_t type = 0;
    for (const auto &t : types)
        if ((mode & S_IFMT) == t.host) type = t.mint;
    return (uint16_t)(type | (mode & 0xFFF));
}

int32_t HostFs::errnoHost2Mint(int err, int32_t dflt) {
    static const struct {
        int host;
        int32_t mint;
    } codes[] = {{EPERM, EACCDN},  {EACCES, EACCDN}, {ENFILE, EACCDN},  {ENOENT, EFILNF},
                 {ECHILD, EFILNF}, {EIO, -90},       {ENXIO, EDRIVE},   {ENOEXEC, -66},
                 {EBADF, EIHNDL},  {ENOMEM, ENSMEM}, {EFAULT, -40},     {EEXIST, -85},
                 {EXDEV, -48},     {ENODEV, -15},    {ENOTDIR, EPTHNF}, {EINVAL, EINVFN},
                 {EMFILE, -35},    {ENOSPC, -91},    {EROFS, -13},      {ENAMETOOLONG, EBADARG}};
    for (const auto &c : codes)
        if (c.host == err) return c.mint;
    return dflt;
}

static bool local_time(int64_t t, struct tm &tm) {
    const time_t tt = (time_t)t;
    return (int64_t)tt == t && localtime_r(&tt, &tm);
}

uint16_t HostFs::time2dos(int64_t t) {
    struct tm tm;
    if (!local_time(t, tm)) return 0;
    return (uint16_t)(tm.tm_hour << 11 | (tm.tm_min & 0x3F) << 5 | ((tm.tm_sec >> 1) & 0x1F));
}

uint16_t HostFs::date2dos(int64_t t) {
    struct tm tm;
    if (!local_time(t, tm)) return 0;
    const int year = tm.tm_year + 1900;
    return (uint16_t)((year > 1980 ? (year - 1980) << 9 : 0) | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

// ---- The walk ----

namespace {

// How a host path stands to the mounted roots: outside them all, a folder on the way to one, a root
// itself (and inside no other), or inside one.
enum class Where { Outside, Above, Root, Inside };

// `path` is `root` or lies below it.
bool holds(const std::string &root, const std::string &path) {
    if (root == "/") return true;
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

Where where(const std::vector<std::string> &roots, const std::string &path) {
    Where w = Where::Outside;
    for (const std::string &r : roots) {
        if (holds(r, path)) {
            if (path.size() > r.size()) return Where::Inside;
            w = Where::Root;
        } else if (w == Where::Outside && holds(path, r)) {
            w = Where::Above;
        }
    }
    return w;
}

// Pushes the components of `text` so that its first one is taken next.
void push_components(std::vector<std::string> &todo, const std::string &text) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t slash = text.find('/', at);
        const size_t end = slash == std::string::npos ? text.size() : slash;
        if (end > at) parts.emplace_back(text, at, end - at);
        at = end + 1;
    }
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

std::string join(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace

// Each component is resolved in order: '.' stays, '..' takes the real parent, a link is replaced by its
// text where it is met (from "/" when the text is absolute). Only places inside a root are queried; a root
// and the folders above one are taken as written (the roots are canonical), and a step to any other place
// outside ends the walk before it is touched. The place reached must lie in a root. A missing last
// component counts as in its folder. With `follow` false a last link is not followed, and a last "." or
// ".." stays in the path, so that the host refuses to remove or rename them as it would.
int HostFs::walk(const std::vector<std::string> &roots, const std::string &folder, const std::string &rest,
                 bool follow, Reach &out) {
    std::string cur = folder;
    std::string dots; // the call's path when the last component is a "." or ".." not to be resolved
    std::vector<std::string> todo;
    push_components(todo, rest);
    int links = 0;
    out.exists = true;
    while (!todo.empty()) {
        std::string c = std::move(todo.back());
        todo.pop_back();
        const bool last = todo.empty();
        if (last && !follow && (c == "." || c == "..")) dots = join(cur, c);
        if (c == ".") continue;
        if (c == "..") {
            const size_t slash = cur.rfind('/');
            cur.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
            continue;
        }
        std::string next = join(cur, c);
        if (next.size() >= MAXPATHNAMELEN) return ENAMETOOLONG;
        const Where w = where(roots, next);
        if (w == Where::Outside) return EACCES;
        if (w != Where::Inside) {
            cur = std::move(next);
            continue;
        }
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT || !last) return errno;
            cur = std::move(next);
            out.exists = false;
            break;
        }
        if (S_ISLNK(st.st_mode) && (follow || !last)) {
            if (++links > MAX_LINKS) return ELOOP;
            char text[MAXPATHNAMELEN];
            const ssize_t n = readlink(next.c_str(), text, MAXPATHNAMELEN - 1);
            if (n < 0) return errno;
            if ((size_t)n >= MAXPATHNAMELEN - 1) return ENAMETOOLONG;
            if (n == 0) return ENOENT;
            if (text[0] == '/') cur = "/";
            push_components(todo, std::string(text, (size_t)n));
            continue;
        }
        if (!last && !S_ISDIR(st.st_mode)) return ENOTDIR;
        cur = std::move(next);
    }
    const Where w = where(roots, cur);
    if (w != Where::Inside && w != Where::Root) return EACCES;
    out.path = dots.empty() ? std::move(cur) : std::move(dots);
    return 0;
}

// ---- Host paths and names ----

int HostFs::cookie2Pathname(const ExtDrive *drv, const XfsFsFile *node, const char *name,
                            HostPath &out) const {
    std::vector<const XfsFsFile *> chain;
    const XfsFsFile *root = node;
    for (; root->parent; root = root->parent)
        chain.push_back(root);
    out.text = out.folder = root->name;
    out.leaf.clear();
    auto step = [&](const std::string &component) -> int {
        // A MiNT path component never holds a '/': taken as a separator it would lead anywhere.
        if (component.find('/') != std::string::npos) return ENOENT;
        if (!out.leaf.empty()) {
            // The previous component is a folder now: walk into it before its names are matched.
            Reach r;
            if (const int e = walk(out.folder, out.leaf, true, r)) return e;
            if (!r.exists) return ENOENT;
            out.folder = std::move(r.path);
        }
        out.leaf = getHostFileName(drv, out.folder, component);
        if (!out.text.empty() && (out.text.back() == '/' || out.text.back() == '\\')) out.text.pop_back();
        out.text += '/';
        out.text += out.leaf;
        return out.text.size() < MAXPATHNAMELEN ? 0 : ENAMETOOLONG;
    };
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (const int e = step((*it)->name)) return e;
    if (name && *name)
        if (const int e = step(name)) return e;
    return 0;
}

static bool has_lower(const std::string &s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

std::string HostFs::getHostFileName(const ExtDrive *drv, const std::string &folder,
                                    const std::string &name) const {
    if (name.find_first_of("*?") != std::string::npos) return name;
    // A name that exists stays; so does one whose link leads out, which is not followed to be tested.
    Reach r;
    const int e = walk(folder, name, true, r);
    if ((e == 0 && r.exists) || e == EACCES) return name;

    const bool nocase = !drv || drv->caseInsensitive;
    // 8.3 forms are upper case and at most 12 characters long.
    const bool short_form = name.size() <= 12 && !has_lower(name);
    std::string found;
    if (DIR *d = opendir(folder.c_str())) {
        while (const dirent *ent = readdir(d)) {
            if ((nocase && strcasecmp(ent->d_name, name.c_str()) == 0) ||
                (short_form && transformFileName(ent->d_name) == name)) {
                found = ent->d_name;
                break;
            }
        }
        closedir(d);
    }
    if (!found.empty()) return found;
    if (nocase && !has_lower(name)) {
        found = name;
        for (char &c : found)
            c = (char)tolower((unsigned char)c);
        return found;
    }
    return name;
}

const HostFs::ExtDrive *HostFs::findDrive(const ExtDrive *own, const std::string &path) const {
    if (path.size() > 1 && path[1] == ':') return nullptr;
    auto on = [&path](const ExtDrive *d) {
        const std::string &r = d->hostRoot;
        if (r == "/") return true;
        return path.compare(0, r.size(), r) == 0 &&
               (path.size() == r.size() || path[r.size()] == '/' || path[r.size()] == '\\');
    };
    if (own && on(own)) return own;
    for (const auto &m : mounts)
        if (on(m.second.get())) return m.second.get();
    return nullptr;
}

bool HostFs::host_readlink(const HostPath &p, std::string &target) const {
    Reach r;
    if (const int e = reach(p, false, r)) {
        errno = e;
        return false;
    }
    char text[MAXPATHNAMELEN];
    const ssize_t n = readlink(r.path.c_str(), text, MAXPATHNAMELEN - 1);
    if (n < 0) return false;
    if ((size_t)n >= MAXPATHNAMELEN - 1) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.assign(text, (size_t)n);
    if (n == 0 || text[0] == '/' || text[0] == '\\' || (n > 1 && text[1] == ':')) return true;

    const size_t sep = p.text.find_last_of("/\\");
    if (sep == std::string::npos || sep + 1 + (size_t)n > MAXPATHNAMELEN - 1) {
        ndebug::pdbprintf("HOSTFS: host_readlink: relative link doesn't fit the len '%s'\n", target.c_str());
        errno = ENOMEM;
        return false;
    }
    const std::string joined = p.text.substr(0, sep + 1) + target;
    const int e = reach(joined, true, r);
    if (e == EACCES) {
        // A target out of every drive is not resolved; the guest sees it as written.
        target = joined;
        return true;
    }
    if (e == 0 && !r.exists) errno = ENOENT;
    if (e) errno = e;
    if (e || !r.exists) return false;
    target = r.path;
    return true;
}

int32_t HostFs::host_stat64(const HostPath &p, struct stat &st) const {
    Reach r;
    int e = reach(p, false, r);
    if (!e && !r.exists) e = ENOENT;
    if (!e && lstat(r.path.c_str(), &st) != 0) e = errno;
    if (e) return errnoHost2Mint(e, EFILNF);
    // A link shows as itself wherever it points; one that cannot be read is an error.
    std::string target;
    if (S_ISLNK(st.st_mode) && !host_readlink(p, target)) return errnoHost2Mint(errno, EFILNF);
    return E_OK;
}

// ---- Guest records ----

HostFs::XfsCookie HostFs::readCookie(uint32_t addr) {
    XfsCookie fc;
    fc.fs = mmu_get_long(addr);
    fc.dev = (int16_t)mmu_get_word(addr + 4);
    fc.aux = (int16_t)mmu_get_word(addr + 6);
    fc.handle = mmu_get_long(addr + 8);
    fc.index = static_cast<XfsFsFile *>(memptrMapper.getNative(fc.handle));
    const auto it = mounts.find(fc.dev);
    fc.drv = it == mounts.end() ? nullptr : it->second.get();
    return fc;
}

void HostFs::writeCookie(uint32_t addr, const XfsCookie &fc) {
    mmu_put_long(addr, fc.fs);
    mmu_put_word(addr + 4, (uint16_t)fc.dev);
    mmu_put_word(addr + 6, (uint16_t)fc.aux);
    mmu_put_long(addr + 8, fc.index ? memptrMapper.getHandle(fc.index) : fc.handle);
}

int32_t HostFs::cookieRefused(const XfsCookie &fc) {
    if (!fc.index) return EIHNDL;
    if (!fc.drv) return EDRIVE;
    return E_OK;
}

// ---- Nodes ----

HostFs::XfsFsFile *HostFs::newNode(XfsFsFile *parent, const std::string &name) {
    XfsFsFile *n = new XfsFsFile;
    n->parent = parent;
    n->refCount = 1;
    n->name = name;
    memptrMapper.putNative(n);
    if (parent) parent->childCount++;
    return n;
}

// Frees the node when nothing refers to it, then each ancestor left without cookies and children.
void HostFs::freeNode(XfsFsFile *node) {
    while (node && node->refCount <= 0 && node->childCount <= 0) {
        XfsFsFile *parent = node->parent;
        memptrMapper.removeNative(node);
        delete node;
        if (parent) parent->childCount--;
        node = parent;
    }
}

// ---- Sub-functions ----

int32_t HostFs::fs_native_init(int16_t devnum, uint32_t mountpoint, uint32_t hostroot, bool caseInsensitive,
                               uint32_t filesys, uint32_t filesys_devdrv) {
    char mp[MAXPATHNAMELEN];
    Atari2HostSafeStrncpy(mp, mountpoint, sizeof(mp));
    auto drv = std::make_unique<ExtDrive>();
    drv->fsDrv = filesys;
    drv->fsDevDrv = filesys_devdrv;
    drv->mountPoint = mp;
    drv->caseInsensitive = caseInsensitive;

    int letter = -1;
    const size_t len = strlen(mp);
    if (len == 2 && mp[1] == ':')
        letter = tolower((unsigned char)mp[0]) - 'a';
    else if (len >= 4 && strncasecmp(mp, "u:\\", 3) == 0)
        letter = tolower((unsigned char)mp[3]) - 'a';
    if (letter > 25) letter = -1;

    if (letter >= 0) {
        char *real = realpath(bx_options.vlkfs[letter].root_path, nullptr);
        if (real) drv->hostRoot = real;
        free(real);
        drv->caseInsensitive = bx_options.vlkfs[letter].case_flag;
    } else {
        // A root the guest names must lie in a folder that [HOSTFS] maps.
        char guest_root[MAXPATHNAMELEN];
        Atari2HostSafeStrncpy(guest_root, hostroot, sizeof(guest_root));
        std::vector<std::string> mapped;
        for (const bx_hostfs_drive_t &d : bx_options.vlkfs) {
            if (!d.root_path[0]) continue;
            if (char *real = realpath(d.root_path, nullptr)) {
                mapped.emplace_back(real);
                free(real);
            }
        }
        Reach r;
        if (guest_root[0] != '/' || walk(mapped, "/", guest_root, true, r) != 0 || !r.exists) {
            ndebug::pdbprintf("HOSTFS: fs_native_init: host root '%s' lies in no [HOSTFS] folder",
                              guest_root);
            return EPTHNF;
        }
        drv->hostRoot = r.path;
    }
    if (drv->hostRoot.empty()) return EPTHNF;
    if (drv->hostRoot.size() >= MAXPATHNAMELEN) return EBADARG;

    drv->driveNumber = devnum;
    std::unique_ptr<ExtDrive> copy;
    if (letter >= 0 && letter != devnum) {
        copy = std::make_unique<ExtDrive>(*drv);
        copy->driveNumber = (int16_t)letter;
    }
    const ExtDrive *shown = copy ? copy.get() : drv.get();
    ndebug::dbprintf(
        "HOSTFS: fs_native_init:\n\t\t fs_drv\t   = %#08x\n\t\t fs_devdrv  = %#08x\n\t\t fs_devnum  = "
        "%#04x\n\t\t fs_mountPoint = %s\n\t\t fs_hostRoot   = %s [%d]\n",
        shown->fsDrv, shown->fsDevDrv, (unsigned)(uint16_t)devnum, shown->mountPoint.c_str(),
        shown->hostRoot.c_str(), (int)shown->hostRoot.size());
    if (!mounts.count(devnum)) mounts[devnum] = std::move(drv);
    if (copy && !mounts.count((int16_t)letter)) mounts[(int16_t)letter] = std::move(copy);
    setRoots();
    return E_OK;
}

int32_t HostFs::xfs_root(int16_t dev, uint32_t cookie) {
    XfsCookie fc = readCookie(cookie);
    const auto it = mounts.find(dev);
    if (it == mounts.end()) {
        writeCookie(cookie, fc);
        return EDRIVE;
    }
    ExtDrive *drv = it->second.get();
    fc.fs = drv->fsDrv;
    fc.dev = dev;
    fc.aux = 0;
    fc.drv = drv;
    fc.index = newNode(nullptr, drv->hostRoot);
    writeCookie(cookie, fc);
    return E_OK;
}

int32_t HostFs::xfs_lookup(XfsCookie &dir, const char *name, XfsCookie &out) {
    if (const int32_t e = cookieRefused(dir)) return e;
    XfsFsFile *node;
    if (!*name || strcmp(name, ".") == 0) {
        node = dir.index;
        node->refCount++;
    } else if (strcmp(name, "..") == 0) {
        if (!dir.index->parent) return EMOUNT;
        node = dir.index->parent;
        node->refCount++;
    } else {
        HostPath p;
        Reach r;
        struct stat st;
        int e = cookie2Pathname(dir.drv, dir.index, name, p);
        if (!e) e = reach(p, false, r);
        if (!e && !r.exists) e = ENOENT;
        if (!e && lstat(r.path.c_str(), &st) != 0) e = errno;
        if (e) return errnoHost2Mint(e, EFILNF);
        node = newNode(dir.index, name);
    }
    out = dir;
    out.index = node;
    return E_OK;
}

static void write_xattr(uint32_t a, const struct stat &st) {
    mmu_put_word(a + 0, HostFs::modeHost2Mint(st.st_mode));
    mmu_put_long(a + 2, (uint32_t)st.st_ino);
    mmu_put_word(a + 6, (uint16_t)st.st_dev);
    mmu_put_word(a + 8, 0);
    mmu_put_word(a + 10, (uint16_t)st.st_nlink);
    mmu_put_word(a + 12, (uint16_t)st.st_uid);
    mmu_put_word(a + 14, (uint16_t)st.st_gid);
    mmu_put_long(a + 16, (uint32_t)st.st_size);
    mmu_put_long(a + 20, (uint32_t)st.st_blksize);
    mmu_put_long(a + 24, (uint32_t)st.st_blocks);
    mmu_put_word(a + 28, HostFs::time2dos(st.st_mtime));
    mmu_put_word(a + 30, HostFs::date2dos(st.st_mtime));
    mmu_put_word(a + 32, HostFs::time2dos(st.st_atime));
    mmu_put_word(a + 34, HostFs::date2dos(st.st_atime));
    mmu_put_word(a + 36, HostFs::time2dos(st.st_ctime));
    mmu_put_word(a + 38, HostFs::date2dos(st.st_ctime));
    mmu_put_word(a + 40, S_ISDIR(st.st_mode) ? 0x10 : 0);
    mmu_put_word(a + 42, 0);
    mmu_put_long(a + 44, 0);
    mmu_put_long(a + 48, 0);
}

static void write_stat(uint32_t a, const struct stat &st) {
    const uint64_t size = (uint64_t)st.st_size, blocks = (uint64_t)st.st_blocks;
    const uint32_t longs[25] = {0,
                                (uint32_t)st.st_dev,
                                (uint32_t)st.st_ino,
                                HostFs::modeHost2Mint(st.st_mode),
                                (uint32_t)st.st_nlink,
                                (uint32_t)st.st_uid,
                                (uint32_t)st.st_gid,
                                0,
                                (uint32_t)st.st_rdev,
                                0,
                                (uint32_t)st.st_atime,
                                0,
                                0,
                                (uint32_t)st.st_mtime,
                                0,
                                0,
                                (uint32_t)st.st_ctime,
                                0,
                                (uint32_t)(size >> 32),
                                (uint32_t)size,
                                (uint32_t)(blocks >> 32),
                                (uint32_t)blocks,
                                (uint32_t)st.st_blksize,
                                0,
                                0};
    for (int i = 0; i < 25; i++)
        mmu_put_long(a + 4 * (uint32_t)i, longs[i]);
}

int32_t HostFs::xfs_stat(const XfsCookie &fc, struct stat &st) const {
    if (const int32_t e = cookieRefused(fc)) return e;
    HostPath p;
    if (const int e = cookie2Pathname(fc.drv, fc.index, nullptr, p)) return errnoHost2Mint(e, EFILNF);
    return host_stat64(p, st);
}

int32_t HostFs::xfs_getname(XfsCookie &root, XfsCookie &dir, uint32_t buf, int16_t size) {
    if (size < 0) return EBADARG;
    if (const int32_t e = cookieRefused(root)) return e;
    if (const int32_t e = cookieRefused(dir)) return e;
    HostPath rp, dp;
    int e = cookie2Pathname(root.drv, root.index, nullptr, rp);
    if (!e) e = cookie2Pathname(dir.drv, dir.index, nullptr, dp);
    if (e) return errnoHost2Mint(e, EFILNF);
    std::string r = rp.text;
    if (!r.empty() && r.back() == '/') r.pop_back();
    const std::string rest = dp.text.compare(0, r.size(), r) == 0 ? dp.text.substr(r.size()) : dp.text;
    std::string out;
    for (char c : rest) {
        if (out.size() >= (size_t)size) break;
        out += c == '/' ? '\\' : c;
    }
    if (out.size() >= (size_t)size) return EBADARG;
    Host2AtariSafeStrncpy(buf, out.c_str(), out.size() + 1);
    return E_OK;
}

int32_t HostFs::xfs_release(XfsCookie &fc) {
    if (const int32_t e = cookieRefused(fc)) return e;
    if (fc.index->refCount <= 0) return EACCDN;
    fc.index->refCount--;
    freeNode(fc.index);
    fc.index = nullptr;
    return E_OK;
}

int32_t HostFs::xfs_dupcookie(XfsCookie &newc, XfsCookie &oldc) {
    if (const int32_t e = cookieRefused(oldc)) return e;
    XfsFsFile *node = newNode(oldc.index->parent, oldc.index->name);
    newc = oldc;
    newc.index = node;
    return E_OK;
}

int32_t HostFs::xfs_getdev(XfsCookie &fc, uint32_t devsp) {
    if (const int32_t e = cookieRefused(fc)) {
        mmu_put_long(devsp, (uint32_t)e);
        return 0;
    }
    mmu_put_long(devsp, 0);
    return (int32_t)fc.drv->fsDevDrv;
}

int32_t HostFs::dispatch(uint32_t fncode) {
    switch (fncode) {
    case FS_INTERFACE_VERSION:
        return 4;
    case FS_DRIVE_BITS: {
        uint32_t bits = 0;
        for (int i = 0; i < HOSTFS_DRIVES; i++)
            if (bx_options.vlkfs[i].root_path[0]) bits |= 1u << i;
        return (int32_t)bits;
    }
    case FS_NATIVE_INIT:
        return fs_native_init((int16_t)nf_getparameter(0), nf_getparameter(1), nf_getparameter(2),
                              nf_getparameter(3) != 0, nf_getparameter(4), nf_getparameter(5));
    case XFS_ROOT:
        return xfs_root((int16_t)nf_getparameter(0), nf_getparameter(1));
    case XFS_LOOKUP: {
        const uint32_t dirp = nf_getparameter(0), outp = nf_getparameter(2);
        XfsCookie dir = readCookie(dirp);
        char name[MAXPATHNAMELEN];
        Atari2HostSafeStrncpy(name, nf_getparameter(1), sizeof(name));
        XfsCookie out;
        const int32_t r = xfs_lookup(dir, name, out);
        writeCookie(dirp, dir);
        if (r == E_OK) writeCookie(outp, out);
        return r;
    }
    case XFS_GETDEV: {
        XfsCookie fc = readCookie(nf_getparameter(0));
        return xfs_getdev(fc, nf_getparameter(1));
    }
    case XFS_GETXATTR:
    case XFS_STAT64: {
        const uint32_t fcp = nf_getparameter(0);
        XfsCookie fc = readCookie(fcp);
        const uint32_t buf = nf_getparameter(1);
        struct stat st;
        const int32_t r = xfs_stat(fc, st);
        if (r == E_OK) (fncode == XFS_GETXATTR ? write_xattr : write_stat)(buf, st);
        writeCookie(fcp, fc);
        return r;
    }
    case XFS_GETNAME: {
        XfsCookie root = readCookie(nf_getparameter(0));
        XfsCookie dir = readCookie(nf_getparameter(1));
        return xfs_getname(root, dir, nf_getparameter(2), (int16_t)nf_getparameter(3));
    }
    case XFS_RELEASE: {
        XfsCookie fc = readCookie(nf_getparameter(0));
        return xfs_release(fc);
    }
    case XFS_DUPCOOKIE: {
        const uint32_t newp = nf_getparameter(0), oldp = nf_getparameter(1);
        XfsCookie oldc = readCookie(oldp);
        XfsCookie newc;
        const int32_t r = xfs_dupcookie(newc, oldc);
        writeCookie(oldp, oldc);
        if (r == E_OK) writeCookie(newp, newc);
        return r;
    }
    case XFS_CHOWN:
    case XFS_HARDLINK:
    case XFS_DSKCHNG:
    case DEV_SELECT:
    case DEV_UNSELECT:
        return E_OK;
    case XFS_WRITELABEL:
    case XFS_SYNC:
    case XFS_MKNOD:
    case XFS_UNMOUNT:
        return EINVFN;
    case XFS_CREATE:
    case XFS_CHATTR:
    case XFS_CHMOD:
    case XFS_MKDIR:
    case XFS_RMDIR:
    case XFS_REMOVE:
    case XFS_RENAME:
    case XFS_OPENDIR:
    case XFS_READDIR:
    case XFS_REWINDDIR:
    case XFS_CLOSEDIR:
    case XFS_PATHCONF:
    case XFS_DFREE:
    case XFS_READLABEL:
    case XFS_SYMLINK:
    case XFS_READLINK:
    case XFS_FSCNTL:
    case DEV_OPEN:
    case DEV_WRITE:
    case DEV_READ:
    case DEV_LSEEK:
    case DEV_IOCTL:
    case DEV_DATIME:
    case DEV_CLOSE:
        return EINVFN; // the file and folder operations are not served yet
    default:
        ndebug::pdbprintf("Unknown HOSTFS subID %d", (int)fncode);
        return EINVFN;
    }
}
