// The fVDI native graphics driver ("fVDI"): the guest's accelerated VDI screen driver hands its drawing to
// the host, which draws into a host surface shown instead of the VIDEL picture while the guest's workstation
// is open, and host mouse events go back to the guest through a queue and level-3 interrupts. VdiDriver
// decodes the calls and keeps the state; SoftVdiDriver draws on the CPU.
#pragma once

#include <SDL_mouse.h>
#include <cstdint>

#include "natfeat/nf_base.h"

class HostSurface;

class VdiDriver : public NF_Base {
  public:
    // Pending event kinds (bits of pendingEvents) and their types in the guest's event array.
    enum { EVENT_POSITION = 1, EVENT_BUTTONS = 2, EVENT_WHEEL = 4, EVENT_COUNTER = 8 };

    ~VdiDriver() override;
    void reset() override;
    const char *name() override { return "fVDI"; }
    bool isSuperOnly() override { return false; }
    int32_t dispatch(uint32_t fncode) override;

    HostSurface *getSurface() { return surface; }
    // The surface for the guest's screen: the same one resized when the depth stays, else a new one.
    void setResolution(int32_t width, int32_t height, int32_t bpp);
    // The depth a request gets: the next one the drawing serves (8, 15, 16, 24 or 32).
    static int servedDepth(int32_t bpp);
    // The 16 VDI logic operations on 32-bit values; any other op gives D. Inline, so that loops made for
    // one operation fold it.
    static constexpr uint32_t applyBlitLogOperation(int op, uint32_t D, uint32_t S) {
        if (op < 0 || op > 15) return D;
        // The operation's number is its truth table: bit 3 - (2s + d) gives the result for source bit s and
        // destination bit d (1 is S AND D, 6 is S XOR D, 15 all set).
        return (op & 8 ? ~S & ~D : 0) | (op & 4 ? ~S & D : 0) | (op & 2 ? S & ~D : 0) | (op & 1 ? S & D : 0);
    }
    // The first `planes` plane words (eight at the most) of a group of 16 chunky pixels: bit 15 - k of
    // out[p] is bit p of chunky[k]; the words past them are left as they are.
    static void chunkyToBitplane(const uint8_t chunky[16], uint16_t planes, uint16_t out[8]);
    // A bitmap descriptor (MFDB) in guest memory.
    struct Mfdb {
        uint32_t address;    // of the pixel data
        uint16_t lineLength; // 16-pixel words per plane, or bytes with flag bit 12
        uint16_t flags;      // bit 8: 8-bit chunky source; bit 12: line length in bytes
        uint16_t planes;     // 1-8 interleaved bit-planes, or 16, 24, 32 packed
    };
    static Mfdb readMfdb(uint32_t address);
    // Sub-function 6: between the surface (MFDB 0) and bitmaps in guest memory, by the two MFDBs.
    int32_t blitArea(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx, int32_t dy,
                     int32_t w, int32_t h, uint32_t logOp);

