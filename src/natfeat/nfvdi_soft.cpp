// SoftVdiDriver's drawing on the host surface, in the surface's own pixel format: pixels, the pattern box
// fill, spans, the software pointer, monochrome and alpha expansion, lines and the polygon fill.
#include <SDL.h>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "core/ndebug.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "host/hostsurface.h"
#include "natfeat/nfvdi.h"
#include "natfeat/nfvdi_pixels.h"

namespace {

using namespace nfvdi;

// One pixel by writing mode 1 (replace), 2 (transparent), 3 (XOR) or 4 (reverse transparent), with the
// pattern bit that belongs to it.
template <class P, int MODE> inline void plot(uint8_t *p, unsigned bit, uint32_t fg, uint32_t bg) {
    // bg is used in this mode alone; modes 2 to 4 leave part of the pixels as they are.
    if constexpr (MODE == 1)
        P::put(p, bit ? fg : bg);
    else if constexpr (MODE == 2) {
        if (bit) P::put(p, fg);
    } else if constexpr (MODE == 3) {
        // put cuts the complement to the pixel's size, so the high bits that ~ sets in a 1, 2 or 3
        // byte value are dropped. Drawing the same shape twice restores the pixels.
        if (bit) P::put(p, ~P::get(p));
    } else {
        // The clear bits take fg here, while expandPixel gives them bg in its mode 4.
        if (!bit) P::put(p, fg);
    }
}

// The box (x0, y0, w, h), inside the surface; the pattern word of row y is pattern[y mod 16], its bit
// x mod 16 that of column x.
template <class P, int MODE>
void boxLoop(uint8_t *pixels, int pitch, int x0, int y0, int w, int h, const uint16_t *pattern, uint32_t fg,
             uint32_t bg) {
    // The pattern is anchored to the surface's origin, not to the box's corner. A box can
    // therefore be cut or split into spans and its parts still join without a seam.
    for (int y = y0; y < y0 + h; y++) {
        uint8_t *p = pixels + (ptrdiff_t)y * pitch + (ptrdiff_t)x0 * P::size;
        const unsigned word = pattern[y & 15];
        for (int x = x0; x < x0 + w; x++, p += P::size)
            plot<P, MODE>(p, (word >> (x & 15)) & 1, fg, bg);
    }
}

// `count` pixels from p, inside the surface: a major step after each, and a minor step as well whenever the
// error reaches `major` (none when minor is 0); pixel k takes pattern bit k mod 16.
template <class P, int MODE>
void lineLoop(uint8_t *p, int count, ptrdiff_t majorStep, ptrdiff_t minorStep, int major, int minor,
              uint16_t pattern, uint32_t fg, uint32_t bg) {
    // Called with major 5 and minor 3 for five pixels, e runs 3, 6 (cut to 1), 4, 7 (cut to 2):
    // two minor steps over four major ones, which ends exactly on the far corner of a 5 x 3 box.
    int e = 0;
    for (int k = 0;;) {
        plot<P, MODE>(p, (pattern >> (k & 15)) & 1, fg, bg);
        // The test comes before the steps, so p does not move on after the last pixel. count must
        // be at least 1: with 0 the equality would be missed and the loop would write on past the
        // line.
        if (++k == count) break;
        e += minor;
        if (e >= major) {
            e -= major;
            p += minorStep;
        }
        p += majorStep;
    }
}

using BoxFn = void (*)(uint8_t *, int, int, int, int, int, const uint16_t *, uint32_t, uint32_t);
using LineFn = void (*)(uint8_t *, int, ptrdiff_t, ptrdiff_t, int, int, uint16_t, uint32_t, uint32_t);

// One instance of each loop per writing mode, at index mode - 1, so the mode and the pixel size
// are decided once per shape and not for each pixel.
template <class P> struct Loops {
    static constexpr BoxFn box[4] = {boxLoop<P, 1>, boxLoop<P, 2>, boxLoop<P, 3>, boxLoop<P, 4>};
    static constexpr LineFn line[4] = {lineLoop<P, 1>, lineLoop<P, 2>, lineLoop<P, 3>, lineLoop<P, 4>};
};

// The loops for a pixel size and writing mode; null for a mode that draws nothing.
template <class F>
F pick(const F (&l1)[4], const F (&l2)[4], const F (&l3)[4], const F (&l4)[4], int size, uint16_t mode) {
    // The check has to come before the lookups, as mode - 1 is used as an index into tables of
    // four.
    if (mode < 1 || mode > 4) return nullptr;
    switch (size) {
    case 1:
        return l1[mode - 1];
    case 2:
        return l2[mode - 1];
    case 3:
        return l3[mode - 1];
    case 4:
        return l4[mode - 1];
    default:
        return nullptr;
    }
}
BoxFn boxFor(int size, uint16_t mode) {
    return pick(Loops<Pixel1>::box, Loops<Pixel2>::box, Loops<Pixel3>::box, Loops<Pixel4>::box, size, mode);
}
LineFn lineFor(int size, uint16_t mode) {
    return pick(Loops<Pixel1>::line, Loops<Pixel2>::line, Loops<Pixel3>::line, Loops<Pixel4>::line, size,
                mode);
}

// n surface pixels from p by the writing mode of a monochrome expansion, their source bits from column c on
// of the guest bitmap row at `row`: a word read for the first column and for each one that starts a word.
template <class P>
void expandRow(uint8_t *p, uint32_t row, int64_t c, int64_t n, uint32_t mode, uint32_t fg, uint32_t bg) {
    uint32_t word = 0;
    for (const int64_t first = c, end = c + n; c < end; c++, p += P::size) {
        // The leftmost column of a word is its highest bit, the reverse of the box patterns.
        // Column 20, for example, is in the word at row + 2, bit 15 - 4 = 11. The test for the
        // first column is needed because a cut row may start in the middle of a word.
        if (c == first || (c & 15) == 0) word = mmu_get_word(row + (uint32_t)(c >> 4) * 2);
        const bool bit = (word >> (15 - (c & 15))) & 1;
        // Only XOR depends on the old pixel, and only where the bit is set; the other modes
        // overwrite v or leave the pixel alone, so the surface is not read for them.
        uint32_t v = mode == 3 && bit ? P::get(p) : 0;
        if (expandPixel(mode, bit, v, fg, bg)) P::put(p, v);
    }
}

using ExpandFn = void (*)(uint8_t *, uint32_t, int64_t, int64_t, uint32_t, uint32_t, uint32_t);

// Takes the size in bytes per pixel. The mode is not part of the choice, unlike in pick:
// expandPixel decides it for each pixel, and an unknown mode writes nothing.
ExpandFn expandFor(int size) {
    constexpr ExpandFn loops[4] = {expandRow<Pixel1>, expandRow<Pixel2>, expandRow<Pixel3>,
                                   expandRow<Pixel4>};
    return size >= 1 && size <= 4 ? loops[size - 1] : nullptr;
}

// Reads 16 consecutive guest words, 32 bytes in all; word i serves the surface rows whose number
// is i mod 16.
void readPattern(uint32_t address, uint16_t pattern[16]) {
    for (int i = 0; i < 16; i++)
        pattern[i] = (uint16_t)mmu_get_word(address + 2 * i);
}

// Mirrors the word: 0x8000 becomes 0x0001. This turns guest words with the leftmost pixel in the
// high bit into the order of boxLoop, where bit 0 is column 0.
uint16_t reverse16(uint16_t v) {
    uint16_t r = 0;
    for (int i = 0; i < 16; i++)
        r |= ((v >> i) & 1) << (15 - i);
    return r;
}

// s must be from 0 to 15. The mask turns the right shift of 16 for s = 0 into 0, which gives v | v
// = v. For example, 0x8001 rotated by 1 is 0x0003.
uint16_t rotateLeft16(uint16_t v, int s) {
    return (uint16_t)(v << s | v >> ((16 - s) & 15));
}

} // namespace

