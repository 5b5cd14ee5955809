/*
 * Serves the guest's file system calls from host folders. dispatch picks an operation by number,
 * reads its arguments and guest records, runs it and writes changed records back. A cookie holds a
 * handle that memptrMapper turns into a node; a node knows its name and parent, so cookie2Pathname
 * can rebuild the host path for an access, and walk resolves its links and keeps it within the
 * mounted folders. fs_native_init has to mount a drive before xfs_root can answer a cookie for it,
 * and further cookies derive from that one. Host errors travel as errno values until they are
 * turned into the guest's codes.
 */
#include "natfeat/hostfs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "host/hostfilesys.h"
#include "natfeat/guest_memory.h"

// Gives each node a 32-bit handle for the long at offset 8 of a guest cookie, where a host pointer
// would not fit. It also serves freeAll as the list of the nodes to delete.
NativeTypeMapper<void *> memptrMapper;

// MiNT's answers.
enum : int32_t {
    E_OK = 0,
    EINVFN = -32,    // invalid function
    EFILNF = -33,    // file not found
    EPTHNF = -34,    // path not found
    EACCDN = -36,    // access denied
    EIHNDL = -37,    // invalid handle
    ENSMEM = -39,    // out of memory
    EDRIVE = -46,    // no such drive
    ENMFIL = -49,    // no more files
    EBADARG = -64,   // out of range: a result too long for its buffer, a position past 2 GB
    EINTRN = -65,    // internal error
    ELONGNAME = -86, // a label too long for its buffer
    EMOUNT = -200    // ".." at a drive's root
};

// The guest passes these numbers and dispatch switches on them, so a changed value would send
// existing calls to another operation.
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

HostFs::~HostFs() {
    freeAll();
}

void HostFs::reset() {
    freeAll();
}

// The drives, every node and every handle, every open file and folder: after a reset no record the guest
// kept names anything.
void HostFs::freeAll() {
    closeAll();
    // Parents and children go in whatever order the mapper lists them; the child counts need no
    // care because no node survives.
    for (void *n : memptrMapper.all())
        delete static_cast<XfsFsFile *>(n);
    memptrMapper.clear();
    mounts.clear();
    roots.clear();
}

// The distinct host folders of the mounted drives, against which walk tests its places.
// fs_native_init may register one folder under two drive numbers, hence the search for duplicates.
// It must run again after mounts has changed.
void HostFs::setRoots() {
    roots.clear();
    for (const auto &m : mounts)
        if (std::find(roots.begin(), roots.end(), m.second->hostRoot) == roots.end())
            roots.push_back(m.second->hostRoot);
}

// ---- Conversions ----

std::string HostFs::transformFileName(const std::string &name) {
    if (name == "." || name == "..") return name;
    // The last dot splits the name. ".profile" has its dot at 0 and so no extension: its eight
    // characters fit and it becomes "_PROFILE".
    size_t dot = name.rfind('.');
    if (dot == 0) dot = std::string::npos; // a leading dot belongs to the base
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);

    std::string out;
    size_t sep = std::string::npos; // where the '.' between base and extension stands in `out`
    // A name that fits 8.3 is kept apart from case and inner dots: "a.b.c" becomes "A_B.C". A name
    // that ends in a dot takes the other branch even when it is short, since its extension is
    // empty.
    if ((dot == std::string::npos || !ext.empty()) && base.size() <= 8 && ext.size() <= 3) {
        out = name;
        sep = dot;
    } else {
        // A rolling hash over the whole name, of which the low eight bits become two hex digits.
        // Different long names can therefore end in the same short name, and getHostFileName takes
        // the first that matches.
        uint32_t h = 0;
        for (char c : name)
            h = h * 9 + (uint32_t)(int32_t)(int8_t)c;
        static const char hex[] = "0123456789ABCDEF";
        const std::string suffix = {'~', hex[(h >> 4) & 0xF], hex[h & 0xF]};
        // "index.html" has an extension of four letters; its hash ends in 0x7B, so it becomes
        // "INDEX~7B.HTM".
        if (!ext.empty()) {
            out = base.substr(0, 5) + suffix;
            sep = out.size();
            out += "." + ext.substr(0, 3);
        } else if (base.size() >= 12 || dot != std::string::npos) {
            out = base.substr(0, 8);
            sep = out.size();
            out += "." + suffix;
        } else {
            // Reached with 9 to 11 characters and no dot, which fit into 8 + 3 without loss and
            // need no hash: "changelogs" becomes "CHANGELO.GS".
            out = base.substr(0, 8);
            sep = out.size();
            out += "." + base.substr(8, 3);
        }
    }
    // This also turns the separator into '_', which is why its position was kept in sep and the
    // dot is put back afterwards.
    for (char &c : out)
        if (c == ' ' || c == '.') c = '_';
    if (sep != std::string::npos) out[sep] = '.';
    // ASCII letters alone, whatever the locale; bytes of other characters stay as they are.
    for (char &c : out)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return out;
}

// The permission bits, with set-id and sticky bits, pass unchanged in the low twelve bits, and the
// type is looked up: a regular file with 0644 gives 0x8000 | 0x1A4 = 0x81A4. An unknown type
// leaves the upper four bits 0.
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

// A code missing from the table gives dflt, which the caller picks to suit its operation. ELOOP
// from walk is such a code. 0 is not special here, so success has to be sorted out before the
// call, as answer does.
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

// 0, or the host's errno after a call that failed.
static int sys(int rc) {
    return rc == 0 ? 0 : errno;
}

static int32_t answer(int err, int32_t dflt) {
    return err ? HostFs::errnoHost2Mint(err, dflt) : E_OK;
}

static bool local_time(int64_t t, struct tm &tm) {
    const time_t tt = (time_t)t;
    // The comparison catches a time that a narrower time_t cannot hold, and localtime_r fails when
    // the year does not fit; both make the callers answer 0.
    return (int64_t)tt == t && localtime_r(&tt, &tm);
}

// Local time with hours in bits 11 to 15, minutes in 5 to 10 and seconds halved in 0 to 4.
// 13:45:30 gives 0x6800 | 0x05A0 | 0x000F = 0x6DAF; an odd second is rounded down.
uint16_t HostFs::time2dos(int64_t t) {
    struct tm tm;
    if (!local_time(t, tm)) return 0;
    return (uint16_t)(tm.tm_hour << 11 | (tm.tm_min & 0x3F) << 5 | ((tm.tm_sec >> 1) & 0x1F));
}

// Years since 1980 from bit 9, the month from bit 5 and the day below. 15 March 2024 gives 44 << 9
// | 3 << 5 | 15 = 0x586F. Earlier years count as 1980 but keep month and day.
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
    // The character after the prefix has to be a '/', or "/srv/stuff" would count as lying below
    // "/srv/st". The root "/" already ends in its separator and is handled before.
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

