// The fVDI driver's blits (sub-function 6) in their four directions, pixels of guest-memory bitmaps and the
// expansion into them: pictures and bitmap bytes computed here, a copy against an OR onto a cleared
// surface, overlaps, both ways of copying within the surface, boxes far outside it, and refused addresses.
#include "nfvdi_fixture.h"

#include <chrono>

namespace {

constexpr uint32_t END = 0x2000000; // the end of guest memory (16 MB of FastRAM)
constexpr uint32_t FG_LONG = 0x89ABCDEF, BG_LONG = 0x13579BDF;

uint32_t mask_of(int bytes) {
    return bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
}

// Deterministic pixel values.
uint32_t noise(uint32_t x, uint32_t y, uint32_t salt) {
    uint32_t v = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    return v ^ (v >> 13);
}

class VdiBlitTest : public VdiTest {
  protected:
    // A bitmap of pixel values in guest memory, laid out as the blits read it: bit-planes in groups of 16,
    // one byte a pixel (chunky), big-endian words and longs, or three bytes with the first byte lowest.
    struct Bitmap {
        uint32_t address;
        int planes;
        bool chunky;
        uint32_t pitch;
    };
    void put(const Bitmap &b, int x, int y, uint32_t v) {
        const uint32_t row = b.address + (uint32_t)y * b.pitch;
        if (b.chunky) {
            poke_b(row + x, (uint8_t)v);
        } else if (b.planes == 16) {
            poke_w(row + 2 * x, (uint16_t)v);
        } else if (b.planes == 32) {
            poke_l(row + 4 * x, v);
        } else if (b.planes == 24) {
            for (int k = 0; k < 3; k++)
                poke_b(row + 3 * x + k, (uint8_t)(v >> (8 * k)));
        } else {
            const uint32_t group = row + (uint32_t)(x / 16) * b.planes * 2;
            for (int p = 0; p < b.planes; p++) {
                uint16_t w = peek_w(group + 2 * p);
                const uint16_t bit = (uint16_t)(0x8000 >> (x % 16));
                w = (v >> p) & 1 ? w | bit : w & ~bit;
                poke_w(group + 2 * p, w);
            }
        }
    }
    uint32_t get(const Bitmap &b, int x, int y) {
        const uint32_t row = b.address + (uint32_t)y * b.pitch;
        if (b.chunky) return peek_b(row + x);
        if (b.planes == 16) return peek_w(row + 2 * x);
        if (b.planes == 32) return peek_l(row + 4 * x);
        if (b.planes == 24)
            return peek_b(row + 3 * x) | peek_b(row + 3 * x + 1) << 8 | peek_b(row + 3 * x + 2) << 16;
        uint32_t v = 0;
        for (int p = 0; p < b.planes; p++)
            v |= ((peek_w(row + (uint32_t)(x / 16) * b.planes * 2 + 2 * p) >> (15 - x % 16)) & 1u) << p;
        return v;
    }
    // An MFDB at `mfdb` for a cleared bitmap of `rows` lines at `at`, `words` 16-pixel words per plane a
    // line.
    Bitmap bitmap(uint32_t mfdb, int planes, uint16_t words, bool chunky = false, uint32_t at = BITS,
                  int rows = 64) {
        poke_mfdb(mfdb, at, words, chunky ? 0x100 : 0, (uint16_t)planes);
        memset(MEMBaseDiff + at, 0, (size_t)words * planes * 2 * rows);
        return {at, planes, chunky, (uint32_t)words * planes * 2};
    }
    int32_t blit(uint32_t src, int sx, int sy, uint32_t dst, int dx, int dy, int w, int h, uint32_t op) {
        return vdi_call(BLIT, {0, src, (uint32_t)sx, (uint32_t)sy, dst, (uint32_t)dx, (uint32_t)dy,
                               (uint32_t)w, (uint32_t)h, op});
    }
    int bytes() const { return surface()->getSdlSurface()->format->BytesPerPixel; }
    // Every surface pixel 0.
    void clear_surface() {
        for (int y = 0; y < surface()->getHeight(); y++)
            for (int x = 0; x < surface()->getWidth(); x++)
                vdi->hsPutPixel(x, y, 0);
    }
};

TEST_F(VdiBlitTest, MemoryToSurface) {
    // Logic operations 2 and 4 tell S from D; 16, like any past 15, leaves D.
    const struct {
        int planes;
        bool chunky;
        std::vector<int> depths;
    } sources[] = {
        {1, false, {8}},
        {2, false, {8}},
        {3, false, {8}},
        {4, false, {8}},
        {8, false, {8}},
        {8, true, {8}},
        {16, false, {8, 16, 24, 32}},
        {24, false, {8, 16, 24, 32}},
        {32, false, {8, 16, 24, 32}},
    };
    for (const auto &src : sources)
        for (int depth : src.depths)
            for (uint32_t op : {2u, 3u, 4u, 6u, 7u, 16u}) {
                const std::string name = std::to_string(src.planes) + (src.chunky ? " chunky" : " planes") +
                                         " onto " + std::to_string(depth) + " bits, op " + std::to_string(op);
                make_surface(64, 64, depth);
                const Bitmap b = bitmap(MFDB, src.planes, 3, src.chunky);
                const uint32_t valueMask = src.planes >= 32 ? 0xFFFFFFFFu : (1u << src.planes) - 1;
                for (int y = 0; y < 12; y++)
                    for (int x = 0; x < 48; x++)
                        put(b, x, y, noise(x, y, src.planes) & valueMask);
                Picture expected = pixels();
                const uint32_t m = mask_of(bytes());
                // One box inside, one past the right and bottom edges.
                const struct {
                    int sx, sy, dx, dy, w, h;
                } boxes[] = {{5, 2, 17, 20, 30, 8}, {1, 0, 50, 58, 40, 12}};
                for (const auto &box : boxes) {
                    for (int i = 0; i < box.h; i++)
                        for (int j = 0; j < box.w; j++) {
                            const int x = box.dx + j, y = box.dy + i;
                            if (x >= 64 || y >= 64) continue;
                            const uint32_t S = get(b, box.sx + j, box.sy + i);
                            expected.at(x, y) =
                                VdiDriver::applyBlitLogOperation((int)op, expected.at(x, y), S) & m;
                        }
                    surface()->clearDirtyRects();
                    const Picture before = pixels();
                    EXPECT_EQ(blit(MFDB, box.sx, box.sy, 0, box.dx, box.dy, box.w, box.h, op), 1) << name;
                    expect_dirty_where_changed(before, pixels(), name);
                }
                expect_picture(pixels(), expected, name);
            }
}

TEST_F(VdiBlitTest, CopyEqualsOrOntoAClearedSurface) {
    // Logic operation 3 against 7 onto a cleared surface, for every source size on every surface size; the
    // last rows of an 8-bit surface are part of the box (the sanitizer pass sees any byte past them).
    for (int planes : {16, 24, 32})
        for (int depth : {8, 16, 24, 32}) {
            const std::string name =
                std::to_string(planes) + " planes onto " + std::to_string(depth) + " bits";
            make_surface(64, 64, depth);
            const Bitmap b = bitmap(MFDB, planes, 4);
            for (int y = 0; y < 64; y++)
                for (int x = 0; x < 64; x++)
                    put(b, x, y, noise(x, y, 7));
            clear_surface();
            blit(MFDB, 0, 0, 0, 0, 0, 64, 64, 7);
            const Picture perPixel = pixels();
            clear_surface();
            blit(MFDB, 0, 0, 0, 0, 0, 64, 64, 3);
            expect_picture(pixels(), perPixel, name);
            // The guest's values themselves, as many low bytes as a pixel has.
            const uint32_t m = mask_of(bytes());
            EXPECT_EQ(vdi->hsGetPixel(63, 63), get(b, 63, 63) & m) << name;
            EXPECT_EQ(vdi->hsGetPixel(3, 60), get(b, 3, 60) & m) << name;
            // The same lines with flag bit 12: the line length in bytes, taken times the planes.
            poke_w(MFDB + 8, (uint16_t)(b.pitch / planes));
            poke_w(MFDB + 10, 0x1000);
            clear_surface();
            blit(MFDB, 0, 0, 0, 0, 0, 64, 64, 3);
            expect_picture(pixels(), perPixel, name + ", line length in bytes");
        }
}

TEST_F(VdiBlitTest, XorTwiceRestoresTheSurface) {
    for (int depth : {16, 32}) {
        make_surface(64, 64, depth);
        const Bitmap b = bitmap(MFDB, depth, 4);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                put(b, x, y, noise(x, y, 3));
        const Picture start = pixels();
        blit(MFDB, 3, 4, 0, 10, 11, 40, 30, 6);
        blit(MFDB, 3, 4, 0, 10, 11, 40, 30, 6);
        expect_picture(pixels(), start, "xor twice at " + std::to_string(depth));
    }
}

TEST_F(VdiBlitTest, SurfaceToMemoryAndBack) {
    for (int planes : {1, 2, 3, 4, 5, 6, 7, 8, 16, 24, 32}) {
        const std::string name = std::to_string(planes) + " planes";
        const int depth = planes <= 8 ? 8 : planes;
        make_surface(64, 64, depth);
        const uint32_t valueMask = planes >= 32 ? 0xFFFFFFFFu : (1u << planes) - 1;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                vdi->hsPutPixel(x, y, noise(x, y, 11) & valueMask);
        const Picture start = pixels();
        const Bitmap b = bitmap(MFDB, planes, 4);
        // Whole groups: surface columns 16-47 of rows 3-7 into bitmap columns 0-31 of rows 1-5.
        EXPECT_EQ(blit(0, 16, 3, MFDB, 0, 1, 32, 5, 3), 1) << name;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 64; x++) {
                const bool inside = y >= 1 && y < 6 && x < 32;
                ASSERT_EQ(get(b, x, y), inside ? start.at(x + 16, y + 2) : 0u)
                    << name << " at " << x << "," << y;
            }
        // And back into a cleared surface: the original picture.
        clear_surface();
        EXPECT_EQ(blit(MFDB, 0, 1, 0, 16, 3, 32, 5, 3), 1) << name;
        Picture expected(64, 64, 0);
        for (int y = 3; y < 8; y++)
            for (int x = 16; x < 48; x++)
                expected.at(x, y) = start.at(x, y);
        expect_picture(pixels(), expected, name + " and back");
    }
}

