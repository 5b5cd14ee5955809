// The IDE channel's register and data-port byte stream. Byte 0 configures the drives (bit 0 master
// disk, bit 1 slave present, bit 2 slave CD-ROM, bit 3 ByteSwap, bit 4 ReadOnly), bytes 1-3 the disk
// geometry (cylinders, heads, sectors per track, small); then 4-byte records: byte 0 bits 0-3 pick the
// address (the eleven registers and three unmapped ones), bits 4-5 the width (1, 2, 4), bit 6 write,
// bit 7 repeats the access 512 times (a whole data phase); bytes 1-3 the value. The disk is a 32 KB
// image rewritten for every input. After each access the channel's invariants are checked.
#include <cstdlib>
#include <vector>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "fuzz_util.h"
#include "hardware/harddrive.h"

namespace {

const uint32_t addresses[16] = {0xF00000, 0xF00002, 0xF00005, 0xF00009, 0xF0000D, 0xF00011,
                                0xF00015, 0xF00019, 0xF0001D, 0xF00039, 0xF0001D, 0xF00000,
                                0xF00001, 0xF00003, 0xF00038, 0xF0001C};

void check() {
    const auto &c = bx_hard_drive.channels[0];
    if (c.drive_select > 1) abort();
    for (const ata_drive_state_t &d : c.drives)
        if (d.buffer_index > IDE_BUFFER_SIZE) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    static std::vector<uint8_t> image(32768);
    for (size_t i = 0; i < image.size(); i++)
        image[i] = (uint8_t)(i / 512 + i);
    const std::string path = fuzz::write_file("disk.img", image.data(), image.size());

    preset_ide();
    for (int n = 0; n < 2; n++) {
        bx_ide_options_t &o = bx_options.ide[n];
        o.present = n == 0 ? (data[0] & 1) : (data[0] & 2);
        o.iscdrom = n == 1 && (data[0] & 4);
        o.byteswap = data[0] & 8;
        o.readonly = data[0] & 16;
        o.cylinders = data[1] & 0x3F;
        o.heads = data[2] & 0x1F;
        o.sectors_per_track = data[3] & 0x7F;
        safe_strncpy(o.path, o.iscdrom ? "" : path.c_str(), sizeof o.path);
    }
    bx_hard_drive.init();
    for (size_t i = 4; i + 4 <= size; i += 4) {
        const uint8_t op = data[i];
        const uint32_t address = addresses[op & 15];
        const unsigned width = (op >> 4 & 3) == 2 ? 4 : (op >> 4 & 3) == 1 ? 2 : 1;
        const uint32_t value = data[i + 1] << 16 | data[i + 2] << 8 | data[i + 3];
        const int repeat = op & 0x80 ? 512 : 1;
        for (int r = 0; r < repeat; r++) {
            if (op & 0x40)
                bx_hard_drive.write(address, width == 4 ? value << 8 | data[i + 1] : value, width);
            else
                bx_hard_drive.read(address, width);
            check();
        }
    }
    return 0;
}
