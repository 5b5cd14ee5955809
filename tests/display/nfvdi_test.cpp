// The fVDI driver through its native-feature calls: sub-functions, events and their interrupts, resolution
// and depths, colours, logic operations, the host cursor, and the drawing on 8-, 16-, 24- and 32-bit
// surfaces compared pixel by pixel with pictures computed here, with the dirty cells and guest boxes far
// outside the surface.
#include "nfvdi_fixture.h"

#include <chrono>
#include <functional>

#include "core/parameters.h"
#include "cpu/registers.h"

namespace {

// The two colours handed to the drawing calls. Cut to one, two or three low bytes they still
// differ: 0xEF and 0xDF, 0xCDEF and 0x9BDF, 0xABCDEF and 0x579BDF. The bytes inside each value
// differ as well, so a swapped byte order or a wrong mask shows on every depth.
constexpr uint32_t FG = 0x89ABCDEF, BG = 0x13579BDF;

// SetUp creates the driver but sets no resolution, so the calls here meet a null surface. A
// SET_RES or make_surface placed before the checks would take that condition away.
TEST_F(VdiTest, FixedAnswers) {
    EXPECT_EQ(vdi_call(VERSION), 0x14000960);
    EXPECT_EQ(vdi_call(FB_ADDR), 0);
    EXPECT_EQ(vdi_call(TEXT_CALL, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), 0);
    // 20 is one past the highest sub-function in the fixture's list, and 0xFFFFF is the largest
    // number that fits in the twenty bits under a driver's id.
    EXPECT_EQ(vdi_call(20), -32);
    EXPECT_EQ(vdi_call(0xFFFFF), -32);
    // Without a surface: no size, nothing drawn, 1.
    EXPECT_EQ(vdi_call(WIDTH), 0);
    EXPECT_EQ(vdi_call(HEIGHT), 0);
    EXPECT_EQ(vdi_call(BPP), 0);
    EXPECT_EQ(vdi_call(FILL, {0, 0, 0, 10, 10, PATTERN, FG, BG, 1}), 1);
    EXPECT_EQ(vdi_call(LINE, {0, 0, 0, 10, 10, 0xFFFF, FG, BG, 1, 0}), 1);
    EXPECT_EQ(vdi_call(GET_PIXEL, {0, 0, 1, 1}), 0);
    EXPECT_EQ(vdi_call(PUT_PIXEL, {0, 0, 1, 1, FG}), 1);
    EXPECT_EQ(vdi_call(MOUSE, {0, 5, 5, 3}), 1);
    EXPECT_EQ(vdi_call(BLIT, {0, 0, 0, 0, 0, 10, 10, 20, 20, 3}), 1);
    // HW_COLOR answers -32 with a surface too, as the Colours test shows, so the return value
    // cannot tell whether a colour was stored. The marker in guest memory can.
    poke_l(COLOUR_AT, 0x12345678);
    EXPECT_EQ(vdi_call(HW_COLOR, {3, 1000, 0, 500, COLOUR_AT}), -32);
    EXPECT_EQ(peek_l(COLOUR_AT), 0x12345678u) << "nothing stored without a surface";
}

TEST_F(VdiTest, EventsQueuedInterruptAndFetch) {
    // A host code carries its kind in the top four bits: 8 is a position, B a button, C the wheel
    // and D a counter. In a position x starts at bit 16 and y at bit 0, here 100 and 50.
    const uint32_t position = 0x80008000u | 100 << 16 | 50;
    // Disabled: every host code is left to the keyboard processor.
    SPCFLAGS_CLEAR(SPC_INT3);
    // dispatch returns 1 for a code it leaves alone and 0 for one it takes. The driver starts with
    // events disabled, so this loop has to run before the first EVENTS call with parameter 1,
    // which enables them.
    for (uint32_t code : {position, 0xB0000002u, 0xC00100FFu, 0xD0000000u})
        EXPECT_EQ(vdi->dispatch(code), 1) << std::hex << code;
    EXPECT_FALSE(SPCFLAGS_TEST(SPC_INT3));
    // The one parameter of EVENTS has three uses: 0 asks whether the host cursor option is on, 1
    // enables the events, and an address fetches what is queued.
    EXPECT_EQ(vdi_call(EVENTS, {0}), 0) << "UseHostMouseCursor off";
    bx_options.nfvdi.use_host_mouse_cursor = true;
    EXPECT_EQ(vdi_call(EVENTS, {0}), 1);
    bx_options.nfvdi.use_host_mouse_cursor = false;

    // A fetch stores pairs of kind and value, then a 0: kind 2 is the position, 3 the button, 4
    // the wheel, 5 the counter. Repeated events are summed. The wheel's low byte is signed, so two
    // 0xFF steps give -2, stored as 0xFFFE, and down, up, down gives 1 - 1 + 1 = 1. When all four
    // kinds are pending the pairs fill eight longs and no 0 follows.
    const struct {
        const char *name;
        std::vector<uint32_t> codes, longs;
    } cases[] = {
        {"position (100, 50)", {position}, {2, 100 << 16 | 50, 0}},
        {"nothing pending", {}, {0}},
        {"all four kinds, no terminator",
         {position, 0xB0000002u, 0xC00100FFu, 0xD0000000u},
         {2, 100 << 16 | 50, 3, 1, 4, 0xFFFF, 5, 1}},
        {"two wheel-up steps", {0xC00100FFu, 0xC00100FFu}, {4, 0xFFFE, 0}},
        {"wheel down, up, down", {0xC0010001u, 0xC00100FFu, 0xC0010001u}, {4, 1, 0}},
        {"left button (b = 2)", {0xB0000002u}, {3, 1, 0}},
        {"right button (b = 1)", {0xB0000001u}, {3, 2, 0}},
        {"position in 15 bits", {0x80008000u | 0x7FFF << 16 | 0x7FFF}, {2, 0x7FFF7FFF, 0}},
        {"two counter events", {0xD0000000u, 0xD0000000u}, {5, 2, 0}},
        {"another type changes nothing", {0xE0000000u}, {0}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vdi_call(EVENTS, {1}), 1) << c.name;
        for (uint32_t code : c.codes) {
            // Cleared before each code, so that a request left by the previous event cannot
            // satisfy the check. The unknown type 0xE0000000 is also taken and also raises the
            // request, although the fetch then reports nothing for it.
            SPCFLAGS_CLEAR(SPC_INT3);
            EXPECT_EQ(vdi->dispatch(code), 0) << c.name;
            EXPECT_TRUE(SPCFLAGS_TEST(SPC_INT3)) << c.name << ": a level-3 request per taken event";
        }
        // The longest answer is eight longs, so ten marked ones leave at least one marker behind
        // it. The long after the expected list must still hold the marker, which catches a
        // terminator written after a full answer.
        for (uint32_t i = 0; i < 10; i++)
            poke_l(EVENTS_AT + 4 * i, 0xDEADBEEF);
        EXPECT_EQ(vdi_call(EVENTS, {EVENTS_AT}), 1) << c.name;
        for (size_t i = 0; i < c.longs.size(); i++)
            EXPECT_EQ(peek_l(EVENTS_AT + 4 * (uint32_t)i), c.longs[i]) << c.name << ", long " << i;
        EXPECT_EQ(peek_l(EVENTS_AT + 4 * (uint32_t)c.longs.size()), 0xDEADBEEFu) << c.name;
        // The queue is empty again.
        EXPECT_EQ(vdi_call(EVENTS, {EVENTS_AT}), 1);
        EXPECT_EQ(peek_l(EVENTS_AT), 0u) << c.name << ": reported once";
    }
    SPCFLAGS_CLEAR(SPC_INT3);
}

// A bad guest address is tried in two ways: first through the real opcode, to see what the CPU
// does with D0, then through fault_of, which gives the vector raised by a direct call.
TEST_F(VdiTest, RefusedAddressesRaiseTheAccessErrorWithD0Unwritten) {
    EXPECT_EQ(vdi_call(EVENTS, {1}), 1);
    EXPECT_EQ(vdi->dispatch(0x80008000u | 7 << 16 | 9), 0);
    // The native-feature opcode run by the CPU: the access error is taken and D0 keeps its value.
    regs.d[0] = 0x5555AAAA;
    // The stack is laid out as after a subroutine call: A7 points one long below ARGS, where the
    // return address would be, so the opcode finds the id at A7 + 4 and the first parameter at A7
    // + 8.
    poke_l(ARGS, id + EVENTS);
    poke_l(ARGS + 4, BAD);
    regs.a[7] = ARGS - 4;
    poke_w(CODE, 0x7301);
    regs.pc = CODE;
    step();
    // Vector 2 is the 68k access error. Leaving D0 alone matters because the faulting instruction
    // must not look as if it had returned an answer.
    EXPECT_EQ(at_vector(), 2);
    EXPECT_EQ(regs.d[0], 0x5555AAAAu);
    // The events stay queued for a good address.
    EXPECT_EQ(vdi_call(EVENTS, {EVENTS_AT}), 1);
    EXPECT_EQ(peek_l(EVENTS_AT), 2u);
    EXPECT_EQ(peek_l(EVENTS_AT + 4), 7u << 16 | 9);

    make_surface(64, 64, 16);
    const Picture before = pixels();
    // Each call below has a single address past guest memory, in a different role: where the
    // colour goes, the fill pattern, the span table, the clip rectangle, the line's points, the
    // polygon's points, the pointer's mask and the MFDB. In the table forms of FILL and LINE the
    // count sits in the upper word, so 3 << 16 means three entries.
    EXPECT_EQ(fault_of([&] { vdi_call(HW_COLOR, {3, 1000, 0, 500, BAD}); }), 2);
    EXPECT_EQ(fault_of([&] { vdi_call(FILL, {0, 0, 0, 10, 10, BAD, FG, BG, 1}); }), 2);
    EXPECT_EQ(fault_of([&] { vdi_call(FILL, {1, BAD, 3 << 16, 0, 0, PATTERN, FG, BG, 1}); }), 2);
    EXPECT_EQ(fault_of([&] { vdi_call(LINE, {0, 0, 0, 10, 10, 0xFFFF, FG, BG, 1, BAD}); }), 2);
    EXPECT_EQ(fault_of([&] { vdi_call(LINE, {1, BAD, 3 << 16, 0, 0, 0xFFFF, FG, BG, 1, 0}); }), 2);
    EXPECT_EQ(fault_of([&] { vdi_call(POLY, {0, BAD, 3, 0, 0, PATTERN, FG, BG, 1, 0, 0}); }), 2);
    EXPECT_EQ(fault_of([&] { vdi_call(MOUSE, {0, 0, 0, BAD, FORM, 0, 0, FG, BG, 0}); }), 2);
    EXPECT_EQ(fault_of([&] { vdi_call(EXPAND, {0, BAD, 0, 0, 0, 0, 0, 16, 16, 1, FG, BG}); }), 2);
    // One comparison serves all the refused calls: a call that drew some pixels before it reached
    // its bad address would leave a trace here.
    expect_picture(pixels(), before, "fvdi_refused");
}

TEST_F(VdiTest, LogicOperations) {
    // With S = 1100 and D = 1010 in every nibble, operation k gives the bits of k in reverse order.
    const uint32_t S = 0xCCCCCCCC, D = 0xAAAAAAAA;
    for (int op = 0; op < 16; op++) {
        // Bit 0 of the operation number decides the result where S and D are both 1, bit 1 where
        // only S is 1, bit 2 where only D is 1, bit 3 where neither is. Operation 6 gives 0100 |
        // 0010 = 0110, which is S XOR D, and operation 3 gives 1100, which is S itself.
        const uint32_t nibble = (op & 1) << 3 | (op & 2) << 1 | (op & 4) >> 1 | (op & 8) >> 3;
        EXPECT_EQ(VdiDriver::applyBlitLogOperation(op, D, S), nibble * 0x11111111u) << "op " << op;
    }
    // Numbers outside 0 to 15 leave the destination as it was. The destination is the second
    // argument and the source the third.
    for (int op : {-1, 16, 100})
        EXPECT_EQ(VdiDriver::applyBlitLogOperation(op, D, S), D) << "op " << op;
}

TEST_F(VdiTest, Resolution) {
    // What stays of the surface before: the object, or the object and its pixels.
    enum Keeps { ANY, SAME_SURFACE, SAME_PIXELS };
    // The first three numbers are what the guest asks for, the next three what it reads back.
    // Sizes below 64 are raised to 64 and depth 1 to 8, so 32 x 16 x 1 becomes 64 x 64 x 8. A size
    // SDL refuses reads back as 0 three times, yet SET_RES still answers 0.
    const struct {
        const char *name;
        uint32_t w, h, bpp;
        int width, height, depth;
        Keeps keeps;
    } cases[] = {
        {"32 x 16 x 1", 32, 16, 1, 64, 64, 8, ANY},
        {"640 x 480 x 16", 640, 480, 16, 640, 480, 16, ANY},
        {"the same", 640, 480, 16, 640, 480, 16, SAME_PIXELS},
        {"the same depth, another size", 320, 200, 16, 320, 200, 16, SAME_SURFACE},
        {"another depth", 320, 200, 32, 320, 200, 32, ANY},
        {"a size SDL refuses", 100000, 64, 32, 0, 0, 0, ANY},
        {"then a good one", 100, 100, 24, 100, 100, 24, ANY},
    };
    for (const auto &c : cases) {
        HostSurface *before = surface();
        // On the first pass there is no surface yet, hence the null test. Both pointers are taken
        // before the call so they can be compared with what follows it.
        SDL_Surface *beforeSdl = before ? before->getSdlSurface() : nullptr;
        EXPECT_EQ(vdi_call(SET_RES, {c.w, c.h, c.bpp}), 0) << c.name;
        EXPECT_EQ(vdi_call(WIDTH), c.width) << c.name;
        EXPECT_EQ(vdi_call(HEIGHT), c.height) << c.name;
        EXPECT_EQ(vdi_call(BPP), c.depth) << c.name;
        // ANY makes no claim in either direction, because a newly allocated object may happen to
        // get the address of the old one.
        if (c.keeps != ANY) {
            EXPECT_EQ(surface(), before) << c.name;
        }
        if (c.keeps == SAME_PIXELS) {
            EXPECT_EQ(surface()->getSdlSurface(), beforeSdl) << c.name;
        }
    }
    // A surface SDL could not make: drawing does nothing on it.
    vdi_call(SET_RES, {100000, 64, 32});
    poke_mfdb(MFDB, BITS, 2, 0, 1);
    EXPECT_EQ(vdi_call(FILL, {0, 0, 0, 10, 10, PATTERN, FG, BG, 1}), 1);
    EXPECT_EQ(vdi_call(LINE, {0, 0, 0, 10, 10, 0xFFFF, FG, BG, 1, 0}), 1);
    EXPECT_EQ(vdi_call(POLY, {0, TABLE, 0, 0, 0, PATTERN, FG, BG, 1, 0, 0}), 1);
    EXPECT_EQ(vdi_call(MOUSE, {0, 5, 5, 3}), 1);
    EXPECT_EQ(vdi_call(EXPAND, {0, MFDB, 0, 0, 0, 0, 0, 16, 16, 1, FG, BG}), 1);
    EXPECT_EQ(vdi_call(PUT_PIXEL, {0, 0, 1, 1, FG}), 1);
    EXPECT_EQ(vdi_call(GET_PIXEL, {0, 0, 1, 1}), 0);

    // [AUTOZOOM] FixedSize with Width = Height = 0: the host window's size.
    bx_options.autozoom.fixed_size = true;
    bx_options.autozoom.width = bx_options.autozoom.height = 0;
    vdi_call(SET_RES, {100, 100, 16});
    EXPECT_EQ(vdi_call(WIDTH), host->video->getWidth());
    EXPECT_EQ(vdi_call(HEIGHT), host->video->getHeight());
    // The window's size is used when both values are 0. With a width given, a height of 0 counts
    // as an ordinary size and is raised to the minimum of 64.
    bx_options.autozoom.width = 800;
    bx_options.autozoom.height = 0;
    vdi_call(SET_RES, {100, 100, 16});
    EXPECT_EQ(vdi_call(WIDTH), 800);
    EXPECT_EQ(vdi_call(HEIGHT), 64);
}

TEST_F(VdiTest, EveryDepthIsRaisedToOneTheDrawingServes) {
    // A depth is raised to the next one served, for example 9 to 15, 17 to 24 and 25 to 32.
    // Anything below 8, negative numbers included, becomes 8, and anything above 32 becomes 32.
    const struct {
        int32_t asked;
        int served, bytes;
    } depths[] = {{-1, 8, 1},  {1, 8, 1},   {8, 8, 1},   {9, 15, 2},  {14, 15, 2}, {15, 15, 2}, {16, 16, 2},
                  {17, 24, 3}, {23, 24, 3}, {24, 24, 3}, {25, 32, 4}, {32, 32, 4}, {33, 32, 4}, {48, 32, 4}};
    poke_pattern(PATTERN, 0xFFFF);
    for (const auto &d : depths) {
        // Both sizes are above the minimum of 64, so they are kept. 67 pixels of three bytes make
        // 201 bytes, no multiple of four, so a row's pixels end before its pitch does.
        vdi_call(SET_RES, {67, 65, (uint32_t)d.asked});
        ASSERT_EQ(vdi_call(BPP), d.served) << "asked " << d.asked;
        EXPECT_EQ(surface()->getSdlSurface()->format->BytesPerPixel, d.bytes) << "asked " << d.asked;
        // Every pixel of the surface in replace mode and lines along its last row and column: only the
        // surface's bytes are written (the sanitizer pass sees any byte past its rows).
        EXPECT_EQ(vdi_call(FILL, {0, 0, 0, 67, 65, PATTERN, FG, BG, 1}), 1);
        EXPECT_EQ(vdi_call(LINE, {0, 0, 64, 66, 64, 0xFFFF, BG, FG, 1, 0}), 1);
        // The XOR column has to come last, since it crosses both earlier results: (66, 63) turns
        // from FG to ~FG and the corner (66, 64) from BG to ~BG, while (65, 64) beside it keeps
        // the plain BG.
        EXPECT_EQ(vdi_call(LINE, {0, 66, 0, 66, 64, 0xFFFF, BG, FG, 3, 0}), 1);
        // The mask follows the bytes of a pixel and not its depth, so a 15-bit surface is checked
        // on all 16 bits. Four bytes are handled apart because shifting a 32-bit value by 32 is
        // undefined.
        const uint32_t mask = d.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * d.bytes)) - 1;
        EXPECT_EQ(vdi->hsGetPixel(66, 63), ~FG & mask) << "asked " << d.asked;
        EXPECT_EQ(vdi->hsGetPixel(65, 64), BG & mask) << "asked " << d.asked;
        EXPECT_EQ(vdi->hsGetPixel(66, 64), ~BG & mask) << "asked " << d.asked;
        EXPECT_EQ(vdi->hsGetPixel(3, 3), FG & mask) << "asked " << d.asked;
    }
}

