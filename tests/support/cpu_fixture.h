// A guest CPU for unit tests: the guest block (16 MB of FastRAM), the real decode table and handlers,
// code loaded from guest programs, and steps through the loop's own fetch/dispatch/fault path.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "support/guest_image.h"

// Reserves the guest block and builds the CPU tables once per process.
void guest_memory_setup(uint32_t fastram_mb = 16);

class CpuTest : public ::testing::Test {
  protected:
    // Clears ST-RAM's first 64 KB and the registers, resets MMU and CPU state: supervisor mode, interrupt
    // stack at 0x8000, translation off, every exception vector pointing at `vector_stub` (a STOP loop
    // area at 0x7F00 + 4 * vector holding the opcode 0x4AFC); PC 0x1000.
    void SetUp() override;

    // Guest memory by physical address (translation is identity while TC is off).
    void load(uint32_t addr, const std::vector<uint8_t> &bytes);
    void load_words(uint32_t addr, const std::vector<uint16_t> &words);
    uint8_t peek_b(uint32_t addr) const;
    uint16_t peek_w(uint32_t addr) const;
    uint32_t peek_l(uint32_t addr) const;
    void poke_b(uint32_t addr, uint8_t v);
    void poke_w(uint32_t addr, uint16_t v);
    void poke_l(uint32_t addr, uint32_t v);

    // Loads a whole guest image at its link address.
    GuestImage load_image(const std::string &name);

    // One instruction as the inner loop runs it: fault_pc = pc, fetch, dispatch, fault_pc = pc; a thrown
    // m68k_exception becomes Exception(vector, 0) as in the outer loop. The special pass is not run.
    void step(int count = 1);
    // Steps until PC equals `pc`; fails the test after `limit` instructions.
    void run_until(uint32_t pc, int limit = 1000000);
    // Vector number whose stub the CPU is at (PC in the stub area), or -1.
    int at_vector() const;

    static constexpr uint32_t VECTOR_STUBS = 0x7000;
    static constexpr uint32_t STACK_TOP = 0x8000;
    static constexpr uint32_t CODE = 0x1000;
};
