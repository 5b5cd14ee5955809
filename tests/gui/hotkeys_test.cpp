// The hotkey editor and the key-press dialog in the machine brought up in this process, keys pushed into
// SDL's queue and taken by the input pump; then the recorded hotkeys acting. Also the video dialog's full
// screen reaching the window when the GUI closes, and (GuiXvfb) a real Super+q from xdotool.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <string>

#include "core/parameters.h"
#include "cpu/newcpu.h"
#include "gui-sdl/dlghotkeys.h"
#include "gui-sdl/dlgkeypress.h"
#include "gui-sdl/dlgvideo.h"
#include "hardware/input.h"
#include "host/host.h"
#include "machine_gui.h"

namespace {

// Indices into the editor's object array. Each hotkey takes two objects, its button and then its
// text, so hotkey n has its button at 3 + 2n and its text at 4 + 2n; the last one, n = 6, has 15
// and 16.
enum { SETUP = 3, SETUP_TEXT = 4, APPLY = 18, CANCEL = 19 };

// A test opens the editor, calls define to get the key-press dialog, pushes keys and runs the
// pump, then applies or cancels. The editor pointer is what tells the two dialogs apart, so
// open_editor must come before the other helpers.
class HotkeysTest : public MachineGuiTest {
  protected:
    // The editor opened as the Setup hotkey opens the GUI, and drawn once so that clicks find it.
    void open_editor() {
        open_root(DlgHotkeysOpen());
        editor = gui_dlg->getDialog();
        refresh();
    }
    // Clicks hotkey button n (0 Setup to 6 Fullscreen): the key-press dialog opens.
    void define(int n) {
        // Quit, n = 1, is object 3 + 2 = 5.
        push_click(centre(SETUP + 2 * n, editor));
        check_event();
        ASSERT_NE(gui_dlg->getDialog(), editor) << "the key-press dialog is open";
    }
    std::string text(int n) const { return editor[SETUP_TEXT + 2 * n].text; }
    // The seven records in the buttons' order.
    static SDL_keysym &record(bx_hotkeys_t &k, int n) {
        SDL_keysym *r[] = {&k.setup, &k.quit, &k.reboot, &k.ungrab, &k.debug, &k.screenshot, &k.fullscreen};
        return *r[n];
    }
    // Only the key and its modifiers count as the hotkey; scancode and unicode are left out of the
    // comparison.
    static bool same(const SDL_keysym &a, const SDL_keysym &b) { return a.sym == b.sym && a.mod == b.mod; }
    void apply() {
        push_click(centre(APPLY, editor));
        check_event();
        // The editor is the root dialog here, so Apply closes the whole GUI and not just the
        // editor.
        ASSERT_TRUE(SDLGui_isClosed());
    }

