// The configuration file: golden round trips, the reader's rules, path forms and saves that must fail
// without touching the old file.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config_test_util.h"
#include "core/config_file.h"
#include "cpu/memory.h"
#include "host/hostfilesys.h"
#include "support/output_checks.h"

namespace {

// Fixture for the tests that load and save a whole file. gtest builds a new object for every
// TEST_F, so the folder members are constructed anew each time, and SetUp points the process-wide
// settings, HOME and the files folder at them before a test body runs.
class ConfigFile : public ::testing::Test {
  protected:
    // Two separate folders, so that a path expanded against the home folder can be told from one
    // expanded against the files folder.
    TempDir dir, home_dir;
    std::string cfg, home;

    // HOME and gVelkorFilesDirectory have to be in place before any load, because "~/" and bare
    // file names expand against them. The config file is only named here, not created: tests of a
    // missing file rely on that.
    void SetUp() override {
        reset_settings();
        home = home_dir.path;
        setenv("HOME", home.c_str(), 1);
        safe_strncpy(gVelkorFilesDirectory, dir.path.c_str(), sizeof(gVelkorFilesDirectory));
        cfg = dir / "config";
    }

    // Replaces the config file with the given text and reads it through loadSettings, so the
    // global record and the file on disk match when a test goes on to change or save something.
    bool load(const std::string &text) {
        write_file(cfg, text);
        return loadSettings(cfg.c_str());
    }

    // The expected text of a file holding nothing but defaults. It is read from the source tree,
    // so a changed default, key or section order needs the golden file changed as well.
    std::string golden() {
        return read_file(std::string(VELKOR_SOURCE_DIR) + "/tests/config/golden/defaults.config");
    }

    // Names in the folder other than the config file (left-over temporary files).
    std::vector<std::string> stray_files() {
        std::vector<std::string> names;
        DIR *d = opendir(dir.path.c_str());
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            // "plain" is the regular file that the failed-save test creates itself. A test that
            // puts other files in the folder and then calls this must have them skipped here too.
            if (n != "." && n != ".." && n != "config" && n != "plain") names.push_back(n);
        }
        closedir(d);
        return names;
    }
};

TEST_F(ConfigFile, DefaultsWrittenAndReadBack) {
    // As at a start without any configuration file.
    preset_cfg();
    // With no file on disk these two calls alone fill the record, and the save that follows has to
    // create the file from nothing.
    postload_cfg();
    ASSERT_TRUE(saveSettings(cfg.c_str()));
    EXPECT_EQ(read_file(cfg), golden());
    // The save must not leave its written form behind in memory: the record still says 0 after the
    // file got its space.
    EXPECT_EQ(bx_options.global.boot_drive, 0) << "the space stands for no drive only in the file";

    // Reading it back and saving again is a fixed point, and the record is the same both times.
    ASSERT_TRUE(loadSettings(cfg.c_str()));
    // The default ROM path comes back absolute, under the files folder, since loading expands bare
    // names.
    EXPECT_EQ(std::string(bx_options.global.tos), dir / "ROM");
    EXPECT_EQ(bx_options.global.boot_drive, 0);
    EXPECT_EQ(bx_options.hotkey_keys.setup.sym, SDLK_COMMA);
    EXPECT_EQ(bx_options.hotkey_keys.setup.mod, KMOD_LMETA);
    // The record is compared as raw bytes, so bytes behind a string's end and padding count too.
    // Two loads of equivalent files must leave even those the same.
    std::vector<char> first(sizeof(bx_options));
    memcpy(first.data(), &bx_options, sizeof(bx_options));
    ASSERT_TRUE(saveSettings(cfg.c_str()));
    ASSERT_TRUE(loadSettings(cfg.c_str()));
    EXPECT_EQ(memcmp(first.data(), &bx_options, sizeof(bx_options)), 0);
    std::string again = read_file(cfg);
    ASSERT_TRUE(saveSettings(cfg.c_str()));
    EXPECT_EQ(read_file(cfg), again);

    // An empty file that exists lacks the sections like any other file: a blank line precedes them.
    write_file(cfg, "");
    // The defaults are set up again without a load, so the save below works from the default
    // record and the empty file alone.
    preset_cfg();
    postload_cfg();
    ASSERT_TRUE(saveSettings(cfg.c_str()));
    EXPECT_EQ(read_file(cfg), "\n" + golden());
}

