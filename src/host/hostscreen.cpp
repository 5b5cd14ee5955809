/*
 * Composes the window's picture once per drawn VBL and pushes the changed parts to the display.
 * refresh() first settles the window depth and forced redraws, then draws the source that
 * displayState selects, lays the open dialog over it, takes a requested snapshot and ends with
 * refreshScreen(). Two levels of dirty cells carry the changes: a surface's cells select what is
 * blitted, and each blit marks the window's own cells for the push. A new video mode sets
 * forcePending, because the new window holds none of the old picture.
 */
#include "host/hostscreen.h"

#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "core/cmdline.h"
#include "core/hardware.h"
#include "core/main.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "gui-sdl/dialog.h"
#include "gui-sdl/displaykeysym.h"
#include "hardware/videl.h"
#include "natfeat/nfvdi.h"

int logo_opacity = 100;

SDL_Surface *(*HostScreen::setVideoModeHook)(int, int, int, Uint32) = SDL_SetVideoMode;
const char *HostScreen::logoPathOverride = nullptr;

namespace {

// Calls f(x, y, w, h) for each run of adjacent dirty cells in each cell row of a grid over a w x h area.
template <class F> void forEachDirtyRun(const DirtyRects &grid, int w, int h, F f) {
    const uint8_t *cells = grid.getDirtyRects();
    const int cols = grid.getDirtyWidth(), rows = grid.getDirtyHeight();
    if (!cells) return;
    for (int r = 0; r < rows; r++) {
        // The bottom row may be partial: with h = 200, row 12 starts at 192 and is 8 high.
        const int top = r * 16, rowH = std::min(h - top, 16);
        if (rowH <= 0) break;
        const uint8_t *row = cells + r * cols;
        int start = -1, runW = 0;
        for (int c = 0; c < cols; c++) {
            if (row[c]) {
                if (start < 0) {
                    start = c;
                    runW = 0;
                }
                // The right edge cuts the width: with w = 40, cells 0, 1 and 2 add 16, 16 and 8,
                // and a cell wholly outside adds 0.
                runW += std::max(std::min(w - 16 * c, 16), 0);
            } else if (start >= 0) {
                f(16 * start, top, runW, rowH);
                start = -1;
            }
        }
        // A run that reaches the last column has no clean cell after it to end it, so it is handed
        // out here.
        if (start >= 0) f(16 * start, top, runW, rowH);
    }
}

// Null when the driver is absent or of another class, since the cast then gives null; the callers
// accept that.
HostSurface *fvdiSurface() {
    VdiDriver *vdi = dynamic_cast<VdiDriver *>(NFGetDriver("fVDI"));
    return vdi ? vdi->getSurface() : nullptr;
}

} // namespace

HostScreen::HostScreen() : DirtyRects(16, 16) {}

HostScreen::~HostScreen() {
    // Logo's destructor hands its surface back through destroySurface, which at this stage of
    // destruction runs as HostScreen's own version.
    delete logo;
    logo = nullptr;
}

void HostScreen::reset() {
    // No surface has a size or depth of -1, so the first one that refreshSurface gets sets the
    // video mode.
    lastWidth = lastHeight = lastBpp = -1;
    displayState = STATE_GUI;
    videlRendering = true;
    setVideoMode(640, 480, 8);

    char key[32];
    char caption[157];
    snprintf(caption, sizeof(caption), "%s  (Press the [%s] key for SETUP)", "Velkor " VELKOR_VERSION,
             displayKeysym(bx_options.hotkey_keys.setup, key, sizeof(key)));
    SDL_WM_SetCaption(caption, "Velkor");
}

