// The machine brought up in this process: the reboot through the menu action and the input pump
// (EmuTOS keeps its image, a Linux kernel is reloaded), the quit request, the Super keys as Meta, the
// menu's key equivalents, the bundle's property list and the start-up GUI request of a missing
// configuration file.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>

#include "core/bootos.h"
#include "core/cmdline.h"
#include "core/main.h"
#include "core/parameters.h"
#include "core/shell.h"
#include "cpu/newcpu.h"
#include "hardware/input.h"
#include "support/cpu_fixture.h"
#include "support/machine_options.h"
#include "support/program_runner.h"

namespace {

// Brings the whole emulated machine up inside the test process and drives it through the same
// entry points as the menu and the input pump. The fixture's tests name a guest image in
// bx_options, call InitAll(), post a request or key event, then let check_event() or the running
// CPU act on it; the outcome is read from quit_program, guest memory or captured output. The plain
// Shell tests need no machine and work on menu table, property list and command line alone.
// Options and flags are process globals, so state carries over unless it is reset.
class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_test_options();
        std::memset(MEMBaseDiff + 0xFA0000, 0, 16);
    }
    void TearDown() override {
        // quit_program and the CPU's special flags are globals: a 1 or 2 left by one test would
        // still be there when the next starts its machine.
        ExitAll();
        quit_program = 0;
        SPCFLAGS_CLEAR(~0u);
    }
};

TEST_F(MachineTest, RebootFromTheMenuRerunsTheImageFromItsResetVector) {
    safe_strncpy(bx_options.global.emutos, guest_path("machine_reboot.bin").c_str(), BX_PATH);
    testing::internal::CaptureStderr();
    // The streamed part runs only when the assertion fails, so the capture is ended here on
    // failure and by the next line on success. Either way it is closed before another one starts.
    ASSERT_TRUE(InitAll()) << testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStderr();
    // Copied before the CPU runs, so the comparison at the end shows whether the run or the reboot
    // changed any of the 512 KB.
    std::vector<uint8_t> rom(ROMBaseHost, ROMBaseHost + 0x80000);

    // The menu action posts the Reboot hotkey; the tick's input pump acts on it while the guest waits.
    doReboot();
    testing::internal::CaptureStdout();
    Start680x0();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "first boot\nsecond boot\n");
    EXPECT_EQ(std::memcmp(ROMBaseHost, rom.data(), rom.size()), 0) << "EmuTOS keeps its image";
}

TEST_F(MachineTest, RebootReloadsALinuxKernel) {
    boot_lilo = true;
    safe_strncpy(bx_options.lilo.kernel, guest_path("machine_kernel.elf").c_str(), BX_PATH);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(InitAll()) << testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStderr();
    const GuestImage kernel = load_guest_image("machine_kernel");
    // The kernel has to be at 0x1000 before the damage below, or a match after the restart would
    // not prove a reload.
    ASSERT_EQ(std::memcmp(MEMBaseDiff + 0x1000, kernel.bytes.data(), kernel.bytes.size()), 0);

    // Damage a restart has to undo: the kernel's bytes are overwritten and one byte far above them
    // is set. A restart that skipped the reload or the clearing would leave 0x4A or the 1 behind.
    std::memset(MEMBaseDiff + 0x1000, 0x4A, kernel.bytes.size());
    MEMBaseDiff[0x500000] = 1;
    RestartAll();
    EXPECT_EQ(std::memcmp(MEMBaseDiff + 0x1000, kernel.bytes.data(), kernel.bytes.size()), 0);
    EXPECT_EQ(MEMBaseDiff[0x500000], 0) << "RAM cleared";
    EXPECT_EQ(quit_program, 2) << "the CPU restarts in place";
}

// The CPU is not started here: the test checks that the request and one pass of the input pump
// leave quit_program at 1, as opposed to the 2 of a restart.
TEST_F(MachineTest, QuitFromTheMenuEndsTheRunInOrder) {
    safe_strncpy(bx_options.global.emutos, guest_path("machine_reboot.bin").c_str(), BX_PATH);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(InitAll());
    testing::internal::GetCapturedStderr();
    app_terminate();
    check_event();
    EXPECT_EQ(quit_program, 1);
}

