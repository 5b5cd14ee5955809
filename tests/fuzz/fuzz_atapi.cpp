// ATAPI packets to a CD-ROM drive with a small image inserted. Byte 0: bit 0 medium ejected first, bit 1
// packet bytes by long writes; then records of 15 bytes: the byte count limit (2, big-endian), a read
// width byte (bits 0-1: 1, 2 or 4 bytes per data read; bits 2-7 a read count step), and the 12 packet
// bytes. Each packet is followed by data reads while DRQ is set (at most 70,000 reads) and by a few
// stray data writes; the channel's invariants are checked after every access.
#include <cstdlib>
#include <vector>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "fuzz_util.h"
#include "hardware/harddrive.h"

namespace {

void check() {
    const auto &c = bx_hard_drive.channels[0];
    for (const ata_drive_state_t &d : c.drives)
        if (d.buffer_index > IDE_BUFFER_SIZE) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static std::string path;
    if (path.empty()) {
        std::vector<uint8_t> image(2048 * 40 + 100);
        for (size_t i = 0; i < image.size(); i++)
            image[i] = (uint8_t)(i / 2048 + i);
        path = fuzz::write_file("cd.img", image.data(), image.size());
    }
    preset_ide();
    bx_options.ide[0].present = true;
    bx_options.ide[0].iscdrom = true;
    bx_options.ide[0].media_status = 1;
    safe_strncpy(bx_options.ide[0].path, path.c_str(), sizeof bx_options.ide[0].path);
    bx_hard_drive.init();
    if (data[0] & 1) bx_hard_drive.set_cd_media_status(0, 0);
    const bool longs = data[0] & 2;

    for (size_t i = 1; i + 15 <= size; i += 15) {
        const uint8_t *r = data + i;
        bx_hard_drive.write(0xF00011, r[1], 1);
        bx_hard_drive.write(0xF00015, r[0], 1);
        bx_hard_drive.write(0xF0001D, 0xA0, 1);
        for (int k = 0; k < 12; k += 2) {
            const uint32_t w = r[3 + k] | r[4 + k] << 8;
            bx_hard_drive.write(0xF00000, longs ? 0x12340000 | w : w, longs ? 4 : 2);
            check();
        }
        const unsigned width = (r[2] & 3) == 2 ? 4 : (r[2] & 3) == 1 ? 2 : 1;
        for (int n = 0; n < 70000 && (bx_hard_drive.read(0xF00039, 1) & 0x08); n++) {
            bx_hard_drive.read(0xF00000, width);
            check();
        }
        for (int k = 0; k < (r[2] >> 2); k++) {
            bx_hard_drive.write(0xF00000, 0x0028, 2);
            check();
        }
        bx_hard_drive.read(0xF0001D, 1);
    }
    return 0;
}
