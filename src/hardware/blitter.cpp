// The blitter's register map, the blit start and its guest-memory word accessors.
#include "hardware/blitter.h"

#include <cstring>

#include "core/ndebug.h"
#include "cpu/registers.h"

// The halftone RAM and the start addresses are cleared here because reset() does not touch them.
// They survive a reset, while the working destination address does not.
BLITTER::BLITTER(uint32_t base, uint32_t size) : BASE_IO(base, size) {
    std::memset(ht_words, 0, sizeof ht_words);
    src_addr = src_start = dst_start = 0;
    reset();
}

BLITTER::~BLITTER() {}

void BLITTER::reset() {
    mask_first = mask_middle = mask_last = 0;
    nfsr = fxsr = 0;
    count_x = count_y = 0;
    hop = op = 0;
    line_reg = skew_reg = 0;
    ht_row = ht_row_step = 0;
    src_step_x = src_step_y = dst_step_x = dst_step_y = 0;
    dst_addr = 0;
    start_pending = false;
}

uint8_t BLITTER::handleRead(uint32_t address) {
    switch (address - base) {
    case 0x3A:
        return hop;
    case 0x3B:
        return op;
    case 0x3C:
        // Bit 7 always reads as 0, because line_write keeps only bits 0-5.
        return line_reg;
    case 0x3D:
        return skew_reg;
    }
    ndebug::pdbprintf("Blitter tried to read byte from register %x at %06x", address, regs.pc);
    return 0;
}

uint16_t BLITTER::handleReadW(uint32_t address) {
    const uint32_t offset = address - base;
    if (offset < 0x20) return ht_words[offset >> 1];
    switch (offset) {
    case 0x20:
        return src_step_x;
    case 0x22:
        return src_step_y;
    case 0x28:
        return mask_first;
    case 0x2A:
        return mask_middle;
    case 0x2C:
        return mask_last;
    case 0x2E:
        return dst_step_x;
    case 0x30:
        return dst_step_y;
    case 0x36:
        return count_x;
    case 0x38:
        return count_y;
    case 0x3A:
        // The even register is the high byte: hop 2 with op 3 reads as 0x0203.
        return (uint16_t)(hop << 8 | op);
    case 0x3C:
        return (uint16_t)(line_reg << 8 | skew_reg);
    }
    ndebug::pdbprintf("Blitter tried to read word from register %x at %06x", address, regs.pc);
    return 0;
}

uint32_t BLITTER::handleReadL(uint32_t address) {
    const uint32_t offset = address - base;
    // The word at the lower address is the high half. A long at 0x1E joins the last halftone word
    // with the source X increment at 0x20.
    if (offset < 0x20) return (uint32_t)handleReadW(address) << 16 | handleReadW(address + 2);
    if (offset == 0x24) return src_addr;
    if (offset == 0x32) return dst_addr;
    ndebug::pdbprintf("Blitter tried to read long word from register %x at %06x", address, regs.pc);
    return 0;
}

// Bit 7 is a request and is not stored: 0xA3 leaves 0x23 in the register and, with lines left to
// do, sets start_pending. With count_y at 0 nothing is requested. The blit itself waits for
// start_test, after the whole byte or word has been stored.
void BLITTER::line_write(uint8_t value) {
    line_reg = value & 0x3F;
    if (count_y != 0 && (value & 0x80)) start_pending = true;
}

// The loops test nfsr and fxsr on their own, so both are split out here; the register reads back
// without bits 4 and 5. 0x93 gives fxsr 1, nfsr 0 and a stored 0x83.
void BLITTER::skew_write(uint8_t value) {
    nfsr = (value >> 6) & 1;
    fxsr = (value >> 7) & 1;
    skew_reg = value & 0xCF;
}

// The end of every byte write and every word write outside the halftone RAM. A start requested by the
// running blit itself (through the 0xFF000000 mirror) does not nest: the running blit clears it when it
// returns.
void BLITTER::start_test() {
    if (start_pending && !blitting) {
        blitting = true;
        try {
            Do_Blit();
        } catch (...) {
            // Without this, start_test would take the aborted blit as still running and refuse
            // every later one.
            blitting = false; // start_pending stays set: the next register write restarts the blit
            throw;
        }
        blitting = false;
        start_pending = false;
    }
}

void BLITTER::handleWrite(uint32_t address, uint8_t value) {
    switch (address - base) {
    case 0x3A:
        hop = value & 3;
        break;
    case 0x3B:
        op = value & 15;
        break;
    case 0x3C:
        line_write(value);
        break;
    case 0x3D:
        skew_write(value);
        break;
    default:
        ndebug::pdbprintf("Blitter tried to write byte %d to register %x at %06x", value, address, regs.pc);
    }
    start_test();
}

