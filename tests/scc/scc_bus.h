// The SCC's registers through the bus as a guest reaches them: the register number written to a control
// port first, then the value written or read there.
#pragma once

#include <cstdint>

#include "core/hardware.h"

namespace scc_bus {

constexpr uint32_t A_CTRL = 0xFF8C81, A_DATA = 0xFF8C83, B_CTRL = 0xFF8C85, B_DATA = 0xFF8C87;

inline void wr(uint32_t ctrl, int n, uint8_t v) {
    HWput_b(ctrl, (uint8_t)n);
    HWput_b(ctrl, v);
}
inline uint8_t rr(uint32_t ctrl, int n) {
    HWput_b(ctrl, (uint8_t)n);
    return HWget_b(ctrl);
}

} // namespace scc_bus
