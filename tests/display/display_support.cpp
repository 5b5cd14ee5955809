/*
 * Builds and tears down the surroundings a display test runs in: cleared registers and palette,
 * preset options, SDL, a host, and a bus whose rows create plain memory except for the VIDEL. The
 * order of the set-up matters: options are in place before the host is built, and the devices come
 * last. DisplayTest's register helpers go through the VIDEL's write handlers, while guest_w and
 * guest_rw reach host memory directly and so bypass the bus. Teardown also resets the static hooks
 * of HostScreen, which outlive the host of a single test.
 */
#include "display_support.h"

#include <cstring>

#include "core/hardware.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "support/cpu_fixture.h"

namespace {

BASE_IO *make_videl(uint32_t base, uint32_t size) {
    return new VidelZoom(base, size);
}
void set_videl(BASE_IO *d) {
    videl = static_cast<VidelZoom *>(d);
}
BASE_IO *make_plain(uint32_t base, uint32_t size) {
    return new BASE_IO(base, size);
}

// The register map with every other device replaced by plain memory.
struct VidelOnlyMap {
    DeviceRow rows[VLKHW_COUNT];
    VidelOnlyMap() {
        for (int i = 0; i < VLKHW_COUNT; i++) {
            // The whole row is copied first, so only the two function pointers differ from
            // vlkhw_map.
            rows[i] = vlkhw_map[i];
            const bool isVidel = strcmp(rows[i].name, "VIDEL") == 0;
            rows[i].create = isVidel ? make_videl : make_plain;
            rows[i].set_global = isVidel ? set_videl : nullptr;
        }
    }
};

} // namespace

void guest_w(uint32_t address, uint16_t v) {
    do_put_mem_word(MEMBaseDiff + address, v);
}
uint16_t guest_rw(uint32_t address) {
    return do_get_mem_word(MEMBaseDiff + address);
}

void show_videl_state() {
    HostScreen::logoPathOverride = "/nonexistent/logo.png";
    // gtest allows one stderr capture at a time, so a caller must not have its own open here.
    testing::internal::CaptureStderr();
    host->video->bootDone();
    for (int i = 0; i < 3; i++)
        host->video->refresh();
    testing::internal::GetCapturedStderr();
}

void display_setup(bool opengl) {
    guest_memory_setup(16);
    memset(&bx_options, 0, sizeof(bx_options));
    preset_cfg();
    bx_options.video.videl_refresh = 1;
    // The VIDEL registers live in the guest block's I/O area: start each test from zero.
    memset(MEMBaseDiff + 0xFF8200, 0, 0x100);
    memset(MEMBaseDiff + VIDEL::PALETTE_BASE, 0, VIDEL::PALETTE_SIZE);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE), 0) << SDL_GetError();
    bx_options.opengl.enabled = opengl;
    host = new Host();
    static const VidelOnlyMap map;
    HWInit(map.rows, vlkhw_build_order);
    ASSERT_NE(videl, nullptr);
}

void DisplayTest::SetUp() {
    display_setup();
    videl = ::videl;
}

void display_teardown() {
    HWExit();
    delete host;
    host = nullptr;
    SDL_Quit();
    HostScreen::setVideoModeHook = SDL_SetVideoMode;
    HostScreen::logoPathOverride = nullptr;
}

void DisplayTest::set_mode(int width, int height, int bpp, uint32_t base, uint16_t vco) {
    w8(VIDEL::VIDEO_BASE_HI, (base >> 16) & 0xFF);
    w8(VIDEL::VIDEO_BASE_MID, (base >> 8) & 0xFF);
    w8(VIDEL::VIDEO_BASE_LO, base & 0xFF);
    w16(VIDEL::LINE_OFFSET, 0);
    // The line width counts 16-bit words: 320 pixels at 8 planes give 160.
    w16(VIDEL::LINE_WIDTH, (uint16_t)(width * bpp / 16));
    switch (bpp) {
    case 16:
        w16(VIDEL::FALCON_SHIFT, 0x100);
        break;
    case 8:
        w16(VIDEL::FALCON_SHIFT, 0x010);
        break;
    case 1:
        w16(VIDEL::FALCON_SHIFT, 0x400);
        break;
    default:
        w16(VIDEL::FALCON_SHIFT, 0);
        w8(VIDEL::ST_SHIFT, bpp == 4 ? 0 : 1);
        break;
    }
    // The vertical registers count finer than picture lines. With vco 0x0008 the shift is 1, so
    // 200 lines end at 0x20 + 400 = 0x1B0; with 0x0005 it is 2.
    const int shift = (vco & 2 ? 0 : 1) + (vco & 1 ? 1 : 0);
    w16(VIDEL::VDB, 0x20);
    w16(VIDEL::VDE, (uint16_t)(0x20 + (height << shift)));
    w16(VIDEL::VCO, vco);
}

void DisplayTest::falcon_colour(int i, uint8_t r, uint8_t g, uint8_t b) {
    // Byte 2 of each four-byte entry is skipped; blue sits in byte 3.
    w8(VIDEL::PALETTE_BASE + 4 * i, r);
    w8(VIDEL::PALETTE_BASE + 4 * i + 1, g);
    w8(VIDEL::PALETTE_BASE + 4 * i + 3, b);
}

std::string DisplayTest::write_logo(int w, int h) {
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const Uint32 v = (uint32_t)(x * 255 / w) << 16 | (uint32_t)(y * 255 / h) << 8 | 0x80;
            // Copies the low three bytes of v, which on a little-endian host are blue, green and
            // red, as the surface's masks require.
            memcpy((uint8_t *)s->pixels + y * s->pitch + 3 * x, &v, 3);
        }
    const std::string path = testing::TempDir() + "velkor_logo_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp";
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}
