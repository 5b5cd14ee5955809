// A guest program sets two video modes through the real bus and draws; after the host screen's refresh
// the window equals the test's own drawing.
#include <SDL.h>
#include <gtest/gtest.h>

#include "core/hardware.h"
#include "core/parameters.h"
#include "display_support.h"
#include "hardware/videl.h"
#include "support/cpu_fixture.h"

namespace {

class GuestModes : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        display_setup();
    }
    void TearDown() override { display_teardown(); }
    // Shows the VIDEL picture in the window.
    Picture shown() {
        show_videl_state();
        return picture_of(host->video->getWindowSurface());
    }
};

TEST_F(GuestModes, TrueColourThenFourPlanesThroughTheBus) {
    GuestImage img = load_image("display_modes");
    regs.pc = img.sym("_start");
    run_until(img.sym("first_done"), 5000000);

    Picture seen = shown();
    SDL_Surface *win = host->video->getWindowSurface();
    ASSERT_EQ(win->w, 640);
    ASSERT_EQ(win->h, 480);
    ASSERT_EQ(win->format->BitsPerPixel, 16);
    // Video control 0x0005 on VGA doubles both ways: the scaler fills the 640 x 480 window.
    Picture want(640, 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            Uint8 r, g, b;
            SDL_GetRGB((uint16_t)(((x / 2) << 6) ^ (3 * (y / 2))), win->format, &r, &g, &b);
            want.at(x, y) = (uint32_t)r << 16 | g << 8 | b;
        }
    expect_picture(seen, want, "guest_16bit");

    run_until(img.sym("second_done"), 5000000);
    host->video->refresh();
    host->video->refresh();
    win = host->video->getWindowSurface();
    ASSERT_EQ(win->format->BitsPerPixel, 8);
    auto c = [](int v) { return (uint32_t)((v & 0xFC) | ((v & 0xFF) >> 6)); };
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const int g = x / 16, bit = 15 - x % 16;
            int index = 0;
            for (int p = 0; p < 4; p++)
                index |= (((uint16_t)(g + 3 * y + 0x5A5A * p) >> bit) & 1) << p;
            want.at(x, y) = c(16 * index) << 16 | c(255 - 16 * index) << 8 | c(8 * index);
        }
    expect_picture(picture_of(win), want, "guest_4planes");
}

} // namespace
