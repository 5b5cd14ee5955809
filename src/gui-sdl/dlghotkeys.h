// The hotkey editor: the seven hotkeys of the program's own actions, each redefined by pressing the new
// combination in the key-press dialog; Apply writes them to the configuration record.
#pragma once

#include "core/parameters.h"
#include "gui-sdl/dialog.h"

class DlgKeypress;

class DlgHotkeys : public Dialog {
  public:
    explicit DlgHotkeys(SGOBJ *objects);
    void idle() override;
    int processDialog() override;
    void processResult() override;

  private:
    // The record of the hotkey that button n shows (1 Setup, 2 Quit, 3 Reboot, 4 Ungrab, 5 Debug,
    // 6 Screenshot, 7 Fullscreen), in the private copy.
    SDL_keysym *record(int n);
    void showTexts();

    bx_hotkeys_t keys; // the private copy, in the configuration record's order
    int which = 0;     // the hotkey being defined, 0 none
    DlgKeypress *keypress = nullptr;
};

DlgHotkeys *DlgHotkeysOpen();
