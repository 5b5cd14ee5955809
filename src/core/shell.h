// The application shell's layer on Linux: the bundle the program runs from (found from the running
// executable), the configuration folder from its property list, and the application menu, whose actions
// post the configured hotkeys as SDL key events.
#pragma once

#include <string>
#include <vector>

// ---- The bundle ----

// The bundle folder: "<name>.app" when the program sits in its "Contents/MacOS" folder, otherwise the
// folder that holds the program. Empty when the executable cannot be found.
std::string main_bundle_path();
// The bundle's data folder: "Contents/Resources" of a bundle, the program's folder otherwise.
std::string bundle_resources_path();
// The bundle's property list, "Contents/Info.plist"; empty when the program is not in a bundle.
std::string bundle_info_plist_path();

// The strings of the array under `key` in an XML property list; empty when the file, the key or the
// array is missing.
std::vector<std::string> plist_string_array(const std::string &plist_path, const char *key);

// A leading "~" becomes the home folder; repeated and trailing slashes, "." and (in absolute paths) ".."
// components are removed.
std::string standardize_path(const std::string &path);

// Makes the folder that holds the bundle the current directory; only for a launch from the desktop.
void setupWorkingDirectory(bool finder_launch);
// The configuration folder from the list under VelkorHomeDirectories: the first entry that is a
// directory, else the first entry; stored in gVelkorFilesDirectory. Prints "--> <path> <0|1>" for each
// entry it examines. Outside a bundle: the first entry of the bundle's list ("~/.velkor"), silently.
void findVelkorFilesDirectory();
// Same, from a given property list.
void findVelkorFilesDirectory(const std::string &plist_path);

// ---- The application menu ----

enum MenuTag { MENU_SETUP = 1, MENU_QUIT, MENU_REBOOT, MENU_SCREENSHOT, MENU_FULLSCREEN, MENU_DEBUG };
enum MenuModifier { MENU_SHIFT = 1, MENU_CONTROL = 2, MENU_OPTION = 4, MENU_COMMAND = 8 };

struct MenuItem {
    int tag;
    const char *title;
    char key_equivalent[32]; // SDL's name of the hotkey's key
    unsigned modifiers;      // MenuModifier bits
};
constexpr int MENU_ITEMS = 6;
extern MenuItem menu_items[MENU_ITEMS];

// Sets the key equivalents of the six menu items from the hotkeys.
void refreshMenuKeys();

// Menu actions: each posts its hotkey's key-down event, so it does what the hotkey does.
void doSetup();
void doFullscreen();
void doScreenshot();
void doReboot();
void doDebug();
// The help text, on standard output.
void help();
// Quit from the menu: posts an SDL quit event, so the input pump ends the machine in order.
void app_terminate();
