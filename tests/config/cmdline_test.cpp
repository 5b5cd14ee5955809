// The command line: each argument list runs the whole start-up configuration pass in a child process,
// and the exit status, the output, the settings and the saved file are compared with the table.
#include <gtest/gtest.h>
#include <vector>

#include "config_test_util.h"
#include "core/config_file.h"
#include "cpu/memory.h"
#include "host/hostfilesys.h"

namespace {

// Travels from the child to the parent as raw bytes, so it must stay plain data: a std::string or
// a pointer would refer to the child's memory. A new field also has to be filled in run_cmdline.
struct CmdState {
    bool result;
    bool ide_swap, boot_emutos, boot_lilo, halt_on_reboot, startupGUI, saveConfigFile;
    char config_file[512];
    uint32_t fastram_size;
};

// What the parent knows about one run. When the child exits inside decode_switches, st and opts
// keep their zeros, so a check on them means something just for a finished run; child and saved
// are filled either way.
struct CmdRun {
    ChildResult child;
    CmdState st{};
    bx_options_t opts{};
    bool finished = false; // decode_switches returned
    std::string conf, cwd; // the configuration folder and the current folder of the run
    std::string saved;     // the default configuration file after the run
};

// Lays out conf and work under dir, runs decode_switches in a child and collects the results. The
// child is needed because some options end the process, and because the run changes global
// settings, HOME and the current folder, which must not reach the next row.
CmdRun run_cmdline(const std::vector<std::string> &args, const char *config_text, const TempDir &dir) {
    CmdRun run;
    run.conf = dir / "conf";
    run.cwd = dir / "work";
    mkdir(run.cwd.c_str(), 0755);
    // Without a text not even the conf folder is made, so the program meets a first start and has
    // to create both folder and file.
    if (config_text) {
        mkdir(run.conf.c_str(), 0755);
        write_file(run.conf + "/config", config_text);
    }
    run.child = run_child([&](FILE *state) {
        reset_settings();
        safe_strncpy(gVelkorFilesDirectory, run.conf.c_str(), sizeof(gVelkorFilesDirectory));
        setenv("HOME", (dir / "home").c_str(), 1);
        // No row expects status 99, so a failed change of folder shows up as a wrong status and
        // not as a strange path.
        if (chdir(run.cwd.c_str()) != 0) _exit(99);
        std::vector<std::string> a = {"velkor"};
        a.insert(a.end(), args.begin(), args.end());
        std::vector<char *> argv;
        // argv points into the strings of a, so a must not grow or change after this loop.
        for (auto &s : a)
            argv.push_back(s.data());
        // The closing null follows the convention for argv and is not part of the count passed,
        // which is a.size().
        argv.push_back(nullptr);
        CmdState st{};
        st.result = decode_switches((int)a.size(), argv.data());
        st.ide_swap = ide_swap;
        st.boot_emutos = boot_emutos;
        st.boot_lilo = boot_lilo;
        st.halt_on_reboot = halt_on_reboot;
        st.startupGUI = startupGUI;
        st.saveConfigFile = saveConfigFile;
        memcpy(st.config_file, config_file, sizeof(st.config_file));
        st.fastram_size = FastRAMSize;
        // The order and sizes of these two records must match the parent's reading below. An exit
        // inside decode_switches skips both writes.
        fwrite(&st, sizeof(st), 1, state);
        fwrite(&bx_options, sizeof(bx_options), 1, state);
    });
    // An exact size is required, so an empty or partial state counts as not finished and is not
    // copied.
    if (run.child.state.size() == sizeof(CmdState) + sizeof(bx_options_t)) {
        run.finished = true;
        memcpy(&run.st, run.child.state.data(), sizeof(CmdState));
        memcpy(&run.opts, run.child.state.data() + sizeof(CmdState), sizeof(bx_options_t));
    }
    run.saved = read_file(run.conf + "/config");
    return run;
}

// Compared in full with standard output, both for a help request (status 0) and after a bad option
// (status 1). A new or reworded option has to be entered here as well.
const char USAGE[] = "Usage: velkor [OPTIONS]\n"
                     "Options:\n"
                     "  -a, --floppy NAME          floppy image file NAME\n"
                     "  -e, --emutos               boot EmuTOS\n"
                     "  -N, --nomouse              don't grab mouse at startup\n"
                     "  -f, --fullscreen           start in fullscreen\n"
                     "  -v, --refresh <X>          VIDEL refresh rate in VBL (default 2)\n"
                     "  -r, --resolution <X>       boot in X color depth [1,2,4,8,16]\n"
                     "  -m, --monitor <X>          attached monitor: 0 = VGA, 1 = TV\n"
                     "  -c, --config FILE          read different configuration file\n"
                     "  -s, --save                 save configuration file\n"
                     "  -S, --swap-ide             swap IDE drives\n"
                     "  -P <X,Y> or <center>       set window position\n"
                     "  -k, --locale <XY>          set NVRAM keyboard layout and language\n"
                     "  -h, --help                 display this help and exit\n"
                     "  -V, --version              output version information and exit\n"
                     "  -G, --gui                  open GUI at startup\n"
                     "  -d, --disk CHAR:PATH[:]    HostFS mapping, e.g. d:/atari/d_drive\n"
                     "  -l, --lilo                 boot a linux kernel\n"
                     "  -H, --halt                 linux kernel halts on reboot\n"
                     "  -F, --fastram SIZE         FastRAM size (in MB)\n"
                     "  -D, --debug                start debugger\n";

// Compared in full with standard error, so the test matches a program that reports exactly these
// features.
const char VERSION[] =
    "HW Configuration:\n"
    "CPU JIT compiler : disabled\n"
    "Full MMU         : enabled\n"
    "FPU              : MPFR\n"
    "DSP              : enabled\n"
    "DSP disassembler : disabled\n"
    "OpenGL support   : enabled\n"
    "Native features  : audio bootstrap xhdi ethernet hostfs cdrom(sdl) jpeg vdi(opengl,sw) "
    "clipboard\n";

// Two settings that tell the sources apart: FastRAM is 0 when no file exists and 8 here, and Bits
// is 8 here against 12 in other.cfg.
const char CONFIG[] = "[GLOBAL]\nFastRAM = 8\n[AUDIO]\nBits = 8\n";

bool has(const std::string &s, const std::string &part) {
    return s.find(part) != std::string::npos;
}

// One row of the table. args leaves out the program name, which run_cmdline adds, and check runs
// after the exit status has been compared.
struct CmdCase {
    const char *name;
    std::vector<std::string> args;
    const char *config; // the default configuration file, or null for none
    int status;
    std::function<void(const CmdRun &)> check;
};

TEST(CommandLine, Table) {
    const CmdCase cases[] = {
        {"no configuration file: defaults, command line, then saved; GUI at start",
         {"-a", "/img/floppy.st"},
         nullptr,
         0,
         [](const CmdRun &r) {
             EXPECT_TRUE(has(r.child.err, "Config file '" + r.conf +
                                              "/config' not found. It's been created with "
                                              "default values. Edit it to suit your needs."));
             // Neither -s nor -G was given: the missing file alone turns on saving and the GUI.
             EXPECT_TRUE(r.st.saveConfigFile);
             EXPECT_TRUE(r.st.startupGUI);
             // The floppy from the command line is already in the new file, so saving comes after
             // the options have been applied.
             EXPECT_TRUE(has(r.saved, "[GLOBAL]\nFastRAM = 0\nFloppy = /img/floppy.st\n")) << r.saved;
             // The second space is the value itself: a blank stands for the boot drive.
             EXPECT_TRUE(has(r.saved, "BootDrive =  \n"));
             EXPECT_TRUE(has(r.saved, "Setup = 44:0x400\n"));
         }},
        {"existing file is read, not saved",
         {},
         CONFIG,
         0,
         [](const CmdRun &r) {
             EXPECT_TRUE(has(r.child.err, "Using config file: '" + r.conf + "/config'"));
             EXPECT_EQ(r.opts.audio.bits, 8);
             // The file counts in megabytes and FastRAMSize in bytes: 8 << 20 is 8388608.
             EXPECT_EQ(r.st.fastram_size, 8u << 20);
             EXPECT_FALSE(r.st.saveConfigFile);
             EXPECT_FALSE(r.st.startupGUI);
             // The file stays as it was byte for byte; settings it does not mention are not filled
             // in.
             EXPECT_EQ(r.saved, CONFIG);
         }},
        {"-h", {"-h"}, CONFIG, 0, [](const CmdRun &r) { EXPECT_EQ(r.child.out, USAGE); }},
        {"--help after other options",
         {"-f", "--help"},
         CONFIG,
         0,
         [](const CmdRun &r) { EXPECT_EQ(r.child.out, USAGE); }},
        {"-V",
         {"-V"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             // The match is exact, so no message about a configuration file may come before the
             // version text.
             EXPECT_EQ(r.child.err, VERSION);
             EXPECT_EQ(r.child.out, "");
         }},
        {"--version", {"--version"}, CONFIG, 0, [](const CmdRun &r) { EXPECT_EQ(r.child.err, VERSION); }},
        {"unknown long option",
         {"--bogus"},
         CONFIG,
         1,
         [](const CmdRun &r) {
             // The wording is that of getopt_long; the program adds its usage text on standard
             // output.
             EXPECT_TRUE(has(r.child.err, "unrecognized option '--bogus'")) << r.child.err;
             EXPECT_EQ(r.child.out, USAGE);
         }},
        {"unknown short option",
         {"-x"},
         CONFIG,
         1,
         [](const CmdRun &r) { EXPECT_TRUE(has(r.child.err, "invalid option -- 'x'")) << r.child.err; }},
        {"option without its argument",
         {"-v"},
         CONFIG,
         1,
         [](const CmdRun &r) {
             EXPECT_TRUE(has(r.child.err, "option requires an argument -- 'v'")) << r.child.err;
             EXPECT_EQ(r.child.out, USAGE);
         }},
        {"-c without a file",
         {"-c"},
         CONFIG,
         1,
         [](const CmdRun &r) {
             // Here neither getopt's message nor the usage text appears, unlike for -v without its
             // argument.
             EXPECT_EQ(r.child.err, "config switch requires one parameter\n");
             EXPECT_EQ(r.child.out, "");
         }},
        {"--config chooses the file",
         {"--config", "../other.cfg"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             // The name is kept as typed and resolves against the work folder, which leads to the
             // other.cfg that the loop below writes beside it.
             EXPECT_STREQ(r.st.config_file, "../other.cfg");
             EXPECT_TRUE(has(r.child.err, "Using config file: '../other.cfg'"));
             EXPECT_EQ(r.opts.audio.bits, 12);
         }},
        {"--config=FILE chooses nothing",
         {"--config=../other.cfg"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             // Joined with an equals sign the name has no effect: the default file is read and
             // Bits is 8, not 12.
             EXPECT_EQ(std::string(r.st.config_file), r.conf + "/config");
             EXPECT_EQ(r.opts.audio.bits, 8);
         }},
        {"switches",
         {"-e", "-l", "-H", "-D", "-N", "-f", "-G", "-S", "-s"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             EXPECT_TRUE(r.st.boot_emutos && r.st.boot_lilo && r.st.halt_on_reboot && r.st.startupGUI &&
                         r.st.ide_swap && r.st.saveConfigFile);
             EXPECT_TRUE(r.opts.startup.debugger);
             // This switch works in reverse: giving -N clears the setting, and the file then holds
             // No.
             EXPECT_FALSE(r.opts.startup.grab_mouse);
             EXPECT_TRUE(r.opts.video.fullscreen);
             EXPECT_TRUE(has(r.saved, "Debugger = Yes\n")) << r.saved;
             EXPECT_TRUE(has(r.saved, "GrabMouse = No\n"));
             EXPECT_TRUE(has(r.saved, "FullScreen = Yes\n"));
         }},
        {"long switches",
         {"--emutos", "--lilo", "--halt", "--debug", "--nomouse", "--fullscreen", "--gui", "--swap-ide"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             EXPECT_TRUE(r.st.boot_emutos && r.st.boot_lilo && r.st.halt_on_reboot && r.st.startupGUI &&
                         r.st.ide_swap);
             // Changed settings do not cause a save by themselves; this row has no -s and the file
             // existed.
             EXPECT_FALSE(r.st.saveConfigFile);
             EXPECT_TRUE(r.opts.startup.debugger && r.opts.video.fullscreen && !r.opts.startup.grab_mouse);
         }},
        {"-S works only as a separate argument",
         {"-fS"},
         "[IDE0]\nPresent = Yes\n",
         0,
         [](const CmdRun &r) {
             // Bundled behind -f the S does nothing, so the [IDE0] section stays with drive 0.
             EXPECT_FALSE(r.st.ide_swap);
             EXPECT_TRUE(r.opts.ide[0].present);
         }},
        {"-S swaps the IDE sections",
         {"-S"},
         "[IDE0]\nPresent = Yes\n",
         0,
         [](const CmdRun &r) {
             // The swap moves the settings themselves: what the file says for IDE0 ends up at
             // index 1.
             EXPECT_TRUE(r.opts.ide[1].present);
             EXPECT_FALSE(r.opts.ide[0].present);
         }},
        {"-F overrides the file",
         {"-F", "16"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             EXPECT_TRUE(r.st.result);
             // The file says 8, so options must be applied after the file is read.
             EXPECT_EQ(r.opts.global.fastram, 16);
             EXPECT_EQ(r.st.fastram_size, 16u << 20);
         }},
        {"-F at the top of the map",
         {"--fastram", "4064"},
         CONFIG,
         0,
         [](const CmdRun &r) { EXPECT_EQ(r.st.fastram_size, 0xFE000000u); }},
        {"-F above the map is refused and nothing is saved",
         {"--fastram", "4065", "-s"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             // The row above accepts 4064 MB, which is 0xFE000000 bytes; one megabyte more is
             // refused. The refusal is a false return value and not an exit, so the status is 0
             // and the settings can still be examined.
             EXPECT_FALSE(r.st.result);
             EXPECT_TRUE(has(r.child.err, "FastRAM size of 4065 MB refused")) << r.child.err;
             EXPECT_EQ(r.opts.global.fastram, 8);
             // The -s in this row is not carried out once an argument has been refused.
             EXPECT_EQ(r.saved, CONFIG);
         }},
        {"-F negative is refused",
         {"-F", "-1"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             // The -1 is taken as the argument of -F, not as another option, and then fails the
             // range check.
             EXPECT_FALSE(r.st.result);
             EXPECT_TRUE(has(r.child.err, "FastRAM size of -1 MB refused"));
         }},
        {"FastRAM in the file above the map is refused",
         {},
         "[GLOBAL]\nFastRAM = 5000\n",
         0,
         [](const CmdRun &r) {
             EXPECT_FALSE(r.st.result);
             // A size from the file passes the same check, and a refused one is not cut to the
             // largest allowed.
             EXPECT_EQ(r.st.fastram_size, 0u);
             EXPECT_TRUE(has(r.child.err, "FastRAM size of 5000 MB refused"));
         }},
        {"video numbers",
         {"-v", "200", "-r", "16", "-m", "1"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             EXPECT_TRUE(r.st.result);
             // 200 does not fit a signed byte and would come back as -56 from one, so this also
             // tests the width of the field.
             EXPECT_EQ(r.opts.video.videl_refresh, 200);
             EXPECT_EQ(r.opts.video.boot_color_depth, 16);
             EXPECT_EQ(r.opts.video.videl_monitor, 1);
         }},
        {"numbers that are not wholly decimal or do not fit are refused",
         {"-v", "300", "-r", "1.5e3", "-m", "0x10", "-F", "abc", "-s"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             EXPECT_FALSE(r.st.result) << "the start-up ends, as for -F -1";
             // Four arguments are wrong and each gets its own message: parsing goes on after the
             // first.
             EXPECT_TRUE(has(r.child.err, "The argument '300' of -v is outside -128 to 255.\n"))
                 << r.child.err;
             EXPECT_TRUE(has(r.child.err, "The argument '1.5e3' of -r is not a decimal number.\n"));
             EXPECT_TRUE(has(r.child.err, "The argument '0x10' of -m is not a decimal number.\n"));
             EXPECT_TRUE(has(r.child.err, "The argument 'abc' of -F is not a decimal number.\n"));
             // A refused number leaves the setting as it was: here the defaults 2, -1 and -1, and
             // below them the 8 from the file.
             EXPECT_EQ(r.opts.video.videl_refresh, 2);
             EXPECT_EQ(r.opts.video.boot_color_depth, -1);
             EXPECT_EQ(r.opts.video.videl_monitor, -1);
             EXPECT_EQ(r.opts.global.fastram, 8);
             EXPECT_EQ(r.saved, CONFIG) << "nothing saved";
         }},
        {"refresh 0 becomes 2",
         {"--refresh", "0"},
         CONFIG,
         0,
         [](const CmdRun &r) { EXPECT_EQ(r.opts.video.videl_refresh, 2); }},
        {"host drives",
         {"-d", "c:/tmp/x", "-d", "D:/tmp/y:", "--disk", "a:/tmp", "-d", "e:/x"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             // The letter gives the index, in either case: c is 2, D is 3.
             EXPECT_STREQ(r.opts.vlkfs[2].root_path, "/tmp/x");
             EXPECT_TRUE(r.opts.vlkfs[2].case_flag);
             EXPECT_STREQ(r.opts.vlkfs[3].root_path, "/tmp/y");
             // A colon at the end is not part of the path; it clears case_flag.
             EXPECT_FALSE(r.opts.vlkfs[3].case_flag);
             EXPECT_STREQ(r.opts.vlkfs[0].root_path, "/tmp");
             EXPECT_STREQ(r.opts.vlkfs[4].root_path, "/x");
             EXPECT_EQ(r.child.err.find("for -d"), std::string::npos);
         }},
        {"host drive errors",
         {"-d", "1:/tmp", "-d", "c:/", "-d", "cc/tmp"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             EXPECT_TRUE(has(r.child.err, "Drive out of [A-Z] range for -d\n"));
             EXPECT_TRUE(has(r.child.err, "Not enough parameters for -d\n"));
             // A digit as drive, a bare root folder and a missing colon must each leave the drive
             // table untouched.
             for (const auto &d : r.opts.vlkfs)
                 EXPECT_STREQ(d.root_path, "");
         }},
        {"relative paths are made absolute and saved so",
         {"-a", "disk.st", "-d", "f:share:", "-s"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             // Relative names are completed with the folder the child was started in, so the saved
             // file does not depend on the folder of a later start.
             EXPECT_EQ(std::string(r.opts.floppy.path), r.cwd + "/disk.st");
             EXPECT_EQ(std::string(r.opts.vlkfs[5].root_path), r.cwd + "/share");
             EXPECT_FALSE(r.opts.vlkfs[5].case_flag);
             EXPECT_TRUE(has(r.saved, "Floppy = " + r.cwd + "/disk.st\n")) << r.saved;
             // The closing colon is written back, so the cleared case_flag is kept in the file
             // too.
             EXPECT_TRUE(has(r.saved, "F = " + r.cwd + "/share:\n")) << r.saved;
             // A setting that came from the file and was not on the command line survives the
             // save.
             EXPECT_TRUE(has(r.saved, "[AUDIO]\nBits = 8\n")) << r.saved;
         }},
        {"values the file cannot hold are refused",
         {"-a", "/img/a#b.st", "-d", "g:/x;y"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             // The whole value is dropped, not cut at the '#' or ';', so no wrong path is left
             // behind.
             EXPECT_STREQ(r.opts.floppy.path, "");
             EXPECT_STREQ(r.opts.vlkfs[6].root_path, "");
             EXPECT_TRUE(has(r.child.err, "The argument '/img/a#b.st' of -a can not be stored"))
                 << r.child.err;
             EXPECT_TRUE(has(r.child.err, "The argument '/x;y' of -d can not be stored"));
         }},
        {"floppy name longer than its field",
         {"-a", "/" + std::string(600, 'f')},
         CONFIG,
         0,
         [](const CmdRun &r) {
             // The name has 601 characters. The field stays empty, since a cut name could point to
             // another file.
             EXPECT_STREQ(r.opts.floppy.path, "");
             EXPECT_TRUE(has(r.child.err, "Floppy image filename longer than 512 chars.\n"));
         }},
        {"locale", {"-k", "DE"}, CONFIG, 0, [](const CmdRun &r) { EXPECT_EQ(r.opts.tos.nvram_locale, 257); }},
        {"last locale code",
         {"--locale", "gr"},
         CONFIG,
         0,
         [](const CmdRun &r) { EXPECT_EQ(r.opts.tos.nvram_locale, 18 * 257); }},
        {"unknown locale",
         {"-k", "xx"},
         CONFIG,
         1,
         [](const CmdRun &r) {
             // The child exits while decoding, so just status and output can be tested. The
             // message lists the codes in order: counting from us = 0, de is 1 and gr is 18, and
             // the rows above expect that number in both bytes, 1 * 257 and 18 * 257.
             EXPECT_FALSE(r.finished);
             EXPECT_TRUE(has(r.child.err,
                             "Error 'xx', use one of: us de fr uk es it se ch cd tr fi no dk sa nl cz "
                             "hu sk gr\n"));
         }},
        {"window position cut to 9 characters",
         {"-P", "center,extra"},
         CONFIG,
         0,
         [](const CmdRun &r) { EXPECT_STREQ(r.opts.video.window_pos, "center,ex"); }},
        {"a later option wins",
         {"-v", "5", "--refresh", "7", "-N"},
         CONFIG,
         0,
         [](const CmdRun &r) { EXPECT_EQ(r.opts.video.videl_refresh, 7); }},
        {"arguments that are not options are ignored",
         {"image.st", "-f"},
         CONFIG,
         0,
         [](const CmdRun &r) {
             // A plain argument does not end the options: -f behind it still works, and image.st
             // is not taken for a floppy.
             EXPECT_TRUE(r.finished);
             EXPECT_TRUE(r.opts.video.fullscreen);
             EXPECT_STREQ(r.opts.floppy.path, "");
         }},
    };
    for (const CmdCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row keeps a file saved by one row from being read by the next.
        TempDir dir;
        write_file(dir / "other.cfg", "[AUDIO]\nBits = 12\n");
        CmdRun r = run_cmdline(c.args, c.config, dir);
        EXPECT_EQ(r.child.status, c.status) << r.child.err;
        c.check(r);
    }
}

TEST(PathHelpers, AddFilename) {
    char buf[16];
    safe_strncpy(buf, "/a", sizeof(buf));
    EXPECT_STREQ(addFilename(buf, "config", sizeof(buf)), "/a/config");
    safe_strncpy(buf, "/a/", sizeof(buf));
    EXPECT_STREQ(addFilename(buf, "b", sizeof(buf)), "/a/b");
    // An empty folder gets no slash, since "/b" would name a file in the root folder.
    safe_strncpy(buf, "", sizeof(buf));
    EXPECT_STREQ(addFilename(buf, "b", sizeof(buf)), "b");
    // The sum counts both texts, a slash and the closing zero: 9 + 5 + 2 = 16, which must stay
    // below the buffer size. On refusal the bare file name is returned.
    safe_strncpy(buf, "/abcdefgh", sizeof(buf));
    testing::internal::CaptureStderr();
    EXPECT_STREQ(addFilename(buf, "nvram", sizeof(buf)), "nvram"); // 9 + 5 + 2 is not below 16
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "addFilename(\"nvram\") - buffer too small!\n");
}

