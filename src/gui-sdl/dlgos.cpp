/*
 * Edits the console redirection and the _MCH cookie in bx_options.tos. The constructor sets the
 * check boxes from the settings, and processDialog() reads them back on Apply only; Cancel closes
 * without writing.
 */
#include "gui-sdl/dlgos.h"

#include "core/parameters.h"

namespace {

// Positions in osdlg, to be kept in step with it; 4 is the cookie's label and is skipped.
enum { REDIRECT = 3, MCH_VELKOR = 5, MCH_FALCON, APPLY, CANCEL };

constexpr uint64_t MCH_VELKOR_VALUE = 0x50000, MCH_FALCON_VALUE = 0x30000;

SGOBJ osdlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 52, 10, nullptr},
    {OBJ_BOX, 0, 0, 2, 2, 48, 4, nullptr},
    {OBJ_TEXT, 0, 0, 3, 1, 13, 1, " TOS patches "},
    {OBJ_CHECKBOX, OF_SELECTABLE | OF_BOX_RIGHT, 0, 3, 3, 45, 1,
     "BIOS CON: output redirected to Host stdout"},
    {OBJ_TEXT, 0, 0, 3, 5, 18, 1, "_MCH Cookie value:"},
    {OBJ_CHECKBOX, OF_RADIO | OF_SELECTABLE, 0, 22, 5, 6, 1, "Velkor"},
    {OBJ_CHECKBOX, OF_RADIO | OF_SELECTABLE, 0, 33, 5, 6, 1, "Falcon"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT | OF_DEFAULT, 0, 8, 8, 8, 1, "Apply"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 30, 8, 8, 1, "Cancel"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};

} // namespace

DlgOs::DlgOs(SGOBJ *objects) : Dialog(objects) {
    // Every box is set explicitly, on or off, because the static table still carries the states of
    // the previous session.
    setSelected(REDIRECT, bx_options.tos.redir_console);
    // A cookie of another value selects neither.
    setSelected(MCH_VELKOR, bx_options.tos.cookie_mch == MCH_VELKOR_VALUE);
    setSelected(MCH_FALCON, bx_options.tos.cookie_mch == MCH_FALCON_VALUE);
}

int DlgOs::processDialog() {
    switch (exitObject) {
    case APPLY:
        // Up to this point clicks have changed only the object states, so the settings change here
        // in one go.
        bx_options.tos.redir_console = selected(REDIRECT);
        bx_options.tos.cookie_mch = selected(MCH_VELKOR) ? MCH_VELKOR_VALUE : MCH_FALCON_VALUE;
        return 1;
    case CANCEL:
        return 1;
    default:
        return 0;
    }
}

DlgOs *DlgOsOpen() {
    return new DlgOs(osdlg);
}
