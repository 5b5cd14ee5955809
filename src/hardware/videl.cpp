/*
 * Turns the guest's video registers and video memory into a host picture, working when a surface
 * is asked for rather than when a register is written. A write updates the pixel multipliers,
 * flags the palette or marks the surface dirty where needed. VIDEL::getSurface then decodes the
 * mode, fits the surface to it and converts the 16x16 cells whose checksum changed or whose dirty
 * flag is set. VidelZoom::getSurface calls that first, works out a target size and scales the
 * flagged cells into a second surface. The dirty flags link the two stages, so they must survive
 * until the scaler has read them.
 */
#include "hardware/videl.h"

#include <SDL_video.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/parameters.h"
#include "cpu/memory.h"
#include "host/host.h"
#include "host/hostscreen.h"

namespace {
// Marks a cell's checksum when the cell lies past the guest block and is not read.
constexpr uint32_t OUTSIDE_BLOCK = 0xFFFFFFFF; // an Adler-32 never has 0xFFFF in its low half
} // namespace

VIDEL::VIDEL(uint32_t base, uint32_t size) : BASE_IO(base, size) {
    VIDEL::reset();
}

// Surface and checksums are kept; the multipliers stay at 1 until the guest next writes the VCO
// register.
void VIDEL::reset() {
    xMultiplier = yMultiplier = 1;
    xAspect = 1;
    paletteChanged = false;
}

VIDEL::~VIDEL() {
    if (host && host->video) host->video->destroySurface(surface);
    surface = nullptr;
}

bool VIDEL::isMyHWRegister(uint32_t address) {
    // The unsigned subtraction wraps for addresses below the palette, so one comparison checks
    // both ends of the range.
    return address - PALETTE_BASE < PALETTE_SIZE || BASE_IO::isMyHWRegister(address);
}

uint16_t VIDEL::reg(uint32_t address) {
    return do_get_mem_word(MEMBaseDiff + address);
}

uint8_t VIDEL::regB(uint32_t address) {
    return MEMBaseDiff[address];
}

void VIDEL::handleWrite(uint32_t address, uint8_t value) {
    // The byte goes to BASE_IO first because the decoding below reads the registers back through
    // reg().
    BASE_IO::handleWrite(address, value);
    if (address - PALETTE_BASE < PALETTE_SIZE || address - ST_PALETTE < 0x20) {
        paletteChanged = true;
        return;
    }
    // Writes arrive as bytes, so bit 0 is dropped to let either half of a word register match:
    // 0xFF82C3 counts as 0xFF82C2.
    const uint32_t a = address & ~1u;
    if (a == HSCROLL || a == LINE_OFFSET || a == LINE_WIDTH) {
        // The checksums cover memory bytes, not the scroll shift or the layout, so a change here
        // has to dirty the whole surface explicitly.
        forceRefresh();
    } else if (a == FALCON_SHIFT) {
        // A Falcon shift mode of 0 sets the ST shift mode to 0 as well.
        if (reg(FALCON_SHIFT) == 0) BASE_IO::handleWrite(ST_SHIFT, 0);
    }
    if (a == VCO) updateAspect();
}

// Derives whole-number pixel multipliers from the video control word. With both bit fields 0 the
// factors are x 4 and y 2, which become 2 and 2 for monitor setting 1 and 4 and 1 for the others.
void VIDEL::updateAspect() {
    const uint16_t v = reg(VCO);
    // Bits 2-3 = 3 keep the factor they chose last, so a repeated write gives the same multipliers.
    static constexpr int X_BY_BITS[4] = {4, 2, 1, 0};
    static constexpr int Y_BY_BITS[4] = {2, 4, 1, 2};
    if (const int x = X_BY_BITS[(v >> 2) & 3]) xAspect = x;
    xMultiplier = xAspect;
    yMultiplier = Y_BY_BITS[v & 3];
    if (bx_options.video.videl_monitor == 1) {
        xMultiplier >>= 1;
        // Halving 1 would give 0, so the other axis is doubled instead, which keeps the same
        // ratio: 1 by 1 becomes 1 by 2 here.
        if (xMultiplier == 0) {
            xMultiplier = 1;
            yMultiplier *= 2;
        }
    } else {
        yMultiplier >>= 1;
        if (yMultiplier == 0) {
            yMultiplier = 1;
            xMultiplier *= 2;
        }
    }
}

// The Falcon bits are tested in order of priority, 0x400 before 0x100 before 0x010; the ST shift
// mode counts only when none of them is set.
int VIDEL::getBpp() {
    const uint16_t f = reg(FALCON_SHIFT);
    if (f & 0x400) return 1;
    if (f & 0x100) return 16;
    if (f & 0x010) return 8;
    switch (regB(ST_SHIFT)) {
    case 0:
        return 4;
    case 1:
        return 2;
    default:
        return 1;
    }
}