// Inside ends the search at once, while Root has to wait for the rest of the list. With roots
// "/a/b" and "/a", the path "/a/b" is first found as a root and then as inside "/a", and the
// latter counts.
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
    // The place reached so far. Links have been replaced by the time a component is added, so
    // cutting its last component gives the real parent.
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
        // The loop still resolves the dot in cur, so the tests at the end judge the place it
        // means, while the caller gets the path with the dot in it.
        if (last && !follow && (c == "." || c == "..")) dots = join(cur, c);
        if (c == ".") continue;
        if (c == "..") {
            const size_t slash = cur.rfind('/');
            // Keeps the slash when the parent is "/": both "/srv" and "/" itself give "/".
            cur.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
            continue;
        }
        std::string next = join(cur, c);
        // Tested before the host is asked, so that no call gets a path longer than the buffers
        // used elsewhere.
        if (next.size() >= MAXPATHNAMELEN) return ENAMETOOLONG;
        const Where w = where(roots, next);
        if (w == Where::Outside) return EACCES;
        // A root or a folder on the way to one joins the path without an lstat. This lets an
        // absolute link text start from "/" and come down into a root.
        if (w != Where::Inside) {
            cur = std::move(next);
            continue;
        }
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) {
            // A missing last component is an answer, not an error, since creating a file needs its
            // future path. A missing folder in the middle ends the walk with ENOENT.
            if (errno != ENOENT || !last) return errno;
            cur = std::move(next);
            out.exists = false;
            break;
        }
        if (S_ISLNK(st.st_mode) && (follow || !last)) {
            // Counted over the whole walk, so links that lead to each other end in ELOOP rather
            // than in an endless loop.
            if (++links > MAX_LINKS) return ELOOP;
            char text[MAXPATHNAMELEN];
            const ssize_t n = readlink(next.c_str(), text, MAXPATHNAMELEN - 1);
            if (n < 0) return errno;
            // readlink does not tell when it cuts a text short, so a result that fills the space
            // is refused instead of being followed to a wrong place.
            if ((size_t)n >= MAXPATHNAMELEN - 1) return ENAMETOOLONG;
            if (n == 0) return ENOENT;
            // cur still names the link's folder here, which is where a relative text starts. The
            // text's components go on top of those left from the path and are taken before them.
            if (text[0] == '/') cur = "/";
            push_components(todo, std::string(text, (size_t)n));
            continue;
        }
        // Without this test "file/.." would resolve, because ".." merely cuts the text and does
        // not ask the host.
        if (!last && !S_ISDIR(st.st_mode)) return ENOTDIR;
        cur = std::move(next);
    }
    // A folder above a root may be passed through but not be the result. From root "/srv/st" the
    // path "../st/a" is accepted and ".." alone is not.
    const Where w = where(roots, cur);
    if (w != Where::Inside && w != Where::Root) return EACCES;
    // A drive's folder is taken as written wherever the walk starts from it, so neither it nor a folder
    // above it may change (one drive's folder may lie inside another's).
    out.root = false;
    // Marks a result that is a root or contains one; hostPlace refuses it when the entry itself is
    // to change.
    for (const std::string &r : roots)
        out.root = out.root || holds(cur, r);
    out.path = dots.empty() ? std::move(cur) : std::move(dots);
    return 0;
}

// ---- Host paths and names ----

int HostFs::cookie2Pathname(const ExtDrive *drv, const XfsFsFile *node, const char *name,
                            HostPath &out) const {
    // The nodes from the cookie's up to, but without, the root node, whose name is the drive's
    // host folder. They are gathered from the leaf upwards and applied in reverse.
    std::vector<const XfsFsFile *> chain;
    const XfsFsFile *root = node;
    for (; root->parent; root = root->parent)
        chain.push_back(root);
    // text is the path by its names, folder the resolved place of the last component and leaf that
    // component, not yet resolved. Below "/srv/st", the nodes DIR and F can end as text
    // "/srv/st/dir/f", folder "/srv/st/dir" and leaf "f".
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
        // Matched in the resolved folder, because the guest may have given an 8.3 form or another
        // case of a host name.
        out.leaf = getHostFileName(drv, out.folder, component);
        // Drops the slash of a drive whose folder is "/", which would otherwise give "//name".
        if (!out.text.empty() && (out.text.back() == '/' || out.text.back() == '\\')) out.text.pop_back();
        out.text += '/';
        out.text += out.leaf;
        return out.text.size() < MAXPATHNAMELEN ? 0 : ENAMETOOLONG;
    };
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (const int e = step((*it)->name)) return e;
    // With no name, or an empty one, the path is that of the cookie's own node.
    if (name && *name)
        if (const int e = step(name)) return e;
    return 0;
}

int HostFs::hostPlace(const XfsCookie &fc, const char *name, Aim aim, std::string &path) const {
    // Target follows a last link; Entry and Object stop at the link itself. Entry, for calls that
    // create, remove or rename, also refuses a drive's folder and the folders above it. path
    // changes on success alone.
    HostPath p;
    Reach r;
    int e = cookie2Pathname(fc.drv, fc.index, name, p);
    if (!e) e = reach(p, aim == Aim::Target, r);
    if (!e && aim == Aim::Entry && r.root) e = EACCES;
    if (!e) path = std::move(r.path);
    return e;
}

template <class F>
int32_t HostFs::atPlace(const XfsCookie &fc, const char *name, Aim aim, int32_t dflt, F act) const {
    std::string path;
    int e = hostPlace(fc, name, aim, path);
    // act gets the resolved path and returns 0 or an errno value. It also runs when the last
    // component does not exist, so that the host call gives its own error or creates the entry.
    if (!e) e = act(path.c_str());
    return answer(e, dflt);
}

