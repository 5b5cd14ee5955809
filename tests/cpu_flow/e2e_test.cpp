// The end-to-end guest program, booted from its ROM image like an operating system: the first 8 bytes go
// to address 0 as reset vectors, then the CPU runs until EMULOP_RETURN ends it.
#include <cstring>

#include "support/cpu_fixture.h"

namespace {

class FlowE2E : public CpuTest {};

TEST_F(FlowE2E, RunsToEmulopReturnWithEveryCheckPassed) {
    const GuestImage img = load_guest_image("flow_e2e");
    ASSERT_EQ(img.base, ROMBase);
    std::memcpy(ROMBaseHost, img.bytes.data(), img.bytes.size());
    std::memset(MEMBaseDiff + 0x10000, 0, 0x10000);
    std::memcpy(MEMBaseDiff, ROMBaseHost, 8);
    quit_program = 0;
    m68k_reset();
    for (int i = 0; i < 100000 && quit_program == 0; i++) step();

    EXPECT_EQ(quit_program, 1) << "the program did not end; PC 0x" << std::hex << regs.pc;
    const uint32_t res = img.sym("RES");
    EXPECT_EQ(peek_l(res + 4), 0u) << "first failing check (see flow_e2e.rom.S); unexpected vector word 0x" << std::hex
                                   << peek_w(res + 0x28);
    EXPECT_EQ(peek_l(res), 0x600DF10Fu) << "end marker";
    EXPECT_EQ(peek_l(res + 8), img.sym("e2e_check_count"));
    EXPECT_EQ(mmu_get_iword(regs.pc), 0x7100u) << "PC stays on EMULOP_RETURN";
    quit_program = 0;
    SPCFLAGS_CLEAR(SPC_BREAK);
}

} // namespace
