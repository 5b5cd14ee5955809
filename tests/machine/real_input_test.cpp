// Real key presses and pointer moves under Xvfb, sent with xdotool to the program's window, reach the guest
// through the keyboard processor: this confirms the host key codes the keyboard table assumes, among them
// the key left of 1 and the key above Return, which the guest's layouts read by their PC scancodes.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "support/guest_image.h"
#include "support/program_runner.h"

namespace {

TEST(RealInput, KeyAndPointerUnderXvfb) {
    const std::string why = xvfb_skip_reason("input", "xdotool");
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string dir = fresh_dir("real_input");
    write_file(dir + "/config", "[GLOBAL]\nEmuTOS = " + guest_path("input_echo.bin") +
                                    "\nFastRAM = 16\n[STARTUP]\nGrabMouse = Yes\n[LILO]\nKernel =\n");
    // Once the grab's caption is up, the characters \ ` | ~ typed with a US layout, one press of 'a' and a
    // few pointer moves.
    const std::string script = "\"$VELKOR\" -c config -e & pid=$!\n"
                               "timeout 60 xdotool search --sync --name 'release input grab' >/dev/null\n"
                               "xdotool type --delay 50 '\\`|~'\n"
                               "sleep 0.3\n"
                               "xdotool key a\n"
                               "sleep 0.3\n"
                               "for i in 1 2 3 4 5 6; do xdotool mousemove_relative -- 7 5; sleep 0.2; done\n"
                               "wait $pid\n";
    const ProgramRun r = run_under_xvfb(script, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t key = r.out.find("1e 9e ");
    ASSERT_NE(key, std::string::npos) << r.out;
    // Backslash 2B and grave 29, then each again with left Shift (2A) held; xdotool lets Shift go before
    // the key.
    EXPECT_NE(r.out.substr(0, key).find("2b ab 29 a9 2a 2b aa ab 2a 29 aa a9 "), std::string::npos) << r.out;
    // After the key, a relative mouse packet: header F8-FB and two motion bytes, the line's end.
    const std::string after = r.out.substr(key + 6);
    ASSERT_GE(after.size(), 9u) << r.out;
    EXPECT_EQ(after[0], 'f') << r.out;
    EXPECT_TRUE(after[1] >= '8' && after[1] <= 'b') << r.out;
    EXPECT_EQ(after.substr(after.size() - 1), "\n") << r.out;
}

} // namespace
