/*
 * Carries one table row through the emulated CPU and judges the outcome. run_case copies the
 * snippet, writes the row's memory, turns translation on if asked, loads SR and then the
 * registers, executes, and compares registers, memory and any exception frame. It works on the
 * global regs, guest memory and special flags, which outlive a test, so TearDown clears the stop,
 * trace and break state. Memory goes in before translation is enabled, so a row can fill even the
 * page that is then unmapped.
 */
#include "flow_fixture.h"

#include <cstring>

#include "cpu/mmu.h"

void FlowTest::SetUp() {
    CpuTest::SetUp();
    // Data areas and page tables live above the fixture's first 64 KB.
    std::memset(MEMBaseDiff + 0x10000, 0, 0x30000);
    quit_program = 0;
}

void FlowTest::TearDown() {
    quit_program = 0;
    SPCFLAGS_CLEAR(SPC_BREAK | SPC_STOP | SPC_TRACE | SPC_DO_TRACE);
    regs.stopped = 0;
}

const GuestImage &FlowTest::snippets() {
    static const GuestImage img = load_guest_image("flow_snippets");
    return img;
}

uint32_t FlowTest::place(const std::string &name, uint32_t at) {
    const std::vector<uint8_t> code = snippets().range(name, name + "_end");
    // EXPECT instead of ASSERT, because ASSERT needs a function returning void; after an empty
    // range the returned end is `at` itself.
    EXPECT_FALSE(code.empty()) << "snippet " << name;
    load(at, code);
    return at + (uint32_t)code.size();
}

void FlowTest::enable_mmu() {
    poke_l(PT_ROOT, PT_POINTER | 3);
    poke_l(PT_POINTER, PT_PAGES | 3);
    // 64 pages of 4 KB map 0 to 0x3FFFF onto themselves. PAGE_MISSING 0x31000 is entry 0x31, at
    // PT_PAGES + 0xC4; its zero descriptor is invalid, so an access there faults, while bit 2 on
    // PAGE_WP refuses writes only.
    for (uint32_t i = 0; i < 64; i++) {
        const uint32_t page = i << 12;
        uint32_t desc = page | 1;
        if (page == PAGE_MISSING) desc = 0;
        if (page == PAGE_WP) desc |= 4;
        poke_l(PT_PAGES + 4 * i, desc);
    }
    regs.srp = regs.urp = PT_ROOT;
    mmu_set_tc(0x8000);
}

void FlowTest::map_missing_page() {
    poke_l(PT_PAGES + 4 * (PAGE_MISSING >> 12), PAGE_MISSING | 1);
    // Without the flush, a translation cached before the change could still answer for this page.
    mmu_flush_atc_all(true);
}

std::string reg_name(int reg) {
    static const char *const names[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "A1", "A2",
                                        "A3", "A4", "A5", "A6", "A7", "USP", "ISP", "MSP", "VBR", "PC", "SR"};
    return names[reg];
}

void FlowTest::set_reg(int reg, uint32_t v) {
    if (reg <= D7) regs.d[reg] = v;
    else if (reg <= A7) regs.a[reg - A0] = v;
    else if (reg == USP) regs.usp = v;
    else if (reg == ISP) regs.isp = v;
    else if (reg == MSP) regs.msp = v;
    else if (reg == VBR) regs.vbr = v;
    else if (reg == PC) regs.pc = v;
    else {
        // MakeFromSR has to follow, since it unpacks the word into the separate mode and flag
        // fields.
        regs.sr = (uint16_t)v;
        MakeFromSR();
    }
}

uint32_t FlowTest::get_reg(int reg) {
    if (reg <= D7) return regs.d[reg];
    if (reg <= A7) return regs.a[reg - A0];
    if (reg == USP) return regs.usp;
    if (reg == ISP) return regs.isp;
    if (reg == MSP) return regs.msp;
    if (reg == VBR) return regs.vbr;
    if (reg == PC) return regs.pc;
    // Gathers the separate flag fields back into regs.sr, which may be stale until then.
    MakeSR();
    return regs.sr;
}

void FlowTest::poke(const MemVal &m) {
    if (m.size == 1) poke_b(m.addr, (uint8_t)m.v);
    else if (m.size == 2) poke_w(m.addr, (uint16_t)m.v);
    else poke_l(m.addr, m.v);
}

uint32_t FlowTest::peek(uint32_t addr, int size) {
    return size == 1 ? peek_b(addr) : size == 2 ? peek_w(addr) : peek_l(addr);
}

// Running out of `limit` is not reported, so the caller has to check the PC afterwards.
void FlowTest::run_to(uint32_t end, int limit) {
    for (int i = 0; i < limit && regs.pc != end && at_vector() < 0; i++) step();
}

void FlowTest::run_case(const FlowCase &c) {
    const uint32_t end = place(c.snip, c.at);
    for (const MemVal &m : c.mem) poke(m);
    if (c.mmu) enable_mmu();
    set_reg(SR, c.sr);
    for (const RegVal &r : c.in) set_reg(r.reg, r.v);
    regs.pc = c.at;
    if (c.steps) step(c.steps);
    else run_to(end);

    EXPECT_EQ(at_vector(), c.vector) << std::hex << "PC 0x" << regs.pc;
    if (c.vector < 0 && !c.steps) {
        EXPECT_EQ(regs.pc, end) << std::hex;
    }
    for (const RegVal &r : c.out) EXPECT_EQ(get_reg(r.reg), r.v) << reg_name(r.reg) << std::hex;
    for (const MemVal &m : c.mem_out)
        EXPECT_EQ(peek(m.addr, m.size), m.v) << std::hex << "memory at 0x" << m.addr;
    if (c.vector >= 0) {
        // The frame lies at the supervisor A7: SR, PC, format and vector offset, then per format.
        const uint32_t f = regs.a[7];
        const bool format2 = c.vector == 5 || c.vector == 6 || c.vector == 7 || c.vector == 9;
        const int format = c.vector == 2 ? 7 : format2 ? 2 : 0;
        // The format sits in the top four bits with vector * 4 below: 0x7008 for vector 2, 0x2014
        // for vector 5.
        EXPECT_EQ(peek_w(f + 6), (uint16_t)((format << 12) | (c.vector * 4))) << "format word";
        EXPECT_EQ(peek_l(f + 2), c.frame_pc) << std::hex << "stacked PC";
        if (format == 2) {
            EXPECT_EQ(peek_l(f + 8), c.frame_addr) << std::hex << "frame address";
        }
        if (format == 7) {
            if (c.frame_addr) {
                EXPECT_EQ(peek_l(f + 8), c.frame_addr) << std::hex << "fault address";
            }
            // A negative wb3d still checks something: the status word must then be zero, so no
            // write is pending.
            if (c.wb3d >= 0) {
                EXPECT_NE(peek_w(f + 14), 0) << "write-back status";
                EXPECT_EQ(peek_l(f + 28), (uint32_t)c.wb3d) << std::hex << "write-back data";
            } else {
                EXPECT_EQ(peek_w(f + 14), 0) << "no write-back expected";
            }
        }
    }
}
