// The ACSI/SCSI side of the DMA chip: a stub controller that answers fixed values, enough for drivers
// that probe it to find no device.
#pragma once

#include <cstdint>

class NCR5380 {
  public:
    NCR5380() { reset(); }
    void reset();
    // `reg` is the register number (the DMA mode & 7).
    uint8_t read(int reg);
    void write(int reg, uint8_t value);

  private:
    uint8_t last_read; // the value last answered for register 4
    uint8_t command;   // register 1, stored and never read back
    uint8_t unused;
};

extern NCR5380 ncr5380;
