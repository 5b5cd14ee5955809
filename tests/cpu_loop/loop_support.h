// Shared pieces of the CPU-loop tests: a fixture that leaves the loop's globals clean, stand-in opcodes
// for driving the loop without depending on instruction families, and frame readers.
#pragma once

#include <cstdint>
#include <list>

#include "core/debugger.h"
#include "support/cpu_fixture.h"

// Line-A opcodes, which no handler serves, given test behaviour for the lifetime of the object.
enum : uint16_t {
    OP_QUIT = 0xA0F0, // Quit680x0, then next instruction
    OP_NOP = 0xA0F1,  // next instruction
    OP_PRIV = 0xA0F3, // throws a privilege violation the way the native-feature call does
};

class ScopedHandler {
  public:
    ScopedHandler(uint32_t opcode, cpuop_func *f) : op(opcode), old(cpufunctbl[opcode]), old_inner(cpuinnertbl[opcode]) {
        m68k_set_handler(opcode, f);
    }
    ScopedHandler(const ScopedHandler &) = delete;
    ScopedHandler &operator=(const ScopedHandler &) = delete;
    ~ScopedHandler() {
        cpufunctbl[op] = old;
        cpuinnertbl[op] = old_inner;
    }

  private:
    uint32_t op;
    cpuop_func *old, *old_inner;
};

class LoopTest : public CpuTest {
  protected:
    // After the fixture's set-up, which builds the dispatch table on first use.
    void SetUp() override {
        CpuTest::SetUp();
        quit_program = 0;
        debugging = 0;
        handlers.emplace_back(OP_QUIT, fake_quit);
        handlers.emplace_back(OP_NOP, fake_nop);
        handlers.emplace_back(OP_PRIV, fake_priv);
    }
    void TearDown() override {
        handlers.clear();
        quit_program = 0;
        debugging = 0;
        __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED);
    }

    // Puts the CPU in the state that `sr` describes, with each stack pointer at a known place.
    void enter(uint16_t sr, uint32_t usp, uint32_t isp, uint32_t msp) {
        regs.sr = 0x2700;
        MakeFromSR();
        regs.a[7] = isp;
        regs.usp = usp;
        regs.msp = msp;
        regs.isp = isp;
        regs.sr = sr;
        MakeFromSR();
    }

    struct Frame {
        uint16_t sr;
        uint32_t pc;
        uint16_t format_vector;
        uint32_t address; // format 2 only
    };
    Frame frame_at(uint32_t a) const { return {peek_w(a), peek_l(a + 2), peek_w(a + 6), peek_l(a + 8)}; }
    // Where the vector table of the fixture sends vector n.
    static uint32_t stub(int vector) { return VECTOR_STUBS + 4 * vector; }

    static void fake_quit(uint32_t) {
        Quit680x0();
        regs.pc += 2;
    }
    static void fake_nop(uint32_t) { regs.pc += 2; }
    static void fake_priv(uint32_t) { throw m68k_exception(8); }

    std::list<ScopedHandler> handlers;
};
