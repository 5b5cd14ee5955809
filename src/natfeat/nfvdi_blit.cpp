// The fVDI driver's blits between its surface and bitmaps in guest memory (MFDBs), pixels and monochrome
// expansion into such bitmaps, and the conversion between chunky pixels and interleaved bit-planes. Guest
// addresses are computed in 32 bits and every access goes through the MMU at the guest's logical address.
#include <SDL.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "cpu/memory.h"
#include "host/hostscreen.h"
#include "host/hostsurface.h"
#include "natfeat/nfvdi.h"
#include "natfeat/nfvdi_pixels.h"

namespace {

using namespace nfvdi;

// Plane counts of interleaved bit-plane bitmaps; the conversions keep at most eight planes.
bool isBitplanes(uint32_t planes) {
    return planes >= 1 && planes <= 15;
}

// The 16 pixels of a group of `planes` plane words as one byte each: 1, 2, 4 and 8 planes by the host
// screen's converter, 3, 5, 6 and 7 by their own count, 9 to 15 by their first eight planes.
void groupToChunky(const uint16_t *words, int planes, uint8_t chunky[16]) {
    if (planes == 1 || planes == 2 || planes == 4 || planes == 8) {
        uint8_t bigEndian[16];
        for (int p = 0; p < planes; p++) {
            bigEndian[2 * p] = (uint8_t)(words[p] >> 8);
            bigEndian[2 * p + 1] = (uint8_t)words[p];
        }
        HostScreen::bitplaneToChunky(bigEndian, planes, chunky, 0);
        return;
    }
    const int kept = std::min(planes, 8);
    for (int k = 0; k < 16; k++) {
        unsigned v = 0;
        for (int p = 0; p < kept; p++)
            v |= ((words[p] >> (15 - k)) & 1u) << p;
        chunky[k] = (uint8_t)v;
    }
}

// The group at `address` as chunky pixels; only its own plane words are read.
void readGroup(uint32_t address, int planes, uint8_t chunky[16]) {
    uint16_t words[15];
    for (int p = 0; p < planes; p++)
        words[p] = (uint16_t)mmu_get_word(address + 2 * p);
    groupToChunky(words, planes, chunky);
}

// Chunky pixels back into the group at `address`: the first eight planes, 0 in the plane words past them.
void writeGroup(uint32_t address, int planes, const uint8_t chunky[16]) {
    uint16_t out[8];
    VdiDriver::chunkyToBitplane(chunky, (uint16_t)planes, out);
    for (int p = 0; p < planes; p++)
        mmu_put_word(address + 2 * p, p < 8 ? out[p] : 0);
}

// Packed pixels of 2, 3 or 4 bytes in guest memory, big-endian; three bytes with the first byte lowest, as
// the blits and the expansion take them.
uint32_t getPacked(uint32_t a, int bytes) {
    switch (bytes) {
    case 2:
        return mmu_get_word(a);
    case 3:
        return mmu_get_byte(a) | mmu_get_byte(a + 1) << 8 | mmu_get_byte(a + 2) << 16;
    default:
        return mmu_get_long(a);
    }
}
void putPacked(uint32_t a, int bytes, uint32_t v) {
    switch (bytes) {
    case 2:
        return mmu_put_word(a, (uint16_t)v);
    case 3:
        mmu_put_byte(a, (uint8_t)v);
        mmu_put_byte(a + 1, (uint8_t)(v >> 8));
        return mmu_put_byte(a + 2, (uint8_t)(v >> 16));
    default:
        return mmu_put_long(a, v);
    }
}

int packedBytes(uint32_t planes) {
    return planes == 16 || planes == 24 || planes == 32 ? (int)planes / 8 : 0;
}

// The bytes of a line of a bitmap: line length x planes x 2.
uint32_t planePitch(const VdiDriver::Mfdb &m) {
    return (uint32_t)m.lineLength * m.planes * 2;
}

// Source pixels of a memory-to-surface copy, from the first one on: big-endian words or longs read from the
// guest as the loop goes, or values already read into a row buffer (three-byte pixels, chunky bytes,
// bit-planes).
template <int BYTES> struct GuestPixels {
    uint32_t address;
    GuestPixels(uint32_t address, const uint32_t *) : address(address) {}
    uint32_t next() {
        const uint32_t v = BYTES == 2 ? mmu_get_word(address) : mmu_get_long(address);
        address += BYTES;
        return v;
    }
};
struct RowBuffer {
    const uint32_t *values;
    RowBuffer(uint32_t, const uint32_t *values) : values(values) {}
    uint32_t next() { return *values++; }
};

// n surface pixels from p, each by the logic operation OP with the next source pixel.
template <class P, int OP, class Source>
void blitRow(uint8_t *p, uint32_t address, const uint32_t *buffer, int64_t n) {
    Source source(address, buffer);
    for (int64_t j = 0; j < n; j++, p += P::size)
        P::put(p, VdiDriver::applyBlitLogOperation(OP, P::get(p), source.next()));
}

using RowFn = void (*)(uint8_t *, uint32_t, const uint32_t *, int64_t);

template <class Source, int... OP>
constexpr std::array<std::array<RowFn, 17>, 4> rowLoops(std::integer_sequence<int, OP...>) {
    return {{{blitRow<Pixel1, OP, Source>...},
             {blitRow<Pixel2, OP, Source>...},
             {blitRow<Pixel3, OP, Source>...},
             {blitRow<Pixel4, OP, Source>...}}};
}

// The loop for a source, a surface pixel size and a logic operation, chosen once per call; null for a pixel
// size the surface routines do not write. Operations past 15 leave D (and still read the source).
template <class Source> RowFn rowFor(int size, uint32_t op) {
    static constexpr auto loops = rowLoops<Source>(std::make_integer_sequence<int, 17>());
    return size >= 1 && size <= 4 ? loops[size - 1][std::min(op, 16u)] : nullptr;
}

// The rows of a w x h box into a bitmap of `planes` bits a pixel that fit in guest memory (none without a
// pixel); bit-plane lines count their whole groups, one more for a start inside a group. No bitmap of this
// machine is larger, and rows that lie over each other (a line length of 0) could otherwise keep the CPU
// thread busy for hours.
int64_t rowsInMemory(int64_t w, int64_t h, int planes, bool groups) {
    if (w <= 0 || planes <= 0) return 0;
    const int64_t bits = groups ? (w / 16 + 2) * 16 * planes : w * planes;
    return std::min(h, ((int64_t)RAMSize + FastRAMSize) * 8 / bits);
}

} // namespace

