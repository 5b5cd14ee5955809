// The settings dialogs: the record shown in the objects at creation, clicks and typing then Apply written
// back, Cancel leaving the record, and the next creation setting every object again.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "gui-sdl/dlgkeyboard.h"
#include "gui-sdl/dlgnetwork.h"
#include "gui-sdl/dlgos.h"
#include "gui-sdl/dlgusb.h"
#include "gui-sdl/dlgvideo.h"
#include "gui_fixture.h"

namespace {

// Each test fills part of the global bx_options, opens a dialog, drives it with simulated clicks
// and keys, then compares the dialog's object array and bx_options with what is expected. A test
// calls open before anything else, because open points dlg at the array that sel, chosen and
// retype index. The enums are positions in those arrays, so reordering a dialog's objects means
// renumbering them here. A click that finishes the dialog returns 1; one that leaves a dialog on
// screen returns 0.
class SettingsTest : public GuiTest {
  protected:
    template <class D> void open(D *d) {
        SDLGui_Open(d);
        dlg = gui_dlg->getDialog();
    }
    bool sel(int i) const { return dlg[i].state & OS_SELECTED; }
    // The selected members among first to last.
    std::vector<int> chosen(int first, int last) const {
        // Both ends are included. Comparing the result with a one-element vector proves that
        // exactly one radio of a group is selected, and comparing it with an empty one proves that
        // none is.
        std::vector<int> out;
        for (int i = first; i <= last; i++)
            if (sel(i)) out.push_back(i);
        return out;
    }
    // This overload hides the base class's retype, so the call has to be qualified to reach the
    // version that takes the object array.
    void retype(int i, const std::string &text) { GuiTest::retype(dlg, i, text); }
    // Null until open runs. It keeps pointing at the opened dialog when a message comes up over
    // it, which lets a test tell the two apart.
    SGOBJ *dlg = nullptr;
};

TEST_F(SettingsTest, Keyboard) {
    enum { ARROWS = 3, EIFFEL = 4, ATARI_ALT = 7, MILAN = 8, APPLY = 9, CANCEL = 10 };
    for (bool eiffel : {false, true})
        for (bool altgr : {false, true}) {
            bx_options.ikbd.wheel_eiffel = eiffel;
            bx_options.ikbd.altgr = altgr;
            open(DlgKeyboardOpen());
            EXPECT_EQ(chosen(ARROWS, EIFFEL), std::vector<int>{eiffel ? EIFFEL : ARROWS});
            EXPECT_EQ(chosen(ATARI_ALT, MILAN), std::vector<int>{altgr ? MILAN : ATARI_ALT});
            // The other radio of each pair is clicked, so Apply has to write the opposite of both
            // starting values. An Apply that wrote nothing would fail in all four combinations.
            click(dlg, eiffel ? ARROWS : EIFFEL);
            click(dlg, altgr ? ATARI_ALT : MILAN);
            EXPECT_EQ(click(dlg, APPLY), 1);
            EXPECT_EQ(bx_options.ikbd.wheel_eiffel, !eiffel);
            EXPECT_EQ(bx_options.ikbd.altgr, !altgr);
        }
    bx_options.ikbd.wheel_eiffel = false;
    open(DlgKeyboardOpen());
    click(dlg, EIFFEL);
    EXPECT_EQ(click(dlg, CANCEL), 1);
    EXPECT_FALSE(bx_options.ikbd.wheel_eiffel) << "Cancel writes nothing";
    open(DlgKeyboardOpen());
    EXPECT_EQ(chosen(ARROWS, EIFFEL), std::vector<int>{ARROWS}) << "the next opening shows the record";
}

TEST_F(SettingsTest, OperatingSystem) {
    enum { REDIRECT = 3, VELKOR = 5, FALCON = 6, APPLY = 7, CANCEL = 8 };
    const struct {
        uint64_t cookie;
        bool redirect;
        std::vector<int> shown;
        int clicked;
        uint64_t applied;
    } rows[] = {
        {0x50000, false, {VELKOR}, -1, 0x50000},
        {0x30000, true, {FALCON}, VELKOR, 0x50000},
        {0x12345, false, {}, -1, 0x30000}, // another value: neither, and Apply writes the Falcon's
        {0x12345, true, {}, VELKOR, 0x50000},
    };
    // A clicked value of -1 leaves the cookie radios as they were shown, while REDIRECT is toggled
    // in each row. The second row, for example, starts at 0x30000 with FALCON selected, clicks
    // VELKOR and must end at 0x50000 with redirection off.
    for (const auto &r : rows) {
        bx_options.tos.cookie_mch = r.cookie;
        bx_options.tos.redir_console = r.redirect;
        open(DlgOsOpen());
        EXPECT_EQ(chosen(VELKOR, FALCON), r.shown) << r.cookie;
        EXPECT_EQ(sel(REDIRECT), r.redirect);
        if (r.clicked >= 0) click(dlg, r.clicked);
        click(dlg, REDIRECT);
        EXPECT_EQ(click(dlg, APPLY), 1);
        EXPECT_EQ(bx_options.tos.cookie_mch, r.applied) << r.cookie;
        EXPECT_EQ(bx_options.tos.redir_console, !r.redirect);
    }
    // The last row left 0x50000 in the record, so FALCON is a real change here: had Cancel written
    // it, the value would be 0x30000.
    open(DlgOsOpen());
    click(dlg, FALCON);
    click(dlg, CANCEL);
    EXPECT_EQ(bx_options.tos.cookie_mch, 0x50000u);
}

// Radios of one group are numbered without gaps, because chosen scans from the first to the last
// and the rows add offsets. The refresh radios run from 5 to 10, so a refresh of 3 is expected at
// FPS50 + 2, which is 7.
enum {
    FULLSCREEN = 2,
    WINDOW = 3,
    FPS50 = 5,
    FPS1 = 10,
    NVRAM_MONITOR = 12,
    TV = 14,
    NVRAM_DEPTH = 16,
    TRUECOLOR = 21,
    AUTOZOOM = 23,
    BLIT_REFRESH = 27,
    SIZE640 = 28,
    SIZE1280 = 31,
    CUSTOM = 32,
    WIDTH = 34,
    HEIGHT = 36,
    VIDEO_APPLY = 37,
    VIDEO_CANCEL = 38,
};

TEST_F(SettingsTest, VideoShowsTheRecordAndAppliesTheObjects) {
    const struct {
        bool fullscreen;
        uint8_t refresh;
        int8_t monitor, depth;
        bool checks;
        int width, height;
        int fps, mon, dep, size;
        const char *w, *h;
        uint8_t refresh_applied;
    } rows[] = {
        {true, 1, -1, -1, true, 640, 480, FPS50, NVRAM_MONITOR, NVRAM_DEPTH, SIZE640, " 640", " 480", 1},
        {false, 2, 0, 1, false, 800, 600, FPS50 + 1, NVRAM_MONITOR + 1, NVRAM_DEPTH + 1, SIZE640 + 1, " 800",
         " 600", 2},
        {false, 3, 1, 2, true, 1024, 768, FPS50 + 2, TV, NVRAM_DEPTH + 2, SIZE640 + 2, "1024", " 768", 3},
        {true, 4, 7, 4, false, 1280, 1024, FPS50, NVRAM_MONITOR, NVRAM_DEPTH + 3, SIZE1280, "1280", "1024",
         1},
        {false, 10, 0, 8, true, 320, 200, FPS50 + 4, NVRAM_MONITOR + 1, NVRAM_DEPTH + 4, CUSTOM, " 320",
         " 200", 10},
        // Sizes that do not fit four characters are shown whole past the field, and Apply keeps them.
        {false, 50, 0, 16, false, 12345, -1000, FPS1, NVRAM_MONITOR + 1, TRUECOLOR, CUSTOM, "12345", "-1000",
         50},
        {false, 50, 0, 3, false, -2147483647 - 1, 2147483647, FPS1, NVRAM_MONITOR + 1, NVRAM_DEPTH, CUSTOM,
         "-2147483648", "2147483647", 50},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.width);
        // References, not copies: after Apply, v and az read what the dialog wrote into
        // bx_options.
        bx_video_options_t &v = bx_options.video;
        bx_autozoom_options_t &az = bx_options.autozoom;
        v.fullscreen = r.fullscreen;
        v.videl_refresh = r.refresh;
        v.videl_monitor = r.monitor;
        v.boot_color_depth = r.depth;
        // The two assignments give neighbouring check boxes opposite states, so mixing up two
        // adjacent ones shows. With checks true, objects 23, 25 and 27 are selected; with false,
        // 24 and 26.
        az.enabled = az.fixed_size = v.single_blit_refresh = r.checks;
        az.integer_coefs = v.single_blit_composing = !r.checks;
        az.width = r.width;
        az.height = r.height;
        open(DlgVideoOpen());
        EXPECT_EQ(chosen(FULLSCREEN, WINDOW), std::vector<int>{r.fullscreen ? FULLSCREEN : WINDOW});
        EXPECT_EQ(chosen(FPS50, FPS1), std::vector<int>{r.fps});
        EXPECT_EQ(chosen(NVRAM_MONITOR, TV), std::vector<int>{r.mon});
        EXPECT_EQ(chosen(NVRAM_DEPTH, TRUECOLOR), std::vector<int>{r.dep});
        EXPECT_EQ(chosen(AUTOZOOM, BLIT_REFRESH),
                  r.checks ? (std::vector<int>{AUTOZOOM, AUTOZOOM + 2, BLIT_REFRESH})
                           : (std::vector<int>{AUTOZOOM + 1, AUTOZOOM + 3}));
        EXPECT_EQ(chosen(SIZE640, CUSTOM), std::vector<int>{r.size});
        // The number is padded with blanks on the left to four characters, so 640 is shown as "
        // 640".
        EXPECT_STREQ(dlg[WIDTH].text, r.w);
        EXPECT_STREQ(dlg[HEIGHT].text, r.h);
        // Nothing was clicked or typed, so Apply converts the objects straight back into the
        // record, and a value can change only where no object stands for it.
        EXPECT_EQ(click(dlg, VIDEO_APPLY), 1);
        EXPECT_EQ(v.fullscreen, r.fullscreen);
        EXPECT_EQ(v.videl_refresh, r.refresh_applied) << "VidelRefresh 4 shows and writes 50 FPS";
        // Values other than 0 and 1 select the NVRAM radio and come back as -1, as the row with
        // monitor 7 does.
        EXPECT_EQ(v.videl_monitor, r.monitor == 0 || r.monitor == 1 ? r.monitor : -1);
        // A depth without a radio of its own is lost in the same way: 3 selects NVRAM_DEPTH and is
        // written as -1, while 16 selects TRUECOLOR and stays 16.
        EXPECT_EQ(v.boot_color_depth, r.dep == NVRAM_DEPTH ? -1 : r.depth);
        EXPECT_EQ(az.enabled, r.checks);
        EXPECT_EQ(az.integer_coefs, !r.checks);
        EXPECT_EQ(v.single_blit_refresh, r.checks);
        // The text has to survive the trip back to a number, leading blanks and sign included. The
        // last row does this with the smallest and largest 32-bit int.
        EXPECT_EQ(az.width, r.width);
        EXPECT_EQ(az.height, r.height);
    }
}

