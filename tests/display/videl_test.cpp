// The VIDEL: mode decoding, the pixel aspect, conversion of guest video memory (against a reference
// conversion written here), fine scroll, the palettes, change detection and pictures at the block's end.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>

#include "core/parameters.h"
#include "cpu/memory.h"
#include "display_support.h"
#include "host/hostsurface.h"

namespace {

class VidelTest : public DisplayTest {
  protected:
    // Random video memory for a picture of rows lines of stride bytes at base.
    void randomise(uint32_t base, size_t bytes, uint32_t seed) {
        for (size_t i = 0; i < bytes; i++) {
            seed = seed * 1664525 + 1013904223;
            MEMBaseDiff[base + i] = (uint8_t)(seed >> 24);
        }
    }
    // What the surface should hold at (x, y): the colour index in the bitplane modes, the pixel word at 16
    // bits, read pixel by pixel from guest memory.
    static uint32_t reference(uint32_t base, int strideBytes, int bpp, int fine, int x, int y) {
        const uint32_t line = base + (uint32_t)(strideBytes * y);
        if (bpp == 16) return guest_rw(line + 2 * x);
        const int pos = x + fine, group = pos / 16, bit = 15 - pos % 16;
        uint32_t index = 0;
        for (int p = 0; p < bpp; p++)
            index |= ((guest_rw(line + 2 * (bpp * group + p)) >> bit) & 1u) << p;
        return index;
    }
    static uint32_t pixel(SDL_Surface *s, int x, int y) {
        const uint8_t *q = (const uint8_t *)s->pixels + y * s->pitch;
        if (s->format->BytesPerPixel == 2) {
            uint16_t v;
            memcpy(&v, q + 2 * x, 2);
            return v;
        }
        return q[x];
    }
    // Compares the converted surface with the reference; the failing pair is written as pictures.
    void expect_converted(HostSurface *s, uint32_t base, int strideBytes, int bpp, int fine,
                          const std::string &name) {
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->getSdlSurface(), nullptr);
        Picture seen(s->getWidth(), s->getHeight()), want(s->getWidth(), s->getHeight());
        for (int y = 0; y < s->getHeight(); y++)
            for (int x = 0; x < s->getWidth(); x++) {
                seen.at(x, y) = pixel(s->getSdlSurface(), x, y) * 0x010101u;
                want.at(x, y) = reference(base, strideBytes, bpp, fine, x, y) * 0x010101u;
            }
        expect_picture(seen, want, name);
    }
    int dirty_cells(HostSurface *s) {
        int n = 0;
        for (int i = 0; i < s->getDirtyWidth() * s->getDirtyHeight(); i++)
            n += s->getDirtyRects()[i] != 0;
        return n;
    }
};

TEST_F(VidelTest, DecodesDepthSizeAndBase) {
    struct Row {
        uint16_t falcon;
        uint8_t st;
        int bpp;
    } depths[] = {{0x0100, 0, 16}, {0x0100, 1, 16}, {0x0000, 1, 2}, {0x0000, 0, 4}, {0x0000, 2, 1},
                  {0x0010, 0, 8},  {0x0400, 0, 1},  {0x0510, 0, 1}, {0x0110, 0, 16}};
    for (const Row &r : depths) {
        w16(VIDEL::FALCON_SHIFT, r.falcon);
        w8(VIDEL::ST_SHIFT, r.st);
        EXPECT_EQ(videl->getBpp(), r.bpp) << std::hex << r.falcon << " " << (int)r.st;
    }
    w16(VIDEL::FALCON_SHIFT, 0);
    w8(VIDEL::ST_SHIFT, 0);
    w16(VIDEL::LINE_WIDTH, 160);
    EXPECT_EQ(videl->getWidth(), 640);
    w16(VIDEL::FALCON_SHIFT, 0x100);
    EXPECT_EQ(videl->getWidth(), 160);

    w16(VIDEL::VDB, 0x3F);
    w16(VIDEL::VDE, 0x3FF);
    w16(VIDEL::VCO, 0x0008);
    EXPECT_EQ(videl->getHeight(), 480);
    w16(VIDEL::VCO, 0x0009);
    EXPECT_EQ(videl->getHeight(), 240);
    w16(VIDEL::VCO, 0x000A); // interlace: full height in half-lines
    EXPECT_EQ(videl->getHeight(), 960);

    w8(VIDEL::VIDEO_BASE_HI, 0x12);
    w8(VIDEL::VIDEO_BASE_MID, 0x34);
    w8(VIDEL::VIDEO_BASE_LO, 0x56);
    EXPECT_EQ(videl->getVramAddress(), 0x123456u);
}

