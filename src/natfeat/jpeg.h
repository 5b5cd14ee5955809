// The native feature that decodes JPEG images for the guest ("JPEG"): a guest driver hands over an image
// in guest memory, SDL_image decodes it, and the guest fetches the picture 16 lines at a time in the
// pixel size it asks for.
#pragma once

#include <cstdint>

#include "natfeat/nf_base.h"

struct SDL_Surface;

class JpegDriver : public NF_Base {
  public:
    ~JpegDriver() override;
    const char *name() override { return "JPEG"; }
    bool isSuperOnly() override { return false; }
    // Loaded images outlive a guest reset: reset() does nothing.
    int32_t dispatch(uint32_t fncode) override;

  private:
    // Slot 0 is never handed out; each opened record carries its index at offset 102.
    static constexpr int MAX_SLOTS = 33;
    struct Slot {
        int32_t used;
        SDL_Surface *image;
    };
    Slot slots[MAX_SLOTS] = {};

    int32_t open_driver(uint32_t jpgd);
    int32_t close_driver(uint32_t jpgd);
    int32_t get_image_info(uint32_t jpgd);
    int32_t get_image_size(uint32_t jpgd);
    int32_t decode_image(uint32_t jpgd, uint32_t row);

    // The record's slot index, or 0 when it is not 1 to 32.
    static uint32_t slot_of(uint32_t jpgd);
    // Loads the image of the record into its slot unless it has one; false when decoding failed.
    bool ensure_image(uint32_t jpgd, uint32_t slot);
    bool load_image(uint32_t jpgd, uint32_t slot);
    static void free_image(Slot &s);
};
