/*
 * Decodes the fVDI sub-functions into typed calls of virtual drawing methods and keeps the state
 * behind them: the host surface, the mouse event queue, the host cursor and the polygon buffers.
 * Host mouse events enter through the same dispatch, marked by bit 31, and collect until the
 * guest, alerted by an interrupt, fetches them with sub-function 18. Opening the workstation turns
 * VIDEL rendering off; closing it or a reset turns it on again.
 */
#include "natfeat/nfvdi.h"

#include <SDL.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "host/host.h"

namespace {

// The palette entries of the VDI pens 0-15 on an 8-bit screen.
const uint16_t tos_colours[16] = {0, 255, 1, 2, 4, 6, 3, 5, 7, 8, 9, 10, 12, 14, 11, 13};

// A VDI colour component (0-1000) as 8 bits.
uint8_t component(uint32_t c) {
    // Adding 500 rounds to the nearest value: 500 gives 128000 / 1000 = 128, and 1000 gives 255.
    // The product is taken in 64 bits so that it cannot overflow.
    return (uint8_t)(((int64_t)(int32_t)c * 255 + 500) / 1000);
}

// The call's first N parameters, read in order.
template <int N> std::array<uint32_t, N> parameters() {
    std::array<uint32_t, N> a;
    for (int i = 0; i < N; i++)
        a[i] = nf_getparameter(i);
    return a;
}

HostScreen *screen() {
    return host ? host->video : nullptr;
}

// Makes a buffer of 16-bit entries (perEntry a point or entry) hold at least n entries: 2n tried first,
// then 3n/2 when threeHalves, then n; the old contents kept when keep. False, the old buffer kept, when
// none can be had or the byte size leaves 32 bits.
bool growBuffer(int16_t *&buffer, int32_t &capacity, int32_t n, int perEntry, bool keep, bool threeHalves) {
    if (n <= capacity) return true;
    // For n = 100 the sizes tried are 200, 150 and 100 entries. The 0 that replaces an unwanted
    // 3n/2 is skipped below, as n is above the capacity and so positive.
    const int64_t tries[3] = {2 * (int64_t)n, threeHalves ? 3 * (int64_t)n / 2 : 0, n};
    for (int64_t entries : tries) {
        if (entries < n || entries * perEntry * 2 > INT32_MAX) continue;
        int16_t *fresh = new (std::nothrow) int16_t[(size_t)(entries * perEntry)];
        if (!fresh) continue;
        // Copied before the old buffer is freed, and only its own capacity, which is smaller than
        // the new one.
        if (keep && buffer) memcpy(fresh, buffer, (size_t)capacity * perEntry * 2);
        delete[] buffer;
        buffer = fresh;
        capacity = (int32_t)entries;
        return true;
    }
    return false;
}

} // namespace

VdiDriver::~VdiDriver() {
    delete[] moveIndices;
    delete[] crossings;
    delete[] points;
    if (hostCursor) SDL_FreeCursor(hostCursor);
    // The surface came from the screen's createSurface and goes back to it; with no screen left it
    // is deleted directly.
    if (surface) {
        if (HostScreen *s = screen())
            s->destroySurface(surface);
        else
            delete surface;
    }
}

void VdiDriver::reset() {
    // The surface and the event state outlive a reset; only the picture shown changes.
    if (HostScreen *s = screen()) s->setVidelRendering(true);
}

