// The main dialog, the root of the setup GUI: buttons that open the setup dialogs, load and save the
// configuration file, and end the GUI with a result that reboots, quits, switches to full screen or takes a
// screenshot.
#pragma once

#include "gui-sdl/dialog.h"
#include "gui-sdl/dlgfileselect.h"

class DlgMain : public Dialog {
  public:
    explicit DlgMain(SGOBJ *objects);
    // Shows the hotkeys as they are now in the application menu.
    ~DlgMain() override;
    int processDialog() override;
    void processResult() override;

  private:
    enum Pending { NOTHING, LOAD, SAVE };
    void openSelector(int what);
    void load();
    void save();

    char path[FILESEL_PATH_SIZE] = ""; // the configuration file for Load and Save
    int pending = NOTHING;
    DlgFileSelect *selector = nullptr;
};

DlgMain *DlgMainOpen();
