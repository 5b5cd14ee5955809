// The host audio device and its mixing slots.
#include "host/hostaudio.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

#include "core/parameters.h"

// The audio service whose device is open. Set before the device opens and cleared under the audio lock
// before it closes, so the audio thread never sees a half-built or destroyed service.
static HostAudio *active_audio = nullptr;

HostAudio::HostAudio() {
    memset(&desired, 0, sizeof(desired));
    memset(&obtained, 0, sizeof(obtained));
    for (int i = 0; i < MAX_CALLBACKS; i++) {
        callbacks[i] = nullptr;
        userdatas[i] = nullptr;
    }
    desired.freq = bx_options.audio.frequency;
    desired.format = bx_options.audio.bits == 8 ? AUDIO_S8 : AUDIO_S16LSB;
    desired.channels = (Uint8)bx_options.audio.channels;
    desired.samples = (Uint16)bx_options.audio.samples;
    desired.callback = UpdateAudio;
    desired.userdata = nullptr;

    HostAudio *previous = active_audio;
    active_audio = this;
    SDL_AudioSpec req = desired;
    if (SDL_OpenAudio(&req, &obtained) < 0) {
        fprintf(stderr, "Could not open audio: %s\n", SDL_GetError());
        memset(&obtained, 0, sizeof(obtained));
        active_audio = previous;
        return;
    }
    opened = true;
    SDL_PauseAudio(0);
}

HostAudio::~HostAudio() {
    if (!opened) return;
    SDL_LockAudio();
    if (active_audio == this) active_audio = nullptr;
    SDL_UnlockAudio();
    SDL_CloseAudio();
    opened = false;
}

void HostAudio::AddCallback(audio_callback_f callback, void *userdata) {
    bool added = false;
    SDL_LockAudio();
    for (int i = 0; i < MAX_CALLBACKS; i++) {
        if (!callbacks[i]) {
            callbacks[i] = callback;
            userdatas[i] = userdata;
            added = true;
            break;
        }
    }
    SDL_UnlockAudio();
    if (!added) fprintf(stderr, "Too many audio callbacks registered\n");
}

void HostAudio::RemoveCallback(audio_callback_f callback) {
    SDL_LockAudio();
    for (int i = 0; i < MAX_CALLBACKS; i++) {
        if (callbacks[i] == callback) {
            callbacks[i] = nullptr;
            userdatas[i] = nullptr;
        }
    }
    SDL_UnlockAudio();
}

// SDL holds the audio lock while it runs this. Each callback mixes into what SDL hands over, in slot order.
void UpdateAudio(void *, uint8_t *stream, int len) {
    for (int i = 0; i < HostAudio::MAX_CALLBACKS; i++) {
        HostAudio *audio = active_audio;
        if (!audio) return;
        if (audio->callbacks[i]) audio->callbacks[i](audio->userdatas[i], stream, len);
    }
}