VdiDriver::Mfdb VdiDriver::readMfdb(uint32_t address) {
    Mfdb m;
    m.address = mmu_get_long(address);
    m.lineLength = (uint16_t)mmu_get_word(address + 8);
    m.flags = (uint16_t)mmu_get_word(address + 10);
    m.planes = (uint16_t)mmu_get_word(address + 12);
    return m;
}

void VdiDriver::chunkyToBitplane(const uint8_t chunky[16], uint16_t planes, uint16_t out[8]) {
    for (int p = 0; p < std::min<int>(planes, 8); p++) {
        unsigned word = 0;
        for (int k = 0; k < 16; k++)
            word |= ((chunky[k] >> p) & 1u) << (15 - k);
        out[p] = (uint16_t)word;
    }
}

int32_t VdiDriver::blitArea(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx,
                            int32_t dy, int32_t w, int32_t h, uint32_t logOp) {
    if (src && dst) return blitArea_M2M(vwk, src, sx, sy, dst, dx, dy, w, h, logOp);
    if (src) return blitArea_M2S(vwk, src, sx, sy, 0, dx, dy, w, h, logOp);
    if (dst) return blitArea_S2M(vwk, 0, sx, sy, dst, dx, dy, w, h, logOp);
    return blitArea_S2S(vwk, 0, sx, sy, 0, dx, dy, w, h, logOp);
}