TEST_F(VdiBlitTest, SurfaceToMemoryWithLogicOperations) {
    for (int planes : {16, 24, 32}) {
        make_surface(64, 64, planes);
        const Bitmap b = bitmap(MFDB, planes, 5); // 80 pixels a line
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 80; x++)
                put(b, x, y, noise(x, y, 5));
        for (uint32_t op : {2u, 4u, 6u}) {
            // Surface pixels past its right edge read as 0.
            std::vector<uint32_t> expected;
            for (int x = 0; x < 80; x++)
                expected.push_back(VdiDriver::applyBlitLogOperation((int)op, get(b, x, 2),
                                                                    x < 70 ? vdi->hsGetPixel(x, 7) : 0) &
                                   mask_of(planes / 8));
            EXPECT_EQ(blit(0, 0, 7, MFDB, 0, 2, 70, 1, op), 1);
            for (int x = 0; x < 80; x++)
                ASSERT_EQ(get(b, x, 2), x < 70 ? expected[x] : noise(x, 2, 5) & mask_of(planes / 8))
                    << planes << " planes, op " << op << ", x " << x;
            for (int x = 0; x < 80; x++)
                put(b, x, 2, noise(x, 2, 5));
        }
    }
}

TEST_F(VdiBlitTest, SurfaceToMemoryGroups) {
    make_surface(64, 64, 8);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            vdi->hsPutPixel(x, y, noise(x, y, 1) & 15);
    // Four planes, sx = 16 to dx = 32, w = 16: the one group at column 32; guards around it stay.
    const Bitmap b = bitmap(MFDB, 4, 4);
    for (uint32_t i = 0; i < 4 * 4 * 2 * 6; i += 2)
        poke_w(BITS + i, 0xA5A5);
    EXPECT_EQ(blit(0, 16, 9, MFDB, 32, 2, 16, 2, 3), 1);
    for (int y = 0; y < 6; y++)
        for (uint32_t word = 0; word < 16; word++) {
            const uint32_t a = BITS + (uint32_t)y * b.pitch + 2 * word;
            if ((y == 2 || y == 3) && word >= 8 && word < 12) continue;
            ASSERT_EQ(peek_w(a), 0xA5A5) << "row " << y << ", word " << word;
        }
    for (int y = 2; y < 4; y++)
        for (int x = 32; x < 48; x++)
            EXPECT_EQ(get(b, x, y), vdi->hsGetPixel(x - 16, y + 7)) << x << "," << y;

    // 9 to 15 planes: the group's own words, the first eight planes converted and 0 past them.
    for (int planes : {9, 12, 15}) {
        const Bitmap wide = bitmap(MFDB, planes, 2);
        for (uint32_t i = 0; i < wide.pitch * 3; i += 2)
            poke_w(BITS + i, 0x5A5A);
        EXPECT_EQ(blit(0, 0, 5, MFDB, 16, 1, 16, 1, 3), 1);
        const uint32_t group = BITS + wide.pitch + (uint32_t)planes * 2;
        for (uint32_t a = BITS; a < BITS + wide.pitch * 3; a += 2) {
            if (a < group || a >= group + planes * 2u) {
                ASSERT_EQ(peek_w(a), 0x5A5A) << planes << " planes, guard at " << std::hex << a;
            } else if (a >= group + 16) {
                EXPECT_EQ(peek_w(a), 0) << planes << " planes, plane " << (a - group) / 2;
            }
        }
        for (int x = 0; x < 16; x++) {
            uint32_t v = 0;
            for (int p = 0; p < 8; p++)
                v |= ((peek_w(group + 2 * p) >> (15 - x)) & 1u) << p;
            EXPECT_EQ(v, vdi->hsGetPixel(x, 5)) << planes << " planes, pixel " << x;
        }
        // Read back onto the surface by the same first eight planes.
        EXPECT_EQ(blit(MFDB, 16, 1, 0, 33, 40, 16, 1, 3), 1);
        EXPECT_EQ(vdi->hsGetPixel(40, 40), vdi->hsGetPixel(7, 5)) << planes;
    }
}

