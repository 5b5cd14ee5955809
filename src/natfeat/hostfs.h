// The host file system for MiNT ("HOSTFS"): host folders as guest drives, the path nodes behind the guest's
// file cookies, and the walk that keeps every host call inside the mounted folders.
#pragma once

#include <cstdint>
#include <dirent.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "natfeat/nf_base.h"

// Host objects that stand in the guest's 32-bit fields. Handles come from a counter (never 0, never one in
// use), so no host address reaches the guest and a freed object's handle is not issued again until the
// counter has come round.
template <class T> class NativeTypeMapper {
  public:
    void putNative(T native) {
        if (handles.count(native)) return;
        while (next == 0 || natives.count(next))
            next++;
        natives[next] = native;
        handles[native] = next++;
    }
    // T() for a handle the map does not know.
    T getNative(uint32_t handle) const {
        const auto it = natives.find(handle);
        return it == natives.end() ? T() : it->second;
    }
    // 0 for an object the map does not know.
    uint32_t getHandle(T native) const {
        const auto it = handles.find(native);
        return it == handles.end() ? 0 : it->second;
    }
    void removeNative(T native) {
        const auto it = handles.find(native);
        if (it == handles.end()) return;
        natives.erase(it->second);
        handles.erase(it);
    }
    // The objects in handle order.
    std::vector<T> all() const {
        std::vector<T> v;
        for (const auto &p : natives)
            v.push_back(p.second);
        return v;
    }
    // Forgets every pair; the counter runs on, so old handles stay unknown.
    void clear() {
        natives.clear();
        handles.clear();
    }
    size_t size() const { return natives.size(); }

  private:
    std::map<uint32_t, T> natives;
    std::map<T, uint32_t> handles;
    uint32_t next = 1;
};

// The path nodes' handles (the index field of the guest's fcookies).
extern NativeTypeMapper<void *> memptrMapper;

class HostFs : public NF_Base {
  public:
    // One mounted drive.
    struct ExtDrive {
        int16_t driveNumber = -1;
        uint32_t fsDrv = 0;    // guest FILESYS record
        uint32_t fsDevDrv = 0; // guest DEVDRV record
        std::string hostRoot;  // canonical absolute host folder
        std::string mountPoint;
        bool caseInsensitive = true;
    };
    // One path node: a host file or folder the guest holds cookies for, or a folder of one.
    struct XfsFsFile {
        XfsFsFile *parent = nullptr; // null for a drive's root
        int32_t refCount = 0;        // cookies the guest holds
        int32_t childCount = 0;      // nodes whose parent this is
        bool created = false;
        std::string name; // the component as the guest named it or the host listed it; a root's hostRoot
    };
    // The host copy of a guest fcookie.
    struct XfsCookie {
        uint32_t fs = 0;
        int16_t dev = 0;
        int16_t aux = 0;
        uint32_t handle = 0;        // the index field as read: written back as it came when unknown
        XfsFsFile *index = nullptr; // null: a handle the map does not know
        ExtDrive *drv = nullptr;    // null: no drive mounted under dev
    };

    // The host copy of a guest FILEPTR.
    struct ExtFile {
        int16_t links = 0;
        uint16_t flags = 0;  // MiNT's open mode
        uint32_t hostFd = 0; // a handle into the feature's table of open files, never a host descriptor
        XfsCookie fc;
    };
    // The host copy of a guest DIR.
    struct XfsDir {
        XfsCookie fc;
        uint16_t index = 0;     // entries returned since opendir or rewinddir
        uint16_t flags = 0;     // non-zero: a TOS-style search
        uint8_t handle[8] = {}; // the feature's handle of the open host directory, then four zero bytes
        DIR *dir = nullptr;     // null: a handle the feature did not issue or has closed
    };

