// The GUI in the machine brought up in this process, with SDL's dummy video driver: a dialog drawn by the
// host screen's refresh in its exact colours, events pushed into SDL's queue reaching it through the
// input pump instead of the guest, and the GUI's results acted on. The GuiXvfb suite does the same with
// real clicks and keys from xdotool on an X server (tests/xvfb.cmake; it skips itself elsewhere), and reads
// the dialog back from an OpenGL frame.
#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <string>

#include "core/cmdline.h"
#include "core/hardware.h"
#include "core/main.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "gui-sdl/dialog.h"
#include "hardware/ikbd.h"
#include "hardware/input.h"
#include "hardware/videl.h"
#include "host/host.h"
#include "machine_gui.h"
#include "support/device_fixture.h"
#include "support/gl_frame.h"
#include "support/guest_image.h"
#include "support/machine_options.h"
#include "support/picture.h"

// Ten characters, the width of the edit field, and the ending zero.
char machine_field[11];

// Positions and sizes are in character cells relative to the box. An object's place in this array
// is the number that centre takes and that exitObject holds, so inserting an object shifts the
// results of processDialog and the clicks of the tests.
SGOBJ machinedlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 30, 8, nullptr},
    {OBJ_EDITFIELD, 0, 0, 2, 1, 10, 1, machine_field},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 2, 4, 6, 1, "1"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 10, 4, 6, 1, "2"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT | OF_DEFAULT, 0, 18, 4, 6, 1, "3"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};

// Buttons 2, 3 and 4 close the GUI with the results 1, 2 and 3.
int ResultDialog::processDialog() {
    if (exitObject >= 2 && exitObject <= 4) return exitObject - 1;
    // Any other object gives the result 0, which leaves the GUI open, and is forgotten so that it
    // does not count at the next call.
    exitObject = -1;
    return 0;
}

// Prepares the settings but does not bring the machine up: a test can still change bx_options
// before it calls start.
void MachineGuiTest::SetUp() {
    machine_test_options();
    // Set after machine_test_options, so that this guest image is the one that stands.
    safe_strncpy(bx_options.global.emutos, guest_path("machine_reboot.bin").c_str(), BX_PATH);
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    use_private_conf_folder(std::string(t->test_suite_name()) + "_" + t->name());
    // No logo can be loaded from this path, so none gets into the compared pictures; refresh
    // swallows the message about it.
    HostScreen::logoPathOverride = "/nonexistent/logo.png";
    // The field is a global that outlives the test, so text typed by an earlier one is removed.
    machine_field[0] = '\0';
}

void MachineGuiTest::start() {
    bx_options.video.videl_refresh = 1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(InitAll());
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(isGuiAvailable);
    // SDL keeps its modifier state apart from the events, so it is cleared for the plain keys to
    // come.
    SDL_SetModState(KMOD_NONE);
    // Throws away what the keyboard processor queued while starting, so that later calls return
    // only the bytes a test caused.
    drain();
}

void MachineGuiTest::TearDown() {
    ExitAll();
    // The quit request and the CPU's special flags are globals: left set, they would reach the
    // next test in this process.
    quit_program = 0;
    SPCFLAGS_CLEAR(~0u);
    HostScreen::logoPathOverride = nullptr;
}

void MachineGuiTest::open() {
    open_root(new ResultDialog(machinedlg));
}

void MachineGuiTest::open_root(Dialog *dialog) {
    // open_GUI does all that the hotkey does, including opening the main dialog. Closing that
    // dialog and opening another keeps the rest of the preparation and changes only the root.
    open_GUI();
    SDLGui_Close();
    SDLGui_Open(dialog);
}

void MachineGuiTest::refresh() {
    testing::internal::CaptureStderr(); // the missing logo's message
    host->video->refresh();
    testing::internal::GetCapturedStderr();
}

std::vector<uint8_t> MachineGuiTest::drain() {
    std::vector<uint8_t> out;
    IKBD *k = getIKBD();
    // Bit 0 of the status register at 0xFFFC00 says that a byte is waiting, and reading the data
    // register at 0xFFFC02 takes it. The limit of 200 bytes ends the loop even if the bit stays
    // set.
    while ((k->handleRead(0xFFFC00) & 1) && out.size() < 200)
        out.push_back(k->handleRead(0xFFFC02));
    return out;
}

// The rectangle is not clipped to the picture, so the caller has to make sure that it fits.
Picture MachineGuiTest::crop(const Picture &p, int x, int y, int w, int h) {
    Picture out(w, h);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            out.at(i, j) = p.at(x + i, y + j);
    return out;
}

