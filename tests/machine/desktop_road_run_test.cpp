// An operating system's road to its desktop, in one guest program under Xvfb: every interrupt source live
// at once (VBL, Timer C, the keyboard ACIA on line 4, the IDE disk and the floppy sharing line 5), the
// keyboard processor's replies, the clock chip, both disks' first sectors, a 640x480 four-plane desktop
// drawn by the processor and the blitter, and real key presses and mouse moves sent with xdotool to the
// window, which move the guest's cursor. The screenshot hotkey's picture is checked pixel by pixel.
#include <cstdint>
#include <ctime>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>

#include "bmp_file.h"
#include "support/guest_image.h"
#include "support/program_runner.h"

namespace {

std::string hex_bytes(const std::string &data, size_t at, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        const uint8_t b = (uint8_t)data[at + i];
        if (i) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

TEST(DesktopRoad, BootsToADesktopReadsItsDisksAndTakesKeysAndMouseUnderXvfb) {
    const std::string why = xvfb_skip_reason("desktop", "xdotool");
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string dir = fresh_dir("desktop_road");
    const std::string disk = dir + "/disk.img", floppy = dir + "/floppy.img";
    ASSERT_EQ(std::system(("mkfs.fat -C '" + disk + "' 10080 >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("mkfs.fat -C '" + floppy + "' 720 >/dev/null").c_str()), 0);
    write_file(dir + "/config", "[GLOBAL]\nEmuTOS = " + guest_path("desktop_road.bin") + "\nFloppy = " + floppy +
                                    "\nFastRAM = 16\n[STARTUP]\nGrabMouse = Yes\n[LILO]\nKernel =\n"
                                    "[SERIAL]\nSerport =\n[IDE0]\nPresent = Yes\nPath = " +
                                    disk + "\nCylinders = 20\nHeads = 16\nSectorsPerTrack = 63\n");
    // Once the guest is ready and the grab's caption is up: 'a', a few pointer moves, the screenshot
    // hotkey, then 'q', on which the guest ends.
    const std::string script =
        "\"$VELKOR\" -c config -e 2>err.txt & pid=$!\n"
        "i=0; until grep -q '^ready' err.txt; do i=$((i+1)); [ $i -gt 600 ] && break; sleep 0.1; done\n"
        "timeout 60 xdotool search --sync --name 'release input grab' >/dev/null\n"
        "sleep 0.3\n"
        "xdotool key a\n"
        "sleep 0.3\n"
        "for i in 1 2 3 4 5 6; do xdotool mousemove_relative -- 7 5; sleep 0.2; done\n"
        "sleep 0.5\n"
        "xdotool key super+s\n"
        "sleep 1\n"
        "xdotool key q\n"
        "wait $pid; status=$?\n"
        "cat err.txt >&2\n"
        "exit $status\n";
    const time_t before = time(nullptr);
    const ProgramRun r = run_under_xvfb(script, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string &e = r.err;

    // The keyboard processor, the clock chip and the interrupt counts over two clock seconds.
    EXPECT_NE(e.find("reset f1\n"), std::string::npos) << e;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(e, m, std::regex("tod fc ([0-9]{2}) [01][0-9] [0-3][0-9] ([0-2][0-9]) "
                                                   "([0-5][0-9]) [0-5][0-9]\n")))
        << e;
    struct tm now;
    localtime_r(&before, &now);
    EXPECT_EQ(std::stoi(m[1]), now.tm_year % 100) << e;
    const int tod_minute = std::stoi(m[2]) * 60 + std::stoi(m[3]);
    ASSERT_TRUE(std::regex_search(e, m, std::regex("rtc ([0-9a-f]{2}) ([0-9a-f]{2}) ([0-9a-f]{2}) "
                                                   "([0-9a-f]{2}) ([0-9a-f]{2}) ([0-9a-f]{2})\n")))
        << e;
    EXPECT_EQ(std::stoi(m[1], nullptr, 16), now.tm_year - 68) << e;
    EXPECT_EQ(std::stoi(m[2], nullptr, 16), now.tm_mon + 1) << e;
    EXPECT_LT(std::stoi(m[4], nullptr, 16), 24) << e;
    EXPECT_LT(std::stoi(m[5], nullptr, 16), 60) << e;
    // Both clocks show the same local time, read a moment apart.
    const int rtc_minute = std::stoi(m[4], nullptr, 16) * 60 + std::stoi(m[5], nullptr, 16);
    EXPECT_LE((rtc_minute - tod_minute + 1440) % 1440, 1) << e;
    ASSERT_TRUE(std::regex_search(e, m, std::regex("timer c ([0-9a-f]{8}) vbl ([0-9a-f]{8})\n"))) << e;
    const long ticks = std::stol(m[1], nullptr, 16), vbls = std::stol(m[2], nullptr, 16);
    EXPECT_GE(ticks, 388) << "200 a second, within 3%";
    EXPECT_LE(ticks, 412) << "200 a second, within 3%";
    EXPECT_GE(vbls, 90) << "50 a second";
    EXPECT_LE(vbls, 110) << "50 a second";

    // Both disks' first bytes and signatures, each read announced by its line-5 interrupt.
    const std::string image = read_file(disk), boot = read_file(floppy);
    ASSERT_GE(image.size(), 1024u);
    ASSERT_GE(boot.size(), 512u);
    EXPECT_EQ(hex_bytes(image, 510, 2), "55 aa");
    EXPECT_NE(e.find("ide " + hex_bytes(image, 0, 16) + " sig 55 aa irq 00000002\n"), std::string::npos) << e;
    EXPECT_NE(e.find("floppy " + hex_bytes(boot, 0, 16) + " sig 55 aa irq 00000003 status c0\n"),
              std::string::npos)
        << e;

    // The events after "ready": 'a' pressed and released, mouse packets moving the cursor, 'q', "quit".
    const size_t ready = e.find("ready\n");
    ASSERT_NE(ready, std::string::npos) << e;
    const std::string events = e.substr(ready);
    EXPECT_NE(events.find("key 1e\nkey 9e\n"), std::string::npos) << events;
    EXPECT_NE(events.find("key 10\nkey 90\nquit\n"), std::string::npos) << events;
    const std::regex packet("mouse (f[89ab]) ([0-9a-f]{2}) ([0-9a-f]{2}) at ([0-9a-f]{4}) ([0-9a-f]{4})\n");
    int x = 320, y = 240, packets = 0;
    for (auto it = std::sregex_iterator(events.begin(), events.end(), packet); it != std::sregex_iterator();
         ++it) {
        const int dx = (int8_t)std::stoi((*it)[2], nullptr, 16), dy = (int8_t)std::stoi((*it)[3], nullptr, 16);
        x = std::min(std::max(x + dx, 0), 624);
        y = std::min(std::max(y + dy, 0), 470);
        EXPECT_EQ(std::stoi((*it)[4], nullptr, 16), x) << events;
        EXPECT_EQ(std::stoi((*it)[5], nullptr, 16), y) << events;
        packets++;
    }
    EXPECT_GT(packets, 0) << events;
    EXPECT_GT(x, 320) << "the pointer moved right and down: " << events;
    EXPECT_GT(y, 240) << "the pointer moved right and down: " << events;

    // The picture: background checkerboard, black frame, blue title bar, white inside, black cursor. The
    // palette keeps six bits a component, widened again by repeating their top two.
    const uint32_t teal = 0x008282, dark_teal = 0x006161, blue = 0x0000a2;
    const std::string shot = dir + "/snap000.bmp";
    Bitmap bmp;
    ASSERT_TRUE(bmp.load(read_file(shot))) << "no screenshot at " << shot << "\n" << e;
    ASSERT_EQ(bmp.width, 640) << shot;
    ASSERT_EQ(bmp.height, 480) << shot;
    struct Probe {
        int x, y;
        uint32_t rgb;
        const char *what;
    };
    const Probe probes[] = {
        {0, 0, dark_teal, "background, even line, first pixel"},
        {1, 0, teal, "background, even line, second pixel"},
        {0, 1, teal, "background, odd line"},
        {159, 200, teal, "left of the window"},
        {160, 200, 0x000000, "window frame, left"},
        {161, 121, 0x000000, "window frame, top"},
        {479, 300, 0x000000, "window frame, right"},
        {300, 359, 0x000000, "window frame, bottom"},
        {162, 122, blue, "title bar, first pixel"},
        {477, 139, blue, "title bar, last pixel"},
        {478, 130, 0x000000, "right of the title bar"},
        {300, 140, 0x000000, "rule below the title bar"},
        {162, 142, 0xffffff, "window inside, top left"},
        {477, 357, 0xffffff, "window inside, bottom right"},
        {480, 300, dark_teal, "right of the window"},
        {x, y, 0x000000, "cursor, top left"},
        {x + 7, y + 9, 0x000000, "cursor, bottom right"},
    };
    for (const Probe &p : probes) {
        const bool cursor = std::string(p.what).rfind("cursor", 0) == 0;
        if (!cursor && p.x >= x && p.x < x + 8 && p.y >= y && p.y < y + 10) continue; // hidden by it
        EXPECT_EQ(bmp.rgb(p.x, p.y), p.rgb) << p.what << " at " << p.x << "," << p.y << "; picture: " << shot;
    }
}

} // namespace
