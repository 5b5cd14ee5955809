// The fVDI driver's test harness: the native-feature calls of DriverTest on a guest CPU, a host screen on
// SDL's dummy driver, surfaces filled with a known picture of pixel values, and the guest records the calls
// read (patterns, tables, MFDBs).
#pragma once

#include <SDL.h>
#include <cstring>
#include <vector>

#include "display_support.h"
#include "host/hostsurface.h"
#include "natfeat/driver_fixture.h"
#include "natfeat/nfvdi.h"

class VdiTest : public DriverTest {
  protected:
    enum : uint32_t {
        VERSION = 0,
        GET_PIXEL = 1,
        PUT_PIXEL = 2,
        MOUSE = 3,
        EXPAND = 4,
        FILL = 5,
        BLIT = 6,
        LINE = 7,
        POLY = 8,
        HW_COLOR = 9,
        SET_COLOR = 10,
        FB_ADDR = 11,
        SET_RES = 12,
        WIDTH = 13,
        HEIGHT = 14,
        OPEN = 15,
        CLOSE = 16,
        BPP = 17,
        EVENTS = 18,
        TEXT_CALL = 19,
    };
    // Guest addresses of the records; BAD lies past the end of guest memory.
    static constexpr uint32_t PATTERN = 0x30000, TABLE = 0x31000, MOVES = 0x32000, CLIP = 0x33000,
                              MFDB = 0x34000, FORM = 0x35000, EVENTS_AT = 0x36000, COLOUR_AT = 0x37000,
                              BITS = 0x40000, BAD = 0x3000000;

    void SetUp() override {
        DriverTest::SetUp();
        display_setup();
        NFCreate();
        id = id_of("fVDI");
        vdi = static_cast<SoftVdiDriver *>(NFGetDriver("fVDI"));
    }
    void TearDown() override {
        NFDestroy();
        display_teardown();
    }

    int32_t vdi_call(uint32_t fn, std::initializer_list<uint32_t> params = {}) {
        return call(id + fn, params);
    }
    int32_t vdi_call(uint32_t fn, const std::vector<uint32_t> &params) {
        poke_l(ARGS, id + fn);
        for (size_t i = 0; i < params.size(); i++)
            poke_l(ARGS + 4 + 4 * (uint32_t)i, params[i]);
        return nf_call(ARGS, true);
    }
    HostSurface *surface() const { return vdi->getSurface(); }

    // A w x h surface at bpp whose pixels all differ from their neighbours, its cells then clean.
    void make_surface(int w, int h, int bpp) {
        vdi_call(SET_RES, {(uint32_t)w, (uint32_t)h, (uint32_t)bpp});
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                vdi->hsPutPixel(x, y, (uint32_t)(x * 0x9E3779B1u) ^ (uint32_t)(y * 0x85EBCA77u) ^ 0x5A5A5A5A);
        surface()->clearDirtyRects();
    }
    // The surface's pixel values (as many low bytes as a pixel has).
    Picture pixels() const {
        Picture p(surface()->getWidth(), surface()->getHeight());
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++)
                p.at(x, y) = vdi->hsGetPixel(x, y);
        return p;
    }
    bool cell_dirty(int column, int row) const {
        return surface()->getDirtyRects()[row * surface()->getDirtyWidth() + column] != 0;
    }
    // Every pixel that changed lies in a dirty cell.
    void expect_dirty_where_changed(const Picture &before, const Picture &after, const std::string &name) {
        for (int y = 0; y < after.h; y++)
            for (int x = 0; x < after.w; x++)
                if (before.at(x, y) != after.at(x, y) && !cell_dirty(x >> 4, y >> 4)) {
                    ADD_FAILURE() << name << ": pixel " << x << "," << y << " changed in a clean cell";
                    return;
                }
    }

    void poke_pattern(uint32_t address, uint16_t word) {
        for (uint32_t i = 0; i < 16; i++)
            poke_w(address + 2 * i, word);
    }
    // Points (x, y, x, y, ...) as signed words at TABLE.
    void poke_points(const std::vector<int16_t> &xy) {
        for (size_t i = 0; i < xy.size(); i++)
            poke_w(TABLE + 2 * (uint32_t)i, (uint16_t)xy[i]);
    }
    // An MFDB: data address, line length (words per plane, or bytes with flag bit 12), flags and planes.
    void poke_mfdb(uint32_t at, uint32_t data, uint16_t lineLength, uint16_t flags, uint16_t planes) {
        std::memset(MEMBaseDiff + at, 0, 20);
        poke_l(at, data);
        poke_w(at + 8, lineLength);
        poke_w(at + 10, flags);
        poke_w(at + 12, planes);
    }

    uint32_t id = 0;
    SoftVdiDriver *vdi = nullptr;
};
