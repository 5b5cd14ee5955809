// The Falcon's sound crossbar and codec registers at 0xFF8930: their internal clock and prescaler set the
// sound DMA's rate when the prescaler is not 0; the rest are registers only.
#pragma once

#include "core/hardware.h"

class CROSSBAR : public BASE_IO {
  public:
    CROSSBAR(uint32_t base, uint32_t size);
    ~CROSSBAR() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;

    // The internal clock in Hz, chosen by source-matrix bits 2-1.
    int getIntFreq() const;
    int getIntPrediv() const { return int_prescaler; }

  private:
    uint16_t src_matrix;   // 0xFF8930
    uint16_t dst_matrix;   // 0xFF8932
    uint8_t ext_prescaler; // 0xFF8934
    uint8_t int_prescaler; // 0xFF8935
    uint8_t selector[3];   // 0xFF8936-0xFF8938: record tracks, codec input, ADC input
    uint8_t gain;          // 0xFF8939
    uint8_t attenuation;   // 0xFF893A
    uint8_t gpio_dir;      // 0xFF8941
    uint8_t gpio_data;     // 0xFF8943
};