void MachineGuiTest::expect_gui_shown(const Picture &window, const std::string &name) {
    // These two checks come first because crop reads the full GUI area; a smaller window ends the
    // comparison here.
    ASSERT_GE(window.w, gui_x + GUI_WIDTH);
    ASSERT_GE(window.h, gui_y + GUI_HEIGHT);
    // The GUI surface's own palette is gui_palette: its picture is the exact colours.
    expect_picture(crop(window, gui_x, gui_y, GUI_WIDTH, GUI_HEIGHT), picture_of(gui_surf), name);
}

Point MachineGuiTest::centre(int i, const SGOBJ *dlg) {
    // The box is centred on the GUI surface and the surface lies at gui_x, gui_y in the window.
    // For object 2 of machinedlg the centre is 8 * 2 + 4 * 6 = 40 pixels right of the box's left
    // edge and 16 * 4 + 8 * 1 = 72 below its top.
    const int ox = (GUI_WIDTH - 8 * dlg[0].w) / 2, oy = (GUI_HEIGHT - 16 * dlg[0].h) / 2;
    return {gui_x + ox + 8 * dlg[i].x + 4 * dlg[i].w, gui_y + oy + 16 * dlg[i].y + 8 * dlg[i].h};
}

static void push(const SDL_Event &e) {
    // SDL copies the event into its queue, so the caller's local may go out of scope; the cast is
    // needed only because the parameter is not const.
    SDL_PushEvent(const_cast<SDL_Event *>(&e));
}

void MachineGuiTest::push_key(bool down, int sym, int linux_code, int mod) {
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = (SDLKey)sym;
    // X key codes are the Linux codes plus 8: KEY_A is 30 and arrives as 38.
    e.key.keysym.scancode = (Uint8)(linux_code + 8);
    // The modifiers travel in this event only; pushing it does not change what SDL_GetModState
    // returns.
    e.key.keysym.mod = (SDLMod)mod;
    push(e);
}

void MachineGuiTest::push_tap(int sym, int linux_code, int mod) {
    push_key(true, sym, linux_code, mod);
    push_key(false, sym, linux_code, mod);
}

void MachineGuiTest::push_click(Point p) {
    // Both events are queued at the same point, the press first; nothing happens until the pump
    // runs.
    for (bool down : {true, false}) {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = (Uint16)p.x;
        e.button.y = (Uint16)p.y;
        push(e);
    }
}

namespace {

// An 8-plane 640 x 480 VIDEL picture of two colours in 16 x 16 squares; the palette's six bits per
// component show these exactly.
constexpr uint32_t RED = 0xCB1010, GREEN = 0x10CB10;
void show_two_colour_picture() {
    VidelZoom *v = getVIDEL();
    const uint32_t base = 0x100000;
    // The base address is written byte by byte: 0x100000 gives 0x10, 0 and 0.
    v->handleWrite(VIDEL::VIDEO_BASE_HI, base >> 16);
    v->handleWrite(VIDEL::VIDEO_BASE_MID, (base >> 8) & 0xFF);
    v->handleWrite(VIDEL::VIDEO_BASE_LO, 0);
    v->handleWriteW(VIDEL::LINE_OFFSET, 0);
    // The width is counted in 16-bit words: 640 pixels of 8 bits are 320 words, or 640 bytes, and
    // with no line offset the next line follows directly.
    v->handleWriteW(VIDEL::LINE_WIDTH, 640 * 8 / 16);
    v->handleWriteW(VIDEL::FALCON_SHIFT, 0x010);
    v->handleWriteW(VIDEL::VDB, 0x20);
    // The display's end lies 960 after its start, twice the 480 lines shown.
    v->handleWriteW(VIDEL::VDE, 0x20 + 960);
    v->handleWriteW(VIDEL::VCO, 0x0008);
    // A palette entry takes four bytes, with red at 0, green at 1 and blue at 3; byte 2 is
    // skipped. RED is thus written as 0xCB, 0x10 and 0x10.
    for (int i : {0, 1}) {
        const uint32_t c = i ? GREEN : RED;
        v->handleWrite(VIDEL::PALETTE_BASE + 4 * i, (uint8_t)(c >> 16));
        v->handleWrite(VIDEL::PALETTE_BASE + 4 * i + 1, (uint8_t)(c >> 8));
        v->handleWrite(VIDEL::PALETTE_BASE + 4 * i + 3, (uint8_t)c);
    }
    for (int y = 0; y < 480; y++)
        for (int group = 0; group < 40; group++) {
            uint8_t *words = MEMBaseDiff + base + y * 640 + group * 16;
            memset(words, 0, 16);
            // An odd sum of column and row fills the first word, so all 16 pixels get index 1,
            // GREEN; the others stay at index 0, RED.
            if ((group + y / 16) & 1) words[0] = words[1] = 0xFF; // plane 0: colour 1
        }
}

// Has to follow the same rule as the squares drawn above: at 20, 100 the sum is 1 + 6 = 7, which
// is odd and gives GREEN.
uint32_t guest_colour(int x, int y) {
    return ((x / 16 + y / 16) & 1) ? GREEN : RED;
}

} // namespace

