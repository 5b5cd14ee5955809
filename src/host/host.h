// The host service container: the audio device, the clock and the host screen that the machine takes
// from the host, reached through the one global `host`.
#pragma once

#include "host/hostaudio.h"
#include "host/hostclock.h"
#include "host/hostscreen_opengl.h"

class Host {
  public:
    HostAudio audio;
    HostScreen *video;
    HostClock *clock;

    // Opens the audio device, then makes the clock and the screen of the configured kind ([OPENGL]
    // Enabled), and resets the screen.
    Host();
    ~Host();
    // Reboot: the screen back to its start state and the clock restarted from 0.
    void reset();
};

extern Host *host;
