// The VIDEL scaler: the target decision, the lookup tables, scaling only what changed.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>

#include "core/parameters.h"
#include "cpu/memory.h"
#include "display_support.h"
#include "host/hostsurface.h"

namespace {

// Drives the video scaler from register level and checks both its size decision and the pixels it
// produces. Each test sets options, a window and a guest mode, then calls getSurface, which hands
// back either the unscaled surface or the zoom surface. Guest memory is filled directly through
// MEMBaseDiff or with guest_w, so the expected target pixels can be worked out from the same
// bytes. Options, window and mode have to be in place before the getSurface call whose result is
// examined.
class ZoomTest : public DisplayTest {
  protected:
    void window(int w, int h) { screen()->setVideoMode(w, h, 8); }
    void randomise(uint32_t base, size_t bytes, uint32_t seed) {
        for (size_t i = 0; i < bytes; i++) {
            // The arithmetic wraps modulo 2^32, so a given seed gives the same bytes on each run.
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            seed = seed * 1664525 + 1013904223;
            MEMBaseDiff[base + i] = (uint8_t)(seed >> 24);
        }
    }
};

// The target starts as the guest size times the multipliers and is then fitted to the window. For
// "autozoom", 320 x 200 becomes 640 x 400, and the smaller of 1024/640 and 768/400 is 1.6, giving
// 1024 x 640. For "multiples below 1", 640 x 800 is too tall for 768, so a factor of 0.96 gives
// 614 x 768.
TEST_F(ZoomTest, TargetDecisionTable) {
    struct Row {
        const char *what;
        int w, h;
        uint16_t vco; // on VGA: 0x0005 gives multipliers 2 and 2, 0x0008 1 and 1, 0x0009 1 and 2
        int W, H;
        bool autozoom, integer, fixed, opengl;
        int tw, th;
        bool zoomed;
    } rows[] = {
        {"aspect 2 x 2", 320, 200, 0x0005, 640, 480, false, false, false, false, 640, 400, true},
        {"autozoom", 320, 200, 0x0005, 1024, 768, true, false, false, false, 1024, 640, true},
        {"autozoom, whole multiples", 320, 200, 0x0005, 1024, 768, true, true, false, false, 640, 400, true},
        {"multiples below 1 shrink to fit", 640, 400, 0x0009, 1024, 768, true, true, false, false, 614, 768,
         true},
        {"aspect 1 x 1, no autozoom", 640, 480, 0x0008, 640, 480, false, false, false, false, 640, 480,
         false},
        {"fixed window, larger picture", 800, 600, 0x0008, 640, 480, true, false, true, false, 640, 480,
         true},
        {"larger picture, no autozoom", 800, 600, 0x0005, 640, 480, false, false, true, false, 640, 480,
         false},
        {"OpenGL stretches instead", 320, 200, 0x0005, 640, 480, false, false, false, true, 640, 400, false},
    };
    for (const Row &r : rows) {
        bx_options.autozoom.enabled = r.autozoom;
        bx_options.autozoom.integer_coefs = r.integer;
        bx_options.autozoom.fixed_size = r.fixed;
        bx_options.autozoom.width = r.W;
        bx_options.autozoom.height = r.H;
        bx_options.opengl.enabled = r.opengl;
        window(r.W, r.H);
        set_mode(r.w, r.h, 8, 0x10000, r.vco);
        HostSurface *s = videl->getSurface();
        ASSERT_NE(s, nullptr) << r.what;
        EXPECT_EQ(videl->getTargetWidth(), r.tw) << r.what;
        EXPECT_EQ(videl->getTargetHeight(), r.th) << r.what;
        if (r.zoomed) {
            // Compares pointers, not only sizes: a zoomed row must return the zoom surface itself.
            EXPECT_EQ(s, videl->getZoomSurface()) << r.what;
            EXPECT_EQ(s->getWidth(), r.tw) << r.what;
            EXPECT_EQ(s->getHeight(), r.th) << r.what;
            EXPECT_LE(s->getWidth(), std::max(r.W, 2 * r.w)) << r.what;
        } else {
            // The target may differ from the surface here: the OpenGL row reports a 640 x 400
            // target while the surface stays 320 x 200.
            EXPECT_EQ(s->getWidth(), r.w) << r.what << ": the unscaled surface";
            EXPECT_NE(s, videl->getZoomSurface()) << r.what;
        }
    }
    // The options are global and outlive this test, so the flag is put back.
    bx_options.opengl.enabled = false;
}

TEST_F(ZoomTest, NoZoomSurfaceEverWithOpenGl) {
    bx_options.opengl.enabled = true;
    bx_options.autozoom.enabled = true;
    set_mode(320, 200, 16, 0x10000, 0x0005);
    videl->getSurface();
    // Enlarging the window between two calls gives the scaler a second chance to create a zoom
    // surface, which must still be absent afterwards.
    window(1024, 768);
    videl->getSurface();
    EXPECT_EQ(videl->getZoomSurface(), nullptr);
    EXPECT_EQ(videl->getSurface()->getParam(HostSurface::PARAM_ZOOMABLE), 1)
        << "the OpenGL screen stretches it";
    bx_options.opengl.enabled = false;
}

TEST_F(ZoomTest, DoubledPictureIsCentredByTheHostScreen) {
    set_mode(320, 200, 8, 0x10000, 0x0005);
    randomise(0x10000, 320 * 200, 5);
    for (int i = 0; i < 256; i++)
        falcon_colour(i, (uint8_t)i, (uint8_t)(i * 5), (uint8_t)(i * 11));
    show_videl_state();
    const std::vector<int> &xt = videl->getXTable();
    // The table maps a target column to its source column, one entry per target column: 640
    // entries, with columns 6 and 7 both reading source column 3.
    ASSERT_EQ(xt.size(), 640u);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(xt[i], i / 2);

    // The reference: each guest pixel's colour from the bitplanes and the palette, doubled, at (0, 40).
    auto c = [](int v) { return (uint32_t)((v & 0xFC) | ((v & 0xFF) >> 6)); };
    // Each component keeps six bits and repeats its top two below them. The products can exceed a
    // byte, so only their low eight bits count: for i = 100, i * 11 is 0x44C, which becomes 0x4C
    // and then 0x4D.
    auto colour = [&](int i) { return c(i) << 16 | c(i * 5) << 8 | c(i * 11); };
    // Starting from colour 0 also fixes the expected border: 40 lines above and 40 below the
    // 400-line picture.
    Picture want(640, 480, colour(0));
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 640; x++) {
            // Sixteen pixels share eight consecutive plane words, with the leftmost pixel in bit
            // 15. Target column 70 is source column 35, so its words start 32 bytes into the line
            // and its bit is 12.
            const int sx = x / 2, sy = y / 2, bit = 15 - sx % 16;
            int index = 0;
            for (int p = 0; p < 8; p++)
                index |= ((guest_rw(0x10000 + 320 * sy + 16 * (sx / 16) + 2 * p) >> bit) & 1) << p;
            want.at(x, 40 + y) = colour(index);
        }
    Picture seen = picture_of(screen()->getWindowSurface());
    expect_picture(seen, want, "zoom_centred");
}