    SGOBJ *editor = nullptr;
};

TEST_F(HotkeysTest, EachButtonRecordsItsOwnHotkey) {
    start();
    for (int n = 0; n < 7; n++) {
        SCOPED_TRACE(n);
        // This copy serves twice: to show that the other six records did not move, and to put the
        // settings back so that each round starts from the same hotkeys.
        bx_hotkeys_t before = bx_options.hotkey_keys;
        open_editor();
        define(n);
        // F1 to F7 are consecutive in SDL's key symbols and in the Linux key codes alike, so n can
        // be added to both.
        push_tap(SDLK_F1 + n, KEY_F1 + n);
        check_event();
        EXPECT_EQ(gui_dlg->getDialog(), editor) << "the key ends the key-press dialog";
        EXPECT_EQ(text(n), "f" + std::to_string(n + 1));
        apply();
        const SDL_keysym &now = record(bx_options.hotkey_keys, n);
        EXPECT_EQ(now.sym, SDLK_F1 + n);
        EXPECT_EQ(now.mod, 0);
        // The pushed event did carry a scancode, 59 + 8 = 67 for F1, so a zero here shows that the
        // record is built from the key and modifiers alone.
        EXPECT_EQ(now.scancode, 0);
        EXPECT_EQ(now.unicode, 0);
        for (int m = 0; m < 7; m++)
            EXPECT_TRUE(m == n || same(record(bx_options.hotkey_keys, m), record(before, m))) << m;
        bx_options.hotkey_keys = before;
    }
}

TEST_F(HotkeysTest, WhatTheKeyPressDialogRecords) {
    start();
    // Each row pushes its keys into an open key-press dialog, then gives the text the editor must
    // show and the record that Apply must store. Lock states are no part of a hotkey: the rows
    // with KMOD_CAPS and KMOD_NUM in their events expect records without them.
    const struct {
        const char *what;
        void (*keys)();
        const char *text;
        int sym, mod;
    } rows[] = {
        {"left Shift, then Return",
         [] {
             // A modifier going down must not end the dialog. Return then ends it with the held
             // modifier as the whole hotkey, which is why the row expects the key 0 with
             // KMOD_LSHIFT.
             push_key(true, SDLK_LSHIFT, KEY_LEFTSHIFT, KMOD_LSHIFT);
             check_event();
             ASSERT_NE(gui_dlg, nullptr);
             EXPECT_EQ(gui_dlg->getDialog()[1].text, std::string("Press a key")) << "still open";
             push_tap(SDLK_RETURN, KEY_ENTER, KMOD_LSHIFT);
             push_key(false, SDLK_LSHIFT, KEY_LEFTSHIFT);
         },
         "LS", 0, KMOD_LSHIFT},
        {"Caps Lock alone, then a with Caps Lock on",
         [] {
             // Caps Lock is neither a key to record nor a reason to close, so the dialog must
             // still wait for the a.
             push_tap(SDLK_CAPSLOCK, KEY_CAPSLOCK, KMOD_CAPS);
             check_event();
             EXPECT_EQ(gui_dlg->getDialog()[1].text, std::string("Press a key")) << "still open";
             push_tap(SDLK_a, KEY_A, KMOD_CAPS);
         },
         "a", SDLK_a, 0},
        {"Super, then q",
         [] {
             // The q event itself carries no modifier, so the LM in the result can only come from
             // the Super press before it.
             push_key(true, SDLK_LSUPER, KEY_LEFTMETA);
             push_tap(SDLK_q, KEY_Q);
             push_key(false, SDLK_LSUPER, KEY_LEFTMETA);
         },
         "LM+q", SDLK_q, KMOD_LMETA},
        {"Ctrl and Alt with x", [] { push_tap(SDLK_x, KEY_X, KMOD_LCTRL | KMOD_RALT | KMOD_NUM); }, "LC+RA+x",
         SDLK_x, KMOD_LCTRL | KMOD_RALT},
        {"Return alone", [] { push_tap(SDLK_RETURN, KEY_ENTER); }, "", 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        open_editor();
        define(1); // Quit
        r.keys();
        check_event();
        ASSERT_EQ(gui_dlg->getDialog(), editor);
        EXPECT_EQ(text(1), r.text);
        apply();
        EXPECT_EQ(bx_options.hotkey_keys.quit.sym, r.sym);
        EXPECT_EQ(bx_options.hotkey_keys.quit.mod, r.mod);
        // Both presses and releases count here: a release that slipped through after the dialog
        // closed would show up as a byte.
        EXPECT_EQ(drain(), std::vector<uint8_t>{}) << "the guest got none of them";
    }
    // The empty record matches nothing: a plain key reaches the guest, and nothing quits.
    SDL_SetModState(KMOD_NONE);
    push_tap(SDLK_a, KEY_A);
    check_event();
    // A release is the press code with bit 7 set: 0x1E | 0x80 = 0x9E.
    EXPECT_EQ(drain(), (std::vector<uint8_t>{0x1E, 0x9E}));
    EXPECT_EQ(quit_program, 0);
}

TEST_F(HotkeysTest, CancelKeepsTheRecordAndTheNextEditorShowsIt) {
    start();
    open_editor();
    const std::string old = text(3);
    EXPECT_EQ(old, "LM+escape");
    define(3);
    push_tap(SDLK_F9, KEY_F9);
    check_event();
    // The editor shows the new key at once, while bx_options waits for Apply; Cancel below relies
    // on that difference.
    EXPECT_EQ(text(3), "f9");
    push_click(centre(CANCEL, editor));
    check_event();
    ASSERT_TRUE(SDLGui_isClosed());
    EXPECT_EQ(bx_options.hotkey_keys.ungrab.sym, SDLK_ESCAPE);
    open_editor();
    // The text must be made anew from the stored record, or the cancelled f9 would still stand in
    // the object array.
    EXPECT_EQ(text(3), old);
    SDLGui_Close();
}

TEST_F(HotkeysTest, AnAppliedHotkeyActs) {
    start();
    open_editor();
    define(3); // Ungrab
    push_tap(SDLK_F9, KEY_F9, KMOD_RSHIFT);
    check_event();
    apply();
    // The grab has to be on before the tap is handled, or its release would prove nothing.
    grabMouse(true);
    push_tap(SDLK_F9, KEY_F9, KMOD_RSHIFT);
    check_event();
    EXPECT_FALSE(grabbedMouse) << "Ungrab released the grab";
    // The tap only waits in the queue while the next line takes the grab; check_event handles it
    // afterwards, with the mouse grabbed.
    push_tap(SDLK_ESCAPE, KEY_ESC, KMOD_LMETA);
    grabMouse(true);
    check_event();
    EXPECT_TRUE(grabbedMouse) << "the old combination no longer acts";
    grabMouse(false);
}

TEST_F(HotkeysTest, HelpOpensItsMessage) {
    start();
    open_editor();
    // Object 17 is the Help button, between the last hotkey text at 16 and Apply at 18.
    push_click(centre(17, editor));
    check_event();
    ASSERT_NE(gui_dlg->getDialog(), editor);
    EXPECT_EQ(gui_dlg->getDialog()[1].text, std::string("Define hotkeys for certain functions:"));
    // Return must close the message only: it must not go on to the editor below or be taken as a
    // hotkey.
    push_tap(SDLK_RETURN, KEY_ENTER);
    check_event();
    EXPECT_EQ(gui_dlg->getDialog(), editor) << "back in the editor";
    EXPECT_EQ(text(0), "LM+,") << "nothing recorded";
    SDLGui_Close();
}

TEST_F(MachineGuiTest, FullScreenAppliedReachesTheWindowWhenTheGuiCloses) {
    // Set before start so that the machine comes up in a window; otherwise the full screen flag at
    // the end could have been there from the beginning.
    bx_options.video.fullscreen = false;
    start();
    open_root(DlgVideoOpen());
    SGOBJ *dlg = gui_dlg->getDialog();
    refresh();
    push_click(centre(2, dlg));  // Fullscreen
    // Both clicks wait in the queue as four events, and the single check_event below takes them in
    // order, so the option is set before Apply reads it.
    push_click(centre(37, dlg)); // Apply
    check_event();
    ASSERT_TRUE(SDLGui_isClosed());
    EXPECT_TRUE(bx_options.video.fullscreen);
    EXPECT_TRUE(host->video->getWindowSurface()->flags & SDL_FULLSCREEN) << "close_GUI switched the window";
}

TEST_F(GuiXvfb, ARealSuperQIsRecordedAsMetaQ) {
    start();
    open_root(DlgHotkeysOpen());
    SGOBJ *editor = gui_dlg->getDialog();
    refresh();
    xclick(centre(5, editor)); // Quit
    // X delivers the events in its own time, so the test polls. gui_dlg is checked first because
    // it may be null once no dialog is open.
    ASSERT_TRUE(poll_until([&] { return gui_dlg && gui_dlg->getDialog() != editor; }));
    xdotool("key super+q");
    EXPECT_TRUE(poll_until([&] { return gui_dlg && gui_dlg->getDialog() == editor; }));
    // The poll waits only for the editor to be on top again, so its idle step is run before the
    // text is read.
    gui_dlg->idle();
    EXPECT_STREQ(editor[6].text, "LM+q");
    SDLGui_Close();
}

} // namespace
