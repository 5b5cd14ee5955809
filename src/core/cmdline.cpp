// The start-up configuration pass and the command line.
#include "core/cmdline.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config_file.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "host/hostfilesys.h"

// Builds the start-up configuration in layers, where a later layer overrides an earlier one:
// preset defaults, the configuration file, then the command-line options, with a post-load step at
// the end. decode_switches drives this and goes through the arguments twice. early_cmdline_check
// picks out what must be known before the file is read, or ends the program, and process_cmdline
// applies the remaining options through getopt_long. Results land in bx_options and in the globals
// below. A refused decimal argument does not stop the pass, but it makes decode_switches return
// false and keeps the file from being saved.
char config_file[512];
// Has to be set before the configuration file is read, because it decides which drive's table the
// [IDE0] and [IDE1] sections fill.
bool ide_swap = false;
bool boot_emutos = false;
bool boot_lilo = false;
bool halt_on_reboot = false;
bool startupGUI = false;
// Set by -s, and also by read_config_file when the file does not exist, so that a first start
// writes one.
bool saveConfigFile = false;
const char *program_name = nullptr;

// The configuration folder. The application shell fills it from the bundle's list of candidate folders
// before the start-up pass; it lives here so that the core library links without the shell.
char gVelkorFilesDirectory[1024];

// A value given on the command line that had to be refused makes the start-up pass fail.
static bool refused_value = false;

// Copies at most size - 1 characters and always terminates when size is not 0: with size 4,
// "abcdef" becomes "abc". A null src counts as an empty string, and a size of 0 leaves dest
// untouched.
char *safe_strncpy(char *dest, const char *src, size_t size) {
    if (!dest) return nullptr;
    if (size == 0) return dest;
    size_t n = src ? strnlen(src, size - 1) : 0;
    // memmove, because src may lie inside dest.
    if (n) memmove(dest, src, n);
    // n is at most size - 1, so this writes at least the terminator; it also wipes what is left of
    // a longer old value.
    memset(dest + n, 0, size - n);
    return dest;
}

const char *getConfigFile() {
    return config_file;
}

// Joins in place: buffer must already hold a terminated folder name, and bufsize is its whole
// capacity, not the room left.
char *addFilename(char *buffer, const char *file, size_t bufsize) {
    size_t len = strlen(buffer);
    // The 2 stands for a possible slash and the terminator. With bufsize 10, a folder of 4 and a
    // file of 3 characters are joined (9 < 10), while 4 and 4 take the other branch.
    if (len + strlen(file) + 2 < bufsize) {
        if (len > 0 && buffer[len - 1] != '/' && buffer[len - 1] != '\\') strcat(buffer, "/");
        strcat(buffer, file);
    } else {
        ndebug::pdbprintf("addFilename(\"%s\") - buffer too small!", file);
        // The folder is dropped here, so the caller gets the bare file name, cut if need be, and
        // no error value.
        safe_strncpy(buffer, file, bufsize);
    }
    return buffer;
}

static void make_folder(const char *folder) {
    struct stat st;
    if (folder[0] && stat(folder, &st) != 0) HostFilesys::makeDir(folder, 0755);
}

// Creates the configuration folder when it is absent, so that the caller can write the file
// straight away; getDataFilename leaves its folder alone.
char *getConfFilename(const char *file, char *buffer, size_t bufsize) {
    HostFilesys::getConfFolder(buffer, bufsize);
    make_folder(buffer);
    return addFilename(buffer, file, bufsize);
}

char *getDataFilename(const char *file, char *buffer, size_t bufsize) {
    HostFilesys::getDataFolder(buffer, bufsize);
    return addFilename(buffer, file, bufsize);
}