TEST_F(ZoomTest, LastColumnOfANarrowPictureFillsItsTargetAndNoMore) {
    bx_options.autozoom.enabled = true;
    window(640, 480);
    set_mode(100, 160, 16, 0x10000);
    // The value names its own column and line within a group of eight, so a sample from the wrong
    // place shows up as a wrong number.
    for (int y = 0; y < 160; y++)
        for (int x = 0; x < 100; x++)
            guest_w(0x10000 + 200 * y + 2 * x, (uint16_t)(x + 1000 * (y % 8)));
    HostSurface *s = videl->getSurface();
    ASSERT_EQ(s, videl->getZoomSurface());
    ASSERT_EQ(s->getWidth(), 300);
    ASSERT_EQ(s->getHeight(), 480);
    // Dirty bounds are inclusive, so 299 means the last column was reached and none beyond it was
    // marked.
    EXPECT_EQ(s->getMaxDirtX(), 299);
    SDL_Surface *sdl = s->getSdlSurface();
    // The last twelve target columns of the top line come from source columns 96 to 99, three
    // each; column 299 must hold 99.
    for (int dx = 288; dx < 300; dx++) {
        uint16_t v;
        memcpy(&v, (uint8_t *)sdl->pixels + 2 * dx, 2);
        EXPECT_EQ(v, 96 + (dx - 288) / 3) << dx;
    }
}