int VIDEL::getWidth() {
    // LINE_WIDTH counts 16-bit words: 80 words at 4 bits per pixel make 80 * 16 / 4 = 320 pixels.
    return reg(LINE_WIDTH) * 16 / getBpp();
}

// VDE minus VDB is halved unless bit 1 of VCO is set, and halved again if bit 0 is. A difference
// of 400 gives 200 lines for VCO bits 0, 100 for 1, 400 for 2 and 200 for 3. The result is
// negative when VDE lies below VDB; getSurface raises it to its minimum.
int VIDEL::getHeight() {
    const uint16_t vco = reg(VCO);
    int h = (int)reg(VDE) - (int)reg(VDB);
    if (!(vco & 2)) h >>= 1;
    if (vco & 1) h >>= 1;
    return h;
}

uint32_t VIDEL::getVramAddress() {
    return (uint32_t)regB(VIDEO_BASE_HI) << 16 | (uint32_t)regB(VIDEO_BASE_MID) << 8 | regB(VIDEO_BASE_LO);
}

void VIDEL::forceRefresh() {
    if (surface) surface->setDirtyRect(0, 0, surface->getWidth(), surface->getHeight());
}

HostSurface *VIDEL::getSurface() {
    const int bpp = getBpp();
    // A mode the guest has only half set up can decode to zero or negative sizes, so both sides
    // are at least 64.
    const int width = std::max(getWidth(), 64), height = std::max(getHeight(), 64);
    const int depth = bpp > 8 ? 16 : 8;
    HostScreen *screen = host ? host->video : nullptr;
    if (!screen) return surface;

    // A surface left without pixels by a size SDL refused is made anew: resizing it would give 8 bits.
    if (surface && (lastDepth != depth || !surface->getSdlSurface())) {
        screen->destroySurface(surface);
        surface = nullptr;
        // An empty vector asks for a new one below, sized to the new cell grid.
        checksums.clear();
    } else if (surface && (width != lastWidth || height != lastHeight)) {
        surface->resize(width, height, false);
        checksums.clear();
    }
    if (!surface) {
        surface = screen->createSurface(width, height, depth);
        paletteChanged = true; // a new 8-bit surface starts with SDL's colours, not the guest's
    }
    // The extra element keeps the vector from being empty even for a grid without cells, since
    // empty means not yet made.
    if (surface && checksums.empty())
        checksums.assign((size_t)surface->getDirtyWidth() * surface->getDirtyHeight() + 1, 0);
    if (lastDepth == 16 && bpp <= 8) paletteChanged = true;
    lastWidth = width;
    lastHeight = height;
    lastDepth = depth;
    // refreshScreen is not virtual, so this runs VIDEL's conversion even on a VidelZoom, whose own
    // version scales afterwards.
    refreshScreen();
    if (surface && bx_options.opengl.enabled && bx_options.autozoom.enabled)
        surface->setParam(HostSurface::PARAM_ZOOMABLE, 1);
    return surface;
}

bool VIDEL::useStPalette() {
    const uint16_t hht = reg(HHT);
    // This tests the whole word at ST_SHIFT, while getBpp looks only at its first byte.
    return reg(ST_SHIFT) != 0 || hht == 16 || hht == 23 || hht == 62;
}

// Needs a surface; refreshScreen checks for one before calling.
void VIDEL::refreshPalette() {
    SDL_Color colours[256];
    int count;
    if (useStPalette()) {
        count = 16;
        for (int i = 0; i < 16; i++) {
            const uint16_t w = reg(ST_PALETTE + 2 * i);
            // Three bits per colour are spread over 0 to 238: 0x0700 gives red 7 * 34 = 238 and no
            // green or blue.
            colours[i] = {(Uint8)(((w >> 8) & 7) * 34), (Uint8)(((w >> 4) & 7) * 34), (Uint8)((w & 7) * 34),
                          0};
        }
    } else {
        count = 256;
        for (int i = 0; i < 256; i++) {
            const uint8_t *e = MEMBaseDiff + PALETTE_BASE + 4 * i;
            // Six bits count per colour, and the top two are repeated at the bottom so that full
            // intensity reaches 255: 0xFC becomes 0xFF and 0x80 becomes 0x82. Red, green and blue
            // are bytes 0, 1 and 3 of an entry.
            auto c = [](uint8_t b) { return (Uint8)((b & 0xFC) | (b >> 6)); };
            colours[i] = {c(e[0]), c(e[1]), c(e[3]), 0};
        }
    }
    surface->setPalette(colours, 0, count);
}