TEST_F(VdiTest, Colours) {
    make_surface(64, 64, 32);
    SDL_PixelFormat *f = surface()->getSdlSurface()->format;
    // Components run from 0 to 1000 and are scaled to 0 to 255 with rounding to the nearest: 500
    // gives 127.5 and so 128, 2 gives 0.51 and so 1, 998 gives 254.49 and so 254. The colour comes
    // back through the address, with -32 as the return value.
    EXPECT_EQ(vdi_call(HW_COLOR, {3, 1000, 0, 500, COLOUR_AT}), -32);
    EXPECT_EQ(peek_l(COLOUR_AT), SDL_MapRGB(f, 255, 0, 128));
    EXPECT_EQ(vdi_call(HW_COLOR, {3, 0, 2, 998, COLOUR_AT}), -32);
    EXPECT_EQ(peek_l(COLOUR_AT), SDL_MapRGB(f, 0, 1, 254));
    make_surface(64, 64, 16);
    EXPECT_EQ(vdi_call(HW_COLOR, {3, 1000, 1000, 0, COLOUR_AT}), -32);
    // Full red and green in 5-6-5 bits: 31 << 11 | 63 << 5 = 0xFFE0.
    EXPECT_EQ(peek_l(COLOUR_AT), 0xFFE0u);
    EXPECT_EQ(vdi_call(SET_COLOR, {1, 1000, 0, 0}), -32) << "ignored off 8 bits";

    make_surface(64, 64, 8);
    // On 8 bits the components play no part in the stored value. The pen is cut to its low word,
    // so 0x10007 gives 7.
    EXPECT_EQ(vdi_call(HW_COLOR, {0x10007, 1000, 0, 500, COLOUR_AT}), -32);
    EXPECT_EQ(peek_l(COLOUR_AT), 7u) << "the pen itself";
    // Pens and palette entries are numbered differently at the ends: pen 1 uses the last entry,
    // 255, pen 255 uses entry 15, and pens 2 and 15 use entries 1 and 13. The tested pens from 16
    // to 254 use the entry of their own number.
    const struct {
        uint32_t pen;
        int entry;
    } pens[] = {{0, 0}, {1, 255}, {2, 1}, {15, 13}, {16, 16}, {20, 20}, {254, 254}, {255, 15}};
    for (const auto &p : pens) {
        EXPECT_EQ(vdi_call(SET_COLOR, {p.pen, 1000, 500, 4}), -32);
        const SDL_Color c = surface()->getSdlSurface()->format->palette->colors[p.entry];
        EXPECT_EQ((int)c.r, 255) << "pen " << p.pen;
        EXPECT_EQ((int)c.g, 128) << "pen " << p.pen;
        EXPECT_EQ((int)c.b, 1) << "pen " << p.pen;
        // Back to black, so that the colour checked for a later pen must come from that pen's own
        // call.
        vdi_call(SET_COLOR, {p.pen, 0, 0, 0});
    }
    // The whole palette is compared, because a pen cut to eight bits would land on a valid entry,
    // 300 - 256 = 44, and not on an obvious one.
    SDL_Color before[256], after[256];
    HostSurface::getPalette(surface()->getSdlSurface(), before);
    EXPECT_EQ(vdi_call(SET_COLOR, {300, 1000, 1000, 1000}), -32);
    HostSurface::getPalette(surface()->getSdlSurface(), after);
    EXPECT_EQ(memcmp(before, after, sizeof(before)), 0) << "pen 300 changes no entry";
}

