// The short text of a hotkey ("LC+LA+q"), shown by the hotkey editor, the window captions and the menu.
#pragma once

#include <SDL_keyboard.h>
#include <cstddef>

// The hotkey modifier bits: both Shifts, Ctrls, Alts and Metas and Mode; never Num Lock or Caps Lock.
constexpr unsigned HOTKEY_MOD_MASK = 0x4FC3;

// Writes the modifier prefixes of `keysym` in the order LS RS LC RC LA RA LM RM MO, then SDL's name of the
// key; without a key the trailing "+" is dropped. At most size - 1 characters are written (the rest of a
// longer text is cut). Returns buffer.
char *displayKeysym(const SDL_keysym &keysym, char *buffer, size_t size = 32);