namespace {

// The published reduction modulo 65521: fold the high half times 15 into the low half, then subtract.
uint32_t adler_reduce(uint32_t s) {
    // 65536 leaves 15 modulo 65521, hence the factor. The first fold leaves at most 1,048,560 and
    // the second at most 65,760, which is below twice 65521, so a single subtraction is enough.
    s = (s & 0xFFFF) + (s >> 16) * 15;
    s = (s & 0xFFFF) + (s >> 16) * 15;
    return s >= 65521 ? s - 65521 : s;
}

// Adler-32 over rows of n bytes. A row is taken at once: s2 gains n times s1 plus each byte weighted by
// the number of sums it enters, which gives the same 32-bit sums as byte after byte without the chain
// from one byte to the next. N > 0 fixes the row length at compile time for the VIDEL's cell widths.
template <int N> uint32_t adler_rows(const uint8_t *block, int bytesPerRow, int rows, int pitch) {
    const uint32_t n = N > 0 ? (uint32_t)N : (uint32_t)bytesPerRow;
    uint32_t s1 = 1, s2 = 0;
    for (int r = 0; r < rows; r++, block += pitch) {
        uint32_t sum = 0, weighted = 0;
        for (uint32_t i = 0; i < n; i++) {
            sum += block[i];
            weighted += (n - i) * block[i];
        }
        // s2 must be updated before s1, as it needs s1 from before the row. For the bytes 1 and 2,
        // s2 is 2 * 1 + (2 * 1 + 1 * 2) = 6 and s1 then becomes 4, as byte-by-byte summing gives.
        s2 += n * s1 + weighted;
        s1 += sum;
    }
    // Reducing once at the end suffices for cells, which have at most 16 rows of 32 bytes, 512 in
    // all.
    return adler_reduce(s2) << 16 | adler_reduce(s1);
}

} // namespace

uint32_t VIDEL::calc_adler(const uint8_t *block, int bytesPerRow, int rows, int pitch) {
    if (rows <= 0 || bytesPerRow <= 0) return 1;
    // The fixed widths are those refreshScreen asks for: 2 bytes per plane for 1, 2, 4 or 8
    // planes, and 32 for 16 true-colour pixels.
    switch (bytesPerRow) {
    case 2:
        return adler_rows<2>(block, 2, rows, pitch);
    case 4:
        return adler_rows<4>(block, 4, rows, pitch);
    case 8:
        return adler_rows<8>(block, 8, rows, pitch);
    case 16:
        return adler_rows<16>(block, 16, rows, pitch);
    case 32:
        return adler_rows<32>(block, 32, rows, pitch);
    default:
        return adler_rows<0>(block, bytesPerRow, rows, pitch);
    }
}

