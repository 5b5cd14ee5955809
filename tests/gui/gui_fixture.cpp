/*
 * Starts the GUI on a bare SDL screen for one test, feeds it made-up input and reads back what it
 * drew. Set-up runs from default options through the test's configuration folder, SDL video and
 * the host to SDLGui_Init, and TearDown undoes it in reverse. A click goes from an object's index
 * through its cell rectangle to a point, then as a press and a release into SDLGui_DoEvent; keys
 * take the same way without a position.
 */
#include "gui_fixture.h"

#include <cstdio>
#include <cstring>

#include "core/parameters.h"
#include "host/host.h"
#include "support/device_fixture.h"

void write_test_font(const std::string &folder) {
    unsigned char font[4096];
    // The file is ordered by pixel line first, 256 bytes to a line: glyph 0x41 has its top line at
    // offset 0x41 = 65 and its next one at 256 + 65 = 321.
    for (int line = 0; line < 16; line++)
        for (int c = 0; c < 256; c++)
            font[line * 256 + c] = (unsigned char)(line == 0 ? c : line == 15 ? 0 : 0x80);
    FILE *f = fopen((folder + "/font").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(font, 1, sizeof(font), f);
    fclose(f);
}

void GuiTest::start(bool test_font) {
    memset(&bx_options, 0, sizeof(bx_options));
    preset_cfg();
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    conf = use_private_conf_folder(std::string(t->test_suite_name()) + "_" + t->name());
    if (test_font) write_test_font(conf);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE), 0) << SDL_GetError();
    host = new Host();
    ASSERT_TRUE(SDLGui_Init());
    SDLGui_setGuiPos(0, 0);
}

void GuiTest::TearDown() {
    SDLGui_Close();
    SDLGui_UnInit();
    delete host;
    host = nullptr;
    SDL_Quit();
}

int GuiTest::px(int x, int y) {
    // One byte per pixel is assumed, and rows are stepped by pitch because a surface's rows may be
    // wider than its visible width.
    return ((const uint8_t *)gui_surf->pixels)[y * gui_surf->pitch + x];
}

SDL_Rect GuiTest::cell(const SGOBJ *dlg, int i) {
    // Object positions are in 8 x 16 character cells relative to object 0, the dialog's box, which
    // is centred on the GUI surface.
    const int ox = (GUI_WIDTH - 8 * dlg[0].w) / 2, oy = (GUI_HEIGHT - 16 * dlg[0].h) / 2;
    return {(Sint16)(ox + 8 * dlg[i].x), (Sint16)(oy + 16 * dlg[i].y), (Uint16)(8 * dlg[i].w),
            (Uint16)(16 * dlg[i].h)};
}

SDL_Event GuiTest::button(bool down, int x, int y) {
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = (Uint16)(x + gui_x);
    e.button.y = (Uint16)(y + gui_y);
    return e;
}

SDL_Event GuiTest::key(bool down, int sym, int mod) {
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = (SDLKey)sym;
    e.key.keysym.mod = (SDLMod)mod;
    return e;
}

int GuiTest::click(const SGOBJ *dlg, int i) {
    const SDL_Rect r = cell(dlg, i);
    const int x = r.x + r.w / 2, y = r.y + r.h / 2;
    const int a = press(x, y);
    const int b = release(x, y);
    // The release is sent whatever the press returned; its result counts only when the press gave
    // 0.
    return a ? a : b;
}

int GuiTest::type(int sym, int mod) {
    const int a = SDLGui_DoEvent(key(true, sym, mod));
    const int b = SDLGui_DoEvent(key(false, sym, mod));
    return a ? a : b;
}

void GuiTest::retype(const SGOBJ *dlg, int i, const std::string &text) {
    click(dlg, i);
    type(SDLK_END);
    // The length is read once, before the first Backspace shortens the text.
    for (size_t n = strlen(dlg[i].text); n > 0; n--)
        type(SDLK_BACKSPACE);
    for (char c : text)
        type((unsigned char)c);
}

std::string alert_text(const SGOBJ *dlg) {
    std::string shown;
    // Object 0 is the box, so the text starts at object 1 and ends at the first object of another
    // type.
    for (const SGOBJ *o = dlg + 1; o->type == OBJ_TEXT; o++)
        shown += (shown.empty() ? "" : " ") + std::string(o->text);
    return shown;
}

int find_button(const SGOBJ *dlg, const char *text) {
    for (int i = 0; dlg[i].type != -1; i++)
        if (dlg[i].type == OBJ_BUTTON && strcmp(dlg[i].text, text) == 0) return i;
    return -1;
}

void GuiTest::frame() {
    if (gui_dlg) {
        // Restarting the blink period now keeps the cursor's state in the picture independent of
        // how long the test has run.
        gui_dlg->getCursor()->blink_time = SDL_GetTicks();
        gui_dlg->getCursor()->blink_on = true;
    }
    SDLGui_getSurface();
}
