// The machine's main sequence: start-up in a fixed order, the CPU run, the orderly end, the user's reboot,
// the guest's RESET and the two signal handlers.
#include "core/main.h"

#include <SDL.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "core/bootos.h"
#include "core/cmdline.h"
#include "core/debugger.h"
#include "core/hardware.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "core/shell.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "gui-sdl/dialog.h"
#include "hardware/input.h"
#include "host/host.h"
#include "natfeat/nf_base.h"

BootOs *bootOs = nullptr;
bool isGuiAvailable = false;
SDL_TimerID my_timer_id = nullptr;

static struct sigaction oldsegfault;
static bool segfault_installed = false;

// Exit status of a start-up that could not complete, so that scripts can tell it from a normal quit.
static constexpr int STARTUP_FAILED = 1;

// The environment keeps a pointer to these texts for the life of the process.
static char window_pos_env[64];
static char lock_keys_env[] = "SDL_DISABLE_LOCK_KEYS=1";
static char centered_env[] = "SDL_VIDEO_CENTERED=1";

static constexpr Uint32 SDL_FLAGS = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_CDROM |
                                    SDL_INIT_JOYSTICK | SDL_INIT_NOPARACHUTE;

static bool init_sdl() {
    if (SDL_Init(SDL_FLAGS) == 0) return true;
    // A host without a sound device runs the machine silent: the audio service reports it and goes on.
    if (SDL_Init(SDL_FLAGS & ~SDL_INIT_AUDIO) == 0) return true;
    ndebug::pdbprintf("SDL initialization failed: %s", SDL_GetError());
    return false;
}

static void set_window_position() {
    const char *pos = bx_options.video.window_pos;
    if (!*pos) return;
    if (strncasecmp(pos, "center", 6) == 0) {
        putenv(centered_env);
    } else {
        snprintf(window_pos_env, sizeof(window_pos_env), "SDL_VIDEO_WINDOW_POS=%s", pos);
        putenv(window_pos_env);
    }
}

bool InitOS() {
    auto attempt = [](auto make) -> bool {
        try {
            bootOs = make();
            return true;
        } catch (VelkorException &e) {
            ndebug::pdbprintf("%s", e.getErrorMessage());
            return false;
        }
    };
    if (boot_lilo && attempt([] { return (BootOs *)new LinuxBootOs; })) return true;
    if (!boot_emutos && attempt([] { return (BootOs *)new TosBootOs; })) return true;
    if (attempt([] { return (BootOs *)new EmutosBootOs; })) return true;
    ndebug::pdbprintf("No operating system found. Velkor can not boot!");
    ndebug::pdbprintf("Visit https://emutos.sourceforge.io/ and get your copy of EmuTOS now.");
    return false;
}

bool InitAll() {
    InitMEM();
    putenv(lock_keys_env);
    if (!init_sdl()) return false;
    atexit(SDL_Quit);
    set_window_position();

    host = new Host();
    CPUType = 4;
    HWInit();
    NFCreate();
    InputInit();
    if (!Init680x0()) return false;

    isGuiAvailable = SDLGui_Init();
    if (startupGUI && isGuiAvailable) {
        // The machine waits until the start-up dialog is closed, or the window is (a quit request).
        open_GUI();
        while (!SDLGui_isClosed() && quit_program != 1) {
            check_event();
            host->video->refresh();
            SDL_Delay(20);
        }
        close_GUI();
    }
    if (bx_options.startup.debugger) activate_debugger();

    my_timer_id = SDL_AddTimer(10, my_callback_function, nullptr);
    if (!my_timer_id) {
        ndebug::pdbprintf("SDL Timer does not work!");
        return false;
    }
    if (!InitOS()) return false;
    host->video->bootDone();
    return true;
}

void ExitAll() {
    delete bootOs;
    bootOs = nullptr;
    SDL_PauseAudio(1);
    InputExit();
    if (my_timer_id) {
        SDL_RemoveTimer(my_timer_id);
        my_timer_id = nullptr;
        // Lets a tick already under way finish before the objects it uses go.
        SDL_Delay(100);
    }
    close_GUI();
    SDLGui_UnInit();
    isGuiAvailable = false;
    NFDestroy();
    HWExit();
    delete host;
    host = nullptr;
    SDL_Quit();
}

void QuitEmulator(int status) {
    Exit680x0();
    ExitAll();
    release_guest_memory();
    exit(status);
}

void RestartAll() {
    lastTicks = 0;
    host->reset();
    if (bootOs) {
        try {
            bootOs->reset();
        } catch (VelkorException &e) {
            ndebug::pdbprintf("%s", e.getErrorMessage());
        }
    }
    Restart680x0();
    host->video->bootDone();
}

void AtariReset() {
    HWReset();
    NFReset();
    InputReset();
}

// Only sets the request; the CPU thread releases the grab and enters the debugger at its next pass.
void setactvdebug(int) {
    m68k_request_debugger();
}

// Writes v in lowercase hexadecimal into buf; the number of characters.
static int hex_text(char *buf, uint32_t v) {
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v & 15];
        v >>= 4;
    } while (v);
    for (int i = 0; i < n; i++)
        buf[i] = digits[n - 1 - i];
    return n;
}

// Only async-signal-safe calls: write and _exit.
void segmentationfault(int) {
    char line[80];
    static const char head[] = "Gotcha! Illegal memory access. Atari PC = $";
    memcpy(line, head, sizeof(head) - 1);
    int n = sizeof(head) - 1;
    n += hex_text(line + n, regs.pc);
    line[n++] = '\n';
    static const char tail[] =
        "If the Full History was enabled you would see the last 20 instructions here.\n";
    ssize_t ignored = write(STDERR_FILENO, line, n);
    ignored = write(STDERR_FILENO, tail, sizeof(tail) - 1);
    (void)ignored;
    _exit(128 + SIGSEGV);
}

int SDL_main(int argc, char **argv) {
    RAMBaseHost = ROMBaseHost = HWBaseHost = FastRAMBaseHost = nullptr;
    ndebug::pdbprintf("%s", "Velkor " VELKOR_VERSION " -- Atari Falcon030 virtual machine, built " __DATE__);
    program_name = argv[0];
    ndebug::init();
    // A setting that had to be refused (a FastRAM size the guest map cannot hold) ends the start-up.
    if (!decode_switches(argc, argv)) QuitEmulator(STARTUP_FAILED);
    signal(SIGINT, setactvdebug);

    if (!reserve_guest_memory((int64_t)bx_options.global.fastram << 20)) QuitEmulator(STARTUP_FAILED);
    if (!InitAll()) QuitEmulator(STARTUP_FAILED);

    struct sigaction segv = {};
    segv.sa_handler = segmentationfault;
    sigemptyset(&segv.sa_mask);
    segfault_installed = sigaction(SIGSEGV, &segv, &oldsegfault) == 0;
    if (bx_options.startup.debugger) {
        // Without SA_RESTART, so that the debugger's terminal reads return on Ctrl-C.
        struct sigaction intr = {};
        intr.sa_handler = setactvdebug;
        sigemptyset(&intr.sa_mask);
        sigaction(SIGINT, &intr, nullptr);
    }

    refreshMenuKeys();
    Start680x0();
    if (segfault_installed) sigaction(SIGSEGV, &oldsegfault, nullptr);
    QuitEmulator(0);
}