TEST_F(MachineTest, SuperKeysCountAsMeta) {
    safe_strncpy(bx_options.global.emutos, guest_path("machine_reboot.bin").c_str(), BX_PATH);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(InitAll());
    testing::internal::GetCapturedStderr();
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = e.key.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_LSUPER;
    // The press has to go through check_event() first, since the later 'q' event carries no trace
    // of the held Super key.
    SDL_PushEvent(&e);
    check_event();

    // Super held and 'q' pressed without modifiers: the default Quit hotkey (Meta+q).
    e.key.keysym.sym = SDLK_q;
    e.key.keysym.mod = KMOD_NONE;
    EXPECT_EQ(input_modifiers(e.key) & (KMOD_LMETA | KMOD_RMETA), (uint32_t)KMOD_LMETA);
    SDL_PushEvent(&e);
    check_event();
    EXPECT_EQ(quit_program, 1);

    // After the release the same 'q' event must no longer count as Meta, so the held state is
    // dropped on key-up.
    e.type = e.key.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_LSUPER;
    SDL_PushEvent(&e);
    check_event();
    e.key.keysym.sym = SDLK_q;
    EXPECT_EQ(input_modifiers(e.key) & (KMOD_LMETA | KMOD_RMETA), 0u);
}

TEST(Shell, MenuKeyEquivalentsFollowTheHotkeys) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << "the key names come with SDL's video";
    preset_cfg();
    postload_cfg();
    // Set after the defaults are in place, which would otherwise overwrite it, and before
    // refreshMenuKeys() copies the hotkeys to the menu. Left Ctrl with right Shift shows that the
    // menu flags do not tell the sides apart.
    bx_options.hotkey_keys.reboot.sym = SDLK_F12;
    bx_options.hotkey_keys.reboot.mod = (SDLMod)(KMOD_LCTRL | KMOD_RSHIFT);
    refreshMenuKeys();
    EXPECT_STREQ(menu_items[MENU_REBOOT - 1].key_equivalent, "f12");
    EXPECT_EQ(menu_items[MENU_REBOOT - 1].modifiers, (unsigned)(MENU_CONTROL | MENU_SHIFT));
    EXPECT_STREQ(menu_items[MENU_QUIT - 1].key_equivalent, "q");
    EXPECT_EQ(menu_items[MENU_QUIT - 1].modifiers, (unsigned)MENU_COMMAND) << "default Meta+q";
    SDL_Quit();
}

TEST(Shell, PropertyListAndConfigurationFolder) {
    const std::string dir = fresh_dir("shell_plist");
    // The awkward parts are deliberate: another key's array comes first, a comment stands between
    // key and array, and one path holds an escaped ampersand.
    write_file(dir + "/Info.plist", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                    "  <key>Other</key>\n  <array><string>no</string></array>\n"
                                    "  <key>VelkorHomeDirectories</key>\n  <!-- candidates -->\n  <array>\n"
                                    "    <string>~/missing/./x/</string>\n    <string>" +
                                        dir +
                                        "//a&amp;b/../c</string>\n"
                                        "  </array>\n</dict>\n</plist>\n");
    setenv("HOME", dir.c_str(), 1);
    // The strings come back with the entity decoded but the paths untouched; "~", "." and ".." are
    // resolved only by findVelkorFilesDirectory(), which turns "//a&b/../c" into "/c".
    EXPECT_EQ(plist_string_array(dir + "/Info.plist", "VelkorHomeDirectories"),
              (std::vector<std::string>{"~/missing/./x/", dir + "//a&b/../c"}));
    EXPECT_TRUE(plist_string_array(dir + "/Info.plist", "Absent").empty());
    EXPECT_TRUE(plist_string_array(dir + "/none.plist", "VelkorHomeDirectories").empty());

    testing::internal::CaptureStdout();
    findVelkorFilesDirectory(dir + "/Info.plist");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "--> " + dir + "/missing/x 0\n--> " + dir + "/c 0\n");
    EXPECT_STREQ(gVelkorFilesDirectory, (dir + "/missing/x").c_str()) << "no directory: the first entry";

    // Only the second candidate now exists, so the choice must move from the first entry to it.
    ASSERT_EQ(system(("mkdir -p '" + dir + "/c'").c_str()), 0);
    testing::internal::CaptureStdout();
    findVelkorFilesDirectory(dir + "/Info.plist");
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(gVelkorFilesDirectory, (dir + "/c").c_str());
}

TEST(Shell, MissingConfigurationFileRequestsTheGuiAtStart) {
    const std::string dir = fresh_dir("shell_missing_config");
    const std::string config = dir + "/config";
    std::vector<std::string> args = {"velkor", "-c", config};
    std::vector<char *> argv;
    // argv points into the strings of args, so args must not change while argv is in use.
    for (std::string &a : args)
        argv.push_back(a.data());
    // The terminating null is not counted: argc stays 3.
    argv.push_back(nullptr);
    startupGUI = false;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(decode_switches((int)args.size(), argv.data()));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(startupGUI);
    EXPECT_FALSE(read_file(config).empty()) << "written at the end of the pass";
}

} // namespace