TEST_F(MachineGuiTest, ShownOverTheStartStateInItsExactColours) {
    start();
    host->video->reset();
    ASSERT_EQ(host->video->getBpp(), 8);
    open();
    refresh();
    EXPECT_EQ(gui_x, 8);
    EXPECT_EQ(gui_y, 32);
    expect_gui_shown(picture_of(host->video->getWindowSurface()), "gui_start_state");
}

TEST_F(MachineGuiTest, ShownOverATwoColourGuestPictureAndGoneAfterItCloses) {
    start();
    show_two_colour_picture();
    for (int i = 0; i < 3; i++)
        refresh();
    ASSERT_EQ(host->video->getWidth(), 640);
    ASSERT_EQ(host->video->getBpp(), 8);
    // Makes sure that the guest's picture is on the window before the GUI is laid over it.
    EXPECT_EQ(picture_of(host->video->getWindowSurface()).at(20, 100), guest_colour(20, 100));

    open();
    refresh();
    ASSERT_EQ(gui_x, 8);
    const Picture window = picture_of(host->video->getWindowSurface());
    expect_gui_shown(window, "gui_over_guest");
    // The points lie outside the GUI's rectangle on its four sides; x = 7 is the last column
    // before gui_x = 8.
    for (Point p : {Point{0, 0}, Point{7, 300}, Point{300, 20}, Point{635, 470}})
        EXPECT_EQ(window.at(p.x, p.y), guest_colour(p.x, p.y)) << "the guest keeps its colours at " << p.x;

    push_click(centre(2));
    check_event();
    EXPECT_TRUE(SDLGui_isClosed());
    refresh();
    EXPECT_EQ(host->video->getBpp(), 8) << "the window's own depth again";
    const Picture after = picture_of(host->video->getWindowSurface());
    // These points lie where the GUI was shown, so a window that was not repainted would fail
    // here.
    for (Point p : {Point{100, 100}, Point{320, 240}, Point{330, 250}})
        EXPECT_EQ(after.at(p.x, p.y), guest_colour(p.x, p.y)) << "no dialog at " << p.x;
}

TEST_F(MachineGuiTest, KeysAndClicksReachTheDialogNotTheGuest) {
    start();
    open();
    refresh();
    push_key(true, SDLK_a, KEY_A);
    push_key(false, SDLK_a, KEY_A);
    push_key(true, SDLK_q, KEY_Q, KMOD_LMETA); // the Quit hotkey
    push_key(false, SDLK_q, KEY_Q, KMOD_LMETA);
    push_key(true, SDLK_LSUPER, KEY_LEFTMETA);
    push_key(true, SDLK_r, KEY_R); // Super counts as Meta: the Reboot hotkey
    push_key(false, SDLK_r, KEY_R);
    push_key(false, SDLK_LSUPER, KEY_LEFTMETA);
    check_event();
    // The field takes the letters of the hotkey combinations as well, in the order pushed: an open
    // dialog comes before the hotkeys.
    EXPECT_STREQ(machine_field, "aqr") << "the dialog's editor took them";
    EXPECT_EQ(drain(), std::vector<uint8_t>{}) << "the guest got none";
    EXPECT_EQ(quit_program, 0) << "no hotkey acted";
    EXPECT_FALSE(SDLGui_isClosed());
}

TEST_F(MachineGuiTest, TheResultsCloseRebootAndQuit) {
    start();
    // The button's object index and the quit_program it must lead to: the result 1 only closes, 2
    // reboots with the value 2, and 3 quits with the value 1.
    const struct { int button, quit; } rows[] = {{2, 0}, {3, 2}, {4, 1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.button);
        grabMouse(true);
        open();
        refresh();
        EXPECT_TRUE(grabbedMouse) << "the flags stay; SDL's grab is off while the GUI is open";
        push_click(centre(r.button));
        // The key is queued behind the closing click and handled in the same check_event. Only a
        // press is pushed, so the guest gets 0x1E without the release 0x9E.
        if (r.button == 4) push_key(true, SDLK_a, KEY_A); // the rest of the poll still goes on
        check_event();
        EXPECT_TRUE(SDLGui_isClosed());
        EXPECT_EQ(quit_program, r.quit);
        EXPECT_TRUE(grabbedMouse);
        if (r.button == 4) {
            EXPECT_EQ(drain(), std::vector<uint8_t>{0x1E}) << "after the GUI closed";
        }
        quit_program = 0;
        grabMouse(false);
    }
}

