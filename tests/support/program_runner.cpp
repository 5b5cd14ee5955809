/*
 * Starts a program in a forked child whose output goes to files in the test's folder, then waits
 * for it and reads those files back. Start and finish are separate so that a test can act on the
 * running child; run_program joins them, and the signalled and Xvfb runs build on the same steps.
 * Because the output is found again by folder, runs going on at once need different folders.
 */
#include "support/program_runner.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/device_fixture.h"

pid_t start_program(const std::vector<std::string> &args, const std::string &dir,
                    const std::map<std::string, std::string> &env, const std::string &program) {
    const std::string exe = program.empty() ? VELKOR_PROGRAM : program;
    const std::string out_path = dir + "/stdout.txt", err_path = dir + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        // 126 means the setup failed, 127 below that the program could not be executed.
        if (out < 0 || err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        hide_host_serial_port();
        setenv("HOME", dir.c_str(), 1); // the configuration folder (and its NVRAM) of the test's own
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Applied last, so a caller can override the defaults above, as run_under_xvfb does with
        // SDL_VIDEODRIVER.
        for (const auto &[k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        std::vector<char *> argv{(char *)exe.c_str()};
        for (const std::string &a : args)
            argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        // The timer survives execv, so a program still running after 120 seconds gets SIGALRM,
        // which by default ends it with status 128 + 14 = 142.
        alarm(120);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

ProgramRun finish_program(pid_t pid, const std::string &dir) {
    ProgramRun run;
    int wstatus = 0;
    // A failed fork gives -1, which waitpid would take to mean any child; status then stays -1.
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid)
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.out = read_file(dir + "/stdout.txt");
    run.err = read_file(dir + "/stderr.txt");
    return run;
}

ProgramRun run_program(const std::vector<std::string> &args, const std::string &dir,
                       const std::map<std::string, std::string> &env, const std::string &program) {
    return finish_program(start_program(args, dir, env, program), dir);
}

ProgramRun run_program_signalled(const std::vector<std::string> &args, const std::string &dir,
                                 const std::string &text, int signal, bool on_stderr,
                                 const std::map<std::string, std::string> &env, const std::string &program) {
    const pid_t pid = start_program(args, dir, env, program);
    const std::string watched = dir + (on_stderr ? "/stderr.txt" : "/stdout.txt");
    // Polls the output until the text shows or the program ends on its own.
    for (;;) {
        if (read_file(watched).find(text) != std::string::npos) {
            kill(pid, signal);
            break;
        }
        siginfo_t info = {};
        // WNOWAIT leaves an ended child to be reaped by finish_program, which still needs its
        // status; si_pid stays 0 while the child runs.
        if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
        usleep(10000);
    }
    return finish_program(pid, dir);
}

std::string xvfb_skip_reason(const std::string &kind, const std::string &tool) {
    const char *v = getenv("VELKOR_XVFB");
    if (!v || kind != v) return "runs under tests/xvfb.cmake's entry (VELKOR_XVFB=" + kind + ")";
    if (access("/usr/bin/xvfb-run", X_OK) != 0 || access(("/usr/bin/" + tool).c_str(), X_OK) != 0)
        return "xvfb-run or " + tool + " missing";
    return "";
}

ProgramRun run_under_xvfb(const std::string &script, const std::string &dir, int first_server,
                          int servers) {
    // Process 12345 gives 200 + 12345 % 500 = 545; -a lets xvfb-run move on if that number is
    // taken.
    const std::string server = std::to_string(first_server + getpid() % servers);
    const char *asan = getenv("ASAN_OPTIONS");
    // The child's setenv replaces the whole variable, so the inherited options are copied in
    // front.
    const std::string asan_options = std::string(asan ? asan : "") + ":detect_leaks=0";
    return run_program(
        {"-a", "-n", server, "-s", "-screen 0 1024x768x24", "sh", "-c", script}, dir,
        {{"SDL_VIDEODRIVER", "x11"}, {"VELKOR", VELKOR_PROGRAM}, {"ASAN_OPTIONS", asan_options}},
        "/usr/bin/xvfb-run");
}

std::string fresh_dir(const std::string &name) {
    const std::string dir = testing::TempDir() + "velkor_" + name;
    const std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return dir;
}

void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
}

// A file that cannot be opened yields an empty string, so polling may begin before the child has
// created it.
std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
