// The USB notice: this build has no USB support.
#pragma once

#include "gui-sdl/dialog.h"

class DlgUsb : public Dialog {
  public:
    explicit DlgUsb(SGOBJ *objects) : Dialog(objects) {}
    int processDialog() override;
};

DlgUsb *DlgUsbOpen();
