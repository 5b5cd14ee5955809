// The command line: the start-up configuration pass (decode_switches), the options, the globals only the
// command line sets, and the small path helpers for files in the configuration and data folders.
#pragma once

#include <cstddef>

// Globals of the command line.
extern char config_file[512];
extern bool ide_swap;
extern bool boot_emutos;
extern bool boot_lilo;
extern bool halt_on_reboot;
extern bool startupGUI;
extern bool saveConfigFile;
extern const char *program_name;

// The configuration folder chosen by the application shell (1024 bytes). Defined in cmdline.cpp until the
// shell owns it.
extern char gVelkorFilesDirectory[1024];

// The start-up pass: defaults, configuration file, options, post-load, save when asked. Returns false
// when a setting had to be refused (a FastRAM size the guest map cannot hold); the start-up should
// then end with a non-zero status.
bool decode_switches(int argc, char **argv);
void early_cmdline_check(int argc, char **argv);
int process_cmdline(int argc, char **argv);
[[noreturn]] void usage(int status);

const char *getConfigFile();
char *addFilename(char *buffer, const char *file, size_t bufsize);
char *getConfFilename(const char *file, char *buffer, size_t bufsize);
char *getDataFilename(const char *file, char *buffer, size_t bufsize);
char *safe_strncpy(char *dest, const char *src, size_t size);