  protected:
    virtual void restoreMouseBackground() {}
    virtual void saveMouseBackground(int x, int y, int w, int h) {}
    virtual int32_t openWorkstation();
    virtual int32_t closeWorkstation();
    // Pixels, pointer and expansion of a bitmap in guest memory (MFDB not 0).
    virtual uint32_t getPixel(uint32_t vwk, uint32_t mfdb, int32_t x, int32_t y);
    virtual int32_t putPixel(uint32_t vwk, uint32_t mfdb, int32_t x, int32_t y, uint32_t colour);
    // The host cursor ([NFVDI] UseHostMouseCursor).
    virtual int32_t drawMouse(uint32_t vwk, int32_t x, int32_t y, uint32_t modeOrMask, uint32_t data,
                              uint32_t hotX, uint32_t hotY, uint32_t dataColour, uint32_t maskColour);
    virtual int32_t expandArea(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx,
                               int32_t dy, int32_t w, int32_t h, uint32_t mode, uint32_t fg, uint32_t bg);
    virtual int32_t fillArea(uint32_t vwk, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t pattern,
                             uint32_t fg, uint32_t bg, uint32_t mode) {
        return 1;
    }
    virtual int32_t drawLine(uint32_t vwk, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t pattern,
                             uint32_t fg, uint32_t bg, uint32_t mode, uint32_t clip) {
        return 1;
    }
    virtual int32_t fillPoly(uint32_t vwk, uint32_t points, int32_t n, uint32_t moves, int32_t m,
                             uint32_t pattern, uint32_t fg, uint32_t bg, uint32_t mode, uint32_t clip) {
        return 1;
    }
    // The host draws no text.
    virtual int32_t drawText() { return 0; }
    virtual void getHwColor(uint16_t pen, uint32_t r, uint32_t g, uint32_t b, uint32_t address);
    virtual void setColor(uint16_t pen, uint32_t r, uint32_t g, uint32_t b);
    virtual uint32_t getFbAddr() { return 0; }
    virtual int32_t blitArea_M2S(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx,
                                 int32_t dy, int32_t w, int32_t h, uint32_t logOp) {
        return 1;
    }
    virtual int32_t blitArea_S2S(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx,
                                 int32_t dy, int32_t w, int32_t h, uint32_t logOp) {
        return 1;
    }
    virtual int32_t blitArea_S2M(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx,
                                 int32_t dy, int32_t w, int32_t h, uint32_t logOp) {
        return 1;
    }
    int32_t blitArea_M2M(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx,
                         int32_t dy, int32_t w, int32_t h, uint32_t logOp);

    // The pens' values on an 8-bit surface are palette indexes: cut to their low byte there.
    void cutPensToSurface(uint32_t &fg, uint32_t &bg) const;

    // The polygon buffers grown to hold at least n entries (points for AllocPoints); false when they
    // cannot be.
    bool AllocPoints(int32_t n);
    bool AllocIndices(int32_t n);
    bool AllocCrossings(int32_t n);

    HostSurface *surface = nullptr;
    // The software pointer's saved background.
    struct {
        int x, y, width, height;
        uint32_t saved[16][16];
    } mouseBackground = {};
    // The software pointer's form, rows bit-reversed (bit 0 the leftmost pixel).
    struct {
        uint32_t dataColour, maskColour;
        uint16_t hotX, hotY;
        uint16_t mask[16], data[16];
    } pointer = {};
    int16_t *moveIndices = nullptr, *crossings = nullptr, *points = nullptr; // two entries a point
    SDL_Cursor *hostCursor = nullptr;
    uint32_t eventsEnabled = 0; // set once by the guest, never cleared
    uint32_t pendingEvents = 0; // EVENT_* bits
    uint32_t mouseX = 0, mouseY = 0;
    uint32_t buttons = 0; // bit 0 left, bit 1 right
    int32_t wheel = 0;    // steps since the last fetch
    uint32_t counter = 0; // counter events since the last fetch
    int32_t indicesCapacity = 0, crossingsCapacity = 0, pointsCapacity = 0;

  private:
    int32_t hostEvent(uint32_t code);
    int32_t events(uint32_t arg);
};

class SoftVdiDriver : public VdiDriver {
  public:
    SoftVdiDriver();

