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

    SDL_Surface *getSurface() const { return surface; }
    bool isBootDone() const { return boot_done; }

  protected:
    SDL_Surface *surface = nullptr;
    bool boot_done = false;
};

// A HostScreen that would draw through OpenGL; without the OpenGL library it says so, switches [OPENGL]
// Enabled off and works as the plain screen.
class HostScreenOpenGL : public HostScreen {
  public:
    HostScreenOpenGL();
};
