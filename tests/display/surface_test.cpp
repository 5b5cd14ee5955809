// The cell grid and the host surface: marking, bounds, resizing and the failure state.
#include <SDL.h>
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/dirtyrects.h"
#include "host/hostsurface.h"

namespace {

// The marked cells as text, one line per cell row ("#" dirty, "." clean).
std::string cells(const DirtyRects &g) {
    // A grid of 0 x 0 gives an empty string, because neither loop runs and the null cell array is
    // not read.
    std::string s;
    for (int r = 0; r < g.getDirtyHeight(); r++) {
        // The cells are stored row by row, so cell (c, r) is at r * width + c: in a 7-cell-wide
        // grid, column 2 of row 1 is element 9.
        for (int c = 0; c < g.getDirtyWidth(); c++)
            s += g.getDirtyRects()[r * g.getDirtyWidth() + c] ? '#' : '.';
        s += '\n';
    }
    return s;
}

// Corners in pixels, with x1 and y1 inclusive: a fully dirty 100 x 50 grid has (0,0)-(99,49).
struct Bounds {
    int x0, y0, x1, y1;
    bool operator==(const Bounds &) const = default;
};
Bounds bounds(const DirtyRects &g) {
    return {g.getMinDirtX(), g.getMinDirtY(), g.getMaxDirtX(), g.getMaxDirtY()};
}
// GoogleTest finds this operator and prints the corners when a comparison fails, instead of the
// raw bytes of the struct.
std::ostream &operator<<(std::ostream &o, const Bounds &b) {
    return o << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ")";
}

TEST(DirtyRects, NewGridIsAllDirtyAndClearsToEmptyBounds) {
    DirtyRects g(100, 50);
    // A partly covered cell counts as a whole one: 100 / 16 rounds up to 7 and 50 / 16 to 4.
    EXPECT_EQ(g.getDirtyWidth(), 7);
    EXPECT_EQ(g.getDirtyHeight(), 4);
    EXPECT_EQ(cells(g), "#######\n#######\n#######\n#######\n");
    EXPECT_EQ(bounds(g), (Bounds{0, 0, 99, 49}));
    g.clearDirtyRects();
    EXPECT_FALSE(g.hasDirtyRect());
    // Empty bounds are inverted, with the minimum at the grid size and the maximum at 0, so that
    // the first mark can lower one and raise the other.
    EXPECT_EQ(bounds(g), (Bounds{100, 50, 0, 0}));
    EXPECT_EQ(cells(g), ".......\n.......\n.......\n.......\n");
}

// The minimum is rounded down to the start of its cell while the maximum stays the exact last
// pixel: x = 20 with width 1 gives 16 and 20. Bounds are not clipped to the grid, so x = -20 with
// width 30 gives -32 and 9 although one cell is marked. A last pixel beyond the int range becomes
// INT_MAX, and a minimum beyond 64 leaves the starting 64 in place.
TEST(DirtyRects, MarkingTable) {
    struct Row {
        const char *what;
        int x, y, w, h;
        const char *cells; // of a cleared 64 x 64 grid, whose bounds start as (64, 64)-(0, 0)
        Bounds bounds;
    } rows[] = {
        {"one pixel", 20, 3, 1, 1, ".#..\n....\n....\n....\n", {16, 0, 20, 3}},
        {"left of the grid", -20, 5, 30, 10, "#...\n....\n....\n....\n", {-32, 0, 9, 14}},
        {"right of the grid", 70, 10, 5, 5, "....\n....\n....\n....\n", {64, 0, 74, 14}},
        {"below the grid", 8, 80, 5, 5, "....\n....\n....\n....\n", {0, 64, 12, 84}},
        {"across cells", 15, 15, 2, 2, "##..\n##..\n....\n....\n", {0, 0, 16, 16}},
        {"the whole grid and more", -1, -1, 100, 100, "####\n####\n####\n####\n", {-16, -16, 98, 98}},
        {"guest box overflowing int",
         0x7FFFFFF0,
         0,
         0x20,
         1,
         "....\n....\n....\n....\n",
         {64, 0, INT_MAX, 0}},
        {"huge height from the top",
         0,
         0x7FFFFFFF,
         1,
         0x7FFFFFFF,
         "....\n....\n....\n....\n",
         {0, 64, 0, INT_MAX}},
    };
    for (const Row &r : rows) {
        DirtyRects g(64, 64);
        // A new grid is all dirty, which would hide what the mark below adds.
        g.clearDirtyRects();
        g.setDirtyRect(r.x, r.y, r.w, r.h);
        EXPECT_EQ(cells(g), r.cells) << r.what;
        EXPECT_EQ(bounds(g), r.bounds) << r.what;
    }
}

TEST(DirtyRects, LineMarksItsBoundingBox) {
    DirtyRects a(64, 64), b(64, 64);
    a.clearDirtyRects();
    b.clearDirtyRects();
    // The end points are given in descending order and both belong to the line, so the box is 10 -
    // 2 + 1 = 9 wide and 40 - 8 + 1 = 33 high.
    a.setDirtyLine(10, 40, 2, 8);
    b.setDirtyRect(2, 8, 9, 33);
    EXPECT_EQ(cells(a), cells(b));
    EXPECT_EQ(bounds(a), bounds(b));
}

TEST(DirtyRects, SizesOutsideSdlsGiveAnEmptyGrid) {
    for (auto [w, h] :
         std::vector<std::pair<int, int>>{{-1, 10}, {10, -5}, {16384, 10}, {10, 65536}, {1048560, 32767}}) {
        DirtyRects g(w, h);
        EXPECT_EQ(g.getDirtyWidth(), 0) << w << "x" << h;
        EXPECT_EQ(g.getDirtyHeight(), 0);
        EXPECT_EQ(g.getDirtyRects(), nullptr);
        EXPECT_FALSE(g.hasDirtyRect());
        g.setDirtyRect(0, 0, 100, 100); // nothing to mark, nothing to crash
    }
}

TEST(HostSurface, ParametersAndTheirRange) {
    HostSurface s(32, 32, 16);
    EXPECT_EQ(s.getParam(0), 0);
    EXPECT_EQ(s.getParam(1), 0);
    EXPECT_EQ(s.getParam(2), 100);
    // Indexes 7 and -1 are outside the parameters: the write is dropped and a later read gives 0.
    s.setParam(7, 1);
    s.setParam(-1, 1);
    EXPECT_EQ(s.getParam(7), 0);
    EXPECT_EQ(s.getParam(-1), 0);
    EXPECT_EQ(s.getBpp(), 16);
    // Red takes the top five bits, so full red is 31 << 11 = 0xF800.
    EXPECT_EQ(s.getSdlSurface()->format->Rmask, 0xF800u) << "SDL's default 16-bit layout";
}

TEST(HostSurface, ResizeKeepsALargeEnoughSurface) {
    HostSurface s(640, 480, 8);
    SDL_Surface *before = s.getSdlSurface();
    s.resize(320, 200);
    EXPECT_EQ(s.getSdlSurface(), before);
    // The SDL surface stays 640 wide while getWidth() reports 320, so code that walks the pixels
    // must step by the surface's pitch and not by the reported width.
    EXPECT_EQ(s.getSdlSurface()->w, 640);
    EXPECT_EQ(s.getWidth(), 320);
    EXPECT_EQ(s.getHeight(), 200);
    EXPECT_EQ(s.getDirtyWidth(), 20);
    EXPECT_EQ(s.getDirtyHeight(), 13);
    // The grid is rebuilt for the new size with every cell marked, even though the pixels stay in
    // the same surface.
    EXPECT_EQ(cells(s).find('.'), std::string::npos) << "all dirty";
}

TEST(HostSurface, ResizeToALargerOrForcedSizePadsAndKeepsThePalette) {
    for (bool force : {false, true}) {
        HostSurface s(force ? 200 : 50, 20, 8);
        SDL_Color colours[256];
        // Red differs for every index, so a shifted or partial copy of the palette would show.
        // Blue wraps at 256: entry 40 is (40, 215, 24).
        for (int i = 0; i < 256; i++)
            colours[i] = {(Uint8)i, (Uint8)(255 - i), (Uint8)(i * 7), 0};
        s.setPalette(colours, 0, 256);
        s.resize(100, 50, force);
        ASSERT_NE(s.getSdlSurface(), nullptr);
        // Resizing pads the allocation to whole 16-pixel cells, 7 * 16 = 112 by 4 * 16 = 64, while
        // the reported size stays 100 x 50.
        EXPECT_EQ(s.getSdlSurface()->w, 112);
        EXPECT_EQ(s.getSdlSurface()->h, 64);
        EXPECT_EQ(s.getWidth(), 100);
        EXPECT_EQ(s.getHeight(), 50);
        // The palette is fetched after the resize because it belongs to the new SDL surface.
        const SDL_Palette *pal = s.getSdlSurface()->format->palette;
        ASSERT_NE(pal, nullptr);
        for (int i = 0; i < 256; i++) {
            ASSERT_EQ(pal->colors[i].r, colours[i].r) << i;
            ASSERT_EQ(pal->colors[i].g, colours[i].g) << i;
            ASSERT_EQ(pal->colors[i].b, colours[i].b) << i;
        }
    }
}

TEST(HostSurface, FailureStateAndRecovery) {
    // Wider than SDL makes: no SDL surface, 0 x 0, an empty grid, and setPalette does nothing.
    HostSurface s(20000, 10, 8);
    EXPECT_EQ(s.getSdlSurface(), nullptr);
    EXPECT_EQ(s.getWidth(), 0);
    EXPECT_EQ(s.getHeight(), 0);
    EXPECT_EQ(s.getBpp(), 0);
    EXPECT_EQ(s.getDirtyWidth() * s.getDirtyHeight(), 0);
    SDL_Color c = {1, 2, 3, 0};
    s.setPalette(&c, 0, 1);

    // Resizing it makes a new 8-bit surface of the new size.
    s.resize(100, 50);
    ASSERT_NE(s.getSdlSurface(), nullptr);
    EXPECT_EQ(s.getBpp(), 8);
    EXPECT_EQ(s.getWidth(), 100);
    EXPECT_EQ(s.getDirtyWidth(), 7);

    // And resizing beyond SDL's limits (or below 0) gives the failure state again.
    s.resize(1048560, 32767);
    EXPECT_EQ(s.getSdlSurface(), nullptr);
    EXPECT_EQ(s.getWidth(), 0);
    EXPECT_EQ(s.getDirtyRects(), nullptr);
    // A working surface is made first, so the negative width is seen to discard it.
    s.resize(64, 64);
    s.resize(-4, 64);
    EXPECT_EQ(s.getSdlSurface(), nullptr);
}

TEST(HostSurface, PaletteEntriesOutsideTheTableAreNotSet) {
    HostSurface s(16, 16, 8);
    SDL_Color before[256];
    // A copy is needed here, since the pointer leads to the live table that setPalette changes.
    memcpy(before, s.getSdlSurface()->format->palette->colors, sizeof(before));
    SDL_Color colours[300];
    for (SDL_Color &c : colours)
        c = {9, 9, 9, 0};
    s.setPalette(colours, 300, 1);
    s.setPalette(colours, 256, 10);
    // This range covers entries -10 to -6 and ends before the table starts.
    s.setPalette(colours, -10, 5);
    s.setPalette(colours, 0, 0);
    s.setPalette(colours, 0, -3);
    EXPECT_EQ(memcmp(before, s.getSdlSurface()->format->palette->colors, sizeof(before)), 0);

    // A range that reaches past either end sets only its entries inside 0-255.
    colours[10] = {1, 2, 3, 0};
    // Entry i takes colours[i - first], so skipping the ten entries below 0 must also skip ten
    // source colours: 0 - (-10) = 10.
    s.setPalette(colours, -10, 11); // entry 0 from colours[10]
    colours[5] = {4, 5, 6, 0};
    s.setPalette(colours + 5, 255, 40); // entry 255 from colours[5]
    const SDL_Color *pal = s.getSdlSurface()->format->palette->colors;
    EXPECT_EQ(pal[0].r, 1);
    EXPECT_EQ(pal[0].b, 3);
    EXPECT_EQ(pal[255].r, 4);
    // The neighbours of both changed entries keep their old red, so the clipped ranges did not
    // spill inwards.
    EXPECT_EQ(pal[1].r, before[1].r);
    EXPECT_EQ(pal[254].r, before[254].r);
}

} // namespace