SoftVdiDriver::SoftVdiDriver() {
    const SDL_version *v = SDL_Linked_Version();
    // The version becomes one decimal number, 1.2.10 giving 1210, so that a plain range test
    // covers 1.2.10 to 1.2.13. It is taken from the library linked at run time, which may differ
    // from the headers used in the build.
    const int version = v->major * 1000 + v->minor * 100 + v->patch;
    sdlBlitThroughTemporary = version >= 1210 && version <= 1213;
}

// Returns the raw value in the surface's pixel format, or 0 without a surface or outside its
// edges; a caller can't tell that 0 from a pixel whose value is 0.
uint32_t SoftVdiDriver::hsGetPixel(int x, int y) {
    SDL_Surface *s = surface ? surface->getSdlSurface() : nullptr;
    if (!s || x < 0 || y < 0 || x >= surface->getWidth() || y >= surface->getHeight()) return 0;
    const uint8_t *p = pixelAt(s, x, y);
    switch (s->format->BytesPerPixel) {
    case 1:
        return Pixel1::get(p);
    case 2:
        return Pixel2::get(p);
    case 3:
        return Pixel3::get(p);
    case 4:
        return Pixel4::get(p);
    default:
        return 0;
    }
}

// Points outside the surface are ignored. The pixel is not marked dirty here; putPixel and
// restoreMouseBackground do that themselves, the latter once for its whole block.
void SoftVdiDriver::hsPutPixel(int x, int y, uint32_t colour) {
    SDL_Surface *s = surface ? surface->getSdlSurface() : nullptr;
    if (!s || x < 0 || y < 0 || x >= surface->getWidth() || y >= surface->getHeight()) return;
    uint8_t *p = pixelAt(s, x, y);
    switch (s->format->BytesPerPixel) {
    case 1:
        return Pixel1::put(p, colour);
    case 2:
        return Pixel2::put(p, colour);
    case 3:
        return Pixel3::put(p, colour);
    case 4:
        return Pixel4::put(p, colour);
    default:
        return;
    }
}

// A non-zero mfdb is left to the base class; only 0 means the host surface.
uint32_t SoftVdiDriver::getPixel(uint32_t vwk, uint32_t mfdb, int32_t x, int32_t y) {
    if (mfdb) return VdiDriver::getPixel(vwk, mfdb, x, y);
    return hsGetPixel(x, y);
}

