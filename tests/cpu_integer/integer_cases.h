// Table-driven cases for the integer handlers: registers and memory before, one instruction, registers,
// condition codes and memory after. Each failing row names itself.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/cpu_fixture.h"

namespace integer {

// Register numbers of the tables: D0-D7 are 0-7, A0-A7 are 8-15.
enum : int { D0, D1, D2, D3, D4, D5, D6, D7, A0, A1, A2, A3, A4, A5, A6, A7 };
// Condition codes as in the CCR: X N Z V C.
enum : uint8_t { C = 1, V = 2, Z = 4, N = 8, X = 16 };

struct Reg {
    int n;
    uint32_t v;
};
struct Mem {
    uint32_t addr;
    std::vector<uint8_t> bytes;
};

struct Case {
    const char *name;
    std::vector<uint16_t> code;
    std::vector<Reg> in;
    uint8_t ccr_in;
    std::vector<Reg> out; // registers not listed keep their value
    uint8_t ccr_out;
    std::vector<Mem> mem_in = {};
    std::vector<Mem> mem_out = {};
    int length = -1; // bytes; -1: the code's length
};

// Data area of the memory cases, clear of code, stubs and stack.
constexpr uint32_t DATA = 0x3000;
// A physical address where nothing answers (between FastRAM and the top of the map): reads fault.
constexpr uint32_t ABSENT = 0x08000000;
// ROM: reads work, writes fault.
constexpr uint32_t ROM = 0xE00000;

class IntegerTest : public CpuTest {
  protected:
    static uint32_t &reg(int n) { return n < 8 ? regs.d[n] : regs.a[n - 8]; }

    static void set_ccr(uint8_t ccr) {
        SET_CZNV(ccr & C ? 1 : 0, ccr & Z ? 1 : 0, ccr & N ? 1 : 0, ccr & V ? 1 : 0);
        SET_XFLG(ccr & X ? 1 : 0);
    }
    static uint8_t ccr() {
        return (uint8_t)(GET_XFLG() << 4 | GET_NFLG() << 3 | GET_ZFLG() << 2 | GET_VFLG() << 1 | GET_CFLG());
    }

    // Places one instruction at CODE and runs it.
    void exec(const std::vector<uint16_t> &code) {
        load_words(CODE, code);
        regs.pc = CODE;
        step();
    }

    void run_case(const Case &c) {
        SCOPED_TRACE(c.name);
        // Recognisable register contents, so that a wrong register written shows.
        uint32_t before[16];
        for (int n = 0; n < 16; n++) {
            before[n] = n == A7 ? STACK_TOP : 0x5A5A0000u + 0x1111u * (uint32_t)n;
            reg(n) = before[n];
        }
        for (const Reg &r : c.in)
            reg(r.n) = before[r.n] = r.v;
        for (const Mem &m : c.mem_in)
            load(m.addr, m.bytes);
        set_ccr(c.ccr_in);
        exec(c.code);
        EXPECT_EQ(at_vector(), -1) << "the instruction raised an exception";
        const uint32_t len = c.length < 0 ? 2 * (uint32_t)c.code.size() : (uint32_t)c.length;
        EXPECT_EQ(regs.pc, CODE + len);
        uint32_t expect[16];
        for (int n = 0; n < 16; n++)
            expect[n] = before[n];
        for (const Reg &r : c.out)
            expect[r.n] = r.v;
        for (int n = 0; n < 16; n++)
            EXPECT_EQ(reg(n), expect[n]) << (n < 8 ? "D" : "A") << (n & 7) << std::hex << " is 0x" << reg(n)
                                         << ", expected 0x" << expect[n];
        EXPECT_EQ(ccr(), c.ccr_out) << std::hex << "CCR 0x" << (int)ccr() << ", expected 0x"
                                    << (int)c.ccr_out;
        for (const Mem &m : c.mem_out)
            for (size_t i = 0; i < m.bytes.size(); i++)
                EXPECT_EQ(peek_b(m.addr + i), m.bytes[i]) << std::hex << "memory at 0x" << m.addr + i;
    }

    void run_cases(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            SetUp();
            run_case(c);
        }
    }

    // The frame the last exception left on the supervisor stack.
    uint32_t frame_pc() const { return peek_l(regs.a[7] + 2); }
    uint16_t frame_format() const { return peek_w(regs.a[7] + 6); }
    uint32_t frame_long(uint32_t offset) const { return peek_l(regs.a[7] + offset); }
};

} // namespace integer