TEST_F(VidelTest, FalconShiftModeZeroClearsTheStShiftMode) {
    w8(VIDEL::ST_SHIFT, 1);
    w16(VIDEL::FALCON_SHIFT, 0);
    EXPECT_EQ(guest_rw(VIDEL::ST_SHIFT) >> 8, 0);

    // 0x0010 over a register whose low byte was not 0: the word never reads 0.
    w16(VIDEL::FALCON_SHIFT, 0x0001);
    w8(VIDEL::ST_SHIFT, 1);
    w16(VIDEL::FALCON_SHIFT, 0x0010);
    EXPECT_EQ(MEMBaseDiff[VIDEL::ST_SHIFT], 1);
    // From 0x0000 the word reads 0 once its high byte is written.
    w16(VIDEL::FALCON_SHIFT, 0);
    w8(VIDEL::ST_SHIFT, 1);
    w16(VIDEL::FALCON_SHIFT, 0x0010);
    EXPECT_EQ(MEMBaseDiff[VIDEL::ST_SHIFT], 0);
}

TEST_F(VidelTest, AspectFromTheVideoControlAndTheMonitor) {
    struct Row {
        int monitor; // 1 TV, else VGA
        std::vector<uint16_t> writes;
        int x, y;
    } rows[] = {
        {0, {0x0005}, 2, 2},
        {0, {0x0008}, 1, 1},
        {1, {0x0000}, 2, 2},
        {0, {0x0002}, 8, 1},
        {0, {0x0004, 0x000C}, 2, 1},                 // bits 2-3 = 3 keep the factor 2 chosen before
        {0, {0x000E, 0x000E, 0x000E, 0x000E}, 2, 1}, // repeated writes: the same, never growing
        {1, {0x000E, 0x000E, 0x000E, 0x000E}, 1, 2},
        {1, {0x0000, 0x000E, 0x000E}, 2, 1},
    };
    for (const Row &r : rows) {
        bx_options.video.videl_monitor = (int8_t)(r.monitor ? 1 : 0);
        videl->reset();
        w16(VIDEL::VCO, 0x0008); // a known start: factor 1
        videl->reset();
        for (uint16_t v : r.writes)
            w16(VIDEL::VCO, v);
        EXPECT_EQ(videl->getXMultiplier(), r.x)
            << "monitor " << r.monitor << " last 0x" << std::hex << r.writes.back();
        EXPECT_EQ(videl->getYMultiplier(), r.y)
            << "monitor " << r.monitor << " last 0x" << std::hex << r.writes.back();
    }
}

TEST_F(VidelTest, ConvertsEveryDepthWithAndWithoutFineScroll) {
    for (int bpp : {1, 2, 4, 8, 16})
        for (int fine : {0, 5, 15}) {
            if (bpp == 16 && fine) continue; // below
            const uint32_t base = 0x20000;
            set_mode(320, 80, bpp, base);
            w16(VIDEL::HSCROLL, (uint16_t)fine);
            const int strideBytes = 2 * (320 * bpp / 16 + (fine ? bpp : 0));
            randomise(base, (size_t)strideBytes * 80, (uint32_t)(bpp * 100 + fine));
            HostSurface *s = videl->getSurface();
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->getWidth(), 320);
            EXPECT_EQ(s->getHeight(), 80);
            EXPECT_EQ(s->getBpp(), bpp == 16 ? 16 : 8);
            expect_converted(s, base, strideBytes, bpp, fine,
                             "convert_" + std::to_string(bpp) + "_" + std::to_string(fine));
        }
    // At 16 bits the fine scroll only lengthens the stride.
    set_mode(320, 80, 16, 0x20000);
    w16(VIDEL::HSCROLL, 3);
    expect_converted(videl->getSurface(), 0x20000, 2 * (320 + 16), 16, 0, "convert_16_scrolled");
}

TEST_F(VidelTest, LineOffsetLengthensTheStride) {
    set_mode(320, 32, 4, 0x30000);
    w16(VIDEL::LINE_OFFSET, 24);
    randomise(0x30000, 2 * (80 + 24) * 32, 7);
    expect_converted(videl->getSurface(), 0x30000, 2 * (80 + 24), 4, 0, "line_offset");
}