int32_t VdiDriver::dispatch(uint32_t fncode) {
    // nf_call passes on just the low 20 bits of an id, so a guest call cannot take this path.
    if (fncode & 0x80000000u) return hostEvent(fncode);
    auto p = [](int i) { return nf_getparameter(i); };
    switch (fncode) {
    case 0:
        return 0x14000960;
    case 1: {
        // Parameters are read into locals first because C++ does not fix the order in which call
        // arguments are evaluated, and each read can fault.
        const uint32_t vwk = p(0), mfdb = p(1), x = p(2), y = p(3);
        return (int32_t)getPixel(vwk, mfdb, (int32_t)x, (int32_t)y);
    }
    case 2: {
        const uint32_t vwk = p(0), mfdb = p(1), x = p(2), y = p(3), colour = p(4);
        return putPixel(vwk, mfdb, (int32_t)x, (int32_t)y, colour);
    }
    case 3: {
        const uint32_t vwk = p(0), x = p(1), y = p(2), modeOrMask = p(3);
        uint32_t rest[5] = {};
        // Values below 8 are pointer commands without a form, so the five further parameters are
        // read only when this one is the mask's address.
        if (modeOrMask >= 8)
            for (int i = 0; i < 5; i++)
                rest[i] = p(4 + i);
        return drawMouse(vwk, (int32_t)x, (int32_t)y, modeOrMask, rest[0], rest[1], rest[2], rest[3],
                         rest[4]);
    }
    case 4: {
        const auto a = parameters<12>();
        return expandArea(a[0], a[1], (int32_t)a[2], (int32_t)a[3], a[4], (int32_t)a[5], (int32_t)a[6],
                          (int32_t)a[7], (int32_t)a[8], a[9], a[10], a[11]);
    }
    case 5: {
        const auto a = parameters<9>();
        return fillArea(a[0], (int32_t)a[1], (int32_t)a[2], (int32_t)a[3], (int32_t)a[4], a[5], a[6], a[7],
                        a[8]);
    }
    case 6: {
        const auto a = parameters<10>();
        return blitArea(a[0], a[1], (int32_t)a[2], (int32_t)a[3], a[4], (int32_t)a[5], (int32_t)a[6],
                        (int32_t)a[7], (int32_t)a[8], a[9]);
    }
    case 7: {
        const auto a = parameters<10>();
        return drawLine(a[0], (int32_t)a[1], (int32_t)a[2], (int32_t)a[3], (int32_t)a[4], a[5], a[6], a[7],
                        a[8], a[9]);
    }
    case 8: {
        const auto a = parameters<11>();
        // Parameter 9 is not passed on; the clip rectangle is parameter 10.
        return fillPoly(a[0], a[1], (int32_t)a[2], a[3], (int32_t)a[4], a[5], a[6], a[7], a[8], a[10]);
    }
    case 9: {
        const uint32_t pen = p(0), r = p(1), g = p(2), b = p(3), address = p(4);
        getHwColor((uint16_t)pen, r, g, b, address);
        return -32;
    }
    case 10: {
        const uint32_t pen = p(0), r = p(1), g = p(2), b = p(3);
        setColor((uint16_t)pen, r, g, b);
        return -32;
    }
    case 11:
        return (int32_t)getFbAddr();
    case 12: {
        const uint32_t width = p(0), height = p(1), bpp = p(2);
        setResolution((int32_t)width, (int32_t)height, (int32_t)bpp);
        return 0;
    }
    case 13:
        return surface ? surface->getWidth() : 0;
    case 14:
        return surface ? surface->getHeight() : 0;
    case 15:
        return openWorkstation();
    case 16:
        return closeWorkstation();
    case 17:
        return surface ? surface->getBpp() : 0;
    case 18:
        return events(p(0));
    case 19:
        return drawText();
    default:
        return -32;
    }
}

int32_t VdiDriver::hostEvent(uint32_t code) {
    // Until the guest has enabled events with sub-function 18, they are dropped and 1 is returned.
    if (!eventsEnabled) return 1;
    // Bit 15 marks a position, with x in bits 16-30 and y in bits 0-14: 0x81408064 is x 320, y
    // 100. A newer position replaces one not yet fetched.
    if (code & 0x8000) {
        mouseX = (code & 0x7FFFFFFF) >> 16;
        mouseY = code & 0x7FFF;
        pendingEvents |= EVENT_POSITION;
    } else {
        switch ((code & 0x7FFFFFFF) >> 28) {
        case 5:
            counter++;
            pendingEvents |= EVENT_COUNTER;
            break;
        case 4:
            // The low byte is signed, so 0xFF is one step back; steps add up until the guest
            // fetches them.
            wheel += (int8_t)(code & 0xFF);
            pendingEvents |= EVENT_WHEEL;
            break;
        case 3:
            // Bits 0 and 1 change places: 1 becomes 2 and 2 becomes 1.
            buttons = ((code >> 1) & 1) | ((code << 1) & 2);
            pendingEvents |= EVENT_BUTTONS;
            break;
        default:
            break;
        }
    }
    TriggerInt3();
    return 0;
}

int32_t VdiDriver::events(uint32_t arg) {
    // 0 asks whether the host cursor is used, 1 empties the queue and enables it, and any other
    // value is the address of the array to fill.
    if (arg == 0) return bx_options.nfvdi.use_host_mouse_cursor ? 1 : 0;
    if (arg == 1) {
        counter = 0;
        wheel = 0;
        buttons = 0;
        pendingEvents = 0;
        eventsEnabled = 1;
        return 1;
    }
    // The array is written whole before the queue is emptied, so a refused address leaves it queued.
    uint32_t n = 0;
    auto put = [&](uint32_t type, uint32_t value) {
        mmu_put_long(arg + 4 * n, type);
        mmu_put_long(arg + 4 * n + 4, value);
        n += 2;
    };
    if (pendingEvents & EVENT_POSITION) put(2, mouseX << 16 | (mouseY & 0xFFFF));
    if (pendingEvents & EVENT_BUTTONS) put(3, buttons);
    if (pendingEvents & EVENT_WHEEL) put(4, (uint32_t)wheel & 0xFFFF);
    if (pendingEvents & EVENT_COUNTER) put(5, counter);
    // The array has eight longs. Three events use six and get a terminating 0 at offset 24; four
    // fill it completely and leave no room for one.
    if (n <= 7) mmu_put_long(arg + 4 * n, 0);
    // The buttons and the position are states, not sums, so they keep their values after a fetch.
    counter = 0;
    wheel = 0;
    pendingEvents = 0;
    return 1;
}

