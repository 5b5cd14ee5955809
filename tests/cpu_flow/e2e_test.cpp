// The end-to-end guest program, booted from its ROM image like an operating system: in the CPU fixture
// (the first 8 bytes go to address 0 as reset vectors, then the CPU runs until EMULOP_RETURN ends it),
// and headless through the program.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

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

// The same image booted headless by the program itself, as its EmuTOS image: it prints its verdict through
// the console EMUL_OP and the program ends normally at EMULOP_RETURN.
TEST(FlowE2EProgram, BootsHeadlessAndPasses) {
    char dir[] = "/tmp/velkor_flow_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string config = std::string(dir) + "/config";
    {
        std::ofstream f(config);
        // No host serial line; the run keeps its configuration folder (and NVRAM) in its own folder.
        f << "[GLOBAL]\nEmuTOS = " << guest_path("flow_e2e.bin") << "\nFastRAM = 0\n[SERIAL]\nSerport =\n";
    }
    const std::string cmd = "cd '" + std::string(dir) + "' && HOME='" + std::string(dir) +
                            "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 '" + std::string(VELKOR_PROGRAM) +
                            "' -c '" + config + "' -e 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_NE(out.find("flow_e2e: all checks passed"), std::string::npos) << out;
    std::filesystem::remove_all(dir);
}

} // namespace