TEST_F(VidelTest, PalettesStAndFalcon) {
    set_mode(320, 64, 4, 0x10000);
    w16(VIDEL::ST_PALETTE + 2 * 3, 0x0725);
    falcon_colour(0, 0xFC, 0x80, 0x00);
    falcon_colour(3, 0x40, 0x40, 0x40);
    // The ST palette by the hold timer, or by the word at 0xFF8260 not being 0.
    for (uint16_t hht : {16, 23, 62}) {
        w16(VIDEL::HHT, hht);
        w16(VIDEL::FALCON_SHIFT, 0x0010); // a Falcon mode, still the ST palette
        HostSurface *s = videl->getSurface();
        const SDL_Color c = s->getSdlSurface()->format->palette->colors[3];
        EXPECT_EQ(c.r, 7 * 34) << hht;
        EXPECT_EQ(c.g, 2 * 34);
        EXPECT_EQ(c.b, 5 * 34);
    }
    w16(VIDEL::HHT, 0);
    w16(VIDEL::FALCON_SHIFT, 0);
    w8(VIDEL::ST_SHIFT, 0);
    w8(VIDEL::ST_SHIFT + 1, 1); // the word at 0xFF8260 not 0
    w16(VIDEL::ST_PALETTE + 2 * 3, 0x0111);
    EXPECT_EQ(videl->getSurface()->getSdlSurface()->format->palette->colors[3].r, 34);

    w8(VIDEL::ST_SHIFT + 1, 0);
    w16(VIDEL::FALCON_SHIFT, 0x0010);
    falcon_colour(3, 0x40, 0x40, 0x40);
    const SDL_Color *pal = videl->getSurface()->getSdlSurface()->format->palette->colors;
    EXPECT_EQ(pal[0].r, 255);
    EXPECT_EQ(pal[0].g, 130);
    EXPECT_EQ(pal[0].b, 0);
    EXPECT_EQ(pal[3].r, 0x41);
}

TEST_F(VidelTest, OnlyChangesMarkCells) {
    set_mode(320, 64, 8, 0x10000);
    randomise(0x10000, 320 * 64, 3);
    HostSurface *s = videl->getSurface();
    s->clearDirtyRects();
    videl->getSurface();
    EXPECT_EQ(dirty_cells(s), 0) << "an unchanged picture marks no cell";

    MEMBaseDiff[0x10000 + 320 * 20 + 40] ^= 0x55; // line 20, bytes 40: cell column 2 (16 bytes per cell)
    videl->getSurface();
    EXPECT_EQ(dirty_cells(s), 1);
    EXPECT_EQ(s->getDirtyRects()[1 * s->getDirtyWidth() + 2], 1);
    expect_converted(s, 0x10000, 320, 8, 0, "changed_cell");

    s->clearDirtyRects();
    falcon_colour(200, 1, 2, 3);
    videl->getSurface();
    EXPECT_EQ(dirty_cells(s), s->getDirtyWidth() * s->getDirtyHeight()) << "a palette write marks all";
}

TEST_F(VidelTest, TrueColourToEightPlanesMakesAnEightBitSurfaceWithThePalette) {
    set_mode(320, 64, 16, 0x10000);
    HostSurface *first = videl->getSurface();
    EXPECT_EQ(first->getBpp(), 16);
    falcon_colour(9, 0x80, 0x40, 0x20);
    set_mode(320, 64, 8, 0x10000);
    HostSurface *s = videl->getSurface();
    ASSERT_EQ(s->getBpp(), 8);
    EXPECT_EQ(s->getSdlSurface()->format->palette->colors[9].r, 0x82);
    EXPECT_EQ(s->getSdlSurface()->format->palette->colors[9].b, 0x20);
}

TEST_F(VidelTest, SenselessRegistersStillGiveAtLeast64x64) {
    w16(VIDEL::LINE_WIDTH, 0);
    w16(VIDEL::VDB, 0x300);
    w16(VIDEL::VDE, 0x100);
    HostSurface *s = videl->getSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getWidth(), 64);
    EXPECT_EQ(s->getHeight(), 64);
}

TEST_F(VidelTest, AModeSdlCannotMakeGivesNoPictureAndNoGrid) {
    w16(VIDEL::FALCON_SHIFT, 0x400); // one plane: width 16 x line width
    w16(VIDEL::LINE_WIDTH, 0xFFFF);
    w16(VIDEL::VDB, 0);
    w16(VIDEL::VDE, 0xFFFF);
    w16(VIDEL::VCO, 0x000A);
    HostSurface *s = videl->getSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getSdlSurface(), nullptr);
    EXPECT_EQ(s->getDirtyWidth() * s->getDirtyHeight(), 0);
    screen()->bootDone();
    screen()->refresh(); // draws nothing, crashes nothing
}

