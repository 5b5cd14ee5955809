// The alert dialog's wrapping on any text: every line it gives lies inside the wrapped copy, ends there
// and holds at most the wrapping width; the copy is exactly the text's size, so a step past it is caught.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui-sdl/dlgalert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The text ends at its first NUL, as a C string does.
    const size_t len = strnlen((const char *)data, size);
    char *copy = (char *)malloc(len + 1);
    memcpy(copy, data, len);
    copy[len] = '\0';
    std::vector<char *> lines(len + 2);
    const int count = DlgAlert::wrapText(copy, len, lines.data(), (int)lines.size());
    if (count < 1 || count > (int)len + 1) abort();
    for (int i = 0; i < count; i++) {
        char *line = lines[i];
        if (line < copy || line > copy + len) abort();
        const size_t n = strlen(line);
        if (n > (size_t)DlgAlert::WRAP_WIDTH || line + n > copy + len) abort();
        if (i > 0 && line <= lines[i - 1]) abort();
    }
    free(copy);
    return 0;
}
