// The host audio device: SDL's audio callback mixes up to eight registered callbacks into each buffer,
// slot by slot. The slots change only under SDL's audio lock, so a callback is never called after its
// removal has returned.
#pragma once

#include <SDL_audio.h>
#include <cstdint>

typedef void (*audio_callback_f)(void *userdata, uint8_t *stream, int len);

class HostAudio {
  public:
    static constexpr int MAX_CALLBACKS = 8;

    SDL_AudioSpec desired;
    audio_callback_f callbacks[MAX_CALLBACKS];
    void *userdatas[MAX_CALLBACKS];
    SDL_AudioSpec obtained; // all zero when no device could be opened

    // Opens the device from the [AUDIO] settings and starts playback; without a device the machine
    // runs silent.
    HostAudio();
    ~HostAudio();
    void reset() {}

    void AddCallback(audio_callback_f callback, void *userdata);
    void RemoveCallback(audio_callback_f callback);

    bool isOpen() const { return opened; }

  private:
    bool opened = false;
};

// The function SDL calls on its audio thread.
void UpdateAudio(void *unused, uint8_t *stream, int len);