TEST_F(VidelTest, AModeAfterOneSdlCouldNotMakeKeepsItsDepthAndPalette) {
    // A mode too wide for SDL leaves the surface without pixels; the next mode that fits must get a
    // surface of its own depth again (not the 8-bit one an empty surface would be resized into) and, at 8
    // planes, the guest's palette.
    for (int bpp : {16, 8}) {
        SCOPED_TRACE(bpp);
        falcon_colour(1, 0xFC, 0x80, 0x00);
        set_mode(320, 64, bpp, 0x40000);
        videl->getSurface(); // shown once: the palette has gone to the surface
        w16(VIDEL::LINE_WIDTH, 0xFFFF);
        HostSurface *s = videl->getSurface();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getSdlSurface(), nullptr);
        set_mode(320, 64, bpp, 0x40000);
        randomise(0x40000, 640 * 64, 5);
        s = videl->getSurface();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getBpp(), bpp == 16 ? 16 : 8);
        expect_converted(s, 0x40000, 320 * bpp / 8, bpp, 0, "after_refused_mode");
        if (bpp == 8) {
            const SDL_Color c = s->getSdlSurface()->format->palette->colors[1];
            EXPECT_EQ((int)c.r << 16 | c.g << 8 | c.b, 0xFF8200);
        }
    }
}

TEST_F(VidelTest, NarrowLinesStayInsideTheirRows) {
    // 100 pixels at 16 bits and 322 at 8 planes end inside a cell: the pixels beyond stay untouched.
    for (auto [width, bpp] : {std::pair{100, 16}, std::pair{322, 8}}) {
        set_mode(width, 40, bpp, 0x40000);
        const int strideBytes = width * bpp / 8;
        randomise(0x40000, (size_t)strideBytes * 40 + 64, (uint32_t)width);
        HostSurface *s = videl->getSurface();
        ASSERT_EQ(s->getWidth(), width);
        expect_converted(s, 0x40000, strideBytes, bpp, 0, "narrow_" + std::to_string(width));
        EXPECT_EQ(s->getSdlSurface()->w, width) << "a new surface is exactly the picture's size";
    }
}

TEST_F(VidelTest, LinesPastTheEndOfFastRamAreNotReadAndShowColourZero) {
    // A picture starting high in the I/O area whose long lines run through FastRAM and past its end.
    const uint64_t end = (uint64_t)FastRAMBase + FastRAMSize;
    const uint32_t base = 0xFF0000;
    set_mode(320, 160, 16, base);
    w16(VIDEL::LINE_OFFSET, 0xFFFF);
    const int64_t stride = 2 * (0xFFFF + 320);
    ASSERT_LT(base + stride * 100, (int64_t)end);
    ASSERT_GT(base + stride * 159, (int64_t)end) << "the last lines lie past the block";
    for (int y = 0; y < 160; y++) {
        const uint64_t line = base + stride * y;
        for (int x = 0; x < 320; x++)
            if (line + 2 * x + 2 <= end) guest_w((uint32_t)(line + 2 * x), (uint16_t)(x * 7 + y * 13 + 1));
    }
    HostSurface *s = videl->getSurface();
    ASSERT_NE(s, nullptr);
    Picture seen(320, 160), want(320, 160);
    for (int y = 0; y < 160; y++)
        for (int x = 0; x < 320; x++) {
            seen.at(x, y) = pixel(s->getSdlSurface(), x, y);
            // A cell is read only when all its lines lie inside the block.
            const int r = y / 16, c = x / 16;
            const uint64_t last = base + stride * (16 * r + 15) + 32 * c + 32;
            want.at(x, y) = last <= end ? (uint16_t)(x * 7 + y * 13 + 1) : 0;
        }
    expect_picture(seen, want, "past_the_block");
}

TEST(VidelAdler, MatchesTheByteByByteChecksum) {
    uint32_t seed = 99;
    std::vector<uint8_t> mem(16 * 600);
    for (uint8_t &b : mem)
        b = (uint8_t)((seed = seed * 1103515245 + 12345) >> 16);
    std::fill(mem.begin(), mem.begin() + 512, 0xFF); // the largest sums a cell can make
    for (int bytes : {1, 2, 4, 8, 16, 32, 7})
        for (int rows : {1, 5, 16})
            for (int pitch : {bytes, 600}) {
                uint32_t a = 1, b = 0;
                for (int r = 0; r < rows; r++)
                    for (int i = 0; i < bytes; i++) {
                        a = (a + mem[(size_t)r * pitch + i]) % 65521;
                        b = (b + a) % 65521;
                    }
                EXPECT_EQ(VIDEL::calc_adler(mem.data(), bytes, rows, pitch), b << 16 | a)
                    << bytes << " x " << rows << " pitch " << pitch;
            }
    EXPECT_EQ(VIDEL::calc_adler(mem.data(), 0, 16, 32), 1u);
    EXPECT_EQ(VIDEL::calc_adler(mem.data(), 32, -1, 32), 1u);
}

} // namespace
