// Shared set-up of the GUI tests: a host screen on SDL's dummy driver, a configuration folder of the
// test's own (with the test font when asked), the GUI started on them, and events built for
// SDLGui_DoEvent.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <string>

#include "gui-sdl/dialog.h"

// The test font: glyph c has c as its top line (bit 7 the leftmost pixel), its leftmost column inked on
// lines 1 to 14 and an empty last line, so a probe tells which glyph lies where.
void write_test_font(const std::string &folder);

// The lines of an alert dialog's text, joined by blanks.
std::string alert_text(const SGOBJ *dlg);
// The index of the button showing text; -1 none.
int find_button(const SGOBJ *dlg, const char *text);

class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override { start(true); }
    void TearDown() override;
    // Default settings, SDL's video, the host, the test's configuration folder (with the test font or
    // none), then SDLGui_Init.
    void start(bool test_font);

    // The palette index at x, y of the GUI surface.
    static int px(int x, int y);
    // An object's cell rectangle in pixels of the GUI surface.
    static SDL_Rect cell(const SGOBJ *dlg, int i);
    // Mouse and key events as SDL reports them, at GUI surface coordinates (the GUI is at gui_x, gui_y).
    static SDL_Event button(bool down, int x, int y);
    static SDL_Event key(bool down, int sym, int mod = 0);
    // A press and a release at the centre of object i: the results of both events.
    static int click(const SGOBJ *dlg, int i);
    static int press(int x, int y) { return SDLGui_DoEvent(button(true, x, y)); }
    static int release(int x, int y) { return SDLGui_DoEvent(button(false, x, y)); }
    static int type(int sym, int mod = 0);
    // Replaces the text of edit field i by typing.
    static void retype(const SGOBJ *dlg, int i, const std::string &text);
    // Draws a frame of the current dialog with the cursor shown.
    static void frame();

    std::string conf;
};
