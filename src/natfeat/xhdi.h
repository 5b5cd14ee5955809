// The XHDI native feature: guest access to the partition and IDE disk images ("XHDI").
#pragma once

#include <cstdint>

#include "natfeat/nf_base.h"

// One disk as the guest's XHDI driver sees it, by major number.
struct disk_t {
    char path[512];
    char name[41]; // the product name InqTarget answers
    bool present;
    bool readonly;
    bool byteswap; // false: the bytes of each word are exchanged between file and guest
    bool sim_root; // a partition image, behind a synthetic root sector
    char partID[3];
    uint32_t size_blks; // 512-byte blocks, the synthetic root included
    int fd;             // opened by the first ReadWrite; -1 until then
};

class XHDIDriver : public NF_Base {
  public:
    static constexpr int DISKS = 18; // majors 8-15 the partition images, 16 and 17 the IDE disks
    static constexpr uint32_t BLOCK = 512;

    XHDIDriver();
    ~XHDIDriver() override;
    void reset() override;
    const char *name() override { return "XHDI"; }
    bool isSuperOnly() override { return true; }
    int32_t dispatch(uint32_t fncode) override;

    // Record 0 of a partition image: the root sector with one partition entry.
    static void make_root_sector(const disk_t &disk, uint8_t sector[512]);

  private:
    void init_disks();
    void close_disks();
    bool setDiskSizeInBlocks(disk_t &disk);
    disk_t *dev2disk(uint16_t major, uint16_t minor);

    int32_t XHInqTarget2(uint16_t major, uint16_t minor, uint32_t blocksize, uint32_t deviceflags,
                         uint32_t product_name, uint16_t stringlen);
    int32_t XHReadWrite(uint16_t major, uint16_t minor, uint16_t rwflag, uint32_t recno, uint16_t count,
                        uint32_t buf);
    int32_t XHGetCapacity(uint16_t major, uint16_t minor, uint32_t blocks, uint32_t blocksize);

    disk_t disks[DISKS];
};