static bool has_lower(const std::string &s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

std::string HostFs::getHostFileName(const ExtDrive *drv, const std::string &folder,
                                    const std::string &name) const {
    // A pattern names no single file, so it is passed on as written.
    if (name.find_first_of("*?") != std::string::npos) return name;
    // A name that exists stays; so does one whose link leads out, which is not followed to be tested.
    Reach r;
    const int e = walk(folder, name, true, r);
    if ((e == 0 && r.exists) || e == EACCES) return name;

    // Without a drive the lenient rule holds; xfs_pathconf answers by the same rule.
    const bool nocase = !drv || drv->caseInsensitive;
    // 8.3 forms are upper case and at most 12 characters long.
    const bool short_form = name.size() <= 12 && !has_lower(name);
    std::string found;
    if (DIR *d = opendir(folder.c_str())) {
        // The first entry that fits wins, in the order the host lists them. Here "INDEX~7B.HTM"
        // finds "index.html". If the folder cannot be opened, the name is handled like one that
        // was not found.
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
    // For a file about to be created: an upper-case guest name becomes lower case on the host,
    // "NEW.TXT" as "new.txt". A name with a lower-case letter is taken as deliberate and stays.
    if (nocase && !has_lower(name)) {
        found = name;
        for (char &c : found)
            c = (char)tolower((unsigned char)c);
        return found;
    }
    return name;
}

const HostFs::ExtDrive *HostFs::findDrive(const ExtDrive *own, const std::string &path) const {
    // A text such as "c:..." already names a guest drive and lies on no host folder.
    if (path.size() > 1 && path[1] == ':') return nullptr;
    auto on = [&path](const ExtDrive *d) {
        const std::string &r = d->hostRoot;
        if (r == "/") return true;
        return path.compare(0, r.size(), r) == 0 &&
               (path.size() == r.size() || path[r.size()] == '/' || path[r.size()] == '\\');
    };
    // The link's own drive comes first, since two drives may share a host folder and xfs_readlink
    // answers a relative path for its own drive.
    if (own && on(own)) return own;
    for (const auto &m : mounts)
        if (on(m.second.get())) return m.second.get();
    return nullptr;
}

bool HostFs::host_readlink(const HostPath &p, std::string &target) const {
    Reach r;
    // Reaches the link itself, without following it. The failures below leave their cause in
    // errno, which the callers read.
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
    // An absolute text or one with a drive letter is handed over as it stands, without a test that
    // its target exists.
    if (n == 0 || text[0] == '/' || text[0] == '\\' || (n > 1 && text[1] == ':')) return true;

    const size_t sep = p.text.find_last_of("/\\");
    if (sep == std::string::npos || sep + 1 + (size_t)n > MAXPATHNAMELEN - 1) {
        ndebug::pdbprintf("HOSTFS: host_readlink: relative link doesn't fit the len '%s'\n", target.c_str());
        errno = ENOMEM;
        return false;
    }
    // A relative text starts from the folder in p.text: link "/srv/st/a/l" with "../b" gives
    // "/srv/st/a/../b", which resolves to "/srv/st/b".
    const std::string joined = p.text.substr(0, sep + 1) + target;
    const int e = reach(joined, true, r);
    if (e == EACCES) {
        // A target out of every drive is not resolved; the guest sees it as written.
        target = joined;
        return true;
    }
    // The walk counts a missing last component as reached, but a link to nothing is an error here.
    if (e == 0 && !r.exists) errno = ENOENT;
    if (e) errno = e;
    if (e || !r.exists) return false;
    target = r.path;
    return true;
}

int32_t HostFs::host_stat64(const HostPath &p, struct stat &st) const {
    Reach r;
    int e = reach(p, false, r);
    // exists is false without an error when the last component is missing, so the error is
    // supplied here.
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
    // Twelve bytes: file system at 0, device at 4, aux at 6, node handle at 8. The device number
    // selects the drive and may name none; cookieRefused has to pass the result before index or
    // drv is used.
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
    // A cookie without a node gets back the handle it was read with, so its record keeps its
    // value.
    mmu_put_long(addr + 8, fc.index ? memptrMapper.getHandle(fc.index) : fc.handle);
}

int32_t HostFs::cookieRefused(const XfsCookie &fc, bool needsDrive) {
    // An unknown node is reported before a missing drive. xfs_pathconf, xfs_readlabel and
    // xfs_symlink pass needsDrive as false and have to cope with drv being null.
    if (!fc.index) return EIHNDL;
    if (!fc.drv && needsDrive) return EDRIVE;
    return E_OK;
}

HostFs::ExtFile HostFs::readFile(uint32_t addr) {
    // The record holds links at 0, flags at 2, the handle of the open file at 4 and the cookie at
    // 12. The long at 8 is neither read nor written.
    ExtFile f;
    f.links = (int16_t)mmu_get_word(addr);
    f.flags = (uint16_t)mmu_get_word(addr + 2);
    f.hostFd = mmu_get_long(addr + 4);
    f.fc = readCookie(addr + 12);
    return f;
}

void HostFs::writeFile(uint32_t addr, const ExtFile &f) {
    mmu_put_word(addr, (uint16_t)f.links);
    mmu_put_word(addr + 2, f.flags);
    mmu_put_long(addr + 4, f.hostFd);
    writeCookie(addr + 12, f.fc);
}

int HostFs::hostFd(const ExtFile &f) const {
    // The guest's record holds a handle into files, not a host descriptor number, so a value it
    // made up or kept after a close gives -1.
    const OpenFile *of = files.getNative(f.hostFd);
    return of ? of->fd : -1;
}

HostFs::XfsDir HostFs::readDir(uint32_t addr) {
    XfsDir d;
    d.fc = readCookie(addr);
    d.index = (uint16_t)mmu_get_word(addr + 12);
    d.flags = (uint16_t)mmu_get_word(addr + 14);
    Atari2Host_memcpy(d.handle, addr + 18, sizeof(d.handle));
    // xfs_opendir writes the handle and then a zero long. Bytes of another form are not looked up,
    // and the folder calls answer EIHNDL when dir is null.
    if (do_get_mem_long(d.handle + 4) == 0) d.dir = dirs.getNative(do_get_mem_long(d.handle));
    return d;
}

void HostFs::writeDir(uint32_t addr, const XfsDir &d) {
    writeCookie(addr, d.fc);
    mmu_put_word(addr + 12, d.index);
    mmu_put_word(addr + 14, d.flags);
    Host2Atari_memcpy(addr + 18, d.handle, sizeof(d.handle));
}

void HostFs::closeAll() {
    for (OpenFile *of : files.all()) {
        close(of->fd);
        delete of;
    }
    files.clear();
    for (DIR *d : dirs.all())
        closedir(d);
    dirs.clear();
}

// ---- Nodes ----

HostFs::XfsFsFile *HostFs::newNode(XfsFsFile *parent, const std::string &name) {
    XfsFsFile *n = new XfsFsFile;
    n->parent = parent;
    // This first reference belongs to the cookie the caller is about to hand out. No search for an
    // equal node takes place, so looking up one name twice makes two nodes.
    n->refCount = 1;
    n->name = name;
    memptrMapper.putNative(n);
    // Keeps the parent alive as long as this node needs it for its path, even after the guest has
    // released the parent's cookie.
    if (parent) parent->childCount++;
    return n;
}

// Frees the node when nothing refers to it, then each ancestor left without cookies and children.
void HostFs::freeNode(XfsFsFile *node) {
    while (node && node->refCount <= 0 && node->childCount <= 0) {
        // Read before the delete. If a folder is released while a file in it is still held, the
        // folder's node stays for its child; releasing the file then frees both.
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

    // The drive letter as 0 to 25, or a negative number for a mount point that names none: "c:"
    // and "u:\c" both give 2. A digit gives a negative difference, and characters past 'z' are set
    // to -1 below.
    int letter = -1;
    const size_t len = strlen(mp);
    if (len == 2 && mp[1] == ':')
        letter = tolower((unsigned char)mp[0]) - 'a';
    else if (len >= 4 && strncasecmp(mp, "u:\\", 3) == 0)
        letter = tolower((unsigned char)mp[3]) - 'a';
    if (letter > 25) letter = -1;

    if (letter >= 0) {
        // For a drive letter the configured folder and case rule replace what the guest passed.
        // realpath makes the folder canonical, as walk expects of its roots; if it fails, hostRoot
        // stays empty and the call ends in EPTHNF below.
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
        // The walk starts from "/" with the configured folders as its roots, as mounts does not
        // hold this drive yet. It follows a last link, so the path stored below is free of links.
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
    // The drive answers under both numbers when they differ: device 40 mounted at "c:" is entered
    // as 40 and as 2, with separate copies of its data.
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
    // A number already taken keeps its first drive, and the call still answers E_OK.
    if (!mounts.count(devnum)) mounts[devnum] = std::move(drv);
    if (copy && !mounts.count((int16_t)letter)) mounts[(int16_t)letter] = std::move(copy);
    // Has to follow the entries above, or walk would refuse paths on the new drive.
    setRoots();
    return E_OK;
}

int32_t HostFs::xfs_root(int16_t dev, uint32_t cookie) {
    XfsCookie fc = readCookie(cookie);
    const auto it = mounts.find(dev);
    if (it == mounts.end()) {
        // Writes back the values just read; the guest's cookie is not given a node for an unknown
        // device.
        writeCookie(cookie, fc);
        return EDRIVE;
    }
    ExtDrive *drv = it->second.get();
    fc.fs = drv->fsDrv;
    fc.dev = dev;
    fc.aux = 0;
    fc.drv = drv;
    // A node without a parent marks a drive's root, and its name is the whole host folder. Each
    // call makes a new one, so each root cookie needs its own release.
    fc.index = newNode(nullptr, drv->hostRoot);
    writeCookie(cookie, fc);
    return E_OK;
}

int32_t HostFs::xfs_lookup(XfsCookie &dir, const char *name, XfsCookie &out) {
    if (const int32_t e = cookieRefused(dir)) return e;
    XfsFsFile *node;
    // The folder itself gets another reference in place of a new node. Either way a successful
    // lookup gives the guest one reference to release.
    if (!*name || strcmp(name, ".") == 0) {
        node = dir.index;
        node->refCount++;
    } else if (strcmp(name, "..") == 0) {
        // The walk up ends at the drive's root: the guest learns from EMOUNT that it is about to
        // leave the drive.
        if (!dir.index->parent) return EMOUNT;
        node = dir.index->parent;
        node->refCount++;
    } else {
        // lstat with Aim::Object looks at the entry itself, so a link whose target is gone can
        // still be looked up, and removed later.
        if (const int32_t e = atPlace(dir, name, Aim::Object, EFILNF, [](const char *path) {
                struct stat st;
                return sys(lstat(path, &st));
            }))
            return e;
        // Stores the name as the guest gave it. The matching host name is searched again whenever
        // the path is built.
        node = newNode(dir.index, name);
    }
    // Takes over file system, device, aux and drive; the node alone differs.
    out = dir;
    out.index = node;
    return E_OK;
}

// A record of 52 bytes, with numbers cut to the width of their fields and times as a time word
// followed by a date word. Sizes keep their low 32 bits here, while write_stat carries all 64.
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
    // 25 longs, 100 bytes. Size and block count take two longs each, high half first: a file of 5
    // GB (0x140000000) puts 1 at offset 72 and 0x40000000 at 76. Times are whole seconds, cut to
    // 32 bits.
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
    // Without its trailing slash even the root "/" leaves a remainder that begins with '/'.
    std::string r = rp.text;
    if (!r.empty() && r.back() == '/') r.pop_back();
    // With root "/srv/st" and folder "/srv/st/a/b" the rest is "/a/b", shown as "\a\b"; the root
    // itself gives an empty name. A folder that does not start with the root's path is shown
    // whole.
    std::string rest = dp.text.compare(0, r.size(), r) == 0 ? dp.text.substr(r.size()) : dp.text;
    // The closing zero needs a byte too: "\a\b" has four characters and takes a size of 5.
    if (rest.size() >= (size_t)size) return EBADARG;
    std::replace(rest.begin(), rest.end(), '/', '\\');
    Host2AtariSafeStrncpy(buf, rest.c_str(), rest.size() + 1);
    return E_OK;
}

int32_t HostFs::xfs_release(XfsCookie &fc) {
    if (const int32_t e = cookieRefused(fc)) return e;
    // A node kept alive by its children alone has no cookie left to release.
    if (fc.index->refCount <= 0) return EACCDN;
    fc.index->refCount--;
    freeNode(fc.index);
    // freeNode may have deleted the node, so the pointer must not be used again.
    fc.index = nullptr;
    return E_OK;
}

int32_t HostFs::xfs_dupcookie(XfsCookie &newc, XfsCookie &oldc) {
    if (const int32_t e = cookieRefused(oldc)) return e;
    // The copy is a node of its own with the same parent and name, so both cookies can be released
    // in either order.
    XfsFsFile *node = newNode(oldc.index->parent, oldc.index->name);
    newc = oldc;
    newc.index = node;
    return E_OK;
}

int32_t HostFs::xfs_getdev(XfsCookie &fc, uint32_t devsp) {
    if (const int32_t e = cookieRefused(fc)) {
        // The two answers swap places: the result is the device driver's address, or 0 with the
        // error code in the long at devsp.
        mmu_put_long(devsp, (uint32_t)e);
        return 0;
    }
    mmu_put_long(devsp, 0);
    return (int32_t)fc.drv->fsDevDrv;
}

// ---- File and folder operations ----

DIR *HostFs::host_opendir(const XfsCookie &fc, int &err) const {
    std::string path;
    // A last link is followed, so a link to a folder opens that folder.
    err = hostPlace(fc, nullptr, Aim::Target, path);
    if (err) return nullptr;
    DIR *d = opendir(path.c_str());
    if (!d) err = errno;
    return d;
}

int32_t HostFs::xfs_creat(XfsCookie &dir, const char *name, uint32_t mode, XfsCookie &out) {
    if (const int32_t e = cookieRefused(dir)) return e;
    if (const int32_t e = atPlace(dir, name, Aim::Entry, EFILNF, [mode](const char *path) {
            // O_EXCL makes an existing name an error (-85) rather than emptying or reusing the
            // file. The descriptor is closed at once; the guest opens the file with a call of its
            // own, which xfs_dev_open allows for.
            const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0xFFF);
            if (fd < 0) return errno;
            close(fd);
            return 0;
        }))
        return e;
    out = dir;
    out.index = newNode(dir.index, name);
    return E_OK;
}

// The read-only attribute clears or sets the three write bits of the file the change reaches.
int32_t HostFs::xfs_chattr(XfsCookie &fc, int16_t attr) {
    if (const int32_t e = cookieRefused(fc)) return e;
    return atPlace(fc, nullptr, Aim::Target, EACCDN, [attr](const char *path) {
        struct stat st;
        if (stat(path, &st) != 0) return errno;
        // Bit 0 is the read-only attribute: set, 0644 becomes 0444; clear, 0444 becomes 0666. The
        // other attribute bits have no effect.
        const mode_t mode = st.st_mode & 07777, changed = attr & 0x01 ? mode & ~0222 : mode | 0222;
        return changed == mode ? 0 : sys(chmod(path, changed));
    });
}

int32_t HostFs::xfs_chmod(XfsCookie &fc, uint32_t mode) {
    if (const int32_t e = cookieRefused(fc)) return e;
    // Aim::Target makes the change reach the file behind a link.
    return atPlace(fc, nullptr, Aim::Target, EACCDN,
                   [mode](const char *path) { return sys(chmod(path, mode & 0xFFFF)); });
}

int32_t HostFs::xfs_mkdir(XfsCookie &dir, const char *name, uint32_t mode) {
    if (const int32_t e = cookieRefused(dir)) return e;
    return atPlace(dir, name, Aim::Entry, EFILNF,
                   [mode](const char *path) { return sys(HostFilesys::makeDir(path, mode & 0xFFFF)); });
}

int32_t HostFs::xfs_rmdir(XfsCookie &dir, const char *name) {
    if (const int32_t e = cookieRefused(dir)) return e;
    return atPlace(dir, name, Aim::Entry, EFILNF, [](const char *path) { return sys(rmdir(path)); });
}

int32_t HostFs::xfs_remove(XfsCookie &dir, const char *name) {
    if (const int32_t e = cookieRefused(dir)) return e;
    // Aim::Entry stops at a last link, so the link goes and its target stays.
    return atPlace(dir, name, Aim::Entry, EFILNF, [](const char *path) { return sys(unlink(path)); });
}

int32_t HostFs::xfs_rename(XfsCookie &olddir, const char *oldname, XfsCookie &newdir, const char *newname) {
    if (const int32_t e = cookieRefused(olddir)) return e;
    if (const int32_t e = cookieRefused(newdir)) return e;
    std::string from, to;
    // Both places are resolved and tested before anything moves. A drive's folder can be neither
    // source nor destination, and a move between host file systems gives -48.
    int e = hostPlace(olddir, oldname, Aim::Entry, from);
    if (!e) e = hostPlace(newdir, newname, Aim::Entry, to);
    if (!e) e = sys(rename(from.c_str(), to.c_str()));
    return answer(e, EFILNF);
}

int32_t HostFs::xfs_opendir(XfsDir &dir, uint16_t flags) {
    // Set ahead of the tests because dispatch writes the record back after a failure too.
    dir.flags = flags;
    dir.index = 0;
    if (const int32_t e = cookieRefused(dir.fc)) return e;
    int e;
    DIR *d = host_opendir(dir.fc, e);
    if (!d) return answer(e, EPTHNF);
    dirs.putNative(d);
    // The bytes readDir looks for later. They reach the guest when dispatch writes the record
    // back.
    do_put_mem_long(dir.handle, dirs.getHandle(d));
    do_put_mem_long(dir.handle + 4, 0);
    dir.dir = d;
    return E_OK;
}

int32_t HostFs::xfs_readdir(XfsDir &dir, uint32_t buf, uint16_t size, XfsCookie &out) {
    if (!dir.dir) return EIHNDL;
    if (const int32_t e = cookieRefused(dir.fc)) return e;
    // At the drive's root "." and ".." are passed over, since ".." would show a folder outside the
    // drive; in other folders they are listed.
    const bool root = !dir.fc.index->parent;
    const dirent *ent;
    do
        ent = readdir(dir.dir);
    while (ent && root && (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0));
    // readdir gives null at the end and after an error alike, and both end the listing.
    if (!ent) return ENMFIL;
    // An entry that does not fit is consumed all the same.
    const std::string name = ent->d_name;
    // Flags other than 0 ask for plain 8.3 names. Otherwise a long with the inode number precedes
    // the full name, so a name of 10 characters needs 4 + 10 + 1 = 15 bytes.
    if (dir.flags) {
        const std::string tos = transformFileName(name);
        if (tos.size() + 1 > size) return EBADARG;
        Host2AtariSafeStrncpy(buf, tos.c_str(), size);
    } else {
        if (4 + name.size() + 1 > size) return EBADARG;
        mmu_put_long(buf, (uint32_t)ent->d_ino);
        Host2AtariSafeStrncpy(buf + 4, name.c_str(), size - 4u);
    }
    dir.index++;
    out.fs = dir.fc.drv->fsDrv;
    out.dev = dir.fc.dev;
    out.aux = 0;
    out.drv = dir.fc.drv;
    // Made after the name has been delivered, so an entry refused for its length leaves no node
    // behind. The guest holds one reference to it.
    out.index = newNode(dir.fc.index, name);
    return E_OK;
}

int32_t HostFs::xfs_rewinddir(XfsDir &dir) {
    if (!dir.dir) return EIHNDL;
    rewinddir(dir.dir);
    dir.index = 0;
    return E_OK;
}

int32_t HostFs::xfs_closedir(XfsDir &dir) {
    if (!dir.dir) return EIHNDL;
    // Removed from the map first, so that the handle left in the guest's record leads nowhere even
    // if closedir reports an error.
    dirs.removeNative(dir.dir);
    const int e = sys(closedir(dir.dir));
    dir.dir = nullptr;
    return answer(e, EPTHNF);
}

int32_t HostFs::xfs_pathconf(XfsCookie &fc, int16_t which) {
    if (const int32_t e = cookieRefused(fc, false)) return e;
    std::string path;
    struct statvfs vfs;
    if (const int32_t e = atPlace(fc, nullptr, Aim::Target, EFILNF, [&](const char *p) {
            // Kept for the pathconf call below, as p does not outlive atPlace.
            path = p;
            return sys(statvfs(p, &vfs));
        }))
        return e;
    switch (which) {
    case -1:
        return 9; // the highest selector answered
    case 0:
        return 0x7FFFFFFF;
    case 1: {
        // pathconf answers -1 both for an error and for no limit, and errno alone tells them
        // apart.
        errno = 0;
        const long links = pathconf(path.c_str(), _PC_LINK_MAX);
        if (links == -1) return errno ? answer(errno, EFILNF) : -1; // errno untouched: the host sets no limit
        return (int32_t)links;
    }
    case 2:
        return MAXPATHNAMELEN;
    case 3:
        return (int32_t)vfs.f_namemax;
    case 4:
        return (int32_t)vfs.f_bsize;
    case 5:
        return 0;
    case 6:
        return !fc.drv || fc.drv->caseInsensitive ? 2 : 0;
    case 7:
        return 0x0FFFFFDF;
    case 8:
        return 0x0FFB;
    case 9:
        return 0;
    default:
        return EINVFN;
    }
}

int32_t HostFs::xfs_dfree(XfsCookie &fc, uint32_t buf) {
    if (const int32_t e = cookieRefused(fc)) return e;
    struct statvfs vfs;
    if (const int32_t e = atPlace(fc, nullptr, Aim::Target, EFILNF,
                                  [&vfs](const char *p) { return sys(statvfs(p, &vfs)); }))
        return e;
    // The block counts of statvfs are in units of f_frsize, so that is the block size sent with
    // them. Free space is what an ordinary user may fill.
    mmu_put_long(buf, (uint32_t)vfs.f_bavail);
    mmu_put_long(buf + 4, (uint32_t)vfs.f_blocks);
    mmu_put_long(buf + 8, (uint32_t)vfs.f_frsize);
    mmu_put_long(buf + 12, 1);
    return E_OK;
}

// The label is the last component of the drive's host folder, or "HOSTFS".
int32_t HostFs::xfs_readlabel(XfsCookie &fc, uint32_t buf, int16_t size) {
    if (const int32_t e = cookieRefused(fc, false)) return e;
    if (fc.drv && !fc.drv->hostRoot.empty()) {
        std::string root = fc.drv->hostRoot;
        if (root.size() > 1 && root.back() == '/') root.pop_back();
        if (root.size() > 1 && root.back() == ':') root.pop_back();
        // "/srv/st" gives the label "st", which takes a size of 3. The folder "/" has no last
        // component and falls through to the fixed name.
        const std::string label = root.substr(root.rfind('/') + 1);
        if (!label.empty()) {
            if (size < 0 || label.size() + 1 > (size_t)size) return ELONGNAME;
            Host2AtariSafeStrncpy(buf, label.c_str(), label.size() + 1);
            return E_OK;
        }
    }
    if (size <= 0) return ELONGNAME;
    // Cut to the buffer instead of refused: a size of 4 gives "HOS".
    Host2AtariSafeStrncpy(buf, "HOSTFS", (size_t)size);
    return E_OK;
}

// A target that begins with a drive's mount point, followed by '\' or '/', gets that drive's host folder
// instead; the cookie's own drive is tried first.
std::string HostFs::translateTarget(const ExtDrive *own, const std::string &target) const {
    auto under = [&target](const ExtDrive *d) {
        const std::string &mp = d->mountPoint;
        // The length test comes first, so the character after the mount point exists. With "c:"
        // mounted at "/srv/st", "c:/dir" becomes "/srv/st/dir", while "c:" alone stays as it is.
        return mp.size() < target.size() && target.compare(0, mp.size(), mp) == 0 &&
               (target[mp.size()] == '\\' || target[mp.size()] == '/');
    };
    const ExtDrive *d = own && under(own) ? own : nullptr;
    for (auto it = mounts.begin(); !d && it != mounts.end(); ++it)
        if (under(it->second.get())) d = it->second.get();
    return d ? d->hostRoot + target.substr(d->mountPoint.size()) : target;
}

int32_t HostFs::xfs_symlink(XfsCookie &dir, const char *name, const char *target) {
    if (const int32_t e = cookieRefused(dir, false)) return e;
    // A missing drive is tolerated as long as some drive is mounted, since translateTarget can
    // search the others.
    if (!dir.drv) {
        if (mounts.empty()) {
            ndebug::pdbprintf("HOSTFS: fs_symlink: \"%s\"-->\"%s\" dir->drv == NULL && mounts.size() == 0!",
                              name, target);
            return EINTRN;
        }
        ndebug::dbprintf("HOSTFS: ERROR: fs_symlink: \"%s\"-->\"%s\" dir->drv == NULL???", name, target);
    }
    const std::string text = translateTarget(dir.drv, target);
    // The link's own place is tested, its text is not: it may name something that does not exist.
    // walk judges where it leads whenever it is followed.
    return atPlace(dir, name, Aim::Entry, EFILNF,
                   [&text](const char *path) { return sys(symlink(text.c_str(), path)); });
}

// The link's target as the guest names it: a path relative to the link on its own drive, the other
// drive's mount point and the rest, or the host path when no drive holds it.
int32_t HostFs::xfs_readlink(XfsCookie &fc, uint32_t buf, int16_t size) {
    if (size <= 0) return EBADARG;
    if (const int32_t e = cookieRefused(fc)) return e;
    HostPath p;
    if (const int e = cookie2Pathname(fc.drv, fc.index, nullptr, p)) return answer(e, EFILNF);
    std::string target;
    if (!host_readlink(p, target)) return answer(errno, EFILNF);
    std::string shown = target;
    const std::string &link = p.text;
    auto sep = [](char c) { return c == '/' || c == '\\'; };
    if (const ExtDrive *d = findDrive(fc.drv, target)) {
        if (d == fc.drv) {
            // Up from the link's folder to the last folder both paths share, then down to the target.
            size_t at = std::min(d->hostRoot.size(), std::min(link.size(), target.size()));
            // Finds the first character in which the two paths differ, starting behind the host
            // folder they have in common.
            while (at < link.size() && at < target.size() && link[at] == target[at])
                at++;
            // Goes back to just behind the last separator before that point, so that names sharing
            // their first letters are not split. For link "/srv/st/a/l" and target "/srv/st/b/f"
            // from is 8.
            size_t from = 1;
            for (size_t k = at; k-- > 0;) {
                if (sep(link[k])) {
                    from = k + 1;
                    break;
                }
            }
            shown.clear();
            // One step up for each folder left in the link's path: "a/l" holds one separator, so
            // the result is "../" and "b/f".
            for (size_t k = from; k < link.size(); k++)
                if (sep(link[k])) shown += "../";
            shown += target.substr(std::min(from, target.size()));
        } else {
            const std::string rest = target.substr(d->hostRoot.size());
            // A slash is put in when the rest has none, as on a drive whose folder is "/". With
            // "d:" mounted at "/srv/d", "/srv/d/x" is shown as "d:/x".
            shown = d->mountPoint + (rest.empty() || rest[0] != '/' ? "/" : "") + rest;
        }
    }
    // Fills the whole buffer; a longer target is cut to size - 1 characters.
    Host2AtariSafeStrncpy(buf, shown.c_str(), (size_t)size);
    return E_OK;
}

int32_t HostFs::xfs_fscntl(XfsCookie &dir, const char *name, uint16_t cmd, uint32_t arg) {
    if (const int32_t e = cookieRefused(dir)) return e;
    switch (cmd) {
    case 0x4604: // truncate the named file
        // The length is a signed long; the host refuses a negative one.
        return atPlace(dir, name, Aim::Target, EFILNF,
                       [arg](const char *path) { return sys(truncate(path, (off_t)(int32_t)arg)); });
    case 0x4607: { // the folder's access and modification times
        const struct timespec times[2] = {{(time_t)mmu_get_long(arg), 0}, {(time_t)mmu_get_long(arg + 4), 0}};
        return atPlace(dir, nullptr, Aim::Target, EFILNF,
                       [&times](const char *path) { return sys(utimensat(AT_FDCWD, path, times, 0)); });
    }
    case 0x6D05: // the file system's name
        Host2AtariSafeStrncpy(arg, "hostfs-xfs", 32);
        return E_OK;
    case 0xF100: // the file system's name, version and kind
        // The name takes 32 bytes, two longs follow at 32 and 36 and the second text fills 40 to
        // 71. A null arg writes nothing and still succeeds.
        if (arg) {
            Host2AtariSafeStrncpy(arg, "hostfs-xfs", 32);
            mmu_put_long(arg + 32, 4);
            mmu_put_long(arg + 36, 0x000F0000);
            Host2AtariSafeStrncpy(arg + 40, "host filesystem", 32);
        }
        return E_OK;
    case 0xF101: { // the file system's usage
        struct statvfs vfs;
        if (const int32_t e = atPlace(dir, nullptr, Aim::Target, EFILNF,
                                      [&vfs](const char *path) { return sys(statvfs(path, &vfs)); }))
            return e;
        const uint32_t bsize = (uint32_t)vfs.f_bsize, blocks = (uint32_t)vfs.f_blocks;
        const uint32_t longs[9] = {bsize, 0, blocks, 0, (uint32_t)vfs.f_bavail, ~0u, ~0u, ~0u, ~0u};
        // Nothing is written for a null arg, though a failure of statvfs has been reported by
        // then.
        for (int i = 0; arg && i < 9; i++)
            mmu_put_long(arg + 4 * (uint32_t)i, longs[i]);
        return E_OK;
    }
    default:
        return EINVFN;
    }
}

// MiNT's open mode as host open flags; the other guest bits are ignored.
static int open_flags(uint16_t mode) {
    // The low two bits select the access, with 3 read as 0. Mode 0x0601 becomes O_WRONLY | O_CREAT
    // | O_TRUNC.
    static const int access[4] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDONLY};
    static const struct {
        uint16_t guest;
        int host;
    } bits[] = {{0x0100, O_NONBLOCK}, {0x0200, O_CREAT},  {0x0400, O_TRUNC},
                {0x0800, O_EXCL},     {0x1000, O_APPEND}, {0x4000, O_NOCTTY}};
    int flags = access[mode & 3];
    for (const auto &b : bits)
        if (mode & b.guest) flags |= b.host;
    return flags;
}

int32_t HostFs::xfs_dev_open(ExtFile &f) {
    if (const int32_t e = cookieRefused(f.fc)) return e;
    int flags = open_flags(f.flags);
    // The first open that asks for creation follows a creat, which made the file already.
    if (!f.fc.index->created && (flags & O_CREAT)) {
        // Both flags go, because O_EXCL would fail on the file that xfs_creat has just made. The
        // mark stays on the node, so a later open through it keeps them and can fail with -85.
        f.fc.index->created = true;
        flags &= ~(O_CREAT | O_EXCL);
    }
    // With O_CREAT and O_EXCL the host does not follow a last link; nor does the walk.
    const Aim aim = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) ? Aim::Object : Aim::Target;
    std::string path;
    const int e = hostPlace(f.fc, nullptr, aim, path);
    const int fd = e ? -1 : open(path.c_str(), flags | O_CLOEXEC, 0);
    if (fd < 0) return answer(e ? e : errno, EFILNF);
    OpenFile *of = new OpenFile{fd};
    files.putNative(of);
    // The handle stands for the OpenFile, which now owns the descriptor until xfs_dev_close or
    // closeAll. dispatch writes it into the guest's record.
    f.hostFd = files.getHandle(of);
    return E_OK;
}