// Works in place on the request: the fixed size replaces it, then 640 x 480 is enforced as the
// minimum, so a 320 x 200 guest picture gets a 640 x 480 window.
void HostScreen::windowSizeFor(int *width, int *height) const {
    const bx_autozoom_options_t &az = bx_options.autozoom;
    if (az.fixed_size) {
        *width = az.width;
        *height = az.height;
    }
    *width = std::max(*width, 640);
    *height = std::max(*height, 480);
    // This comes last because the minimum above has already raised the zeros; SDL takes 0 x 0 as
    // the current desktop size.
    if (bx_options.video.fullscreen && az.fixed_size && az.width == 0 && az.height == 0) *width = *height = 0;
}

void HostScreen::setVideoMode(int width, int height, int bpp) {
    // An 8-bit window maps every surface onto its one palette: while a dialog is open the guest's colours
    // would take the GUI's entries and the GUI's greys the guest's. The window has 32 bits then, and each
    // surface is converted with its own palette.
    guiDepth = bpp == 8 && !SDLGui_isClosed();
    if (guiDepth) bpp = 32;
    Uint32 flags = SDL_HWSURFACE | SDL_HWPALETTE;
    if (!bx_options.autozoom.fixed_size) flags |= SDL_RESIZABLE;
    if (bx_options.video.fullscreen) flags |= SDL_FULLSCREEN;
    windowSizeFor(&width, &height);

    // Each try asks for less: the wanted size and depth, then the display's own depth (0), then
    // its own size as well.
    SDL_Surface *s = setVideoModeHook(width, height, bpp, flags);
    if (!s) s = setVideoModeHook(width, height, 0, flags);
    if (!s) s = setVideoModeHook(0, 0, 0, flags);
    if (!s) {
        ndebug::pdbprintf("Can not set video mode");
        QuitEmulator(1);
    }
    mainSurface = s;
    SDL_SetClipRect(s, nullptr);
    // The option follows what SDL granted, which may differ from what was asked for.
    bx_options.video.fullscreen = (s->flags & SDL_FULLSCREEN) != 0;
    // The request is set to the real size; otherwise the comparison at the end of refresh() would
    // set the mode again on every drawn frame.
    requestedWidth = s->w;
    requestedHeight = s->h;
    resizeDirty(s->w, s->h);
    forcePending = true;
}

int HostScreen::getBpp() {
    return mainSurface ? mainSurface->format->BitsPerPixel : 0;
}

void HostScreen::toggleFullScreen() {
    bx_options.video.fullscreen = !bx_options.video.fullscreen;
    // modeBpp() and not getBpp(): while a dialog holds an 8-bit window at 32 bits, the request
    // must still say 8, or the window would not go back when the dialog closes.
    setVideoMode(getWidth(), getHeight(), modeBpp());
}

HostSurface *HostScreen::createSurface(int width, int height, int bpp) {
    return new HostSurface(width, height, bpp);
}

HostSurface *HostScreen::createSurface(int width, int height, const SDL_PixelFormat *format) {
    return new HostSurface(width, height, format);
}

void HostScreen::destroySurface(HostSurface *surface) {
    delete surface;
}

void HostScreen::clearScreen() {
    if (!mainSurface) return;
    // Pixel value 0 is palette entry 0 on an 8-bit window, whatever colour that has.
    SDL_FillRect(mainSurface, nullptr, 0);
    setDirtyRect(0, 0, mainSurface->w, mainSurface->h);
}