TEST_F(VdiTest, HostCursor) {
    // With this option the MOUSE calls steer SDL's own cursor and leave the surface alone, which
    // the picture comparison at the end confirms.
    bx_options.nfvdi.use_host_mouse_cursor = true;
    make_surface(64, 64, 16);
    const Picture before = pixels();
    // Hidden first, so that the visible state found afterwards is the work of the mode 3 call.
    SDL_ShowCursor(SDL_DISABLE);
    EXPECT_EQ(vdi_call(MOUSE, {0, 0, 0, 3}), 1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    for (uint32_t mode : {4u, 5u}) {
        // The x differs between the modes, so mode 5 cannot pass on the position mode 4 left. Of y
        // only the low word counts: 0x10032 becomes 0x32, which is 50.
        EXPECT_EQ(vdi_call(MOUSE, {0, 100 + mode, 0x10032, mode}), 1);
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        EXPECT_EQ(x, (int)(100 + mode));
        EXPECT_EQ(y, 50) << "16 bits of y";
    }
    // The second form differs from the first in data, mask and hot spot, so it passes only if the
    // cursor built from the first one is really replaced.
    for (int form = 0; form < 2; form++) {
        for (uint32_t i = 0; i < 32; i++) {
            poke_b(FORM + i, (uint8_t)(i * 7 + form));           // data
            poke_b(FORM + 0x40 + i, (uint8_t)(0xF0 ^ i ^ form)); // mask
        }
        // The fourth parameter is either a mode or, as here, the address of a form's mask. The
        // data address, the hot spot and the colours follow it.
        EXPECT_EQ(vdi_call(MOUSE, {0, 0, 0, FORM + 0x40, FORM, 3u + form, 9, FG, BG, 0}), 1);
        SDL_Cursor *c = SDL_GetCursor();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->hot_x, 3 + form);
        EXPECT_EQ(c->hot_y, 9);
        EXPECT_EQ(memcmp(c->data, MEMBaseDiff + FORM, 32), 0);
        // SDL makes every black pixel opaque.
        for (uint32_t i = 0; i < 32; i++)
            EXPECT_EQ(c->mask[i], peek_b(FORM + 0x40 + i) | peek_b(FORM + i)) << i;
    }
    // A form at a refused address keeps the cursor in use; the driver frees it once at the end.
    SDL_Cursor *current = SDL_GetCursor();
    // First the mask and then the data is out of reach. Both have to be read before the cursor in
    // use is given up, or the pointer and the bytes compared below would no longer match.
    EXPECT_EQ(fault_of([&] { vdi_call(MOUSE, {0, 0, 0, BAD, FORM, 0, 0, FG, BG, 0}); }), 2);
    EXPECT_EQ(fault_of([&] { vdi_call(MOUSE, {0, 0, 0, FORM, BAD, 0, 0, FG, BG, 0}); }), 2);
    EXPECT_EQ(SDL_GetCursor(), current);
    EXPECT_EQ(memcmp(current->data, MEMBaseDiff + FORM, 32), 0);
    expect_picture(pixels(), before, "fvdi_host_cursor_draws_nothing");
}

