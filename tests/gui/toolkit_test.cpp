// The widget toolkit: the font file and the built-in font, the drawing of every object type in the test
// font (probes at positions the drawing rules give, and a hash of the whole surface as a guard), and the
// GUI surface's failure.
#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "gui-sdl/dlgalert.h"
#include "gui-sdl/font.h"
#include "gui_fixture.h"
#include "host/host.h"
#include "support/picture.h"

namespace {

enum { B = GUI_BLACK, G = GUI_GREY, L = GUI_LIGHTGREY, W = GUI_WHITE };

// The glyph surface as the expansion of a 4096-byte font should make it.
bool glyphs_are(const uint8_t *font) {
    for (int r = 0; r < 256; r++)
        for (int i = 0; i < 128; i++) {
            const int bit = (font[(r % 16) * 256 + (r / 16) * 16 + i / 8] >> (7 - i % 8)) & 1;
            if (((const uint8_t *)fontgfx->pixels)[r * fontgfx->pitch + i] != bit) return false;
        }
    return true;
}

// The 16x16 picture of a two-glyph mark starting at code c.
std::string mark(int c) {
    std::string s;
    for (int line = 0; line < 16; line++)
        for (int half = 0; half < 2; half++)
            for (int i = 0; i < 8; i++)
                s += (font_bits[line * 256 + c + half] >> (7 - i)) & 1 ? '#' : '.';
    return s;
}

class FontTest : public GuiTest {
  protected:
    void SetUp() override { start(false); }
    void write(const std::string &name, size_t size, uint8_t seed) {
        FILE *f = fopen((conf + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (size_t i = 0; i < size; i++)
            fputc((int)(uint8_t)(i * 7 + seed), f);
        fclose(f);
    }
};

TEST_F(FontTest, TheFileWhenItHoldsAWholeFontElseTheBuiltInOne) {
    uint8_t pattern[4096];
    for (int i = 0; i < 4096; i++)
        pattern[i] = (uint8_t)(i * 7 + 5);
    EXPECT_TRUE(glyphs_are(font_bits.data())) << "no file";
    EXPECT_EQ(fontwidth, 8);
    EXPECT_EQ(fontheight, 16);

    write("font", 4096, 5);
    ASSERT_TRUE(SDLGui_Init());
    EXPECT_TRUE(glyphs_are(pattern)) << "4096 bytes";

    write("font", 5000, 5);
    ASSERT_TRUE(SDLGui_Init());
    EXPECT_TRUE(glyphs_are(pattern)) << "a longer file: its first 4096 bytes";

    write("font", 4095, 5);
    ASSERT_TRUE(SDLGui_Init());
    EXPECT_TRUE(glyphs_are(font_bits.data())) << "4095 bytes";

    ASSERT_EQ(remove((conf + "/font").c_str()), 0);
    ASSERT_EQ(mkdir((conf + "/font").c_str(), 0755), 0);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(SDLGui_Init());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "silently";
    EXPECT_TRUE(glyphs_are(font_bits.data())) << "a folder named font";
}

TEST_F(FontTest, TheBuiltInMarksAreDrawnAndAllDiffer) {
    const std::string empty_radio = mark(0x0C), full_radio = mark(0x0E), empty_box = mark(0x1C),
                      crossed_box = mark(0x1E);
    const std::string marks[] = {empty_radio, full_radio, empty_box, crossed_box};
    for (int i = 0; i < 4; i++) {
        EXPECT_NE(marks[i].find('#'), std::string::npos) << i;
        for (int j = i + 1; j < 4; j++)
            EXPECT_NE(marks[i], marks[j]) << i << " " << j;
    }
    for (int c : {0x01, 0x02, 0x05, (int)'A', (int)'z', 0xE9}) {
        bool inked = false;
        for (int line = 0; line < 16; line++)
            inked |= font_bits[line * 256 + c] != 0;
        EXPECT_TRUE(inked) << c;
    }
}

// No SDL surface behind the host screen's surface: no GUI, and the program runs on without it.
struct NoSurfaceScreen : HostScreen {
    HostSurface *createSurface(int, int, int) override { return new HostSurface(-1, -1, 8); }
};

TEST_F(GuiTest, AGuiSurfaceWithoutSdlSurfaceGivesNoGui) {
    SDLGui_UnInit();
    HostScreen *real = host->video;
    NoSurfaceScreen screen;
    host->video = &screen;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SDLGui_Init());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not create surface for GUI\nVelkor GUI will not be available\n");
    EXPECT_EQ(gui_hsurf, nullptr);
    EXPECT_EQ(SDLGui_getSurface(), nullptr);
    host->video = real;
}

char edit_text[11] = "edit";
char child_text[4] = "Hi";

// Every object type with its flags and states (76 x 25 cells, so the origin is 8, 8).
SGOBJ drawdlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 76, 25, nullptr},
    {OBJ_BOX, 0, 0, 2, 2, 34, 6, nullptr},
    {OBJ_TEXT, 0, 0, 4, 1, 7, 1, " Group "},
    {OBJ_TEXT, 0, OS_SELECTED, 4, 3, 3, 1, "Sel"},
    {OBJ_TEXT, 0, OS_DISABLED, 10, 3, 3, 1, "Dis"},
    {OBJ_EDITFIELD, 0, 0, 4, 5, 10, 1, edit_text},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 40, 2, 8, 1, "Btn"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, OS_SELECTED, 40, 4, 8, 1, "Btn"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT | OF_DEFAULT, 0, 40, 6, 8, 1, "Def"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, OS_DISABLED, 52, 2, 8, 1, "Off"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 4, 10, 8, 1, "Chk"},
    {OBJ_CHECKBOX, OF_SELECTABLE, OS_SELECTED, 4, 11, 8, 1, "Chk"},
    {OBJ_CHECKBOX, OF_SELECTABLE | OF_BOX_RIGHT, OS_SELECTED, 4, 12, 10, 1, "Right"},
    {OBJ_CHECKBOX, OF_SELECTABLE, OS_DISABLED, 4, 13, 8, 1, "Grey"},
    {OBJ_CHECKBOX, OF_RADIO | OF_SELECTABLE, 0, 20, 10, 6, 1, "R1"},
    {OBJ_CHECKBOX, OF_RADIO | OF_SELECTABLE, OS_SELECTED, 20, 11, 6, 1, "R2"},
    {OBJ_CHECKBOX, OF_RADIO | OF_SELECTABLE | OF_BOX_RIGHT, 0, 20, 12, 6, 1, "R3"},
    {OBJ_POPUP, OF_SELECTABLE, 0, 40, 10, 10, 1, "Pop"},
    {OBJ_BOX, OF_SELECTABLE, 0, 40, 13, 10, 2, nullptr},
    {OBJ_TEXT, 0, 0, 52, 6, 8, 1, "Under"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, OS_HIDDEN, 52, 6, 8, 1, "Hid"},
    {OBJ_TEXT, 0, 0, 4, 16, 2, 1, "ABCDEFGH"},
    {OBJ_TEXT, 0, 0, 4, 18, 4, 1, "\xE9\xFF"},
    {OBJ_BOX, OF_SELECTABLE | OF_DEFAULT, 0, 56, 13, 8, 2, nullptr},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};