TEST_F(MachineGuiTest, WithoutAGuiSurfaceTheMachineRunsWithoutTheGui) {
    start();
    struct NoSurfaceScreen : HostScreen {
        // A surface of negative size stands for one that could not be created, which makes
        // SDLGui_Init fail.
        HostSurface *createSurface(int, int, int) override { return new HostSurface(-1, -1, 8); }
    } screen;
    // start has already set the GUI up, so it is taken down before the second try on the
    // substitute screen.
    SDLGui_UnInit();
    HostScreen *real = host->video;
    host->video = &screen;
    testing::internal::CaptureStderr();
    isGuiAvailable = SDLGui_Init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not create surface for GUI\nVelkor GUI will not be available\n");
    // The real screen goes back at once: the substitute is a local, and the pump and TearDown
    // still need host->video.
    host->video = real;
    EXPECT_FALSE(isGuiAvailable);
    // Clearing the whole record first leaves F12 without modifiers, so the plain key below matches
    // the Setup hotkey.
    bx_options.hotkey_keys.setup = {};
    bx_options.hotkey_keys.setup.sym = SDLK_F12;
    push_key(true, SDLK_F12, KEY_F12);
    push_key(true, SDLK_b, KEY_B);
    check_event();
    EXPECT_TRUE(SDLGui_isClosed());
    // Only B's press arrives, as 0x30; F12 leaves no byte and opens nothing.
    EXPECT_EQ(drain(), std::vector<uint8_t>{0x30}) << "the keys go to the guest";
}

namespace {

bool under_xvfb() {
    const char *v = getenv("VELKOR_XVFB");
    return v && strcmp(v, "gui") == 0;
}

} // namespace

void GuiXvfb::SetUp() {
    // Skipping before the base SetUp means that no machine is prepared. GoogleTest still calls
    // TearDown after a skip, so that method repeats the check.
    if (!under_xvfb()) GTEST_SKIP() << "runs under xvfb-run (VELKOR_XVFB=gui)";
    MachineGuiTest::SetUp();
}

void GuiXvfb::TearDown() {
    if (under_xvfb()) MachineGuiTest::TearDown();
}

unsigned long sdl_x11_window();

unsigned long GuiXvfb::window() {
    return sdl_x11_window();
}

void GuiXvfb::xdotool(const std::string &args) {
    const std::string cmd = "xdotool " + args;
    // system waits for xdotool to end, but the X events it caused may reach SDL later; callers
    // therefore poll for the effect.
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
}

void GuiXvfb::xclick(Point p) {
    // One xdotool call does both steps, and --sync holds the click back until the pointer has
    // moved. The point is relative to the window, as centre returns it.
    xdotool("mousemove --sync --window " + std::to_string(window()) + " " + std::to_string(p.x) + " " +
            std::to_string(p.y) + " click 1");
}

bool GuiXvfb::poll_until(const std::function<bool()> &done) {
    // At most 300 rounds with a pause of 10 ms, 3 seconds of waiting. The pump runs before each
    // test of the condition, since nothing else takes events from the queue meanwhile.
    for (int i = 0; i < 300; i++) {
        check_event();
        if (done()) return true;
        SDL_Delay(10);
    }
    return false;
}

TEST_F(GuiXvfb, RealClicksAndKeysReachTheDialog) {
    start();
    ASSERT_NE(window(), 0ul);
    grabMouse(true);
    open();
    refresh();
    ASSERT_EQ(gui_x, 8);
    // Into the edit field, which holds the cursor, then the default button with Return.
    xclick(centre(1));
    xdotool("key a b");
    EXPECT_TRUE(poll_until([] { return strcmp(machine_field, "ab") == 0; })) << machine_field;
    EXPECT_EQ(drain(), std::vector<uint8_t>{});
    xdotool("key Return");
    EXPECT_TRUE(poll_until([] { return SDLGui_isClosed(); })) << "Return activates the default";
    EXPECT_EQ(quit_program, 1) << "its result: quit";
    // Cleared so that the 0 expected after the second opening is that opening's own result.
    quit_program = 0;

    open();
    refresh();
    xclick(centre(2));
    EXPECT_TRUE(poll_until([] { return SDLGui_isClosed(); })) << "a click on the first button";
    EXPECT_EQ(quit_program, 0);
    // The query returns SDL's grab state without changing it.
    EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_ON) << "the grab is back";
    grabMouse(false);
}

TEST_F(GuiXvfb, TheDialogReadsBackFromAnOpenGlFrame) {
    bx_options.opengl.enabled = true;
    start();
    // Checked again after start: if the machine had come up without OpenGL, there would be no GL
    // frame to read back.
    ASSERT_TRUE(bx_options.opengl.enabled);
    open();
    refresh();
    expect_gui_shown(gl_frame(host->video->getWidth(), host->video->getHeight()), "gui_opengl");
}