int32_t HostFs::xfs_dev_write(ExtFile &f, uint32_t buf, uint32_t count) {
    const int fd = hostFd(f);
    if (fd < 0) return EIHNDL;
    uint32_t done = 0;
    while (count) {
        const uint32_t piece = std::min<uint32_t>(count, sizeof(transfer));
        // Tests the guest range piece by piece: an access error in a later piece leaves the
        // earlier ones written.
        Atari2Host_memcpy(transfer, buf, piece);
        const ssize_t n = write(fd, transfer, piece);
        // An error answers its code even when earlier pieces were written; their count is not
        // reported.
        if (n < 0) return answer(errno, EINTRN);
        if (n == 0) break;
        // Advances by what the host took, so a short write is continued with the remainder.
        buf += (uint32_t)n;
        count -= (uint32_t)n;
        done += (uint32_t)n;
    }
    return (int32_t)done;
}

int32_t HostFs::xfs_dev_read(ExtFile &f, uint32_t buf, uint32_t count) {
    const int fd = hostFd(f);
    if (fd < 0) return EIHNDL;
    uint32_t done = 0;
    while (count) {
        const ssize_t n = read(fd, transfer, std::min<uint32_t>(count, sizeof(transfer)));
        if (n < 0) return answer(errno, EINTRN);
        // End of file. The loop goes on after a short read, so the result is below count only when
        // the file ended.
        if (n == 0) break;
        Host2Atari_memcpy(buf, transfer, (size_t)n);
        buf += (uint32_t)n;
        count -= (uint32_t)n;
        done += (uint32_t)n;
    }
    return (int32_t)done;
}