int32_t SoftVdiDriver::putPixel(uint32_t vwk, uint32_t mfdb, int32_t x, int32_t y, uint32_t colour) {
    // Bit 0 of vwk marks the table form of a call, which is refused here with 0.
    if (vwk & 1) return 0;
    if (mfdb) return VdiDriver::putPixel(vwk, mfdb, x, y, colour);
    if (surface) {
        hsPutPixel(x, y, colour);
        surface->setDirtyRect(x, y, 1, 1);
    }
    return 1;
}

void SoftVdiDriver::hsGfxBoxColorPattern(int x, int y, int w, int h, const uint16_t pattern[16], uint32_t fg,
                                         uint32_t bg, uint16_t mode) {
    SDL_Surface *s = surface ? surface->getSdlSurface() : nullptr;
    if (!s) return;
    // The box is cut in 64-bit copies, while the pattern needs no shift because boxLoop indexes it
    // by surface coordinates. A mode outside 1 to 4 finds no loop and draws nothing, and the uncut
    // box is marked dirty in either case.
    int64_t cx = x, cy = y, cw = w, ch = h;
    if (clipRect(cx, cy, cw, ch, surface->getWidth(), surface->getHeight()))
        if (BoxFn f = boxFor(s->format->BytesPerPixel, mode))
            f((uint8_t *)s->pixels, s->pitch, (int)cx, (int)cy, (int)cw, (int)ch, pattern, fg, bg);
    surface->setDirtyRect(x, y, w, h);
}

int32_t SoftVdiDriver::fillArea(uint32_t vwk, int32_t x, int32_t y, int32_t w, int32_t h,
                                uint32_t patternAddress, uint32_t fg, uint32_t bg, uint32_t mode) {
    if (!surface) return 1;
    cutPensToSurface(fg, bg);
    uint16_t pattern[16];
    // The pattern is read once, before the two forms part, so all spans of a table share it.
    readPattern(patternAddress, pattern);
    if (!(vwk & 1)) {
        hsGfxBoxColorPattern(x, y, w, h, pattern, fg, bg, (uint16_t)mode);
        return 1;
    }
    // Table form: x is the span table's address, y the span count in its high word.
    if (y & 0xFFFF) return -1;
    // The count is taken through an unsigned cast, so values from 32768 up stay positive. For
    // example, y = 0x00030000 means three spans, while a non-zero low word has already been
    // answered with -1.
    const uint32_t count = (uint32_t)y >> 16, table = (uint32_t)x;
    if (!table) return 1;
    for (uint32_t i = 0; i < count; i++) {
        // An entry is three signed words: the row, the first column and the last column, which is
        // included. Columns 10 to 14 therefore give a width of 5.
        const uint32_t e = table + 6 * i;
        const int16_t sy = (int16_t)mmu_get_word(e), x1 = (int16_t)mmu_get_word(e + 2),
                      x2 = (int16_t)mmu_get_word(e + 4);
        hsGfxBoxColorPattern(x1, sy, x2 - x1 + 1, 1, pattern, fg, bg, (uint16_t)mode);
    }
    return 1;
}

void SoftVdiDriver::saveMouseBackground(int x, int y, int w, int h) {
    // An empty block is recorded with zero sizes, so a later restore writes no pixels.
    if (w <= 0 || h <= 0) {
        mouseBackground.x = mouseBackground.y = mouseBackground.width = mouseBackground.height = 0;
        return;
    }
    // Both loops are held to 16, the size of the pointer's box.
    w = std::min(w, 16);
    h = std::min(h, 16);
    for (int i = 0; i < h; i++)
        for (int j = 0; j < w; j++)
            mouseBackground.saved[i][j] = hsGetPixel(x + j, y + i);
    mouseBackground.x = x;
    mouseBackground.y = y;
    mouseBackground.width = w;
    mouseBackground.height = h;
}

// Puts back the pixels of the last save. The record is kept, so a second restore writes the same
// pixels again, over whatever has been drawn there since.
void SoftVdiDriver::restoreMouseBackground() {
    if (!surface) return;
    const int x = mouseBackground.x, y = mouseBackground.y;
    for (int i = 0; i < mouseBackground.height; i++)
        for (int j = 0; j < mouseBackground.width; j++)
            hsPutPixel(x + j, y + i, mouseBackground.saved[i][j]);
    surface->setDirtyRect(x, y, 16, 16);
}

