/*
 * Makes, resizes and recolours the SDL surface behind a picture, keeping the logical size and
 * dirty grid in step with it. The constructors and a failed resize go through adopt, so a missing
 * surface shows as null with size 0 x 0 and an empty grid. A resize either keeps a large enough
 * surface and changes the logical size, or replaces it through the virtual createSdlSurface,
 * carrying over depth, masks and palette but not the pixels.
 */
#include "host/hostsurface.h"

#include <algorithm>
#include <cstring>

HostSurface::HostSurface(int w, int h, int bpp) : DirtyRects(w, h) {
    if (sizeFits(w, h))
        adopt(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bpp, 0, 0, 0, 0));
    else
        adopt(nullptr);
}

HostSurface::HostSurface(int w, int h, const SDL_PixelFormat *format) : DirtyRects(w, h) {
    // A derived override cannot run during base construction, so the base version is named
    // outright.
    adopt(format ? HostSurface::createSdlSurface(w, h, format) : nullptr);
}

// The logical size from what SDL made; without a surface the failure state: 0 x 0 and an empty grid.
void HostSurface::adopt(SDL_Surface *made) {
    surface = made;
    width = made ? made->w : 0;
    height = made ? made->h : 0;
    if (!made) resizeDirty(0, 0);
}

HostSurface::~HostSurface() {
    if (surface) SDL_FreeSurface(surface);
}

void HostSurface::setParam(int index, int value) {
    if (index >= 0 && index < 3) params[index] = value;
}

int HostSurface::getParam(int index) const {
    return index >= 0 && index < 3 ? params[index] : 0;
}

SDL_Surface *HostSurface::createSdlSurface(int w, int h, const SDL_PixelFormat *format) {
    if (!sizeFits(w, h)) return nullptr;
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, format->BitsPerPixel, format->Rmask, format->Gmask,
                                format->Bmask, format->Amask);
}

void HostSurface::resize(int w, int h, bool force) {
    resize(w, h, w, h, force);
}

void HostSurface::resize(int w, int h, int sw, int sh, bool force) {
    // Rounded in 64 bits so that sizes near the int limit cannot overflow before sizeFits sees
    // them: 100 x 30 becomes 112 x 32.
    const int64_t surfaceW = ((int64_t)sw + 15) & ~(int64_t)15, surfaceH = ((int64_t)sh + 15) & ~(int64_t)15;
    if (!sizeFits(w, h) || !sizeFits(surfaceW, surfaceH)) {
        // A size SDL cannot make: the failure state rather than a grid for it.
        if (surface) SDL_FreeSurface(surface);
        adopt(nullptr);
        return;
    }
    width = w;
    height = h;
    if (surface && surface->w >= surfaceW && surface->h >= surfaceH && !force) {
        resizeDirty(w, h);
        return;
    }

    SDL_PixelFormat format;
    memset(&format, 0, sizeof(format));
    format.BitsPerPixel = 8;
    format.BytesPerPixel = 1;
    SDL_Color colours[256];
    bool haveColours = false;
    if (surface) {
        format = *surface->format;
        // The copied format still points at the old surface's palette, so the pointer is cleared
        // and the colours are saved by value before that surface is freed.
        format.palette = nullptr;
        haveColours = getPalette(surface, colours);
        SDL_FreeSurface(surface);
    }
    surface = createSdlSurface((int)surfaceW, (int)surfaceH, &format);
    if (!surface) {
        adopt(nullptr);
        return;
    }
    if (haveColours) setPalette(colours, 0, 256);
    resizeDirty(w, h);
}

bool HostSurface::getPalette(const SDL_Surface *s, SDL_Color colours[256]) {
    const SDL_Palette *pal = s && s->format->BitsPerPixel == 8 ? s->format->palette : nullptr;
    if (!pal) return false;
    memset(colours, 0, sizeof(SDL_Color) * 256);
    memcpy(colours, pal->colors, sizeof(SDL_Color) * std::clamp(pal->ncolors, 0, 256));
    return true;
}

void HostSurface::setPalette(const SDL_Color *colours, int first, int count) {
    if (!surface || !colours) return;
    // Only entries 0-255 exist; SDL would copy a negative count for a range past them.
    int64_t lo = std::max<int64_t>(first, 0), hi = std::min<int64_t>((int64_t)first + count, 256);
    if (lo >= hi) return;
    // The source skips the entries cut off below 0: first -2 with count 5 gives lo 0 and hi 3,
    // read from colours[2].
    SDL_SetPalette(surface, SDL_LOGPAL, const_cast<SDL_Color *>(colours + (lo - first)), (int)lo,
                   (int)(hi - lo));
}