int32_t VdiDriver::blitArea_M2M(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx,
                                int32_t dy, int32_t w, int32_t h, uint32_t logOp) {
    const Mfdb s = readMfdb(src), d = readMfdb(dst);
    const int bytes = packedBytes(d.planes);
    if (!bytes) return 1;
    // The source is read with the destination's pixel size.
    const uint32_t srcPitch = planePitch(s), dstPitch = planePitch(d);
    const int64_t rows = rowsInMemory(w, h, d.planes, false);
    for (int64_t i = 0; i < rows; i++) {
        const uint32_t from = s.address + (uint32_t)(sy + i) * srcPitch,
                       to = d.address + (uint32_t)(dy + i) * dstPitch;
        for (int64_t j = 0; j < w; j++) {
            const uint32_t a = to + (uint32_t)(dx + j) * bytes;
            const uint32_t S = getPacked(from + (uint32_t)(sx + j) * bytes, bytes);
            putPacked(a, bytes, applyBlitLogOperation((int)logOp, getPacked(a, bytes), S));
        }
    }
    return 1;
}

uint32_t VdiDriver::getPixel(uint32_t vwk, uint32_t mfdb, int32_t x, int32_t y) {
    const Mfdb m = readMfdb(mfdb);
    const uint32_t a = m.address + (uint32_t)y * planePitch(m) + (uint32_t)x * (m.planes / 8);
    switch (m.planes) {
    case 8:
        return mmu_get_byte(a);
    case 16:
        return mmu_get_word(a);
    case 24:
        return mmu_get_byte(a) << 16 | mmu_get_byte(a + 1) << 8 | mmu_get_byte(a + 2);
    case 32:
        return mmu_get_long(a);
    default:
        return 0;
    }
}

int32_t VdiDriver::putPixel(uint32_t vwk, uint32_t mfdb, int32_t x, int32_t y, uint32_t colour) {
    const Mfdb m = readMfdb(mfdb);
    const uint32_t a = m.address + (uint32_t)y * planePitch(m) + (uint32_t)x * (m.planes / 8);
    switch (m.planes) {
    case 8:
        mmu_put_byte(a, (uint8_t)colour);
        break;
    case 16:
        mmu_put_word(a, (uint16_t)colour);
        break;
    case 24:
        mmu_put_byte(a, (uint8_t)(colour >> 16));
        mmu_put_byte(a + 1, (uint8_t)(colour >> 8));
        mmu_put_byte(a + 2, (uint8_t)colour);
        break;
    case 32:
        mmu_put_long(a, colour);
        break;
    default:
        break;
    }
    return 1;
}

int32_t VdiDriver::expandArea(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx,
                              int32_t dy, int32_t w, int32_t h, uint32_t mode, uint32_t fg, uint32_t bg) {
    cutPensToSurface(fg, bg);
    const Mfdb s = readMfdb(src), d = readMfdb(dst);
    const int bytes = packedBytes(d.planes);
    if ((!bytes && !isBitplanes(d.planes)) || mode < 1 || mode > 4) return 1;
    const uint32_t srcPitch = ((uint32_t)s.lineLength * 2) & 0xFFFF, dstPitch = planePitch(d);
    const uint32_t groupBytes = (uint32_t)d.planes * 2;
    const int64_t rows = rowsInMemory(w, h, d.planes, !bytes);
    for (int64_t i = 0; i < rows; i++) {
        const uint32_t from = s.address + (uint32_t)(sy + i) * srcPitch,
                       to = d.address + (uint32_t)(dy + i) * dstPitch;
        uint32_t word = 0;
        uint8_t chunky[16];
        int64_t group = 0; // the bit-plane group in hand, by its first column
        bool loaded = false;
        for (int64_t c = sx; c < (int64_t)sx + w; c++) {
            if (c == sx || (c & 15) == 0) word = mmu_get_word(from + (uint32_t)(c >> 4) * 2);
            const bool bit = (word >> (15 - (c & 15))) & 1;
            const int64_t x = dx + c - sx;
            if (bytes) {
                const uint32_t a = to + (uint32_t)x * bytes;
                uint32_t v = mode == 3 ? getPacked(a, bytes) : 0;
                if (expandPixel(mode, bit, v, fg, bg)) putPacked(a, bytes, v);
                continue;
            }
            if (!loaded || (x & 15) == 0) {
                if (loaded) writeGroup(to + (uint32_t)group * groupBytes, d.planes, chunky);
                group = x >> 4;
                readGroup(to + (uint32_t)group * groupBytes, d.planes, chunky);
                loaded = true;
            }
            uint32_t v = chunky[x & 15];
            if (expandPixel(mode, bit, v, fg & 0xFF, bg & 0xFF)) chunky[x & 15] = (uint8_t)v;
        }
        if (loaded) writeGroup(to + (uint32_t)group * groupBytes, d.planes, chunky);
    }
    return 1;
}