TEST_F(VdiBlitTest, SurfaceToSurfaceOverlaps) {
    for (int depth : {8, 16, 24, 32})
        for (bool temporary : {false, true}) {
            const std::string name =
                std::to_string(depth) + (temporary ? " bits, temporary" : " bits, one blit");
            make_surface(64, 64, depth);
            vdi->sdlBlitThroughTemporary = temporary;
            const Picture start = pixels();
            // Logic operation 3, one pixel right over itself: as through a separate buffer.
            Picture expected = start;
            for (int y = 5; y < 25; y++)
                for (int x = 0; x < 40; x++)
                    expected.at(x + 1, y + 2) = start.at(x, y);
            surface()->clearDirtyRects();
            EXPECT_EQ(blit(0, 0, 5, 0, 1, 7, 40, 20, 3), 1) << name;
            expect_picture(pixels(), expected, name);
            expect_dirty_where_changed(start, pixels(), name);
            // Past the edges: only what lies on the surface is copied.
            const Picture mid = pixels();
            expected = mid;
            for (int y = 50; y < 64; y++)
                for (int x = 0; x < 10; x++)
                    expected.at(x + 54, y - 10) = mid.at(x, y);
            EXPECT_EQ(blit(0, 0, 50, 0, 54, 40, 20, 20, 3), 1) << name;
            expect_picture(pixels(), expected, name + ", past the edges");
        }
    // Logic operation 7 over itself one pixel right: each pixel ORed with every one before it in the span.
    make_surface(64, 64, 32);
    const Picture start = pixels();
    EXPECT_EQ(blit(0, 10, 30, 0, 11, 30, 10, 1, 7), 1);
    uint32_t accumulated = start.at(10, 30);
    for (int x = 11; x <= 20; x++) {
        accumulated |= start.at(x, 30);
        EXPECT_EQ(vdi->hsGetPixel(x, 30), accumulated) << x;
    }
    EXPECT_EQ(vdi->hsGetPixel(21, 30), start.at(21, 30));
    EXPECT_EQ(vdi->hsGetPixel(10, 30), start.at(10, 30));
}

