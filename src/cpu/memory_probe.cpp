// Write probe: decides whether a data write would fault without making it, so that instructions whose
// operand takes several writes can check every byte before the first one.
#include "cpu/memory.h"
#include "cpu/mmu.h"

namespace {

// The access error of a write at addr, without a pending write-back: the instruction restarts and makes
// the write itself.
[[noreturn]] void probe_fault(uint32_t addr, int super) {
    const int fc = super ? 5 : 1;
    regs.mmu_fault_addr = addr;
    regs.mmu_ssw = (uint16_t)(fc | 0x20 | 0x400);
    regs.wb3_status = 0;
    throw m68k_exception(2);
}

// Whether a byte write at physical address phys would reach RAM or the I/O area. The I/O devices decide
// for themselves when the write comes.
bool phys_writable(uint32_t phys, int super) {
    if (phys >= 0xFFF00000 || (phys >= HWBase && phys < HWBase + HWSize)) return true;
    if (phys > FastRAMSize + 0xFFFFFF) return false;
    if (phys <= 0x7FF && !super) return false;
    return phys > 0xFFFFFF || (phys >= 8 && phys < ROMBase);
}

// One page's part of the probe: bytes first..last of the same 4 KB page.
void probe_page(uint32_t first, uint32_t last, int super) {
    mmu_atc_line *cl = &atc_l1[super][ATC_DWRITE][(first >> 12) & 0xFF];
    const uint32_t tag = first >> 12;
    if (cl->tag == tag) return; // a first-level write line is left matching only for writable RAM
    if (cl->tag == ~tag) {
        if (cl->status & ATC_IO) return;
        probe_fault(first, super);
    }
    mmu_atc_line *l2 = &atc_l2[super][((first >> 12) & 0xFFF) ^ (first >> 20)];
    if (l2->tag != tag) mmu_fill_atc_l2(first, super, 1, false, l2);
    if (!(l2->status & ATC_VALID_DATA) || (l2->status & ATC_WRITEPROT)) probe_fault(first, super);
    for (uint32_t a = first;; a++) {
        if (!phys_writable(a + (uint32_t)l2->offset, super)) probe_fault(a, super);
        if (a == last) break;
    }
}

} // namespace

void mmu_probe_write(uint32_t addr, uint32_t len) {
    ipage_drop();
    const int super = regs.s ? 1 : 0;
    const uint32_t last = addr + len - 1;
    if (((addr ^ last) & ~0xFFFu) == 0) {
        probe_page(addr, last, super);
    } else {
        probe_page(addr, addr | 0xFFF, super);
        probe_page(last & ~0xFFFu, last, super);
    }
}