void HostScreen::refresh() {
    // With videl_refresh at 3 the first two calls return here and the third draws; 0 and 1 draw on
    // every call.
    if (++refreshCounter < bx_options.video.videl_refresh) return;
    refreshCounter = 0;
    VidelZoom *videl = getVIDEL();

    // The window's depth follows the GUI: 32 bits while a dialog is open over an 8-bit window, back after.
    if (!bx_options.opengl.enabled && mainSurface &&
        (SDLGui_isClosed() ? guiDepth : !guiDepth && getBpp() == 8))
        setVideoMode(getWidth(), getHeight(), 8);

    // Everything that can be shown is marked dirty, since otherwise only cells changed from now on
    // would reach the new window. The flag is cleared before drawing, so a mode change further
    // down sets it again for the next drawn frame.
    if (forcePending) {
        clearPending = true;
        if (HostSurface *l = logo ? logo->getSurface() : nullptr)
            l->setDirtyRect(0, 0, l->getWidth(), l->getHeight());
        if (videl) videl->forceRefresh();
        if (HostSurface *f = fvdiSurface()) f->setDirtyRect(0, 0, f->getWidth(), f->getHeight());
        setDirtyRect(0, 0, getWidth(), getHeight());
        forcePending = false;
    }
    initScreen();
    // After a buffer swap the OpenGL back buffer is undefined, so it is cleared for each frame; a
    // software window keeps its picture and is cleared only on demand, which also wipes the
    // borders.
    if (bx_options.opengl.enabled || clearPending) {
        clearScreen();
        clearPending = false;
    }

    switch (displayState) {
    case STATE_NFVDI:
        refreshSurface(fvdiSurface());
        // The next state is chosen after drawing, so a change of videlRendering shows from the
        // following drawn frame.
        displayState = videlRendering ? STATE_VIDEL : STATE_NFVDI;
        break;
    case STATE_VIDEL:
        if (videl) {
            videl->forceRefresh();
            refreshSurface(videl->getSurface());
        }
        alphaBlendLogo(false);
        displayState = videlRendering ? STATE_VIDEL : STATE_NFVDI;
        break;
    case STATE_LOGO: {
        refreshLogo();
        // Keeps the fade at full opacity until the VIDEL picture takes over, where alphaBlendLogo
        // counts it down.
        logo_opacity = 100;
        // refreshLogo clears logoEnabled when the picture cannot be loaded; the VIDEL then takes
        // over at once.
        if (!logoEnabled) {
            displayState = STATE_VIDEL;
        } else if (videl) {
            HostSurface *v = videl->getSurface();
            // The logo stays until the VIDEL surface is more than 64 pixels in both directions.
            if (v && v->getWidth() > 64 && v->getHeight() > 64) displayState = STATE_VIDEL;
        }
        break;
    }
    default:
        break;
    }

    // Drawn after the guest's picture so that the dialog lies on top; the GUI is told where its
    // surface was placed.
    if (!SDLGui_isClosed()) {
        int x = 0, y = 0;
        if (HostSurface *gui = SDLGui_getSurface()) {
            drawSurfaceToScreen(gui, &x, &y);
            SDLGui_setGuiPos(x, y);
        }
    }
    // Must precede refreshScreen(): the OpenGL snapshot reads the back buffer, which is undefined
    // after the swap.
    if (snapshotRequested) {
        makeSnapshot();
        snapshotRequested = false;
    }
    refreshScreen();
    // A size asked for through resizeWindow() is applied here, between two frames, and never in
    // the middle of drawing.
    if (requestedWidth != getWidth() || requestedHeight != getHeight())
        setVideoMode(requestedWidth, requestedHeight, modeBpp());
}

void HostScreen::refreshSurface(HostSurface *surface) {
    if (!surface || !surface->getSdlSurface()) return;
    const int width = std::max(surface->getWidth(), 320), height = std::max(surface->getHeight(), 200);
    const int bpp = surface->getBpp();
    // Compared with the last surface and not with the window, which may be larger through the
    // minimum size or a resize by the user; comparing with the window would set the mode again on
    // each frame.
    if (width != lastWidth || height != lastHeight || bpp != lastBpp) {
        setVideoMode(width, height, bpp);
        lastWidth = width;
        lastHeight = height;
        lastBpp = bpp;
    }
    SDL_Color colours[256];
    // Indices pass unchanged only between two 8-bit surfaces, so the window must then have the
    // surface's colours. A deeper window needs no palette.
    if (!bx_options.opengl.enabled && bpp == 8 && getBpp() == 8 &&
        HostSurface::getPalette(surface->getSdlSurface(), colours))
        SDL_SetPalette(mainSurface, SDL_LOGPAL | SDL_PHYSPAL, colours, 0, 256);
    drawSurfaceToScreen(surface);
}