TEST_F(VdiBlitTest, SurfaceToSurfaceWithOtherOperations) {
    make_surface(64, 64, 16);
    const Picture start = pixels();
    for (uint32_t op : {0u, 2u, 4u, 6u, 12u, 15u}) {
        make_surface(64, 64, 16);
        Picture expected = start;
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 20; x++)
                if (x + 50 < 64)
                    expected.at(x + 50, y + 40) =
                        VdiDriver::applyBlitLogOperation((int)op, start.at(x + 50, y + 40),
                                                         start.at(x + 3, y + 2)) &
                        0xFFFF;
        EXPECT_EQ(blit(0, 3, 2, 0, 50, 40, 20, 10, op), 1);
        expect_picture(pixels(), expected, "surface to surface, op " + std::to_string(op));
    }
}

TEST_F(VdiBlitTest, BoxesFarOutsideTheSurface) {
    using clock = std::chrono::steady_clock;
    auto quickly = [](clock::time_point t0) {
        // A hang guard: the boxes are cut to the surface before any loop.
        return std::chrono::duration<double>(clock::now() - t0).count() < 1.0;
    };
    for (bool temporary : {false, true}) {
        make_surface(64, 64, 16);
        vdi->sdlBlitThroughTemporary = temporary;
        const Picture start = pixels();
        for (const auto &b : {std::vector<int>{0, 0, 65546, 0},
                              {65546, 0, 0, 0},
                              {0, 0, 0, 65546},
                              {0, 65546, 0, 0},
                              {-65526, 0, 0, 0},
                              {0, 0, -65526, 0}})
            EXPECT_EQ(blit(0, b[0], b[1], 0, b[2], b[3], 20, 20, 3), 1);
        expect_picture(pixels(), start, std::string("x or y of 65546") + (temporary ? ", temporary" : ""));
        const auto t0 = clock::now();
        EXPECT_EQ(blit(0, 0, 0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 3), 1);
        EXPECT_EQ(blit(0, 0, 0, 0, 0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF, 3), 1);
        EXPECT_TRUE(quickly(t0));
        expect_picture(pixels(), start, "copy onto itself");
    }
    // Per pixel: XOR with itself clears exactly the surface.
    make_surface(64, 64, 16);
    auto t0 = clock::now();
    EXPECT_EQ(blit(0, 0, 0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 6), 1);
    EXPECT_TRUE(quickly(t0));
    expect_picture(pixels(), Picture(64, 64, 0), "surface XOR itself");

    // Memory to surface from a bitmap that ends with guest memory: a read for a pixel off the surface would
    // be refused.
    const Bitmap b = bitmap(MFDB, 16, 4, false, END - 64 * 128);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            put(b, x, y, noise(x, y, 9));
    for (uint32_t op : {3u, 7u}) {
        clear_surface();
        t0 = clock::now();
        EXPECT_EQ(blit(MFDB, 0, 0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, op), 1);
        EXPECT_TRUE(quickly(t0));
        Picture expected(64, 64);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                expected.at(x, y) = get(b, x, y);
        expect_picture(pixels(), expected, "huge memory-to-surface box, op " + std::to_string(op));
        EXPECT_EQ(blit(MFDB, 0, 0, 0, 0x7FFFFFF0, 3, 0x20, 10, op), 1);
        expect_picture(pixels(), expected, "memory to surface at x = 0x7FFFFFF0");
    }
}

