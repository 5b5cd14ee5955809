// The media behind the IDE drives: raw disk image files of 512-byte sectors and, for the CD-ROM drives,
// image files of 2,048-byte blocks or the host's CD drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// A disk: its geometry and byte-swap flag, set by the drive model before open.
class device_image_t {
  public:
    virtual int open(const char *path, bool read_only) = 0; // the descriptor, negative on failure
    virtual void close() = 0;
    virtual int64_t lseek(int64_t offset, int whence) = 0;
    virtual ssize_t read(void *buf, size_t count) = 0;
    virtual ssize_t write(const void *buf, size_t count) = 0;
    virtual ~device_image_t() {}

    int cylinders = 0;
    int heads = 0;
    int sectors = 0; // per track
    bool byteswap = false;
    const char *open_error = nullptr; // why the last open failed, in words
};

// A raw image file without header: sector n is the 512 bytes at n x 512.
class default_image_t : public device_image_t {
  public:
    int open(const char *path, bool read_only) override;
    void close() override;
    int64_t lseek(int64_t offset, int whence) override;
    ssize_t read(void *buf, size_t count) override;
    ssize_t write(const void *buf, size_t count) override;
    ~default_image_t() override;

    int fd = -1;
};

// The read/write error recovery mode page that MODE SENSE reports.
struct error_recovery_t {
    uint8_t data[8] = {0x01, 0x06, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00};
};

struct HostCdToc;

// The medium of a CD-ROM drive: an image file of 2,048-byte blocks, or the host's CD drive for the path
// "drive".
class cdrom_interface {
  public:
    static constexpr uint32_t BLOCK = 2048;

    explicit cdrom_interface(const char *dev);
    ~cdrom_interface();
    // Opens the medium of `dev` (or of the stored path when null); false when there is none.
    bool insert_cdrom(const char *dev = nullptr);
    void eject_cdrom();
    int start_cdrom() { return 0; }
    // Blocks of 2,048 bytes on the medium.
    uint32_t capacity();
    // Reads block lba into a 2,048-byte buffer; false when the medium could not deliver it whole.
    bool read_block(uint8_t *buf, uint32_t lba);
    // A READ TOC reply of the given format in buf (at least 4 + 8 x 100 bytes) and its length.
    bool read_toc(uint8_t *buf, int *length, bool msf, int start_track, int format);

    // The host medium's table of contents for CDDevicePath, or null.
    static HostCdToc *ReadTOC();
    // The data blocks of a table of contents: from the start of its last data track to the lead-out.
    static uint32_t toc_capacity(const HostCdToc &toc);

    int fd = -1;
    char *path = nullptr;
    int using_file = 0;
};

// "/dev/..." of the host CD drive that insert_cdrom found last; empty when none.
extern char CDDevicePath[1024];
