// The clipboard feature on the process-local store. Input: byte 0 the length of the host text, then the
// text (any bytes, taken as UTF-8), then records of a sub-function byte and three argument longs
// (big-endian: address, count, position; the mode for open; a count or position keeps its low 16 bits
// unless its top byte is 0xFF), each one call through the native-feature registry. A guest address outside
// guest memory raises the guest's access error, which ends the call. Every guest byte is one UTF-16 unit, so
// the host text read back has as many units as the clipboard has bytes; a read copies no more than asked, a
// write answers its count or -39.
#include <cstring>

#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "fuzz_util.h"
#include "host/hostclipboard.h"
#include "natfeat/clipbrd.h"
#include "natfeat/nf_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static NF_Base *clip = nullptr;
    constexpr uint32_t ARGS = 0x10000, CLIPBRD_ID = 14u << 20;
    if (!clip) {
        fuzz::guest_memory(1);
        init_m68k();
        m68k_reset();
        regs.s = 1;
        NFCreate();
        clip = NFGetDriver("CLIPBRD");
    }
    if (size < 1 || size < 1u + data[0]) return 0;
    const std::string text((const char *)data + 1, data[0]);
    hostclip_set(text);
    // No more codes than bytes, and the codes go to the host and come back unchanged.
    const std::vector<uint8_t> codes = read_aclip();
    if (codes.size() > text.size()) abort();
    write_aclip(codes.data(), codes.size());
    if (read_aclip() != codes) abort();

    const auto call = [](uint32_t sub, uint32_t address, uint32_t count, uint32_t position) {
        return fuzz::nf_call_with(ARGS, CLIPBRD_ID + sub, {0, address, count, position}); // 0: the clipboard id
    };
    call(2, 0, 0, 0); // closes what the previous input left open

    // Counts and positions stay below 64 KB unless their top byte is 0xFF, so that the common case does
    // not copy megabytes.
    const auto sized = [](uint32_t v) { return v >> 24 == 0xFF ? v : v & 0xFFFF; };
    for (size_t at = 1 + data[0]; at + 13 <= size; at += 13) {
        const uint32_t sub = data[at] % 6;
        const uint32_t count = sized(do_get_mem_long(data + at + 5)), position = sized(do_get_mem_long(data + at + 9));
        try {
            const int32_t r = call(sub, do_get_mem_long(data + at + 1), count, position);
            switch (sub) {
            case 0:
                if (r != 1) abort();
                break;
            case 1:
            case 2:
                if (r != 0) abort();
                break;
            case 3:
                if (r < 0 || (uint32_t)r > count) abort();
                break;
            case 4:
                if (r == -39) break;
                if ((uint32_t)r != count) abort();
                if (hostclip_utf16(hostclip_get()).size() != (uint64_t)position + count) abort();
                break;
            default:
                if (r != -1) abort();
            }
        } catch (m68k_exception &) {
        }
    }
    return 0;
}
