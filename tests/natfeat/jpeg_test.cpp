// JPEG: the slot table, the decoder record's fields, the 16-line conversion into the four pixel sizes
// against libjpeg's own decoding, paletted images, and guest records or sizes that must not reach host
// memory.
#include <SDL.h>
#include <cstdio>
#include <fstream>
#include <jpeglib.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver_fixture.h"
#include "natfeat/guest_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r, g, b;
};

// A picture as rows of RGB pixels.
struct Image {
    // Pixels are stored line by line from the top, without padding, so a pixel's place is y * w +
    // x. The accessor tests no bounds; callers stay within w and h.
    int w = 0, h = 0;
    std::vector<Rgb> px;
    Rgb at(int x, int y) const { return px[(size_t)y * w + x]; }
};

// Gives neighbouring pixels different colours, so that swapped components or shifted lines show.
// The components wrap at 256: pixel (99, 0) has red 693, stored as 181.
Image pattern(int w, int h) {
    Image img{w, h, {}};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            img.px.push_back({(uint8_t)(x * 7 + y), (uint8_t)(y * 5 + 3 * x), (uint8_t)(x * y + 40)});
    return img;
}

// The guest's pixel of size ps for a colour.
Bytes guest_pixel(Rgb c, int ps) {
    // Wider pixels are in the guest's big-endian order whatever the host's. Grey is a weighted sum
    // cut to a whole number, so pure red gives 7650 / 100 = 76. Two-byte pixels keep 5, 6 and 5
    // bits, and four-byte pixels begin with a zero byte.
    switch (ps) {
    case 1:
        return {(uint8_t)((30 * c.r + 59 * c.g + 11 * c.b) / 100)};
    case 2: {
        const uint16_t w = (uint16_t)((c.r & 0xF8) << 8 | (c.g & 0xFC) << 3 | c.b >> 3);
        return {(uint8_t)(w >> 8), (uint8_t)w};
    }
    case 3:
        return {c.r, c.g, c.b};
    default:
        return {0, c.r, c.g, c.b};
    }
}

