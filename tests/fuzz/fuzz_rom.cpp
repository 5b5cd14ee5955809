// The ROM image loaders. Input: byte 0 selects EmuTOS (even) or TOS 4.04 (odd) and, in bit 1, console
// redirection for the TOS patches; bytes 1-3 give the image file's size (below 2 MB; the image loaders
// take exactly 512 KB); the rest is repeated to fill the file. The TOS patches, which only a genuine
// image receives, are applied to a copy of the image as well, with a FastRAM size from byte 1.
#include <cstring>
#include <vector>

#include "core/bootos.h"
#include "core/cmdline.h"
#include "core/parameters.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::guest_memory(4);
    if (size < 5) return 0;
    const bool tos = data[0] & 1;
    const uint32_t file_size = (uint32_t)(data[1] << 16 | data[2] << 8 | data[3]) & 0x1FFFFF;
    std::vector<uint8_t> image(file_size);
    for (uint32_t i = 0; i < file_size; i++)
        image[i] = data[4 + i % (size - 4)];
    const std::string path = fuzz::write_file("rom.img", image.data(), image.size());

    preset_cfg();
    bx_options.tos.redir_console = data[0] & 2;
    safe_strncpy(tos ? bx_options.global.tos : bx_options.global.emutos, path.c_str(),
                 sizeof(bx_options.global.tos));
    try {
        if (tos)
            TosBootOs os;
        else
            EmutosBootOs os;
    } catch (VelkorException &) {
    }

    std::vector<uint8_t> rom(BootOs::IMAGE_SIZE);
    if (!image.empty()) memcpy(rom.data(), image.data(), std::min<size_t>(image.size(), rom.size()));
    const uint32_t saved = FastRAMSize;
    FastRAMSize = (uint32_t)(data[1] & 0x7F) << 20;
    TosBootOs::patch(rom.data());
    FastRAMSize = saved;
    return 0;
}
