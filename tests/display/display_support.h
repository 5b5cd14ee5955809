// Shared set-up of the display tests: the guest block, a host with its screen on SDL's dummy driver, a bus
// holding only the VIDEL, and pictures compared pixel by pixel (a mismatch writes both as BMP).
#pragma once

#include <SDL.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "hardware/videl.h"
#include "host/host.h"
#include "support/picture.h"

// Boots the host screen with the logo missing and makes three drawn refreshes: the first goes to the VIDEL
// state, the next sizes the window to the picture and the third draws the forced whole picture. The logo's
// message is swallowed.
void show_videl_state();

// The set-up of DisplayTest, for fixtures that derive from another base.
void display_setup(bool opengl = false);
void display_teardown();

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override { display_teardown(); }

    HostScreen *screen() const { return host->video; }
    Picture window() const { return picture_of(host->video->getWindowSurface()); }
    // Register writes as the bus makes them.
    void w16(uint32_t address, uint16_t v) { videl->handleWriteW(address, v); }
    void w8(uint32_t address, uint8_t v) { videl->handleWrite(address, v); }
    // Sets a picture of width x height at bpp (1, 2, 4, 8 planes or 16 bits) at base, with the video
    // control word vco (0x0008: no line doubling, multipliers 1 and 1 on VGA).
    void set_mode(int width, int height, int bpp, uint32_t base, uint16_t vco = 0x0008);
    // Writes Falcon palette entry i.
    void falcon_colour(int i, uint8_t r, uint8_t g, uint8_t b);
    // A small 24-bit BMP logo of the given size, filled by a pattern; returns its path.
    std::string write_logo(int w, int h);

    VidelZoom *videl = nullptr;
};

// Guest memory helpers (big-endian words).
void guest_w(uint32_t address, uint16_t v);
uint16_t guest_rw(uint32_t address);
