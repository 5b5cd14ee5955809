// The VIDEL's mode registers as a guest sets them, then the conversion of its picture and the host screen's
// drawing of it, with 1 MB of FastRAM so that long lines run past the guest block's end; and guest boxes
// marked on the picture's cell grid.
// Input: records of 3 bytes (register offset 0-0xC3 or, with the top bit of the first byte, a palette
// byte 0-0x3FF; value), ended by the first short record; then up to four 32-bit ints for setDirtyRect.
#include <SDL.h>
#include <cstring>

#include "core/hardware.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "fuzz_util.h"
#include "hardware/videl.h"
#include "host/host.h"

namespace {

void setup() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fuzz::guest_memory(1);
    preset_cfg();
    bx_options.video.videl_refresh = 1;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) abort();
    host = new Host();
    videl = new VidelZoom(0xFF8200, 0xC4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    setup();
    memset(MEMBaseDiff + 0xFF8200, 0, 0xC4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned sel = data[i] << 8 | data[i + 1];
        uint8_t value = data[i + 2];
        uint32_t address;
        if (sel & 0x8000) {
            address = VIDEL::PALETTE_BASE + (sel & 0x3FF);
        } else {
            address = 0xFF8200 + (sel & 0xFF) % 0xC4;
            // Keep pictures (and their scaled copies, up to eight times as wide) small enough to make many
            // runs a second: at most 511 words a line and 2,047 half-lines.
            if ((address & ~1u) == VIDEL::LINE_WIDTH && !(address & 1)) value &= 0x01;
            if (((address & ~1u) == VIDEL::VDB || (address & ~1u) == VIDEL::VDE) && !(address & 1))
                value &= 0x07;
        }
        videl->handleWrite(address, value);
        if (sel == 0x7FFF) break;
    }
    host->video->bootDone();
    host->video->refresh();
    host->video->refresh();
    if (HostSurface *s = videl->getSurface()) {
        int32_t box[4] = {0, 0, 0, 0};
        memcpy(box, data + i, std::min(sizeof(box), size - i));
        s->setDirtyRect(box[0], box[1], box[2], box[3]);
        s->setDirtyLine(box[0], box[1], box[2], box[3]);
        host->video->refresh();
    }
    return 0;
}