// Draws the pointer with its hot spot at x, y and records what it covers. The caller must have
// checked that there is a surface.
void SoftVdiDriver::drawPointer(int32_t x, int32_t y) {
    const int64_t x0 = (int64_t)x - pointer.hotX, y0 = (int64_t)y - pointer.hotY;
    // The mask also works for a negative position: -3 gives 13.
    const int s = (int)(x0 & 15);
    uint16_t maskPattern[16], dataPattern[16];
    for (int i = 0; i < 16; i++) {
        // The box loops take their pattern by surface position, so the shape is rotated to match.
        // With x0 = 35, s is 3: the shape's column 0 moves from bit 0 to bit 3, the bit that
        // column 35 reads. The rows are shifted in the same way through the index.
        maskPattern[(y0 + i) & 15] = rotateLeft16(pointer.mask[i], s);
        dataPattern[(y0 + i) & 15] = rotateLeft16(pointer.data[i], s);
    }
    // The 16 x 16 box, cut at the surface's edges.
    int64_t bx = x0, by = y0, w = 16, h = 16;
    clipRect(bx, by, w, h, surface->getWidth(), surface->getHeight());
    // The background must be saved before the two boxes are drawn, or a later restore would put
    // the pointer itself back.
    saveMouseBackground((int)bx, (int)by, (int)w, (int)h);
    // The mask goes first and the data over it, so the data colour wins where both have a bit set.
    // Mode 2 leaves the clear bits alone, and the background argument of 0 has no effect.
    hsGfxBoxColorPattern((int)bx, (int)by, (int)w, (int)h, maskPattern, pointer.maskColour, 0, 2);
    hsGfxBoxColorPattern((int)bx, (int)by, (int)w, (int)h, dataPattern, pointer.dataColour, 0, 2);
}

int32_t SoftVdiDriver::drawMouse(uint32_t vwk, int32_t x, int32_t y, uint32_t modeOrMask, uint32_t data,
                                 uint32_t hotX, uint32_t hotY, uint32_t dataColour, uint32_t maskColour) {
    if (bx_options.nfvdi.use_host_mouse_cursor)
        return VdiDriver::drawMouse(vwk, x, y, modeOrMask, data, hotX, hotY, dataColour, maskColour);
    if (!surface) return 1;
    // Values from 8 up are the guest address of a new mask, with the image at `data`. The shape is
    // only stored here; a later call with a small value draws it.
    if (modeOrMask >= 8) {
        for (int i = 0; i < 16; i++)
            pointer.mask[i] = reverse16((uint16_t)mmu_get_word(modeOrMask + 2 * i));
        for (int i = 0; i < 16; i++)
            pointer.data[i] = reverse16((uint16_t)mmu_get_word(data + 2 * i));
        // The mask keeps the hot spot within the 16 x 16 shape.
        pointer.hotX = hotX & 15;
        pointer.hotY = hotY & 15;
        pointer.dataColour = dataColour;
        pointer.maskColour = maskColour;
        return 1;
    }
    switch (modeOrMask) {
    case 0:
    case 4:
        // The old place must be restored before drawPointer, whose save replaces the record. In
        // the other order the old image would stay on the surface and the new one would be wiped
        // out.
        restoreMouseBackground();
        drawPointer(x, y);
        break;
    case 2:
        restoreMouseBackground();
        break;
    case 3:
    case 6:
    case 7:
        // Draws without a restore, so the background recorded so far is replaced and can no longer
        // be put back.
        drawPointer(x, y);
        break;
    default:
        break;
    }
    return 1;
}

int32_t SoftVdiDriver::expandArea(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst,
                                  int32_t dx, int32_t dy, int32_t w, int32_t h, uint32_t mode, uint32_t fg,
                                  uint32_t bg) {
    if (dst) return VdiDriver::expandArea(vwk, src, sx, sy, dst, dx, dy, w, h, mode, fg, bg);
    if (!surface || !surface->getSdlSurface()) return 1;
    cutPensToSurface(fg, bg);
    const Mfdb source = readMfdb(src);
    const uint32_t address = source.address;
    // The result is the row length in bytes. With flag 0x1000 the low 15 bits of lineLength are
    // already bytes; without it they are words, so a lineLength of 40 gives 80.
    const uint32_t pitch =
        (source.flags & 0x1000) ? source.lineLength & 0x7FFF : ((uint32_t)source.lineLength * 2) & 0xFFFF;
    // With this flag the source holds one byte of coverage per pixel instead of one bit.
    if (source.flags & 0x100) {
        if (source.planes != 8) {
            ndebug::dbprintf("fVDI: Only 8bit chunky expand is supported so far.");
            return 0;
        }
        if (surface->getBpp() != 32) {
            ndebug::dbprintf("fVDI: Only 4byte SDL_Surface color depths supported so far.");
            return 0;
        }
        return expandAlpha(address, pitch, sx, sy, dx, dy, w, h, mode, fg, bg);
    }

    // Only the source columns and rows that land on the surface are read.
    SDL_Surface *s = surface->getSdlSurface();
    // The part cut off on the left or at the top is added to the source position as well: with dx
    // = -5 and sx = 0, cx becomes 0 and reading starts at source column 5.
    int64_t cx = dx, cy = dy, cw = w, ch = h;
    if (clipRect(cx, cy, cw, ch, surface->getWidth(), surface->getHeight()))
        if (ExpandFn f = expandFor(s->format->BytesPerPixel))
            for (int64_t i = 0; i < ch; i++)
                f(pixelAt(s, cx, cy + i), address + (uint32_t)(sy + (cy - dy) + i) * pitch, sx + (cx - dx),
                  cw, mode, fg, bg);
    surface->setDirtyRect(dx, dy, w, h);
    return 1;
}

