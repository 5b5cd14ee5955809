// The program run headless on guest programs built in the tree: console output, native features, the
// register dump and the three ways out (EMULOP_RETURN, NF_SHUTDOWN, a bogus EMUL_OP), a Linux kernel
// with its ramdisk, the start-up messages when there is nothing to boot, the bundle and the demo.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "support/guest_image.h"
#include "support/program_runner.h"

namespace {

// Runs the built program in a fresh directory, usually with a configuration written there, and
// judges it after its end by exit status, standard output and standard error. Guest console text
// is expected on standard output and start-up messages on standard error. The line helpers cut
// that text up, so a check can begin at a known line and ignore whatever was logged before it.
// Addresses in expected output come from the guest image's symbols, formatted as the dumps print
// them, so the expectations follow a rebuilt guest. Each test has a directory name of its own and
// shares no files with the others.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line))
        out.push_back(line);
    return out;
}

// The lines of `text` from the first one equal to `first`, at most `count` of them.
std::vector<std::string> lines_from(const std::string &text, const std::string &first, size_t count) {
    const std::vector<std::string> all = lines(text);
    // The end is clamped to the lines there are, so a short log gives fewer than `count` lines,
    // and no match gives an empty vector. Callers that index the result must assert its size
    // first.
    for (size_t i = 0; i < all.size(); i++)
        if (all[i] == first)
            return std::vector<std::string>(all.begin() + i, all.begin() + std::min(all.size(), i + count));
    return {};
}

// Eight lowercase digits padded with zeros, as in the register dumps: 0x71f0 becomes 000071f0.
std::string hex8(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%08x", v);
    return b;
}

// `extra` lands between FastRAM and [STARTUP], so it can only hold [GLOBAL] keys and must end with
// a newline, or the section header would join its last line. The empty Kernel leaves no kernel to
// load, and the start goes on to the ROM image.
std::string config_for_rom(const std::string &dir, const std::string &rom, const std::string &extra = "") {
    const std::string path = dir + "/config";
    write_file(path, "[GLOBAL]\nEmuTOS = " + guest_path(rom + ".bin") + "\nFastRAM = 16\n" + extra +
                         "[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n");
    return path;
}

