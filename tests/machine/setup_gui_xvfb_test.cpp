// The setup GUI in the program itself under Xvfb, with real keys and clicks from xdotool: the Setup hotkey
// opens the main dialog and its "Shutdown" ends the program; with -G the menu holds the boot until
// "Close". Each run starts an X server of its own; tests/xvfb.cmake runs them (VELKOR_XVFB=setup) one at a
// time with the other X tests.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "support/guest_image.h"
#include "support/program_runner.h"

namespace {

class SetupGuiXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = xvfb_skip_reason("setup", "xdotool");
        if (!why.empty()) GTEST_SKIP() << why;
    }
};

TEST_F(SetupGuiXvfb, TheSetupHotkeyOpensTheMenuAndShutdownEndsTheProgram) {
    const std::string dir = fresh_dir("setup_gui_shutdown");
    write_file(dir + "/config", "[GLOBAL]\nEmuTOS = " + guest_path("debugger_spin.bin") +
                                    "\n[STARTUP]\nGrabMouse = Yes\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n");
    // "Shutdown" in window coordinates: the 624 x 416 GUI surface centred in the window, the 76 x 25-cell
    // main dialog centred in it, the button at cells 19, 22, 10 wide.
    const int x = (624 - 76 * 8) / 2 + 19 * 8 + 10 * 8 / 2, y = (416 - 25 * 16) / 2 + 22 * 16 + 16 / 2;
    // Without the dialog the click would only grab the mouse, and the run would end by its timeout.
    const std::string script =
        "timeout 30 \"$VELKOR\" -c config -e 2>err.txt & pid=$!\n"
        "wid=$(timeout 30 xdotool search --sync --name 'release input grab' | head -1)\n"
        "sleep 0.5\n"
        "xdotool key super+comma\n"
        "sleep 1\n"
        "eval \"$(xdotool getwindowgeometry --shell \"$wid\")\"\n"
        "xdotool mousemove --window \"$wid\" $(( (WIDTH - 624) / 2 + " +
        std::to_string(x) + " )) $(( (HEIGHT - 416) / 2 + " + std::to_string(y) +
        " )) click 1\n"
        "wait $pid; status=$?\n"
        "cat err.txt >&2\n"
        "exit $status\n";
    const ProgramRun r = run_under_xvfb(script, dir);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(SetupGuiXvfb, WithMinusGTheMenuWaitsBeforeTheBoot) {
    const std::string dir = fresh_dir("setup_gui_start");
    write_file(dir + "/config", read_file(VELKOR_BINARY_DIR "/demo/config"));
    // A second after the window is up the menu still holds the boot; Return ("Close", the key going to the
    // window under the pointer) lets it go on.
    const std::string script = "timeout 30 \"$VELKOR\" -c config -e -G >out.txt 2>err.txt & pid=$!\n"
                               "wid=$(timeout 30 xdotool search --sync --name 'Velkor' | head -1)\n"
                               "sleep 1\n"
                               "cp out.txt early.txt\n"
                               "xdotool mousemove --window \"$wid\" 100 100\n"
                               "sleep 0.2\n"
                               "xdotool key Return\n"
                               "wait $pid; status=$?\n"
                               "cat err.txt >&2\n"
                               "exit $status\n";
    const ProgramRun r = run_under_xvfb(script, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string early = read_file(dir + "/early.txt"), out = read_file(dir + "/out.txt");
    EXPECT_EQ(early.find("Velkor is running."), std::string::npos) << early;
    EXPECT_NE(out.find("Velkor is running."), std::string::npos) << out << r.err;
}

} // namespace