int32_t SoftVdiDriver::expandAlpha(uint32_t address, uint32_t pitch, int32_t sx, int32_t sy, int32_t dx,
                                   int32_t dy, int32_t w, int32_t h, uint32_t mode, uint32_t fg,
                                   uint32_t bg) {
    SDL_Surface *s = surface->getSdlSurface();
    int64_t cx = dx, cy = dy, cw = w, ch = h;
    if (!clipRect(cx, cy, cw, ch, surface->getWidth(), surface->getHeight())) {
        surface->setDirtyRect(dx, dy, w, h);
        return 1;
    }
    const SDL_PixelFormat *f = s->format;
    // The temporary surface has the host surface's colour masks and adds alpha in the top byte. A
    // pen can then be joined to a coverage value by OR, provided the pen's own top byte is clear.
    SurfacePtr tmp(
        SDL_CreateRGBSurface(SDL_SWSURFACE, (int)cw, (int)ch, 32, f->Rmask, f->Gmask, f->Bmask, 0xFF000000));
    if (!tmp) return 0;
    if (mode >= 1 && mode <= 4) {
        // Moves the source start by what was cut from the destination. A column is one byte here,
        // so column0 is added to the row address directly.
        const int64_t column0 = sx + (cx - dx), row0 = sy + (cy - dy);
        for (int i = 0; i < ch; i++) {
            const uint32_t row = address + (uint32_t)(row0 + i) * pitch + (uint32_t)column0;
            uint8_t *out = (uint8_t *)tmp->pixels + (ptrdiff_t)i * tmp->pitch;
            for (int j = 0; j < cw; j++) {
                const uint32_t a = mmu_get_byte(row + j);
                uint32_t v;
                switch (mode) {
                case 4:
                    // Coverage is inverted for the reverse mode: 0 paints the background opaque,
                    // 255 leaves the surface as it is.
                    v = (255 - a) << 24 | bg;
                    break;
                case 3:
                    // Takes the inverse of the pixel now on the surface, so full coverage inverts
                    // it and partial coverage blends towards the inverse. The surface must still
                    // be unchanged at this point; the blit comes after the loops.
                    v = a << 24 | (~hsGetPixel((int)cx + j, (int)cy + i) & 0xFFFFFF);
                    break;
                default:
                    // Modes 1 and 2 share this value; mode 1 differs only in the background laid
                    // under it below.
                    v = a << 24 | fg;
                    break;
                }
                Pixel4::put(out + 4 * j, v);
            }
        }
    }
    if (mode == 1) {
        // Replace: the foreground blended over an opaque background first.
        SurfacePtr opaque(SDL_CreateRGBSurface(SDL_SWSURFACE, (int)cw, (int)ch, f->BitsPerPixel, f->Rmask,
                                               f->Gmask, f->Bmask, 0xFF000000));
        if (!opaque) return 0;
        SDL_FillRect(opaque.get(), nullptr, bg | 0xFF000000);
        SDL_UpperBlit(tmp.get(), nullptr, opaque.get(), nullptr);
        // The assignment frees the coverage surface. The blit into the opaque one leaves its alpha
        // at 255, so the final blit replaces every pixel of the cut box.
        tmp = std::move(opaque);
    }
    // The blit takes only the position from this rectangle; the size is that of the temporary
    // surface, already cut to the host surface.
    SDL_Rect at = {(Sint16)cx, (Sint16)cy, 0, 0};
    SDL_UpperBlit(tmp.get(), nullptr, s, &at);
    surface->setDirtyRect(dx, dy, w, h);
    return 1;
}

void SoftVdiDriver::gfxHLineColor(int16_t xa, int16_t xb, int16_t y, uint16_t pattern, uint32_t fg,
                                  uint32_t bg, uint16_t mode) {
    SDL_Surface *s = surface ? surface->getSdlSurface() : nullptr;
    // The ends may come in either order, and the pattern starts at the left one in both cases.
    // Nothing is cut here, so the whole span must lie inside the surface.
    const int left = std::min(xa, xb), right = std::max(xa, xb);
    if (!s || right - left >= 32768) return;
    // With minor 0 the error stays 0 and the minor step is not taken, so a row is a line whose
    // major step is one pixel.
    if (LineFn f = lineFor(s->format->BytesPerPixel, mode))
        f(pixelAt(s, left, y), right - left + 1, s->format->BytesPerPixel, 0, right - left + 1, 0, pattern,
          fg, bg);
    surface->setDirtyLine(left, y, right, y);
}

void SoftVdiDriver::gfxVLineColor(int16_t x, int16_t ya, int16_t yb, uint16_t pattern, uint32_t fg,
                                  uint32_t bg, uint16_t mode) {
    SDL_Surface *s = surface ? surface->getSdlSurface() : nullptr;
    // As in gfxHLineColor, the pattern starts at the smaller coordinate and the caller must have
    // clipped; here the major step is one surface row.
    const int top = std::min(ya, yb), bottom = std::max(ya, yb);
    if (!s || bottom - top >= 32768) return;
    if (LineFn f = lineFor(s->format->BytesPerPixel, mode))
        f(pixelAt(s, x, top), bottom - top + 1, s->pitch, 0, bottom - top + 1, 0, pattern, fg, bg);
    surface->setDirtyLine(x, top, x, bottom);
}

