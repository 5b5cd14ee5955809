// Machine control: start-up, shut-down, reboot and the guest's RESET, and the signal handlers.
#pragma once

#include <SDL_timer.h>

class BootOs;

extern BootOs *bootOs;          // the active boot loader; null until InitOS succeeds
extern bool isGuiAvailable;     // the setup GUI could be initialised
extern SDL_TimerID my_timer_id; // the 10 ms tick timer; null when none runs

// The main sequence; never returns.
[[noreturn]] int SDL_main(int argc, char **argv);
bool InitAll();
bool InitOS();
void ExitAll();
// The orderly end of the process, with the exit status of what ended it: 0 for a normal quit.
[[noreturn]] void QuitEmulator(int status = 0);
// The user's reboot: host services and boot loader reset, the CPU restarted in place; the bus devices
// keep their state.
void RestartAll();
// The guest's RESET instruction: resets the bus devices, the native features and the input layer; the
// CPU registers are left alone.
void AtariReset();

void setactvdebug(int signal);
void segmentationfault(int signal);
