// The JPEG feature's decoder record: any pixel size, block row, pixels per line, stride, data size and
// output place, on small BMP images (24-bit or paletted) built from the input, or on the input's own
// bytes as a file of whatever format the loader finds in them (the seeds: 16- and 32-bit BMP files),
// truncated at will. The conversion must write only the lines it owes into the output buffer: guard bytes
// around it are checked after every call. Input: ps, row (4), width field (2), stride field (2), flags,
// w, h, size (4), then the pixel bytes; see below.
#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <vector>

#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "fuzz_util.h"
#include "natfeat/nf_base.h"

namespace {

constexpr uint32_t ARGS = 0x10000, NAME = 0x10100, REC = 0x20000, DATA = 0x40000, OUT = 0x100000;
constexpr uint32_t GUARD_BEFORE = 0x1000, GUARD_AFTER = 0x1000;
constexpr uint8_t GUARD = 0xA5;

void put32(uint32_t a, uint32_t v) {
    do_put_mem_long(MEMBaseDiff + a, v);
}
void put16(uint32_t a, uint16_t v) {
    do_put_mem_word(MEMBaseDiff + a, v);
}

// A BMP file of w x h pixels taken cyclically from the bytes.
std::vector<uint8_t> make_bmp(int w, int h, bool paletted, const uint8_t *px, size_t n) {
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, paletted ? 8 : 24, 0, 0, 0, 0);
    if (!s) abort();
    size_t k = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < (paletted ? w : 3 * w); x++)
            ((uint8_t *)s->pixels)[y * s->pitch + x] = n ? px[k++ % n] : 0;
    if (paletted) {
        SDL_Color c[256];
        for (int i = 0; i < 256; i++)
            c[i] = {(uint8_t)(i * 3), (uint8_t)(i * 5), (uint8_t)(i * 7), 0};
        SDL_SetColors(s, c, 0, 1 + (n ? px[0] : 0));
    }
    std::vector<uint8_t> file(64 + 54 + 1024 + (size_t)h * ((w * 3 + 3) & ~3));
    SDL_RWops *rw = SDL_RWFromMem(file.data(), (int)file.size());
    if (SDL_SaveBMP_RW(s, rw, 0) != 0) abort();
    file.resize((size_t)SDL_RWtell(rw));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return file;
}

// The bytes before the buffer, and those past the 16th line's pixels, are the guard's.
bool guards_hold(uint32_t end) {
    for (uint32_t a = OUT - GUARD_BEFORE; a < OUT; a++)
        if (MEMBaseDiff[a] != GUARD) return false;
    for (uint32_t a = end; a < end + GUARD_AFTER; a++)
        if (MEMBaseDiff[a] != GUARD) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static uint32_t id = 0;
    if (!id) {
        fuzz::guest_memory(16);
        init_m68k();
        m68k_reset();
        regs.s = 1;
        NFCreate();
        std::strcpy((char *)MEMBaseDiff + NAME, "JPEG");
        put32(ARGS, NAME);
        id = nf_get_id(ARGS);
    }
    if (size < 16) return 0;
    const uint16_t ps = data[0] & 7;
    const uint32_t row = do_get_mem_long(data + 1);
    const uint16_t width_field = do_get_mem_word(data + 5), stride_field = do_get_mem_word(data + 7);
    const uint8_t flags = data[9];
    const int w = 1 + data[10] % 64, h = 1 + data[11] % 64;
    const uint32_t size_field = do_get_mem_long(data + 12);
    // The pixel bytes as a file of their own, for whatever other format the loader finds in them.
    std::vector<uint8_t> file =
        flags & 128 ? std::vector<uint8_t>(data + 16, data + std::min<size_t>(size, 16 + 0x10000))
                    : make_bmp(w, h, flags & 4, data + 16, size - 16);
    if (flags & 8) file.resize(file.size() * (data[10] & 0x7F) / 128); // truncated
    if (!file.empty()) std::memcpy(MEMBaseDiff + DATA, file.data(), file.size());

    std::memset(MEMBaseDiff + REC, 0, 0x100);
    put32(REC + 0, DATA);
    put32(REC + 8, flags & 16 ? size_field : (uint32_t)file.size());
    put16(REC + 20, ps);
    // The output buffer, or a place whose lines run past the end of ST-RAM.
    const uint32_t out = flags & 32 ? 0xDFFF00 : OUT;
    put32(REC + 64, out);

    auto call = [&](uint32_t fn, uint32_t arg) {
        try {
            return fuzz::nf_call_with(ARGS, id + fn, {REC, arg});
        } catch (m68k_exception &) {
            return 1;
        }
    };
    call(1, 0);
    if (call(4, 0) == 0) {
        // A size field past the file loads whatever follows it: the image's width is the record's.
        const uint32_t image_w = do_get_mem_word(MEMBaseDiff + REC + 86);
        if (flags & 1) put16(REC + 86, width_field);
        if (flags & 2) put16(REC + 90, stride_field);
        if (flags & 64) call(5, 0);
        const uint32_t stride = 2u * do_get_mem_word(MEMBaseDiff + REC + 90);
        const uint32_t line = std::min<uint32_t>(do_get_mem_word(MEMBaseDiff + REC + 86), image_w) * ps;
        const uint32_t end = OUT + 15 * stride + line;
        std::memset(MEMBaseDiff + OUT - GUARD_BEFORE, GUARD, end + GUARD_AFTER - (OUT - GUARD_BEFORE));
        for (uint32_t r : {row, 0u, 1u, 3u, row + 1}) {
            call(6, r);
            if (out == OUT && !guards_hold(end)) abort();
        }
    }
    call(2, 0);
    return 0;
}