void SoftVdiDriver::hsDrawLine(int x1, int y1, int x2, int y2, uint16_t pattern, uint32_t fg, uint32_t bg,
                               uint16_t mode, bool last) {
    SDL_Surface *s = surface ? surface->getSdlSurface() : nullptr;
    if (!s) return;
    // Without `last` the pixel at x2, y2 is left out. From (5, 9) up to (5, 4), for example, rows
    // 5 to 9 are drawn. The ends differ in the branches that subtract it, so at least one pixel
    // remains.
    const int skip = last ? 0 : 1;
    if (x1 == x2 && y1 != y2) {
        if (y1 < y2)
            gfxVLineColor(x1, y1, y2 - skip, pattern, fg, bg, mode);
        else
            gfxVLineColor(x1, y2 + skip, y1, pattern, fg, bg, mode);
        return;
    }
    const int size = s->format->BytesPerPixel;
    LineFn f = lineFor(size, mode);
    if (x1 == x2) {
        // A single point counts as a set bit when the pattern has any.
        if (!last) return;
        if (f) f(pixelAt(s, x1, y1), 1, 0, 0, 1, 0, pattern ? 0xFFFF : 0, fg, bg);
        surface->setDirtyRect(x1, y1, 1, 1);
        return;
    }
    if (y1 == y2) {
        if (x1 < x2)
            gfxHLineColor(x1, x2 - skip, y1, pattern, fg, bg, mode);
        else
            gfxHLineColor(x2 + skip, x1, y1, pattern, fg, bg, mode);
        return;
    }
    const int dx = (int16_t)(x2 - x1), dy = (int16_t)(y2 - y1);
    // Both counts include the two end pixels, which is what lineLoop needs to land on the far end:
    // from (0, 0) to (4, 2) they are 5 and 3.
    const int nx = std::abs(dx) + 1, ny = std::abs(dy) + 1;
    const ptrdiff_t xStep = dx < 0 ? -size : size, yStep = dy < 0 ? -(ptrdiff_t)s->pitch : s->pitch;
    // On an exact diagonal x is the major axis and both counts are equal, so the error reaches
    // `major` after each pixel and both steps are taken. In this branch the pattern starts at x1,
    // y1, whichever way the line runs.
    const bool yMajor = nx < ny;
    const int major = std::max(nx, ny), minor = std::min(nx, ny), count = major - skip;
    if (f && count > 0)
        f(pixelAt(s, x1, y1), count, yMajor ? yStep : xStep, yMajor ? xStep : yStep, major, minor, pattern,
          fg, bg);
    surface->setDirtyLine(x1, y1, x2, y2);
}

bool SoftVdiDriver::clipLine(int &x1, int &y1, int &x2, int &y2, const int *clip) {
    // The four values are the corners of the rectangle, with the right column and the bottom row
    // included.
    const int xmin = clip[0], ymin = clip[1], xmax = clip[2], ymax = clip[3];
    // An empty rectangle would send the points from edge to edge for ever.
    if (xmin > xmax || ymin > ymax) return false;
    auto code = [&](int x, int y) {
        // One bit for each side a point lies beyond: 1 left, 2 right, 4 below, 8 above. Two codes
        // with a common bit mean that the line lies wholly beyond that side.
        return (x < xmin ? 1 : x > xmax ? 2 : 0) | (y < ymin ? 8 : y > ymax ? 4 : 0);
    };
    // Each round moves an outside point onto an edge; four per point suffice.
    for (int round = 0; round < 8; round++) {
        int c1 = code(x1, y1), c2 = code(x2, y2);
        if (!(c1 | c2)) return true;
        if (c1 & c2) return false;
        if (!c1) {
            // The rest of the round moves x1, y1 only, so the outside point is put there. The ends
            // are references, and the caller may get them back exchanged.
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(c1, c2);
        }
        // The 1.0 only avoids a division by zero. A vertical line beyond the left or right edge
        // has been rejected already, and the branches for top and bottom do not use the slope when
        // x1 equals x2.
        const float slope = x1 == x2 ? 1.0f : (float)(y2 - y1) / (float)(x2 - x1);
        if (c1 & 1) {
            // For (-4, 0) to (4, 8) with xmin 0 the slope is 1, so y1 becomes 4 and x1 becomes 0.
            // y1 must be computed first, as it needs the old x1.
            y1 += (int)(slope * (float)(xmin - x1));
            x1 = xmin;
        } else if (c1 & 2) {
            y1 += (int)(slope * (float)(xmax - x1));
            x1 = xmax;
        } else if (c1 & 4) {
            if (x1 != x2) x1 += (int)((float)(ymax - y1) / slope);
            y1 = ymax;
        } else {
            if (x1 != x2) x1 += (int)((float)(ymin - y1) / slope);
            y1 = ymin;
        }
    }
    return false;
}

