/*
 * Builds a key's text piece by piece through append, which shares one running length with
 * displayKeysym so that neither the prefixes nor the key name can run past the buffer.
 */
#include "gui-sdl/displaykeysym.h"

#include <cstring>

namespace {
struct ModText {
    unsigned bit;
    const char *prefix;
};
constexpr ModText MOD_TEXTS[] = {
    {KMOD_LSHIFT, "LS+"}, {KMOD_RSHIFT, "RS+"}, {KMOD_LCTRL, "LC+"}, {KMOD_RCTRL, "RC+"}, {KMOD_LALT, "LA+"},
    {KMOD_RALT, "RA+"},   {KMOD_LMETA, "LM+"},  {KMOD_RMETA, "RM+"}, {KMOD_MODE, "MO+"},
};

// Appends text at *len, keeping the buffer terminated and within size.
void append(char *buffer, size_t size, size_t *len, const char *text) {
    while (*text && *len + 1 < size)
        buffer[(*len)++] = *text++;
    buffer[*len] = '\0';
}
} // namespace

char *displayKeysym(const SDL_keysym &keysym, char *buffer, size_t size) {
    if (!buffer || size == 0) return buffer;
    size_t len = 0;
    buffer[0] = '\0';
    for (const ModText &m : MOD_TEXTS)
        if (keysym.mod & m.bit) append(buffer, size, &len, m.prefix);
    if (keysym.sym == 0) {
        // LC+LA+ without a key becomes LC+LA. A prefix cut by a small buffer may not end in a
        // plus, so the character is checked first.
        if (len > 0 && buffer[len - 1] == '+') buffer[--len] = '\0';
    } else {
        append(buffer, size, &len, SDL_GetKeyName(keysym.sym));
    }
    return buffer;
}