TEST_F(SettingsTest, VideoCustomSizeAndCancel) {
    // 700 by 500 matches no preset, so the dialog opens with CUSTOM selected and the typed sizes
    // need no radio click before Apply.
    bx_options.autozoom.width = 700;
    bx_options.autozoom.height = 500;
    bx_options.video.fullscreen = false;
    open(DlgVideoOpen());
    EXPECT_EQ(gui_dlg->getCursor()->object, WIDTH) << "the first edit field";
    retype(WIDTH, "1280");
    retype(HEIGHT, "1024");
    EXPECT_EQ(click(dlg, VIDEO_APPLY), 1);
    EXPECT_EQ(bx_options.autozoom.width, 1280);
    EXPECT_EQ(bx_options.autozoom.height, 1024);
    open(DlgVideoOpen());
    EXPECT_EQ(chosen(SIZE640, CUSTOM), std::vector<int>{SIZE1280}) << "a preset's size selects its radio";

    // Four pending changes for Cancel to drop: a text, a size radio, the screen mode and the
    // refresh rate.
    retype(WIDTH, "x");
    click(dlg, CUSTOM);
    click(dlg, FULLSCREEN);
    click(dlg, FPS1);
    EXPECT_EQ(click(dlg, VIDEO_CANCEL), 1);
    EXPECT_EQ(bx_options.autozoom.width, 1280) << "Cancel writes nothing";
    EXPECT_FALSE(bx_options.video.fullscreen);
    open(DlgVideoOpen());
    EXPECT_EQ(chosen(FULLSCREEN, WINDOW), std::vector<int>{WINDOW}) << "reset from the record";
    EXPECT_EQ(chosen(SIZE640, CUSTOM), std::vector<int>{SIZE1280});
    EXPECT_STREQ(dlg[WIDTH].text, "1280");
    retype(WIDTH, "x");
    // The dialog reopened on the 1280 by 1024 preset, so CUSTOM is selected before applying the
    // typed text.
    click(dlg, CUSTOM);
    click(dlg, VIDEO_APPLY);
    EXPECT_EQ(bx_options.autozoom.width, 0) << "no number reads as 0";
}

