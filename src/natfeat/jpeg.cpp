#include "natfeat/jpeg.h"

#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "core/ndebug.h"
#include "cpu/memory.h"
#include "natfeat/guest_memory.h"

namespace {

// Offsets of the guest's decoder control record (big-endian unless noted).
enum : uint32_t {
    JPGD_IN_POINTER = 0,    // long: guest address of the JPEG data
    JPGD_IN_SIZE = 8,       // long: its size in bytes
    JPGD_OUT_SIZE = 12,     // long: padded width x height x pixel size
    JPGD_COMPONENTS = 16,   // word: 3
    JPGD_PIXEL_SIZE = 20,   // word: output bytes per pixel, 1 to 4
    JPGD_BLOCKS_W = 24,     // word: padded width / 16
    JPGD_BLOCKS_H = 26,     // word: padded height / 16
    JPGD_OUT_POINTER = 64,  // long: guest buffer for the next 16 lines
    JPGD_MFDB_ADDR = 82,    // long: 0
    JPGD_MFDB_W = 86,       // word: width in pixels, also the pixels converted per line
    JPGD_MFDB_H = 88,       // word: height in lines
    JPGD_MFDB_WDWIDTH = 90, // word: line stride in 16-bit words
    JPGD_MFDB_STAND = 92,   // word: 0
    JPGD_MFDB_PLANES = 94,  // word: bits per pixel
    JPGD_MFDB_R1 = 96,      // words at 96, 98, 100: 0
    JPGD_HANDLE = 102,      // long in host byte order: the slot index
};

enum : int32_t { EINVFN = -32 };

uint16_t get_w(uint32_t a) {
    uint8_t b[2];
    Atari2Host_memcpy(b, a, 2);
    return do_get_mem_word(b);
}
uint32_t get_l(uint32_t a) {
    uint8_t b[4];
    Atari2Host_memcpy(b, a, 4);
    return do_get_mem_long(b);
}
void put_w(uint32_t a, uint32_t v) {
    uint8_t b[2];
    do_put_mem_word(b, (uint16_t)v);
    Host2Atari_memcpy(a, b, 2);
}
void put_l(uint32_t a, uint32_t v) {
    uint8_t b[4];
    do_put_mem_long(b, v);
    Host2Atari_memcpy(a, b, 4);
}

uint32_t padded(int n) {
    return ((uint32_t)n + 15) & ~15u;
}

// One line of image pixels split into 8-bit red, green and blue triples. Paletted pixels carry no
// colour masks: their colours come from the palette entry of their index.
template <int BPP> uint32_t pixel_at(const uint8_t *p) {
    if (BPP == 1) return p[0];
    if (BPP == 2) return (uint32_t)(p[0] | p[1] << 8);
    if (BPP == 3) return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

template <int BPP> void masked_line(const SDL_PixelFormat *f, const uint8_t *src, uint32_t n, uint8_t *rgb) {
    const uint32_t rm = f->Rmask, gm = f->Gmask, bm = f->Bmask;
    const int rs = f->Rshift, gs = f->Gshift, bs = f->Bshift, rl = f->Rloss, gl = f->Gloss, bl = f->Bloss;
    for (uint32_t x = 0; x < n; x++, src += BPP, rgb += 3) {
        const uint32_t v = pixel_at<BPP>(src);
        rgb[0] = (uint8_t)(((v & rm) >> rs) << rl);
        rgb[1] = (uint8_t)(((v & gm) >> gs) << gl);
        rgb[2] = (uint8_t)(((v & bm) >> bs) << bl);
    }
}

void rgb_line(const SDL_PixelFormat *f, const uint8_t *src, uint32_t n, uint8_t *rgb) {
    if (f->palette && f->BytesPerPixel == 1) {
        const SDL_Palette *pal = f->palette;
        for (uint32_t x = 0; x < n; x++, rgb += 3) {
            const SDL_Color c = src[x] < pal->ncolors ? pal->colors[src[x]] : SDL_Color{0, 0, 0, 0};
            rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
        }
        return;
    }
    switch (f->BytesPerPixel) {
    case 1:
        masked_line<1>(f, src, n, rgb);
        break;
    case 2:
        masked_line<2>(f, src, n, rgb);
        break;
    case 3:
        masked_line<3>(f, src, n, rgb);
        break;
    default:
        masked_line<4>(f, src, n, rgb);
        break;
    }
}

// The triples in the guest's pixel size: grey, big-endian 5-6-5, three bytes, or big-endian 0RGB.
template <int PS> void guest_line(const uint8_t *rgb, uint32_t n, uint8_t *d) {
    for (uint32_t x = 0; x < n; x++, rgb += 3, d += PS) {
        const uint8_t r = rgb[0], g = rgb[1], b = rgb[2];
        if (PS == 1) {
            d[0] = (uint8_t)((30 * r + 59 * g + 11 * b) / 100);
        } else if (PS == 2) {
            d[0] = (uint8_t)((r & 0xF8) | g >> 5);
            d[1] = (uint8_t)((g & 0x1C) << 3 | b >> 3);
        } else if (PS == 3) {
            d[0] = r, d[1] = g, d[2] = b;
        } else {
            d[0] = 0, d[1] = r, d[2] = g, d[3] = b;
        }
    }
}

void guest_line(const uint8_t *rgb, uint32_t n, uint32_t ps, uint8_t *d) {
    switch (ps) {
    case 1:
        guest_line<1>(rgb, n, d);
        break;
    case 2:
        guest_line<2>(rgb, n, d);
        break;
    case 3:
        guest_line<3>(rgb, n, d);
        break;
    default:
        guest_line<4>(rgb, n, d);
        break;
    }
}

} // namespace

JpegDriver::~JpegDriver() {
    for (Slot &s : slots)
        free_image(s);
}

void JpegDriver::free_image(Slot &s) {
    if (s.image) SDL_FreeSurface(s.image);
    s.image = nullptr;
}

int32_t JpegDriver::dispatch(uint32_t fncode) {
    switch (fncode) {
    case 0:
        return 0;
    case 1:
        return open_driver(nf_getparameter(0));
    case 2:
        return close_driver(nf_getparameter(0));
    case 4:
        return get_image_info(nf_getparameter(0));
    case 5:
        return get_image_size(nf_getparameter(0));
    case 6:
        return decode_image(nf_getparameter(0), nf_getparameter(1));
    default:
        return EINVFN;
    }
}

uint32_t JpegDriver::slot_of(uint32_t jpgd) {
    uint32_t index;
    Atari2Host_memcpy(&index, jpgd + JPGD_HANDLE, 4);
    return index >= 1 && index < MAX_SLOTS ? index : 0;
}

// The index reaches the record before the slot is taken, so a record the guest cannot write costs no
// slot; an image a closed record loaded into the free slot is dropped here, not handed to the new owner.
int32_t JpegDriver::open_driver(uint32_t jpgd) {
    for (uint32_t i = 1; i < MAX_SLOTS; i++) {
        if (slots[i].used) continue;
        Host2Atari_memcpy(jpgd + JPGD_HANDLE, &i, 4);
        free_image(slots[i]);
        slots[i].used = 1;
        return 0;
    }
    return EINVFN;
}

int32_t JpegDriver::close_driver(uint32_t jpgd) {
    const uint32_t i = slot_of(jpgd);
    if (!i) return EINVFN;
    free_image(slots[i]);
    slots[i].used = 0;
    return 0;
}

int32_t JpegDriver::get_image_info(uint32_t jpgd) {
    const uint32_t i = slot_of(jpgd);
    return i && ensure_image(jpgd, i) ? 0 : EINVFN;
}

int32_t JpegDriver::get_image_size(uint32_t jpgd) {
    const uint32_t i = slot_of(jpgd);
    if (!i || !ensure_image(jpgd, i)) return EINVFN;
    const SDL_Surface *img = slots[i].image;
    const uint32_t ps = get_w(jpgd + JPGD_PIXEL_SIZE);
    put_w(jpgd + JPGD_MFDB_WDWIDTH, padded(img->w) * ps / 2);
    put_l(jpgd + JPGD_OUT_SIZE, padded(img->w) * (uint32_t)img->h * ps);
    return 0;
}

bool JpegDriver::ensure_image(uint32_t jpgd, uint32_t slot) {
    return slots[slot].image || load_image(jpgd, slot);
}

bool JpegDriver::load_image(uint32_t jpgd, uint32_t slot) {
    const uint32_t data = get_l(jpgd + JPGD_IN_POINTER);
    const uint32_t size = get_l(jpgd + JPGD_IN_SIZE);
    // Once the range is tested the loader reads the guest's bytes where they are: no host copy.
    check_guest_read(data, size);
    SDL_Surface *img = nullptr;
    if (size <= INT_MAX) {
        if (SDL_RWops *rw = SDL_RWFromConstMem(MEMBaseDiff + data, (int)size)) img = IMG_Load_RW(rw, 1);
    } else {
        SDL_SetError("image data of %u bytes", size);
    }
    if (!img) {
        ndebug::pdbprintf("nfjpeg: load_image() failed in IMG_Load_RW(): %s", SDL_GetError());
        return false;
    }
    slots[slot].image = img;

    const uint32_t ps = get_w(jpgd + JPGD_PIXEL_SIZE);
    const uint32_t pw = padded(img->w), ph = padded(img->h);
    put_w(jpgd + JPGD_COMPONENTS, 3);
    put_w(jpgd + JPGD_BLOCKS_W, pw / 16);
    put_w(jpgd + JPGD_BLOCKS_H, ph / 16);
    put_l(jpgd + JPGD_MFDB_ADDR, 0);
    put_w(jpgd + JPGD_MFDB_W, (uint32_t)img->w);
    put_w(jpgd + JPGD_MFDB_H, (uint32_t)img->h);
    put_w(jpgd + JPGD_MFDB_WDWIDTH, pw * ps / 2);
    put_w(jpgd + JPGD_MFDB_STAND, 0);
    put_w(jpgd + JPGD_MFDB_PLANES, ps * 8);
    put_l(jpgd + JPGD_OUT_SIZE, pw * (uint32_t)img->h * ps);
    for (uint32_t o = JPGD_MFDB_R1; o <= JPGD_MFDB_R1 + 4; o += 2)
        put_w(jpgd + o, 0);
    return true;
}

int32_t JpegDriver::decode_image(uint32_t jpgd, uint32_t row) {
    const uint32_t i = slot_of(jpgd);
    if (!i || !ensure_image(jpgd, i)) return EINVFN;
    SDL_Surface *img = slots[i].image;

    // The row is an unsigned guest value: a first line at or past the image's end converts nothing.
    const uint64_t first = 16ull * row;
    if (first >= (uint64_t)img->h) return 0;
    const int lines = (int)std::min<uint64_t>(img->h - first, 16);

    const uint32_t per_line = std::min<uint32_t>(get_w(jpgd + JPGD_MFDB_W), (uint32_t)img->w);
    const uint32_t stride = 2u * get_w(jpgd + JPGD_MFDB_WDWIDTH);
    const uint32_t out = get_l(jpgd + JPGD_OUT_POINTER);
    const uint32_t ps = get_w(jpgd + JPGD_PIXEL_SIZE);
    if (ps < 1 || ps > 4) return 0;
    // A loader can hand back pixels of another width (a damaged BMP gives 0 bytes): nothing to convert.
    if (img->format->BytesPerPixel < 1 || img->format->BytesPerPixel > 4) return 0;

    std::vector<uint8_t> rgb(per_line * 3), line(per_line * ps);
    for (int y = 0; y < lines; y++) {
        SDL_LockSurface(img);
        rgb_line(img->format, (const uint8_t *)img->pixels + (size_t)(first + y) * img->pitch, per_line,
                 rgb.data());
        SDL_UnlockSurface(img);
        guest_line(rgb.data(), per_line, ps, line.data());
        Host2Atari_memcpy(out + (uint32_t)y * stride, line.data(), line.size());
    }
    return 0;
}
