// The host input pump: SDL events to the machine (quit requests and the hotkeys), the mouse grab and the
// window caption that goes with it.
#pragma once

#include <SDL_events.h>
#include <cstdint>

void InputInit();
void InputExit();
void InputReset();
// Grabs (true) or releases (false) keyboard and mouse; returns whether they were grabbed before.
bool grabMouse(bool grab);
// Takes every pending SDL event and acts on it; on the main thread, once per VBL.
void check_event();
void open_GUI();
void close_GUI();

// The modifier set a hotkey is compared with: the event's modifiers, or SDL's current state when the
// event carries none, with the held Super keys counted as the left and right Meta modifiers.
uint32_t input_modifiers(const SDL_KeyboardEvent &key);
