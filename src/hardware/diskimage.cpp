#include "hardware/diskimage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ndebug.h"

// Never creates the file: a missing image is an error the caller reports.
int default_image_t::open(const char *path, bool read_only) {
    close();
    fd = ::open(path, (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) != 0) ndebug::pdbprintf("fstat() returns error!");
    }
    return fd;
}

void default_image_t::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int64_t default_image_t::lseek(int64_t offset, int whence) {
    return ::lseek(fd, (off_t)offset, whence);
}

ssize_t default_image_t::read(void *buf, size_t count) {
    return ::read(fd, buf, count);
}

ssize_t default_image_t::write(const void *buf, size_t count) {
    return ::write(fd, buf, count);
}

default_image_t::~default_image_t() {
    close();
}