// The first ten names from TUNNEL to MAC are not needed twice: an object is a card's base plus an
// offset, so the MAC field is 1 + 12 = 13 for the first card and 14 + 12 = 26 for the second.
// NET_APPLY and NET_CANCEL are plain positions and take no base.
enum {
    ETH0 = 1,
    ETH1 = 14,
    TUNNEL = 1,
    NONE = 2,
    PTP = 3,
    BRIDGE = 4,
    HOST_IP = 6,
    ATARI_IP = 8,
    NETMASK = 10,
    MAC = 12,
    NET_APPLY = 27,
    NET_CANCEL = 28
};

TEST_F(SettingsTest, NetworkTypes) {
    const struct {
        const char *type;
        int shown;
        const char *applied;
    } rows[] = {
        {"", NONE, ""},
        {"none", NONE, ""},
        {"ptp", PTP, "p-t-p"},
        {"bridge", BRIDGE, "bridge"},
        {"BRIDGE", BRIDGE, "bridge"},
        {"bridge nofilter", BRIDGE, "bridge nofilter"},
        {"debug Bridge", BRIDGE, "bridge"},
    };
    for (const auto &r : rows) {
        // Both cards get the same type, so one pass checks the two blocks of objects against the
        // same expectation.
        for (int n = 0; n < 2; n++)
            safe_strncpy(bx_options.ethernet[n].type, r.type, sizeof(bx_options.ethernet[n].type));
        open(DlgNetworkOpen());
        for (int base : {ETH0, ETH1})
            EXPECT_EQ(chosen(base + NONE, base + BRIDGE), std::vector<int>{base + r.shown}) << r.type;
        // A text is changed along with each type, showing that Apply stores the address even when
        // the type is none.
        retype(ETH0 + HOST_IP, "10.0.0.1");
        EXPECT_EQ(click(dlg, NET_APPLY), 1);
        for (int n = 0; n < 2; n++)
            EXPECT_STREQ(bx_options.ethernet[n].type, r.applied) << r.type << " " << n;
        EXPECT_STREQ(bx_options.ethernet[0].host_ip, "10.0.0.1") << r.type;
    }
}

