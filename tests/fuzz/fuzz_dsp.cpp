// The DSP interpreter on guest-chosen code. Input: one byte for the rate of host-port events, eight
// 3-byte words for SR, OMR, SP, LA, LC, M0, N0 and R0, then P memory from $0000 in 3-byte words. Up to
// 4,000 steps run (trace kept off), with the 68k side writing and reading the port between them; every
// register must stay within its width and nothing may reach outside the state (the sanitizers watch the
// accesses). The seeds are DSP test programs of the tree.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dsp/dsp_core.h"
#include "dsp/dsp_cpu.h"
#include "dsp/dsp_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static dsp_core_state *s = [] {
        dsp_core_state *core = new dsp_core_state;
        dsp_core_init(core, 0); // the ROM tables once
        return core;
    }();
    dsp_core_reset(s);
    memset(s->ext_ram, 0, sizeof s->ext_ram);
    memset(s->int_ram, 0, sizeof s->int_ram);
    s->pause_hook = [](dsp_core_state *) {};
    s->resume_hook = [](dsp_core_state *) {};
    s->running = 1;
    dsp_core = s;
    pc_on_rep = false;

    size_t at = 0;
    auto word = [&]() -> uint32_t {
        uint32_t w = 0;
        for (int i = 0; i < 3; i++)
            w = (w << 8) | (at < size ? data[at++] : 0);
        return w;
    };
    const uint32_t events = at < size ? data[at++] : 0;
    static const int regs[] = {DSP_REG_SR, DSP_REG_OMR, DSP_REG_SP, DSP_REG_LA,
                               DSP_REG_LC, DSP_REG_M0,  DSP_REG_N0, DSP_REG_R0};
    for (int n : regs)
        s->reg[n] = word() & registers_mask[n];
    if (s->reg[DSP_REG_M0] == 0) s->reg[DSP_REG_M0] = 0xFFFF;
    for (uint32_t a = 0; at < size && a < 0x10000; a++)
        write_memory_raw(DSP_SPACE_P, a, word());

    for (int i = 0; i < 4000; i++) {
        if (events && i % (events + 1) == 0) {
            if (events & 0x80) dsp_core_write_host(s, 1, (uint8_t)(0x80 | i));
            dsp_core_write_host(s, 7, (uint8_t)i);
            dsp_core_read_host(s, 7);
        }
        // Trace would take an interrupt, and print its line, at every step.
        s->reg[DSP_REG_SR] &= ~(1u << DSP_SR_T);
        dsp56k_execute_instruction();
        for (int n = 4; n < 40; n++)
            if (n != DSP_REG_A && n != DSP_REG_B && (s->reg[n] & ~registers_mask[n])) abort();
        if (s->reg[DSP_REG_SR] > 0xFFFF || s->reg[DSP_REG_LA] > 0xFFFF || s->reg[DSP_REG_OMR] > 0xFF) abort();
        if (!s->rep_active && s->reg[DSP_REG_LC] > 0xFFFF) abort();
    }
    dsp_core = nullptr;
    return 0;
}
