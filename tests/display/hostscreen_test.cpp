// The host screen on SDL's dummy driver, judged by the window's pixels: the refresh rate, sizing and
// centring, drawing only dirty cells, the display states, screenshots and a refused video mode.
#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/parameters.h"
#include "cpu/memory.h"
#include "display_support.h"

namespace {

// Draws a 256-colour 8-plane test picture: pixel (x, y) has colour index (x / 4 + y) & 255, over a palette
// whose entry i is (i, 255 - i, i * 3).
void draw_8plane(uint32_t base, int width, int height) {
    // Must equal the line width that set_mode writes for 8 planes: 160 words at width 320.
    const int words = width / 2; // 8 planes: 8 words per 16 pixels
    for (int y = 0; y < height; y++)
        for (int g = 0; g < width / 16; g++)
            for (int p = 0; p < 8; p++) {
                // Each word holds one plane of 16 pixels, the leftmost in the top bit. Pixel (20,
                // 3) has index 20 / 4 + 3 = 8, so in group 1 only the word of plane 3 gets its
                // bit, 0x8000 >> 4 = 0x0800. At width 320 that word sits at base + 2 * (160 * 3 +
                // 8 + 3) = base + 982.
                uint16_t w = 0;
                for (int k = 0; k < 16; k++) {
                    const int index = ((16 * g + k) / 4 + y) & 255;
                    if (index & (1 << p)) w |= 0x8000 >> k;
                }
                guest_w(base + 2 * (words * y + 8 * g + p), w);
            }
}
uint32_t palette_rgb(int i) {
    // A palette byte is expected with its low two bits replaced by a copy of its top two: 200
    // (0xC8) becomes 0xCB, and 255 stays 255. Values past 255 wrap as the uint8_t cast in SetUp
    // does, so i * 3 = 600 counts as 0x58 and gives 0x59.
    auto c = [](int v) { return (uint32_t)((v & 0xFC) | ((v & 0xFF) >> 6)); };
    return c(i) << 16 | c(255 - i) << 8 | c(i * 3);
}

// Adds a known picture to DisplayTest: SetUp loads the palette that palette_rgb predicts,
// show_videl puts the indexed pattern on screen, and expected computes the window that should
// result.
class HostScreenTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        for (int i = 0; i < 256; i++)
            falcon_colour(i, (uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i * 3));
    }
    // A VIDEL picture of 8 planes shown in state 2.
    void show_videl(int width, int height) {
        set_mode(width, height, 8, 0x10000);
        draw_8plane(0x10000, width, height);
        show_videl_state();
    }
    // The expected window with the test picture (its top-left w x h part) at (x, y); the 8-bit window is
    // cleared to pixel value 0, which shows palette entry 0.
    Picture expected(int W, int H, int x0, int y0, int w, int h) {
        // Entry 0 is (0, 255, 0), so the border is green. The loops cut the picture at the right
        // and bottom edges only, so x0 and y0 must not be negative.
        Picture p(W, H, palette_rgb(0));
        for (int y = 0; y < h && y0 + y < H; y++)
            for (int x = 0; x < w && x0 + x < W; x++)
                p.at(x0 + x, y0 + y) = palette_rgb((x / 4 + y) & 255);
        return p;
    }
};

TEST_F(HostScreenTest, ResetOpensTheStartWindow) {
    SDL_Surface *s = screen()->getWindowSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 640);
    EXPECT_EQ(s->h, 480);
    EXPECT_EQ(screen()->getBpp(), 8);
    EXPECT_EQ(screen()->getDisplayState(), HostScreen::STATE_GUI);
    char *title = nullptr, *icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "Velkor " VELKOR_VERSION "  (Press the [LM+,] key for SETUP)");
    EXPECT_STREQ(icon, "Velkor");
}