TEST_F(SettingsTest, NetworkTextsAndTheirRefusal) {
    bx_ethernet_options_t &e = bx_options.ethernet[0];
    safe_strncpy(e.type, "ptp", sizeof(e.type));
    safe_strncpy(e.tunnel, "a-long-tunnel15", sizeof(e.tunnel));
    open(DlgNetworkOpen());
    EXPECT_STREQ(dlg[ETH0 + TUNNEL].text, "a-long-tunnel15") << "shown past its field";
    EXPECT_STREQ(dlg[ETH0 + HOST_IP].text, "192.168.0.1");
    EXPECT_STREQ(dlg[ETH0 + MAC].text, "00:41:45:54:48:30");
    // The click puts the cursor in the field and End moves it behind the last character, so an
    // accepted x would give "a-long-tunnel15x".
    click(dlg, ETH0 + TUNNEL);
    type(SDLK_END);
    type(SDLK_x);
    EXPECT_STREQ(dlg[ETH0 + TUNNEL].text, "a-long-tunnel15") << "and cannot grow by typing";

    // A netmask with a trailing blank cannot be stored: the message, and nothing written.
    retype(ETH0 + NETMASK, "255.255.0.0 ");
    // Two valid changes go with the bad netmask. If Apply stored fields before checking them all,
    // the address or the type would already differ from the copy taken below.
    retype(ETH0 + ATARI_IP, "10.0.0.2");
    click(dlg, ETH0 + NONE);
    // A copy by value, needed because e refers to the live record.
    const bx_ethernet_options_t before = e;
    EXPECT_EQ(click(dlg, NET_APPLY), 0);
    // An assertion that stops the test, since the next line would otherwise read its text from the
    // network dialog.
    ASSERT_NE(gui_dlg->getDialog(), dlg) << "the message is open";
    const std::string shown = alert_text(gui_dlg->getDialog());
    EXPECT_NE(shown.find("'255.255.0.0 '"), std::string::npos) << shown;
    EXPECT_EQ(memcmp(&before, &e, sizeof(e)), 0) << "the record is unchanged";
    // Return closes the message but gives 0, because the network dialog beneath it is still
    // running.
    EXPECT_EQ(type(SDLK_RETURN), 0);
    EXPECT_EQ(gui_dlg->getDialog(), dlg) << "back in the network dialog, still open";

    // Mended, Apply with None empties the Type and writes the texts.
    retype(ETH0 + NETMASK, "255.255.0.0");
    EXPECT_EQ(click(dlg, NET_APPLY), 1);
    EXPECT_STREQ(e.type, "");
    EXPECT_STREQ(e.netmask, "255.255.0.0");
    EXPECT_STREQ(e.atari_ip, "10.0.0.2");
    EXPECT_STREQ(e.tunnel, "a-long-tunnel15");

    open(DlgNetworkOpen());
    retype(ETH1 + MAC, "00:11:22:33:44:55");
    EXPECT_EQ(click(dlg, NET_CANCEL), 1);
    EXPECT_STREQ(bx_options.ethernet[1].mac, "") << "Cancel writes nothing";
}

TEST_F(SettingsTest, UsbNoticeClosesOnOk) {
    open(DlgUsbOpen());
    // Neither a click on object 1 nor Return ends the dialog; object 7 does, and with no dialog
    // beneath it the GUI is then closed.
    EXPECT_EQ(click(dlg, 1), 0);
    EXPECT_EQ(type(SDLK_RETURN), 0) << "no default button";
    EXPECT_EQ(click(dlg, 7), 1);
    EXPECT_TRUE(SDLGui_isClosed());
}

} // namespace
