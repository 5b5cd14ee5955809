// The Linux/m68k loader: an ELF kernel with an optional ramdisk and kernel command line.
//
// Input: byte 0 bit 0 selects the halt-on-reboot stub; bytes 1-2 give the ramdisk size in 256-byte units
// (0: none; up to 16 MB, so that it lands in FastRAM, at the top of ST-RAM or not at all); byte 3 the
// length of the command line that follows; the rest is the kernel file.
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/bootos.h"
#include "core/cmdline.h"
#include "core/parameters.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::guest_memory(1);
    if (size < 4) return 0;
    halt_on_reboot = data[0] & 1;
    const uint32_t ramdisk_size = (uint32_t)(data[1] << 8 | data[2]) * 256;
    size_t args_len = data[3];
    data += 4;
    size -= 4;
    if (args_len > size) args_len = size;

    preset_cfg();
    const size_t n = args_len < sizeof(bx_options.lilo.args) ? args_len : sizeof(bx_options.lilo.args) - 1;
    memcpy(bx_options.lilo.args, data, n);
    bx_options.lilo.args[n] = '\0';
    const std::string kernel = fuzz::write_file("vmlinux", data + args_len, size - args_len);
    safe_strncpy(bx_options.lilo.kernel, kernel.c_str(), sizeof(bx_options.lilo.kernel));
    bx_options.lilo.ramdisk[0] = '\0';
    if (ramdisk_size) {
        // A sparse file: only its size matters to the loader.
        const std::string ramdisk = fuzz::scratch() + "/ramdisk";
        const int fd = open(ramdisk.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        if (fd < 0 || ftruncate(fd, ramdisk_size) != 0) abort();
        close(fd);
        safe_strncpy(bx_options.lilo.ramdisk, ramdisk.c_str(), sizeof(bx_options.lilo.ramdisk));
    }
    try {
        LinuxBootOs os;
        // What the set-up promised: records and kernel inside ST-RAM, reset vectors in place.
        if ((uint64_t)os.bootinfo_address + os.bootinfo_size > RAMSize) abort();
    } catch (VelkorException &) {
    }
    return 0;
}