Bytes read_file(const std::string &path) {
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A BMP file of the picture: 24 bits, or 8 bits with a palette of the picture's colours (at most 256).
Bytes bmp(const Image &img, bool paletted, const std::string &path) {
    SDL_Surface *s = paletted
                         ? SDL_CreateRGBSurface(SDL_SWSURFACE, img.w, img.h, 8, 0, 0, 0, 0)
                         : SDL_CreateRGBSurface(SDL_SWSURFACE, img.w, img.h, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    std::vector<SDL_Color> colours;
    for (int y = 0; y < img.h; y++) {
        uint8_t *row = (uint8_t *)s->pixels + y * s->pitch;
        for (int x = 0; x < img.w; x++) {
            const Rgb c = img.at(x, y);
            if (paletted) {
                // Every pixel gets a palette entry of its own, even if the colour occurred before,
                // so the index is the number of entries so far. A 16 x 16 picture uses indices 0
                // to 255; one more pixel would wrap to 0.
                row[x] = (uint8_t)colours.size();
                colours.push_back({c.r, c.g, c.b, 0});
            } else {
                const uint32_t v = SDL_MapRGB(s->format, c.r, c.g, c.b);
                // The mapped value is stored low byte first. With red in the top byte of the mask
                // this puts blue, green and red in memory, the order of a 24-bit BMP.
                row[3 * x] = (uint8_t)v, row[3 * x + 1] = (uint8_t)(v >> 8),
                        row[3 * x + 2] = (uint8_t)(v >> 16);
            }
        }
    }
    // The palette can be set only after the loop has collected it, but must be in place before
    // saving, since it is written to the file with the pixels.
    if (paletted) SDL_SetColors(s, colours.data(), 0, (int)colours.size());
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
    return read_file(path);
}

// A BMP file of the picture with 16-bit (1-5-5-5) or 32-bit pixels, which SDL_SaveBMP does not write:
// the loader gives a surface of 2- or 4-byte pixels. 16 bits keep the top five bits of each component.
Bytes bmp_direct(const Image &img, int bits) {
    // Lines are padded to a multiple of four bytes: 19 pixels of 16 bits take 38 bytes and are
    // stored in 40. The 54 bytes in front are the file header of 14 and the information header of
    // 40.
    const uint32_t pitch = ((uint32_t)img.w * bits / 8 + 3) & ~3u, size = 54 + pitch * img.h;
    Bytes f(size);
    auto le = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++)
            f[at + i] = (uint8_t)(v >> 8 * i);
    };
    f[0] = 'B', f[1] = 'M';
    // Header fields that are not written stay 0 from the vector's construction. This includes the
    // compression field, where 0 means plain pixels and, at 16 bits, the 1-5-5-5 layout.
    le(2, size, 4), le(10, 54, 4), le(14, 40, 4), le(18, (uint32_t)img.w, 4), le(22, (uint32_t)img.h, 4);
    le(26, 1, 2), le(28, (uint32_t)bits, 2);
    for (int y = 0; y < img.h; y++) // bottom-up
        for (int x = 0; x < img.w; x++) {
            const Rgb c = img.at(x, y);
            // A positive height means that the last line comes first, so y = 0 is written to the
            // end of the file.
            const size_t at = 54 + (size_t)(img.h - 1 - y) * pitch + (size_t)x * bits / 8;
            if (bits == 16)
                le(at, (uint32_t)(c.r >> 3) << 10 | (uint32_t)(c.g >> 3) << 5 | c.b >> 3, 2);
            else
                le(at, (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b, 4);
        }
    return f;
}

// A JPEG file written by libjpeg: three components, or one (grey, from the red channel).
Bytes jpeg(const Image &img, bool grey, int quality = 85) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg's standard error handler ends the process on an error, so a failure in this helper
    // does not come back as a result.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = (JDIMENSION)img.w;
    c.image_height = (JDIMENSION)img.h;
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the colour space of the input, so that field has to be set first. The
    // quality is then applied over them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    Bytes row((size_t)img.w * 3);
    for (int y = 0; y < img.h; y++) {
        for (int x = 0; x < img.w; x++) {
            const Rgb p = img.at(x, y);
            if (grey)
                row[x] = p.r;
            else
                row[3 * x] = p.r, row[3 * x + 1] = p.g, row[3 * x + 2] = p.b;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Finishing flushes the last bytes and settles the buffer's address and size, so the copy may
    // be made only afterwards. libjpeg allocated the buffer and leaves it to the caller to free.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(mem, mem + size);
    free(mem);
    return out;
}

// libjpeg's own RGB decoding of a file.
Image libjpeg_decode(const Bytes &file) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    // Must follow reading the header, which chooses a default output space. With RGB forced, a
    // grey file also comes out as three equal components and the comparison needs no second case.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    Image img{(int)d.output_width, (int)d.output_height, {}};
    Bytes row((size_t)img.w * 3);
    // Each read moves output_scanline on by the line delivered. All lines have to be taken before
    // jpeg_finish_decompress, which treats an early end as an error.
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        for (int x = 0; x < img.w; x++)
            img.px.push_back({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return img;
}

// Works on decoder records in guest memory: a record is opened with sub-function 1, described by
// give, loaded with 4, converted in rows of 16 lines with 6 and closed with 2. The output area is
// filled with a guard byte, so a store outside the expected lines can be seen.
class JpegTest : public DriverTest {
  protected:
    static constexpr uint32_t REC = 0x30000;  // records at REC + 0x100 x k
    static constexpr uint32_t DATA = 0x40000; // image data
    static constexpr uint32_t OUT = 0x100000; // output buffer
    static constexpr uint32_t OUT_SIZE = 0x40000;
    static constexpr uint8_t GUARD = 0xEE;

    void SetUp() override {
        DriverTest::SetUp();
        NFCreate();
        id = id_of("JPEG");
        std::memset(MEMBaseDiff + REC, 0, 0x10000);
        std::memset(MEMBaseDiff + OUT, GUARD, OUT_SIZE);
        set_user();
    }
    void set_user() {
        regs.s = 0;
        mmu_set_super(false);
    }
    // Calls from user mode, so that guest addresses are tested with a user program's rights.
    int32_t jcall(uint32_t fn, uint32_t rec = REC, uint32_t arg = 0) {
        return call(id + fn, {rec, arg}, false);
    }

    // Puts the file at DATA and describes it in the record with pixel size ps.
    void give(const Bytes &file, int ps, uint32_t rec = REC, uint32_t data = DATA) {
        // The caller must leave room at the chosen address, as the copy is not bounded. Only the
        // data address, its length, the pixel size and the output address are set; the slot index
        // written by opening stays as it is.
        std::memcpy(MEMBaseDiff + data, file.data(), file.size());
        poke_l(rec + 0, data);
        poke_l(rec + 8, (uint32_t)file.size());
        poke_w(rec + 20, (uint16_t)ps);
        poke_l(rec + 64, OUT);
    }
    uint32_t handle(uint32_t rec = REC) const {
        uint32_t h;
        // The index is kept in the host's byte order, unlike the other fields, so it is copied raw
        // instead of being read as a big-endian long.
        std::memcpy(&h, MEMBaseDiff + rec + 102, 4);
        return h;
    }
    // Every block row converted, lines of w x ps bytes gathered from the output stride.
    Bytes decode_all(int w, int h, int ps, uint32_t rec = REC) {
        Bytes all;
        // The record counts a line in 16-bit words, hence the doubling. The stride can exceed w *
        // ps, because the width is rounded up to a multiple of 16 pixels.
        const uint32_t stride = 2u * peek_w(rec + 90);
        for (int row = 0; row * 16 < h; row++) {
            EXPECT_EQ(jcall(6, rec, (uint32_t)row), 0);
            // Each block row is written to the start of the output area again, so its lines are
            // collected before the next call. A height of 35 takes three rows, the last with three
            // lines.
            for (int y = 0; y < 16 && row * 16 + y < h; y++) {
                const uint8_t *line = MEMBaseDiff + OUT + y * stride;
                all.insert(all.end(), line, line + w * ps);
            }
        }
        return all;
    }
    static Bytes expected(const Image &img, int ps) {
        Bytes all;
        for (const Rgb &c : img.px) {
            const Bytes p = guest_pixel(c, ps);
            all.insert(all.end(), p.begin(), p.end());
        }
        return all;
    }
    // The bounds are offsets into the output area, with the upper one excluded.
    bool out_untouched(uint32_t from = 0, uint32_t to = OUT_SIZE) const {
        for (uint32_t a = from; a < to; a++)
            if (MEMBaseDiff[OUT + a] != GUARD) return false;
        return true;
    }

    uint32_t id = 0;
};

// The record holds an index from 1 to 32 into the host's slots. Closing one in the middle shows
// that the lowest free slot is taken next, and that a full table is not permanent.
TEST_F(JpegTest, SlotsAreHandedOutLowestFirstAndNeverPastThirtyTwo) {
    EXPECT_EQ(jcall(1), 0);
    EXPECT_EQ(Bytes(MEMBaseDiff + REC + 102, MEMBaseDiff + REC + 106), (Bytes{1, 0, 0, 0}));
    for (uint32_t k = 1; k < 32; k++) {
        ASSERT_EQ(jcall(1, REC + 0x100 * k), 0);
        EXPECT_EQ(handle(REC + 0x100 * k), k + 1);
    }
    // The mark is neither 0 nor a valid index, so a failed open that stored anything would be
    // noticed.
    poke_l(REC + 0x100 * 32 + 102, 0xA5A5A5A5);
    EXPECT_EQ(jcall(1, REC + 0x100 * 32), -32) << "the 33rd open";
    EXPECT_EQ(peek_l(REC + 0x100 * 32 + 102), 0xA5A5A5A5u) << "nothing written";
    EXPECT_EQ(jcall(2, REC + 0x100 * 4), 0) << "closes slot 5";
    EXPECT_EQ(jcall(1, REC + 0x100 * 32), 0);
    EXPECT_EQ(handle(REC + 0x100 * 32), 5u);

    // Records whose index is not 1 to 32, and the sub-functions not offered.
    for (uint32_t bad : {0u, 33u, 0xFFFFFFFFu}) {
        // Index 0 stands below the first slot, 33 just past the last, and the third value becomes
        // -1 if taken as signed. Each must be refused before it is used to reach a slot.
        std::memcpy(MEMBaseDiff + REC + 0x2000 + 102, &bad, 4);
        for (uint32_t fn : {2u, 4u, 5u, 6u})
            EXPECT_EQ(jcall(fn, REC + 0x2000), -32) << "index " << bad << ", sub-function " << fn;
    }
    EXPECT_EQ(jcall(0), 0);
    EXPECT_EQ(jcall(3), -32);
    EXPECT_EQ(jcall(7), -32);
}

TEST_F(JpegTest, LoadingFillsTheRecordForThePixelSizeSetThen) {
    const Bytes file = bmp(pattern(100, 50), false, dir + "/p.bmp");
    ASSERT_EQ(jcall(1), 0);
    give(file, 3);
    // These fields are expected to be 0 after loading. Filling them first shows that loading
    // writes them and does not rely on the guest having cleared the record.
    for (uint32_t o : {82u, 92u, 96u, 98u, 100u})
        poke_w(REC + o, 0x5555);
    EXPECT_EQ(jcall(4), 0);
    EXPECT_EQ(peek_w(REC + 16), 3);
    // Blocks of 16 pixels, rounded up: 100 pixels need 7 across and 50 lines need 4 down. The
    // stride follows from the 7 blocks: 112 pixels of 3 bytes are 336 bytes, or 168 words. The
    // size counts real lines only, 336 * 50 = 16800, not the 64 of full blocks.
    EXPECT_EQ(peek_w(REC + 24), 7);
    EXPECT_EQ(peek_w(REC + 26), 4);
    EXPECT_EQ(peek_l(REC + 82), 0u);
    EXPECT_EQ(peek_w(REC + 86), 100);
    EXPECT_EQ(peek_w(REC + 88), 50);
    EXPECT_EQ(peek_w(REC + 90), 168);
    EXPECT_EQ(peek_w(REC + 92), 0);
    EXPECT_EQ(peek_w(REC + 94), 24);
    EXPECT_EQ(peek_l(REC + 12), 16800u);
    for (uint32_t o : {96u, 98u, 100u})
        EXPECT_EQ(peek_w(REC + o), 0) << o;

    // Pixel size 0 at loading; sub-function 5 recomputes the stride and size, not the planes.
    const uint32_t rec2 = REC + 0x100;
    ASSERT_EQ(jcall(1, rec2), 0);
    give(file, 0, rec2);
    EXPECT_EQ(jcall(4, rec2), 0);
    EXPECT_EQ(peek_w(rec2 + 90), 0);
    EXPECT_EQ(peek_w(rec2 + 94), 0);
    EXPECT_EQ(peek_l(rec2 + 12), 0u);
    // With 4 bytes per pixel the stride becomes 112 * 4 / 2 = 224 words and the size 448 * 50 =
    // 22400. The planes word keeps the 0 it got at loading.
    poke_w(rec2 + 20, 4);
    EXPECT_EQ(jcall(5, rec2), 0);
    EXPECT_EQ(peek_w(rec2 + 90), 224);
    EXPECT_EQ(peek_l(rec2 + 12), 22400u);
    EXPECT_EQ(peek_w(rec2 + 94), 0);
}

TEST_F(JpegTest, BlockRowsConvertSixteenLinesAndNothingPastTheImage) {
    const Image img = pattern(100, 50);
    ASSERT_EQ(jcall(1), 0);
    give(bmp(img, false, dir + "/p.bmp"), 3);
    ASSERT_EQ(jcall(4), 0);
    const uint32_t stride = 2u * peek_w(REC + 90);

    EXPECT_EQ(jcall(6, REC, 3), 0) << "lines 48 and 49";
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 100; x++)
            ASSERT_EQ(
                Bytes(MEMBaseDiff + OUT + y * stride + 3 * x, MEMBaseDiff + OUT + y * stride + 3 * x + 3),
                guest_pixel(img.at(x, 48 + y), 3));
    EXPECT_TRUE(out_untouched(300, stride)) << "the padding of a line";
    EXPECT_TRUE(out_untouched(2 * stride)) << "only two lines";

    std::memset(MEMBaseDiff + OUT, GUARD, OUT_SIZE);
    for (uint32_t row : {4u, 0x10000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(jcall(6, REC, row), 0) << row;
        EXPECT_TRUE(out_untouched()) << "row " << row;
    }
    // A pixel size outside 1 to 4 converts nothing.
    for (uint16_t ps : {0, 5}) {
        poke_w(REC + 20, ps);
        EXPECT_EQ(jcall(6, REC, 0), 0);
        EXPECT_TRUE(out_untouched()) << "pixel size " << ps;
    }
    // Pixels per line beyond the image's width convert only its width.
    poke_w(REC + 20, 1);
    // The width word belongs to the guest, which can change it after loading. The conversion must
    // be held to the width of the image in the slot, or it would read past the end of a host line.
    poke_w(REC + 86, 0xFFFF);
    EXPECT_EQ(jcall(6, REC, 0), 0);
    // The pixel at x = 99 comes out as grey 82, which differs from the guard byte, so the
    // comparison does prove a store.
    EXPECT_NE(MEMBaseDiff[OUT + 99], GUARD);
    EXPECT_TRUE(out_untouched(100, stride));
}

// These formats lose nothing, so the output can be compared byte for byte with the source picture.
// Sizes such as 37 x 21 leave both a partly filled block in each line and a short last block row.
TEST_F(JpegTest, LosslessFilesConvertExactlyInEveryPixelSize) {
    Image red{1, 1, {{255, 0, 0}}};
    Image fives = pattern(19, 18); // components that 5 bits hold
    // With the low three bits cleared, the 16-bit file holds each component completely. A value of
    // 0xF8 must then come back as 0xF8 and not be stretched to 0xFF.
    for (Rgb &c : fives.px)
        c = {(uint8_t)(c.r & 0xF8), (uint8_t)(c.g & 0xF8), (uint8_t)(c.b & 0xF8)};
    const struct {
        const char *what;
        Image img;
        int bits; // 8: paletted
    } cases[] = {
        {"red, 24 bits", red, 24},
        {"red, paletted", red, 8},
        {"pattern, 24 bits", pattern(37, 21), 24},
        {"pattern of 16 x 16 colours, paletted", pattern(16, 16), 8},
        {"pattern, 16 bits", fives, 16},
        {"pattern, 32 bits", pattern(21, 17), 32},
    };
    for (const auto &c : cases) {
        const Bytes file = c.bits == 16 || c.bits == 32 ? bmp_direct(c.img, c.bits)
                                                        : bmp(c.img, c.bits == 8, dir + "/c.bmp");
        for (int ps = 1; ps <= 4; ps++) {
            std::memset(MEMBaseDiff + REC, 0, 0x200);
            ASSERT_EQ(jcall(1), 0);
            give(file, ps);
            ASSERT_EQ(jcall(4), 0) << c.what;
            EXPECT_EQ(decode_all(c.img.w, c.img.h, ps), expected(c.img, ps))
                << c.what << ", pixel size " << ps;
            // The slot is closed before the next size, so that each round decodes the file anew
            // instead of meeting an image already held.
            EXPECT_EQ(jcall(2), 0);
        }
    }
    // The red pixel as each size gives it.
    EXPECT_EQ(guest_pixel({255, 0, 0}, 1), Bytes{76});
    EXPECT_EQ(guest_pixel({255, 0, 0}, 2), (Bytes{0xF8, 0x00}));
    EXPECT_EQ(guest_pixel({255, 0, 0}, 3), (Bytes{0xFF, 0x00, 0x00}));
    EXPECT_EQ(guest_pixel({255, 0, 0}, 4), (Bytes{0x00, 0xFF, 0x00, 0x00}));
}

TEST_F(JpegTest, JpegFilesGiveLibjpegsOwnPixels) {
    for (bool grey : {false, true}) {
        const Bytes file = jpeg(pattern(45, 35), grey);
        // JPEG is lossy, so the source picture is no reference. The same file decoded by libjpeg
        // is, and it is then put through the same pixel conversion as the other cases.
        const Image ref = libjpeg_decode(file);
        for (int ps = 1; ps <= 4; ps++) {
            std::memset(MEMBaseDiff + REC, 0, 0x200);
            ASSERT_EQ(jcall(1), 0);
            give(file, ps);
            ASSERT_EQ(jcall(4), 0);
            EXPECT_EQ(peek_w(REC + 86), 45);
            EXPECT_EQ(peek_w(REC + 88), 35);
            EXPECT_EQ(decode_all(45, 35, ps), expected(ref, ps))
                << (grey ? "grey" : "colour") << ", size " << ps;
            EXPECT_EQ(jcall(2), 0);
        }
    }
}

TEST_F(JpegTest, AnImageIsLoadedOnceAndOutlivesAGuestReset) {
    const Image img = pattern(20, 20);
    const Bytes file = jpeg(img, false);
    ASSERT_EQ(jcall(1), 0);
    give(file, 4);
    ASSERT_EQ(jcall(4), 0);
    const Bytes first = decode_all(20, 20, 4);
    // A second load must be satisfied by the image in the slot. The same holds after the reset
    // below: the record's index still leads to the decoded picture.
    std::memset(MEMBaseDiff + DATA, 0x11, file.size()); // the data is gone: a new load would fail
    EXPECT_EQ(jcall(4), 0);
    NFReset();
    EXPECT_EQ(decode_all(20, 20, 4), first);
}

TEST_F(JpegTest, UndecodableDataIsReportedAndTriedAgain) {
    ASSERT_EQ(jcall(1), 0);
    give(Bytes(300, 0x42), 2);
    testing::internal::CaptureStderr();
    // A failed load leaves the slot open but empty. Converting from it gives -32 as well, and
    // proper data put into the same record loads without opening it again.
    EXPECT_EQ(jcall(4), -32);
    EXPECT_EQ(jcall(6), -32);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("nfjpeg: load_image() failed in IMG_Load_RW(): "), std::string::npos) << err;
    give(jpeg(pattern(8, 8), false), 2);
    EXPECT_EQ(jcall(4), 0);
    EXPECT_EQ(peek_w(REC + 86), 8);

    // SDL's BMP loader takes a file cut after 12 bytes as an image of 0-byte pixels and no pitch:
    // nothing is converted from it.
    const uint32_t rec2 = REC + 0x100;
    ASSERT_EQ(jcall(1, rec2), 0);
    Bytes cut = bmp(pattern(2, 64), true, dir + "/cut.bmp");
    cut.resize(12);
    give(cut, 4, rec2);
    const int32_t loaded = jcall(4, rec2);
    // Whether the cut file counts as an image is left to SDL's loader, so both answers are
    // accepted. What is fixed is that the output area stays untouched, whichever answer came.
    EXPECT_TRUE(loaded == 0 || loaded == -32) << loaded;
    const int32_t decoded = jcall(6, rec2, 0);
    EXPECT_TRUE(decoded == 0 || decoded == -32) << decoded;
    EXPECT_TRUE(out_untouched());
}

TEST_F(JpegTest, GuestRangesAreTestedBeforeAnythingIsMadeOrTaken) {
    ASSERT_EQ(jcall(1), 0);
    // Data past the guest block.
    poke_l(REC + 0, RAM_END + 1);
    poke_l(REC + 8, 100);
    // The expected status word tells the direction of the access: 0x120 for the read of image data
    // here, 0x20 for the write of the index below.
    EXPECT_ACCESS_ERROR(jcall(4), RAM_END + 1, 0x120);

    // A record the guest cannot write costs no slot.
    EXPECT_ACCESS_ERROR(jcall(1, 0x100), 0x100 + 102, 0x20);
    for (uint32_t k = 1; k < 32; k++)
        ASSERT_EQ(jcall(1, REC + 0x100 * k), 0);
    EXPECT_EQ(handle(REC + 0x100 * 31), 32u) << "all 32 were free";
}

// A size of 4 GB is refused before any host buffer: under an address-space limit that such a request
// would exceed, the call still ends in the guest's access error.
TEST_F(JpegTest, AHugeSizeRaisesTheAccessErrorWithNothingAllocated) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory needs the address space";
#else
    ASSERT_EQ(jcall(1), 0);
    poke_l(REC + 0, DATA);
    poke_l(REC + 8, 0xFFFFFFFF);
    uint32_t fault = 0;
    try {
        // Running the range check by itself yields the fault address that the driver's call must
        // report, so the value need not be written out here.
        check_guest_read(DATA, 0xFFFFFFFF);
    } catch (m68k_exception &) {
        fault = regs.mmu_fault_addr;
    }
    // The limit is lowered in a child process, because it would otherwise stay in force for the
    // tests that follow.
    const pid_t pid = fork();
    if (pid == 0) {
        FILE *f = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (!f || std::fscanf(f, "%lu", &pages) != 1) _exit(5);
        std::fclose(f);
        // The first number in statm is the process's address space in pages. Adding 256 MB leaves
        // room for ordinary work, while a buffer of 4 GB cannot be had and would end in bad_alloc.
        const rlim_t limit = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (256u << 20);
        const rlimit rl{limit, limit};
        if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(6);
        try {
            jcall(4);
        } catch (m68k_exception &e) {
            // Exit code 0 needs all three: exception 2, the access error, the same fault address
            // as the plain range check, and the status word of a read. _exit skips the exit
            // handlers inherited from the parent.
            _exit(e.prb == 2 && regs.mmu_fault_addr == fault && regs.mmu_ssw == 0x120 ? 0 : 2);
        } catch (std::bad_alloc &) {
            _exit(3);
        } catch (...) {
            _exit(4);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Tested before the exit code, which has no meaning if a signal ended the child.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no fault, 2: another fault, 3: a host allocation was tried";
#endif
}

// The closed record still carries index 1 and can load into slot 1 although nobody holds it. Since
// a slot with an image is not loaded again, opening it has to drop what was left there, or the new
// owner would get the other picture.
TEST_F(JpegTest, AClosedRecordsReloadIsNotHandedToTheNextOpener) {
    const Image mine = pattern(16, 16);
    Image other = pattern(16, 16);
    for (Rgb &c : other.px)
        c = {1, 2, 3};
    ASSERT_EQ(jcall(1), 0);
    ASSERT_EQ(jcall(2), 0);
    give(bmp(other, false, dir + "/o.bmp"), 3);
    EXPECT_EQ(jcall(4), 0) << "the closed record loads into its freed slot";

    const uint32_t rec2 = REC + 0x100;
    ASSERT_EQ(jcall(1, rec2), 0);
    EXPECT_EQ(handle(rec2), 1u);
    // The second file goes to an address of its own, so the first one's data stays intact and the
    // pixels tell which image was decoded.
    give(bmp(mine, false, dir + "/m.bmp"), 3, rec2, DATA + 0x10000);
    EXPECT_EQ(jcall(4, rec2), 0);
    EXPECT_EQ(decode_all(16, 16, 3, rec2), expected(mine, 3));
}

} // namespace