// A position the guest cannot hold in a positive long is refused, and the file stays where it was.
int32_t HostFs::xfs_dev_lseek(ExtFile &f, int32_t offset, uint16_t whence) {
    // The guest's 0, 1 and 2 go to lseek unchanged as start, current position and end.
    if (whence > 2) return EINVFN;
    const int fd = hostFd(f);
    if (fd < 0) return EIHNDL;
    // Remembered for the way back, since the new position is known only after the move. A file
    // that cannot seek fails here.
    const off_t was = lseek(fd, 0, SEEK_CUR);
    const off_t pos = was < 0 ? -1 : lseek(fd, (off_t)offset, whence);
    if (pos < 0) return answer(errno, -90);
    // From 0x80000000 on, the position would read as a negative number, which is how errors are
    // answered.
    if (pos > 0x7FFFFFFF) {
        lseek(fd, was, SEEK_SET);
        return EBADARG;
    }
    return (int32_t)pos;
}

// The words at `datetime` show the file's modification time from before any change; a change that fails
// answers its code.
int32_t HostFs::xfs_dev_datime(ExtFile &f, uint32_t datetime, int16_t wflag) {
    if (const int32_t e = cookieRefused(f.fc)) return e;
    std::string path;
    struct stat st;
    int e = hostPlace(f.fc, nullptr, Aim::Target, path);
    if (!e) e = sys(stat(path.c_str(), &st));
    if (e) return answer(e, EFILNF);
    // Time in the high word, date in the low one. It is read now because the same long is
    // overwritten at the end.
    const uint32_t dos = mmu_get_long(datetime);
    int32_t result = E_OK;
    if (wflag) {
        const uint16_t time = (uint16_t)(dos >> 16), date = (uint16_t)dos;
        struct tm tm = {};
        // The reverse of time2dos and date2dos: 0x6DAF586F gives 13:45:30 on 15 March 2024, with
        // tm_mon 2 and tm_year 44 + 80 = 124.
        tm.tm_sec = (time & 0x1F) * 2;
        tm.tm_min = (time >> 5) & 0x3F;
        tm.tm_hour = time >> 11;
        tm.tm_mday = date & 0x1F;
        tm.tm_mon = ((date >> 5) & 0x0F) - 1;
        tm.tm_year = (date >> 9) + 80;
        tm.tm_isdst = -1; // the host's own daylight-saving rule
        errno = 0;
        // -1 is also the second before 1970 began, so errno, cleared before, decides whether it
        // means a failure.
        const time_t t = mktime(&tm);
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        if (t == (time_t)-1 && errno)
            result = answer(errno, EACCDN);
        else if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
            result = answer(errno, EACCDN);
    }
    // st was filled before the change, so the guest gets the earlier time, after a failed change
    // as well.
    mmu_put_long(datetime, (uint32_t)time2dos(st.st_mtime) << 16 | date2dos(st.st_mtime));
    return result;
}

