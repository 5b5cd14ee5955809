// Helpers of the configuration tests: temporary folders, whole-file reads and writes, and running code
// in a child process with its exit status, standard output and standard error captured.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/parameters.h"

struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/velkor-config-XXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

inline std::string read_file(const std::string &path) {
    std::string s;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

inline void write_file(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

struct ChildResult {
    int status = -1000; // exit status, or -1000 when the child did not exit normally
    std::string out, err;
    std::string state; // what the child wrote into its state file
};

// Runs body in a forked child with stdout and stderr sent to files; body writes whatever the parent
// should see into the state file. The child ends with status 0 when body returns.
inline ChildResult run_child(const std::function<void(FILE *state)> &body) {
    TempDir tmp;
    std::string out = tmp / "out", err = tmp / "err", state = tmp / "state";
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int n = open("/dev/null", O_RDONLY);
        dup2(o, 1);
        dup2(e, 2);
        dup2(n, 0);
        FILE *s = fopen(state.c_str(), "wb");
        body(s);
        fclose(s);
        fflush(nullptr);
        _exit(0);
    }
    ChildResult r;
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    r.out = read_file(out);
    r.err = read_file(err);
    r.state = read_file(state);
    return r;
}

// A clean settings record and command-line state, as at program start.
inline void reset_settings() {
    memset(&bx_options, 0, sizeof(bx_options));
    memset(&hotkeys, 0, sizeof(hotkeys));
    config_file[0] = '\0';
    ide_swap = boot_emutos = boot_lilo = halt_on_reboot = startupGUI = saveConfigFile = false;
}
