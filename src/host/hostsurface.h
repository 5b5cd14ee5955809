// HostSurface: a picture for the host window, an SDL software surface with a DirtyRects grid over its
// logical size and three display parameters. Made and given back only through the host screen.
#pragma once

#include <SDL_video.h>

#include "host/dirtyrects.h"

class HostSurface : public DirtyRects {
  public:
    enum { PARAM_ZOOMABLE = 0, PARAM_ALPHA = 1, PARAM_OPACITY = 2 };

    // An SDL surface of exactly width x height; at bpp bits with SDL's default layout, or with the depth
    // and masks of format. A size SDL cannot make gives no SDL surface, 0 x 0 and an empty grid.
    HostSurface(int width, int height, int bpp);
    HostSurface(int width, int height, const SDL_PixelFormat *format);
    ~HostSurface() override;

    SDL_Surface *getSdlSurface() const { return surface; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getBpp() const { return surface ? surface->format->BitsPerPixel : 0; }
    void setParam(int index, int value);
    int getParam(int index) const;

    // A new SDL surface of that size with the format's depth and masks (not stored); null on failure.
    virtual SDL_Surface *createSdlSurface(int width, int height, const SDL_PixelFormat *format);
    // Called by every consumer before it reads the pixels.
    virtual void update() {}
    virtual void resize(int width, int height, bool force = false);
    // Sets the entries of the logical palette that lie in 0-255.
    virtual void setPalette(const SDL_Color *colours, int first, int count);
    // The 256 colours of an 8-bit SDL surface's palette (black past its own count); false without one.
    static bool getPalette(const SDL_Surface *s, SDL_Color colours[256]);

    // Logical size width x height over an SDL surface of at least surfaceWidth x surfaceHeight (rounded up
    // to multiples of 16), reused when it is large enough and force is false; the grid all dirty.
    void resize(int width, int height, int surfaceWidth, int surfaceHeight, bool force);

  protected:
    SDL_Surface *surface = nullptr;
    int width = 0, height = 0;
    int params[3] = {0, 0, 100}; // zoomable, alpha, opacity in percent

  private:
    void adopt(SDL_Surface *made);
};
