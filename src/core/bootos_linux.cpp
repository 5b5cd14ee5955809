// The Linux/m68k loader: the ELF kernel's loadable segments into ST-RAM, the ramdisk into FastRAM or the
// top of ST-RAM, the boot-information records behind the kernel, and a ROM stub that jumps to the kernel
// at reset and ends a guest reboot.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/bootos.h"
#include "core/cmdline.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "cpu/memory.h"

uint8_t bi_union[4096];

namespace {
constexpr uint32_t KERNEL_ENTRY = 0x1000;
constexpr uint32_t PAGE = 4096;

// Linux/m68k boot-information tags.
enum : uint16_t {
    BI_LAST = 0x0000,
    BI_MACHTYPE = 0x0001,
    BI_CPUTYPE = 0x0002,
    BI_FPUTYPE = 0x0003,
    BI_MMUTYPE = 0x0004,
    BI_MEMCHUNK = 0x0005,
    BI_RAMDISK = 0x0006,
    BI_COMMAND_LINE = 0x0007,
    BI_ATARI_MCH_COOKIE = 0x8000,
    BI_ATARI_MCH_TYPE = 0x8001,
};

constexpr uint32_t PT_LOAD = 1;

uint16_t be16(const uint8_t *p) {
    return (uint16_t)(p[0] << 8 | p[1]);
}
uint32_t be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
void put_be32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

struct Segment {
    int index; // of its program header
    uint32_t offset, vaddr, filesz, memsz;
};

bool overlaps(uint64_t a, uint64_t a_len, uint64_t b, uint64_t b_len) {
    return a_len && b_len && a < b + b_len && b < a + a_len;
}
} // namespace

