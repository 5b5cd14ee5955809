/*
 * Shows a fixed notice with a single button and changes no setting. DlgUsbOpen hands the static
 * object array to a new DlgUsb, whose processDialog answers 1 for the button and 0 for anything
 * else.
 */
#include "gui-sdl/dlgusb.h"

namespace {

// Index of the button in dlg, counting the box as 0.
constexpr int OK = 7;

SGOBJ dlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 48, 11, nullptr},
    {OBJ_TEXT, 0, 0, 16, 1, 14, 1, "NO USB SUPPORT"},
    {OBJ_TEXT, 0, 0, 2, 3, 13, 1, "Velkor has been compiled without USB support,"},
    {OBJ_TEXT, 0, 0, 2, 4, 13, 1, "if  you want to  have USB support  in Velkor"},
    {OBJ_TEXT, 0, 0, 2, 5, 13, 1, "you   need   libusb  for  your platform  and"},
    {OBJ_TEXT, 0, 0, 2, 6, 13, 1, "compile  Velkor again  with --enable-usbhost"},
    {OBJ_TEXT, 0, 0, 2, 7, 13, 1, "when running the configure script"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 19, 9, 6, 1, "OK"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};

} // namespace

int DlgUsb::processDialog() {
    return exitObject == OK ? 1 : 0;
}

DlgUsb *DlgUsbOpen() {
    return new DlgUsb(dlg);
}