void BLITTER::handleWriteW(uint32_t address, uint16_t value) {
    const uint32_t offset = address - base;
    if (offset < 0x20) {
        ht_words[offset >> 1] = value;
        return;
    }
    switch (offset) {
    case 0x20:
        // The increments are signed: 0xFFFE steps back by 2, and the sign of this one selects the
        // loop table in Do_Blit.
        src_step_x = (int16_t)value;
        break;
    case 0x22:
        src_step_y = (int16_t)value;
        break;
    case 0x28:
        mask_first = value;
        break;
    case 0x2A:
        mask_middle = value;
        break;
    case 0x2C:
        mask_last = value;
        break;
    case 0x2E:
        dst_step_x = (int16_t)value;
        break;
    case 0x30:
        dst_step_y = (int16_t)value;
        break;
    case 0x36:
        count_x = value;
        break;
    case 0x38:
        count_y = value;
        break;
    case 0x3A:
        hop = (value >> 8) & 3;
        op = value & 15;
        break;
    case 0x3C:
        // The skew byte is stored before the start, so the blit uses it.
        line_write(value >> 8);
        skew_write(value & 0xFF);
        break;
    default:
        ndebug::pdbprintf("Blitter tried to write word %d to register %x at %06x", value, address, regs.pc);
    }
    start_test();
}

void BLITTER::handleWriteL(uint32_t address, uint32_t value) {
    const uint32_t offset = address - base;
    if (offset == 0x24) {
        // Bit 0 is dropped, so the address is even. The start copy lets Do_Blit begin here again
        // after a blit has moved src_addr.
        src_addr = src_start = value & ~1u;
    } else if (offset == 0x32) {
        dst_addr = dst_start = value & ~1u;
    } else {
        // The high word goes first, and each half runs its own start_test. A long at 0x3A
        // therefore sets hop and op before its second half can start the blit, but one at 0x38
        // can't start it at all.
        handleWriteW(address, value >> 16);
        handleWriteW(address + 2, value & 0xFFFF);
    }
}

// Both working addresses are reloaded, so a second blit without new addresses begins where the
// first did. A refused address returns normally with count_y untouched, and start_test then drops
// the request.
void BLITTER::Do_Blit() {
    src_addr = src_start;
    dst_addr = dst_start;
    if (src_addr <= 0x800 || (src_addr >= 0xE80000 && src_addr <= 0xFFFFFF)) {
        ndebug::pdbprintf("Blitter Source address out of range: $%08lx", (unsigned long)src_addr);
        return;
    }
    // The destination limit is lower than the source's: 0xE00000-0xE7FFFF may be read from but not
    // written to.
    if (dst_addr <= 0x800 || (dst_addr >= 0xE00000 && dst_addr <= 0xFFFFFF)) {
        ndebug::pdbprintf("Blitter Destination address out of range: $%08lx", (unsigned long)dst_addr);
        return;
    }
    const blit_loop_fn *table = src_step_x < 0 ? do_hop_op_N : do_hop_op_P;
    // The write masks keep hop within 0-3 and op within 0-15, so the index stays within 0-63: hop
    // 2 with op 3 is entry 35. A zero increment uses the P table.
    table[hop * 16 + op](*this);
}

// A refused word: the folded address and the SSW of a word read (0x140) or write (0x40).
[[noreturn]] static void blit_bus_error(uint32_t address, uint16_t ssw) {
    regs.mmu_fault_addr = address;
    regs.mmu_ssw = ssw;
    throw m68k_exception(2);
}

uint16_t BLITTER::LM_UW_slow(uint32_t address) {
    // The mirror folds onto the 24-bit space: 0xFFFF8A00 becomes 0xFF8A00.
    if (address >= 0xFF000000) address &= 0xFFFFFF;
    // This must precede the RAM test, whose upper bound also covers the I/O window.
    if ((address & 0xFFF00000) == HWBase) {
        try {
            return HWget_w(address);
        } catch (m68k_exception &) {
            // No device claimed the word: the bus left the SSW of some earlier access.
            blit_bus_error(address, 0x140);
        }
    }
    // Addresses below 0x800 need supervisor mode. The bound is the last word's address: 0xFFFFFE
    // without fast RAM.
    if (address <= FastRAMSize + 0xFFFFFE && (address >= 0x800 || regs.s)) {
        // Filling the cache lets LM_UW serve later words of the page without coming here.
        read_page_cache.fill(address);
        return do_get_mem_word(MEMBaseDiff + address);
    }
    blit_bus_error(address, 0x140);
}

void BLITTER::SM_UW_slow(uint32_t address, uint16_t value) {
    if (address >= 0xFF000000) address &= 0xFFFFFF;
    if ((address & 0xFFF00000) == HWBase) {
        try {
            return HWput_w(address, value);
        } catch (m68k_exception &) {
            // As for a read, but with the SSW of a word write.
            blit_bus_error(address, 0x40);
        }
    }
    // SM_UW drops low and ROM writes before folding, so such addresses arrive here only through
    // the mirror: 0xFFE00000 folds to 0xE00000 and ends in a bus error, while a direct write to
    // 0xE00000 is ignored.
    if (address <= FastRAMSize + 0xFFFFFE && (address >= 0x800 || regs.s) &&
        (address >= 0x1000000 || (address >= 8 && address <= 0xDFFFFE))) {
        // The page is cached only after the write is allowed: the blit loops take a hit in this
        // cache to mean RAM they may both read and write.
        write_page_cache.fill(address);
        return do_put_mem_word(MEMBaseDiff + address, value);
    }
    blit_bus_error(address, 0x40);
}