TEST_F(VdiBlitTest, HugeBoxesIntoMemoryStopAtTheRowsMemoryHolds) {
    // Bitmaps with a line length of 0, so every row lies over the first and no access is refused: a box of
    // 0x7FFFFFFF rows does only the rows that guest memory could hold, and the row holds the last one's
    // pixels. Without that bound each call would take hours.
    make_surface(64, 64, 32);
    constexpr uint32_t DST = BITS + 0x1000;
    auto expect_row = [&](const std::vector<uint32_t> &longs, const std::string &name) {
        for (uint32_t x = 0; x < 16; x++)
            ASSERT_EQ(peek_l(DST + 4 * x), longs[x]) << name << ", pixel " << x;
        EXPECT_EQ(peek_l(DST + 64), 0xDEADBEEFu) << name << ": the long after the row";
    };
    auto fresh_destination = [&] {
        poke_mfdb(MFDB + 0x20, DST, 0, 0, 32);
        for (uint32_t x = 0; x < 17; x++)
            poke_l(DST + 4 * x, 0xDEADBEEF);
    };
    // Surface to memory: the last rows lie past the surface and read as 0.
    fresh_destination();
    EXPECT_EQ(blit(0, 0, 0, MFDB + 0x20, 0, 0, 16, 0x7FFFFFFF, 3), 1);
    expect_row(std::vector<uint32_t>(16, 0), "surface to memory");
    // Memory to memory: the source row.
    poke_mfdb(MFDB, BITS, 0, 0, 32);
    std::vector<uint32_t> source;
    for (uint32_t x = 0; x < 16; x++) {
        source.push_back(noise(x, 0, 8));
        poke_l(BITS + 4 * x, source.back());
    }
    fresh_destination();
    EXPECT_EQ(blit(MFDB, 0, 0, MFDB + 0x20, 0, 0, 16, 0x7FFFFFFF, 3), 1);
    expect_row(source, "memory to memory");
    // Expansion into memory: the source's one word in the two colours.
    poke_mfdb(MFDB, BITS, 0, 0, 1);
    poke_w(BITS, 0xC35A);
    fresh_destination();
    EXPECT_EQ(vdi_call(EXPAND, {0, MFDB, 0, 0, MFDB + 0x20, 0, 0, 16, 0x7FFFFFFF, 1, FG_LONG, BG_LONG}), 1);
    std::vector<uint32_t> expanded;
    for (int x = 0; x < 16; x++)
        expanded.push_back((0xC35A >> (15 - x)) & 1 ? FG_LONG : BG_LONG);
    expect_row(expanded, "expansion into memory");
    // Boxes of no width: no rows either.
    for (uint32_t width : {0u, 0x80000000u}) {
        fresh_destination();
        EXPECT_EQ(blit(0, 0, 0, MFDB + 0x20, 0, 0, (int)width, 0x7FFFFFFF, 3), 1);
        EXPECT_EQ(blit(MFDB, 0, 0, MFDB + 0x20, 0, 0, (int)width, 0x7FFFFFFF, 3), 1);
        EXPECT_EQ(
            vdi_call(EXPAND, {0, MFDB, 0, 0, MFDB + 0x20, 0, 0, width, 0x7FFFFFFF, 1, FG_LONG, BG_LONG}), 1);
        expect_row(std::vector<uint32_t>(16, 0xDEADBEEF), "no width");
    }
}