TEST_F(HostScreenTest, OnlyEveryVidelRefreshthCallDraws) {
    bx_options.video.videl_refresh = 3;
    // Screenshots go to the current directory, so the test moves into a fresh one; mkdtemp fills
    // in the name in place, hence the writable array.
    char dir[] = "/tmp/velkor-snap-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // The request is carried out only by a refresh that draws, so the file shows whether a call
    // drew.
    screen()->doScreenshot();
    screen()->refresh();
    screen()->refresh();
    EXPECT_FALSE(std::filesystem::exists("snap000.bmp")) << "the first two calls draw nothing";
    screen()->refresh();
    EXPECT_TRUE(std::filesystem::exists("snap000.bmp")) << "the third draws";
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

TEST_F(HostScreenTest, SmallPictureIsCentredInTheMinimumWindow) {
    show_videl(320, 200);
    EXPECT_EQ(screen()->getDisplayState(), HostScreen::STATE_VIDEL);
    EXPECT_EQ(screen()->getWidth(), 640);
    EXPECT_EQ(screen()->getHeight(), 480);
    EXPECT_EQ(screen()->getBpp(), 8);
    // Centring gives x = (640 - 320) / 2 = 160 and y = (480 - 200) / 2 = 140.
    expect_picture(window(), expected(640, 480, 160, 140, 320, 200), "centred");
}

TEST_F(HostScreenTest, FixedSizeWindowClipsALargerPictureAtTheRightAndBottom) {
    bx_options.autozoom.fixed_size = true;
    bx_options.autozoom.width = 640;
    bx_options.autozoom.height = 480;
    show_videl(800, 600);
    EXPECT_EQ(screen()->getWidth(), 640);
    EXPECT_EQ(screen()->getHeight(), 480);
    // Centring would give -80 and -60; instead the picture starts at (0, 0) and loses 160 columns
    // and 120 rows.
    expect_picture(window(), expected(640, 480, 0, 0, 800, 600), "clipped");

    // With FixedSize the window keeps its size whatever is shown.
    bx_options.autozoom.width = 700;
    show_videl(320, 200);
    EXPECT_EQ(screen()->getWidth(), 700);
    EXPECT_EQ(screen()->getHeight(), 480);
}

TEST_F(HostScreenTest, ResizeWindowAppliesAtTheNextDrawnRefreshUntilAnotherSizeIsShown) {
    show_videl(320, 200);
    screen()->resizeWindow(800, 600);
    // The request alone changes nothing. The next refresh resizes the window, and after one more
    // the picture is checked at ((800 - 320) / 2, (600 - 200) / 2) = (240, 200).
    EXPECT_EQ(screen()->getWidth(), 640);
    screen()->refresh();
    EXPECT_EQ(screen()->getWidth(), 800);
    EXPECT_EQ(screen()->getHeight(), 600);
    screen()->refresh();
    expect_picture(window(), expected(800, 600, 240, 200, 320, 200), "resized");

    set_mode(640, 400, 8, 0x10000); // another size: the window follows it again
    draw_8plane(0x10000, 640, 400);
    screen()->refresh();
    EXPECT_EQ(screen()->getWidth(), 640);
    EXPECT_EQ(screen()->getHeight(), 480);
}

// A screen whose surfaces the test draws itself.
class DrawTest : public HostScreenTest {
  protected:
    // Paints the SDL surface directly, so no cell becomes dirty and the caller must mark what
    // changed.
    void fill(HostSurface *s, Uint8 index) { SDL_FillRect(s->getSdlSurface(), nullptr, index); }
};

TEST_F(DrawTest, OnlyDirtyCellsReachTheWindowOrTheirBoundsWithSingleBlit) {
    for (bool single : {false, true}) {
        bx_options.video.single_blit_composing = single;
        bx_options.video.single_blit_refresh = single;
        HostSurface *s = screen()->createSurface(64, 48, 8);
        SDL_Color pal[3] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}};
        s->setPalette(pal, 0, 3);
        // SDL matches colours between the palettes of two 8-bit surfaces, so the window needs the
        // same entries for red and blue to come out exactly.
        SDL_SetPalette(screen()->getWindowSurface(), SDL_LOGPAL | SDL_PHYSPAL, pal, 0, 3);
        fill(s, 1);
        screen()->drawSurfaceToScreen(s); // all dirty: red everywhere at (288, 216)
        screen()->refreshScreen();
        fill(s, 2);
        // Cells are 16 x 16, so a one-pixel rectangle marks its whole cell: (63, 47) stands for
        // columns 48-63 and rows 32-47. The two cells are opposite corners, so their bounds are
        // the whole 64 x 48 surface. Single blit therefore turns everything blue, while cell runs
        // leave the rest red.
        s->setDirtyRect(0, 0, 1, 1);   // top-left cell
        s->setDirtyRect(63, 47, 1, 1); // bottom-right cell
        int x = -1, y = -1;
        screen()->drawSurfaceToScreen(s, &x, &y);
        screen()->refreshScreen();
        EXPECT_EQ(x, 288);
        EXPECT_EQ(y, 216);
        Picture want(640, 480);
        for (int py = 0; py < 48; py++)
            for (int px = 0; px < 64; px++) {
                const bool cell = (px < 16 && py < 16) || (px >= 48 && py >= 32);
                want.at(288 + px, 216 + py) = single || cell ? 0x0000FF : 0xFF0000;
            }
        expect_picture(window(), want, single ? "single_blit" : "cell_runs");
        EXPECT_FALSE(s->hasDirtyRect()) << "drawing clears the surface's cells";
        screen()->destroySurface(s);
        screen()->clearScreen();
    }
}

