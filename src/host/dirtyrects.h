// DirtyRects: a grid of 16x16-pixel cells over an area, one flag per cell, with the pixel bounds of
// everything marked since the last clear. Producers mark what they change; consumers draw only that.
#pragma once

#include <cstdint>

class DirtyRects {
  public:
    // The largest area a grid is built for: the largest surface SDL makes. Larger or negative sizes give
    // an empty grid.
    static constexpr int MAX_WIDTH = 16383;
    static constexpr int MAX_HEIGHT = 65535;

    DirtyRects(int width, int height);
    virtual ~DirtyRects();

    // Rebuilds the grid for a new area, every cell dirty.
    void resizeDirty(int width, int height);
    void setDirtyRect(int x, int y, int w, int h);
    void setDirtyLine(int x1, int y1, int x2, int y2);
    void clearDirtyRects();
    bool hasDirtyRect() const { return minDirtX <= maxDirtX; }

    uint8_t *getDirtyRects() const { return dirtyMarker; }
    int getDirtyWidth() const { return dirtyW; }
    int getDirtyHeight() const { return dirtyH; }
    int getMinDirtX() const { return minDirtX; }
    int getMinDirtY() const { return minDirtY; }
    int getMaxDirtX() const { return maxDirtX; }
    int getMaxDirtY() const { return maxDirtY; }

    // Whether a grid (and SDL) accepts an area of this size.
    static bool sizeFits(int64_t width, int64_t height) {
        return width >= 0 && height >= 0 && width <= MAX_WIDTH && height <= MAX_HEIGHT;
    }

  protected:
    uint8_t *dirtyMarker = nullptr;   // one byte per cell, row-major; null for an empty grid
    int dirtyW = 0, dirtyH = 0;       // cell columns and rows
    int areaW = 0, areaH = 0;         // the area in pixels
    int minDirtX = 0, minDirtY = 0;   // dirty bounds, minima rounded down to a multiple of 16
    int maxDirtX = -1, maxDirtY = -1; // inclusive

  private:
    void build(int width, int height);
};

// Clips a rectangle to a w x h area at (0, 0), in 64 bits; false when nothing is left.
inline bool clipRect(int64_t &x, int64_t &y, int64_t &rw, int64_t &rh, int w, int h) {
    const int64_t x1 = x + rw < w ? x + rw : w, y1 = y + rh < h ? y + rh : h;
    x = x > 0 ? x : 0;
    y = y > 0 ? y : 0;
    rw = x1 - x;
    rh = y1 - y;
    return rw > 0 && rh > 0;
}