    // A host path as built from a node: `text` is the path of the node names (what getname and link
    // reading see); `folder` is the walked host folder that holds `leaf`, the last component's host name
    // (empty for a root, where folder is the root itself).
    struct HostPath {
        std::string text, folder, leaf;
    };
    // Where a host call lands: `path` holds no link but a last one the walk did not follow; `exists` is
    // false when the last component is missing (its folder is inside).
    struct Reach {
        std::string path;
        bool exists = false;
        bool root = false; // the place is a drive's folder, or a folder that holds one
    };
    // What a host call aims at: the final target of a last link, or the object itself; an entry is an
    // object whose folder the call changes (made, removed or renamed), so it must lie inside a drive's
    // folder and be neither a drive's folder nor hold one: a drive inside another drive's folder keeps its
    // place, and no link can take it.
    enum class Aim { Target, Object, Entry };

    static constexpr size_t MAXPATHNAMELEN = 2048; // host paths hold at most 2,047 characters

    HostFs() = default;
    ~HostFs() override;
    void reset() override;
    const char *name() override { return "HOSTFS"; }
    bool isSuperOnly() override { return true; }
    int32_t dispatch(uint32_t fncode) override;

    // The TOS-style 8.3 form of a host name.
    static std::string transformFileName(const std::string &name);
    // A host mode as MiNT's mode word; a host errno as MiNT's code (`dflt` when the table lacks it).
    static uint16_t modeHost2Mint(uint32_t mode);
    static int32_t errnoHost2Mint(int err, int32_t dflt);
    // DOS time and date words of a host time in the local zone; both 0 when it cannot be converted.
    static uint16_t time2dos(int64_t t);
    static uint16_t date2dos(int64_t t);
    // The drive whose hostRoot holds the host path: `own` first, then the mounts in order; null for a
    // path with ':' second or on no drive. A root holds the paths that continue it with '/' or '\'.
    const ExtDrive *findDrive(const ExtDrive *own, const std::string &path) const;

  private:
    // Native init (the guest's driver mounts a drive) and the nodes.
    int32_t fs_native_init(int16_t devnum, uint32_t mountpoint, uint32_t hostroot, bool caseInsensitive,
                           uint32_t filesys, uint32_t filesys_devdrv);
    XfsFsFile *newNode(XfsFsFile *parent, const std::string &name);
    void freeNode(XfsFsFile *node);
    void freeAll();

    // Guest records.
    XfsCookie readCookie(uint32_t addr);
    void writeCookie(uint32_t addr, const XfsCookie &fc);
    // 0 when the cookie has a node and a drive (or needs none), else the code that refuses it.
    static int32_t cookieRefused(const XfsCookie &fc, bool needsDrive = true);

    // The walk: resolves `rest` inside the walked folder `folder` as the kernel would, calling the host
    // only on places inside `roots`; 0 or a host errno (EACCES: the path leaves the folders).
    static int walk(const std::vector<std::string> &roots, const std::string &folder, const std::string &rest,
                    bool follow, Reach &out);
    int walk(const std::string &folder, const std::string &rest, bool follow, Reach &out) const {
        return walk(roots, folder, rest, follow, out);
    }
    // The same from an absolute host path.
    int reach(const std::string &path, bool follow, Reach &out) const { return walk("/", path, follow, out); }
    int reach(const HostPath &p, bool follow, Reach &out) const {
        return walk(p.folder, p.leaf, follow, out);
    }

    // Host paths, names and status.
    int cookie2Pathname(const ExtDrive *drv, const XfsFsFile *node, const char *name, HostPath &out) const;
    std::string getHostFileName(const ExtDrive *drv, const std::string &folder,
                                const std::string &name) const;
    // The link's target as the guest should see it (relative texts resolved by the walk); false with errno.
    bool host_readlink(const HostPath &p, std::string &target) const;
    // The status getxattr and stat64 report: the object itself; 0 or a MiNT code.
    int32_t host_stat64(const HostPath &p, struct stat &st) const;