TEST(Run, ConsoleNativeFeaturesAndRegisterDump) {
    const std::string dir = fresh_dir("run_console");
    const ProgramRun r = run_program({"-c", config_for_rom(dir, "machine_console"), "-e"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Hello from the console trap\n"
                     "[A]\n"
                     "[_x ]\n"
                     "[ ]\n"
                     "name: Velkor\n"
                     "short: Ve\n"
                     "long: Velkor " VELKOR_VERSION " (Host: linux/x86_64)\n"
                     "user: Velkor\n"
                     "NF_SHUTDOWN refused in user mode\n"
                     "bye\n");
    // The four pieces are searched as one string, so nothing may come between them, and the run of
    // 2047 characters must arrive neither cut nor split.
    EXPECT_NE(
        r.err.find("stderr says hi\n" + std::string(2047, 'x') + "\nstderr end\nstderr from user mode\n"),
        std::string::npos);

    const GuestImage img = load_guest_image("machine_console");
    // Seven lines are the heading, two of data registers, two of address registers, the status
    // register and the program counter.
    const std::vector<std::string> dump = lines_from(r.err, "Monitor 000071f0", 7);
    ASSERT_EQ(dump.size(), 7u) << r.err;
    EXPECT_EQ(dump[1], "d0 00010000 d1 " + hex8(img.sym("nf_call")) + " d2 00100000 d3 00200000")
        << "D0 kept by the refused call; D1 the stacked PC, on the call opcode";
    EXPECT_EQ(dump[2], "d4 00400000 d5 00300000 d6 00000000 d7 00000006");
    // Skipping 11 characters drops "a0 " and its eight digits, so the value of A0 is left
    // unchecked.
    EXPECT_EQ(dump[3].substr(11), " a1 00000006 a2 0000001c a3 00010000");
    EXPECT_EQ(dump[4], "a4 000007ff a5 00000006 a6 00010000 a7 00020000");
    EXPECT_EQ(dump[5], "sr 2000");
    // A prefix match: rfind with position 0 can only find the text at the start, and what follows
    // the opcode on that line is free.
    EXPECT_EQ(dump[6].rfind("pc " + hex8(img.sym("monitor")) + " instr 71f0", 0), 0u) << dump[6];
}

TEST(Run, EndsThroughNfShutdown) {
    const std::string dir = fresh_dir("run_shutdown");
    const ProgramRun r = run_program({"-c", config_for_rom(dir, "machine_shutdown"), "-e"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "shutting down\n");
}

TEST(Run, BogusEmulOpEndsWithAFailureStatus) {
    const std::string dir = fresh_dir("run_bogus");
    const ProgramRun r = run_program({"-c", config_for_rom(dir, "machine_bogus"), "-e"}, dir);
    EXPECT_NE(r.status, 0);
    const std::vector<std::string> out = lines(r.out);
    // Unlike the monitor's dump, this one is expected on standard output, after the guest's own
    // line and the fatal message: four register lines, then the status register, seven lines in
    // all.
    ASSERT_EQ(out.size(), 7u) << r.out;
    EXPECT_EQ(out[0], "about to fail");
    EXPECT_EQ(out[1], "FATAL: EMUL_OP called with bogus opcode 00007150");
    EXPECT_EQ(out[2].substr(0, 4), "d0 0");
    EXPECT_NE(out[2].find("d3 0000002a"), std::string::npos);
    // 2700 is supervisor mode with the interrupt mask at 7.
    EXPECT_EQ(out[6], "sr 2700");
}

TEST(Run, LinuxKernelWithRamdiskPrintsItsBootInformationAndIsReloadedAtReboot) {
    const std::string dir = fresh_dir("run_kernel");
    // The length of 1000 bytes comes back as 000003e8 in record 6, and the four bytes replaced at
    // the front come back as the big-endian long 12345678 in the guest's last line about the
    // ramdisk.
    std::string ramdisk(1000, 'r');
    ramdisk.replace(0, 4, "\x12\x34\x56\x78");
    write_file(dir + "/ramdisk", ramdisk);
    write_file(dir + "/config", "[GLOBAL]\nFastRAM = 16\n[SERIAL]\nSerport =\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel = " +
                                    guest_path("machine_kernel.elf") + "\nRamdisk = " + dir +
                                    "/ramdisk\nArgs = console=nfcon\n");
    const ProgramRun r = run_program({"-c", dir + "/config"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;

    // The boot information is expected right behind the kernel in memory, so its address is the
    // image's end symbol and moves whenever the guest program changes size.
    const std::string end = hex8(load_guest_image("machine_kernel").sym("_end"));
    // Each record prints its tag, its size and its data, and the size counts the four bytes of tag
    // and size. The command line has 32 characters, 33 with its terminating zero, padded to 36;
    // with the header that makes 40, or 0x28. FastRAM = 16 gives the second memory record,
    // 0x01000000 bytes at 0x01000000, and the ramdisk is placed at its start.
    const std::string boot = "kernel: started\n"
                             "kernel: bootinfo at " +
                             end +
                             "\n"
                             "record 00000001 00000008 00000002\n"
                             "record 00000002 00000008 00000004\n"
                             "record 00000003 00000008 00000004\n"
                             "record 00000004 00000008 00000004\n"
                             "record 00000005 0000000c 00000000 00e00000\n"
                             "record 00000005 0000000c 01000000 01000000\n"
                             "record 00000006 0000000c 01000000 000003e8\n"
                             "record 00000007 00000028 console=nfcon BOOT_IMAGE=vmlinux\n"
                             "record 00008000 00000008 00030000\n"
                             "record 00008001 00000008 00000003\n"
                             "kernel: end of records\n"
                             "kernel: ramdisk starts with 12345678\n";
    // The reboot goes through the loader's ROM stub, which reloads the kernel: the flag the first run
    // set in its data is clear again.
    EXPECT_EQ(r.out, boot + "kernel: rebooting\n" + boot + "kernel: second boot\n");
}

TEST(Run, KernelHaltsOnRebootWithH) {
    const std::string dir = fresh_dir("run_kernel_halt");
    write_file(dir + "/config",
               "[SERIAL]\nSerport =\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel = " + guest_path("machine_kernel.elf") + "\n");
    const ProgramRun r = run_program({"-c", dir + "/config", "-H"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string tail = "kernel: rebooting\n";
    // Without this check a shorter output would make the unsigned subtraction below wrap, and
    // substr would throw instead of failing with a message.
    ASSERT_GE(r.out.size(), tail.size());
    // Ending exactly here also shows that no second boot followed, which is what the same kernel
    // does without -H.
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << "the ROM stub's NF_SHUTDOWN ended the run";
}

TEST(Run, HostMemoryFaultEndsTheRunWithAFailureStatus) {
    const std::string dir = fresh_dir("run_segv");
    // The signal is tied to the guest's first line of output, so the machine is already executing
    // guest code when the fault arrives.
    const ProgramRun r = run_program_signalled({"-c", config_for_rom(dir, "machine_reboot"), "-e"}, dir,
                                               "first boot\n", SIGSEGV);
    EXPECT_EQ(r.status, 128 + SIGSEGV);
    // Only the leading digits of the PC are matched, because the signal can arrive at any
    // instruction of the guest's loop; they place it in the ROM at 0xe00000.
    EXPECT_NE(r.err.find("Gotcha! Illegal memory access. Atari PC = $e0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("If the Full History was enabled you would see the last 20 instructions here.\n"),
              std::string::npos);
}

TEST(Run, NoAudioDeviceRunsSilent) {
    const std::string dir = fresh_dir("run_no_audio");
    // A driver name SDL does not know makes opening the audio fail; the guest must still run to
    // its normal end and print its banner.
    const ProgramRun r =
        run_program({"-c", config_for_rom(dir, "demo"), "-e"}, dir, {{"SDL_AUDIODRIVER", "no_such_driver"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Velkor is running."), std::string::npos);
}

TEST(Run, NothingToBoot) {
    const std::string dir = fresh_dir("run_no_os");
    write_file(dir + "/config", "[GLOBAL]\nTOS = /nonexistent/tos.img\nEmuTOS = /nonexistent/etos.img\n"
                                "[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n");
    const std::vector<std::string> tail = {
        "No operating system found. Velkor can not boot!",
        "Visit https://emutos.sourceforge.io/ and get your copy of EmuTOS now."};

    // Without -e the start tries the kernel, then TOS, then EmuTOS, and each failure logs its line
    // in that order.
    ProgramRun r = run_program({"-c", dir + "/config"}, dir);
    EXPECT_NE(r.status, 0);
    std::vector<std::string> expected = {"Velkor LILO: Error loading kernel ''",
                                         "OS ROM image '/nonexistent/tos.img' not found.",
                                         "OS ROM image '/nonexistent/etos.img' not found."};
    expected.insert(expected.end(), tail.begin(), tail.end());
    // Asking for 10 lines when 5 are expected makes the comparison fail if anything more is logged
    // after the closing advice.
    EXPECT_EQ(lines_from(r.err, expected[0], 10), expected) << r.err;

    r = run_program({"-c", dir + "/config", "-e"}, dir);
    EXPECT_NE(r.status, 0);
    // Drops the TOS line, the second entry, and keeps the rest: with -e that image is not even
    // looked for.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(lines_from(r.err, expected[0], 10), expected) << "-e skips TOS";
}

TEST(Run, WrongTosFallsBackToEmutos) {
    const std::string dir = fresh_dir("run_wrong_tos");
    // The file exists and has 512 KB, so it is the contents that get it refused. The run leaves
    // out -e, since that option would skip TOS and the fallback would not be tested.
    write_file(dir + "/tos.img", std::string(512 * 1024, '\0'));
    const ProgramRun r =
        run_program({"-c", config_for_rom(dir, "machine_shutdown", "TOS = " + dir + "/tos.img\n")}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> log = lines_from(r.err, "Velkor LILO: Error loading kernel ''", 3);
    ASSERT_EQ(log.size(), 3u) << r.err;
    EXPECT_EQ(log[1], "Wrong TOS version. You need the original TOS 4.04.");
    EXPECT_EQ(log[2].rfind("EmuTOS 2026/04/15 loading from '", 0), 0u);
    EXPECT_EQ(r.out, "shutting down\n");
}

TEST(Run, MissingConfigurationFileIsWrittenAfterTheCommandLine) {
    const std::string dir = fresh_dir("run_missing_config");
    // The setup GUI opens at start and waits for the user; a termination request (as a closed window) lets
    // the start go on. It is sent once the input is set up, whose start drops the events queued before.
    const ProgramRun r = run_program_signalled({"-c", dir + "/config", "-e", "-F", "4"}, dir,
                                               "Could not open joystick", SIGTERM, true);
    EXPECT_NE(r.status, 0) << "the default EmuTOS image is not there";
    // A run ended by a signal would show 128 plus its number, 143 for SIGTERM. A smaller status
    // that is not zero means the program took the request, went on and failed at the missing
    // image.
    EXPECT_LT(r.status, 128) << "ended by itself";
    const std::vector<std::string> err = lines(r.err);
    ASSERT_GE(err.size(), 3u);
    EXPECT_EQ(err[0].rfind("Velkor " VELKOR_VERSION, 0), 0u) << "the banner comes first";
    EXPECT_NE(err[1].find("'" + dir + "/config' not found"), std::string::npos) << err[1];
    EXPECT_EQ(err[2], "NVRAM not found at '" + dir + "/.velkor/nvram'") << "outside the bundle: ~/.velkor";
    // Checked before the entries are indexed, so a start that stops early fails here instead of
    // reading past the vector.
    ASSERT_GE(err.size(), 6u);
    EXPECT_EQ(err[3], "BPF(0): unsupported type 'ptp") << "the default [ETH0] Type";
    EXPECT_EQ(err[4], "Could not open joystick 0") << "the default joystick 1 of the keyboard processor";
    EXPECT_EQ(err[5].rfind("Velkor LILO: Error loading kernel", 0), 0u);
    const std::string written = read_file(dir + "/config");
    // The 4 comes from -F on the command line, which shows that the options were applied before
    // the file was written.
    EXPECT_NE(written.find("FastRAM = 4\n"), std::string::npos) << written;
}

TEST(Run, RefusedFastRamEndsTheStartUp) {
    const std::string dir = fresh_dir("run_fastram");
    // -F overrides the FastRAM = 16 in the file. The demo guest prints a banner when it runs, so
    // empty standard output shows the start was refused before the boot.
    const ProgramRun r = run_program({"-c", config_for_rom(dir, "demo"), "-e", "-F", "5000"}, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "") << "the machine never ran";
}

TEST(Run, BundleFindsItsConfigurationFolder) {
    const std::string dir = fresh_dir("run_bundle");
    const std::string bundled = VELKOR_BINARY_DIR "/Velkor.app/Contents/MacOS/velkor";
    const std::string config = config_for_rom(dir, "demo");
    // HOME points into the test's directory, so the search cannot meet the user's real folders.
    // Each candidate is printed with 1 if it is a directory and 0 if not; here neither exists yet,
    // so both are listed.
    ProgramRun r = run_program({"-c", config, "-e"}, dir, {{"HOME", dir}}, bundled);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("--> " + dir + "/.velkor 0\n--> " + dir + "/.config/velkor 0\n", 0), 0u) << r.out;

    // The start-up created the chosen folder; now the first entry is a directory and ends the search.
    struct stat st;
    // The second run depends on the folder the first one left behind, so the order of the two runs
    // matters.
    ASSERT_EQ(stat((dir + "/.velkor").c_str(), &st), 0);
    r = run_program({"-c", config, "-e"}, dir, {{"HOME", dir}}, bundled);
    EXPECT_EQ(r.out.rfind("--> " + dir + "/.velkor 1\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("--> " + dir + "/.config"), std::string::npos);
}

TEST(Run, DemoPrintsItsBanner) {
    const std::string dir = fresh_dir("run_demo");
    // Uses the configuration made by the build, not one written here, so the demo is tested as it
    // is set up in the build tree.
    const ProgramRun r = run_program({"-c", VELKOR_BINARY_DIR "/demo/config", "-e"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Velkor is running."), std::string::npos) << r.out;
}

} // namespace