// ---- Drawing, one table on every depth ----

// A picture of the surface's own pixel values, and the writing modes applied to it.
struct Model {
    Picture pic;
    uint32_t mask;
    // The reference for the writing modes: 1 paints both bit values, 2 paints set bits in fg, 3
    // inverts the pixel under set bits without using a colour, 4 paints clear bits. In mode 4 an
    // expansion paints with bg, while fills and lines paint with fg. Any other mode changes
    // nothing, and pixels off the picture are dropped, so callers need not clip.
    void plot(int x, int y, unsigned bit, int mode, uint32_t fg, uint32_t bg, bool expansion = false) {
        if (x < 0 || y < 0 || x >= pic.w || y >= pic.h) return;
        uint32_t &p = pic.at(x, y);
        if (mode == 1) p = (bit ? fg : bg) & mask;
        if (mode == 2 && bit) p = fg & mask;
        if (mode == 3 && bit) p = ~p & mask;
        if (mode == 4 && !bit) p = (expansion ? bg : fg) & mask;
    }
    // The pattern is anchored to the surface and not to the box: row y uses word y mod 16, and bit
    // 0 is the leftmost column. A box at x = 3, y = 16 therefore starts with bit 3 of word 0.
    void box(int x, int y, int w, int h, const uint16_t *pattern, int mode, uint32_t fg, uint32_t bg) {
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++)
                plot(i, j, (pattern[j & 15] >> (i & 15)) & 1, mode, fg, bg);
    }
    // Pixel k of the list takes pattern bit k mod 16.
    void path(const std::vector<std::pair<int, int>> &pixels, uint16_t pattern, int mode) {
        // The index advances for pixels off the picture too, so the pattern does not shift when a
        // path is cut. A pixel must be listed once only, since a second XOR would undo the first.
        for (size_t k = 0; k < pixels.size(); k++)
            plot(pixels[k].first, pixels[k].second, (pattern >> (k & 15)) & 1, mode, FG, BG);
    }
};

// The n pixels from (x0, y0) in steps of (dx, dy), the start included: run(2, 10, 1, 0, 39) covers
// x = 2 to 40.
std::vector<std::pair<int, int>> run(int x0, int y0, int dx, int dy, int n) {
    std::vector<std::pair<int, int>> v;
    for (int k = 0; k < n; k++)
        v.push_back({x0 + k * dx, y0 + k * dy});
    return v;
}

// Row 0 has a single bit set, rows 2 and 3 are full and empty, and many of the others are not
// symmetric, so a mirrored or shifted pattern gives a different picture.
const uint16_t PAT[16] = {0x0008, 0x1234, 0xFFFF, 0x0000, 0x8001, 0x5A5A, 0xF00F, 0x0FF0,
                          0x1111, 0x2222, 0x4444, 0x8888, 0xAAAA, 0x5555, 0xC3C3, 0x7E7E};

