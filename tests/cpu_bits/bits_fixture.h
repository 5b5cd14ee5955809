// Shared helpers of the bit, shift, bit-field, 68020-extra and line-F instruction tests: running one
// instruction from its opcode words, reading the exception frame, and identity page tables for the first
// megabyte with per-page attributes, so that tests can make pages invalid, write-protected or
// supervisor-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "cpu/mmu.h"
#include "support/cpu_fixture.h"

class BitsTest : public CpuTest {
  protected:
    // The tests' data lives at 0x10000-0x1FFFF, above what the base fixture clears.
    void SetUp() override {
        CpuTest::SetUp();
        std::memset(MEMBaseDiff + 0x10000, 0, 0x10000);
    }
    // Places the words at CODE and runs one instruction from there.
    void exec(const std::vector<uint16_t> &words) {
        load_words(CODE, words);
        regs.pc = CODE;
        step();
    }
    void set_ccr(bool x, bool n, bool z, bool v, bool c) {
        regflags.cznv =
            (c ? FLAGVAL_C : 0u) | (z ? FLAGVAL_Z : 0u) | (n ? FLAGVAL_N : 0u) | (v ? FLAGVAL_V : 0u);
        regflags.x = x;
    }
    // X N Z V C as the low five bits of the CCR.
    uint32_t ccr() const {
        return (GET_XFLG() << 4) | (GET_NFLG() << 3) | (GET_ZFLG() << 2) | (GET_VFLG() << 1) | GET_CFLG();
    }

    // The frame at A7 after an exception.
    uint16_t frame_sr() const { return peek_w(regs.a[7]); }
    uint32_t frame_pc() const { return peek_l(regs.a[7] + 2); }
    uint32_t frame_format() const { return peek_w(regs.a[7] + 6) >> 12; }
    uint32_t frame_vector() const { return (peek_w(regs.a[7] + 6) & 0xFFF) / 4; }
    uint32_t frame_addr() const { return peek_l(regs.a[7] + 8); }  // format 2 address, format 7 EA
    uint16_t frame_ssw() const { return peek_w(regs.a[7] + 12); }  // format 7
    uint16_t frame_wb3s() const { return peek_w(regs.a[7] + 14); } // format 7
    uint32_t frame_wb3d() const { return peek_l(regs.a[7] + 28); } // format 7

    // What a handler's RTE does for the frames these tests raise: SR and PC back, frame popped. The
    // pending write-back of a format 7 frame is not carried out.
    void return_from_frame() {
        const uint32_t fmt = frame_format();
        const uint16_t sr = frame_sr();
        const uint32_t pc = frame_pc();
        regs.a[7] += fmt == 7 ? 60 : fmt == 2 ? 12 : 8;
        regs.sr = sr;
        MakeFromSR();
        regs.pc = regs.fault_pc = pc;
    }
};

// Translation on, through 4 KB identity pages for 0-0xFFFFF; every other address is invalid.
class PagedTest : public BitsTest {
  protected:
    static constexpr uint32_t ROOT = 0x20000, PTRS = 0x20200, PAGES = 0x20400;
    static constexpr uint32_t PAGE_WP = 0x4, PAGE_SUPER = 0x80, PAGE_GLOBAL = 0x400;

    void SetUp() override {
        BitsTest::SetUp();
        for (uint32_t i = 0; i < 128; i++) {
            poke_l(ROOT + 4 * i, i == 0 ? PTRS | 2 : 0);
            poke_l(PTRS + 4 * i, i < 4 ? (PAGES + 256 * i) | 2 : 0);
        }
        for (uint32_t p = 0; p < 256; p++)
            poke_l(PAGES + 4 * p, (p << 12) | 1);
        regs.srp = regs.urp = ROOT;
        mmu_set_tc(0x8000);
    }
    void TearDown() override { mmu_set_tc(0); }

    uint32_t desc_addr(uint32_t addr) const { return PAGES + 4 * ((addr >> 12) & 0xFF); }
    // Rewrites the page descriptor of addr's page (physical page = the same page unless given) and drops
    // every cached translation.
    void set_page(uint32_t addr, uint32_t attrs, bool valid = true) {
        poke_l(desc_addr(addr), (addr & ~0xFFFu) | attrs | (valid ? 1 : 0));
        flush();
    }
    void flush() {
        mmu_flush_atc_all(true);
        flush_phys_page_caches();
    }
};
