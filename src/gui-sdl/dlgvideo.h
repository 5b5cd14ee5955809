// The video settings: full screen, the VIDEL's refresh rate, monitor and boot depth, and the output's
// auto-zoom and blit choices with the auto-zoom window size.
#pragma once

#include "gui-sdl/dialog.h"

class DlgVideo : public Dialog {
  public:
    explicit DlgVideo(SGOBJ *objects);
    int processDialog() override;
};

DlgVideo *DlgVideoOpen();
