// The host input pump: SDL events to the machine once per VBL (keys, mouse and joysticks to the keyboard
// processor, the fVDI driver or the joypad ports; quit requests and the seven hotkeys), the mouse grab
// with the window caption that goes with it, the program's cursor and the opened host joysticks.
#pragma once

#include <SDL_events.h>
#include <cstdint>

void InputInit();
void InputExit();
// The guest's RESET: the Caps Lock state is taken from the host again.
void InputReset();
// Grabs (true) or releases (false) keyboard and mouse; returns whether they were grabbed before.
bool grabMouse(bool grab);
// Grab with the guest pointer jumping to the host pointer; release with the host pointer placed where the
// guest pointer is (when the guest's mouse driver reports its position).
void grabTheMouse();
void releaseTheMouse();
// Takes every pending SDL event and acts on it; on the CPU thread, once per VBL.
void check_event();
void open_GUI();
void close_GUI();

// The modifier set a hotkey is compared with: the event's modifiers, or SDL's current state when the
// event carries none, with the held Super keys counted as the left and right Meta modifiers.
uint32_t input_modifiers(const SDL_KeyboardEvent &key);

// Guest scancode -> host key code (the X key code, Linux key code + 8), -1 where none; entries 1 to
// 0x72 take part in the lookup.
extern const int keyboardTable[128];

// The module's state, for the tests.
extern bool grabbedMouse, canGrabMouseAgain, hiddenMouse, ignoreMouseMotionEvent, mouseOut;
extern int atari_mouse_xpos, atari_mouse_ypos;
