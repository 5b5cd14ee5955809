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
    void showTexts();

    bx_hotkeys_t keys; // the private copy, in the configuration record's order
    int which = -1;    // the button of the hotkey being defined, -1 none
    DlgKeypress *keypress = nullptr;
};

DlgHotkeys *DlgHotkeysOpen();
