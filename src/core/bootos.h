// The boot loaders: an EmuTOS image, a TOS 4.04 image (recognised by its digest and patched) or a
// Linux/m68k kernel with its ramdisk and boot-information records. A loader that cannot do its work
// throws VelkorException.
#pragma once

#include <cstdint>
#include <vector>

#include "core/velkor_exception.h"

extern uint32_t RealROMSize; // size of the loaded image

class BootOs {
  public:
    static constexpr uint32_t IMAGE_SIZE = 0x80000;

    virtual ~BootOs() {}
    // Makes the loaded image bootable: its reset stack pointer and PC go to guest address 0.
    virtual void init();
    // Reads an image and copies it into the ROM area.
    virtual void load(const char *path);
    // Prepares a reboot.
    virtual void reset() {}

  protected:
    // The first 512 KB of the image file in a scratch buffer; nothing in the guest changes.
    static std::vector<uint8_t> readImage(const char *path);
    static void copyToROM(const std::vector<uint8_t> &image);
};

class EmutosBootOs : public BootOs {
  public:
    EmutosBootOs();
};

class TosBootOs : public BootOs {
  public:
    TosBootOs();
    // Reloads, checks and patches the image; when the check fails the ROM keeps the image it had.
    void reset() override;

    // The MD5 digest of the genuine TOS 4.04 image.
    static const uint8_t *expected_digest;
    // The patches of a checked image in the ROM area (at rom): the fixed list, the machine cookie, the
    // FastRAM set-up and the console redirection.
    static void patch(uint8_t *rom);
    // The fixed patch list as (ROM offset, byte) records in ascending order.
    static std::vector<std::pair<uint32_t, uint8_t>> patchList();

  private:
    void boot();
};

class LinuxBootOs : public BootOs {
  public:
    LinuxBootOs();
    ~LinuxBootOs() override;
    // Loads kernel and ramdisk, clears guest RAM and sets everything up again.
    void init() override;
    void reset() override { init(); }
    void cleanup();

    // The whole file, or false when the path is empty or the file cannot be read.
    static bool loadFile(const char *path, std::vector<uint8_t> &contents);

    // Where the last set-up put the boot information and the ramdisk.
    uint32_t bootinfo_address = 0;
    uint32_t bootinfo_size = 0;

  private:
    bool setupKernel();
    bool createBootInfo();
    bool addRecord(uint16_t tag, uint16_t size, const void *data);
    bool addString(uint16_t tag, const char *text);

    std::vector<uint8_t> kernel;
    std::vector<uint8_t> ramdisk;

    struct BootInfo {
        uint32_t machtype, cputype, fputype, mmutype;
        uint32_t num_memory;
        struct {
            uint32_t addr, size;
        } memory[4];
        struct {
            uint32_t addr, size;
        } ramdisk;
        char command_line[256];
        uint32_t mch_cookie;
        uint32_t atari_mch_type;
    } bi;
    uint32_t bi_size = 0;
};

// The boot-information record list of the last Linux set-up.
extern uint8_t bi_union[4096];
