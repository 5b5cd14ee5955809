// The machine brought up in this process (InitAll, as the input tests do) for the GUI's tests: the
// configuration folder of the test's own, a drawn refresh at every call, and the GUI opened on a dialog.
#pragma once

#include <SDL.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "gui-sdl/dialog.h"
#include "support/picture.h"

struct Point {
    int x, y;
};

// A 30 x 8 dialog: an edit field (object 1, on machine_field) and the buttons 2, 3 and 4, which close the
// GUI with the results 1, 2 and 3; 4 is the default.
extern char machine_field[11];
extern SGOBJ machinedlg[];
class ResultDialog : public Dialog {
  public:
    using Dialog::Dialog;
    int processDialog() override;
};

class MachineGuiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // InitAll with the settings the test has made, every refresh drawn.
    void start();
    // As the Setup hotkey opens the GUI, on a ResultDialog.
    static void open();
    // As the Setup hotkey opens the GUI, with the dialog as its root in place of the main dialog.
    static void open_root(Dialog *dialog);
    static void refresh();
    // What the keyboard processor queued since the last call.
    static std::vector<uint8_t> drain();
    static Picture crop(const Picture &p, int x, int y, int w, int h);
    // The window holds the GUI surface at gui_x, gui_y in the surface's own colours.
    static void expect_gui_shown(const Picture &window, const std::string &name);
    // The centre of object i of a dialog in window coordinates.
    static Point centre(int i, const SGOBJ *dlg = machinedlg);
    // SDL events as the host reports them; a key with its Linux key code.
    static void push_key(bool down, int sym, int linux_code, int mod = 0);
    static void push_tap(int sym, int linux_code, int mod = 0);
    static void push_click(Point p);
};

// Real X events from xdotool: only under xvfb-run with VELKOR_XVFB=gui.
class GuiXvfb : public MachineGuiTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    static unsigned long window();
    static void xdotool(const std::string &args);
    static void xclick(Point p);
    // Polls the input pump until done() holds, for three seconds at most.
    static bool poll_until(const std::function<bool()> &done);
};
