// Runs the built program headless in a child process and collects its exit status and output.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProgramRun {
    int status = -1; // exit status; 128 + n when signal n ended it
    std::string out, err;
};

// Runs `program` (the built velkor by default) with the arguments in `dir`, with SDL's dummy drivers and
// the extra environment; a run that does not end within two minutes is killed.
ProgramRun run_program(const std::vector<std::string> &args, const std::string &dir,
                       const std::map<std::string, std::string> &env = {}, const std::string &program = "");

// The same in two steps, for a test that talks to the program while it runs.
pid_t start_program(const std::vector<std::string> &args, const std::string &dir,
                    const std::map<std::string, std::string> &env = {}, const std::string &program = "");
ProgramRun finish_program(pid_t pid, const std::string &dir);

// The same, but once the program has written `text` to standard output (or, with on_stderr, to standard
// error) it receives `signal`.
ProgramRun run_program_signalled(const std::vector<std::string> &args, const std::string &dir,
                                 const std::string &text, int signal, bool on_stderr = false,
                                 const std::map<std::string, std::string> &env = {},
                                 const std::string &program = "");

// Runs the shell script in `dir` under an X server of its own (xvfb-run, 1024x768x24), with SDL on X11
// and the built program's path in $VELKOR; the server's number comes from the process id (within
// `servers` numbers from `first_server`), so that runs side by side do not race for the first free one.
// The leak check is off: the X library keeps a few bytes to the end.
// Why a test of the built program under Xvfb does not run here, or "" when it does: VELKOR_XVFB must
// name `kind` (as its entry in tests/xvfb.cmake sets it), and xvfb-run and /usr/bin/`tool` be there.
std::string xvfb_skip_reason(const std::string &kind, const std::string &tool);

ProgramRun run_under_xvfb(const std::string &script, const std::string &dir, int first_server = 200,
                          int servers = 500);

// A fresh empty folder for one test.
std::string fresh_dir(const std::string &name);
void write_file(const std::string &path, const std::string &text);
std::string read_file(const std::string &path);
