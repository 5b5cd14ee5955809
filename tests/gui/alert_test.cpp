// The alert dialog: wrapping, layout, and the answer its parent reads.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "gui-sdl/dlgalert.h"
#include "gui_fixture.h"

namespace {

// The lines shown, the box's size and the buttons' places of an alert.
struct Layout {
    std::vector<std::string> lines;
    // A place of -1 means that the object was not found. cancel_x keeps it for an alert without a
    // Cancel button, and the ALERT_OK rows expect exactly that.
    int w, h, ok_x, ok_y, cancel_x;
};

// Walks the object array in the order the alert has to build it: the box at index 0, one text
// object per line from index 1, the OK button, perhaps a Cancel button, then the end marker of
// type -1. The EXPECTs check that order, so a test that calls this also checks the structure.
Layout layout_of(DlgAlert *a) {
    const SGOBJ *o = a->getDialog();
    Layout l{{}, o[0].w, o[0].h, -1, -1, -1};
    int i = 1;
    for (; o[i].type == OBJ_TEXT; i++)
        l.lines.push_back(o[i].text);
    EXPECT_EQ(o[i].type, OBJ_BUTTON);
    EXPECT_STREQ(o[i].text, "OK");
    l.ok_x = o[i].x;
    l.ok_y = o[i].y;
    if (o[i + 1].type == OBJ_BUTTON) {
        EXPECT_STREQ(o[i + 1].text, "Cancel");
        EXPECT_EQ(o[i + 1].y, o[i].y);
        l.cancel_x = o[i + 1].x;
        // Steps onto Cancel, so that the end marker is looked for behind the last button in both
        // kinds of alert.
        i++;
    }
    EXPECT_EQ(o[i + 1].type, -1);
    return l;
}

TEST_F(GuiTest, AlertLayouts) {
    const std::string a74(74, 'a'), b75(75, 'b');
    std::string lines25;
    for (int i = 1; i <= 25; i++)
        lines25 += std::to_string(i) + (i < 25 ? "\n" : "");
    const std::string path =
        "/home/user/a-rather-long-folder-name/another-long-folder-name/and-a-file-name.img";
    // In these rows the width is the longest line plus 2, but at least 10 with one button and 20
    // with two. A lone OK stands at (w - 8) / 2: a width of 76 gives 34, 63 gives 27 and 10 gives
    // 1.
    struct Row {
        const char *what;
        std::string text;
        int type;
        std::vector<std::string> lines;
        int w, ok_x, cancel_x;
    } rows[] = {
        {"one word", "Hello", ALERT_OK, {"Hello"}, 10, 1, -1},
        {"a short query", "Sure?", ALERT_OKCANCEL, {"Sure?"}, 20, 1, 10},
        {"a wide query", std::string(40, 'q'), ALERT_OKCANCEL, {std::string(40, 'q')}, 42, 8, 25},
        {"74 characters, then a blank", a74 + " end", ALERT_OK, {a74, "end"}, 76, 34, -1},
        {"a 75-character word", b75 + " end", ALERT_OK, {std::string(74, 'b'), " end"}, 76, 34, -1},
        {"two newlines", "one\n\ntwo", ALERT_OK, {"one", "", "two"}, 10, 1, -1},
        {"a path at a slash",
         path,
         ALERT_OK,
         {"/home/user/a-rather-long-folder-name/another-long-folder-name", "and-a-file-name.img"},
         63,
         27,
         -1},
        {"exactly 74 characters", a74, ALERT_OK, {a74}, 76, 34, -1},
        {"exactly 74 characters and a newline", a74 + "\n", ALERT_OK, {a74, ""}, 76, 34, -1},
        {"an empty text", "", ALERT_OK, {""}, 10, 1, -1},
    };
    for (const Row &r : rows) {
        DlgAlert *a = DlgAlertOpen(r.text.c_str(), r.type);
        const Layout l = layout_of(a);
        EXPECT_EQ(l.lines, r.lines) << r.what;
        EXPECT_EQ(l.w, r.w) << r.what;
        // One line of text gives a height of 5 with the buttons at row 3; three lines give 7 and
        // 5.
        EXPECT_EQ(l.h, (int)r.lines.size() + 4) << r.what;
        EXPECT_EQ(l.ok_y, (int)r.lines.size() + 2) << r.what;
        EXPECT_EQ(l.ok_x, r.ok_x) << r.what;
        EXPECT_EQ(l.cancel_x, r.cancel_x) << r.what;
        size_t longest = 0;
        for (const std::string &line : r.lines)
            longest = std::max(longest, line.size());
        for (int i = 1; i <= (int)r.lines.size(); i++)
            EXPECT_EQ(a->getDialog()[i].w, (int)longest) << r.what << ": every line as wide as the longest";
        // This alert was not handed to SDLGui_Open(), so the test still owns it.
        delete a;
    }

    DlgAlert *a = DlgAlertOpen(lines25.c_str(), ALERT_OK);
    const Layout l = layout_of(a);
    // An ASSERT, because lines[19] is read next and needs the twenty entries. The height then
    // follows from the 20 lines shown, not from the 25 given.
    ASSERT_EQ(l.lines.size(), 20u) << "25 lines show 20";
    EXPECT_EQ(l.lines[19], "20");
    EXPECT_EQ(l.h, 24);
    EXPECT_EQ(l.ok_y, 22) << "the buttons below them";
    delete a;
}

// wrapText() works in place: it ends the lines inside the given buffer and points lines[] into it.
// The text must be writable and outlive the pointers, and it is filled anew before the second
// call.
TEST(AlertWrap, EveryLineWithinTheWidthAndInsideTheCopy) {
    const std::string a74(74, 'a');
    std::string text = a74;
    char *lines[4];
    EXPECT_EQ(DlgAlert::wrapText(&text[0], text.size(), lines, 4), 1) << "no line past the end";
    // 149 characters with the slash at index 74, just past a full line. The break falls on the
    // slash, and the second line starts at index 75.
    text = a74 + "/" + a74;
    EXPECT_EQ(DlgAlert::wrapText(&text[0], text.size(), lines, 4), 2);
    EXPECT_EQ(std::string(lines[1]), a74);
}

// A parent that opens an alert on its button and reads the answer.
SGOBJ askdlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 20, 6, nullptr},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 2, 2, 6, 1, "Ask"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};
class Asker : public Dialog {
  public:
    explicit Asker(int type) : Dialog(askdlg), type(type) {}
    int processDialog() override {
        if (exitObject == 1) {
            alert = DlgAlertOpen("Really?", type);
            SDLGui_Open(alert);
        }
        // Cleared so that a later call does not take the same press for a new one and open a
        // second alert.
        exitObject = -1;
        return 0;
    }
    // Runs while the alert still exists. It is destroyed afterwards, so the answer has to be taken
    // here and the pointer not followed later.
    void processResult() override { answers.push_back(alert->pressedOk()); }
    int type;
    DlgAlert *alert = nullptr;
    std::vector<bool> answers;
};