    // Single surface pixels, 0 and nothing outside the surface.
    uint32_t hsGetPixel(int x, int y);
    uint32_t hsGetPixel(int64_t x, int64_t y) {
        return x < 0 || y < 0 || x > INT32_MAX || y > INT32_MAX ? 0 : hsGetPixel((int)x, (int)y);
    }
    void hsPutPixel(int x, int y, uint32_t colour);
    // The pattern box fill in writing modes 1-4, clipped to the surface; the requested box marked dirty.
    void hsGfxBoxColorPattern(int x, int y, int w, int h, const uint16_t pattern[16], uint32_t fg,
                              uint32_t bg, uint16_t mode);
    // Horizontal and vertical lines from the left or top end, the pattern's bit 0 first.
    void gfxHLineColor(int16_t xa, int16_t xb, int16_t y, uint16_t pattern, uint32_t fg, uint32_t bg,
                       uint16_t mode);
    void gfxVLineColor(int16_t x, int16_t ya, int16_t yb, uint16_t pattern, uint32_t fg, uint32_t bg,
                       uint16_t mode);
    // One line already clipped to the surface; without `last` its end point is left out.
    void hsDrawLine(int x1, int y1, int x2, int y2, uint16_t pattern, uint32_t fg, uint32_t bg, uint16_t mode,
                    bool last);
    // Clips a line to clip = {xmin, ymin, xmax, ymax} (inclusive); false when nothing is left.
    static bool clipLine(int &x1, int &y1, int &x2, int &y2, const int *clip);

    // A copy within the surface, clipped to it; the requested destination box marked dirty.
    void hsBlitArea(int sx, int sy, int dx, int dy, int w, int h);

    // Linked SDL 1.2.10 to 1.2.13: copies within the surface go through a temporary surface.
    bool sdlBlitThroughTemporary = false;

  protected:
    void restoreMouseBackground() override;
    void saveMouseBackground(int x, int y, int w, int h) override;
    uint32_t getPixel(uint32_t vwk, uint32_t mfdb, int32_t x, int32_t y) override;
    int32_t putPixel(uint32_t vwk, uint32_t mfdb, int32_t x, int32_t y, uint32_t colour) override;
    int32_t drawMouse(uint32_t vwk, int32_t x, int32_t y, uint32_t modeOrMask, uint32_t data, uint32_t hotX,
                      uint32_t hotY, uint32_t dataColour, uint32_t maskColour) override;
    int32_t expandArea(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx,
                       int32_t dy, int32_t w, int32_t h, uint32_t mode, uint32_t fg, uint32_t bg) override;
    int32_t fillArea(uint32_t vwk, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t pattern, uint32_t fg,
                     uint32_t bg, uint32_t mode) override;
    int32_t drawLine(uint32_t vwk, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t pattern,
                     uint32_t fg, uint32_t bg, uint32_t mode, uint32_t clip) override;
    int32_t fillPoly(uint32_t vwk, uint32_t points, int32_t n, uint32_t moves, int32_t m, uint32_t pattern,
                     uint32_t fg, uint32_t bg, uint32_t mode, uint32_t clip) override;
    int32_t blitArea_M2S(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx,
                         int32_t dy, int32_t w, int32_t h, uint32_t logOp) override;
    int32_t blitArea_S2S(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx,
                         int32_t dy, int32_t w, int32_t h, uint32_t logOp) override;
    int32_t blitArea_S2M(uint32_t vwk, uint32_t src, int32_t sx, int32_t sy, uint32_t dst, int32_t dx,
                         int32_t dy, int32_t w, int32_t h, uint32_t logOp) override;

  private:
    // The guest's clip rectangle at `address` (none for 0) intersected with the surface.
    void clipInForce(uint32_t address, int clip[4]);
    void drawSingleLine(int x1, int y1, int x2, int y2, uint16_t pattern, uint32_t fg, uint32_t bg,
                        uint16_t mode, bool last, const int *clip);
    void drawTableLine(uint32_t table, int count, uint16_t pattern, uint32_t fg, uint32_t bg, uint16_t mode,
                       const int *clip);
    void drawMoveLine(uint32_t table, int count, uint32_t moves, int moveCount, uint16_t pattern, uint32_t fg,
                      uint32_t bg, uint16_t mode, const int *clip);
    void drawPointer(int32_t x, int32_t y);
    int32_t expandAlpha(uint32_t address, uint32_t pitch, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                        int32_t w, int32_t h, uint32_t mode, uint32_t fg, uint32_t bg);
};
