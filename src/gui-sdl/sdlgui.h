// The setup GUI's entry points for start-up and shut-down.
#pragma once

#include <SDL_events.h>

// Prepares the GUI's surface through the host screen; false when it cannot.
bool SDLGui_Init();
// Releases what SDLGui_Init made; harmless when it made nothing.
void SDLGui_UnInit();
// Opens the main dialog.
void SDLGui_Open();
void SDLGui_Close();
// An event for the open dialog: 0 while the GUI stays open, 1 close, 2 close and reboot, 3 close and quit.
int SDLGui_DoEvent(const SDL_Event &event);
// True when no dialog is open.
bool SDLGui_isClosed();
// The open dialog drawn into the GUI's surface, all dirty; null without one.
class HostSurface;
HostSurface *SDLGui_getSurface();
// Where the host screen placed that surface in the window, for translating mouse positions.
void SDLGui_setGuiPos(int x, int y);
