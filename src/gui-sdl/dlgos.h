// The operating-system patches: the console redirection and the _MCH cookie's value.
#pragma once

#include "gui-sdl/dialog.h"

class DlgOs : public Dialog {
  public:
    explicit DlgOs(SGOBJ *objects);
    int processDialog() override;
};

DlgOs *DlgOsOpen();
