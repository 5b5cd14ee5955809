// XHDI calls from the guest on one image. Input: byte 0 flags (bit 0 byte-swap, bit 1 read-only, bit 2 an
// IDE disk instead of a partition image), byte 1 the image's whole blocks, byte 2 its extra bytes, bytes
// 3-5 the partition id; then records of a sub-function byte and six argument longs (big-endian), each one
// call through the native-feature registry. A guest address outside guest memory raises the guest's
// access error, which ends the call; every answer must be one the feature gives, a read-only disk takes
// no write, and no call changes the image's size.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "fuzz_util.h"
#include "natfeat/nf_base.h"

static off_t file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static NF_Base *xhdi = nullptr;
    static std::string path;
    constexpr uint32_t ARGS = 0x10000, XHDI_ID = 7u << 20;
    if (!xhdi) {
        fuzz::guest_memory(1);
        init_m68k();
        m68k_reset();
        regs.s = 1;
        NFCreate();
        xhdi = NFGetDriver("XHDI");
        path = fuzz::scratch() + "/disk.img";
    }
    if (size < 6) return 0;
    const uint8_t flags = data[0];
    const off_t bytes = (off_t)data[1] * 512 + (data[2] & 0x1FF);
    fuzz::write_file("disk.img", nullptr, 0);
    if (truncate(path.c_str(), bytes) != 0) abort();
    for (bx_partition_options_t &d : bx_options.disks)
        d.present = false;
    for (bx_ide_options_t &d : bx_options.ide)
        d.present = false;
    if (flags & 4) {
        bx_ide_options_t &d = bx_options.ide[0];
        d = {};
        d.present = true;
        d.byteswap = flags & 1;
        d.readonly = flags & 2;
        safe_strncpy(d.path, path.c_str(), sizeof(d.path));
        safe_strncpy(d.model_name, "Fuzz disk", sizeof(d.model_name));
    } else {
        bx_partition_options_t &d = bx_options.disks[0];
        d = {};
        d.present = true;
        d.byteswap = flags & 1;
        d.readonly = flags & 2;
        safe_strncpy(d.path, path.c_str(), sizeof(d.path));
        std::memcpy(d.part_id, data + 3, 3);
    }
    xhdi->reset(); // closes the image of the previous input and reads the table again

    for (size_t at = 6; at + 25 <= size; at += 25) {
        uint8_t *args = MEMBaseDiff + ARGS;
        const uint32_t id = XHDI_ID + (data[at] & 0x0F);
        args[0] = id >> 24, args[1] = id >> 16, args[2] = id >> 8, args[3] = id;
        std::memcpy(args + 4, data + at + 1, 24);
        try {
            static const int32_t answers[] = {0, 0x0130, -2, -8, -10, -11, -15, -32, -36};
            const int32_t r = nf_call(ARGS, true);
            if (std::find(std::begin(answers), std::end(answers), r) == std::end(answers)) abort();
            // A read-only disk refuses every write.
            if ((flags & 2) && (data[at] & 0x0F) == 10 && (args[15] & 1) && r == 0) abort();
        } catch (m68k_exception &) {
        }
        if (file_size(path) != bytes) abort();
    }
    return 0;
}
