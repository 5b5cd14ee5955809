/*
 * Runs the setup GUI's root dialog, where each click either opens a further dialog or ends the GUI
 * with a result code. Load and Save take two steps: openSelector() starts the file selector on the
 * path buffer and notes what is pending, and processResult() carries it out once the selector is
 * done. Both probe the file before they touch anything, and a failed load puts the earlier
 * settings back. The path stays in the dialog, so a second Load or Save starts from the last one
 * chosen.
 */
#include "gui-sdl/dlgmain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/cmdline.h"
#include "core/config_file.h"
#include "core/main.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "core/shell.h"
#include "gui-sdl/dlgalert.h"
#include "gui-sdl/dlgdisk.h"
#include "gui-sdl/dlghotkeys.h"
#include "gui-sdl/dlgkeyboard.h"
#include "gui-sdl/dlgnetwork.h"
#include "gui-sdl/dlgos.h"
#include "gui-sdl/dlgpartition.h"
#include "gui-sdl/dlgusb.h"
#include "gui-sdl/dlgvideo.h"
#include "host/host.h"

namespace {

// Positions in maindlg, to be changed together with it. The jumps to 13 and 17 step over the
// "Config file:" text and over the box and title of the quick access group.
enum {
    ABOUT = 3,
    DISKS,
    HOTKEYS,
    KEYBOARD,
    OS,
    VIDEO,
    NETWORKING,
    PARTITIONS_BUTTON,
    USB,
    LOAD_BUTTON = 13,
    SAVE_BUTTON,
    REBOOT = 17,
    SHUTDOWN,
    FULLSCREEN,
    SCREENSHOT,
    HELP,
    CLOSE,
};

constexpr unsigned BUTTON = OF_SELECTABLE | OF_EXIT;

SGOBJ maindlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 76, 25, nullptr},
    {OBJ_BOX, 0, 0, 17, 2, 44, 15, nullptr},
    {OBJ_TEXT, 0, 0, 32, 1, 14, 1, " Velkor SETUP "},
    {OBJ_BUTTON, BUTTON, 0, 19, 3, 18, 1, "About"},
    {OBJ_BUTTON, BUTTON, 0, 19, 5, 18, 1, "Disks"},
    {OBJ_BUTTON, BUTTON, 0, 19, 7, 18, 1, "Hotkeys"},
    {OBJ_BUTTON, BUTTON, 0, 19, 9, 18, 1, "Keyboard + mouse"},
    {OBJ_BUTTON, BUTTON, 0, 19, 11, 18, 1, "Operating System"},
    {OBJ_BUTTON, BUTTON, 0, 41, 3, 18, 1, "Video"},
    {OBJ_BUTTON, BUTTON, 0, 41, 5, 18, 1, "Networking"},
    {OBJ_BUTTON, BUTTON, 0, 41, 7, 18, 1, "Partitions"},
    {OBJ_BUTTON, BUTTON, 0, 41, 9, 18, 1, "USB"},
    {OBJ_TEXT, 0, 0, 22, 15, 12, 1, "Config file:"},
    {OBJ_BUTTON, BUTTON, 0, 35, 15, 6, 1, "Load"},
    {OBJ_BUTTON, BUTTON, 0, 43, 15, 6, 1, "Save"},
    {OBJ_BOX, 0, 0, 17, 19, 44, 5, nullptr},
    {OBJ_TEXT, 0, 0, 27, 18, 22, 1, " Quick Access Buttons "},
    {OBJ_BUTTON, BUTTON, 0, 19, 20, 10, 1, "Reboot"},
    {OBJ_BUTTON, BUTTON, 0, 19, 22, 10, 1, "Shutdown"},
    {OBJ_BUTTON, BUTTON, 0, 32, 20, 12, 1, "Fullscreen"},
    {OBJ_BUTTON, BUTTON, 0, 32, 22, 12, 1, "Screenshot"},
    {OBJ_BUTTON, BUTTON, 0, 47, 20, 12, 1, "Help"},
    {OBJ_BUTTON, BUTTON | OF_DEFAULT, 0, 47, 22, 12, 1, "Close"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};

const char HELP_TEXT[] = "          Velkor SETUP menu:\n"
                         "          ------------------\n"
                         "Changes must be confirmed with APPLY first. Note that all changes are applied "
                         "immediately to a running Velkor.\n"
                         "Some changes require system reboot in order to take effect. It's actually safest "
                         "to always reboot after any change.";

// The underline is built from the title's length, so it fits whatever the version string is.
std::string about_text() {
    const std::string title = "Velkor " VELKOR_VERSION;
    return title + "\n" + std::string(title.size(), '=') +
           "\nAn Atari Falcon030 virtual machine.\n\nNo licence has been given to this program yet.";
}

} // namespace

DlgMain::DlgMain(SGOBJ *objects) : Dialog(objects) {
    // The state bits live in the static table and survive the dialog, so both cases are written: a
    // bit set in one session must be cleared in the next once bootOs is set.
    if (bootOs)
        objects[REBOOT].state &= ~OS_DISABLED;
    else
        objects[REBOOT].state |= OS_DISABLED;
}