// Ends the program with the given status: 0 when help was asked for, 1 when process_cmdline meets
// an option it cannot accept.
[[noreturn]] void usage(int status) {
    static const char *const lines[] = {
        "Options:",
        "  -a, --floppy NAME          floppy image file NAME",
        "  -e, --emutos               boot EmuTOS",
        "  -N, --nomouse              don't grab mouse at startup",
        "  -f, --fullscreen           start in fullscreen",
        "  -v, --refresh <X>          VIDEL refresh rate in VBL (default 2)",
        "  -r, --resolution <X>       boot in X color depth [1,2,4,8,16]",
        "  -m, --monitor <X>          attached monitor: 0 = VGA, 1 = TV",
        "  -c, --config FILE          read different configuration file",
        "  -s, --save                 save configuration file",
        "  -S, --swap-ide             swap IDE drives",
        "  -P <X,Y> or <center>       set window position",
        "  -k, --locale <XY>          set NVRAM keyboard layout and language",
        "  -h, --help                 display this help and exit",
        "  -V, --version              output version information and exit",
        "  -G, --gui                  open GUI at startup",
        "  -d, --disk CHAR:PATH[:]    HostFS mapping, e.g. d:/atari/d_drive",
        "  -l, --lilo                 boot a linux kernel",
        "  -H, --halt                 linux kernel halts on reboot",
        "  -F, --fastram SIZE         FastRAM size (in MB)",
        "  -D, --debug                start debugger",
    };
    printf("Usage: %s [OPTIONS]\n", program_name ? program_name : "velkor");
    for (const char *l : lines)
        printf("%s\n", l);
    fflush(stdout);
    exit(status);
}

static void print_version() {
    ndebug::pdbprintf("HW Configuration:");
    ndebug::pdbprintf("CPU JIT compiler : %s", "disabled");
    ndebug::pdbprintf("Full MMU         : %s", "enabled");
    ndebug::pdbprintf("FPU              : %s", "MPFR");
    ndebug::pdbprintf("DSP              : %s", "enabled");
    ndebug::pdbprintf("DSP disassembler : %s", "disabled");
    ndebug::pdbprintf("OpenGL support   : %s", "enabled");
    ndebug::pdbprintf("Native features  : %s",
                      "audio bootstrap xhdi ethernet hostfs cdrom(sdl) jpeg vdi(opengl,sw) clipboard");
}

// Compares whole arguments and leaves argv as it is, so process_cmdline meets the same switches
// again and has to skip them.
void early_cmdline_check(int argc, char **argv) {
    for (int i = 0; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "-S") == 0 || strcmp(a, "--swap-ide") == 0) {
            ide_swap = true;
        } else if (strcmp(a, "-c") == 0 || strcmp(a, "--config") == 0) {
            if (i + 1 >= argc) {
                fprintf(stderr, "config switch requires one parameter\n");
                exit(1);
            }
            // Stepping i over the file name keeps it from being taken for a switch itself.
            const char *file = argv[++i];
            // A name of 512 or more characters ends the program instead of being cut, since a cut
            // path would name another file.
            if (strlen(file) >= sizeof(config_file)) {
                fprintf(stderr, "Config file name longer than %zu chars.\n", sizeof(config_file) - 1);
                exit(1);
            }
            // Replaces the default path that decode_switches has put here before the call.
            safe_strncpy(config_file, file, sizeof(config_file));
        } else if (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0) {
            usage(0);
        } else if (strcmp(a, "-V") == 0 || strcmp(a, "--version") == 0) {
            print_version();
            fflush(stdout);
            exit(0);
        }
    }
}

// The full form of a path given on the command line: a relative one is taken from the current folder, so
// that it names the same file when the configuration file is read again. False when it does not fit.
static bool absolute_path(char *dest, const char *path, size_t size) {
    std::string full;
    // An empty path stays empty instead of turning into the current folder.
    if (path[0] == '/' || path[0] == '\0') {
        full = path;
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof(cwd))) return false;
        full = cwd;
        // The root folder already ends in a slash, so none is added there.
        if (full.empty() || full.back() != '/') full += '/';
        full += path;
    }
    // The test leaves room for the terminator and comes before the copy, so dest keeps its old
    // content on failure.
    if (full.size() >= size) return false;
    memcpy(dest, full.c_str(), full.size() + 1);
    return true;
}

// Applies the same test that write_token uses when saving, so an unsuitable value is turned away
// here, whether or not -s was given.
static bool storable(const char *value, char option) {
    if (config_value_storable(value)) return true;
    fprintf(stderr,
            "The argument '%s' of -%c can not be stored in the config file ('#', ';' and blanks at its "
            "ends are not allowed).\n",
            value, option);
    return false;
}

// The path is built in a local buffer, so the current setting survives any refusal.
static void set_floppy(const char *name) {
    char full[sizeof(bx_options.floppy.path)];
    if (!storable(name, 'a')) return;
    if (!absolute_path(full, name, sizeof(full))) {
        fprintf(stderr, "Floppy image filename longer than %zu chars.\n", sizeof(full));
        return;
    }
    safe_strncpy(bx_options.floppy.path, full, sizeof(bx_options.floppy.path));
}