TEST_F(VdiBlitTest, MemoryToMemory) {
    for (int planes : {16, 24, 32})
        for (uint32_t op : {2u, 3u, 4u, 16u}) {
            const std::string name = std::to_string(planes) + " planes, op " + std::to_string(op);
            const Bitmap s = bitmap(MFDB, planes, 3, false, BITS),
                         d = bitmap(MFDB + 0x20, planes, 4, false, BITS + 0x4000);
            for (int y = 0; y < 10; y++)
                for (int x = 0; x < 64; x++) {
                    if (x < 48) put(s, x, y, noise(x, y, 1));
                    put(d, x, y, noise(x, y, 2));
                }
            std::vector<uint32_t> before;
            for (int y = 0; y < 10; y++)
                for (int x = 0; x < 64; x++)
                    before.push_back(get(d, x, y));
            EXPECT_EQ(blit(MFDB, 4, 1, MFDB + 0x20, 20, 2, 30, 6, op), 1) << name;
            for (int y = 0; y < 10; y++)
                for (int x = 0; x < 64; x++) {
                    const uint32_t D = before[y * 64 + x];
                    const bool inside = x >= 20 && x < 50 && y >= 2 && y < 8;
                    const uint32_t e =
                        inside ? VdiDriver::applyBlitLogOperation((int)op, D, get(s, x - 16, y - 1)) &
                                     mask_of(planes / 8)
                               : D;
                    ASSERT_EQ(get(d, x, y), e) << name << " at " << x << "," << y;
                }
        }
    // An 8-plane destination, like any other it does not handle, is left alone.
    for (uint16_t planes : {8, 4, 17}) {
        bitmap(MFDB, 16, 4);
        const Bitmap d = bitmap(MFDB + 0x20, 8, 4, false, BITS + 0x4000);
        poke_w(MFDB + 0x20 + 12, planes);
        for (uint32_t i = 0; i < 256; i++)
            poke_b(BITS + 0x4000 + i, (uint8_t)i);
        EXPECT_EQ(blit(MFDB, 0, 0, MFDB + 0x20, 0, 0, 16, 4, 3), 1);
        for (uint32_t i = 0; i < 256; i++)
            ASSERT_EQ(peek_b(d.address + i), (uint8_t)i) << planes << " planes";
    }
}