int VdiDriver::servedDepth(int32_t bpp) {
    // Requests are rounded up, so 4 gives 8 and 20 gives 24; anything below 8 gives 8 and anything
    // above 32 gives 32.
    return bpp <= 8 ? 8 : bpp <= 15 ? 15 : bpp == 16 ? 16 : bpp <= 24 ? 24 : 32;
}

void VdiDriver::setResolution(int32_t width, int32_t height, int32_t bpp) {
    HostScreen *s = screen();
    if (!s) return;
    const bx_autozoom_options_t &az = bx_options.autozoom;
    if (az.fixed_size) {
        width = az.width;
        height = az.height;
        // A fixed size of 0 x 0 stands for the host screen's current size.
        if (width == 0 && height == 0) {
            width = s->getWidth();
            height = s->getHeight();
        }
    }
    bpp = servedDepth(bpp);
    width = std::max(width, 64);
    height = std::max(height, 64);
    if (surface && surface->getBpp() == bpp) {
        if (surface->getWidth() != width || surface->getHeight() != height) surface->resize(width, height);
        return;
    }
    // A new depth replaces the object, so a pointer obtained earlier from getSurface must not be
    // used after this.
    if (surface) s->destroySurface(surface);
    surface = s->createSurface(width, height, bpp);
}

void VdiDriver::cutPensToSurface(uint32_t &fg, uint32_t &bg) const {
    if (surface && surface->getBpp() == 8) {
        fg &= 0xFF;
        bg &= 0xFF;
    }
}

void VdiDriver::getHwColor(uint16_t pen, uint32_t r, uint32_t g, uint32_t b, uint32_t address) {
    SDL_Surface *s = surface ? surface->getSdlSurface() : nullptr;
    if (!s) return;
    // On an 8-bit surface the pen number itself is the answer; deeper ones get a packed pixel
    // value. Without an SDL surface the guest's long stays unwritten.
    const uint32_t colour =
        s->format->BitsPerPixel == 8 ? pen : SDL_MapRGB(s->format, component(r), component(g), component(b));
    mmu_put_long(address, colour);
}

void VdiDriver::setColor(uint16_t pen, uint32_t r, uint32_t g, uint32_t b) {
    if (!surface || surface->getBpp() != 8) return;
    // The table sends pen 1 to entry 255 and leaves entry 15 free, so pen 255 takes that one and
    // no two pens up to 255 share an entry.
    const int index = pen < 16 ? tos_colours[pen] : pen == 255 ? 15 : pen;
    const SDL_Color colour = {component(r), component(g), component(b), 0};
    surface->setPalette(&colour, index, 1);
}

int32_t VdiDriver::openWorkstation() {
    if (HostScreen *s = screen()) s->setVidelRendering(false);
    return 1;
}

int32_t VdiDriver::closeWorkstation() {
    if (HostScreen *s = screen()) s->setVidelRendering(true);
    return 1;
}

int32_t VdiDriver::drawMouse(uint32_t vwk, int32_t x, int32_t y, uint32_t modeOrMask, uint32_t data,
                             uint32_t hotX, uint32_t hotY, uint32_t dataColour, uint32_t maskColour) {
    // A value of 8 or more is the mask's guest address: 16 rows of two bytes, like the data.
    if (modeOrMask >= 8) {
        // The whole form is read before the current cursor goes, so a refused address keeps it.
        Uint8 dataBytes[32], maskBytes[32];
        for (int i = 0; i < 32; i++)
            dataBytes[i] = (Uint8)mmu_get_byte(data + i);
        for (int i = 0; i < 32; i++)
            maskBytes[i] = (Uint8)mmu_get_byte(modeOrMask + i);
        if (hostCursor) SDL_FreeCursor(hostCursor);
        hostCursor = SDL_CreateCursor(dataBytes, maskBytes, 16, 16, (int)hotX, (int)hotY);
        // If the cursor could not be created, hostCursor is null and the destructor has nothing to
        // free.
        if (hostCursor) SDL_SetCursor(hostCursor);
        return 1;
    }
    switch (modeOrMask) {
    case 3:
        SDL_ShowCursor(SDL_ENABLE);
        break;
    case 4:
    case 5:
        SDL_WarpMouse((Uint16)x, (Uint16)y);
        break;
    default:
        break;
    }
    return 1;
}

bool VdiDriver::AllocPoints(int32_t n) {
    // Each point takes two 16-bit values, and growing discards the old points.
    return growBuffer(points, pointsCapacity, n, 2, false, false);
}

bool VdiDriver::AllocIndices(int32_t n) {
    return growBuffer(moveIndices, indicesCapacity, n, 1, false, false);
}

bool VdiDriver::AllocCrossings(int32_t n) {
    // Unlike the two buffers above, this one keeps its entries when it grows, and it also tries
    // 3n/2 before settling for exactly n.
    return growBuffer(crossings, crossingsCapacity, n, 1, true, true);
}