void HostScreen::drawSurfaceToScreen(HostSurface *surface, int *x, int *y) {
    if (!surface) return;
    surface->update();
    SDL_Surface *src = surface->getSdlSurface();
    if (!src || !mainSurface) return;
    const int w = surface->getWidth(), h = surface->getHeight();
    const int W = getWidth(), H = getHeight();
    SDL_Rect srcRect = {0, 0, (Uint16)w, (Uint16)h}, dstRect = {0, 0, (Uint16)W, (Uint16)H};
    // A smaller surface is centred: 320 in a 640 window starts at x = 160. A larger one is cut,
    // showing its top left part.
    if (W > w) {
        dstRect.x = (Sint16)((W - w) >> 1);
        dstRect.w = (Uint16)w;
    } else {
        srcRect.w = (Uint16)W;
    }
    if (H > h) {
        dstRect.y = (Sint16)((H - h) >> 1);
        dstRect.h = (Uint16)h;
    } else {
        srcRect.h = (Uint16)H;
    }
    // Saved now because SDL_BlitSurface overwrites the target rectangle with the clipped one.
    const int offX = dstRect.x, offY = dstRect.y;

    // Blits a part of the surface (kept within its logical size) and marks where it landed.
    auto blit = [&](int64_t sx, int64_t sy, int64_t sw, int64_t sh) {
        if (!clipRect(sx, sy, sw, sh, w, h)) return;
        SDL_Rect s = {(Sint16)sx, (Sint16)sy, (Uint16)sw, (Uint16)sh};
        SDL_Rect d = {(Sint16)(sx + offX), (Sint16)(sy + offY), 0, 0};
        SDL_BlitSurface(src, &s, mainSurface, &d);
        // The blit has filled in d with the area really drawn; zero width or height means that
        // nothing landed.
        if (d.w && d.h) setDirtyRect(d.x, d.y, d.w, d.h);
    };

    // A surface without a grid cannot tell what changed and is drawn whole each time.
    if (!surface->getDirtyRects()) {
        SDL_BlitSurface(src, &srcRect, mainSurface, &dstRect);
        if (dstRect.w && dstRect.h) setDirtyRect(dstRect.x, dstRect.y, dstRect.w, dstRect.h);
    } else if (surface->hasDirtyRect()) {
        if (bx_options.video.single_blit_composing) {
            // The dirty bounds are inclusive, hence the + 1: 16 to 47 is 32 pixels wide.
            blit(surface->getMinDirtX(), surface->getMinDirtY(),
                 (int64_t)surface->getMaxDirtX() - surface->getMinDirtX() + 1,
                 (int64_t)surface->getMaxDirtY() - surface->getMinDirtY() + 1);
        } else {
            forEachDirtyRun(*surface, w, h, [&](int rx, int ry, int rw, int rh) { blit(rx, ry, rw, rh); });
        }
        surface->clearDirtyRects();
    }
    if (x) *x = offX;
    if (y) *y = offY;
}

void HostScreen::refreshScreen() {
    if (!mainSurface) return;
    // A flip shows the whole buffer, so the cells are not needed to select anything.
    if (isDoubleBuffered()) {
        SDL_Flip(mainSurface);
        return;
    }
    if (!hasDirtyRect()) return;
    const int W = getWidth(), H = getHeight();
    std::vector<SDL_Rect> rects;
    auto add = [&](int64_t x, int64_t y, int64_t w, int64_t h) {
        // SDL_UpdateRects does not clip, so each rectangle has to lie inside the window
        // beforehand.
        if (clipRect(x, y, w, h, W, H)) rects.push_back({(Sint16)x, (Sint16)y, (Uint16)w, (Uint16)h});
    };
    if (bx_options.video.single_blit_refresh) {
        add(minDirtX, minDirtY, (int64_t)maxDirtX - minDirtX + 1, (int64_t)maxDirtY - minDirtY + 1);
    } else {
        // There can be no more runs than cells, so the vector does not grow while it is filled.
        rects.reserve((size_t)dirtyW * dirtyH);
        forEachDirtyRun(*this, W, H, [&](int x, int y, int w, int h) { add(x, y, w, h); });
    }
    if (!rects.empty()) SDL_UpdateRects(mainSurface, (int)rects.size(), rects.data());
    clearDirtyRects();
}