TEST_F(VdiBlitTest, BitmapPixelsAndTheTwoThreeByteOrders) {
    make_surface(64, 64, 16);
    const struct {
        int planes;
        uint32_t colour, read;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {8, 0x123456, 0x56, {0x56}},
        {16, 0x123456, 0x3456, {0x34, 0x56}},
        {24, 0x123456, 0x123456, {0x12, 0x34, 0x56}},
        {32, 0x12345678, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
        {4, 0x123456, 0, {0, 0, 0, 0}},
        {1, 0x123456, 0, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        bitmap(MFDB, c.planes, 2);
        // (3, 2): 2 lines of 2 x planes x 2 bytes, then 3 pixels.
        const uint32_t at = BITS + 2 * (2u * c.planes * 2) + 3 * (c.planes / 8);
        EXPECT_EQ(vdi_call(PUT_PIXEL, {0, MFDB, 3, 2, c.colour}), 1) << c.planes;
        for (size_t i = 0; i < c.bytes.size(); i++)
            EXPECT_EQ(peek_b(at + (uint32_t)i), c.bytes[i]) << c.planes << " planes, byte " << i;
        EXPECT_EQ((uint32_t)vdi_call(GET_PIXEL, {0, MFDB, 3, 2}), c.read) << c.planes;
    }
    EXPECT_EQ(vdi_call(PUT_PIXEL, {1, MFDB, 3, 2, 0}), 0) << "table form";
    // A copy into a 24-bit bitmap keeps the source's byte order.
    const Bitmap s = bitmap(MFDB, 24, 2), d = bitmap(MFDB + 0x20, 24, 2, false, BITS + 0x4000);
    const uint8_t source[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    for (int i = 0; i < 6; i++)
        poke_b(s.address + i, source[i]);
    EXPECT_EQ(blit(MFDB, 0, 0, MFDB + 0x20, 0, 0, 2, 1, 3), 1);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(peek_b(d.address + i), source[i]) << i;
    // getPixel reads the first byte as the high one, the blits as the low one.
    EXPECT_EQ((uint32_t)vdi_call(GET_PIXEL, {0, MFDB + 0x20, 0, 0}), 0x112233u);
    EXPECT_EQ(get(d, 0, 0), 0x332211u);
}

TEST_F(VdiBlitTest, ExpansionIntoMemory) {
    // Source: one line of 32 pixels, 0xF00F 0x0FF0; a line of 2 words.
    poke_mfdb(MFDB, BITS, 2, 0x1100 /* not examined */, 1);
    poke_w(BITS, 0xF00F);
    poke_w(BITS + 2, 0x0FF0);
    auto sourceBit = [](int c) { return ((c < 16 ? 0xF00F : 0x0FF0) >> (15 - c % 16)) & 1; };
    const uint32_t fg = 0x00ABCDEF, bg = 0x00135790;
    for (int planes : {1, 16, 24, 32})
        for (uint32_t mode = 1; mode <= 5; mode++) {
            const std::string name = std::to_string(planes) + " planes, mode " + std::to_string(mode);
            const Bitmap d = bitmap(MFDB + 0x20, planes, 3, false, BITS + 0x1000);
            for (int x = 0; x < 48; x++)
                put(d, x, 1, noise(x, 1, 4) & mask_of(planes / 8 ? planes / 8 : 1) & (planes == 1 ? 1 : ~0u));
            std::vector<uint32_t> before;
            for (int x = 0; x < 48; x++)
                before.push_back(get(d, x, 1));
            // 16 source columns from sx = 0 to dx = 8: pixels 8-23, two groups of a 1-plane bitmap.
            EXPECT_EQ(vdi_call(EXPAND, {0, MFDB, 0, 0, MFDB + 0x20, 8, 1, 16, 1, mode, fg, bg}), 1) << name;
            const uint32_t m = planes == 1 ? 1 : mask_of(planes / 8);
            for (int x = 0; x < 48; x++) {
                uint32_t e = before[x];
                if (x >= 8 && x < 24) {
                    const int bit = sourceBit(x - 8);
                    if (mode == 1) e = bit ? fg : bg;
                    if (mode == 2 && bit) e = fg;
                    if (mode == 3 && bit) e = ~e;
                    if (mode == 4 && !bit) e = bg;
                }
                ASSERT_EQ(get(d, x, 1), e & m) << name << ", pixel " << x;
            }
            EXPECT_EQ(get(d, 0, 0), 0u) << name << ": the line above stays";
            EXPECT_EQ(get(d, 0, 2), 0u) << name << ": the line below stays";
        }

    // Three planes: the group's other pixels keep all three of their planes.
    const Bitmap three = bitmap(MFDB + 0x20, 3, 2, false, BITS + 0x1000);
    for (int x = 0; x < 32; x++)
        put(three, x, 0, (uint32_t)(x * 5 + 3) & 7);
    EXPECT_EQ(vdi_call(EXPAND, {0, MFDB, 4, 0, MFDB + 0x20, 20, 0, 8, 1, 1, 6, 1}), 1);
    for (int x = 0; x < 32; x++) {
        const uint32_t e = x >= 20 && x < 28 ? (sourceBit(x - 16) ? 6u : 1u) : (uint32_t)(x * 5 + 3) & 7;
        EXPECT_EQ(get(three, x, 0), e) << "3 planes, pixel " << x;
    }

    // 9 to 15 planes: only the group is written, its planes past the eighth cleared.
    for (int planes : {9, 15}) {
        poke_mfdb(MFDB + 0x20, BITS + 0x1000, 2, 0, (uint16_t)planes);
        const uint32_t pitch = 2u * planes * 2;
        for (uint32_t i = 0; i < pitch * 3; i += 2)
            poke_w(BITS + 0x1000 + i, 0x5A5A);
        EXPECT_EQ(vdi_call(EXPAND, {0, MFDB, 0, 0, MFDB + 0x20, 16, 1, 16, 1, 1, 0xFF, 0x00}), 1);
        const uint32_t group = BITS + 0x1000 + pitch + (uint32_t)planes * 2;
        for (uint32_t a = BITS + 0x1000; a < BITS + 0x1000 + pitch * 3; a += 2) {
            if (a < group || a >= group + 2u * planes)
                ASSERT_EQ(peek_w(a), 0x5A5A) << planes << " planes, guard at " << std::hex << a;
            else
                EXPECT_EQ(peek_w(a), a < group + 16 ? 0xF00F : 0)
                    << planes << " planes, plane " << (a - group) / 2;
        }
    }
    // Plane counts it does not handle, and other modes: nothing.
    for (uint16_t planes : {0, 17, 40}) {
        poke_mfdb(MFDB + 0x20, BITS + 0x1000, 2, 0, planes);
        poke_l(BITS + 0x1000, 0x12345678);
        EXPECT_EQ(vdi_call(EXPAND, {0, MFDB, 0, 0, MFDB + 0x20, 0, 0, 16, 1, 1, fg, bg}), 1);
        EXPECT_EQ(peek_l(BITS + 0x1000), 0x12345678u) << planes;
    }
}

TEST_F(VdiBlitTest, UnhandledPlaneCountsDoNothing) {
    make_surface(64, 64, 16);
    const Picture start = pixels();
    for (uint16_t planes : {0, 17, 20, 33}) {
        poke_mfdb(MFDB, BITS, 2, 0, planes);
        poke_l(BITS, 0x12345678);
        EXPECT_EQ(blit(MFDB, 0, 0, 0, 0, 0, 16, 16, 3), 1) << planes;
        EXPECT_EQ(blit(0, 0, 0, MFDB, 0, 0, 16, 16, 3), 1) << planes;
        EXPECT_EQ(peek_l(BITS), 0x12345678u) << planes;
    }
    expect_picture(pixels(), start, "unhandled plane counts");
    // Without a surface every direction that touches it answers 1.
    vdi_call(SET_RES, {100000, 64, 16});
    poke_mfdb(MFDB, BITS, 2, 0, 16);
    EXPECT_EQ(blit(MFDB, 0, 0, 0, 0, 0, 16, 16, 3), 1);
    EXPECT_EQ(blit(0, 0, 0, MFDB, 0, 0, 16, 16, 3), 1);
    EXPECT_EQ(blit(0, 0, 0, 0, 5, 5, 16, 16, 3), 1);
    EXPECT_EQ(blit(0, 0, 0, 0, 5, 5, 16, 16, 6), 1);
    EXPECT_EQ(peek_l(BITS), 0x12345678u);
}

TEST_F(VdiBlitTest, RefusedBitmapAddressesKeepWhatWasWritten) {
    make_surface(64, 64, 16);
    // A 16-bit bitmap whose third line lies past the end of guest memory: the first two are written.
    const Bitmap b = bitmap(MFDB, 16, 4, false, END - 2 * 128, 2);
    EXPECT_EQ(fault_of([&] { blit(0, 0, 0, MFDB, 0, 0, 64, 4, 3); }), 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 64; x++)
            ASSERT_EQ(get(b, x, y), vdi->hsGetPixel(x, y)) << x << "," << y;
    EXPECT_EQ(fault_of([&] { blit(BAD, 0, 0, 0, 0, 0, 4, 4, 3); }), 2);
    EXPECT_EQ(fault_of([&] { blit(MFDB, 0, 0, BAD, 0, 0, 4, 4, 3); }), 2);
    EXPECT_EQ(fault_of([&] { vdi_call(GET_PIXEL, {0, BAD, 0, 0}); }), 2);
    poke_mfdb(MFDB + 0x20, BAD, 4, 0, 16);
    EXPECT_EQ(fault_of([&] { vdi_call(PUT_PIXEL, {0, MFDB + 0x20, 0, 0, 1}); }), 2);
    EXPECT_EQ(fault_of([&] { vdi_call(EXPAND, {0, MFDB, 0, 0, MFDB + 0x20, 0, 0, 4, 4, 1, 1, 0}); }), 2);
}

} // namespace