// Each case pairs guest calls with the same drawing done on a Model. Both start from one picture,
// and the expected side never reads the surface after the calls. TABLE, MOVES, CLIP and MFDB are
// shared by the cases, so each draw function writes its own records just before the call.
TEST_F(VdiTest, DrawingOnEveryDepth) {
    for (int i = 0; i < 16; i++)
        poke_w(PATTERN + 2 * i, PAT[i]);
    // The line from (0, 0) to (10, 5): rows 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5.
    std::vector<std::pair<int, int>> slope;
    for (int x = 0; x <= 10; x++)
        slope.push_back({x, x / 2});

    struct Case {
        const char *name;
        std::function<void()> draw;
        std::function<void(Model &)> expect;
    };
    const std::vector<Case> cases = {
        {"4 x 1 box at x = 3, pattern bit 3 of its row",
         [&] {
             // The expectation here is spelled out pixel by pixel, without Model::box. Row 16 uses
             // pattern word 0, which is 0x0008, so x = 3 takes FG and x = 4 to 6 take BG.
             EXPECT_EQ(vdi_call(FILL, {0, 3, 16, 4, 1, PATTERN, FG, BG, 1}), 1);
         },
         [&](Model &m) {
             m.plot(3, 16, 1, 1, FG, BG);
             for (int x = 4; x < 7; x++)
                 m.plot(x, 16, 0, 1, FG, BG);
         }},
        {"box partly outside",
         [&] {
             vdi_call(FILL, {0, (uint32_t)-5, 58, 20, 10, PATTERN, FG, BG, 1});
         },
         [&](Model &m) { m.box(-5, 58, 20, 10, PAT, 1, FG, BG); }},
        {"box, transparent",
         [&] {
             vdi_call(FILL, {0, 7, 3, 33, 21, PATTERN, FG, BG, 2});
         },
         [&](Model &m) { m.box(7, 3, 33, 21, PAT, 2, FG, BG); }},
        {"box, XOR",
         [&] {
             vdi_call(FILL, {0, 1, 30, 40, 17, PATTERN, FG, BG, 3});
         },
         [&](Model &m) { m.box(1, 30, 40, 17, PAT, 3, FG, BG); }},
        {"box, reverse transparent",
         [&] {
             // The upper word of the mode is dropped, so 0x10004 works as mode 4. The box ends
             // exactly on the surface's edge, 20 + 44 = 64.
             vdi_call(FILL, {0, 20, 20, 44, 44, PATTERN, FG, BG, 0x10004});
         },
         [&](Model &m) { m.box(20, 20, 44, 44, PAT, 4, FG, BG); }},
        {"box XOR twice",
         [&] {
             vdi_call(FILL, {0, 2, 2, 50, 50, PATTERN, FG, BG, 3});
             vdi_call(FILL, {0, 2, 2, 50, 50, PATTERN, FG, BG, 3});
         },
         [&](Model &) {}},
        {"box, mode 7",
         [&] {
             vdi_call(FILL, {0, 2, 2, 50, 50, PATTERN, FG, BG, 7});
         },
         [&](Model &) {}},
        {"spans",
         [&] {
             // A span is y, first x, last x, with both ends drawn: {3, 2, 9} covers eight pixels.
             // A span whose first x is the larger, {4, 9, 2}, draws nothing, {5, -3, 70} is cut to
             // the surface, and the rows -1 and 64 are skipped.
             const int16_t spans[][3] = {{3, 2, 9},    {4, 9, 2},   {5, -3, 70},
                                         {63, 60, 60}, {-1, 0, 63}, {64, 0, 63}};
             for (int i = 0; i < 6; i++)
                 for (int k = 0; k < 3; k++)
                     poke_w(TABLE + 6 * i + 2 * k, (uint16_t)spans[i][k]);
             EXPECT_EQ(vdi_call(FILL, {1, TABLE, 6 << 16, 0, 0, PATTERN, FG, BG, 1}), 1);
             // A null table is accepted with 1 and draws nothing, whereas a nonzero low word
             // beside the count is refused with -1.
             EXPECT_EQ(vdi_call(FILL, {1, 0, 6 << 16, 0, 0, PATTERN, FG, BG, 1}), 1) << "no table";
             EXPECT_EQ(vdi_call(FILL, {1, TABLE, 6 << 16 | 1, 0, 0, PATTERN, FG, BG, 1}), -1);
         },
         [&](Model &m) {
             m.box(2, 3, 8, 1, PAT, 1, FG, BG);
             m.box(-3, 5, 74, 1, PAT, 1, FG, BG);
             m.box(60, 63, 1, 1, PAT, 1, FG, BG);
         }},
        {"line (0, 0)-(10, 5)",
         [&] {
             vdi_call(LINE, {0, 0, 0, 10, 5, 0xFFFF, FG, BG, 1, 0});
         },
         [&](Model &m) { m.path(slope, 0xFFFF, 1); }},
        {"sloped line in each mode",
         [&] {
             for (uint32_t mode = 1; mode <= 4; mode++)
                 vdi_call(LINE, {0, 0, 8 * mode, 10, 8 * mode + 5, 0x5A53, FG, BG, mode, 0});
         },
         [&](Model &m) {
             for (int mode = 1; mode <= 4; mode++) {
                 std::vector<std::pair<int, int>> p;
                 for (auto [x, y] : slope)
                     p.push_back({x, y + 8 * mode});
                 m.path(p, 0x5A53, mode);
             }
         }},
        {"steep line upwards",
         [&] {
             vdi_call(LINE, {0, 40, 60, 37, 50, 0x0F0F, FG, BG, 1, 0});
         },
         [&](Model &m) {
             std::vector<std::pair<int, int>> p;
             // The line has 11 rows and 4 columns, so x moves left by k * 4 / 11 rounded down:
             // three pixels each at 40, 39 and 38, then two at 37. The pattern starts at the
             // line's first point, which is the lower end here.
             for (int k = 0; k <= 10; k++)
                 p.push_back({40 - k * 4 / 11, 60 - k});
             m.path(p, 0x0F0F, 1);
         }},
        {"horizontal and vertical lines in each mode",
         [&] {
             for (uint32_t mode = 1; mode <= 4; mode++) {
                 vdi_call(LINE, {0, 40, 10 * mode, 2, 10 * mode, 0xF0C3, FG, BG, mode, 0});
                 vdi_call(LINE, {0, 50 + mode, 2, 50 + mode, 40, 0xF0C3, FG, BG, mode, 0});
             }
         },
         [&](Model &m) {
             for (int mode = 1; mode <= 4; mode++) {
                 // The guest call runs from x = 40 to x = 2, yet the expected path starts at 2: a
                 // horizontal line takes pattern bit 0 at its left end whichever way it is given.
                 m.path(run(2, 10 * mode, 1, 0, 39), 0xF0C3, mode);
                 m.path(run(50 + mode, 2, 0, 1, 39), 0xF0C3, mode);
             }
         }},
        {"line from x = 10 to 5 without its last pixel",
         [&] { vdi->hsDrawLine(10, 2, 5, 2, 0x0001, FG, BG, 1, false); },
         [&](Model &m) { m.path(run(6, 2, 1, 0, 5), 0x0001, 1); }},
        {"a point, XOR",
         [&] {
             vdi_call(LINE, {0, 7, 7, 7, 7, 0xFFFF, FG, BG, 3, 0});
         },
         [&](Model &m) { m.plot(7, 7, 1, 3, FG, BG); }},
        {"points of an empty pattern",
         [&] {
             // A single point takes pattern bit 0, which is clear here. Mode 1 then paints BG,
             // mode 4 paints FG, and modes 2 and 3 leave the pixel alone.
             for (uint32_t mode = 1; mode <= 4; mode++)
                 vdi_call(LINE, {0, mode, 9, mode, 9, 0, FG, BG, mode, 0});
         },
         [&](Model &m) {
             for (int mode = 1; mode <= 4; mode++)
                 m.plot(mode, 9, 0, mode, FG, BG);
         }},
        {"pattern 0x0001",
         [&] {
             // The pattern repeats after 16 pixels, so of the 21 pixels those at x = 20 and x = 36
             // take FG and the rest BG.
             vdi_call(LINE, {0, 20, 30, 40, 30, 0x0001, FG, BG, 1, 0});
         },
         [&](Model &m) { m.path(run(20, 30, 1, 0, 21), 0x0001, 1); }},
        {"lines clipped by a rectangle larger than the surface",
         [&] {
             // The rectangle is two corners in longs, both inclusive. It permits far more than the
             // surface holds, so the lines must be cut to the surface as well. The third line
             // starts at x = 70 and leaves nothing.
             const int32_t clip[4] = {-100, -100, 1000, 1000};
             for (int i = 0; i < 4; i++)
                 poke_l(CLIP + 4 * i, (uint32_t)clip[i]);
             vdi_call(LINE, {0, (uint32_t)-20, 10, 100, 10, 0xFFFF, FG, BG, 1, CLIP});
             vdi_call(LINE, {0, 30, (uint32_t)-200, 30, 300, 0xFFFF, FG, BG, 1, CLIP});
             vdi_call(LINE, {0, 70, 0, 90, 20, 0xFFFF, FG, BG, 1, CLIP});
         },
         [&](Model &m) {
             m.path(run(0, 10, 1, 0, 64), 0xFFFF, 1);
             m.path(run(30, 0, 0, 1, 64), 0xFFFF, 1);
         }},
        {"line clipped by a guest rectangle, and by an empty one",
         [&] {
             // Only the low words count, which makes the corners (5, 3) and (20, 8). Of the line
             // on row 5 the pixels x = 5 to 20 remain, 16 in all. Setting the left side to 30,
             // beyond the right side at 20, makes the rectangle empty and nothing is drawn.
             const int32_t clip[4] = {0x10005, 3, 20, 0x7FFF0008};
             for (int i = 0; i < 4; i++)
                 poke_l(CLIP + 4 * i, (uint32_t)clip[i]);
             vdi_call(LINE, {0, 0, 5, 63, 5, 0xFFFF, FG, BG, 1, CLIP});
             poke_l(CLIP, 30);
             vdi_call(LINE, {0, 0, 6, 63, 6, 0xFFFF, FG, BG, 1, CLIP});
         },
         [&](Model &m) { m.path(run(5, 5, 1, 0, 16), 0xFFFF, 1); }},
        {"table of three points, XOR",
         [&] {
             const int16_t p[] = {5, 40, 15, 40, 15, 50};
             for (int i = 0; i < 6; i++)
                 poke_w(TABLE + 2 * i, (uint16_t)p[i]);
             EXPECT_EQ(vdi_call(LINE, {1, TABLE, 3 << 16, 0, 0, 0xFFFF, FG, BG, 3, 0}), 1);
             EXPECT_EQ(vdi_call(LINE, {1, TABLE, 3 << 16 | 2, 0, 0, 0xFFFF, FG, BG, 3, 0}), -1);
         },
         [&](Model &m) {
             // The first segment stops at x = 14 and leaves the shared corner (15, 40) to the
             // second. Drawn twice in XOR, the corner would return to its old value.
             m.path(run(5, 40, 1, 0, 10), 0xFFFF, 3);
             m.path(run(15, 40, 0, 1, 11), 0xFFFF, 3);
         }},
        {"table of one point: the line to the next",
         [&] {
             const int16_t p[] = {50, 60, 55, 60};
             for (int i = 0; i < 4; i++)
                 poke_w(TABLE + 2 * i, (uint16_t)p[i]);
             // A count of 1 still draws one line, so two points are read from the table. A count
             // of 0 draws nothing.
             vdi_call(LINE, {1, TABLE, 1 << 16 | 1, 0, 0, 0xFFFF, FG, BG, 1, 0});
             vdi_call(LINE, {1, TABLE, 0 << 16, 0, 0, 0xFFFF, FG, BG, 1, 0});
         },
         [&](Model &m) { m.path(run(50, 60, 1, 0, 6), 0xFFFF, 1); }},
        {"points with moves",
         [&] {
             const int16_t p[] = {0, 60, 10, 60, 10, 63, 20, 63, 30, 63, 30, 50};
             for (int i = 0; i < 12; i++)
                 poke_w(TABLE + 2 * i, (uint16_t)p[i]);
             // Point 3 is a move point; the trailing -2 and -4 are left out.
             const int16_t moves[] = {2, -2, -4};
             for (int i = 0; i < 3; i++)
                 poke_w(MOVES + 2 * i, (uint16_t)moves[i]);
             // A move value v names point v / 2 + 2, counted from 0, so 2 names point 3 at (20,
             // 63), and the segment leading to it is not drawn. LINE takes the number of moves
             // before their address, while POLY takes the address first.
             vdi_call(LINE, {1, TABLE, 6 << 16 | 1, 3, MOVES, 0xFFFF, FG, BG, 2, 0});
         },
         [&](Model &m) {
             // With moves every segment leaves out its end pixel, also before a move and at the
             // very end: (10, 63) and (30, 50) stay as they were.
             m.path(run(0, 60, 1, 0, 10), 0xFFFF, 2);
             m.path(run(10, 60, 0, 1, 3), 0xFFFF, 2);
             m.path(run(20, 63, 1, 0, 10), 0xFFFF, 2);
             m.path(run(30, 63, 0, -1, 13), 0xFFFF, 2);
         }},
        {"square polygon",
         [&] {
             // A polygon includes its right edge but not its bottom row, so the corners (0, 0) and
             // (9, 9) give 10 columns and 9 rows.
             poke_points({0, 0, 9, 0, 9, 9, 0, 9});
             EXPECT_EQ(vdi_call(POLY, {0, TABLE, 4, 0, 0, PATTERN, FG, BG, 1, 0, 0}), 1);
         },
         [&](Model &m) { m.box(0, 0, 10, 9, PAT, 1, FG, BG); }},
        {"polygon whose last point repeats the first, XOR",
         [&] {
             // XOR would show any row filled twice on account of the repeated point.
             poke_points({20, 10, 29, 10, 29, 19, 20, 19, 20, 10});
             vdi_call(POLY, {0, TABLE, 5, 0, 0, PATTERN, FG, BG, 3, 0, 0});
         },
         [&](Model &m) { m.box(20, 10, 10, 9, PAT, 3, FG, BG); }},
        {"polygon past the surface without a clip rectangle",
         [&] {
             poke_points({-10, 50, 100, 50, 100, 70, -10, 70});
             vdi_call(POLY, {0, TABLE, 4, 0, 0, PATTERN, FG, BG, 1, 0, 0});
         },
         [&](Model &m) { m.box(0, 50, 64, 14, PAT, 1, FG, BG); }},
        {"triangle",
         [&] {
             poke_points({10, 30, 30, 40, 10, 50});
             vdi_call(POLY, {0, TABLE, 3, 0, 0, PATTERN, FG, BG, 2, 0, 0});
         },
         [&](Model &m) {
             for (int y = 30; y < 50; y++) {
                 // Each row starts at x = 10 and the right edge moves two pixels a row: row 35
                 // reaches x = 20, row 40 reaches 30, row 45 is back at 20. Row 50 is the bottom
                 // and stays undrawn.
                 const int right = y < 40 ? 10 + (y - 30) * 2 : 30 - (y - 40) * 2;
                 m.box(10, y, right - 10 + 1, 1, PAT, 2, FG, BG);
             }
         }},
        {"two squares split by a move, in a clip rectangle",
         [&] {
             // Each square is closed by repeating its first point. The move value 6 names point 5,
             // (30, 20), where the second square begins. The inclusive clip rectangle leaves
             // columns 15 to 20 and 30 to 35 of rows 20 to 25.
             poke_points({10, 20, 20, 20, 20, 30, 10, 30, 10, 20, 30, 20, 40, 20, 40, 30, 30, 30, 30, 20});
             const int16_t moves[] = {6, -2, -4};
             for (int i = 0; i < 3; i++)
                 poke_w(MOVES + 2 * i, (uint16_t)moves[i]);
             const int32_t clip[4] = {15, 0, 35, 25};
             for (int i = 0; i < 4; i++)
                 poke_l(CLIP + 4 * i, (uint32_t)clip[i]);
             vdi_call(POLY, {0, TABLE, 10, MOVES, 3, PATTERN, FG, BG, 1, 0, CLIP});
         },
         [&](Model &m) {
             m.box(15, 20, 6, 6, PAT, 1, FG, BG);
             m.box(30, 20, 6, 6, PAT, 1, FG, BG);
         }},
        {"polygon: table form, negative counts",
         [&] {
             poke_points({0, 0, 9, 0, 9, 9, 0, 9});
             // The table form is refused with -1. Negative counts of points or moves answer 1
             // without drawing.
             EXPECT_EQ(vdi_call(POLY, {1, TABLE, 4, 0, 0, PATTERN, FG, BG, 1, 0, 0}), -1);
             EXPECT_EQ(vdi_call(POLY, {0, TABLE, (uint32_t)-4, 0, 0, PATTERN, FG, BG, 1, 0, 0}), 1);
             EXPECT_EQ(vdi_call(POLY, {0, TABLE, 4, MOVES, (uint32_t)-1, PATTERN, FG, BG, 1, 0, 0}), 1);
             EXPECT_EQ(vdi_call(POLY, {0, TABLE, 0x7FFFFFFF, 0, 0, PATTERN, FG, BG, 1, 0, 0}), -1)
                 << "a buffer past 32 bits";
         },
         [&](Model &) {}},
        {"monochrome expansion in each mode",
         [&] {
             poke_mfdb(MFDB, BITS, 2, 0, 1);
             for (uint32_t i = 0; i < 16; i++)
                 poke_w(BITS + 2 * i, (uint16_t)(0x9E37 * (i + 1)));
             for (uint32_t mode = 1; mode <= 4; mode++)
                 EXPECT_EQ(vdi_call(EXPAND, {0, MFDB, 5, 1, 0, 30, 12 * mode, 20, 6, mode, FG, BG}), 1);
             // Past the surface's corner.
             vdi_call(EXPAND, {0, MFDB, 0, 0, 0, 55, 60, 20, 8, 1, FG, BG});
         },
         [&](Model &m) {
             auto bit = [&](int c, int r) {
                 // Source bits run from the top of each word, the reverse of fill patterns. The
                 // line length of 2 words puts column c of row r in word 2r + c / 16. For column 5
                 // of row 1 that is word 2, 0x9E37 * 3 cut to 0xDAA5, whose bit 10 is 0.
                 return (uint16_t)(0x9E37 * (2 * r + c / 16 + 1)) >> (15 - c % 16) & 1;
             };
             for (int mode = 1; mode <= 4; mode++)
                 for (int i = 0; i < 6; i++)
                     for (int c = 5; c < 25; c++)
                         m.plot(30 + c - 5, 12 * mode + i, bit(c, 1 + i), mode, FG, BG, true);
             for (int i = 0; i < 8; i++)
                 for (int c = 0; c < 20; c++)
                     m.plot(55 + c, 60 + i, bit(c, i), 1, FG, BG, true);
         }},
        {"monochrome expansion, pitch in bytes",
         [&] {
             // With flag 0x1000 the line length of 6 is in bytes, so a row is three words. Source
             // column 16 begins at the second of them, hence word 3 * i + 1 in the expectation.
             poke_mfdb(MFDB, BITS, 6, 0x1000, 1);
             for (uint32_t i = 0; i < 16; i++)
                 poke_w(BITS + 2 * i, (uint16_t)(0x3C5A * (i + 3)));
             vdi_call(EXPAND, {0, MFDB, 16, 0, 0, 1, 50, 16, 5, 1, FG, BG});
         },
         [&](Model &m) {
             for (int i = 0; i < 5; i++)
                 for (int c = 0; c < 16; c++)
                     m.plot(1 + c, 50 + i, (uint16_t)(0x3C5A * (3 * i + 1 + 3)) >> (15 - c) & 1, 1, FG, BG,
                            true);
         }},
        {"single pixels",
         [&] {
             EXPECT_EQ(vdi_call(PUT_PIXEL, {0, 0, 5, 6, FG}), 1);
             EXPECT_EQ(vdi_call(PUT_PIXEL, {1, 0, 7, 6, FG}), 0) << "table form";
             // Pixels off the surface are ignored with the usual 1 and read back as 0. The table
             // form in the line before is refused with 0 and draws nothing.
             EXPECT_EQ(vdi_call(PUT_PIXEL, {0, 0, (uint32_t)-1, 6, FG}), 1);
             EXPECT_EQ(vdi_call(PUT_PIXEL, {0, 0, 64, 6, FG}), 1);
             EXPECT_EQ((uint32_t)vdi_call(GET_PIXEL, {0, 0, 5, 6}), vdi->hsGetPixel(5, 6));
             EXPECT_EQ(vdi_call(GET_PIXEL, {0, 0, 64, 6}), 0);
         },
         [&](Model &m) { m.plot(5, 6, 1, 1, FG, BG); }},
    };

    for (int bpp : {8, 16, 24, 32}) {
        for (const Case &c : cases) {
            // Every case starts from the same full picture and clean cells, so no case depends on
            // what an earlier one drew.
            make_surface(64, 64, bpp);
            const uint32_t mask = bpp == 32 ? 0xFFFFFFFFu : (1u << bpp) - 1;
            Model m{pixels(), mask};
            const Picture before = m.pic;
            surface()->clearDirtyRects();
            c.draw();
            c.expect(m);
            const Picture seen = pixels();
            const std::string name = std::string(c.name) + " at " + std::to_string(bpp) + " bits";
            expect_picture(seen, m.pic, name);
            // Dirty cells are checked in one direction: a changed pixel must lie in a marked cell,
            // but a cell may be marked without a change.
            expect_dirty_where_changed(before, seen, name);
        }
    }
}

