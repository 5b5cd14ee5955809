// The host window, minimal: it opens a 640x480 8-bit SDL surface when reset and draws nothing yet.
#pragma once

#include <SDL_video.h>

class HostScreen {
  public:
    HostScreen();
    virtual ~HostScreen();

    // The start state: a 640x480 8-bit video mode and the window caption.
    void reset();
    void refresh();
    void bootDone() { boot_done = true; }

    // Requests from the input pump and the GUI.
    void toggleFullScreen();
    void doScreenshot() { snapshot_requested = true; }
    void resizeWindow(int width, int height) {
        requested_width = width;
        requested_height = height;
    }
    void forceRefreshScreen() { force_pending = true; }
    int getWidth() const { return surface ? surface->w : 0; }
    int getHeight() const { return surface ? surface->h : 0; }

    SDL_Surface *getSurface() const { return surface; }
    bool isBootDone() const { return boot_done; }

  protected:
    SDL_Surface *surface = nullptr;
    bool boot_done = false;
    bool snapshot_requested = false;
    bool force_pending = true;
    int requested_width = 0, requested_height = 0;
};

// A HostScreen that would draw through OpenGL; without the OpenGL library it says so, switches [OPENGL]
// Enabled off and works as the plain screen.
class HostScreenOpenGL : public HostScreen {
  public:
    HostScreenOpenGL();
};