int32_t SoftVdiDriver::blitArea_M2S(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst,
                                    int32_t dx, int32_t dy, int32_t w, int32_t h, uint32_t logOp) {
    SDL_Surface *s = surface ? surface->getSdlSurface() : nullptr;
    if (!s) return 1;
    const Mfdb m = readMfdb(src);
    const uint32_t planes = m.planes;
    const uint32_t pitch = (m.flags & 0x1000) ? ((uint32_t)m.lineLength * planes) & 0x7FFFFFFF
                                              : (uint32_t)m.lineLength * planes * 2;
    const bool chunky = planes == 8 && (m.flags & 0x100);
    const int bytes = packedBytes(planes);
    // Only the source pixels that land on the surface are read, row by row, by one loop for the source's
    // size, the surface's pixel size and the logic operation: 16- and 32-bit pixels as it goes, the others
    // first into a row of values.
    int64_t cx = dx, cy = dy, cw = w, ch = h;
    if ((bytes || chunky || isBitplanes(planes)) &&
        clipRect(cx, cy, cw, ch, surface->getWidth(), surface->getHeight())) {
        const int64_t column0 = sx + (cx - dx), row0 = sy + (cy - dy);
        const int size = s->format->BytesPerPixel;
        const RowFn blit = bytes == 2   ? rowFor<GuestPixels<2>>(size, logOp)
                           : bytes == 4 ? rowFor<GuestPixels<4>>(size, logOp)
                                        : rowFor<RowBuffer>(size, logOp);
        std::vector<uint32_t> S(bytes == 2 || bytes == 4 ? 0 : (size_t)cw);
        for (int64_t i = 0; i < ch; i++) {
            const uint32_t row = m.address + (uint32_t)(row0 + i) * pitch;
            if (bytes == 3) {
                for (int64_t j = 0; j < cw; j++)
                    S[j] = getPacked(row + (uint32_t)(column0 + j) * 3, 3);
            } else if (chunky) {
                for (int64_t j = 0; j < cw; j++)
                    S[j] = mmu_get_byte(row + (uint32_t)(column0 + j));
            } else if (!bytes) {
                uint8_t group[16];
                for (int64_t j = 0; j < cw; j++) {
                    const int64_t c = column0 + j;
                    if (j == 0 || (c & 15) == 0)
                        readGroup(row + (uint32_t)(c >> 4) * planes * 2, planes, group);
                    S[j] = group[c & 15];
                }
            }
            if (blit) blit(pixelAt(s, cx, cy + i), row + (uint32_t)column0 * bytes, S.data(), cw);
        }
    }
    surface->setDirtyRect(dx, dy, w, h);
    return 1;
}

int32_t SoftVdiDriver::blitArea_S2S(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst,
                                    int32_t dx, int32_t dy, int32_t w, int32_t h, uint32_t logOp) {
    if (!surface) return 1;
    if (logOp == 3) {
        hsBlitArea(sx, sy, dx, dy, w, h);
        return 1;
    }
    // Pixel by pixel, top to bottom and left to right: a pixel already written can be read again as a source.
    int64_t cx = dx, cy = dy, cw = w, ch = h;
    if (clipRect(cx, cy, cw, ch, surface->getWidth(), surface->getHeight())) {
        const int64_t column0 = sx + (cx - dx), row0 = sy + (cy - dy);
        for (int64_t i = 0; i < ch; i++)
            for (int64_t j = 0; j < cw; j++) {
                const int x = (int)(cx + j), y = (int)(cy + i);
                const uint32_t S = hsGetPixel(column0 + j, row0 + i);
                hsPutPixel(x, y, applyBlitLogOperation((int)logOp, hsGetPixel(x, y), S));
            }
    }
    surface->setDirtyRect(dx, dy, w, h);
    return 1;
}

