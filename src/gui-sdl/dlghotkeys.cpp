#include "gui-sdl/dlghotkeys.h"

#include "gui-sdl/displaykeysym.h"
#include "gui-sdl/dlgalert.h"
#include "gui-sdl/dlgkeypress.h"

namespace {

constexpr int FIRST_BUTTON = 3, HELP = 17, APPLY = 18, CANCEL = 19;
constexpr int HOTKEYS = 7;

char key_setup[32], key_quit[32], key_reboot[32], key_ungrab[32], key_debug[32], key_screenshot[32],
    key_fullscreen[32];
char *const texts[HOTKEYS] = {key_setup, key_quit,       key_reboot,    key_ungrab,
                              key_debug, key_screenshot, key_fullscreen};

constexpr unsigned BUTTON = OF_SELECTABLE | OF_EXIT;

SGOBJ hotkeysdlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 42, 21, nullptr},
    {OBJ_BOX, 0, 0, 1, 2, 38, 15, nullptr},
    {OBJ_TEXT, 0, 0, 12, 1, 16, 1, " Hotkeys Editor "},
    {OBJ_BUTTON, BUTTON, 0, 2, 3, 11, 1, "Setup"},
    {OBJ_TEXT, 0, 0, 14, 3, 25, 1, key_setup},
    {OBJ_BUTTON, BUTTON, 0, 2, 5, 11, 1, "Quit"},
    {OBJ_TEXT, 0, 0, 14, 5, 25, 1, key_quit},
    {OBJ_BUTTON, BUTTON, 0, 2, 7, 11, 1, "Reboot"},
    {OBJ_TEXT, 0, 0, 14, 7, 25, 1, key_reboot},
    {OBJ_BUTTON, BUTTON, 0, 2, 9, 11, 1, "Ungrab"},
    {OBJ_TEXT, 0, 0, 14, 9, 25, 1, key_ungrab},
    {OBJ_BUTTON, BUTTON, 0, 2, 11, 11, 1, "Debug"},
    {OBJ_TEXT, 0, 0, 14, 11, 25, 1, key_debug},
    {OBJ_BUTTON, BUTTON, 0, 2, 13, 11, 1, "Screenshot"},
    {OBJ_TEXT, 0, 0, 14, 13, 25, 1, key_screenshot},
    {OBJ_BUTTON, BUTTON, 0, 2, 15, 11, 1, "Fullscreen"},
    {OBJ_TEXT, 0, 0, 14, 15, 25, 1, key_fullscreen},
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

SDL_keysym *DlgHotkeys::record(int n) {
    switch (n) {
    case 1:
        return &keys.setup;
    case 2:
        return &keys.quit;
    case 3:
        return &keys.reboot;
    case 4:
        return &keys.ungrab;
    case 5:
        return &keys.debug;
    case 6:
        return &keys.screenshot;
    case 7:
        return &keys.fullscreen;
    default:
        return nullptr;
    }
}

void DlgHotkeys::showTexts() {
    for (int n = 1; n <= HOTKEYS; n++)
        displayKeysym(*record(n), texts[n - 1], sizeof(key_setup));
}

void DlgHotkeys::idle() {
    showTexts();
    init();
}

int DlgHotkeys::processDialog() {
    const int obj = exitObject;
    if (obj >= FIRST_BUTTON && obj < FIRST_BUTTON + 2 * HOTKEYS && (obj - FIRST_BUTTON) % 2 == 0) {
        which = 1 + (obj - FIRST_BUTTON) / 2;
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
    if (which >= 1 && which <= HOTKEYS && keypress) {
        *record(which) = keypress->getPressedKey();
        keypress = nullptr;
    }
    which = 0;
}

DlgHotkeys *DlgHotkeysOpen() {
    return new DlgHotkeys(hotkeysdlg);
}
