// The host service container.
#include "host/host.h"

#include "core/parameters.h"

Host *host = nullptr;

Host::Host() : audio(), video(nullptr), clock(nullptr) {
    clock = new HostClock();
    if (bx_options.opengl.enabled)
        video = new HostScreenOpenGL();
    else
        video = new HostScreen();
    video->reset();
}

Host::~Host() {
    delete video;
    video = nullptr;
    delete clock;
    clock = nullptr;
    // The audio device closes with the audio member.
}

void Host::reset() {
    audio.reset();
    video->reset();
    clock->reset();
}