void HostScreen::alphaBlendLogo(bool init) {
    if (init) {
        logo_opacity = 100;
        return;
    }
    if (!bx_options.opengl.enabled || !logo || logo_opacity <= 0) return;
    if (HostSurface *l = logo->getSurface()) {
        l->setParam(HostSurface::PARAM_OPACITY, logo_opacity);
        // All cells are marked so that the getSurface() call on the next line paints the image
        // into them again before it is drawn.
        l->setDirtyRect(0, 0, l->getWidth(), l->getHeight());
        drawSurfaceToScreen(logo->getSurface());
    }
    // The step grows with the frames skipped: at videl_refresh 2 each drawn frame takes 10
    // percent, so the fade lasts 20 VBLs either way.
    logo_opacity -= 5 * bx_options.video.videl_refresh;
    if (logo_opacity <= 0) {
        HostSurface *l = logo->getSurface();
        VidelZoom *videl = getVIDEL();
        HostSurface *v = l && videl ? videl->getSurface() : nullptr;
        if (v) v->setDirtyRect(0, 0, l->getWidth(), l->getHeight());
    }
}

void HostScreen::refreshLogo() {
    char path[1024];
    if (logoPathOverride)
        snprintf(path, sizeof(path), "%s", logoPathOverride);
    else
        getDataFilename("logo.png", path, sizeof(path));
    if (!logoEnabled) return;
    if (!logo) logo = new Logo(this, path);
    // The constructor has already tried to load; after one more failure logoEnabled goes off and
    // later calls return early.
    if (!logo->getSurface()) {
        logo->load(path);
        if (!logo->getSurface()) {
            ndebug::pdbprintf("Can not load logo from %s file", path);
            logoEnabled = false;
            return;
        }
    }
    refreshSurface(logo->getSurface());
}

void HostScreen::nextSnapshotName(char *name, size_t size) {
    // Shots of earlier runs stay: the counter steps past names in use, for one round at most.
    const uint16_t start = snapshotCounter;
    do {
        snprintf(name, size, "snap%03d.bmp", snapshotCounter);
        if (access(name, F_OK) != 0) break;
        // The 16-bit counter wraps from 65535 to 0, so the loop ends when it is back at its start.
        snapshotCounter++;
    } while (snapshotCounter != start);
    // After a full round the name still belongs to the number before the start, so it is built
    // again. Three digits are a minimum: 7 gives snap007.bmp, 1000 gives snap1000.bmp.
    snprintf(name, size, "snap%03d.bmp", snapshotCounter);
    snapshotCounter++;
}

void HostScreen::makeSnapshot() {
    if (!mainSurface) return;
    char name[32];
    nextSnapshotName(name, sizeof(name));
    SDL_SaveBMP(mainSurface, name);
}