bool LinuxBootOs::loadFile(const char *path, std::vector<uint8_t> &contents) {
    contents.clear();
    if (!path || !*path) return false;
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    bool ok = fseek(f, 0, SEEK_END) == 0;
    const long length = ok ? ftell(f) : -1;
    ok = ok && length >= 0 && fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        try {
            contents.resize((size_t)length);
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    ok = ok && fread(contents.data(), 1, contents.size(), f) == contents.size();
    fclose(f);
    if (!ok) contents.clear();
    return ok;
}

LinuxBootOs::LinuxBootOs() {
    uint8_t *rom = ROMBaseHost;
    // RESET, then a jump through the address at offset 4 (the kernel's entry, set by the set-up).
    static const uint8_t reset_stub[] = {0x4E, 0x70, 0x4E, 0xF9};
    std::memcpy(rom, reset_stub, sizeof(reset_stub));
    if (halt_on_reboot) {
        // Look up "NF_SHUTDOWN" and call its sub-function 0, which ends the program.
        static const uint8_t halt[] = {0x48, 0x7A, 0x00, 0x0C, 0x59, 0x8F, 0x73, 0x00, 0x2F,
                                       0x00, 0x59, 0x8F, 0x73, 0x01, 'N',  'F',  '_',  'S',
                                       'H',  'U',  'T',  'D',  'O',  'W',  'N',  0x00};
        std::memcpy(rom + 0x30, halt, sizeof(halt));
    } else {
        // Mask interrupts, RESET, then the EMUL_OP that reboots the machine.
        static const uint8_t reboot[] = {0x46, 0xFC, 0x27, 0x00, 0x4E, 0x70, 0x71, 0x02};
        std::memcpy(rom + 0x30, reboot, sizeof(reboot));
    }
    init();
}

LinuxBootOs::~LinuxBootOs() {
    cleanup();
}

void LinuxBootOs::cleanup() {
    std::vector<uint8_t>().swap(kernel);
    std::vector<uint8_t>().swap(ramdisk);
}

void LinuxBootOs::init() {
    cleanup();
    const char *kernel_path = bx_options.lilo.kernel;
    if (!loadFile(kernel_path, kernel))
        throw VelkorException("Velkor LILO: Error loading kernel '%s'", kernel_path);
    const char *ramdisk_path = bx_options.lilo.ramdisk;
    if (*ramdisk_path && !loadFile(ramdisk_path, ramdisk))
        ndebug::pdbprintf("Velkor LILO: Error loading ramdisk '%s'", ramdisk_path);

    std::memset(RAMBaseHost, 0, RAMSize);
    if (FastRAMSize) std::memset(FastRAMBaseHost, 0, FastRAMSize);

    const bool ok = setupKernel();
    cleanup();
    if (!ok) throw VelkorException("Velkor LILO: Error setting up kernel");
}

bool LinuxBootOs::setupKernel() {
    const uint8_t *k = kernel.data();
    const size_t klen = kernel.size();

    // A big-endian 32-bit executable for the 68000 family.
    if (klen < 52 ||
        std::memcmp(k,
                    "\x7F"
                    "ELF",
                    4) != 0 ||
        be16(k + 16) != 2 || be16(k + 18) != 4 || be32(k + 20) != 1) {
        fprintf(stderr, "lilo: Invalid ELF header contents in kernel\n");
        return false;
    }
    const uint32_t phoff = be32(k + 28);
    const uint16_t phentsize = be16(k + 42);
    const uint16_t phnum = be16(k + 44);
    if (phentsize != 32 || (uint64_t)phoff + (uint64_t)phnum * 32 > klen) {
        fprintf(stderr, "lilo: Invalid ELF header contents in kernel\n");
        return false;
    }

    // Only the loadable segments go into the guest.
    std::vector<Segment> segments;
    for (int i = 0; i < phnum; i++) {
        const uint8_t *ph = k + phoff + 32 * i;
        if (be32(ph) != PT_LOAD) continue;
        segments.push_back({i, be32(ph + 4), be32(ph + 8), be32(ph + 16), be32(ph + 20)});
    }
    if (segments.empty()) {
        fprintf(stderr, "lilo: No loadable segment in kernel\n");
        return false;
    }
    uint64_t start = 0xFFFFFFFF, end = 0;
    for (const Segment &s : segments) {
        start = std::min<uint64_t>(start, s.vaddr);
        end = std::max<uint64_t>(end, (uint64_t)s.vaddr + s.memsz);
    }
    // A kernel linked at 0 carries its ELF headers in its first page, which is not loaded.
    if (start == 0) {
        for (Segment &s : segments) {
            if (s.vaddr != 0) continue;
            s.vaddr += PAGE;
            s.offset += PAGE;
            s.filesz = s.filesz > PAGE ? s.filesz - PAGE : 0;
            s.memsz = s.memsz > PAGE ? s.memsz - PAGE : 0;
        }
        start = PAGE;
    }
    for (const Segment &s : segments) {
        // A file offset of all ones marks a segment without a place in the file, whatever its size.
        if (s.offset == 0xFFFFFFFF || s.filesz > s.memsz ||
            (s.filesz && (uint64_t)s.offset + s.filesz > klen)) {
            fprintf(stderr, "lilo: Failed to seek to segment %d\n", s.index);
            return false;
        }
        if ((uint64_t)s.vaddr + s.memsz > RAMSize) {
            fprintf(stderr, "lilo: Segment %d does not fit into ST-RAM\n", s.index);
            return false;
        }
        std::memcpy(RAMBaseHost + s.vaddr, k + s.offset, s.filesz);
    }

    // The ramdisk: FastRAM when it is larger than the ramdisk, else the top of ST-RAM.
    bi.ramdisk.addr = 0;
    bi.ramdisk.size = 0;
    if (!ramdisk.empty()) {
        const uint64_t len = ramdisk.size();
        if (FastRAMSize > len) {
            bi.ramdisk.addr = FastRAMBase;
        } else if (len <= RAMSize) {
            bi.ramdisk.addr = (uint32_t)(RAMSize - len);
        } else {
            fprintf(stderr, "lilo: Ramdisk of %llu bytes does not fit into guest memory\n",
                    (unsigned long long)len);
            return false;
        }
        bi.ramdisk.size = (uint32_t)len;
    }

    // The command line: the configured arguments, then the image name when it fits.
    std::memset(bi.command_line, 0, sizeof(bi.command_line));
    safe_strncpy(bi.command_line, bx_options.lilo.args, sizeof(bi.command_line));
    const char *image_arg = "BOOT_IMAGE=vmlinux";
    const size_t args_len = strlen(bi.command_line);
    const size_t appended = (args_len ? 1 : 0) + strlen(image_arg);
    if (args_len + appended <= 254) {
        if (args_len) strcat(bi.command_line, " ");
        strcat(bi.command_line, image_arg);
    }

    // A 68040 Falcon.
    bi.machtype = 2;
    bi.cputype = 4;
    bi.fputype = 4;
    bi.mmutype = 4;
    bi.mch_cookie = 0x00030000;
    bi.atari_mch_type = 3;

    bi.num_memory = 0;
    bi.memory[bi.num_memory++] = {0, RAMSize & ~0x3FFFFu};
    if (FastRAMSize & ~0x3FFFFu) bi.memory[bi.num_memory++] = {FastRAMBase, FastRAMSize & ~0x3FFFFu};

    if (!createBootInfo()) {
        fprintf(stderr, "lilo: Can not create bootinfo structure\n");
        return false;
    }

    // The records go right behind the kernel; kernel, records and ramdisk must not meet.
    const uint64_t bi_addr = end;
    if (bi_addr + bi_size > RAMSize) {
        fprintf(stderr, "lilo: No room for the boot information behind the kernel\n");
        return false;
    }
    if (overlaps(start, end - start, bi.ramdisk.addr, bi.ramdisk.size) ||
        overlaps(bi_addr, bi_size, bi.ramdisk.addr, bi.ramdisk.size)) {
        fprintf(stderr, "lilo: Kernel, boot information and ramdisk overlap\n");
        return false;
    }
    if (bi.ramdisk.size) std::memcpy(RAMBaseHost + bi.ramdisk.addr, ramdisk.data(), bi.ramdisk.size);
    std::memcpy(RAMBaseHost + bi_addr, bi_union, bi_size);
    bootinfo_address = (uint32_t)bi_addr;
    bootinfo_size = bi_size;

    // The reset vector: stack below the kernel, PC at the ROM stub, whose jump goes to the kernel.
    put_be32(RAMBaseHost + 0, KERNEL_ENTRY);
    put_be32(RAMBaseHost + 4, ROMBase);
    put_be32(ROMBaseHost + 4, KERNEL_ENTRY);
    return true;
}

bool LinuxBootOs::addRecord(uint16_t tag, uint16_t data_size, const void *data) {
    const uint32_t size = (data_size + 4 + 3) & ~3u;
    if (bi_size + size + 2 > sizeof(bi_union)) {
        fprintf(stderr, "Can't add bootinfo record. Ask a wizard to enlarge me.\n");
        return false;
    }
    uint8_t *rec = bi_union + bi_size;
    std::memset(rec, 0, size);
    rec[0] = (uint8_t)(tag >> 8);
    rec[1] = (uint8_t)tag;
    rec[2] = (uint8_t)(size >> 8);
    rec[3] = (uint8_t)size;
    std::memcpy(rec + 4, data, data_size);
    bi_size += size;
    return true;
}

bool LinuxBootOs::addString(uint16_t tag, const char *text) {
    return addRecord(tag, (uint16_t)(strlen(text) + 1), text);
}

bool LinuxBootOs::createBootInfo() {
    bi_size = 0;
    auto add_long = [this](uint16_t tag, uint32_t value) {
        uint8_t data[4];
        put_be32(data, value);
        return addRecord(tag, 4, data);
    };
    auto add_pair = [this](uint16_t tag, uint32_t a, uint32_t b) {
        uint8_t data[8];
        put_be32(data, a);
        put_be32(data + 4, b);
        return addRecord(tag, 8, data);
    };
    if (!add_long(BI_MACHTYPE, bi.machtype) || !add_long(BI_CPUTYPE, bi.cputype) ||
        !add_long(BI_FPUTYPE, bi.fputype) || !add_long(BI_MMUTYPE, bi.mmutype))
        return false;
    for (uint32_t i = 0; i < bi.num_memory; i++)
        if (!add_pair(BI_MEMCHUNK, bi.memory[i].addr, bi.memory[i].size)) return false;
    if (bi.ramdisk.size && !add_pair(BI_RAMDISK, bi.ramdisk.addr, bi.ramdisk.size)) return false;
    if (!addString(BI_COMMAND_LINE, bi.command_line)) return false;
    if (!add_long(BI_ATARI_MCH_COOKIE, bi.mch_cookie) || !add_long(BI_ATARI_MCH_TYPE, bi.atari_mch_type))
        return false;
    bi_union[bi_size] = BI_LAST >> 8;
    bi_union[bi_size + 1] = BI_LAST & 0xFF;
    bi_size += 2;
    return true;
}