TEST(PathHelpers, SafeStrncpy) {
    char buf[6];
    memset(buf, 'x', sizeof(buf));
    // Of the 6 bytes one is kept for the closing zero, so 5 characters fit.
    EXPECT_STREQ(safe_strncpy(buf, "abcdefgh", sizeof(buf)), "abcde");
    EXPECT_STREQ(safe_strncpy(buf, "ab", sizeof(buf)), "ab");
    // Bytes 2 to 4 held "cde" from the call before, so zeros here show that the rest of the buffer
    // is padded.
    for (int i = 2; i < 6; i++)
        EXPECT_EQ(buf[i], 0);
    EXPECT_STREQ(safe_strncpy(buf, nullptr, sizeof(buf)), "");
    EXPECT_EQ(safe_strncpy(nullptr, "a", 4), nullptr);
    buf[0] = 'q';
    // With size 0 there is no room even for the closing zero, so nothing may be written.
    safe_strncpy(buf, "zz", 0);
    EXPECT_EQ(buf[0], 'q');
}

TEST(PathHelpers, ConfAndDataFilenames) {
    TempDir dir;
    std::string conf = dir / "new/conf";
    // Only the parent folder is made here; creating conf itself is left to getConfFilename.
    mkdir((dir / "new").c_str(), 0755);
    safe_strncpy(gVelkorFilesDirectory, conf.c_str(), sizeof(gVelkorFilesDirectory));
    char buf[1024];
    EXPECT_EQ(std::string(getConfFilename("nvram", buf, sizeof(buf))), conf + "/nvram");
    struct stat st;
    EXPECT_EQ(stat(conf.c_str(), &st), 0) << "the folder is created";

    char exe[1024];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    // readlink does not close the string, which is why one byte was kept free above.
    exe[n] = 0;
    std::string folder(exe);
    folder = folder.substr(0, folder.find_last_of('/'));
    // Data files are expected beside the running program, here the test program itself.
    EXPECT_EQ(std::string(getDataFilename("logo.png", buf, sizeof(buf))), folder + "/logo.png");

    // A configuration folder longer than the buffer is refused, not cut.
    std::string long_folder = "/" + std::string(600, 'c');
    safe_strncpy(gVelkorFilesDirectory, long_folder.c_str(), sizeof(gVelkorFilesDirectory));
    char small[512];
    // Captured to keep the message out of the test output; its text is not compared.
    testing::internal::CaptureStderr();
    HostFilesys::getConfFolder(small, sizeof(small));
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(small, "");
    // These tests run in the test process itself, not in a child, so the long folder name would
    // otherwise remain for whatever runs next.
    gVelkorFilesDirectory[0] = '\0';
}

} // namespace