void HostScreen::bitplaneToChunky(const void *words, int planes, uint8_t *out, int shift) {
    // spread[b]: the 8 bits of b, most significant first, as bytes 0-7 of a little-endian word.
    static const auto spread = [] {
        struct Table {
            uint64_t v[256];
        } t{};
        // For example b = 0x81 sets bytes 0 and 7, giving 0x0100000000000001: the leftmost pixel
        // lands in the lowest byte.
        for (int b = 0; b < 256; b++)
            for (int i = 0; i < 8; i++)
                if (b & (0x80 >> i)) t.v[b] |= (uint64_t)1 << (8 * i);
        return t;
    }();
    static_assert(std::endian::native == std::endian::little, "the spread table is laid out little-endian");
    if (planes != 2 && planes != 4 && planes != 8) planes = 1;
    const uint8_t *p = (const uint8_t *)words;
    shift &= 15;
    uint64_t left = 0, right = 0;
    for (int i = 0; i < planes; i++) {
        unsigned w = (unsigned)p[2 * i] << 8 | p[2 * i + 1];
        if (shift) {
            // The same plane's word in the next group lies `planes` words further on. It is read
            // only for a non-zero shift, so an unshifted call stays within its own group.
            const unsigned next = (unsigned)p[2 * (i + planes)] << 8 | p[2 * (i + planes) + 1];
            // With w = 0x1234, next = 0xABCD and shift 4, the joined 0x1234ABCD moves up to
            // 0x234ABCD0 and its upper half, 0x234A, is kept.
            w = ((w << 16 | next) << shift) >> 16 & 0xFFFF;
        }
        // Each plane gives one bit of the index: a pixel set in planes 0 and 2 becomes 5. The
        // bytes hold 0 or 1 and i is at most 7, so nothing spills into the neighbouring byte.
        left |= spread.v[w >> 8] << i;
        right |= spread.v[w & 0xFF] << i;
    }
    memcpy(out, &left, 8);
    memcpy(out + 8, &right, 8);
}

Logo::Logo(HostScreen *screen, const char *path) : screen(screen) {
    load(path);
}

// The surface returns to the screen that made it, so the screen must outlive the logo.
Logo::~Logo() {
    if (image) SDL_FreeSurface(image);
    screen->destroySurface(surface);
}

void Logo::load(const char *path) {
    // The old surface goes first, so after a failed load getSurface() returns null even though the
    // old image is still held.
    if (surface) {
        screen->destroySurface(surface);
        surface = nullptr;
    }
    SDL_RWops *rw = SDL_RWFromFile(path, "rb");
    if (!rw) return;
    // The 0 leaves the stream open, so it is closed here whether or not the decoding worked.
    SDL_Surface *loaded = IMG_Load_RW(rw, 0);
    SDL_RWclose(rw);
    if (!loaded) return;
    if (image) SDL_FreeSurface(image);
    image = loaded;
    // In a palette image the colour of the top left pixel counts as transparent. The surface is
    // locked while its pixels are read directly.
    if (image->format->BitsPerPixel == 8) {
        SDL_LockSurface(image);
        const Uint32 key = *(const Uint8 *)image->pixels;
        SDL_UnlockSurface(image);
        SDL_SetColorKey(image, SDL_SRCCOLORKEY | SDL_RLEACCEL, key);
    }
    surface = screen->createSurface(image->w, image->h, image->format);
    if (surface) surface->setParam(HostSurface::PARAM_ALPHA, 1);
}

HostSurface *Logo::getSurface() {
    if (!surface || !surface->getSdlSurface() || !image) return nullptr;
    SDL_Surface *s = surface->getSdlSurface();
    const uint8_t *cells = surface->getDirtyRects();
    const int cols = surface->getDirtyWidth(), rows = surface->getDirtyHeight();
    for (int r = 0; r < rows && cells; r++)
        for (int c = 0; c < cols; c++) {
            if (!cells[r * cols + c]) continue;
            SDL_Rect cell = {(Sint16)(16 * c), (Sint16)(16 * r), 16, 16};
            // Amask alone is opaque black, or plain 0 without an alpha channel; it replaces the
            // old contents wherever the image is transparent.
            SDL_FillRect(s, &cell, s->format->Amask);
            SDL_Rect to = cell;
            SDL_BlitSurface(image, &cell, s, &to);
        }
    // The cells stay dirty here; the drawing code clears them once it has used them.
    return surface;
}
