// The 68040 MMU proper: transparent translation, the table walk that fills a second-level cache line,
// translation-control changes, flushes, PFLUSH and PTEST.
#pragma once

#include <cstdint>

#include "cpu/memory.h"

// Fills `line` for logical address a; returns the page descriptor used (0 when transparent, untranslated
// or invalid at the root or pointer level).
uint32_t mmu_fill_atc_l2(uint32_t a, int super, int data, bool write, mmu_atc_line *line);
void mmu_set_tc(uint16_t tc);
void mmu_reset();
void mmu_flush_atc(uint32_t a, bool super, bool global);
void mmu_flush_atc_all(bool global);
void mmu_op(uint32_t opcode, uint16_t extra);
void mmu_dump_tables();
