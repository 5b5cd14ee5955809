/*
 * Lets the user redefine seven hotkeys on a private copy of the settings. A click on one of the
 * seven buttons notes its number in which and opens the key-press dialog; processResult() then
 * stores the pressed key in the copy, and idle() turns the copy into text again. Nothing reaches
 * bx_options until Apply copies the whole record back, so Cancel simply closes. The button table,
 * the text buffers and RECORDS run in the same order, and the index arithmetic depends on it.
 */
#include "gui-sdl/dlghotkeys.h"

#include "gui-sdl/displaykeysym.h"
#include "gui-sdl/dlgalert.h"
#include "gui-sdl/dlgkeypress.h"

namespace {

// These are positions in hotkeysdlg and must follow the table: the seven button and text pairs
// fill 3 to 16, which puts Help at 17.
constexpr int FIRST_BUTTON = 3, HELP = 17, APPLY = 18, CANCEL = 19;
constexpr int HOTKEYS = 7;

// The hotkey of each button, in the buttons' order, and its text.
constexpr SDL_keysym bx_hotkeys_t::*RECORDS[HOTKEYS] = {
    &bx_hotkeys_t::setup, &bx_hotkeys_t::quit,       &bx_hotkeys_t::reboot,    &bx_hotkeys_t::ungrab,
    &bx_hotkeys_t::debug, &bx_hotkeys_t::screenshot, &bx_hotkeys_t::fullscreen};
// The table's text objects point into these buffers, so rewriting a buffer changes what its object
// shows.
char texts[HOTKEYS][32];

constexpr unsigned BUTTON = OF_SELECTABLE | OF_EXIT;

SGOBJ hotkeysdlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 42, 21, nullptr},
    {OBJ_BOX, 0, 0, 1, 2, 38, 15, nullptr},
    {OBJ_TEXT, 0, 0, 12, 1, 16, 1, " Hotkeys Editor "},
    {OBJ_BUTTON, BUTTON, 0, 2, 3, 11, 1, "Setup"},
    {OBJ_TEXT, 0, 0, 14, 3, 25, 1, texts[0]},
    {OBJ_BUTTON, BUTTON, 0, 2, 5, 11, 1, "Quit"},
    {OBJ_TEXT, 0, 0, 14, 5, 25, 1, texts[1]},
    {OBJ_BUTTON, BUTTON, 0, 2, 7, 11, 1, "Reboot"},
    {OBJ_TEXT, 0, 0, 14, 7, 25, 1, texts[2]},
    {OBJ_BUTTON, BUTTON, 0, 2, 9, 11, 1, "Ungrab"},
    {OBJ_TEXT, 0, 0, 14, 9, 25, 1, texts[3]},
    {OBJ_BUTTON, BUTTON, 0, 2, 11, 11, 1, "Debug"},
    {OBJ_TEXT, 0, 0, 14, 11, 25, 1, texts[4]},
    {OBJ_BUTTON, BUTTON, 0, 2, 13, 11, 1, "Screenshot"},
    {OBJ_TEXT, 0, 0, 14, 13, 25, 1, texts[5]},
    {OBJ_BUTTON, BUTTON, 0, 2, 15, 11, 1, "Fullscreen"},
    {OBJ_TEXT, 0, 0, 14, 15, 25, 1, texts[6]},
    {OBJ_BUTTON, BUTTON, 0, 2, 19, 6, 1, "Help"},
    {OBJ_BUTTON, BUTTON | OF_DEFAULT, 0, 20, 19, 8, 1, "Apply"},
    {OBJ_BUTTON, BUTTON, 0, 30, 19, 8, 1, "Cancel"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};

const char HELP_TEXT[] = "Define hotkeys for certain functions:\n"
                         "\n"
                         "Setup ...... you are using it right now\n"
                         "Quit ....... quit Velkor\n"
                         "Reboot ..... restart virtual machine\n"
                         "Ungrab ..... release mouse and keyboard\n"
                         "Debug ...... invoke internal debugger\n"
                         "Screenshot.. save screen image to file\n"
                         "Fullscreen.. switch from/to window mode\n"
                         "\n"
                         "LS = Left Shift, LC = Left Ctrl,\n"
                         "RA = Right Alt, RM = Right Meta.\n"
                         "\n"
                         "Shifter + [Enter] key => Shifter only";

} // namespace

DlgHotkeys::DlgHotkeys(SGOBJ *objects) : Dialog(objects), keys(bx_options.hotkey_keys) {
    showTexts();
}

void DlgHotkeys::showTexts() {
    for (int n = 0; n < HOTKEYS; n++)
        displayKeysym(keys.*RECORDS[n], texts[n], sizeof(texts[n]));
}

// A key taken over in processResult() changes only the record; forming the texts again here is
// what brings it to the dialog.
void DlgHotkeys::idle() {
    showTexts();
    init();
}

int DlgHotkeys::processDialog() {
    const int obj = exitObject;
    // Buttons sit at even distances from FIRST_BUTTON and their texts at odd ones. Object 11, for
    // example, is 8 away, which gives which = 4, the debug hotkey.
    if (obj >= FIRST_BUTTON && obj < FIRST_BUTTON + 2 * HOTKEYS && (obj - FIRST_BUTTON) % 2 == 0) {
        which = (obj - FIRST_BUTTON) / 2;
        // The pointer is kept because the key is not known yet; processResult() reads it later.
        keypress = DlgKeypressOpen();
        SDLGui_Open(keypress);
        return 0;
    }
    switch (obj) {
    case HELP:
        SDLGui_Open(DlgAlertOpen(HELP_TEXT, ALERT_OK));
        return 0;
    case APPLY:
        bx_options.hotkey_keys = keys;
        return 1;
    case CANCEL:
        return 1;
    default:
        return 0;
    }
}

void DlgHotkeys::processResult() {
    // Opening the Help alert leaves which at -1, so no hotkey is touched in that case.
    if (which >= 0 && keypress) {
        // getPressedKey() returns a reference into the key-press dialog; the assignment copies the
        // record, so the pointer can be dropped afterwards.
        keys.*RECORDS[which] = keypress->getPressedKey();
        keypress = nullptr;
    }
    which = -1;
}

DlgHotkeys *DlgHotkeysOpen() {
    return new DlgHotkeys(hotkeysdlg);
}
