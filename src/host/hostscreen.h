// The host window: what it shows at each guest VBL (nothing, the logo, the VIDEL picture or the fVDI
// surface, with the setup GUI on top), the surfaces it hands out, full screen and screenshots; the start-up
// logo; and the bitplane converter that the VIDEL and the fVDI driver share.
#pragma once

#include <SDL_video.h>
#include <cstdint>

#include "host/dirtyrects.h"
#include "host/hostsurface.h"

class Logo;

class HostScreen : public DirtyRects {
  public:
    enum DisplayState { STATE_GUI = 0, STATE_LOGO = 1, STATE_VIDEL = 2, STATE_NFVDI = 3 };

    HostScreen();
    ~HostScreen() override;

    // Sets the window: the three tries of SDL_SetVideoMode, then the end of the program when all fail.
    virtual void setVideoMode(int width, int height, int bpp);
    virtual void makeSnapshot();
    // Pushes the changed window cells to the display.
    virtual void refreshScreen();
    virtual void initScreen() {}
    virtual void clearScreen();
    // Draws the dirty cells of a surface centred in the window; x and y receive where it was placed.
    virtual void drawSurfaceToScreen(HostSurface *surface, int *x = nullptr, int *y = nullptr);
    virtual int getBpp();
    virtual HostSurface *createSurface(int width, int height, int bpp);
    virtual HostSurface *createSurface(int width, int height, const SDL_PixelFormat *format);
    virtual void destroySurface(HostSurface *surface);

    // The start state: 640x480x8 and the window caption; again at every reboot.
    void reset();
    void bootDone() { displayState = STATE_LOGO; }
    // Once per guest VBL; only every [VIDEO] VidelRefresh-th call draws.
    void refresh();

    // Requests from the input pump and the GUI.
    void toggleFullScreen();
    void doScreenshot() { snapshotRequested = true; }
    void resizeWindow(int width, int height) {
        requestedWidth = width;
        requestedHeight = height;
    }
    void forceRefreshScreen() { forcePending = true; }
    int getWidth() const { return mainSurface ? mainSurface->w : 0; }
    int getHeight() const { return mainSurface ? mainSurface->h : 0; }
    void setVidelRendering(bool on) { videlRendering = on; }

    int getDisplayState() const { return displayState; }
    SDL_Surface *getWindowSurface() const { return mainSurface; }

    // 16 pixels of Atari interleaved bitplanes (planes big-endian words; 2, 4 or 8, any other value counts
    // as 1) into 16 colour-index bytes, starting shift (0-15) pixels into them; a shift reads the next
    // group's words as well.
    static void bitplaneToChunky(const void *words, int planes, uint8_t *out, int shift);

    // The video-mode call, replaceable by tests.
    static SDL_Surface *(*setVideoModeHook)(int width, int height, int bpp, Uint32 flags);
    // When set, the logo is read from this file instead of the data folder's "logo.png" (tests).
    static const char *logoPathOverride;

  protected:
    void refreshSurface(HostSurface *surface);
    void alphaBlendLogo(bool init);
    void refreshLogo();
    // Whether the window flips whole instead of taking update rectangles.
    bool isDoubleBuffered() const { return mainSurface && (mainSurface->flags & SDL_DOUBLEBUF); }
    // The window size the size rules give for a request.
    void windowSizeFor(int *width, int *height) const;
    // Finds the next snapshot name that is free (after one round, the counter's own) and steps past it.
    void nextSnapshotName(char *name, size_t size);
    // The depth the window would have without the GUI's.
    int modeBpp() { return guiDepth ? 8 : getBpp(); }

    Logo *logo = nullptr;
    bool logoEnabled = true;
    bool clearPending = true;
    bool forcePending = true;
    bool snapshotRequested = false;
    int refreshCounter = 0;
    bool videlRendering = true;
    int lastWidth = -1, lastHeight = -1, lastBpp = -1;
    int displayState = STATE_GUI;
    SDL_Surface *mainSurface = nullptr; // owned by SDL
    int requestedWidth = 0, requestedHeight = 0;
    uint16_t snapshotCounter = 0;
    bool guiDepth = false; // the window has 32 bits for the GUI in place of 8
};

// The logo fade's opacity in percent, for the OpenGL screen.
extern int logo_opacity;

// The start-up picture, loaded from a file with SDL_image into a surface of the host screen.
class Logo {
  public:
    Logo(HostScreen *screen, const char *path);
    virtual ~Logo();
    void load(const char *path);
    // The host surface with the image drawn into its dirty cells; null without one.
    HostSurface *getSurface();

  private:
    HostScreen *screen;
    SDL_Surface *image = nullptr;
    HostSurface *surface = nullptr;
};
