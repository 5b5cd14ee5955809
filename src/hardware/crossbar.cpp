// The sound crossbar's registers and its internal clock.
#include "hardware/crossbar.h"

#include "hardware/audiodma.h"

CROSSBAR::CROSSBAR(uint32_t base, uint32_t size) : BASE_IO(base, size) {
    reset();
}

CROSSBAR::~CROSSBAR() {}

void CROSSBAR::reset() {
    src_matrix = dst_matrix = 0;
    ext_prescaler = int_prescaler = 0;
    selector[0] = selector[1] = selector[2] = 0;
    gain = attenuation = 0;
    gpio_dir = gpio_data = 0;
}

// Bits 2-1 of the source matrix pick the clock: 0x0004 gives (4 >> 1) & 3 = 2, hence 32 MHz. Codes
// 1 and 3 both take the default of 22,579,200 Hz, so the result is never 0.
int CROSSBAR::getIntFreq() const {
    switch ((src_matrix >> 1) & 3) {
    case 0:
        return 25175000;
    case 2:
        return 32000000;
    default:
        return 22579200;
    }
}

uint8_t CROSSBAR::handleRead(uint32_t address) {
    const uint32_t offset = address - base;
    switch (offset) {
    case 0x00:
    case 0x01:
        return word_byte(src_matrix, offset);
    case 0x02:
    case 0x03:
        return word_byte(dst_matrix, offset);
    case 0x04:
        return ext_prescaler;
    case 0x05:
        return int_prescaler;
    case 0x06:
    case 0x07:
    case 0x08:
        // Offsets 6 to 8 become indexes 0 to 2 of the selector array.
        return selector[offset - 6];
    case 0x09:
        return gain;
    case 0x0A:
        return attenuation;
    case 0x11:
        return gpio_dir;
    case 0x13:
        return gpio_data;
    }
    // An offset without a case reads as 0, and handleWrite ignores writes to it.
    return 0;
}

void CROSSBAR::handleWrite(uint32_t address, uint8_t value) {
    const uint32_t offset = address - base;
    switch (offset) {
    case 0x00:
    case 0x01:
        src_matrix = word_with_byte(src_matrix, offset, value);
        break;
    case 0x02:
    case 0x03:
        dst_matrix = word_with_byte(dst_matrix, offset, value);
        break;
    case 0x04:
        // Bits that are masked off are lost, so writing 0x1F reads back as 0x0F.
        ext_prescaler = value & 0x0F;
        break;
    case 0x05:
        int_prescaler = value & 0x0F;
        // The new prescaler must be stored before this call, because the sound DMA derives its
        // rate from it. The pointer is tested since there may be no DMA device to tell.
        if (AUDIODMA *dma = getAUDIODMA()) dma->updateMode();
        break;
    case 0x06:
    case 0x07:
    case 0x08:
        selector[offset - 6] = value & 3;
        break;
    case 0x09:
        gain = value & 0x0F;
        break;
    case 0x0A:
        attenuation = value & 0x0F;
        break;
    case 0x11:
        gpio_dir = value & 7;
        break;
    case 0x13:
        gpio_data = value & 7;
        break;
    }
}