TEST_F(HostScreenTest, LogoThenVidelWhenThePictureExceeds64x64) {
    HostScreen::logoPathOverride = nullptr;
    const std::string logo = write_logo(200, 100);
    // The override holds only a pointer, so the string must stay alive while a refresh may load
    // the file.
    HostScreen::logoPathOverride = logo.c_str();
    set_mode(320, 64, 8, 0x10000); // exactly 64 lines keeps the logo
    screen()->bootDone();
    for (int i = 0; i < 3; i++)
        screen()->refresh();
    EXPECT_EQ(screen()->getDisplayState(), HostScreen::STATE_LOGO);
    EXPECT_EQ(screen()->getWidth(), 640) << "the window sized to the logo, at least 640 x 480";
    Picture want(640, 480);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 200; x++)
            want.at(220 + x, 190 + y) =
                (uint32_t)(x * 255 / 200) << 16 | (uint32_t)(y * 255 / 100) << 8 | 0x80;
    expect_picture(window(), want, "logo");

    // The width was past 64 already, so both sides must exceed it: the one extra line ends the
    // logo.
    set_mode(320, 65, 8, 0x10000);
    screen()->refresh();
    EXPECT_EQ(screen()->getDisplayState(), HostScreen::STATE_VIDEL);
}

TEST_F(HostScreenTest, MissingLogoIsReportedOnceAndTheVidelPictureFollows) {
    HostScreen::logoPathOverride = "/nonexistent/logo.png";
    // With 64 lines a loaded logo would stay on screen, so the VIDEL state below comes from the
    // failed load and not from the picture's size.
    set_mode(320, 64, 8, 0x10000);
    screen()->bootDone();
    testing::internal::CaptureStderr();
    screen()->refresh();
    EXPECT_EQ(screen()->getDisplayState(), HostScreen::STATE_VIDEL);
    screen()->refresh();
    host->reset(); // a reboot keeps the logo disabled
    screen()->bootDone();
    screen()->refresh();
    // The capture spans both boots and is compared as a whole, so a second message would fail the
    // test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can not load logo from /nonexistent/logo.png file\n");
    EXPECT_EQ(screen()->getDisplayState(), HostScreen::STATE_VIDEL);
}