TEST_F(GuiTest, ReturnAndTheButtonsAnswerTheParent) {
    for (int t : {ALERT_OK, ALERT_OKCANCEL}) {
        Asker *asker = new Asker(t);
        SDLGui_Open(asker);
        click(askdlg, 1);
        ASSERT_EQ(gui_dlg, asker->alert);
        EXPECT_EQ(type(SDLK_RETURN), 0);
        ASSERT_EQ(gui_dlg, asker);
        click(askdlg, 1);
        const SGOBJ *o = gui_dlg->getDialog();
        // Index 1 is the one line of text, which puts OK at 2 and, in the query, Cancel at 3.
        click(o, 2); // OK for a message, OK again for the query
        if (t == ALERT_OKCANCEL) {
            click(askdlg, 1);
            click(gui_dlg->getDialog(), 3);
        }
        EXPECT_EQ(asker->answers,
                  t == ALERT_OK ? (std::vector<bool>{true, true}) : (std::vector<bool>{true, true, false}))
            << t;
        // Destroys the asker, so its answers are compared before this.
        SDLGui_Close();
    }
}

} // namespace

namespace {

TEST_F(GuiTest, AValueTheConfigurationCannotHoldOpensItsMessage) {
    // The message opens as a child, so a dialog has to be open first.
    SDLGui_Open(new Dialog(askdlg));
    for (const char *good : {"", "tap0", "192.168.0.1", "a b"}) {
        EXPECT_EQ(SDLGui_AlertUnstorable(good), nullptr) << good;
        EXPECT_EQ(gui_dlg->getDialog(), askdlg) << "nothing opened for " << good;
    }
    for (const char *bad : {"a#b", "a;b", " lead", "trail "}) {
        DlgAlert *a = SDLGui_AlertUnstorable(bad);
        ASSERT_NE(a, nullptr) << bad;
        EXPECT_EQ(gui_dlg, a) << "opened as the current dialog's child";
        // The lines joined at the blanks they were broken at.
        EXPECT_EQ(alert_text(a->getDialog()), std::string("Error: '") + bad +
                            "' can not be stored in the config file ('#', ';' and blanks at its ends are not "
                            "allowed)")
            << bad;
        EXPECT_EQ(type(SDLK_RETURN), 0);
        EXPECT_EQ(gui_dlg->getDialog(), askdlg) << "the message closes into its parent";
    }
}

} // namespace