TEST_F(VdiTest, ThreeByteLinesWriteTheLowByteFirst) {
    make_surface(64, 64, 24);
    vdi_call(LINE, {0, 20, 30, 40, 30, 0x0001, FG, BG, 1, 0});
    SDL_Surface *s = surface()->getSdlSurface();
    // Memory is read directly here, because a reversed byte order shared by the pixel reader and
    // writer would cancel out. FG is stored as EF CD AB and BG as DF 9B 57. The loop ends before k
    // = 16, where the pattern brings FG back.
    const uint8_t *p = (const uint8_t *)s->pixels + 30 * s->pitch + 20 * 3;
    const uint8_t expected[] = {0xEF, 0xCD, 0xAB, 0xDF, 0x9B, 0x57};
    EXPECT_EQ(memcmp(p, expected, 6), 0);
    for (int k = 2; k < 16; k++)
        EXPECT_EQ(memcmp(p + 3 * k, expected + 3, 3), 0) << k;
}

TEST_F(VdiTest, ModeSevenMarksTheBoxAndDrawsNothing) {
    make_surface(64, 64, 16);
    poke_pattern(PATTERN, 0xFFFF);
    surface()->clearDirtyRects();
    vdi_call(FILL, {0, 33, 17, 2, 2, PATTERN, FG, BG, 7});
    // The box covers x = 33 and 34 on rows 17 and 18, so with cells of 16 pixels it lies in column
    // 2, row 1. The lower bound is rounded down to the cell's start, 32, and the upper one is the
    // last pixel, 34.
    EXPECT_TRUE(cell_dirty(2, 1));
    EXPECT_EQ(surface()->getMinDirtX(), 32);
    EXPECT_EQ(surface()->getMaxDirtX(), 34);
}