void expect_hash(uint64_t expected, const char *name) {
    const Picture seen = picture_of(gui_surf);
    if (seen.hash() == expected) return;
    expect_picture(seen, Picture(), name);
    ADD_FAILURE() << name << ": hash 0x" << std::hex << seen.hash();
}

TEST_F(GuiTest, EveryObjectTypeDrawnByTheRules) {
    SDLGui_Open(new Dialog(drawdlg));
    frame();
    struct Probe {
        const char *what;
        int x, y, colour;
    } probes[] = {
        // The background box at 8, 8, 608 x 400: a 2-pixel ink frame, three 3D rings, a grey frame.
        {"background inside", 8, 8, L},
        {"ink frame", 7, 7, B},
        {"ink frame outer", 6, 6, B},
        {"first ring top", 100, 5, W},
        {"first ring left", 5, 100, W},
        {"first ring bottom", 100, 410, G},
        {"first ring right", 618, 100, G},
        {"first ring corner", 618, 5, L},
        {"third ring top", 100, 3, W},
        {"third ring right", 620, 100, G},
        {"grey frame top", 100, 2, G},
        {"grey frame right", 621, 100, G},
        {"grey frame bottom", 100, 413, G},
        // The group box at 24, 40, 272 x 96: an etched double line 8 and 9 pixels out.
        {"group top, inner", 224, 32, W},
        {"group top, outer", 224, 31, G},
        {"group bottom, inner", 224, 143, G},
        {"group bottom, outer", 224, 144, W},
        {"group left, inner", 20, 90, W},
        {"group left, outer", 19, 90, G},
        {"group right, inner", 299, 90, G},
        {"group right, outer", 300, 90, W},
        {"group line left of its title", 30, 32, W},
        {"the title covers the line", 41, 32, L},
        {"the title's blank", 40, 32, B},
        // Texts: selected white on grey, disabled in grey ink.
        {"selected text ink", 40, 60, W},
        {"selected text background", 41, 60, G},
        {"selected text top line", 41, 56, W},
        {"disabled text ink", 88, 60, G},
        {"disabled text background", 89, 60, L},
        // The edit field at 40, 88, 80 x 16: underline one pixel wider; the cursor bar after "edit".
        {"edit text", 40, 92, B},
        {"underline start", 40, 104, G},
        {"underline end", 120, 104, G},
        {"past the underline", 121, 104, L},
        {"cursor bar", 72, 95, B},
        {"after the bar", 73, 95, L},
        // The button at 328, 40, 64 x 16: light-grey fill, white and grey ring, ink frame; text centred.
        {"button ring top", 350, 37, W},
        {"button ring left", 326, 45, W},
        {"button ring bottom", 350, 58, G},
        {"button ring right", 393, 45, G},
        {"button ring corner", 393, 37, L},
        {"button frame top", 350, 36, B},
        {"button frame bottom", 350, 59, B},
        {"button frame left", 325, 45, B},
        {"button frame right", 394, 45, B},
        {"button text centred", 348, 45, B},
        {"button text's left", 347, 45, L},
        // Selected: the ring's colours exchange and the text moves one pixel right and down.
        {"pressed ring top", 350, 69, G},
        {"pressed ring bottom", 350, 90, W},
        {"pressed text moved", 349, 77, B},
        {"pressed text's old place", 348, 77, L},
        // Default: a 2-pixel frame.
        {"default frame outer", 350, 99, B},
        {"default frame inner", 350, 100, B},
        {"default ring", 350, 101, W},
        // Disabled: grey ink for frame and text.
        {"disabled frame", 450, 36, G},
        {"disabled text", 444, 45, G},
        // Check boxes: the mark's two glyphs at the left, the text three cells in.
        {"empty box glyph", 43, 168, B},
        {"empty box glyph's gap", 46, 168, L},
        {"empty box right half", 55, 168, B},
        {"check text", 64, 172, B},
        {"crossed box glyph", 46, 184, B},
        {"mark after the text", 94, 200, B},
        {"text before the mark", 40, 204, B},
        {"disabled mark", 43, 216, G},
        {"disabled check text", 64, 220, G},
        // Radio buttons.
        {"empty circle", 172, 168, B},
        {"empty circle's gap", 174, 168, L},
        {"filled circle", 174, 184, B},
        {"circle after the text", 196, 200, B},
        // The popup at 328, 168, 80 x 16: text at the left, the arrow in the last cell.
        {"popup text", 328, 172, B},
        {"popup arrow", 406, 168, B},
        {"popup arrow's gap", 405, 168, L},
        // Boxes with the button look.
        {"selectable box ring", 350, 213, W},
        {"selectable box frame", 350, 212, B},
        {"default box frame outer", 480, 211, B},
        {"default box frame inner", 480, 212, B},
        // A hidden button over a text leaves the text.
        {"text under a hidden button", 424, 108, B},
        // A text past its object, and bytes from 0x80 on.
        {"eighth glyph of a 2-cell text", 96, 268, B},
        {"past it", 97, 268, L},
        {"0xE9 bit 7", 40, 296, B},
        {"0xE9 bit 4", 43, 296, L},
        {"0xE9 bit 3", 44, 296, B},
        {"0xFF", 52, 296, B},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(px(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
    EXPECT_EQ(SDLGui_FindObj(drawdlg, 430, 110), 19) << "the hidden button is not hit";
    EXPECT_TRUE(gui_hsurf->hasDirtyRect());
    EXPECT_EQ(gui_hsurf->getMinDirtX(), 0);
    EXPECT_EQ(gui_hsurf->getMaxDirtY(), GUI_HEIGHT - 1) << "the whole surface is dirty";
    expect_hash(0x4aaad6a135a3652bull, "gui_every_object");

    // A small dialog opened from this one is seen over its image.
    SDLGui_Open(DlgAlertOpen(child_text, ALERT_OK));
    frame();
    EXPECT_EQ(px(350, 37), W) << "the parent's button outside the child";
    EXPECT_EQ(px(272 + 8, 168 + 8), L) << "the child's background at its origin";
    expect_hash(0x41a7275d4aac07f7ull, "gui_child_over_parent");
}

} // namespace
