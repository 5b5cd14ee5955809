// Process entry: keeps the program name alone for a launch from the desktop (first argument "-psn..."),
// finds the configuration folder through the bundle, requests the Linux loader and hands over to
// SDL_main, which ends the process.
#include <cstring>
#include <vector>

#include "core/cmdline.h"
#include "core/main.h"
#include "core/shell.h"

static int gArgc;
static char **gArgv;
static bool gFinderLaunch;

int main(int argc, char **argv) {
    static std::vector<char *> args;
    if (argc >= 2 && strncmp(argv[1], "-psn", 4) == 0) {
        args = {argv[0], nullptr};
        gFinderLaunch = true;
    } else {
        args.assign(argv, argv + argc);
        args.push_back(nullptr);
        gFinderLaunch = false;
    }
    gArgc = (int)args.size() - 1;
    gArgv = args.data();

    setupWorkingDirectory(gFinderLaunch);
    findVelkorFilesDirectory();
    // A kernel named in the configuration boots before any ROM image.
    boot_lilo = true;
    SDL_main(gArgc, gArgv);
}
