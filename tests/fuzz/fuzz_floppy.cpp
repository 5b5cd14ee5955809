// Floppy images: the boot-sector geometry, then transfers through the DMA chip's registers at the
// image's far end. Input: bytes 0-2 the image file's size (below 8 MB, the rest of the file sparse);
// bytes 3-14 three transfers of (track, sector, count, command); the rest is the image's start, boot
// sector first.
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/hardware.h"
#include "core/parameters.h"
#include "fuzz_util.h"
#include "hardware/acsifdc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::guest_memory(0);
    if (size < 15) return 0;
    const uint32_t file_size = (uint32_t)(data[0] << 16 | data[1] << 8 | data[2]) & 0x7FFFFF;
    const uint8_t *ops = data + 3;

    FloppyGeometry g;
    ACSIFDC::geometry_from_boot_sector(data + 15, size - 15, file_size, g);
    if (g.sides < 1 || g.tracks < 1 || g.secpertrack < 1 || g.bytespersector < 1) abort();

    const std::string path = fuzz::write_file("floppy.img", data + 15, size - 15);
    if (truncate(path.c_str(), file_size) != 0) abort();
    static bool bus = false;
    if (!bus) {
        bus = true;
        HWInit();
    }
    safe_strncpy(bx_options.floppy.path, path.c_str(), BX_PATH);
    ACSIFDC *fdc = getFDC();
    fdc->insert_floppy();
    for (int i = 0; i < 3; i++, ops += 4) {
        HWput_b(0xFF8800, 14);
        HWput_b(0xFF8802, 4 | (ops[3] & 1)); // drive A, side from the command's low bit
        HWput_w(0xFF8606, 0x86);
        HWput_w(0xFF8604, ops[0] * 23); // data register: the track to seek
        HWput_w(0xFF8606, 0x80);
        HWput_w(0xFF8604, 0x10);
        HWput_w(0xFF8606, 0x84);
        HWput_w(0xFF8604, ops[1]);
        HWput_w(0xFF8606, 0x90);
        HWput_w(0xFF8604, ops[2]);
        const uint32_t dma = 0xD00000 + (uint32_t)(ops[0] << 12);
        HWput_b(0xFF8609, dma >> 16);
        HWput_b(0xFF860B, dma >> 8);
        HWput_b(0xFF860D, dma);
        HWput_w(0xFF8606, 0x80);
        HWput_w(0xFF8604, ops[3] & 0xF0);
        const uint32_t after = HWget_b(0xFF8609) << 16 | HWget_b(0xFF860B) << 8 | HWget_b(0xFF860D);
        if (after > 0xE00000) abort();
        HWget_w(0xFF8604);
    }
    fdc->remove_floppy();
    return 0;
}
