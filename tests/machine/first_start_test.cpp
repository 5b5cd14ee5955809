// What a new user meets first, with the built program: the configuration folder made under the home
// folder whatever folder the program starts in, configuration files that cannot be read, and media that
// are no image files, none of which may hold the start or a guest's reset.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "hardware/rtc.h"
#include "support/guest_image.h"
#include "support/output_checks.h"
#include "support/program_runner.h"

namespace {

// The program started in `cwd` (its output goes to `logs`), killed when it runs longer than 5 s; `prefix`
// runs it through another command (setpriv, to drop rights). With `closing`, a termination request (as
// a closed window) reaches it once that text is on its standard error.
ProgramRun run_in(const std::string &cwd, const std::vector<std::string> &args, const std::string &logs,
                  std::map<std::string, std::string> env, const std::string &prefix = "",
                  const char *closing = nullptr) {
    std::vector<std::string> sh = {
        "-c", "cd \"$START\" && exec " + prefix + " timeout -s KILL 5 \"$VELKOR\" \"$@\"", "sh"};
    sh.insert(sh.end(), args.begin(), args.end());
    env["START"] = cwd;
    env["VELKOR"] = VELKOR_PROGRAM;
    if (closing) return run_program_signalled(sh, logs, closing, SIGTERM, true, env, "/bin/sh");
    return run_program(sh, logs, env, "/bin/sh");
}

TEST(FirstStart, ConfigurationFolderUnderTheHomeFolder) {
    const std::string dir = fresh_dir("first_start");
    const std::string home = dir + "/home", first = dir + "/first", second = dir + "/second";
    for (const std::string &d : {home, first, second})
        mkdir(d.c_str(), 0755);

    // No operating system to boot: the run fails, but only after the settings and the NVRAM (with the
    // keyboard and language of -k de) were written. The missing file opens the setup GUI at start, which
    // waits for the user until the window is closed (once the input is set up, whose start drops the
    // events queued before).
    ProgramRun r = run_in(first, {"-k", "de"}, dir, {{"HOME", home}}, "", "Could not open joystick");
    EXPECT_NE(r.status, 137) << "ended within 5 s";
    EXPECT_TRUE(std::filesystem::is_empty(first)) << "nothing in the folder it started in";
    const std::string conf = home + "/.velkor";
    EXPECT_NE(r.err.find("Config file '" + conf + "/config' not found."), std::string::npos) << r.err;
    EXPECT_NE(read_file(conf + "/config").find("[GLOBAL]\n"), std::string::npos);
    const std::string nvram = read_file(conf + "/nvram");
    ASSERT_EQ(nvram.size(), (size_t)RTC::FILE_BYTES);
    const int language = 20 - RTC::FILE_FIRST, keyboard = 21 - RTC::FILE_FIRST; // NVRAM bytes 20 and 21
    EXPECT_EQ(nvram[language], 1);
    EXPECT_EQ(nvram[keyboard], 1);

    // From another folder, without -k: the same file is read, and the NVRAM byte survives its save.
    r = run_in(second, {}, dir, {{"HOME", home}});
    EXPECT_TRUE(std::filesystem::is_empty(second));
    EXPECT_NE(r.err.find("Using config file: '" + conf + "/config'"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("NVRAM not found"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(conf + "/nvram"), nvram);
}

// A configuration file that is there but cannot be read: one line naming it with the reason, status 1,
// nothing written, and never a wait in its open.
TEST(FirstStart, UnreadableConfigurationFileEndsTheStart) {
    const std::string dir = fresh_dir("first_start_unreadable");
    const std::string folder = dir + "/folder", fifo = dir + "/fifo", locked = dir + "/locked";
    mkdir(folder.c_str(), 0755);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    write_file(locked, "[GLOBAL]\nFastRAM = 8\n");
    chmod(locked.c_str(), 0);
    // As root the file can be read whatever its mode: the unreadable case runs without the rights that
    // override file modes, still as root, so the program and its folders stay reachable wherever the
    // tree lies.
    std::string as_user;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "setpriv missing: cannot drop root's rights";
        as_user = "setpriv --bounding-set=-dac_override,-dac_read_search";
    }
    const struct {
        std::string path;
        const char *reason;
        std::string prefix;
    } cases[] = {
        {folder, "Is a directory", ""},
        {fifo, "Is a FIFO", ""},
        {"/dev/zero", "Is a character device", ""},
        {locked, "Permission denied", as_user},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string home = fresh_dir("first_start_unreadable/home");
        const ProgramRun r = run_in(dir, {"-c", c.path, "-s"}, dir, {{"HOME", home}}, c.prefix);
        EXPECT_EQ(r.status, 1) << r.err;
        const std::vector<std::string> named = lines_with(r.err, c.path);
        ASSERT_EQ(named.size(), 1u) << r.err;
        EXPECT_EQ(named[0],
                  "Error while reading/processing the '" + c.path + "' config file: " + c.reason + ".");
        EXPECT_EQ(r.out, "");
        struct stat st;
        EXPECT_NE(stat((home + "/.velkor/nvram").c_str(), &st), 0) << "no NVRAM written";
        EXPECT_NE(stat((home + "/.velkor/config").c_str(), &st), 0) << "no configuration written";
    }
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "-s saved nothing over it";
}

// A FIFO named as every medium: the start and the guest's RESET go on without waiting, each drive says
// once per opening why it stays empty.
TEST(FirstStart, FifoMediaNeverHoldTheMachine) {
    const std::string dir = fresh_dir("first_start_media");
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const bool readonly : {false, true}) {
        SCOPED_TRACE(readonly ? "read-only disk" : "read-write disk");
        write_file(dir + "/config", "[GLOBAL]\nEmuTOS = " + guest_path("machine_reset.bin") +
                                        "\nFloppy = " + fifo +
                                        "\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n"
                                        "[IDE0]\nPresent = Yes\nReadOnly = " +
                                        (readonly ? "Yes" : "No") + "\nPath = " + fifo +
                                        "\nCylinders = 1\nHeads = 1\nSectorsPerTrack = 8\n"
                                        "[IDE1]\nPresent = Yes\nIsCDROM = Yes\nPath = " +
                                        fifo + "\n");
        const ProgramRun r = run_in(dir, {"-c", dir + "/config", "-e"}, dir, {});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "before reset\nafter reset\n");
        // Once at the start, once at the reset.
        EXPECT_EQ(lines_with(r.err, "FDC A: can not open the floppy image '" + fifo + "': Is a FIFO").size(),
                  2u)
            << r.err;
        EXPECT_EQ(lines_with(r.err, "could not open hard drive image file '" + fifo + "': Is a FIFO").size(),
                  2u);
        EXPECT_EQ(lines_with(r.err, "open cd failed for " + fifo + ": Is a FIFO").size(), 2u);
        EXPECT_EQ(lines_with(r.err, fifo).size(), 6u) << r.err;
    }
}

} // namespace
