// fVDI calls from the guest: every sub-function and host event code through the native-feature registry, on
// surfaces of any depth the guest asks for, with guest records (patterns, tables, MFDBs, bitmaps, forms, clip
// rectangles, event arrays) taken from the input itself. A guest address outside guest memory raises the
// guest's access error, which ends the call; the sanitizers watch every host access.
// Input: byte 0 flags (bit 0 the host cursor, bit 1 copies through a temporary surface, bit 2 events
// enabled); the first 4 KB of the input are also guest memory at WINDOW. Then records of 51 bytes: a
// sub-function byte (bit 7: a host event code made of the first argument instead), a 16-bit mask and 12
// argument longs (big-endian); argument i with mask bit i set becomes WINDOW + its low 12 bits.
#include <SDL.h>
#include <algorithm>
#include <cstring>

#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "fuzz_util.h"
#include "host/host.h"
#include "natfeat/nf_base.h"
#include "natfeat/nfvdi.h"

namespace {

constexpr uint32_t ARGS = 0x10000, WINDOW = 0x20000, FVDI_ID = 9u << 20;

SoftVdiDriver *setup() {
    static SoftVdiDriver *vdi = nullptr;
    if (vdi) return vdi;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fuzz::guest_memory(1);
    init_m68k();
    m68k_reset();
    regs.s = 1;
    preset_cfg();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) abort();
    host = new Host();
    NFCreate();
    vdi = static_cast<SoftVdiDriver *>(NFGetDriver("fVDI"));
    return vdi;
}

uint32_t be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SoftVdiDriver *vdi = setup();
    if (size < 1) return 0;
    bx_options.nfvdi.use_host_mouse_cursor = data[0] & 1;
    vdi->sdlBlitThroughTemporary = data[0] & 2;
    memset(MEMBaseDiff + WINDOW, 0, 0x1000);
    memcpy(MEMBaseDiff + WINDOW, data, std::min<size_t>(size, 0x1000));
    // A small surface to start from, and the events as the flag says (they cannot be turned off again).
    uint8_t *args = MEMBaseDiff + ARGS;
    auto call = [&](uint32_t fn, std::initializer_list<uint32_t> params) {
        memset(args, 0, 52);
        return fuzz::nf_call_with(ARGS, FVDI_ID + fn, params);
    };
    call(12, {96, 80, 16});
    if (data[0] & 4) call(18, {1});

    for (size_t at = 1; at + 51 <= size; at += 51) {
        const uint8_t fn = data[at];
        const uint16_t mask = (uint16_t)(data[at + 1] << 8 | data[at + 2]);
        uint32_t a[12];
        for (int i = 0; i < 12; i++) {
            a[i] = be32(data + at + 3 + 4 * i);
            if (mask & (1 << i)) a[i] = WINDOW + (a[i] & 0xFFF);
        }
        if (fn & 0x80) {
            vdi->dispatch(a[0] | 0x80000000u);
            continue;
        }
        const uint32_t sub = fn % 21;
        // Sizes that keep runs short: surfaces up to 1023 pixels a side, boxes written into guest memory
        // (which the guest may give a line length of 0) up to 1023, polygons up to 65535 points.
        if (sub == 12) {
            a[0] &= 0x3FF;
            a[1] &= 0x3FF;
            a[2] &= 0x3F;
        }
        if (sub == 4 || sub == 6) {
            a[7] = (uint32_t)(int32_t)(int16_t)(a[7] & 0x83FF);
            a[8] = (uint32_t)(int32_t)(int16_t)(a[8] & 0x83FF);
        }
        if (sub == 8) {
            a[2] = (uint32_t)(int32_t)(int16_t)a[2];
            a[4] = (uint32_t)(int32_t)(int16_t)a[4];
        }
        try {
            call(sub, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]});
        } catch (m68k_exception &) {
        }
    }
    SPCFLAGS_CLEAR(SPC_INT3);
    return 0;
}
