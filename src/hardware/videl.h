// The VIDEL video chip at 0xFF8200, which also answers for its palette registers at 0xFF9800-0xFF9BFF:
// decodes the guest's video mode and turns changed 16x16 cells of video memory into a host surface; and
// VidelZoom, the VIDEL object the bus and the host screen hold, which puts the scaler behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/hardware.h"

class HostSurface;

class VIDEL : public BASE_IO {
  public:
    static constexpr uint32_t PALETTE_BASE = 0xFF9800;
    static constexpr uint32_t PALETTE_SIZE = 0x400;
    static constexpr uint32_t VIDEO_BASE_HI = 0xFF8201;
    static constexpr uint32_t VIDEO_BASE_MID = 0xFF8203;
    static constexpr uint32_t VIDEO_BASE_LO = 0xFF820D;
    static constexpr uint32_t LINE_OFFSET = 0xFF820E;
    static constexpr uint32_t LINE_WIDTH = 0xFF8210;
    static constexpr uint32_t ST_PALETTE = 0xFF8240;
    static constexpr uint32_t ST_SHIFT = 0xFF8260;
    static constexpr uint32_t HSCROLL = 0xFF8264;
    static constexpr uint32_t FALCON_SHIFT = 0xFF8266;
    static constexpr uint32_t HHT = 0xFF8282;
    static constexpr uint32_t VDB = 0xFF82A8;
    static constexpr uint32_t VDE = 0xFF82AA;
    static constexpr uint32_t VCO = 0xFF82C2;

    VIDEL(uint32_t base, uint32_t size);
    void reset() override;
    ~VIDEL() override;
    bool isMyHWRegister(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;
    // Decodes the mode, makes or adapts the surface and converts the changed cells; null without surface.
    virtual HostSurface *getSurface();
    // The whole surface dirty.
    virtual void forceRefresh();
    virtual int getBpp();

    int getWidth();
    int getHeight();
    uint32_t getVramAddress();
    int getXMultiplier() const { return xMultiplier; }
    int getYMultiplier() const { return yMultiplier; }

    // Adler-32 of rows of bytes, pitch bytes apart; 1 for an empty block. Exact up to 5,552 bytes.
    static uint32_t calc_adler(const uint8_t *block, int bytesPerRow, int rows, int pitch);

  protected:
    // Checksums the cells, converting the changed and the dirty ones into the surface.
    void refreshScreen();
    void refreshPalette();
    bool useStPalette();
    void updateAspect();
    static uint16_t reg(uint32_t address);
    static uint8_t regB(uint32_t address);

    HostSurface *surface = nullptr;
    int lastWidth = -1, lastHeight = -1;
    int lastDepth = -1;
    bool paletteChanged = false;
    std::vector<uint32_t> checksums; // one per cell of the surface's grid; empty: to be made
    int xMultiplier = 1, yMultiplier = 1;
    int xAspect = 1; // the x factor that bits 2-3 of the video control last chose, before the monitor rule
};

class VidelZoom : public VIDEL {
  public:
    VidelZoom(uint32_t base, uint32_t size);
    ~VidelZoom() override;
    // The scaled picture when scaling applies (the chip's pixel aspect, or [AUTOZOOM] to the window),
    // else VIDEL's own surface; null without one.
    HostSurface *getSurface() override;
    void forceRefresh() override;

    int getTargetWidth() const { return targetWidth; }
    int getTargetHeight() const { return targetHeight; }
    HostSurface *getZoomSurface() const { return zoomSurface; }
    const std::vector<int> &getXTable() const { return xTable; }

  protected:
    // Scales the dirty cells of VIDEL's surface into the zoom surface.
    void refreshScreen();

    HostSurface *zoomSurface = nullptr;
    int targetWidth = 0, targetHeight = 0;
    int prevWidth = 0, prevHeight = 0, prevBpp = 0;
    int zoomWidth = 0, zoomHeight = 0, zoomBpp = 0;
    std::vector<int> xTable, yTable; // source column of each target column, source line of each line
};