TEST_F(VdiTest, SoftwarePointer) {
    make_surface(64, 64, 32);
    for (uint32_t i = 0; i < 16; i++) {
        poke_w(FORM + 2 * i, (uint16_t)(0xFFF0 >> (i % 4)));       // mask
        poke_w(FORM + 0x20 + 2 * i, (uint16_t)(0x1234 * (i + 1))); // data
    }
    const uint32_t data = 0x00112233, maskColour = 0x00445566;
    const Picture start = pixels();
    // A new form draws nothing until a mode 3 call.
    EXPECT_EQ(vdi_call(MOUSE, {0, 30, 30, FORM, FORM + 0x20, 0x15, 0x25, data, maskColour, 0}), 1);
    expect_picture(pixels(), start, "fvdi_pointer_form");
    // Restoring before any save restores nothing and marks (0, 0, 16, 16).
    surface()->clearDirtyRects();
    EXPECT_EQ(vdi_call(MOUSE, {0, 0, 0, 2}), 1);
    expect_picture(pixels(), start, "fvdi_pointer_restore_nothing");
    EXPECT_EQ(surface()->getMinDirtX(), 0);
    EXPECT_EQ(surface()->getMaxDirtX(), 15);
    EXPECT_EQ(surface()->getMaxDirtY(), 15);

    // Hot spot (5, 5) at (0, 0): the 11 x 11 lower-right part of the form at (0, 0).
    auto expect_pointer_at = [&](int x, int y, const Picture &under, const std::string &name) {
        Model m{under, 0xFFFFFFFF};
        for (int i = 0; i < 16; i++)
            for (int k = 0; k < 16; k++) {
                m.plot(x - 5 + k, y - 5 + i, (peek_w(FORM + 2 * i) >> (15 - k)) & 1, 2, maskColour, 0);
                m.plot(x - 5 + k, y - 5 + i, (peek_w(FORM + 0x20 + 2 * i) >> (15 - k)) & 1, 2, data, 0);
            }
        expect_picture(pixels(), m.pic, name);
    };
    EXPECT_EQ(vdi_call(MOUSE, {0, 0, 0, 3}), 1);
    expect_pointer_at(0, 0, start, "fvdi_pointer_corner");
    // Mode 0 moves it: the background comes back first.
    EXPECT_EQ(vdi_call(MOUSE, {0, 40, 21, 0}), 1);
    expect_pointer_at(40, 21, start, "fvdi_pointer_moved");
    // Past the right and bottom edges; then hidden.
    EXPECT_EQ(vdi_call(MOUSE, {0, 60, 62, 4}), 1);
    expect_pointer_at(60, 62, start, "fvdi_pointer_edge");
    EXPECT_EQ(vdi_call(MOUSE, {0, 0, 0, 2}), 1);
    expect_picture(pixels(), start, "fvdi_pointer_hidden");
    // Modes 1 and 5 do nothing.
    EXPECT_EQ(vdi_call(MOUSE, {0, 9, 9, 1}), 1);
    EXPECT_EQ(vdi_call(MOUSE, {0, 9, 9, 5}), 1);
    expect_picture(pixels(), start, "fvdi_pointer_modes_1_5");
}