TEST_F(HostScreenTest, ScreenshotsEqualTheWindowAndKeepEarlierFiles) {
    char dir[] = "/tmp/velkor-snap-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // Occupies the second number, so the second shot must move on to snap002.bmp.
    FILE *f = fopen("snap001.bmp", "w");
    fputs("an earlier shot", f);
    fclose(f);

    show_videl(320, 200);
    screen()->doScreenshot();
    screen()->refresh();
    const Picture first = window();
    screen()->doScreenshot();
    screen()->refresh();
    for (const char *name : {"snap000.bmp", "snap002.bmp"}) {
        SDL_Surface *shot = SDL_LoadBMP(name);
        ASSERT_NE(shot, nullptr) << name;
        expect_picture(picture_of(shot), first, std::string("shot_") + name);
        SDL_FreeSurface(shot);
    }
    FILE *g = fopen("snap001.bmp", "r");
    char text[32] = {};
    ASSERT_NE(fgets(text, sizeof(text), g), nullptr);
    fclose(g);
    EXPECT_STREQ(text, "an earlier shot");
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

TEST_F(HostScreenTest, FullScreenToggleAndRefusal) {
    screen()->toggleFullScreen();
    // The dummy driver reports no full-screen surface: the setting follows what was obtained.
    EXPECT_EQ(bx_options.video.fullscreen, (screen()->getWindowSurface()->flags & SDL_FULLSCREEN) != 0);
    EXPECT_EQ(screen()->getWidth(), 640);
}

SDL_Surface *refuse_every_mode(int, int, int, Uint32) {
    return nullptr;
}

TEST_F(HostScreenTest, NoVideoModeEndsTheProgramWithAFailureStatus) {
    // The threadsafe style runs the test binary anew for the child, which matters because SDL may
    // have started threads. The hook is set in that child alone, so the parent's host is
    // untouched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HostScreen::setVideoModeHook = refuse_every_mode;
            screen()->setVideoMode(640, 480, 8);
        },
        testing::ExitedWithCode(1), "Can not set video mode\n");
}

TEST(BitplaneToChunky, TheTwoKnownCases) {
    // Two groups of eight plane words, since a shift reads into the next group. The first has
    // plane 0 set at pixel 0 (value 1) and plane 7 at pixel 15 (value 128); the second has plane 0
    // set at its pixel 0.
    const uint16_t planes[16] = {0x8000, 0, 0, 0, 0, 0, 0, 0x0001, 0x8000, 0, 0, 0, 0, 0, 0, 0};
    uint8_t be[32];
    for (int i = 0; i < 16; i++) {
        be[2 * i] = planes[i] >> 8;
        be[2 * i + 1] = planes[i] & 0xFF;
    }
    uint8_t out[16];
    HostScreen::bitplaneToChunky(be, 8, out, 0);
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(out[k], k == 0 ? 1 : k == 15 ? 128 : 0) << k;
    // Output pixel k is now source pixel k + 1: the 128 moves to 14, and 15 takes the 1 from the
    // next group.
    HostScreen::bitplaneToChunky(be, 8, out, 1);
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(out[k], k == 14 ? 128 : k == 15 ? 1 : 0) << k;
}

TEST(BitplaneToChunky, MatchesABitByBitReference) {
    uint32_t seed = 12345;
    // The fixed seed gives the same words in each run, so a failure can be repeated.
    auto rnd = [&] { return seed = seed * 1103515245 + 12345, (uint16_t)(seed >> 12); };
    for (int planes : {1, 2, 3, 4, 8})
        for (int shift = 0; shift < 16; shift++)
            for (int round = 0; round < 20; round++) {
                const int used = planes == 3 ? 1 : planes; // other counts read one plane
                uint16_t words[16];
                uint8_t be[32];
                for (int i = 0; i < 16; i++) {
                    words[i] = rnd();
                    be[2 * i] = words[i] >> 8;
                    be[2 * i + 1] = words[i] & 0xFF;
                }
                uint8_t out[16];
                HostScreen::bitplaneToChunky(be, planes, out, shift);
                for (int k = 0; k < 16; k++) {
                    int want = 0;
                    for (int p = 0; p < used; p++) {
                        // With 4 planes and shift 5, output pixel 12 has pos 17, so it is read
                        // from words[p + 4], bit 15 - 1 = 14.
                        const int pos = k + shift; // pixel pos of the 32 pixels of this and the next group
                        const uint16_t w = pos < 16 ? words[p] : words[p + used];
                        want |= ((w >> (15 - pos % 16)) & 1) << p;
                    }
                    ASSERT_EQ(out[k], want) << "planes " << planes << " shift " << shift << " pixel " << k;
                }
            }
}

} // namespace
