// The Falcon's sound DMA at 0xFF8900, playback only: frame, mode and control registers, and the host
// audio callback that converts the frame straight out of guest memory, reloads repeating frames and raises
// the frame-end interrupt on the MFP.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/hardware.h"

// The byte registers of a word register: the high byte at the even offset, the low byte at the odd one.
inline uint8_t word_byte(uint16_t word, uint32_t offset) {
    return (uint8_t)(offset & 1 ? word : word >> 8);
}
inline uint16_t word_with_byte(uint16_t word, uint32_t offset, uint8_t value) {
    return offset & 1 ? (uint16_t)((word & 0xFF00) | value) : (uint16_t)((word & 0x00FF) | value << 8);
}

class AudioConv;
class HostAudio;

class AUDIODMA : public BASE_IO {
  public:
    // Plays through the host's audio service (none before the host exists: then nothing plays).
    AUDIODMA(uint32_t base, uint32_t size);
    AUDIODMA(uint32_t base, uint32_t size, HostAudio *audio);
    ~AUDIODMA() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;

    // Sets the converter from the mode and the crossbar's prescaler, under SDL's audio lock.
    void updateMode();
    // The mixing callback's work; runs with SDL's audio lock held.
    void mix(uint8_t *stream, int len);
    // Removes the callback from the host audio service (the destructor does it too).
    void stopCallback();

    // What updateMode last gave the converter.
    struct Conversion {
        uint16_t format;
        uint8_t channels;
        int rate, offset, step;
    } conversion{};

    static const int rates[4];

    // The replay state, shared with the audio thread.
    static std::atomic<bool> playing;
    static std::atomic<uint32_t> start_replay, current_replay, end_replay;
    static AudioConv *audioConv; // created and deleted under the audio lock

  private:
    void play_state_update(); // audio lock held
    uint32_t counter_value();
    void set_address_byte(std::atomic<uint32_t> &field, int shift, uint8_t value);

    HostAudio *audio;
    bool callback_added = false;
    int counter;                       // 0xFF8909-0xFF890D, as last shown
    uint16_t mode;                     // 0xFF8920-0xFF8921
    std::atomic<uint8_t> control;      // 0xFF8901: bit 0 play, bit 1 repeat, bit 7 record registers
    std::atomic<uint8_t> int_control;  // 0xFF8900: bit 2 MFP channel 13, bit 0 channel 15
    std::atomic<uint32_t> frame_start; // 0xFF8903-0xFF8907
    std::atomic<uint32_t> frame_end;   // 0xFF890F-0xFF8913
};
