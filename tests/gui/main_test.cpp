// The main dialog on the machine brought up in this process, opened by the Setup hotkey with events pushed
// into SDL's queue: the dialogs its buttons open, the results that reboot, quit, switch to full screen and
// take a screenshot, the application menu's keys, and loading and saving the configuration file, with the
// paths that must change nothing.
#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/main.h"
#include "core/parameters.h"
#include "core/shell.h"
#include "cpu/newcpu.h"
#include "gui-sdl/dlgalert.h"
#include "gui-sdl/dlgdisk.h"
#include "gui-sdl/dlgfileselect.h"
#include "gui-sdl/dlghotkeys.h"
#include "gui-sdl/dlgkeyboard.h"
#include "gui-sdl/dlgnetwork.h"
#include "gui-sdl/dlgos.h"
#include "gui-sdl/dlgpartition.h"
#include "gui-sdl/dlgusb.h"
#include "gui-sdl/dlgvideo.h"
#include "gui_fixture.h"
#include "hardware/input.h"
#include "host/host.h"
#include "machine_gui.h"
#include "support/program_runner.h"

namespace {

// Indices into the main dialog's object array. Those from ABOUT to USB are consecutive, which the
// loop over the dialog buttons depends on.
enum {
    ABOUT = 3,
    USB = 11,
    LOAD = 13,
    SAVE = 14,
    REBOOT = 17,
    SHUTDOWN = 18,
    FULLSCREEN = 19,
    SCREENSHOT = 20,
    HELP = 21,
    CLOSE = 22
};
// Indices into the file selector's object array; its 15 list lines are the objects 10 to 24.
enum { FS_FOLDER = 3, FS_FILE = 5, FS_LINE0 = 10, FS_OK = 27, FS_CANCEL = 28 };

// Gives each test an empty folder and points the global config_file into it. Tests open the menu
// once, then act on whichever dialog is on top: an index passed to click means a different object
// as soon as another dialog opens.
class MainDialogTest : public MachineGuiTest {
  protected:
    void SetUp() override {
        MachineGuiTest::SetUp();
        // The path is a global shared with later tests, so it is kept here and put back in
        // TearDown.
        safe_strncpy(saved_config, config_file, sizeof(saved_config));
        // The process id keeps test processes that run side by side out of each other's folders.
        dir = testing::TempDir() + "main_dialog_" + std::to_string(getpid());
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        use_config(dir + "/velkor.cfg");
        // Some tests change the current folder, so the first one is remembered.
        ASSERT_NE(getcwd(saved_cwd, sizeof(saved_cwd)), nullptr);
    }
    void TearDown() override {
        // The machine goes down first, while the configuration path and its folder still exist.
        // The process then leaves the folder before it is deleted.
        MachineGuiTest::TearDown();
        safe_strncpy(config_file, saved_config, sizeof(config_file));
        EXPECT_EQ(chdir(saved_cwd), 0);
        EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    static void use_config(const std::string &path) {
        safe_strncpy(config_file, path.c_str(), sizeof(config_file));
    }

    // The Setup hotkey, as the user presses it: the main dialog opens.
    void open_menu() {
        push_tap(SDLK_COMMA, KEY_COMMA, KMOD_LMETA);
        check_event();
        ASSERT_FALSE(SDLGui_isClosed());
        menu = gui_dlg->getDialog();
        // Any dialog would pass the check before this one; the title shows that it is the main
        // dialog.
        ASSERT_STREQ(menu[2].text, " Velkor SETUP ");
        refresh();
    }
    static SGOBJ *top() { return gui_dlg ? gui_dlg->getDialog() : nullptr; }
    // A click on object i of the top dialog.
    static void click(int i) {
        // The position comes from the dialog on top at this moment, so the GUI must be open: top
        // returns null otherwise, and centre reads through it.
        push_click(centre(i, top()));
        check_event();
    }
    // Text typed into a dialog needs only the key symbol, so the Linux code may be left at 0.
    static void key(int sym, int linux_code = 0) {
        push_tap(sym, linux_code);
        check_event();
    }
    // The file selector's file name, as shown.
    static std::string offered() { return top()[FS_FILE].text; }
    static std::string folder_shown(const std::string &folder) {
        char out[80];
        // The selector shows long folders shortened, so the expected text goes through the same
        // function with the same limit of 74 characters.
        File_ShrinkName(out, folder.c_str(), 74);
        return out;
    }
    // In the open selector: a file name typed (save mode) or a listed entry clicked (open mode), then OK.
    void choose(const std::string &name) {
        SGOBJ *fs = top();
        // The type of the file name's object tells the modes apart: it is an edit field only when
        // the selector is open for saving.
        if (fs[FS_FILE].type == OBJ_EDITFIELD) {
            click(FS_FILE);
            key(SDLK_END);
            for (size_t n = strlen(fs[FS_FILE].text); n > 0; n--)
                key(SDLK_BACKSPACE);
            for (char c : name)
                key((unsigned char)c);
        } else {
            int line = FS_LINE0;
            // The whole line is compared, with the marks in front of the name: a file is passed as
            // two blanks and its name. Only the 15 lines now shown are searched.
            while (line < FS_LINE0 + 15 && fs[line].text != name)
                line++;
            ASSERT_LT(line, FS_LINE0 + 15) << name << " is not listed";
            click(line);
        }
        click(FS_OK);
        // This also fails when an alert or the selector itself is still on top, so callers can go
        // on clicking in the menu.
        ASSERT_EQ(top(), menu) << "back in the menu";
    }
    // The settings and the hotkey texts, whole.
    struct Settings {
        std::unique_ptr<bx_options_t> options{new bx_options_t};
        bx_hotkey_texts_t texts;
        Settings() {
            // A bytewise copy takes the padding along, so that the memcmp below compares like with
            // like; copying member by member need not keep those bytes.
            memcpy(options.get(), &bx_options, sizeof(bx_options));
            memcpy(&texts, &hotkeys, sizeof(hotkeys));
        }
        bool unchanged() const {
            return memcmp(options.get(), &bx_options, sizeof(bx_options)) == 0 &&
                   memcmp(&texts, &hotkeys, sizeof(hotkeys)) == 0;
        }
    };
    // Names with a leading dot are left out, and with them the entries for the folder itself and
    // its parent. A folder that cannot be opened gives an empty set.
    std::set<std::string> files() const {
        std::set<std::string> out;
        if (DIR *d = opendir(dir.c_str())) {
            while (const dirent *e = readdir(d))
                if (e->d_name[0] != '.') out.insert(e->d_name);
            closedir(d);
        }
        return out;
    }

    std::string dir;
    SGOBJ *menu = nullptr;
    char saved_config[512];
    char saved_cwd[1024];
};

TEST_F(MainDialogTest, EachButtonOpensItsDialogAndReturnsToTheMenu) {
    start();
    // The arrays that the dialogs are built on.
    SGOBJ *expected[USB + 1] = {};
    // The order has to be that of the buttons, since entry b - ABOUT belongs to button b: nine
    // entries for the objects 3 to 11. Each dialog is made only to learn the address of its array
    // and deleted before the menu opens.
    Dialog *made[] = {DlgAlertOpen("x", ALERT_OK),
                      DlgDiskOpen(),
                      DlgHotkeysOpen(),
                      DlgKeyboardOpen(),
                      DlgOsOpen(),
                      DlgVideoOpen(),
                      DlgNetworkOpen(),
                      DlgPartitionOpen(),
                      DlgUsbOpen()};
    for (int b = ABOUT; b <= USB; b++) {
        expected[b] = made[b - ABOUT]->getDialog();
        delete made[b - ABOUT];
    }
    open_menu();
    for (int b = ABOUT; b <= USB; b++) {
        SCOPED_TRACE(b);
        click(b);
        ASSERT_EQ(top(), expected[b]);
        if (b == ABOUT) {
            // A position of 0 means that the text begins with the name and version, not merely
            // that it contains them.
            const std::string about = alert_text(top());
            EXPECT_EQ(about.find("Velkor " VELKOR_VERSION " ==="), 0u) << about;
        }
        // Cancel is preferred so that nothing is applied; a dialog without it, such as the About
        // message, is closed with OK.
        const int close =
            find_button(top(), "Cancel") >= 0 ? find_button(top(), "Cancel") : find_button(top(), "OK");
        ASSERT_GE(close, 0);
        click(close);
        EXPECT_EQ(top(), menu);
    }
    click(HELP);
    EXPECT_NE(alert_text(top()).find("Velkor SETUP menu:"), std::string::npos);
    key(SDLK_RETURN, KEY_ENTER);
    EXPECT_EQ(top(), menu);

    // Return is "Close": the GUI ends with nothing loaded, saved or acted on.
    const std::set<std::string> before = files();
    // Compared with the files listed just before, so a configuration written on closing would be
    // noticed.
    key(SDLK_RETURN, KEY_ENTER);
    EXPECT_TRUE(SDLGui_isClosed());
    EXPECT_EQ(quit_program, 0);
    EXPECT_EQ(files(), before);
}

TEST_F(MainDialogTest, RebootShutdownFullscreenAndScreenshot) {
    start();
    // Without a boot loader "Reboot" is grey and does nothing.
    BootOs *loader = bootOs;
    ASSERT_NE(loader, nullptr);
    // Taken away before the menu opens, because the button's grey state is expected as soon as the
    // menu is up. The pointer is kept in loader, since the object is needed again.
    bootOs = nullptr;
    open_menu();
    EXPECT_TRUE(menu[REBOOT].state & OS_DISABLED);
    click(REBOOT);
    EXPECT_EQ(top(), menu);
    EXPECT_EQ(quit_program, 0);
    // The disabled button closed nothing, so the GUI is closed by hand before the menu is opened
    // afresh.
    close_GUI();
    bootOs = loader;

    open_menu();
    EXPECT_FALSE(menu[REBOOT].state & OS_DISABLED);
    click(REBOOT);
    EXPECT_TRUE(SDLGui_isClosed());
    EXPECT_EQ(quit_program, 2) << "the CPU restarts";
    // Cleared after each result, so that the next check cannot pass on the value left by this one.
    quit_program = 0;

    open_menu();
    click(SHUTDOWN);
    EXPECT_TRUE(SDLGui_isClosed());
    EXPECT_EQ(quit_program, 1) << "the quit request";
    quit_program = 0;

    // The button switches to the opposite state: the first round goes to full screen and the
    // second returns to the window, which also leaves the later steps in a window.
    for (bool full : {true, false}) {
        open_menu();
        click(FULLSCREEN);
        EXPECT_TRUE(SDLGui_isClosed());
        EXPECT_EQ(bx_options.video.fullscreen, full);
        EXPECT_EQ((host->video->getWindowSurface()->flags & SDL_FULLSCREEN) != 0, full);
    }

    // The screenshot goes to the current folder. The test's folder holds no earlier picture, so
    // the name is known to be snap000.bmp.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    open_menu();
    click(SCREENSHOT);
    EXPECT_TRUE(SDLGui_isClosed());
    EXPECT_EQ(access("snap000.bmp", F_OK), -1) << "taken at the next drawn refresh";
    refresh();
    EXPECT_EQ(access("snap000.bmp", F_OK), 0);
}

TEST_F(MainDialogTest, TheMenuShowsTheHotkeysAsTheGuiCloses) {
    start();
    // Brings the menu's texts in line with the hotkeys first, so that the comma is known to be
    // there before the change.
    refreshMenuKeys();
    ASSERT_STREQ(menu_items[0].key_equivalent, ",");
    open_menu();
    click(5); // Hotkeys
    SGOBJ *editor = top();
    click(3); // Setup
    ASSERT_NE(top(), editor);
    push_tap(SDLK_F5, KEY_F5);
    check_event();
    ASSERT_EQ(top(), editor);
    click(find_button(editor, "Apply"));
    // Opened from the menu, the editor returns to it on Apply; the GUI closes only with the Return
    // below.
    ASSERT_EQ(top(), menu);
    key(SDLK_RETURN, KEY_ENTER);
    ASSERT_TRUE(SDLGui_isClosed());
    EXPECT_STREQ(menu_items[0].key_equivalent, "f5");
    // F5 was pressed alone, so the modifiers of the old combination must be gone as well.
    EXPECT_EQ(menu_items[0].modifiers, 0u);
}

TEST_F(MainDialogTest, LoadAndSaveOfferTheFileInUseOrTheOneLastChosen) {
    // Written before the start, so that the file in use exists when the selector offers it.
    ASSERT_TRUE(saveSettings(config_file));
    // Values chosen to be recognised after loading; the type with a blank in it also shows that
    // the whole rest of the line is read.
    write_file(dir + "/other.cfg", "[VIDEO]\nVidelRefresh = 7\n[ETH0]\nType = bridge nofilter\n");
    start();
    open_menu();
    click(LOAD);
    EXPECT_EQ(offered(), "velkor.cfg");
    EXPECT_EQ(top()[FS_FOLDER].text, folder_shown(dir + "/"));
    EXPECT_EQ(top()[FS_FILE].type, OBJ_TEXT) << "Load opens for reading";
    click(FS_CANCEL);
    click(SAVE);
    EXPECT_EQ(offered(), "velkor.cfg");
    EXPECT_EQ(top()[FS_FILE].type, OBJ_EDITFIELD);
    click(FS_CANCEL);

    click(LOAD);
    testing::internal::CaptureStderr(); // the file read
    choose("  other.cfg");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(bx_options.video.videl_refresh, 7);
    EXPECT_STREQ(bx_options.ethernet[0].type, "bridge nofilter");
    click(SAVE);
    // While the menu stays open, Save follows the file chosen last, even when that was done
    // through Load.
    EXPECT_EQ(offered(), "other.cfg");
    click(FS_CANCEL);
    key(SDLK_RETURN, KEY_ENTER);
    ASSERT_TRUE(SDLGui_isClosed());

    open_menu();
    click(SAVE);
    EXPECT_EQ(offered(), "velkor.cfg") << "a new opening offers the file in use";
    click(FS_CANCEL);
    key(SDLK_RETURN, KEY_ENTER);
}

TEST_F(MainDialogTest, SettingsSavedAndLoadedBackAreTheSame) {
    // As at a start from a configuration file (which gives relative paths their folders).
    ASSERT_TRUE(saveSettings(config_file));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(loadSettings(config_file));
    testing::internal::GetCapturedStderr();
    start();
    open_menu();
    // The same index twice: 8 is the Video button in the menu, and in the video dialog that it
    // opens 8 is a frame rate.
    click(8);  // Video
    click(8);  // 10 FPS: every 5th VBL
    click(23); // Autozoom
    click(find_button(top(), "Apply"));
    ASSERT_EQ(top(), menu);
    click(9); // Networking
    click(7); // ETH0 Host IP
    key(SDLK_END);
    for (int i = 0; i < 15; i++)
        key(SDLK_BACKSPACE);
    for (char c : std::string("10.1.2.3"))
        key(c);
    click(find_button(top(), "Apply"));
    ASSERT_EQ(top(), menu);
    ASSERT_EQ(bx_options.video.videl_refresh, 5);
    ASSERT_TRUE(bx_options.autozoom.enabled);
    ASSERT_STREQ(bx_options.ethernet[0].host_ip, "10.1.2.3");

    click(SAVE);
    testing::internal::CaptureStderr();
    choose("round.cfg");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(access((dir + "/round.cfg").c_str(), F_OK), 0);
    // Taken after saving, so that the comparison at the end is with the settings as they stood
    // once the file was written.
    const Settings saved;
    // The three settings are changed behind the GUI's back; without that, a load that did nothing
    // would pass.
    bx_options.video.videl_refresh = 3;
    bx_options.autozoom.enabled = false;
    safe_strncpy(bx_options.ethernet[0].host_ip, "1.1.1.1", 16);
    click(LOAD);
    testing::internal::CaptureStderr();
    choose("  round.cfg");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(saved.unchanged()) << "the record as it was saved";
    key(SDLK_RETURN, KEY_ENTER);
}

TEST_F(MainDialogTest, LoadingWhatIsNoReadableFileChangesNothing) {
    write_file(dir + "/other.cfg", "[VIDEO]\nVidelRefresh = 7\n[ETH0]\nType = bridge nofilter\n");
    // Opening a FIFO waits for the other end, so a load that tried to read this one would hang the
    // test instead of failing it.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    saveConfigFile = false;
    start();
    open_menu();
    use_config(dir + "/other.cfg");
    click(LOAD);
    testing::internal::CaptureStderr(); // the file read
    choose("  other.cfg");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(bx_options.video.videl_refresh, 7);
    // Taken after the successful load, so the values of other.cfg are the ones that every failed
    // load below must leave alone.
    const Settings before;

    // A folder entered, no file chosen: nothing is tried.
    click(LOAD);
    testing::internal::CaptureStderr();
    // The entry of the parent folder is clicked and then OK: the selector ends with a folder and
    // no file name. The empty stderr shows that no load was attempted.
    choose("\x05 ..");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(before.unchanged());
    key(SDLK_RETURN, KEY_ENTER);

    const struct {
        const char *name, *reason;
    } rows[] = {{"missing.cfg", "No such file or directory"}, {"fifo", "Is a FIFO"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Set before the menu opens, because a new opening offers the file in use; OK then takes
        // that name without any typing.
        use_config(dir + "/" + r.name);
        open_menu();
        click(LOAD);
        ASSERT_EQ(offered(), r.name);
        testing::internal::CaptureStderr();
        click(FS_OK);
        // The message must be the only output, with the full path and the reason.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "The config file '" + dir + "/" + r.name + "' can not be loaded: " + r.reason + ".\n");
        EXPECT_TRUE(before.unchanged());
        key(SDLK_RETURN, KEY_ENTER);
        ASSERT_TRUE(SDLGui_isClosed());
    }
    // The flag was set to false before the start, so a true value here could only come from one of
    // the loads.
    EXPECT_FALSE(saveConfigFile) << "no missing file announced";
}

TEST_F(MainDialogTest, SavingWritesOnlyTheChosenRegularOrNewFile) {
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    start();
    use_config(dir + "/fifo");
    open_menu();
    click(SAVE);
    testing::internal::CaptureStderr();
    // The offered name is accepted as it stands, so the path refused is the one in use.
    click(FS_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The config file '" + dir + "/fifo' can not be saved: Is a FIFO.\n");
    EXPECT_EQ(files(), std::set<std::string>{"fifo"}) << "nothing written";
    // No file name typed: the folder alone is no file to write.
    click(SAVE);
    testing::internal::CaptureStderr();
    choose("");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(files(), std::set<std::string>{"fifo"});
    key(SDLK_RETURN, KEY_ENTER);

    // A configuration file path longer than the selector's buffer is not offered cut: its first 259
    // characters name another file here.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Fills the path up to exactly 259 characters: the folder, one slash, and a name made of the
    // rest.
    const std::string other = dir + "/" + std::string(259 - dir.size() - 1, 'v');
    ASSERT_EQ(other.size(), 259u);
    write_file(other, "keep\n");
    // 259 + 41 = 300 characters. Cut after 259 it would be the path of the file just written,
    // which is how a cut would be noticed.
    const std::string long_path = other + std::string(41, 'y');
    use_config(long_path);
    open_menu();
    testing::internal::CaptureStderr();
    click(SAVE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The config file path '" + long_path + "' is too long for the file selector.\n");
    EXPECT_EQ(offered(), "");
    EXPECT_EQ(top()[FS_FOLDER].text, folder_shown(dir + "/")) << "the current folder";
    choose("chosen.cfg");
    // Unchanged contents show that the save did not go to the shortened path; the next line shows
    // that it went to the file typed.
    EXPECT_EQ(read_file(other), "keep\n");
    EXPECT_NE(read_file(dir + "/chosen.cfg").find("[VIDEO]"), std::string::npos);
    EXPECT_EQ(files().size(), 3u) << "fifo, the other file and the chosen one";
    key(SDLK_RETURN, KEY_ENTER);
}

} // namespace