DlgMain::~DlgMain() {
    refreshMenuKeys();
}

// Returns 0 to stay open and anything else to end the GUI: 1 plainly closes, 2 asks for a reboot
// and 3 for a shutdown. Clicks that open another dialog return 0, as this one goes on afterwards.
int DlgMain::processDialog() {
    switch (exitObject) {
    case ABOUT:
        SDLGui_Open(DlgAlertOpen(about_text().c_str(), ALERT_OK));
        return 0;
    case DISKS:
        SDLGui_Open(DlgDiskOpen());
        return 0;
    case HOTKEYS:
        SDLGui_Open(DlgHotkeysOpen());
        return 0;
    case KEYBOARD:
        SDLGui_Open(DlgKeyboardOpen());
        return 0;
    case OS:
        SDLGui_Open(DlgOsOpen());
        return 0;
    case VIDEO:
        SDLGui_Open(DlgVideoOpen());
        return 0;
    case NETWORKING:
        SDLGui_Open(DlgNetworkOpen());
        return 0;
    case PARTITIONS_BUTTON:
        SDLGui_Open(DlgPartitionOpen());
        return 0;
    case USB:
        SDLGui_Open(DlgUsbOpen());
        return 0;
    case LOAD_BUTTON:
        openSelector(LOAD);
        return 0;
    case SAVE_BUTTON:
        openSelector(SAVE);
        return 0;
    case REBOOT:
        // Tested here as well as in the constructor, so that 2 is never returned while bootOs is
        // unset.
        return bootOs ? 2 : 0;
    case SHUTDOWN:
        return 3;
    case FULLSCREEN:
        // The input pump switches the screen when it finds the setting changed as the GUI closes.
        bx_options.video.fullscreen = !bx_options.video.fullscreen;
        return 1;
    case SCREENSHOT:
        // The screenshot needs both the host and its video part; without either the GUI just
        // closes.
        if (host && host->video) host->video->doScreenshot();
        return 1;
    case HELP:
        SDLGui_Open(DlgAlertOpen(HELP_TEXT, ALERT_OK));
        return 0;
    case CLOSE:
        return 1;
    default:
        return 0;
    }
}

void DlgMain::openSelector(int what) {
    // Only an empty path is filled in. After an earlier OK the buffer holds the user's choice,
    // even if that was just a folder, and the selector starts there.
    if (!path[0]) {
        // A path cut to the selector's buffer would name another file: the selector starts in the
        // current folder instead.
        const char *in_use = getConfigFile();
        // The strict comparison leaves room for the terminator: 259 characters fit the 260-byte
        // buffer, 260 do not.
        if (strlen(in_use) < sizeof(path))
            safe_strncpy(path, in_use, sizeof(path));
        else
            ndebug::pdbprintf("The config file path '%s' is too long for the file selector.", in_use);
    }
    selector = DlgFileSelectOpen(path, what == SAVE);
    SDLGui_Open(selector);
    // processResult() has no other way to tell a load from a save, as both use the same selector
    // and the same path.
    pending = what;
}

void DlgMain::processResult() {
    // A result ending with "/" is a folder entered with no file chosen there.
    if (selector && selector->pressedOk() && !File_DoesFileNameEndWithSlash(path)) {
        if (pending == LOAD) load();
        if (pending == SAVE) save();
    }
    // Cleared after a refusal or a cancel too, so that the result of some later dialog is not
    // taken for a file choice.
    selector = nullptr;
    pending = NOTHING;
}

// Loading resets every setting before it reads: only a regular file that opens is taken, and should it
// still not be read, the settings are put back.
void DlgMain::load() {
    const char *why = nullptr;
    // This open is only a test, which also gives the reason for the message; the file is closed
    // again because loadSettings() takes the path, not the handle.
    FILE *f = open_regular(path, &why);
    if (!f) {
        ndebug::pdbprintf("The config file '%s' can not be loaded: %s.", path, why);
        return;
    }
    fclose(f);
    // The copy goes on the heap and the unique_ptr frees it on every way out. The hotkey texts are
    // kept separately because they are not part of bx_options; restoring just one of the two would
    // leave them disagreeing.
    const std::unique_ptr<bx_options_t> options(new bx_options_t(bx_options));
    const bx_hotkey_texts_t texts = hotkeys;
    if (!loadSettings(path)) {
        bx_options = *options;
        hotkeys = texts;
    }
}

// Saving reads the old file first: only a regular file, or a new one, is written.
void DlgMain::save() {
    const char *why = nullptr;
    // A file that does not exist yet is the one failure that may pass, as saving then creates it.
    // errno has to be read straight after open_regular(), before another call can change it.
    if (FILE *f = open_regular(path, &why))
        fclose(f);
    else if (errno != ENOENT) {
        ndebug::pdbprintf("The config file '%s' can not be saved: %s.", path, why);
        return;
    }
    saveSettings(path);
}

DlgMain *DlgMainOpen() {
    return new DlgMain(maindlg);
}
