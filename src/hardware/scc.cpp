#include "hardware/scc.h"

// No serial line is attached yet: the poll finds nothing and no source is ever pending.
SCC::SCC(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
SCC::~SCC() {}

void SCC::IRQ() {}
int SCC::doInterrupt() {
    return 0;
}
