/*
 * Puts an emulated 68k CPU into a known state before each test and drives it one instruction at a
 * time. The guest block and CPU tables are built once per process, while SetUp rewrites low
 * memory, registers and page caches every time. Tests then write code straight into the block,
 * step the CPU and read the outcome from memory or the PC.
 */
#include "support/cpu_fixture.h"

#include <cstring>
#include <stdexcept>

#include "core/cmdline.h"
#include "cpu/mmu.h"
#include "support/device_fixture.h"

// Only the first call has an effect, so a later one with another fastram_mb changes nothing.
void guest_memory_setup(uint32_t fastram_mb) {
    static bool done = false;
    if (done) return;
    done = true;
    // Devices built by a test keep their files (the NVRAM) away from the user's configuration folder.
    if (!gVelkorFilesDirectory[0]) use_private_conf_folder("process");
    if (!reserve_guest_memory((int64_t)fastram_mb << 20)) throw std::runtime_error("cannot reserve the guest block");
    InitMEM();
    init_m68k();
}

void CpuTest::SetUp() {
    guest_memory_setup();
    std::memset(MEMBaseDiff, 0, 0x10000);
    // Vector table at 0: each vector n points at VECTOR_STUBS + 4n, which holds ILLEGAL; tests look at
    // where the CPU ended up instead of running the stub.
    for (uint32_t v = 0; v < 256; v++) {
        poke_l(v * 4, VECTOR_STUBS + 4 * v);
        poke_w(VECTOR_STUBS + 4 * v, 0x4AFC);
    }
    // Overwrites vectors 0 and 1, which a 68k reads at reset as its initial stack pointer and PC,
    // so this must follow the loop and precede m68k_reset.
    poke_l(0, STACK_TOP);
    poke_l(4, CODE);
    std::memset(&regs, 0, sizeof regs);
    std::memset(&regflags, 0, sizeof regflags);
    std::memset(&fixup, 0, sizeof fixup);
    flush_phys_page_caches();
    regs.tc = 0;
    m68k_reset();
}

void CpuTest::load(uint32_t addr, const std::vector<uint8_t> &bytes) {
    std::memcpy(MEMBaseDiff + addr, bytes.data(), bytes.size());
}
void CpuTest::load_words(uint32_t addr, const std::vector<uint16_t> &words) {
    for (size_t i = 0; i < words.size(); i++) poke_w(addr + 2 * i, words[i]);
}
uint8_t CpuTest::peek_b(uint32_t a) const { return MEMBaseDiff[a]; }
uint16_t CpuTest::peek_w(uint32_t a) const { return do_get_mem_word(MEMBaseDiff + a); }
uint32_t CpuTest::peek_l(uint32_t a) const { return do_get_mem_long(MEMBaseDiff + a); }
void CpuTest::poke_b(uint32_t a, uint8_t v) { MEMBaseDiff[a] = v; }
void CpuTest::poke_w(uint32_t a, uint16_t v) { do_put_mem_word(MEMBaseDiff + a, v); }
void CpuTest::poke_l(uint32_t a, uint32_t v) { do_put_mem_long(MEMBaseDiff + a, v); }

GuestImage CpuTest::load_image(const std::string &name) {
    GuestImage img = load_guest_image(name);
    load(img.base, img.bytes);
    return img;
}

void CpuTest::step(int count) {
    for (int i = 0; i < count; i++) {
        try {
            regs.fault_pc = regs.pc;
            m68k_dispatch();
            regs.fault_pc = regs.pc;
        } catch (m68k_exception &e) {
            // The exception uses up one of the count steps; the next pass goes on from the PC it
            // left.
            m68k_exception_from_loop(e.prb);
        }
    }
}

void CpuTest::run_until(uint32_t pc, int limit) {
    for (int i = 0; i < limit; i++) {
        if (regs.pc == pc) return;
        step();
    }
    ADD_FAILURE() << "PC never reached 0x" << std::hex << pc << " (now 0x" << regs.pc << ")";
}

// Each stub takes 4 bytes, so PC 0x7010 gives 0x10 / 4 = vector 4; the area ends before 0x7400.
int CpuTest::at_vector() const {
    if (regs.pc < VECTOR_STUBS || regs.pc >= VECTOR_STUBS + 0x400) return -1;
    return (int)((regs.pc - VECTOR_STUBS) / 4);
}