void VIDEL::refreshScreen() {
    if (!surface || checksums.empty()) return;
    SDL_Surface *sdl = surface->getSdlSurface();
    if (!sdl || !surface->getDirtyRects()) return;
    const int bpp = getBpp();
    // The pixel offsets and copies below rely on this pixel size, so a surface of the other depth
    // is left alone.
    if (sdl->format->BytesPerPixel != (bpp == 16 ? 2 : 1)) return;
    if (paletteChanged) {
        refreshPalette();
        paletteChanged = false;
        surface->setDirtyRect(0, 0, surface->getWidth(), surface->getHeight());
    }

    const int fineScroll = reg(HSCROLL) & 15;
    // Bytes from one line to the next, from register values in words. At 4 planes with a width of
    // 80 words and no offset it is 160; a fine scroll adds one word per plane, making 168.
    const int64_t stride =
        2 * ((int64_t)reg(LINE_OFFSET) + (reg(LINE_WIDTH) & 0x3FF) + (fineScroll ? bpp : 0));
    const uint64_t vram = getVramAddress();
    const uint64_t blockEnd = (uint64_t)FastRAMBase + FastRAMSize; // one past the last guest byte
    const bool trueColour = bpp == 16;
    const int cellBytes = trueColour ? 32 : 2 * bpp;
    // A fine scroll also reads the next 16 pixels' plane words.
    const int readBytes = cellBytes + (!trueColour && fineScroll ? cellBytes : 0);
    const int w = surface->getWidth(), h = surface->getHeight();
    const int cols = surface->getDirtyWidth(), rows = surface->getDirtyHeight();
    uint8_t *cells = surface->getDirtyRects();
    uint8_t *pixels = (uint8_t *)sdl->pixels;
    const int pitch = sdl->pitch;

    for (int r = 0; r < rows; r++) {
        // The bottom row of cells may be partial: at 200 lines, row 12 has 200 - 192 = 8 lines.
        const int n = std::min(h - 16 * r, 16);
        const uint64_t rowStart = vram + (uint64_t)(stride * 16 * r);
        for (int c = 0; c < cols; c++) {
            const uint64_t first = rowStart + (uint64_t)cellBytes * c;
            // One past the last byte the cell reads, computed in 64 bits so that large strides
            // cannot wrap round and seem to lie inside the block.
            const uint64_t last = first + (uint64_t)stride * (n - 1) + readBytes;
            const bool inside = last <= blockEnd;
            const uint8_t *src = inside ? MEMBaseDiff + first : nullptr;
            // A cell that stays outside keeps the same marker, so it is not flagged as changed
            // again on later frames.
            const uint32_t sum = inside ? calc_adler(src, cellBytes, n, (int)stride) : OUTSIDE_BLOCK;
            uint8_t &dirty = cells[r * cols + c];
            uint32_t &stored = checksums[(size_t)r * cols + c];
            if (sum != stored) {
                stored = sum;
                dirty = 1;
            }
            // A flag set earlier, by forceRefresh or a palette change, also gets the cell
            // converted although its checksum is the same.
            if (!dirty) continue;

            // The last cell of a line writes only the pixels inside the picture.
            const int cw = std::min(w - 16 * c, 16);
            uint8_t *dst = pixels + (size_t)16 * r * pitch + (size_t)16 * c * (trueColour ? 2 : 1);
            // src is null for a cell outside the block and must not be advanced.
            for (int y = 0; y < n; y++, dst += pitch, src = inside ? src + stride : src) {
                if (!inside) {
                    memset(dst, 0, (size_t)cw * (trueColour ? 2 : 1));
                } else if (trueColour) {
                    uint16_t line[16];
                    for (int i = 0; i < 16; i++)
                        line[i] = do_get_mem_word(src + 2 * i);
                    // A whole cell's line in one fixed-size copy; the last cell only inside the picture.
                    if (cw == 16)
                        memcpy(dst, line, sizeof(line));
                    else
                        memcpy(dst, line, (size_t)cw * 2);
                } else if (cw == 16) {
                    HostScreen::bitplaneToChunky(src, bpp, dst, fineScroll);
                } else {
                    // The conversion goes through a 16-pixel buffer so that nothing is written to
                    // the right of the picture.
                    uint8_t line[16];
                    HostScreen::bitplaneToChunky(src, bpp, line, fineScroll);
                    memcpy(dst, line, (size_t)cw);
                }
            }
        }
    }
}

VidelZoom::VidelZoom(uint32_t base, uint32_t size) : VIDEL(base, size) {
    VIDEL::reset();
}

VidelZoom::~VidelZoom() {
    if (host && host->video) host->video->destroySurface(zoomSurface);
    zoomSurface = nullptr;
}

void VidelZoom::forceRefresh() {
    VIDEL::forceRefresh();
    if (zoomSurface) zoomSurface->setDirtyRect(0, 0, zoomSurface->getWidth(), zoomSurface->getHeight());
}

