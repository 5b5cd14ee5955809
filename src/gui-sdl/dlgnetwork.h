// The network settings of the first two Ethernet interfaces: kind, tunnel, addresses and MAC.
#pragma once

#include "gui-sdl/dialog.h"

class DlgNetwork : public Dialog {
  public:
    explicit DlgNetwork(SGOBJ *objects);
    int processDialog() override;
};

DlgNetwork *DlgNetworkOpen();