void SoftVdiDriver::clipInForce(uint32_t address, int clip[4]) {
    // Starts from the whole surface. Without one the corners are 0, 0, -1, -1, an empty rectangle
    // that clipLine rejects.
    clip[0] = clip[1] = 0;
    clip[2] = (surface ? surface->getWidth() : 0) - 1;
    clip[3] = (surface ? surface->getHeight() : 0) - 1;
    if (!address) return;
    int guest[4];
    // The guest's rectangle is four longs, of which the low word counts, as a signed number.
    for (int i = 0; i < 4; i++)
        guest[i] = (int16_t)(mmu_get_long(address + 4 * i) & 0xFFFF);
    // The result is the common part of both rectangles: 10, 10, 700, 500 on a 640 x 480 surface
    // gives 10, 10, 639, 479. It may be empty, with a minimum above its maximum.
    clip[0] = std::max(clip[0], guest[0]);
    clip[1] = std::max(clip[1], guest[1]);
    clip[2] = std::min(clip[2], guest[2]);
    clip[3] = std::min(clip[3], guest[3]);
}

void SoftVdiDriver::drawSingleLine(int x1, int y1, int x2, int y2, uint16_t pattern, uint32_t fg, uint32_t bg,
                                   uint16_t mode, bool last, const int *clip) {
    // clipLine changes this method's own copies, so the callers can go on from their unclipped
    // points.
    if (clipLine(x1, y1, x2, y2, clip)) hsDrawLine(x1, y1, x2, y2, pattern, fg, bg, mode, last);
}

void SoftVdiDriver::drawTableLine(uint32_t table, int count, uint16_t pattern, uint32_t fg, uint32_t bg,
                                  uint16_t mode, const int *clip) {
    int px = (int16_t)mmu_get_word(table), py = (int16_t)mmu_get_word(table + 2);
    for (int k = 1; k < count; k++) {
        const int qx = (int16_t)mmu_get_word(table + 4 * k), qy = (int16_t)mmu_get_word(table + 4 * k + 2);
        // Only the final segment draws its second end. A corner belongs to the segment that starts
        // there, since drawing it twice would undo it in XOR mode. The pattern starts afresh with
        // each segment.
        drawSingleLine(px, py, qx, qy, pattern, fg, bg, mode, k == count - 1, clip);
        px = qx;
        py = qy;
    }
}

namespace {

// The move points of a move table, from its end toward its start: a last entry of -4, then a last one
// of -2, are left out; entry e names point (e + 4) / 2. entry(i) reads entry i.
template <class Entry> class MovePoints {
  public:
    MovePoints(int count, Entry entry) : entry(entry), index(count - 1) {
        if (index >= 0 && entry(index) == -4) index--;
        if (index >= 0 && entry(index) == -2) index--;
    }
    // Whether point k is the next move point; if so the one before it in the table becomes next.
    bool take(int k) {
        // Only one entry is compared, so points must be asked for in rising order and the table
        // must fall from its start to its end. Entry 0 names point 2 and entry 4 point 4; a table
        // of 4, 0 therefore gives point 2 first. An entry that is not met blocks those before it.
        if (index < 0 || k != (entry(index) + 4) / 2) return false;
        index--;
        return true;
    }

  private:
    Entry entry;
    int index;
};

} // namespace

void SoftVdiDriver::drawMoveLine(uint32_t table, int count, uint32_t moves, int moveCount, uint16_t pattern,
                                 uint32_t fg, uint32_t bg, uint16_t mode, const int *clip) {
    MovePoints movePoints(moveCount, [moves](int i) { return (int)(int16_t)mmu_get_word(moves + 2 * i); });
    int px = (int16_t)mmu_get_word(table), py = (int16_t)mmu_get_word(table + 2);
    for (int k = 1; k < count; k++) {
        const int qx = (int16_t)mmu_get_word(table + 4 * k), qy = (int16_t)mmu_get_word(table + 4 * k + 2);
        // A move point ends no segment: the line is skipped, but px and py still advance, so the
        // next segment starts at the move point.
        if (!movePoints.take(k)) drawSingleLine(px, py, qx, qy, pattern, fg, bg, mode, false, clip);
        px = qx;
        py = qy;
    }
}

int32_t SoftVdiDriver::drawLine(uint32_t vwk, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                uint32_t pattern, uint32_t fg, uint32_t bg, uint32_t mode,
                                uint32_t clipAddress) {
    if (!surface) return 1;
    cutPensToSurface(fg, bg);
    const uint16_t linePattern = (uint16_t)pattern, lineMode = (uint16_t)mode;
    int clip[4];
    clipInForce(clipAddress, clip);
    if (!(vwk & 1)) {
        drawSingleLine((int16_t)x1, (int16_t)y1, (int16_t)x2, (int16_t)y2, linePattern, fg, bg, lineMode,
                       true, clip);
        return 1;
    }
    // Table form: x1 is the point table's address, y1 the point count << 16 | the kind.
    const uint32_t kind = (uint32_t)y1 & 0xFFFF, table = (uint32_t)x1;
    if (kind > 1) return -1;
    const int count = (int)((uint32_t)y1 >> 16), moveCount = (int)((uint32_t)x2 & 0xFFFF);
    const int ax = (int16_t)mmu_get_word(table), ay = (int16_t)mmu_get_word(table + 2);
    const int bx = (int16_t)mmu_get_word(table + 4), by = (int16_t)mmu_get_word(table + 6);
    // Kind 1 without moves is drawn like kind 0. A count of 1 in the branch below still takes two
    // points from the table.
    if (kind == 1 && moveCount != 0)
        drawMoveLine(table, count, (uint32_t)y2, moveCount, linePattern, fg, bg, lineMode, clip);
    else if (count == 1)
        drawSingleLine(ax, ay, bx, by, linePattern, fg, bg, lineMode, true, clip);
    else if (count >= 2)
        drawTableLine(table, count, linePattern, fg, bg, lineMode, clip);
    return 1;
}