TEST_F(ConfigFile, RewriteKeepsCommentsOrderAndUnknownKeysAndAppendsTheRest) {
    // The input collects what a rewrite has to cope with: indented comments and keys, a trailing
    // comment, a blank line between keys, a header in the wrong case, unknown keys and sections, a
    // key without '=' and a last line without a newline.
    ASSERT_TRUE(load("# Velkor configuration\n"
                     "  ; made by hand\n"
                     "\n"
                     "[GLOBAL]\n"
                     "# the ROM\n"
                     "TOS = /roms/tos404.img   # my TOS\n"
                     "  FastRAM=64\n"
                     "Future = something\n"
                     "\n"
                     "BootDrive = c\n"
                     "[ikbd]\n"
                     "[IKBD]\n"
                     "AltGr = No\n"
                     "[UNKNOWN]\n"
                     "Foo = bar\n"
                     "   Baz   "));
    EXPECT_STREQ(bx_options.global.tos, "/roms/tos404.img");
    EXPECT_EQ(bx_options.global.fastram, 64);
    EXPECT_EQ(FastRAMSize, 0u) << "a load while running keeps the reserved FastRAM size";
    EXPECT_FALSE(bx_options.ikbd.altgr);
    ASSERT_TRUE(saveSettings(cfg.c_str()));
    std::string g = golden();
    // Whole-line comments, unknown keys and the order survive, while indentation, the comment
    // behind TOS and the blank line before BootDrive do not. Keys missing from a known section are
    // added at its end, and missing sections follow after the last one. [ikbd] is carried along as
    // an unknown section, because header names are case-sensitive; AltGr belongs to [IKBD].
    std::string expected = "# Velkor configuration\n"
                           "; made by hand\n"
                           "\n"
                           "[GLOBAL]\n"
                           "# the ROM\n"
                           "TOS = /roms/tos404.img\n"
                           "FastRAM = 64\n"
                           "Future = something\n"
                           "BootDrive = c\n"
                           "Floppy = \n"
                           "EmuTOS = etos512k.img\n"
                           "Bootstrap = mintvlk.prg\n"
                           "BootstrapArgs = \n"
                           "GMTime = No\n"
                           "\n"
                           "[ikbd]\n"
                           "[IKBD]\n"
                           "AltGr = No\n"
                           "WheelEiffel = No\n"
                           "\n"
                           "[UNKNOWN]\n"
                           "Foo = bar\n"
                           "Baz\n"
                           "\n"
                           "[STARTUP]\n"
                           "GrabMouse = Yes\n"
                           "Debugger = No\n"
                           "\n" +
                           g.substr(g.find("[HOTKEYS]"));
    // From [HOTKEYS] on, the expected text is the golden file's own. A new default key or section
    // before that point has to be added to the literal above by hand.
    EXPECT_EQ(read_file(cfg), expected);

    // Saving what was read back changes nothing.
    ASSERT_TRUE(loadSettings(cfg.c_str()));
    ASSERT_TRUE(saveSettings(cfg.c_str()));
    EXPECT_EQ(read_file(cfg), expected);
}

