// The host folders.
#include "host/hostfilesys.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/ndebug.h"

// A folder that does not fit the buffer is refused: a cut folder would name another place.
static char *copy_folder(char *buffer, size_t len, const char *folder, const char *what) {
    if (strlen(folder) >= len) {
        ndebug::pdbprintf("Error - the %s folder '%s' is too long (%zu characters at most).", what, folder,
                          len - 1);
        return safe_strncpy(buffer, "", len);
    }
    return safe_strncpy(buffer, folder, len);
}

char *HostFilesys::getHomeFolder(char *buffer, size_t len) {
    const char *home = getenv("HOME");
    return copy_folder(buffer, len, home ? home : "", "home");
}

char *HostFilesys::getConfFolder(char *buffer, size_t len) {
    return copy_folder(buffer, len, gVelkorFilesDirectory, "configuration");
}

// The bundle's resources folder: Velkor.app/Contents/Resources beside Contents/MacOS, where the program
// lies; a program outside a bundle keeps its data in its own folder.
char *HostFilesys::getDataFolder(char *buffer, size_t len) {
    char exe[1024];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) return safe_strncpy(buffer, "", len);
    exe[n] = '\0';
    std::string dir(exe);
    size_t slash = dir.find_last_of('/');
    dir = slash == 0 ? "/" : dir.substr(0, slash);
    const std::string macos = "/Contents/MacOS";
    if (dir.size() >= macos.size() && dir.compare(dir.size() - macos.size(), macos.size(), macos) == 0)
        dir = dir.substr(0, dir.size() - macos.size()) + "/Contents/Resources";
    char *real = realpath(dir.c_str(), nullptr);
    if (!real || strlen(real) >= 1024) {
        free(real);
        return safe_strncpy(buffer, "", len);
    }
    char scratch[1024];
    safe_strncpy(scratch, real, sizeof(scratch));
    free(real);
    return copy_folder(buffer, len, scratch, "data");
}

int HostFilesys::makeDir(const char *path, mode_t mode) {
    return mkdir(path, mode) == 0 ? 0 : -1;
}

int get_geometry(const char *, int) {
    return -1;
}

static bool kind_wanted(mode_t mode, unsigned kinds) {
    return ((kinds & KIND_REGULAR) && S_ISREG(mode)) || ((kinds & KIND_BLOCK_DEVICE) && S_ISBLK(mode));
}

static const char *kind_refused(mode_t mode) {
    if (S_ISDIR(mode)) {
        errno = EISDIR;
        return "Is a directory";
    }
    errno = EINVAL;
    if (S_ISFIFO(mode)) return "Is a FIFO";
    if (S_ISCHR(mode)) return "Is a character device";
    if (S_ISSOCK(mode)) return "Is a socket";
    if (S_ISBLK(mode)) return "Is a block device";
    return "Is not a regular file";
}

int open_file_of_kind(const char *path, int flags, unsigned kinds, const char **why) {
    const char *reason = nullptr;
    struct stat st;
    int fd = -1;
    // The kind is looked at before the open, so that no device is opened at all, and again on the
    // descriptor, in case the name was replaced in between.
    if (stat(path, &st) != 0) {
        reason = strerror(errno);
    } else if (!kind_wanted(st.st_mode, kinds)) {
        reason = kind_refused(st.st_mode);
    } else if ((fd = open(path, flags | O_NONBLOCK | O_CLOEXEC)) < 0) {
        reason = strerror(errno);
    } else {
        if (fstat(fd, &st) != 0)
            reason = strerror(errno);
        else if (!kind_wanted(st.st_mode, kinds))
            reason = kind_refused(st.st_mode);
        if (reason) {
            const int err = errno;
            close(fd);
            errno = err;
            fd = -1;
        } else {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (why) *why = reason;
    return fd;
}
