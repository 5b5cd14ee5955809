// The EMUL_OP console trap with its VT52 filter: every input byte goes through opcode 0x712A as D1, and
// what reaches standard output must be what a model of the filter prints. The filter keeps its state
// from one call to the next, and so does the model, also across inputs.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/emul_op.h"

namespace {
// ESC Y row column is dropped; ESC p / ESC q switch inverse video, which prints spaces as underscores;
// after ESC any other character is swallowed.
struct Model {
    bool escape = false, inverse = false;
    int pending = 0;
    void feed(uint8_t c, std::string &out) {
        if (escape) {
            escape = false;
            if (c == 'Y')
                pending = 2;
            else if (c == 'p')
                inverse = true;
            else if (c == 'q')
                inverse = false;
            return;
        }
        if (pending) {
            pending--;
            return;
        }
        if (c == 27) {
            escape = true;
            return;
        }
        out += (char)(c == ' ' && inverse ? '_' : c);
    }
} model;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *capture = open_memstream(&buf, &len);
    if (!capture) abort();
    FILE *saved = stdout;
    stdout = capture;
    M68kRegisters r{};
    std::string expected;
    for (size_t i = 0; i < size; i++) {
        // The upper bytes of D1 are not the character's.
        r.d[1] = (uint32_t)data[i] | (uint32_t)(i * 0x9E3779B1u) << 8;
        EmulOp(0x712A, &r);
        model.feed(data[i], expected);
    }
    fflush(capture);
    stdout = saved;
    const bool same = len == expected.size() && memcmp(buf, expected.data(), len) == 0;
    fclose(capture);
    free(buf);
    if (!same) abort();
    return 0;
}
