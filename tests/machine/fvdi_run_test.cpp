// The fVDI driver as a guest uses it, in the built program under Xvfb: a guest ROM sets a VIDEL picture,
// opens the driver's 640x480 screen, draws on it and reads pixels back; real pointer moves sent with xdotool
// reach its level-3 handler as position events, and its button presses close the workstation and end the
// program. Screenshots show the fVDI drawing while the workstation is open and the VIDEL picture after.
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "bmp_file.h"
#include "support/program_runner.h"
#include "support/guest_image.h"

namespace {

// Each of red, green and blue above 0xC0 (1) or below 0x40 (0): SDL widens 5 and 6 bits its own way.
std::string channels(uint32_t rgb) {
    std::string s;
    for (int shift : {16, 8, 0}) {
        const uint32_t c = (rgb >> shift) & 0xFF;
        s += c > 0xC0 ? '1' : c < 0x40 ? '0' : '?';
    }
    return s;
}

TEST(FvdiScreen, DrawsReadsBackAndTakesPointerEventsUnderXvfb) {
    // Run by the FvdiXvfb entry (tests/xvfb.cmake), which keeps Xvfb runs apart.
    const std::string why = xvfb_skip_reason("fvdi", "xdotool");
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string dir = fresh_dir("fvdi_screen");
    write_file(dir + "/config", "[GLOBAL]\nEmuTOS = " + guest_path("fvdi_screen.bin") +
                                    "\nFastRAM = 16\n[STARTUP]\nGrabMouse = Yes\n[LILO]\nKernel =\n"
                                    "[SERIAL]\nSerport =\n");
    // Once the guest is ready and the grab's caption is up: a screenshot, pointer moves, a click (the
    // workstation closes), another screenshot, and a click that ends the guest. Each click is held a while:
    // the driver reports the buttons as they are at the fetch.
    const std::string script =
        "\"$VELKOR\" -c config -e >out.txt 2>err.txt & pid=$!\n"
        "i=0; until grep -q '^ready' out.txt; do i=$((i+1)); [ $i -gt 600 ] && break; sleep 0.1; done\n"
        "timeout 60 xdotool search --sync --name 'release input grab' >/dev/null\n"
        "sleep 0.5\n"
        "xdotool key super+s\n"
        "sleep 0.5\n"
        "for i in 1 2 3 4 5 6; do xdotool mousemove_relative -- 7 5; sleep 0.2; done\n"
        "sleep 0.5\n"
        "xdotool mousedown 1; sleep 0.3; xdotool mouseup 1\n"
        "i=0; until grep -q '^closed' out.txt; do i=$((i+1)); [ $i -gt 300 ] && break; sleep 0.1; done\n"
        "sleep 1\n"
        "xdotool key super+s\n"
        "sleep 1\n"
        "xdotool mousedown 1; sleep 0.3; xdotool mouseup 1\n"
        "wait $pid; status=$?\n"
        "cat out.txt\n"
        "cat err.txt >&2\n"
        "exit $status\n";
    // A display number from a range of its own: the other tests under Xvfb start theirs in 200-699, and two
    // runs of xvfb-run that look for a free number at one moment can take the same one.
    const ProgramRun r = run_under_xvfb(script, dir, 700, 200);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string &out = r.out;

    // The pens' colours at 16 bits, and the pixels read back in them.
    EXPECT_NE(out.find("colours 0000001f 0000f800 0000ffff\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pixels 0000001f 0000f800 0000ffff\n"), std::string::npos) << out;

    // Position events after "ready", growing with the moves right and down.
    const size_t ready = out.find("ready\n");
    ASSERT_NE(ready, std::string::npos) << out;
    const std::string events = out.substr(ready);
    const std::regex pos("pos ([0-9a-f]{4})([0-9a-f]{4})\n");
    std::vector<std::pair<int, int>> seen;
    for (auto it = std::sregex_iterator(events.begin(), events.end(), pos); it != std::sregex_iterator();
         ++it)
        seen.push_back({std::stoi((*it)[1], nullptr, 16), std::stoi((*it)[2], nullptr, 16)});
    ASSERT_GE(seen.size(), 2u) << events;
    for (size_t i = 1; i < seen.size(); i++) {
        EXPECT_GE(seen[i].first, seen[i - 1].first) << events;
        EXPECT_GE(seen[i].second, seen[i - 1].second) << events;
    }
    EXPECT_GT(seen.back().first, seen.front().first) << events;
    EXPECT_GT(seen.back().second, seen.front().second) << events;
    EXPECT_NE(events.find("closed\n"), std::string::npos) << events;
    EXPECT_NE(events.find("quit\n"), std::string::npos) << events;

    struct Probe {
        int x, y;
        const char *rgb, *what;
    };
    // While the workstation is open: the fVDI surface fills the window.
    Bitmap open;
    ASSERT_TRUE(open.load(read_file(dir + "/snap000.bmp"))) << "no first screenshot\n" << r.err;
    ASSERT_EQ(open.width, 640);
    ASSERT_EQ(open.height, 480);
    const Probe drawing[] = {
        {0, 0, "001", "background"},
        {639, 479, "001", "background"},
        {100, 100, "100", "box, top left"},
        {299, 199, "100", "box, bottom right"},
        {300, 150, "001", "right of the box"},
        {150, 200, "001", "below the box"},
        {0, 400, "111", "line"},
        {639, 400, "111", "line"},
        {320, 401, "001", "below the line"},
    };
    for (const Probe &p : drawing)
        EXPECT_EQ(channels(open.rgb(p.x, p.y)), p.rgb) << p.what << " at " << p.x << "," << p.y;
    // After the close: the VIDEL picture, all green, centred in the window.
    Bitmap closed;
    ASSERT_TRUE(closed.load(read_file(dir + "/snap001.bmp"))) << "no second screenshot\n" << r.err;
    for (const Probe &p : {Probe{320, 240, "010", "centre"}, Probe{170, 130, "010", "near the top left"},
                           Probe{470, 350, "010", "near the bottom right"}})
        EXPECT_EQ(channels(closed.rgb(p.x, p.y)), p.rgb) << p.what << " at " << p.x << "," << p.y;
}

} // namespace