static void set_host_drive(const char *arg) {
    // Asks for the letter, the colon and at least two characters of path: "d:/a" passes, "d:/"
    // does not.
    if (strlen(arg) < 4 || arg[1] != ':') {
        fprintf(stderr, "Not enough parameters for -d\n");
        return;
    }
    int drive = toupper((unsigned char)arg[0]);
    if (drive < 'A' || drive > 'Z') {
        fprintf(stderr, "Drive out of [A-Z] range for -d\n");
        return;
    }
    const char *path = arg + 2;
    if (!storable(path, 'd')) return;
    // The letter gives the index, so "d:/atari" goes to entry 3. absolute_path writes straight
    // into the setting, which is fine because it leaves dest alone when it fails.
    char *dest = bx_options.vlkfs[drive - 'A'].config_path;
    if (!absolute_path(dest, path, sizeof(bx_options.vlkfs[0].config_path)))
        fprintf(stderr, "Path for drive %c: longer than %zu chars.\n", drive,
                sizeof(bx_options.vlkfs[0].config_path) - 1);
}

static void set_locale(const char *code) {
    // The position in this table is the stored value, so reordering or inserting entries changes
    // the meaning of saved settings.
    static const char *const codes[] = {"us", "de", "fr", "uk", "es", "it", "se", "ch", "cd", "tr",
                                        "fi", "no", "dk", "sa", "nl", "cz", "hu", "sk", "gr"};
    bx_options.tos.nvram_locale = -1;
    for (size_t i = 0; i < sizeof(codes) / sizeof(codes[0]); i++) {
        if (strcasecmp(code, codes[i]) == 0) {
            // Multiplying by 257 puts the index into both the low and the high byte: "de" is index
            // 1 and gives 0x0101, "fr" gives 0x0202.
            bx_options.tos.nvram_locale = (int64_t)i * 257;
            return;
        }
    }
    fprintf(stderr, "Error '%s', use one of:", code);
    for (const char *c : codes)
        fprintf(stderr, " %s", c);
    fprintf(stderr, "\n");
    exit(1);
}

// The argument of -option as a whole decimal number from lo to hi; anything else is refused with a
// message, the setting keeps its value and the start-up fails.
static bool decimal_argument(const char *arg, char option, long long lo, long long hi, long long &out) {
    // Parsing over the full range first separates the two messages: "12x" is not a number, 300 for
    // a byte is out of range. A number too big for long long gets the first message. out may be
    // overwritten even on refusal, so use it only after true.
    if (!whole_decimal(arg, LLONG_MIN, LLONG_MAX, out))
        fprintf(stderr, "The argument '%s' of -%c is not a decimal number.\n", arg, option);
    else if (out < lo || out > hi)
        fprintf(stderr, "The argument '%s' of -%c is outside %lld to %lld.\n", arg, option, lo, hi);
    else
        return true;
    refused_value = true;
    return false;
}

// -v, -r and -m set byte fields, which hold -128 to 255.
static void set_byte(const char *arg, char option, uint8_t &field) {
    long long v;
    // The cast folds both readings into one byte: -56 and 200 store the same bits.
    if (decimal_argument(arg, option, INT8_MIN, UINT8_MAX, v)) field = (uint8_t)v;
}

// Each long name maps to its short letter, so one switch serves both spellings. A new option needs
// the same letter in the getopt_long string, with a colon if it takes an argument; the all-null
// row ends the table.
static const struct option long_options[] = {
    {"fastram", required_argument, nullptr, 'F'},
    {"floppy", required_argument, nullptr, 'a'},
    {"resolution", required_argument, nullptr, 'r'},
    {"debug", no_argument, nullptr, 'D'},
    {"fullscreen", no_argument, nullptr, 'f'},
    {"nomouse", no_argument, nullptr, 'N'},
    {"refresh", required_argument, nullptr, 'v'},
    {"monitor", required_argument, nullptr, 'm'},
    {"disk", required_argument, nullptr, 'd'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"config", required_argument, nullptr, 'c'},
    {"save", no_argument, nullptr, 's'},
    {"gui", no_argument, nullptr, 'G'},
    {"swap-ide", no_argument, nullptr, 'S'},
    {"emutos", no_argument, nullptr, 'e'},
    {"locale", required_argument, nullptr, 'k'},
    {"lilo", no_argument, nullptr, 'l'},
    {"display", required_argument, nullptr, 'P'},
    // The help text names --halt, so it is accepted too.
    {"halt", no_argument, nullptr, 'H'},
    {nullptr, 0, nullptr, 0},
};