HostSurface *VidelZoom::getSurface() {
    HostSurface *source = VIDEL::getSurface();
    if (!source) return nullptr;
    HostScreen *screen = host ? host->video : nullptr;
    const int w = source->getWidth(), h = source->getHeight(), bpp = source->getBpp();
    if (!screen || !source->getSdlSurface() || w <= 0 || h <= 0) return source;
    const int W = screen->getWidth(), H = screen->getHeight();
    const int xm = xMultiplier, ym = yMultiplier;
    const bx_autozoom_options_t &az = bx_options.autozoom;

    // Without room for the unscaled picture, the target stays the whole window, whatever the
    // proportions.
    int tw = W, th = H;
    bool scaling = az.enabled;
    if (W >= w && H >= h) {
        if (az.enabled) {
            // The factors apply on top of the multipliers. A 320x200 picture with multipliers 2
            // and 2 in a 1024x768 window gives 1.6 and 1.92; the smaller one makes 1024x640, and
            // whole factors make 640x400.
            float cx = (float)W / (float)(xm * w), cy = (float)H / (float)(ym * h);
            float c = std::min(cx, cy);
            if (az.integer_coefs) {
                // A window less than one whole multiple high or wide: shrink to fit rather than to nothing.
                const float whole = std::min(std::trunc(cx), std::trunc(cy));
                if (whole >= 1) c = whole;
            }
            tw = (int)((float)(xm * w) * c);
            th = (int)((float)(ym * h) * c);
        } else if (xm > 1 || ym > 1) {
            tw = xm * w;
            th = ym * h;
            scaling = true;
        }
    }
    // Recorded before the return below, so the target getters are up to date even when the source
    // surface itself is handed out.
    targetWidth = tw;
    targetHeight = th;
    if (bx_options.opengl.enabled || !scaling || (tw == w && th == h) || tw <= 0 || th <= 0) return source;

    bool tablesChanged =
        xTable.empty() || yTable.empty() || w != prevWidth || h != prevHeight || bpp != prevBpp;
    prevWidth = w;
    prevHeight = h;
    prevBpp = bpp;
    if (zoomSurface && zoomBpp == bpp && zoomSurface->getSdlSurface()) {
        if (zoomSurface->getWidth() != tw || zoomSurface->getHeight() != th) {
            zoomSurface->resize(tw, th, false);
            tablesChanged = true;
        }
    } else if (zoomSurface) {
        screen->destroySurface(zoomSurface);
        zoomSurface = nullptr;
    }
    if (!zoomSurface) {
        zoomSurface = screen->createSurface(tw, th, bpp);
        tablesChanged = true;
    }
    // The requested size is remembered because the surface may not have reached it; refreshScreen
    // compares the two before writing.
    zoomWidth = tw;
    zoomHeight = th;
    zoomBpp = bpp;
    if (tablesChanged || (int)xTable.size() != tw || (int)yTable.size() != th) {
        // Each entry rounds down, so it stays below the source size: from 320 to 640 columns,
        // target column 5 takes source column 2. The product is formed in 64 bits to avoid
        // overflow.
        xTable.resize(tw);
        yTable.resize(th);
        for (int i = 0; i < tw; i++)
            xTable[i] = (int)((int64_t)i * w / tw);
        for (int j = 0; j < th; j++)
            yTable[j] = (int)((int64_t)j * h / th);
        // Every target pixel is computed anew from the new tables.
        VIDEL::forceRefresh();
    }
    refreshScreen();
    return zoomSurface;
}

void VidelZoom::refreshScreen() {
    HostSurface *source = surface;
    if (!source || !source->getSdlSurface() || !zoomSurface || !zoomSurface->getSdlSurface()) return;
    // A zoom surface SDL could not make at the target size is left as it is.
    if (zoomSurface->getWidth() != zoomWidth || zoomSurface->getHeight() != zoomHeight) return;
    SDL_Surface *src = source->getSdlSurface(), *dst = zoomSurface->getSdlSurface();
    if (src->format->BytesPerPixel != dst->format->BytesPerPixel) return;
    SDL_Color colours[256];
    // Scaling copies colour indexes, not colours, so an 8-bit target needs the source's palette
    // too.
    if (dst->format->BitsPerPixel == 8 && HostSurface::getPalette(src, colours))
        zoomSurface->setPalette(colours, 0, 256);
    const int w = source->getWidth(), h = source->getHeight();
    const int tw = zoomWidth, th = zoomHeight;
    const int bytes = src->format->BytesPerPixel;
    const int cols = source->getDirtyWidth(), rows = source->getDirtyHeight();
    const uint8_t *cells = source->getDirtyRects();
    if (!cells) return;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            if (!cells[r * cols + c]) continue;
            const int y0 = 16 * r, y1 = y0 + std::min(h - y0, 16);
            const int x0 = 16 * c, x1 = std::min(16 * c + 16, w);
            const int dy0 = (int)((int64_t)th * y0 / h), dy1 = (int)((int64_t)th * y1 / h);
            const int dx0 = (int)((int64_t)tw * x0 / w), dx1 = (int)((int64_t)tw * x1 / w);
            for (int dy = dy0; dy < dy1; dy++) {
                const uint8_t *in = (const uint8_t *)src->pixels + (size_t)yTable[dy] * src->pitch;
                uint8_t *out = (uint8_t *)dst->pixels + (size_t)dy * dst->pitch;
                if (bytes == 2) {
                    for (int dx = dx0; dx < dx1; dx++)
                        memcpy(out + 2 * dx, in + 2 * xTable[dx], 2);
                } else {
                    for (int dx = dx0; dx < dx1; dx++)
                        out[dx] = in[xTable[dx]];
                }
            }
            if (dx1 > dx0 && dy1 > dy0) zoomSurface->setDirtyRect(dx0, dy0, dx1 - dx0, dy1 - dy0);
        }
    // Cleared only after the whole pass, so the next frame scales just the cells flagged since.
    source->clearDirtyRects();
}
