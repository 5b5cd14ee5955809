// The DEBUGPRINTF formatter on guest text. Input: byte 0 the number of argument longs (low 4 bits), those
// longs (big-endian), then the format. Arguments that point outside guest memory raise the guest's
// access error, which ends the call as it does in the machine; the output goes to /dev/null.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "fuzz_util.h"
#include "natfeat/debugprintf.h"
#include "natfeat/nf_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *sink = nullptr;
    static DebugPrintf feature;
    constexpr uint32_t ARGS = 0x10000, FORMAT = 0x20000, STRINGS = 0x30000;
    if (!sink) {
        fuzz::guest_memory(0);
        init_m68k();
        m68k_reset();
        regs.s = 1;
        NFCreate();
        sink = fopen("/dev/null", "w");
        // A guest string for every 's' whose argument points into this area.
        std::memset(MEMBaseDiff + STRINGS, 'g', 0x1000);
        MEMBaseDiff[STRINGS + 0x1000] = 0;
    }
    if (size < 1) return 0;
    const size_t nargs = std::min<size_t>(data[0] & 15, (size - 1) / 4);
    const uint8_t *p = data + 1;
    // The call's id is NF_VERSION's, so that the registry sets up the parameter list; then the
    // formatter reads its arguments from it.
    static const uint8_t head[8] = {
        0x00, 0x20, 0x00, 0x00, FORMAT >> 24, FORMAT >> 16 & 0xFF, FORMAT >> 8 & 0xFF, 0};
    std::memcpy(MEMBaseDiff + ARGS, head, sizeof(head));
    std::memcpy(MEMBaseDiff + ARGS + 8, p, nargs * 4);
    const size_t flen = std::min<size_t>(size - 1 - nargs * 4, 4000);
    std::memcpy(MEMBaseDiff + FORMAT, p + nargs * 4, flen);
    MEMBaseDiff[FORMAT + flen] = 0;
    try {
        nf_call(ARGS, true);
        char text[2048];
        std::memcpy(text, MEMBaseDiff + FORMAT, sizeof(text) - 1);
        text[sizeof(text) - 1] = 0;
        const int count = feature.debugprintf(sink, text, 1);
        // Each conversion writes at most its width or a 255-character string, never more than 1,024.
        if (count < 0 || (size_t)count > strlen(text) * 1024) abort();
    } catch (m68k_exception &) {
    }
    return 0;
}