void SoftVdiDriver::hsBlitArea(int sx, int sy, int dx, int dy, int w, int h) {
    SDL_Surface *s = surface ? surface->getSdlSurface() : nullptr;
    if (!surface) return;
    // Both boxes cut to the surface, each moving the other with it, before SDL's 16-bit rectangles.
    const int width = surface->getWidth(), height = surface->getHeight();
    int64_t x0 = sx, y0 = sy, x1 = dx, y1 = dy, cw = w, ch = h;
    auto cut = [](int64_t &a, int64_t &b, int64_t &size, int limit) {
        if (a < 0) {
            b -= a;
            size += a;
            a = 0;
        }
        size = std::min<int64_t>(size, limit - a);
    };
    cut(x0, x1, cw, width);
    cut(x1, x0, cw, width);
    cut(y0, y1, ch, height);
    cut(y1, y0, ch, height);
    if (s && cw > 0 && ch > 0) {
        SDL_Rect from = {(Sint16)x0, (Sint16)y0, (Uint16)cw, (Uint16)ch};
        SDL_Rect to = {(Sint16)x1, (Sint16)y1, 0, 0};
        if (sdlBlitThroughTemporary) {
            const SDL_PixelFormat *f = s->format;
            SurfacePtr tmp(SDL_CreateRGBSurface(SDL_SWSURFACE, (int)cw, (int)ch, f->BitsPerPixel, f->Rmask,
                                                f->Gmask, f->Bmask, f->Amask));
            if (tmp) {
                if (f->BitsPerPixel <= 8 && f->palette)
                    SDL_SetPalette(tmp.get(), SDL_LOGPAL, f->palette->colors, 0,
                                   std::min(f->palette->ncolors, 256));
                SDL_UpperBlit(s, &from, tmp.get(), nullptr);
                SDL_UpperBlit(tmp.get(), nullptr, s, &to);
            }
        } else {
            SDL_UpperBlit(s, &from, s, &to);
        }
    }
    surface->setDirtyRect(dx, dy, w, h);
}

int32_t SoftVdiDriver::blitArea_S2M(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst,
                                    int32_t dx, int32_t dy, int32_t w, int32_t h, uint32_t logOp) {
    if (!surface || !surface->getSdlSurface()) return 1;
    const Mfdb m = readMfdb(dst);
    const uint32_t pitch = planePitch(m);
    const int bytes = packedBytes(m.planes);
    const int64_t rows = rowsInMemory(w, h, m.planes, !bytes);
    if (bytes) {
        for (int64_t i = 0; i < rows; i++) {
            const uint32_t row = m.address + (uint32_t)(dy + i) * pitch;
            for (int64_t j = 0; j < w; j++) {
                const uint32_t a = row + (uint32_t)(dx + j) * bytes;
                const uint32_t S = hsGetPixel((int64_t)sx + j, (int64_t)sy + i);
                putPacked(a, bytes, applyBlitLogOperation((int)logOp, getPacked(a, bytes), S));
            }
        }
    } else if (isBitplanes(m.planes)) {
        // Whole groups of 16 surface pixels, one byte each, without the logic operation.
        const uint32_t groupBytes = (uint32_t)m.planes * 2;
        for (int64_t i = 0; i < rows; i++) {
            const uint32_t row = m.address + (uint32_t)(dy + i) * pitch;
            const int64_t y = (int64_t)sy + i;
            auto copyGroup = [&](int64_t column, int64_t group) {
                uint8_t chunky[16];
                for (int k = 0; k < 16; k++)
                    chunky[k] = (uint8_t)hsGetPixel(column + k, y);
                writeGroup(row + (uint32_t)group * groupBytes, m.planes, chunky);
            };
            copyGroup((int64_t)sx & ~(int64_t)15, (int64_t)dx >> 4);
            for (int64_t c = ((int64_t)sx + 15) & ~(int64_t)15; c < (int64_t)sx + w; c += 16)
                copyGroup(c, (c + dx - sx) >> 4);
        }
    }
    return 1;
}