int process_cmdline(int argc, char **argv) {
    optind = 0; // a full restart of the parser, also when it ran before in this process
    int c;
    while ((c = getopt_long(argc, argv, "a:elHDF:Nfv:r:m:d:sc:GP:Sk:hV", long_options, nullptr)) != -1) {
        switch (c) {
        case 'a':
            set_floppy(optarg);
            break;
        case 'e':
            boot_emutos = true;
            break;
        case 'l':
            boot_lilo = true;
            break;
        case 'H':
            halt_on_reboot = true;
            break;
        case 'D':
            bx_options.startup.debugger = true;
            break;
        case 'F': {
            long long mb;
            if (!decimal_argument(optarg, 'F', LLONG_MIN, LLONG_MAX, mb)) break; // the range is checked below
            // The number is checked before the cast to int32_t, which would turn 4294967297 into
            // 1.
            if (check_fastram(mb))
                bx_options.global.fastram = (int32_t)mb;
            else
                refused_value = true;
            break;
        }
        case 'N':
            bx_options.startup.grab_mouse = false;
            break;
        case 'f':
            bx_options.video.fullscreen = true;
            break;
        case 'v':
            set_byte(optarg, 'v', bx_options.video.videl_refresh);
            break;
        case 'r':
            set_byte(optarg, 'r', (uint8_t &)bx_options.video.boot_color_depth);
            break;
        case 'm':
            set_byte(optarg, 'm', (uint8_t &)bx_options.video.videl_monitor);
            break;
        case 'd':
            set_host_drive(optarg);
            break;
        case 's':
            saveConfigFile = true;
            break;
        case 'G':
            startupGUI = true;
            break;
        case 'P':
            // A position too long for the field is cut, not refused.
            safe_strncpy(bx_options.video.window_pos, optarg, sizeof(bx_options.video.window_pos));
            break;
        case 'k':
            set_locale(optarg);
            break;
        // early_cmdline_check deals with these four; without the empty cases they would fall to
        // default and end the program.
        case 'c': // chosen before the file was read
        case 'S':
        case 'h':
        case 'V':
            break;
        default:
            // getopt_long lands here for an unknown option or a missing argument, after printing
            // its own message.
            usage(1);
        }
    }
    // The index of the first argument that is not an option.
    return optind;
}

bool decode_switches(int argc, char **argv) {
    if (!program_name && argc > 0) program_name = argv[0];
    // Cleared so that a refusal in an earlier pass does not fail this one.
    refused_value = false;

    char folder[1024];
    HostFilesys::getConfFolder(folder, sizeof(folder));
    // An empty name means that no file is read or saved below; -c can still supply one.
    config_file[0] = '\0';
    if (strlen(folder) + strlen("/config") >= sizeof(config_file)) {
        ndebug::pdbprintf("Config folder '%s' is too long: no config file is read or written there.", folder);
    } else {
        make_folder(folder);
        safe_strncpy(config_file, folder, sizeof(config_file));
        addFilename(config_file, "config", sizeof(config_file));
    }

    // Must run before read_config_file, which needs the final path and ide_swap.
    early_cmdline_check(argc, argv);
    // Defaults come first because the file only changes the keys it holds, and a refused number
    // keeps the value set here.
    preset_cfg();
    // A file that is there but cannot be read ends the start-up at once: booting on the defaults, or
    // saving them over it, would not be what its owner asked for.
    if (config_file[0] && read_config_file(config_file) == CONFIG_UNREADABLE) return false;
    // Runs after the file so that the options win over it.
    process_cmdline(argc, argv);
    // postload_cfg stands first so that it runs even when an option was refused.
    bool ok = postload_cfg() && !refused_value;
    // Options given on this command line are saved along with the rest. The result of saveSettings
    // does not change ok, so a failed write does not fail the start-up.
    if (saveConfigFile && config_file[0]) {
        if (!ok)
            ndebug::pdbprintf("Config file '%s' not saved: a setting was refused.", config_file);
        else
            saveSettings(config_file);
    }
    return ok;
}