TEST_F(VdiTest, AlphaExpansion) {
    make_surface(64, 64, 32);
    SDL_PixelFormat *f = surface()->getSdlSurface()->format;
    const uint32_t fg = SDL_MapRGB(f, 200, 40, 10), bg = SDL_MapRGB(f, 5, 100, 250);
    // An 8-plane chunky source, 16 bytes a line, alpha 255, 0 or 255 - 64 * (column mod 4).
    poke_mfdb(MFDB, BITS, 16, 0x1100, 8);
    // The alpha byte follows (column + row) mod 3: 0 gives 255, 1 gives 0 and 2 gives 128, so each
    // row holds opaque, clear and half-covered pixels.
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t c = 0; c < 16; c++)
            poke_b(BITS + 16 * r + c, (uint8_t)((c + r) % 3 == 0 ? 255 : (c + r) % 3 == 1 ? 0 : 128));
    const Picture start = picture_of(surface()->getSdlSurface(), 64, 64);
    Picture expected = start;
    // The five modes draw side by side, each 12 pixels wide, from source column 2 and row 1.
    // Together they take 60 of the 64 columns and do not overlap.
    for (uint32_t mode = 1; mode <= 5; mode++)
        EXPECT_EQ(vdi_call(EXPAND, {0, MFDB, 2, 1, 0, 12 * mode - 12, 10, 12, 6, mode, fg, bg}), 1);
    const Picture seen = picture_of(surface()->getSdlSurface(), 64, 64);
    auto rgb = [&](uint32_t v) {
        Uint8 r, g, b;
        SDL_GetRGB(v, f, &r, &g, &b);
        return (uint32_t)r << 16 | g << 8 | b;
    };
    // Blends the three colour bytes one by one, with a as the weight of s out of 255. An alpha of
    // 255 gives s and 0 gives d exactly. For 200 over 5 at 128 the result is (25600 + 635) / 255 =
    // 102, rounded down.
    auto blend = [](uint32_t s, uint32_t d, int a) {
        uint32_t v = 0;
        for (int sh = 0; sh < 24; sh += 8)
            v |= (uint32_t)((((s >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * (255 - a)) / 255) << sh;
        return v;
    };
    for (int mode = 1; mode <= 5; mode++)
        for (int i = 0; i < 6; i++)
            for (int j = 0; j < 12; j++) {
                const int a = peek_b(BITS + 16 * (1 + i) + 2 + j), x = 12 * mode - 12 + j, y = 10 + i;
                const uint32_t d = start.at(x, y);
                uint32_t e = d;
                // Mode 1 mixes the two given colours and ignores what was on the surface. Mode 2
                // lays fg over it, mode 3 the inverted pixel, and mode 4 lays bg over it with the
                // alpha reversed, so alpha 0 gives full bg. Mode 5 changes nothing.
                if (mode == 1) e = blend(rgb(fg), rgb(bg), a);
                if (mode == 2) e = blend(rgb(fg), d, a);
                if (mode == 3) e = blend(~d & 0xFFFFFF, d, a);
                if (mode == 4) e = blend(rgb(bg), d, 255 - a);
                expected.at(x, y) = e;
            }
    // Opaque and clear pixels exactly; SDL rounds its blends its own way.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            for (int sh = 0; sh < 24; sh += 8) {
                const int s = (seen.at(x, y) >> sh) & 0xFF, e = (expected.at(x, y) >> sh) & 0xFF;
                ASSERT_LE(std::abs(s - e), 2) << x << "," << y;
            }
    for (int mode = 1; mode <= 4; mode++) {
        const int x = 12 * mode - 12, y = 10; // alpha 255 at source column 2, row 1, then 0
        EXPECT_EQ(seen.at(x, y), expected.at(x, y)) << "mode " << mode;
        EXPECT_EQ(seen.at(x + 1, y), expected.at(x + 1, y)) << "mode " << mode << ", alpha 0";
    }

    // The two refusals.
    testing::internal::CaptureStderr();
    // Four planes fail on the source and the 16-bit surface below fails on the target. Each
    // refusal returns 0 and writes its own message to stderr.
    poke_mfdb(MFDB, BITS, 16, 0x1100, 4);
    EXPECT_EQ(vdi_call(EXPAND, {0, MFDB, 0, 0, 0, 0, 0, 8, 8, 2, fg, bg}), 0);
    make_surface(64, 64, 16);
    poke_mfdb(MFDB, BITS, 16, 0x1100, 8);
    EXPECT_EQ(vdi_call(EXPAND, {0, MFDB, 0, 0, 0, 0, 0, 8, 8, 2, fg, bg}), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("fVDI: Only 8bit chunky expand is supported so far.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("fVDI: Only 4byte SDL_Surface color depths supported so far.\n"), std::string::npos)
        << log;
}

TEST_F(VdiTest, BoxesFarOutsideTheSurface) {
    using clock = std::chrono::steady_clock;
    poke_pattern(PATTERN, 0xFFFF);
    poke_mfdb(MFDB, BITS, 4, 0, 1);
    // 64 lines of four words make a 64 x 64 source of set bits, as large as the surface. That is
    // enough for the huge expansion later only because its box is cut first.
    for (uint32_t i = 0; i < 64 * 4; i++)
        poke_w(BITS + 2 * i, 0xFFFF);
    poke_mfdb(MFDB + 0x20, BITS, 16, 0x1100, 8);
    poke_pattern(FORM, 0xFFFF);
    testing::internal::CaptureStderr(); // the alpha expansion's refusals on 16 bits
    for (int bpp : {16, 32}) {
        make_surface(64, 64, bpp);
        // The pointer cases use mode 3, which needs a form. Mask and data share one here, and
        // setting it draws nothing, so the picture taken next is still the untouched one.
        vdi_call(MOUSE, {0, 0, 0, FORM, FORM, 0, 0, FG, BG, 0});
        const Picture start = pixels();
        // Adding a width of 0x20 gives 0x80000010, which is negative as a signed 32-bit number. An
        // end worked out that way would seem to lie left of the surface, so the position has to be
        // tested without the overflow.
        const uint32_t far = 0x7FFFFFF0;
        const struct {
            const char *name;
            std::vector<uint32_t> call;
        } untouched[] = {
            {"fill at x = 0x7FFFFFF0", {FILL, 0, far, 0, 0x20, 10, PATTERN, FG, BG, 1}},
            {"fill at y = 0x7FFFFFF0", {FILL, 0, 0, far, 10, 0x20, PATTERN, FG, BG, 1}},
            {"pointer at x = 0x7FFFFFF0", {MOUSE, 0, far, 0, 3}},
            {"pointer at x = -0x7FFFFFF0", {MOUSE, 0, 0x80000010, 0, 3}},
            {"expansion at x = 0x7FFFFFF0", {EXPAND, 0, MFDB, 0, 0, 0, far, 0, 0x20, 10, 1, FG, BG}},
            {"alpha expansion at x = 0x7FFFFFF0",
             {EXPAND, 0, MFDB + 0x20, 0, 0, 0, far, 0, 0x20, 10, 1, FG, BG}},
            {"alpha expansion of -5 x 10",
             {EXPAND, 0, MFDB + 0x20, 0, 0, 0, 3, 3, (uint32_t)-5, 10, 1, FG, BG}},
        };
        for (const auto &c : untouched) {
            const auto t0 = clock::now();
            // The first element is the sub-function and the rest its parameters. Alpha expansion
            // needs four-byte pixels, so on 16 bits the cases whose names begin with "alpha"
            // return 0 and all the others 1.
            EXPECT_EQ(vdi_call(c.call[0], std::vector<uint32_t>(c.call.begin() + 1, c.call.end())),
                      bpp == 16 && std::string(c.name).rfind("alpha", 0) == 0 ? 0 : 1)
                << c.name;
            // A hang guard: the box is cut to the surface before any loop.
            EXPECT_LT(std::chrono::duration<double>(clock::now() - t0).count(), 1.0) << c.name;
            expect_picture(pixels(), start, std::string(c.name) + " at " + std::to_string(bpp));
        }
        // 0x7FFFFFFF x 0x7FFFFFFF at (0, 0) covers exactly the surface.
        const uint32_t mask = bpp == 32 ? 0xFFFFFFFFu : 0xFFFF;
        // The surface is made anew for each of the two calls, so the fill's result cannot stand in
        // for the expansion's. With every pattern and source bit set, both must leave FG in all 64
        // x 64 pixels.
        for (int k = 0; k < 2; k++) {
            make_surface(64, 64, bpp);
            const auto t0 = clock::now();
            if (k == 0)
                EXPECT_EQ(vdi_call(FILL, {0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, PATTERN, FG, BG, 1}), 1);
            else
                EXPECT_EQ(vdi_call(EXPAND, {0, MFDB, 0, 0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 2, FG, BG}), 1);
            EXPECT_LT(std::chrono::duration<double>(clock::now() - t0).count(), 1.0);
            expect_picture(pixels(), Picture(64, 64, FG & mask), k ? "fvdi_huge_expand" : "fvdi_huge_fill");
        }
    }
    // Ends the capture begun at the top. The text is dropped, since AlphaExpansion already checks
    // the messages.
    testing::internal::GetCapturedStderr();
}

} // namespace