TEST_F(ZoomTest, OneChangedCellChangesOnlyItsTargetRectangle) {
    set_mode(160, 96, 8, 0x10000, 0x0005);
    randomise(0x10000, 160 * 96, 9);
    for (int i = 0; i < 256; i++)
        falcon_colour(i, (uint8_t)i, (uint8_t)(i * 5), (uint8_t)(i * 11));
    HostSurface *s = videl->getSurface();
    ASSERT_EQ(s, videl->getZoomSurface());
    // Clearing here leaves the later bounds to describe the second update alone.
    s->clearDirtyRects();
    const Picture before = picture_of(s->getSdlSurface(), 320, 192);
    // Cell (2, 3): lines 48-63, bytes 32-47 of each 160-byte line.
    for (int y = 48; y < 64; y++)
        MEMBaseDiff[0x10000 + 160 * y + 40] ^= 0xFF;
    // The flipped byte belongs to plane 4 and covers source columns 32 to 39. Pixels may change
    // only in the left half of the target cell, yet the dirty bounds below span the whole cell.
    videl->getSurface();
    const Picture after = picture_of(s->getSdlSurface(), 320, 192);
    int changed = 0;
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < 320; x++) {
            if (before.at(x, y) == after.at(x, y)) continue;
            changed++;
            EXPECT_TRUE(x >= 64 && x < 96 && y >= 96 && y < 128) << x << "," << y;
        }
    // Without this, an update that did nothing would pass the loop above.
    EXPECT_GT(changed, 0);
    EXPECT_EQ(s->getMinDirtX(), 64);
    EXPECT_EQ(s->getMaxDirtX(), 95);
    EXPECT_EQ(s->getMinDirtY(), 96);
    EXPECT_EQ(s->getMaxDirtY(), 127);
}

TEST_F(ZoomTest, RepeatedControlWritesKeepTheTargetBounded) {
    set_mode(320, 200, 16, 0x10000, 0x0002); // VGA: multipliers 8 and 1
    videl->getSurface();
    const int first = videl->getTargetWidth();
    // Writing the same value again must derive the width afresh from 320 times 8. Multiplying the
    // previous target instead would grow it past 2560.
    for (int i = 0; i < 20; i++)
        w16(VIDEL::VCO, 0x0002);
    videl->getSurface();
    EXPECT_EQ(first, 2560);
    EXPECT_EQ(videl->getTargetWidth(), first);
    EXPECT_EQ(videl->getTargetHeight(), 200);
}

TEST_F(ZoomTest, AZoomSurfaceSdlRefusedIsMadeAgainAtTheSourceDepth) {
    // Eight times 2048 pixels is wider than SDL makes: the zoom surface is left without pixels. The next,
    // smaller target must get a 16-bit zoom surface again, not the 8-bit one a resize of it would give.
    window(2100, 480);
    set_mode(2048, 64, 16, 0x10000, 0x0002); // VGA: multipliers 8 and 1
    videl->getSurface();
    ASSERT_NE(videl->getZoomSurface(), nullptr);
    // The surface object exists but holds no SDL surface, which is the state the next mode change
    // must recover from.
    ASSERT_EQ(videl->getZoomSurface()->getSdlSurface(), nullptr);
    set_mode(320, 64, 16, 0x10000, 0x0002);
    randomise(0x10000, 640 * 64, 9);
    HostSurface *z = videl->getSurface();
    ASSERT_EQ(z, videl->getZoomSurface());
    ASSERT_NE(z->getSdlSurface(), nullptr);
    EXPECT_EQ(z->getBpp(), 16);
    EXPECT_EQ(z->getWidth(), 2560);
    SDL_Surface *s = z->getSdlSurface();
    uint16_t px;
    memcpy(&px, (uint8_t *)s->pixels + 63 * s->pitch + 2 * 2559, 2);
    EXPECT_EQ(px, guest_rw(0x10000 + 63 * 640 + 2 * 319));
}

} // namespace
