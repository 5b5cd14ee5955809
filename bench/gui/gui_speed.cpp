// Frames per second of the setup GUI: SDLGui_getSurface redrawing a 76x25 dialog of every object type
// (the largest the dialogs are), alone and with the host screen's drawn refresh that lays it over a
// 640x480 window, on SDL's dummy video driver. Then the file selector reading folders of 10,000 and
// 100,000 entries (nine in ten files, one in ten folders, named in no order) into its sorted list.
#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/parameters.h"
#include "guest_bench.h"
#include "gui-sdl/dialog.h"
#include "gui-sdl/dlgfileselect.h"
#include "host/host.h"

namespace {

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

char field[41] = "an edit field with its text";

// Boxes, buttons of every look, texts, check boxes, radio buttons and popups over the whole dialog.
SGOBJ benchdlg[128];

void build_dialog() {
    int n = 0;
    auto add = [&](int type, unsigned flags, unsigned state, int x, int y, int w, int h, const char *text) {
        benchdlg[n++] = {type, flags, state, x, y, w, h, text};
    };
    add(OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 76, 25, nullptr);
    add(OBJ_BOX, 0, 0, 2, 2, 72, 8, nullptr);
    add(OBJ_TEXT, 0, 0, 4, 1, 12, 1, " Group frame ");
    for (int i = 0; i < 6; i++) {
        add(OBJ_CHECKBOX, OF_RADIO | OF_SELECTABLE, i == 2 ? OS_SELECTED : 0, 4 + 11 * i, 3, 9, 1, "Radio");
        add(OBJ_CHECKBOX, OF_SELECTABLE, i & 1 ? OS_SELECTED : 0, 4 + 11 * i, 5, 9, 1, "Check");
        add(OBJ_CHECKBOX, OF_SELECTABLE | OF_BOX_RIGHT, 0, 4 + 11 * i, 7, 9, 1, "Right");
    }
    add(OBJ_EDITFIELD, 0, 0, 4, 9, 40, 1, field);
    for (int i = 0; i < 15; i++)
        add(OBJ_TEXT, 0, i == 4 ? OS_SELECTED : 0, 2, 11 + i % 10, 60, 1,
            "  a list line of text, as long as the file selector's lines are");
    for (int i = 0; i < 5; i++) {
        add(OBJ_BUTTON, OF_SELECTABLE | OF_EXIT | (i == 0 ? OF_DEFAULT : 0), i == 3 ? OS_SELECTED : 0, 64,
            11 + 2 * i, 10, 1, "Button");
    }
    add(OBJ_POPUP, OF_SELECTABLE, 0, 4, 22, 20, 1, "Popup");
    add(OBJ_BOX, OF_SELECTABLE, 0, 30, 22, 10, 1, nullptr);
    add(OBJ_TEXT, 0, OS_DISABLED, 44, 22, 10, 1, "Disabled");
    benchdlg[n] = {-1, 0, 0, 0, 0, 0, 0, nullptr};
}

template <class F> double frames_per_second(int frames, F f) {
    double best = 1e30;
    for (int t = 0; t < 5; t++) {
        const double t0 = now_s();
        for (int i = 0; i < frames; i++)
            f();
        best = std::min(best, now_s() - t0);
    }
    return frames / best;
}

// Seconds of this thread's CPU time to open a file selector on a folder of n entries and read it (the best
// of three): the machine's load does not count, the kernel's work for the folder does.
double read_folder(int n) {
    char dir[] = "/tmp/velkor-gui-bench-XXXXXX";
    if (!mkdtemp(dir)) return -1;
    for (int i = 0; i < n; i++) {
        char path[64];
        snprintf(path, sizeof(path), "%s/e%08x", dir, (unsigned)(i * 2654435761u));
        if (i % 10 == 0) {
            mkdir(path, 0755);
        } else if (FILE *f = fopen(path, "w")) {
            fclose(f);
        }
    }
    double best = 1e30;
    for (int t = 0; t < 3; t++) {
        char buffer[FILESEL_PATH_SIZE];
        snprintf(buffer, sizeof(buffer), "%s/", dir);
        const double t0 = thread_seconds();
        SDLGui_Open(DlgFileSelectOpen(buffer, false));
        best = std::min(best, thread_seconds() - t0);
        SDLGui_Close();
    }
    if (system(("rm -rf '" + std::string(dir) + "'").c_str()) != 0)
        fprintf(stderr, "cannot remove %s\n", dir);
    return best;
}

} // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? atoi(argv[1]) : 500;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    preset_cfg();
    bx_options.video.videl_refresh = 1;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) {
        fprintf(stderr, "gui_speed: SDL: %s\n", SDL_GetError());
        return 1;
    }
    host = new Host();
    if (!SDLGui_Init()) return 1;
    build_dialog();
    SDLGui_Open(new Dialog(benchdlg));

    const double alone = frames_per_second(frames, [] { SDLGui_getSurface(); });
    const double drawn = frames_per_second(frames, [] { host->video->refresh(); });
    printf("%-40s %10s %12s\n", "76x25 dialog of every object type", "frames/s", "ms per frame");
    printf("%-40s %10.0f %12.3f\n", "SDLGui_getSurface", alone, 1000 / alone);
    printf("%-40s %10.0f %12.3f\n", "host screen refresh with the GUI", drawn, 1000 / drawn);

    SDLGui_Close();
    printf("\n%-40s %12s\n", "file selector, folder read and sorted", "ms");
    for (int n : {10000, 100000})
        printf("%-40d %12.1f\n", n, 1000 * read_folder(n));

    SDLGui_UnInit();
    delete host;
    SDL_Quit();
    return 0;
}
