/*
 * Tracks changed parts of a picture as one flag per 16x16 cell plus a bounding box in pixels. A
 * new or resized area starts wholly dirty.
 */
#include "host/dirtyrects.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
int cells(int size) {
    return (size >> 4) + ((size & 15) ? 1 : 0);
}
int saturate(int64_t v) {
    return (int)std::clamp<int64_t>(v, INT_MIN, INT_MAX);
}
} // namespace

DirtyRects::DirtyRects(int width, int height) {
    build(width, height);
}

DirtyRects::~DirtyRects() {
    free(dirtyMarker);
}

void DirtyRects::build(int width, int height) {
    // A refused size or a failed allocation ends as an empty area with no marker.
    if (!sizeFits(width, height)) width = height = 0;
    areaW = width;
    areaH = height;
    dirtyW = cells(width);
    dirtyH = cells(height);
    const size_t count = (size_t)dirtyW * dirtyH;
    dirtyMarker = count ? (uint8_t *)malloc(count) : nullptr;
    if (!dirtyMarker)
        dirtyW = dirtyH = areaW = areaH = 0;
    else
        memset(dirtyMarker, 1, count);
    minDirtX = minDirtY = 0;
    maxDirtX = areaW - 1;
    maxDirtY = areaH - 1;
}

void DirtyRects::resizeDirty(int width, int height) {
    // Freed first, because build overwrites the pointer.
    free(dirtyMarker);
    dirtyMarker = nullptr;
    build(width, height);
}

void DirtyRects::setDirtyRect(int x, int y, int w, int h) {
    // The minimum snaps down to a cell edge, while the maximum stays exact.
    if (x < minDirtX) minDirtX = x & ~15;
    if (y < minDirtY) minDirtY = y & ~15;
    // Guest boxes can lie anywhere: the edges are summed in 64 bits and kept within int.
    const int64_t right = (int64_t)x + w, bottom = (int64_t)y + h;
    if (right - 1 > maxDirtX) maxDirtX = saturate(right - 1);
    if (bottom - 1 > maxDirtY) maxDirtY = saturate(bottom - 1);

    // Cells are a half-open range: x 10 and w 10 end at 20, giving cells 0 and 1.
    const int64_t c0 = std::max<int64_t>(x >> 4, 0), c1 = std::min<int64_t>((right + 15) >> 4, dirtyW);
    const int64_t r0 = std::max<int64_t>(y >> 4, 0), r1 = std::min<int64_t>((bottom + 15) >> 4, dirtyH);
    // Also covers a missing marker, since dirtyW is then 0.
    if (c0 >= c1) return;
    for (int64_t r = r0; r < r1; r++)
        memset(dirtyMarker + r * dirtyW + c0, 1, (size_t)(c1 - c0));
}

void DirtyRects::setDirtyLine(int x1, int y1, int x2, int y2) {
    setDirtyRect(std::min(x1, x2), std::min(y1, y2), saturate(std::abs((int64_t)x2 - x1) + 1),
                 saturate(std::abs((int64_t)y2 - y1) + 1));
}

void DirtyRects::clearDirtyRects() {
    if (dirtyMarker) memset(dirtyMarker, 0, (size_t)dirtyW * dirtyH);
    // The box is turned inside out so that the next rectangle inside the area sets its minimum.
    minDirtX = areaW;
    minDirtY = areaH;
    maxDirtX = maxDirtY = 0;
}