int32_t HostFs::xfs_dev_close(ExtFile &f) {
    OpenFile *of = files.getNative(f.hostFd);
    if (!of) return EIHNDL;
    // Other references to the open file remain, so the descriptor stays open until the call that
    // finds links at 0 or below.
    if (f.links > 0) return E_OK;
    // The handle dies before the descriptor is closed, and the record is deleted even if close
    // reports an error.
    files.removeNative(of);
    const int e = sys(close(of->fd));
    delete of;
    return answer(e, -90);
}

int32_t HostFs::dispatch(uint32_t fncode) {
    switch (fncode) {
    case FS_INTERFACE_VERSION:
        return 4;
    case FS_DRIVE_BITS: {
        // One bit for each configured folder, mounted or not, with the first drive in bit 0: a
        // folder for C alone gives 4.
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
    case XFS_LOOKUP:
    case XFS_CREATE: {
        // The calls differ in their arguments: a lookup has its output cookie at 2, while a create
        // has the mode at 2 and the cookie at 4.
        const uint32_t dirp = nf_getparameter(0), outp = nf_getparameter(fncode == XFS_LOOKUP ? 2 : 4);
        XfsCookie dir = readCookie(dirp), out;
        char name[MAXPATHNAMELEN];
        Atari2HostSafeStrncpy(name, nf_getparameter(1), sizeof(name));
        const int32_t r =
            fncode == XFS_LOOKUP ? xfs_lookup(dir, name, out) : xfs_creat(dir, name, nf_getparameter(2), out);
        writeCookie(dirp, dir);
        // The output record is left alone on failure, when out has no valid content.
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
        // The cookie is not written back, so the guest's record keeps the old handle.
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
    // These answer success without doing anything, so the guest is not stopped by a call that has
    // no effect here.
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
    case XFS_CHATTR: {
        XfsCookie fc = readCookie(nf_getparameter(0));
        return xfs_chattr(fc, (int16_t)nf_getparameter(1));
    }
    case XFS_CHMOD: {
        XfsCookie fc = readCookie(nf_getparameter(0));
        return xfs_chmod(fc, nf_getparameter(1));
    }
    case XFS_MKDIR:
    case XFS_RMDIR:
    case XFS_REMOVE: {
        const uint32_t dirp = nf_getparameter(0);
        XfsCookie dir = readCookie(dirp);
        char name[MAXPATHNAMELEN];
        Atari2HostSafeStrncpy(name, nf_getparameter(1), sizeof(name));
        if (fncode == XFS_MKDIR) return xfs_mkdir(dir, name, nf_getparameter(2));
        if (fncode == XFS_RMDIR) return xfs_rmdir(dir, name);
        const int32_t r = xfs_remove(dir, name);
        writeCookie(dirp, dir);
        return r;
    }
    case XFS_RENAME: {
        XfsCookie olddir = readCookie(nf_getparameter(0)), newdir = readCookie(nf_getparameter(2));
        char oldname[MAXPATHNAMELEN], newname[MAXPATHNAMELEN];
        Atari2HostSafeStrncpy(oldname, nf_getparameter(1), sizeof(oldname));
        Atari2HostSafeStrncpy(newname, nf_getparameter(3), sizeof(newname));
        return xfs_rename(olddir, oldname, newdir, newname);
    }
    case XFS_OPENDIR:
    case XFS_READDIR:
    case XFS_REWINDDIR:
    case XFS_CLOSEDIR: {
        const uint32_t dirp = nf_getparameter(0);
        XfsDir dir = readDir(dirp);
        int32_t r;
        if (fncode == XFS_OPENDIR) {
            r = xfs_opendir(dir, (uint16_t)nf_getparameter(1));
        } else if (fncode == XFS_READDIR) {
            const uint32_t buf = nf_getparameter(1), size = nf_getparameter(2), outp = nf_getparameter(3);
            XfsCookie out;
            r = xfs_readdir(dir, buf, (uint16_t)size, out);
            if (r == E_OK) writeCookie(outp, out);
        } else {
            r = fncode == XFS_REWINDDIR ? xfs_rewinddir(dir) : xfs_closedir(dir);
        }
        // Written after failures too. This is how the handle from xfs_opendir and the index
        // counted by xfs_readdir reach the guest.
        writeDir(dirp, dir);
        return r;
    }
    case XFS_PATHCONF: {
        const uint32_t fcp = nf_getparameter(0);
        XfsCookie fc = readCookie(fcp);
        const int32_t r = xfs_pathconf(fc, (int16_t)nf_getparameter(1));
        writeCookie(fcp, fc);
        return r;
    }
    case XFS_DFREE: {
        XfsCookie fc = readCookie(nf_getparameter(0));
        return xfs_dfree(fc, nf_getparameter(1));
    }
    case XFS_READLABEL:
    case XFS_READLINK: {
        XfsCookie fc = readCookie(nf_getparameter(0));
        const uint32_t buf = nf_getparameter(1);
        const int16_t size = (int16_t)nf_getparameter(2);
        return fncode == XFS_READLABEL ? xfs_readlabel(fc, buf, size) : xfs_readlink(fc, buf, size);
    }
    case XFS_SYMLINK: {
        XfsCookie dir = readCookie(nf_getparameter(0));
        char name[MAXPATHNAMELEN], target[MAXPATHNAMELEN];
        Atari2HostSafeStrncpy(name, nf_getparameter(1), sizeof(name));
        Atari2HostSafeStrncpy(target, nf_getparameter(2), sizeof(target));
        return xfs_symlink(dir, name, target);
    }
    case XFS_FSCNTL: {
        const uint32_t dirp = nf_getparameter(0);
        XfsCookie dir = readCookie(dirp);
        char name[MAXPATHNAMELEN];
        Atari2HostSafeStrncpy(name, nf_getparameter(1), sizeof(name));
        const int32_t r = xfs_fscntl(dir, name, (uint16_t)nf_getparameter(2), nf_getparameter(3));
        writeCookie(dirp, dir);
        return r;
    }
    case DEV_OPEN:
    case DEV_WRITE:
    case DEV_READ:
    case DEV_DATIME:
    case DEV_CLOSE: {
        const uint32_t fp = nf_getparameter(0);
        ExtFile f = readFile(fp);
        int32_t r;
        if (fncode == DEV_OPEN)
            r = xfs_dev_open(f);
        else if (fncode == DEV_WRITE)
            r = xfs_dev_write(f, nf_getparameter(1), nf_getparameter(2));
        else if (fncode == DEV_READ)
            r = xfs_dev_read(f, nf_getparameter(1), nf_getparameter(2));
        else if (fncode == DEV_DATIME)
            r = xfs_dev_datime(f, nf_getparameter(1), (int16_t)nf_getparameter(2));
        else
            r = xfs_dev_close(f);
        // Carries the handle of a newly opened file to the guest; the other calls write back what
        // was read.
        writeFile(fp, f);
        return r;
    }
    case DEV_LSEEK: {
        // Seeking changes nothing in the record, so it is not written back.
        ExtFile f = readFile(nf_getparameter(0));
        return xfs_dev_lseek(f, (int32_t)nf_getparameter(1), (uint16_t)nf_getparameter(2));
    }
    case DEV_IOCTL:
        readFile(nf_getparameter(0));
        return EINVFN;
    default:
        ndebug::pdbprintf("Unknown HOSTFS subID %d", (int)fncode);
        return EINVFN;
    }
}
