/*
 * Turns a guest's printf-style call into one line of output on the host's stderr. Dispatch copies
 * the format out of guest memory, then the formatter walks it once, fetching a call parameter
 * whenever a conversion needs one. Text collects in a string that is written in one go at the end,
 * so its length is also the result handed back to the guest.
 */
#include "natfeat/debugprintf.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "natfeat/guest_memory.h"

int32_t DebugPrintf::dispatch(uint32_t) {
    char format[2048];
    Atari2HostSafeStrncpy(format, nf_getparameter(0), sizeof(format));
    const int count = debugprintf(stderr, format, 1);
    fflush(stderr);
    return count;
}

// The digits of `value` in `base`, right-aligned in `width` with `pad`.
static void put_number(std::string &out, uint32_t value, unsigned base, int width, char pad) {
    // 32 digits hold the longest case, a 32-bit value in base 2. They are produced lowest first
    // and appended in reverse.
    char digits[32];
    int n = 0;
    // The body runs before the test so that 0 still yields one digit.
    do {
        digits[n++] = "0123456789ABCDEF"[value % base];
        value /= base;
    } while (value);
    if (width > n) out.append((size_t)(width - n), pad);
    while (n)
        out += digits[--n];
}

int DebugPrintf::debugprintf(FILE *file, const char *format, int first) {
    std::string out;
    int arg = first;
    for (const char *p = format; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        p++;
        char pad = ' ';
        if (*p == '0') {
            pad = '0';
            p++;
        }
        // The width is the guest's choice: bounded, and parsed without overflow.
        int width = 0;
        // The cap applies after each digit, so the product never exceeds 1024 * 10 + 9.
        for (; *p >= '0' && *p <= '9'; p++)
            width = std::min(width * 10 + (*p - '0'), MAX_WIDTH);
        if (*p == 'l' || *p == 'L') p++;
        const char conv = *p;
        // A format that ends inside a conversion stops here, before p could step past the
        // terminator.
        if (!conv) break;
        p++;
        switch (conv) {
        case '%':
            out += '%';
            if (width > 1) out.append((size_t)(width - 1), ' ');
            break;
        case 'c':
            out += (char)(nf_getparameter(arg++) & 0xFF);
            if (width > 1) out.append((size_t)(width - 1), ' ');
            break;
        case 's': {
            char text[256];
            Atari2HostSafeStrncpy(text, nf_getparameter(arg++), sizeof(text));
            const size_t len = strlen(text);
            out.append(text, len);
            if ((size_t)width > len) out.append(width - len, ' ');
            break;
        }
        case 'd':
        case 'i': {
            // The guest's int and long are both 32 bits: the long forms keep the sign as well.
            const int32_t value = (int32_t)nf_getparameter(arg++);
            uint32_t magnitude = (uint32_t)value;
            if (value < 0) {
                out += '-';
                // Unsigned negation also covers the lowest value: -2147483648 gives 2147483648.
                // The sign uses one column, so %05d with -42 prints -0042.
                magnitude = 0u - magnitude;
                width--;
            }
            put_number(out, magnitude, 10, width, pad);
            break;
        }
        case 'u':
            put_number(out, nf_getparameter(arg++), 10, width, pad);
            break;
        case 'o':
            put_number(out, nf_getparameter(arg++), 8, width, pad);
            break;
        case 'x':
            put_number(out, nf_getparameter(arg++), 16, width, pad);
            break;
        case 'b':
            put_number(out, nf_getparameter(arg++), 2, width, pad);
            break;
        default:
            break; // not a conversion: nothing written, nothing consumed
        }
    }
    // Written by size, because %c with 0 puts a zero byte in the text.
    fwrite(out.data(), 1, out.size(), file);
    return (int)out.size();
}
