// The keyboard and mouse settings: what the host mouse wheel and the host AltGr key send to the guest.
#pragma once

#include "gui-sdl/dialog.h"

class DlgKeyboard : public Dialog {
  public:
    explicit DlgKeyboard(SGOBJ *objects);
    int processDialog() override;
};

DlgKeyboard *DlgKeyboardOpen();