int32_t SoftVdiDriver::fillPoly(uint32_t vwk, uint32_t pointsAddress, int32_t n, uint32_t movesAddress,
                                int32_t m, uint32_t patternAddress, uint32_t fg, uint32_t bg, uint32_t mode,
                                uint32_t clipAddress) {
    if (vwk & 1) return -1;
    if (n < 0 || m < 0) return 1;
    // The three buffers belong to the driver. The points and moves are copied into them once,
    // since each scan line goes through them again.
    if (!AllocPoints(n) || !AllocIndices(m) || !AllocCrossings(200)) return -1;
    uint16_t pattern[16];
    readPattern(patternAddress, pattern);
    int clip[4];
    clipInForce(clipAddress, clip);
    for (int32_t i = 0; i < n; i++) {
        points[2 * i] = (int16_t)mmu_get_word(pointsAddress + 4 * (uint32_t)i);
        points[2 * i + 1] = (int16_t)mmu_get_word(pointsAddress + 4 * (uint32_t)i + 2);
    }
    for (int32_t i = 0; i < m; i++)
        moveIndices[i] = (int16_t)mmu_get_word(movesAddress + 2 * (uint32_t)i);
    if (n == 0 || !surface) return 1;

    const int16_t *moves = moveIndices;
    auto moveEntry = [moves](int i) { return (int)moves[i]; };
    // Without moves the outline is closed, and a last point repeating the first adds nothing.
    if (m == 0 && points[2 * (n - 1)] == points[0] && points[2 * (n - 1) + 1] == points[1]) n--;
    if (n == 0) return 1;
    int ymin = points[1], ymax = points[1];
    for (int32_t i = 1; i < n; i++) {
        ymin = std::min<int>(ymin, points[2 * i + 1]);
        ymax = std::max<int>(ymax, points[2 * i + 1]);
    }
    // Only rows inside the clipping rectangle are scanned; the columns are cut later, for each
    // span.
    ymin = std::max(ymin, clip[1]);
    ymax = std::min(ymax, clip[3]);
    const uint16_t fillMode = (uint16_t)mode;
    for (int y = ymin; y <= ymax; y++) {
        int32_t found = 0;
        // Returns false when the crossings cannot grow: the scan line's other edges are left out.
        auto edge = [&](int32_t a, int32_t b) {
            if (!AllocCrossings(found + 1)) return false;
            int xa = points[2 * a], ya = points[2 * a + 1], xb = points[2 * b], yb = points[2 * b + 1];
            // An edge covers its upper row but not its lower one. Of two edges that meet at row
            // 10, one ending and one starting there, only the second counts, so the corner gives a
            // single crossing. Horizontal edges add none.
            if (ya == yb || y < std::min(ya, yb) || y >= std::max(ya, yb)) return true;
            if (ya > yb) {
                std::swap(xa, xb);
                std::swap(ya, yb);
            }
            // The product is formed in 64 bits so that it can't overflow. For an edge from (0, 0)
            // to (10, 4), row 1 gives 1 * 10 / 4 = 2.
            crossings[found++] = (int16_t)(xa + (int64_t)(y - ya) * (xb - xa) / (yb - ya));
            return true;
        };
        if (m == 0) {
            // Point 0 is paired with the last point, which closes the outline.
            for (int32_t k = 0; k < n; k++)
                if (!edge(k == 0 ? n - 1 : k - 1, k)) break;
        } else {
            // take uses the table up, so each scan line needs a fresh walk. With moves no closing
            // edge is added; an outline is closed only if its points return to its start.
            MovePoints movePoints(m, moveEntry);
            for (int32_t k = 1; k < n; k++)
                if (!movePoints.take(k) && !edge(k - 1, k)) break;
        }
        // The spans below are formed from neighbouring crossings, so they must run from left to
        // right.
        std::sort(crossings, crossings + found);
        // Even-odd filling: crossings 2, 5, 9, 12 fill columns 2 to 5 and 9 to 12 and leave the
        // gap between them. A crossing without a partner is ignored.
        for (int32_t i = 0; i + 1 < found; i += 2) {
            const int left = std::max<int>(crossings[i], clip[0]),
                      right = std::min<int>(crossings[i + 1], clip[2]);
            if (left <= right) hsGfxBoxColorPattern(left, y, right - left + 1, 1, pattern, fg, bg, fillMode);
        }
    }
    return 1;
}
