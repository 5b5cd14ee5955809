// Table-driven runs of the data-movement and program-flow snippets: a case names a snippet of
// flow_snippets, the registers and memory before it, and what must hold afterwards.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/cpu_fixture.h"

enum RegId : int {
    D0, D1, D2, D3, D4, D5, D6, D7,
    A0, A1, A2, A3, A4, A5, A6, A7,
    USP, ISP, MSP, VBR, PC, SR,
};

// Where the snippets run (the fixture's code address).
constexpr uint32_t CODE_AT = 0x1000;

struct RegVal {
    int reg;
    uint32_t v;
};

struct MemVal {
    uint32_t addr;
    int size; // 1, 2 or 4 bytes
    uint32_t v;
};

struct FlowCase {
    const char *snip;        // label of the snippet; it runs up to <snip>_end
    const char *tag = "";    // tells rows of one snippet apart
    uint16_t sr = 0x2700;    // applied before the registers, so A7 is that of this mode
    std::vector<RegVal> in = {};  // registers before the run
    std::vector<MemVal> mem = {}; // memory before the run
    std::vector<RegVal> out = {}; // registers afterwards (SR compared whole)
    std::vector<MemVal> mem_out = {};
    int vector = -1;         // exception expected (the CPU at its stub), -1 for a run to the end
    uint32_t frame_pc = 0;   // PC stacked in the frame of that exception
    uint32_t frame_addr = 0; // format 2: the frame's address field; format 7: the fault address
    int64_t wb3d = -1;       // format 7: the pending write's data, -1 when not checked
    int steps = 0;           // run exactly this many instructions instead of to the end
    bool mmu = false;        // translate through the test page tables
    uint32_t at = CODE_AT;
};

// Page-table layout of the MMU cases: logical = physical for 0-0x3FFFF, except one page that is not
// mapped and one that is write-protected.
constexpr uint32_t PAGE_MISSING = 0x31000;
constexpr uint32_t PAGE_WP = 0x32000;
constexpr uint32_t PT_ROOT = 0x20000, PT_POINTER = 0x20200, PT_PAGES = 0x20400;

class FlowTest : public CpuTest {
  protected:
    static_assert(CODE_AT == CODE);
    void SetUp() override;
    void TearDown() override;

    // The snippet image, loaded once per process.
    static const GuestImage &snippets();
    // Copies snippet `name` to `at`; returns the address just past it.
    uint32_t place(const std::string &name, uint32_t at = CODE);
    // Builds the page tables, points both root pointers at them and enables translation (4 KB pages).
    void enable_mmu();
    // Makes the missing page resident and flushes the translation caches.
    void map_missing_page();
    void set_reg(int reg, uint32_t v);
    uint32_t get_reg(int reg);
    void poke(const MemVal &m);
    uint32_t peek(uint32_t addr, int size);

    // Runs one case and checks everything it names.
    void run_case(const FlowCase &c);
    // Runs from the PC until `end` or an exception stub, at most `limit` instructions.
    void run_to(uint32_t end, int limit = 10000);
};

std::string reg_name(int reg);

// Rows name themselves in failure messages.
inline void PrintTo(const FlowCase &c, std::ostream *os) { *os << c.snip << (*c.tag ? " " : "") << c.tag; }
