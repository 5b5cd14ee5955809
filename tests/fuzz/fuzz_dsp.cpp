// The DSP interpreter on guest-chosen code: the input's first 64 words (3 bytes each) set the registers,
// the next byte the number of host-port events, the rest fills P memory from $0000. Up to 4,000 steps run,
// with the 68k side writing and reading the port between them; every register must stay within its width
// and nothing may reach outside the state (the sanitizers watch the accesses).
#include <cstdlib>
#include <memory>

#include "dsp/dsp_core.h"
#include "dsp/dsp_cpu.h"
#include "dsp/dsp_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::unique_ptr<dsp_core_state> core = std::make_unique<dsp_core_state>();
    dsp_core_state *s = core.get();
    dsp_core_init(s, 0);
    dsp_core_reset(s);
    s->pause_hook = [](dsp_core_state *) {};
    s->resume_hook = [](dsp_core_state *) {};
    s->running = 1;
    dsp_core = s;
    pc_on_rep = false;

    size_t at = 0;
    auto word = [&]() -> uint32_t {
        uint32_t w = 0;
        for (int i = 0; i < 3; i++) w = (w << 8) | (at < size ? data[at++] : 0);
        return w;
    };
    for (int n = 4; n < 64; n++) {
        const uint32_t w = word();
        if (n == DSP_REG_A || n == DSP_REG_B || n == DSP_REG_LCSAVE) continue;
        s->reg[n] = w & registers_mask[n];
    }
    const uint32_t events = at < size ? data[at++] : 0;
    for (uint32_t a = 0; at < size && a < 0x10000; a++) write_memory_raw(DSP_SPACE_P, a, word());

    for (int i = 0; i < 4000; i++) {
        if (events && i % (events + 1) == 0) {
            dsp_core_write_host(s, 1, (uint8_t)(0x80 | i));
            dsp_core_write_host(s, 7, (uint8_t)i);
            dsp_core_read_host(s, 7);
        }
        dsp56k_execute_instruction();
        for (int n = 4; n < 40; n++)
            if (n != DSP_REG_A && n != DSP_REG_B && (s->reg[n] & ~registers_mask[n])) abort();
        if (s->reg[DSP_REG_SR] > 0xFFFF || s->reg[DSP_REG_LA] > 0xFFFF || s->reg[DSP_REG_OMR] > 0xFF) abort();
        if (!s->rep_active && s->reg[DSP_REG_LC] > 0xFFFF) abort();
    }
    dsp_core = nullptr;
    return 0;
}
