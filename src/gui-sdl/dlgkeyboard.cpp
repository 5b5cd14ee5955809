/*
 * Edits two settings of bx_options.ikbd, each shown as a pair of radio buttons. The constructor
 * selects the buttons from the settings, and processDialog() writes them back on Apply alone, so
 * Cancel needs no undoing.
 */
#include "gui-sdl/dlgkeyboard.h"

#include "core/parameters.h"

namespace {

// Positions in keyboarddlg, which must move with it: the second group's box and title take 5 and
// 6, so its radio buttons start at 7.
enum { WHEEL_ARROWS = 3, WHEEL_EIFFEL, ALT_ATARI = 7, ALT_MILAN, APPLY, CANCEL };

constexpr unsigned RADIO = OF_RADIO | OF_SELECTABLE;

SGOBJ keyboarddlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 42, 13, nullptr},
    {OBJ_BOX, 0, 0, 2, 2, 38, 2, nullptr},
    {OBJ_TEXT, 0, 0, 3, 1, 18, 1, " Host mouse wheel "},
    {OBJ_CHECKBOX, RADIO, 0, 3, 3, 13, 1, "Arrow keys"},
    {OBJ_CHECKBOX, RADIO, 0, 19, 3, 19, 1, "Eiffel scancodes"},
    {OBJ_BOX, 0, 0, 2, 7, 38, 2, nullptr},
    {OBJ_TEXT, 0, 0, 3, 6, 16, 1, " Host AltGr key "},
    {OBJ_CHECKBOX, RADIO, 0, 3, 8, 12, 1, "Atari Alt"},
    {OBJ_CHECKBOX, RADIO, 0, 19, 8, 14, 1, "Milan AltGr"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT | OF_DEFAULT, 0, 7, 11, 8, 1, "Apply"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 28, 11, 8, 1, "Cancel"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};

} // namespace

DlgKeyboard::DlgKeyboard(SGOBJ *objects) : Dialog(objects) {
    // The object table is static and outlives the dialog, so both groups are set on opening; a
    // choice left by a cancelled session would show otherwise.
    selectRadio(WHEEL_ARROWS, WHEEL_EIFFEL, bx_options.ikbd.wheel_eiffel ? WHEEL_EIFFEL : WHEEL_ARROWS);
    selectRadio(ALT_ATARI, ALT_MILAN, bx_options.ikbd.altgr ? ALT_MILAN : ALT_ATARI);
}

int DlgKeyboard::processDialog() {
    switch (exitObject) {
    case APPLY:
        // One button of each pair decides the setting, since the other stands for its opposite.
        bx_options.ikbd.wheel_eiffel = selected(WHEEL_EIFFEL);
        bx_options.ikbd.altgr = selected(ALT_MILAN);
        return 1;
    case CANCEL:
        return 1;
    default:
        return 0;
    }
}

DlgKeyboard *DlgKeyboardOpen() {
    return new DlgKeyboard(keyboarddlg);
}
