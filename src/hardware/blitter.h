// The blitter at 0xFF8A00: its register file, the blit start, and the guest-memory word accessors of the
// 128 blit loops (blitter_loops.cpp). A blit runs to its end inside the register write that starts it.
#pragma once

#include "core/hardware.h"
#include "cpu/memory.h"

class BLITTER : public BASE_IO {
  public:
    BLITTER(uint32_t base, uint32_t size);
    ~BLITTER() override;
    void reset() override;
    uint8_t handleRead(uint32_t address) override;
    uint16_t handleReadW(uint32_t address) override;
    uint32_t handleReadL(uint32_t address) override;
    void handleWrite(uint32_t address, uint8_t value) override;
    void handleWriteW(uint32_t address, uint16_t value) override;
    void handleWriteL(uint32_t address, uint32_t value) override;

    // Runs the blit the registers describe, after checking its two start addresses.
    void Do_Blit();

    // One guest word at a physical address, for the loops: the core's page caches first, then the fold of
    // the 0xFF000000 mirror, the I/O bus, and RAM/ROM by the privilege rules; a refused word is the guest's
    // bus error. Writes to 0-0x800 and 0xE00000-0xFFFFFF (before folding) are dropped.
    uint16_t LM_UW(uint32_t address) {
        if (read_page_cache.hit(address, 2)) return do_get_mem_word(read_page_cache.offset + address);
        return LM_UW_slow(address);
    }
    void SM_UW(uint32_t address, uint16_t value) {
        if (address <= 0x800 || (address >= 0xE00000 && address <= 0xFFFFFF)) return;
        if (write_page_cache.hit(address, 2))
            return do_put_mem_word(write_page_cache.offset + address, value);
        SM_UW_slow(address, value);
    }

    uint16_t ht_words[16]; // 0xFF8A00-0xFF8A1E, halftone RAM
    uint16_t mask_first;   // 0xFF8A28, end mask 1
    uint16_t mask_middle;  // 0xFF8A2A, end mask 2
    uint16_t mask_last;    // 0xFF8A2C, end mask 3
    uint8_t nfsr;          // 0xFF8A3D bit 6, no final source read
    uint8_t fxsr;          // 0xFF8A3D bit 7, force extra source read
    uint16_t count_x;      // 0xFF8A36
    uint16_t count_y;      // 0xFF8A38, lines still to do
    uint8_t hop;           // 0xFF8A3A
    uint8_t op;            // 0xFF8A3B
    uint8_t line_reg;      // 0xFF8A3C: line number 0-3, bit 4 kept, bit 5 SMUDGE
    uint8_t skew_reg;      // 0xFF8A3D: skew 0-3, bit 6 NFSR, bit 7 FXSR
    int16_t ht_row;        // halftone row of the line being drawn
    int16_t ht_row_step;   // +1 or -1 per line
    int16_t src_step_x;    // 0xFF8A20
    int16_t src_step_y;    // 0xFF8A22
    int16_t dst_step_x;    // 0xFF8A2E
    int16_t dst_step_y;    // 0xFF8A30
    uint32_t src_addr;     // 0xFF8A24, working source address
    uint32_t src_start;    // source address as last written
    uint32_t dst_addr;     // 0xFF8A32, working destination address
    uint32_t dst_start;    // destination address as last written
    bool start_pending;    // set by a start request, cleared when Do_Blit returns
    bool blitting = false; // a blit is running: a start it requests through the mirror is dropped

  private:
    uint16_t LM_UW_slow(uint32_t address);
    void SM_UW_slow(uint32_t address, uint16_t value);
    void line_write(uint8_t value);
    void skew_write(uint8_t value);
    void start_test();
};

// The 128 loops, indexed hop * 16 + op: N for a negative source X increment, P otherwise.
typedef void (*blit_loop_fn)(BLITTER &b);
extern const blit_loop_fn do_hop_op_N[64];
extern const blit_loop_fn do_hop_op_P[64];