    int32_t xfs_root(int16_t dev, uint32_t cookie);
    int32_t xfs_lookup(XfsCookie &dir, const char *name, XfsCookie &out);
    // The status getxattr (XATTR record) and stat64 (stat record) write.
    int32_t xfs_stat(const XfsCookie &fc, struct stat &st) const;
    int32_t xfs_getname(XfsCookie &root, XfsCookie &dir, uint32_t buf, int16_t size);
    int32_t xfs_release(XfsCookie &fc);
    int32_t xfs_dupcookie(XfsCookie &newc, XfsCookie &oldc);
    int32_t xfs_getdev(XfsCookie &fc, uint32_t devsp);

    // A guest FILEPTR and DIR, read and written field by field.
    ExtFile readFile(uint32_t addr);
    void writeFile(uint32_t addr, const ExtFile &f);
    XfsDir readDir(uint32_t addr);
    void writeDir(uint32_t addr, const XfsDir &d);
    // The host descriptor behind a FILEPTR's handle; -1 when the feature did not issue it or closed it.
    int hostFd(const ExtFile &f) const;
    // Where a host call on the cookie's node (or on `name` in its folder) lands: 0 and the path, or a host
    // errno.
    int hostPlace(const XfsCookie &fc, const char *name, Aim aim, std::string &path) const;
    // The host call `act` (path -> 0 or errno) at that place; 0 or the MiNT code of what failed (`dflt`
    // when the table lacks it).
    template <class F>
    int32_t atPlace(const XfsCookie &fc, const char *name, Aim aim, int32_t dflt, F act) const;
    DIR *host_opendir(const XfsCookie &fc, int &err) const;
    // The guest's symlink target with its mount point replaced by the drive's host folder.
    std::string translateTarget(const ExtDrive *own, const std::string &target) const;
    void closeAll();

    int32_t xfs_creat(XfsCookie &dir, const char *name, uint32_t mode, XfsCookie &out);
    int32_t xfs_chattr(XfsCookie &fc, int16_t attr);
    int32_t xfs_chmod(XfsCookie &fc, uint32_t mode);
    int32_t xfs_mkdir(XfsCookie &dir, const char *name, uint32_t mode);
    int32_t xfs_rmdir(XfsCookie &dir, const char *name);
    int32_t xfs_remove(XfsCookie &dir, const char *name);
    int32_t xfs_rename(XfsCookie &olddir, const char *oldname, XfsCookie &newdir, const char *newname);
    int32_t xfs_opendir(XfsDir &dir, uint16_t flags);
    int32_t xfs_readdir(XfsDir &dir, uint32_t buf, uint16_t size, XfsCookie &out);
    int32_t xfs_rewinddir(XfsDir &dir);
    int32_t xfs_closedir(XfsDir &dir);
    int32_t xfs_pathconf(XfsCookie &fc, int16_t which);
    int32_t xfs_dfree(XfsCookie &fc, uint32_t buf);
    int32_t xfs_readlabel(XfsCookie &fc, uint32_t buf, int16_t size);
    int32_t xfs_symlink(XfsCookie &dir, const char *name, const char *target);
    int32_t xfs_readlink(XfsCookie &fc, uint32_t buf, int16_t size);
    int32_t xfs_fscntl(XfsCookie &dir, const char *name, uint16_t cmd, uint32_t arg);
    int32_t xfs_dev_open(ExtFile &f);
    int32_t xfs_dev_write(ExtFile &f, uint32_t buf, uint32_t count);
    int32_t xfs_dev_read(ExtFile &f, uint32_t buf, uint32_t count);
    int32_t xfs_dev_lseek(ExtFile &f, int32_t offset, uint16_t whence);
    int32_t xfs_dev_datime(ExtFile &f, uint32_t datetime, int16_t wflag);
    int32_t xfs_dev_close(ExtFile &f);

    void setRoots();

    std::map<int16_t, std::unique_ptr<ExtDrive>> mounts;
    std::vector<std::string> roots; // the mounted hostRoots, each once
    // The host files and folders the guest has open, behind the handles of its FILEPTR and DIR records.
    struct OpenFile {
        int fd;
    };
    NativeTypeMapper<OpenFile *> files;
    NativeTypeMapper<DIR *> dirs;
    uint8_t transfer[8192]; // every read and write moves through this buffer
};
