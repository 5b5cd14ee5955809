// The ACSI/floppy DMA chip at 0xFF8600 and the floppy controller behind it, modelled on one raw image
// file for drive A; every controller command completes within the register write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/hardware.h"

// Failed transfers since the image was last opened; only the first one is logged.
extern int panic_floppy_error;

struct FloppyGeometry {
    int sides;
    int tracks;
    int secpertrack;
    int bytespersector;
};

class ACSIFDC : public BASE_IO {
  public:
    ACSIFDC(uint32_t base, uint32_t size);
    ~ACSIFDC() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    uint16_t handleReadW(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;
    void handleWriteW(uint32_t address, uint16_t value) override;

    // The disk dialog's calls: (re)open the [GLOBAL] Floppy image, eject it, ask whether one is in.
    bool insert_floppy();
    void remove_floppy();
    bool is_floppy_inserted() const { return floppy_fd >= 0; }

    // A raw image's sector size.
    static constexpr int SECTOR = 512;
    // The geometry of an image from its first `got` bytes (a boot sector when 512 arrived) and its size,
    // always with sectors of SECTOR bytes; false when the boot sector could not be read and the fallback
    // was used.
    static bool geometry_from_boot_sector(const uint8_t *boot, size_t got, uint64_t file_size,
                                          FloppyGeometry &geometry);

    FloppyGeometry geometry() const { return {sides, tracks, secpertrack, bytespersector}; }
    int head_track() const { return current_track; }

  private:
    // The register behind the data port at offsets 4-5, chosen by the DMA mode.
    uint16_t read_selected();
    void write_selected(uint16_t value);
    bool open_floppy(bool announce);
    void set_floppy_geometry(bool announce);
    void fdc_exec_command();
    void close_image();
    // Moves `count` sectors between the image at `offset` and guest memory at the DMA address.
    bool transfer(bool write, uint64_t offset, int count);
    void transfer_failed(bool write);
    void release_interrupt();
    void raise_interrupt();

    uint32_t dma_addr;    // 0xFF8609/0B/0D, bits 16-23, 8-15, 0-7
    uint8_t disk_changed; // reported once by the next status read
    int floppy_fd;        // -1: no floppy
    int current_track;    // head position of drive A
    int sides;
    int tracks;
    int secpertrack;
    int bytespersector;
    int dma_mode;        // 0xFF8606 (write)
    int dma_scr;         // DMA sector count
    int acsi_data;       // last byte read from or written to the ACSI/SCSI side
    uint16_t dma_status; // 0xFF8606 (read)
    int fdc_command;     // controller command register
    int fdc_track;       // controller track register
    int fdc_sector;      // controller sector register
    int fdc_data;        // controller data register
    int fdc_status;      // controller status register
};