TEST_F(ConfigFile, EmptiedPartitionAndInterfaceStayEmptied) {
    // Slot 1 of each kind is filled from the file, so that the sections exist on disk before the
    // record is emptied.
    ASSERT_TRUE(
        load("[PARTITION1]\nPath = /img/p1.img\nPresent = Yes\n[ETH1]\nType = bridge\nTunnel = br0\n"));
    ASSERT_STREQ(bx_options.disks[1].path, "/img/p1.img");
    ASSERT_TRUE(bx_options.disks[1].present);
    ASSERT_STREQ(bx_options.ethernet[1].type, "bridge");

    bx_options.disks[1].path[0] = '\0';
    bx_options.disks[1].present = false;
    bx_options.ethernet[1].type[0] = '\0';
    ASSERT_TRUE(saveSettings(cfg.c_str()));
    std::string text = read_file(cfg);
    // A section already in the file is written even when its slot is now empty. If it were passed
    // over as unused, the old Path and Type would still be there and come back with the next load.
    // Slots that are empty and have no section, such as PARTITION2, stay out.
    EXPECT_NE(text.find("[PARTITION1]\nPath = \nPresent = No\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[ETH1]\nType = \nTunnel = br0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("[PARTITION2]"), std::string::npos) << "unused partitions are not added";
    EXPECT_EQ(text.find("[ETH2]"), std::string::npos);

    ASSERT_TRUE(loadSettings(cfg.c_str()));
    EXPECT_STREQ(bx_options.disks[1].path, "");
    EXPECT_FALSE(bx_options.disks[1].present);
    EXPECT_STREQ(bx_options.ethernet[1].type, "");
}

TEST_F(ConfigFile, SwappedIdeDrivesCrossTheSections) {
    // With the swap on, [IDE0] describes ide[1] and [IDE1] describes ide[0]. The record is crossed
    // while the sections in the file keep their meaning.
    ide_swap = true;
    ASSERT_TRUE(load("[IDE0]\nPresent = Yes\nPath = /disk/a.img\n[IDE1]\nModelName = Second\n"));
    EXPECT_FALSE(bx_options.ide[0].present);
    EXPECT_STREQ(bx_options.ide[0].model_name, "Second");
    EXPECT_TRUE(bx_options.ide[1].present);
    EXPECT_STREQ(bx_options.ide[1].path, "/disk/a.img");
    ASSERT_TRUE(saveSettings(cfg.c_str()));
    std::string text = read_file(cfg);
    // Saving has to cross them back. If only one direction swapped, each load and save would
    // exchange the two drives in the file. ModelName comes before Present here because keys found
    // in the file keep their place and missing ones are appended.
    EXPECT_NE(text.find("[IDE0]\nPresent = Yes\nPath = /disk/a.img\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[IDE1]\nModelName = Second\nPresent = No\n"), std::string::npos) << text;
}

// One row of the reader table: a file text and the checks to run on the global record after
// loading it.
struct ReadCase {
    const char *name;
    // Null stands for the overlong-path case, whose text is built at run time in the loop.
    const char *text;
    // A std::function rather than a plain function pointer, because the path case captures the
    // data folder. The two arguments are the files folder and the home folder.
    std::function<void(const std::string &dir, const std::string &home)> check;
};

TEST_F(ConfigFile, ReaderRules) {
    // The buffer is shortened to its C string length. Otherwise the NUL bytes left in it would sit
    // between the folder and "/boot.prg" in the comparison below.
    std::string data(1024, '\0');
    HostFilesys::getDataFolder(data.data(), data.size());
    data.resize(strlen(data.c_str()));
    // 601 characters with the slash, well over the 511 that the TOS field can hold.
    std::string longpath = "/" + std::string(600, 'x');
    // Every row starts from reset settings, so a check for "unchanged" is a check for the default,
    // such as 22050 for Frequency, 16 for Bits and 1024 for Samples.
    const ReadCase cases[] = {
        {"lower-case header opens nothing", "[global]\nGMTime = Yes\n",
         [](auto &, auto &) { EXPECT_FALSE(bx_options.global.gmtime); }},
        {"header followed by a comment", "[GLOBAL] # main\nGMTime = Yes\n",
         [](auto &, auto &) { EXPECT_TRUE(bx_options.global.gmtime); }},
        {"keys outside any section are ignored", "GMTime = Yes\n[STARTUP]\n",
         [](auto &, auto &) { EXPECT_FALSE(bx_options.global.gmtime); }},
        {"value keeps everything after the first '='", "[LILO]\nArgs = root=/dev/ram video=atafb:vga16\n",
         [](auto &, auto &) { EXPECT_STREQ(bx_options.lilo.args, "root=/dev/ram video=atafb:vga16"); }},
        {"trailing comment cut", "[LILO]\nArgs = console=tty ; the console\n",
         [](auto &, auto &) { EXPECT_STREQ(bx_options.lilo.args, "console=tty"); }},
        {"key without value empties a string", "[LILO]\nArgs\n",
         [](auto &, auto &) { EXPECT_STREQ(bx_options.lilo.args, ""); }},
        {"key with '=' and no value empties a string", "[LILO]\nArgs =\n",
         [](auto &, auto &) { EXPECT_STREQ(bx_options.lilo.args, ""); }},
        {"missing number keeps the field", "[AUDIO]\nFrequency\nBits =\n",
         [](auto &, auto &) {
             EXPECT_EQ(bx_options.audio.frequency, 22050);
             EXPECT_EQ(bx_options.audio.bits, 16);
         }},
        {"empty value: bool true, number unchanged", "[OPENGL]\nEnabled = \n[AUDIO]\nFrequency =  \n",
         [](auto &, auto &) {
             EXPECT_TRUE(bx_options.opengl.enabled);
             EXPECT_EQ(bx_options.audio.frequency, 22050);
         }},
        {"only FALSE and No are false",
         "[OPENGL]\nEnabled = 0\nFiltered = no\n[STARTUP]\nGrabMouse = false\n",
         [](auto &, auto &) {
             EXPECT_TRUE(bx_options.opengl.enabled);
             EXPECT_FALSE(bx_options.opengl.filtered);
             EXPECT_FALSE(bx_options.startup.grab_mouse);
         }},
        {"a number with other text keeps the field", "[AUDIO]\nFrequency = fast\nSamples = 512x\n",
         [](auto &, auto &) {
             EXPECT_EQ(bx_options.audio.frequency, 22050);
             EXPECT_EQ(bx_options.audio.samples, 1024);
         }},
        {"later key wins, keys in any case", "[AUDIO]\nBits = 8\nbits = 12\n",
         [](auto &, auto &) { EXPECT_EQ(bx_options.audio.bits, 12); }},
        {"only the first of two equal headers counts", "[AUDIO]\nBits = 8\n[AUDIO]\nBits = 12\n",
         [](auto &, auto &) { EXPECT_EQ(bx_options.audio.bits, 8); }},
        {"byte values: -56 is 200, -1 and 255 are the same byte",
         "[VIDEO]\nVidelRefresh = -56\nBootColorDepth = 255\n",
         [](auto &, auto &) {
             // The same byte is read by each field in its own way. videl_refresh is unsigned, so
             // -56 gives 256 - 56 = 200, the highest rate that is kept; boot_color_depth is
             // signed, so 255 gives 255 - 256 = -1.
             EXPECT_EQ(bx_options.video.videl_refresh, 200);
             EXPECT_EQ(bx_options.video.boot_color_depth, -1);
         }},
        {"refresh 0 becomes 2", "[VIDEO]\nVidelRefresh = 0\n",
         [](auto &, auto &) { EXPECT_EQ(bx_options.video.videl_refresh, 2); }},
        {"refresh 201 becomes 2", "[VIDEO]\nVidelRefresh = 201\n",
         [](auto &, auto &) { EXPECT_EQ(bx_options.video.videl_refresh, 2); }},
        {"boot drive not a letter becomes 0", "[GLOBAL]\nBootDrive = 1\n",
         [](auto &, auto &) { EXPECT_EQ(bx_options.global.boot_drive, 0); }},
        {"boot drive space reads as none", "[GLOBAL]\nBootDrive =  \n",
         [](auto &, auto &) { EXPECT_EQ(bx_options.global.boot_drive, 0); }},
        {"hex cookie", "[TOS]\nCookie_MCH = 30000\n",
         [](auto &, auto &) { EXPECT_EQ(bx_options.tos.cookie_mch, 0x30000u); }},
        {"no CDROMS section leaves -1", "[GLOBAL]\n",
         [](auto &, auto &) {
             for (int v : bx_options.nfcdroms)
                 EXPECT_EQ(v, -1);
         }},
        {"hotkeys: symbol and mask in any notation, or nothing",
         "[HOTKEYS]\nSetup = 282\nQuit = 0x2c:0x400\nReboot = 0161:0\n",
         [](auto &, auto &) {
             // "282" has no colon and mask, so the whole entry is refused and Setup keeps its
             // default comma. 0x2c is 44, the code of ',', and 0x400 is the mask KMOD_LMETA. The
             // leading 0 makes 0161 octal: 64 + 48 + 1 = 113, the code of 'q'.
             EXPECT_EQ(bx_options.hotkey_keys.setup.sym, SDLK_COMMA);
             EXPECT_EQ(bx_options.hotkey_keys.quit.sym, SDLK_COMMA);
             EXPECT_EQ(bx_options.hotkey_keys.quit.mod, KMOD_LMETA);
             EXPECT_EQ(bx_options.hotkey_keys.reboot.sym, SDLK_q);
             EXPECT_EQ(bx_options.hotkey_keys.reboot.mod, 0);
         }},
        {"host drive with a trailing colon is case-insensitive", "[HOSTFS]\nC = /tmp/x:\nD = /tmp/y\n",
         [](auto &, auto &) {
             // The drive letter picks the slot, C being 2 and D being 3. The colon is only a flag
             // in the file: it is taken off the path and clears case_flag.
             EXPECT_STREQ(bx_options.vlkfs[2].root_path, "/tmp/x");
             EXPECT_FALSE(bx_options.vlkfs[2].case_flag);
             EXPECT_STREQ(bx_options.vlkfs[3].root_path, "/tmp/y");
             EXPECT_TRUE(bx_options.vlkfs[3].case_flag);
         }},
        {"path forms",
         "[GLOBAL]\nTOS = ~/tos.img\nFloppy = disk.st\nBootstrap = */boot.prg\nEmuTOS = c:\\etos\n"
         "[LILO]\nKernel = /boot/vmlinux\nRamdisk = ~ramdisk\n",
         [&](auto &d, auto &h) {
             EXPECT_EQ(std::string(bx_options.global.tos), h + "/tos.img");
             EXPECT_EQ(std::string(bx_options.floppy.path), d + "/disk.st");
             EXPECT_EQ(std::string(bx_options.global.bootstrap), data + "/boot.prg");
             EXPECT_STREQ(bx_options.global.emutos, "c:\\etos");
             EXPECT_STREQ(bx_options.lilo.kernel, "/boot/vmlinux");
             EXPECT_EQ(std::string(bx_options.lilo.ramdisk), d + "/~ramdisk");
         }},
        {"a path too long for its field is refused, not cut", nullptr,
         [](auto &, auto &) { EXPECT_STREQ(bx_options.global.tos, ""); }},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a value set by an earlier row could let a later one pass.
        reset_settings();
        std::string text = c.text ? c.text : "[GLOBAL]\nTOS = " + longpath + "\n";
        // Captured for every row, though only the overlong path looks at the text. gtest allows
        // one capture at a time, so each must be fetched before the next row starts.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(load(text));
        std::string err = testing::internal::GetCapturedStderr();
        c.check(dir.path, home);
        if (!c.text) {
            // The refused path must also be reported with section, key and limit; 511 is the
            // 512-byte field less its terminator.
            EXPECT_NE(err.find("Error - config entry size is insufficient: [GLOBAL] TOS holds a path of 511 "
                               "characters at most"),
                      std::string::npos)
                << err;
        }
    }
}

TEST_F(ConfigFile, TildeWithoutHomeExpandsAsAnEmptyHomeFolder) {
    // The change lasts for the whole process; SetUp sets HOME again for the next fixture test.
    unsetenv("HOME");
    // An empty home takes the place of "~/" with the slash, leaving "tos.img". The result is not
    // then put under the files folder as a bare name in the file would be.
    ASSERT_TRUE(load("[GLOBAL]\nTOS = ~/tos.img\n"));
    EXPECT_STREQ(bx_options.global.tos, "tos.img");
}

TEST_F(ConfigFile, MissingValueIsReportedWithItsLine) {
    testing::internal::CaptureStderr();
    load("[AUDIO]\n# comment\nFrequency\n");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(">>> Missing value in Config file " + cfg + " on line 2 !!!"), std::string::npos)
        << err;
}

TEST_F(ConfigFile, PathsAreWrittenBackInTheirShortForm) {
    std::string data(1024, '\0');
    HostFilesys::getDataFolder(data.data(), data.size());
    data.resize(strlen(data.c_str()));
    ASSERT_TRUE(
        load("[GLOBAL]\nTOS = ~/tos.img\nFloppy = disk.st\nBootstrap = */boot.prg\nEmuTOS = /abs/etos.img\n"
             "[HOSTFS]\nC = " +
             dir.path + "/\nD = " + dir.path + "/~/d:\n"));
    // The load has expanded the short forms in the record, so the save has to find the matching
    // folder and turn each path back. EmuTOS lies under none of them and stays absolute.
    ASSERT_TRUE(saveSettings(cfg.c_str()));
    std::string text = read_file(cfg);
    for (const char *line :
         {"TOS = ~/tos.img\n", "Floppy = disk.st\n", "Bootstrap = */boot.prg\n", "EmuTOS = /abs/etos.img\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The folder itself, and a rest that looks like another short form, stay whole.
    EXPECT_NE(text.find("C = " + dir.path + "/\n"), std::string::npos) << text;
    // Cut down to "~/d", this path would expand to the home folder on the next load and name
    // another place. Likewise the files folder itself would shorten to nothing.
    EXPECT_NE(text.find("D = " + dir.path + "/~/d:\n"), std::string::npos) << text;
    ASSERT_TRUE(loadSettings(cfg.c_str()));
    EXPECT_EQ(std::string(bx_options.vlkfs[2].root_path), dir.path + "/");
    EXPECT_EQ(std::string(bx_options.vlkfs[3].root_path), dir.path + "/~/d");
    EXPECT_FALSE(bx_options.vlkfs[3].case_flag);

    // Byte values are written signed.
    bx_options.video.videl_refresh = 200;
    // The field holds 200 unsigned and is written as 200 - 256 = -56, which the reader turns back
    // into 200.
    ASSERT_TRUE(saveSettings(cfg.c_str()));
    EXPECT_NE(read_file(cfg).find("VidelRefresh = -56\n"), std::string::npos);
}

TEST_F(ConfigFile, SavingThroughASymlinkKeepsTheLink) {
    std::string real = dir / "real.cfg", link = dir / "link.cfg";
    write_file(real, "[AUDIO]\nBits = 8\n");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(loadSettings(link.c_str()));
    bx_options.audio.bits = 16;
    // A save that puts a new file in place under the name it was given would replace the link and
    // leave the real file with its old content. The link has to be followed first.
    ASSERT_TRUE(saveSettings(link.c_str()));
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not show that it is still
    // there.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(read_file(real).find("[AUDIO]\nBits = 16\n"), std::string::npos);
}

TEST_F(ConfigFile, FailedSaveKeepsTheOldFileAndSaysSo) {
    const std::string old = "[GLOBAL]\nTOS = /roms/tos.img\n[LILO]\nArgs = quiet\n";
    // A way to make one save fail. Either the record is spoiled so that it can't be written, or
    // the path leads somewhere a config file can't go.
    struct Case {
        const char *name;
        std::function<void()> spoil; // makes the save fail
        std::string path;            // empty: the config file
    };
    std::string plain = dir / "plain";
    write_file(plain, "not a folder\n");
    // The first three values would not survive a read: '#' and ';' start a comment, and a blank at
    // the end is trimmed. The save has to refuse them instead of writing something that loads
    // differently. The last two fail because of the target.
    const Case cases[] = {
        {"value with a comment character",
         [] { safe_strncpy(bx_options.lilo.args, "root=/dev/sda1 # x", 512); }, ""},
        {"path with a semicolon", [] { safe_strncpy(bx_options.global.emutos, "/roms/a;b.img", 512); }, ""},
        {"string with a trailing blank", [] { safe_strncpy(bx_options.midi.type, "file ", 32); }, ""},
        {"folder is a regular file", [] {}, plain + "/config"},
        {"not a regular file", [] {}, "/dev/full"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round begins with the old text on disk and a record just loaded from it, before
        // anything is spoiled.
        ASSERT_TRUE(load(old));
        c.spoil();
        std::string path = c.path.empty() ? cfg : c.path;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(saveSettings(path.c_str()));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Error while writing the '" + path + "' config file."), std::string::npos) << err;
        // The config file is checked even where the save went to another path, and no temporary
        // file may remain from any of the attempts.
        EXPECT_EQ(read_file(cfg), old);
        EXPECT_TRUE(stray_files().empty());
    }
    struct stat st;
    // A save that renamed a new file over its target could turn the device into a regular file
    // when run with enough rights, so the node must still be a character device.
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A write that fails half-way (the file-size limit stands in for a full disk).
TEST_F(ConfigFile, WriteFailingHalfWayKeepsTheOldFile) {
    const std::string old = "[GLOBAL]\nTOS = /roms/tos.img\n";
    ASSERT_TRUE(load(old));
    std::string path = cfg;
    // Done in a child process because the size limit and the ignored signal apply to the whole
    // process, and a lowered hard limit can't be raised again without privileges.
    ChildResult r = run_child([&](FILE *state) {
        // By default SIGXFSZ kills the process when the limit is passed. Ignored, the write fails
        // with EFBIG instead, which is an error that the save can handle.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {1024, 1024}; // below the new file, above the messages on stderr
        setrlimit(RLIMIT_FSIZE, &lim);
        fprintf(state, "%d", saveSettings(path.c_str()) ? 1 : 0);
    });
    // Status 0 and state "0" together show that the child ran to its end and that saveSettings
    // returned false, rather than the child dying on the way.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.state, "0");
    EXPECT_NE(r.err.find("Error while writing the '" + cfg + "' config file."), std::string::npos) << r.err;
    EXPECT_EQ(read_file(cfg), old);
    EXPECT_TRUE(stray_files().empty());
}

TEST_F(ConfigFile, MissingFileLoadsDefaultsAndAsksForSaveAndGui) {
    // Moved off its default of 16, so that the check below shows the defaults really being loaded
    // and not just left alone.
    bx_options.audio.bits = 8;
    testing::internal::CaptureStderr();
    // The false result means that no file was read. The settings are usable all the same, and the
    // two flags checked below carry the requests to write the file and open the GUI.
    EXPECT_FALSE(loadSettings(cfg.c_str()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Config file '" + cfg +
                       "' not found. It's been created with default values. Edit it to "
                       "suit your needs."),
              std::string::npos);
    EXPECT_EQ(bx_options.audio.bits, 16);
    EXPECT_TRUE(saveConfigFile);
    EXPECT_TRUE(startupGUI);
}

// A number is taken only when the whole value is one that its field can hold; anything else is named in
// one line with its section, key and value, and the setting keeps its default.
TEST_F(ConfigFile, NumbersMustBeWholeAndInRange) {
    // The numbers sit just outside a limit or would wrap into a valid value. A byte takes -128 to
    // 255, so 256 and -129 fail; 2147483648 is one above the largest Int. 18446744073709551616 and
    // the hex number with sixteen zeros are both 2 to the power 64, which is 0 when cut to 64
    // bits. C's strtoul family skips "\v" and accepts a minus, so the sign needs a check of its
    // own.
    const struct {
        const char *line; // in [VIDEO] (bytes), [AUDIO] (Int) or [TOS] (hex)
        const char *section;
        const char *key;
    } refused[] = {
        {"VidelMonitor = abc", "[VIDEO]", "VidelMonitor"},
        {"VidelMonitor = 1.5e3", "[VIDEO]", "VidelMonitor"},
        {"VidelMonitor = 0x10", "[VIDEO]", "VidelMonitor"},
        {"VidelMonitor = 2147483648", "[VIDEO]", "VidelMonitor"},
        {"VidelMonitor = 18446744073709551616", "[VIDEO]", "VidelMonitor"},
        {"VidelMonitor = 256", "[VIDEO]", "VidelMonitor"},
        {"VidelMonitor = -129", "[VIDEO]", "VidelMonitor"},
        {"Frequency = abc", "[AUDIO]", "Frequency"},
        {"Frequency = 1.5e3", "[AUDIO]", "Frequency"},
        {"Frequency = 0x10", "[AUDIO]", "Frequency"},
        {"Frequency = 2147483648", "[AUDIO]", "Frequency"},
        {"Frequency = 18446744073709551616", "[AUDIO]", "Frequency"},
        {"Frequency = 44100 Hz", "[AUDIO]", "Frequency"},
        {"Cookie_MCH = 50000g", "[TOS]", "Cookie_MCH"},
        {"Cookie_MCH = -1", "[TOS]", "Cookie_MCH"},
        {"Cookie_MCH = \v-1", "[TOS]", "Cookie_MCH"}, // a blank the line's trim leaves before the sign
        {"Cookie_MCH = 10000000000000000", "[TOS]", "Cookie_MCH"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.line);
        reset_settings();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(load(std::string(c.section) + "\n" + c.line + "\n"));
        const std::string err = testing::internal::GetCapturedStderr();
        // Skips the '=' and the one blank after it, so the rows above must be written with exactly
        // " = ". For the "\v" row the odd blank stays part of the value and is expected in the
        // message.
        const std::string value = strchr(c.line, '=') + 2;
        const std::vector<std::string> said = lines_with(err, c.key);
        // Exactly one line may name the key. This is an ASSERT because the next check reads
        // said[0].
        ASSERT_EQ(said.size(), 1u) << err;
        // rfind from position 0 compares only the start of the line. The text after "is not" is
        // left open here.
        EXPECT_EQ(said[0].rfind(std::string(c.section) + " " + c.key + " = '" + value + "' is not ", 0), 0u)
            << said[0];
        EXPECT_EQ(bx_options.video.videl_monitor, -1);
        EXPECT_EQ(bx_options.audio.frequency, 22050);
        EXPECT_EQ(bx_options.tos.cookie_mch, 0x50000u);
    }

    // The field's own range is taken, in both readings of a byte: -1 is the same byte as 255.
    testing::internal::CaptureStderr();
    // Accepted spellings at the edges: the lowest Int, a leading plus and a hex field with "0x".
    // The same prefix is refused in the decimal fields above.
    EXPECT_TRUE(load("[VIDEO]\nVidelMonitor = 1\nBootColorDepth = -1\nVidelRefresh = 255\n[AUDIO]\n"
                     "Frequency = -2147483648\nBits = +8\n[TOS]\nCookie_MCH = 0x30000\n"));
    // The whole of stderr is compared, so a complaint about any of these values would fail the
    // test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Using config file: '" + cfg + "'\n");
    EXPECT_EQ(bx_options.video.videl_monitor, 1);
    EXPECT_EQ(bx_options.video.boot_color_depth, -1);
    EXPECT_EQ(bx_options.video.videl_refresh, 2) << "255 is out of the refresh range: post-load makes it 2";
    EXPECT_EQ(bx_options.audio.frequency, INT32_MIN);
    EXPECT_EQ(bx_options.audio.bits, 8);
    EXPECT_EQ(bx_options.tos.cookie_mch, 0x30000u);
}

// A line longer than any buffer is read whole: the end of its value never becomes a line of its own, and
// a value longer than its field is named.
TEST_F(ConfigFile, OverlongLinesStayOneLine) {
    // 39984 letters and the 16 characters of "FastRAM = 100000" make 40000. The tail is a valid
    // [GLOBAL] entry: if the line were split just before it, it would be read as a key and set
    // fastram.
    const std::string value = std::string(40000 - 16, 'a') + "FastRAM = 100000";
    ASSERT_EQ(value.size(), 40000u);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(
        load("[GLOBAL]\nBootstrapArgs = " + value + "\nGMTime = Yes\n[LILO]\nKernel = " + value + "\n"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bx_options.global.fastram, 0);
    EXPECT_TRUE(bx_options.global.gmtime) << "the line after the long one is read";
    // A plain string is cut to the 511 characters that fit, while a path is refused and left
    // empty.
    EXPECT_EQ(std::string(bx_options.global.bootstrap_args), value.substr(0, 511)) << "cut, as strings are";
    EXPECT_STREQ(bx_options.lilo.kernel, "") << "a cut path would name another file";
    EXPECT_EQ(lines_with(err, "[GLOBAL] BootstrapArgs holds 511 characters at most").size(), 1u) << err;
    EXPECT_EQ(lines_with(err, "[LILO] Kernel holds a path of 511 characters at most").size(), 1u) << err;
    // The warnings must not quote the overlong value either, since its tail would show up here.
    EXPECT_EQ(lines_with(err, "FastRAM").size(), 0u) << err;
}

// A file that is there but is no regular file, or that may not be read, is said in one line with the
// reason; nothing is read from it and it is never opened in a way that waits.
TEST_F(ConfigFile, UnreadableFileIsSaidOnceWithTheReason) {
    mkdir((dir / "folder").c_str(), 0755);
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain open would hang.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {dir / "folder", "Is a directory"},
        {dir / "fifo", "Is a FIFO"},
        {"/dev/zero", "Is a character device"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // 8 differs from the default, so the checks can tell an untouched record (8) from one set
        // to defaults (16).
        bx_options.audio.bits = 8;
        // SIGALRM is left at its default action, which ends the process, so a hang becomes a
        // failure after five seconds. alarm(0) below cancels it before the next row.
        alarm(5); // a wait in the open ends the test here
        testing::internal::CaptureStderr();
        // The reader alone reports the state and leaves the record as it was; it is loadSettings,
        // called next on the same path, that falls back to the defaults.
        EXPECT_EQ(read_config_file(c.path.c_str()), CONFIG_UNREADABLE);
        EXPECT_EQ(bx_options.audio.bits, 8) << "nothing read";
        EXPECT_FALSE(loadSettings(c.path.c_str()));
        const std::string err = testing::internal::GetCapturedStderr();
        alarm(0);
        const std::string line =
            "Error while reading/processing the '" + c.path + "' config file: " + c.reason + ".\n";
        EXPECT_EQ(err, line + line) << "one line for each of the two reads";
        EXPECT_EQ(bx_options.audio.bits, 16) << "the GUI's load: the defaults";
        // Unlike a missing file, one that can't be read must not ask to be saved, as that would
        // aim a write at something that isn't a config file.
        EXPECT_FALSE(saveConfigFile);
    }
}

TEST(ConfigText, TrimAndStripComment) {
    char a[] = " \t key = v \t";
    // Only the ends are trimmed; blanks around the '=' stay.
    EXPECT_STREQ(trim(a), "key = v");
    char b[] = "x = 1 ; c # d";
    // The cut is at the first comment character, here ';', and the blank before it remains. A
    // caller that wants a clean value has to trim after stripping.
    EXPECT_STREQ(strip_comment(b), "x = 1 ");
    // Null passes straight through both functions, so their calls can be chained without a test in
    // between.
    EXPECT_EQ(trim(nullptr), nullptr);
    EXPECT_EQ(strip_comment(nullptr), nullptr);
}

TEST(ConfigText, FcopyCopiesAndReportsFailure) {
    TempDir d;
    std::string big(5000, 'z');
    write_file(d / "src", big);
    // The target comes first and the source second, and the result is the number of bytes copied.
    EXPECT_EQ(fcopy((d / "dst").c_str(), (d / "src").c_str()), 5000);
    EXPECT_EQ(read_file(d / "dst"), big);
    EXPECT_EQ(fcopy((d / "dst").c_str(), (d / "none").c_str()), -1);
    // /dev/full can be opened, but writing to it fails with "no space". With buffered output the
    // error may appear only at the flush or close, so the result has to take those into account as
    // well.
    EXPECT_EQ(fcopy("/dev/full", (d / "src").c_str()), -1);
}

} // namespace
