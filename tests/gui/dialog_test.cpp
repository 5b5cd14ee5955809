// The dialog base and the dialog stack, driven through SDLGui_DoEvent: hit testing, press and release,
// radio groups, check boxes, touch-exit objects, the line editor, the default button and the child
// protocol.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "gui_fixture.h"

namespace {

// Six characters and the terminator, matching the width of 6 in the edit objects. The editor
// changes these buffers through the objects' text pointers, so the tests can read the result here.
char field1[7], field2[7], field3[7];

// Indices into evdlg, in the same order. An object added to one has to be added at the same place
// in the other, or the tests act on the wrong object.
enum {
    BG,
    BUT_A,
    BUT_B,
    UNDER,
    DISABLED,
    HIDDEN,
    RADIO1,
    RADIO2,
    SEPARATOR,
    RADIO3,
    RADIO4,
    CHECK_EXIT,
    TOUCH,
    EDIT1,
    EDIT2,
    EDIT3,
    OK,
};

// The overlaps are deliberate: DISABLED lies exactly on UNDER, while HIDDEN has nothing but the
// background below it. SEPARATOR is there to part the four radio objects into two runs, and EDIT3
// is disabled so that moving between the fields has something to skip.
SGOBJ evdlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 40, 20, nullptr},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 2, 2, 6, 1, "A"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 10, 2, 6, 1, "B"},
    {OBJ_TEXT, 0, 0, 2, 4, 6, 1, "under"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, OS_DISABLED, 2, 4, 6, 1, "Dis"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, OS_HIDDEN, 10, 4, 6, 1, "Hid"},
    {OBJ_CHECKBOX, OF_RADIO | OF_SELECTABLE, 0, 2, 6, 6, 1, "r1"},
    {OBJ_CHECKBOX, OF_RADIO | OF_SELECTABLE, 0, 10, 6, 6, 1, "r2"},
    {OBJ_TEXT, 0, 0, 2, 7, 3, 1, "sep"},
    {OBJ_CHECKBOX, OF_RADIO | OF_SELECTABLE, 0, 2, 8, 6, 1, "r3"},
    {OBJ_CHECKBOX, OF_RADIO | OF_SELECTABLE, 0, 10, 8, 6, 1, "r4"},
    {OBJ_CHECKBOX, OF_SELECTABLE | OF_EXIT, 0, 2, 10, 6, 1, "ex"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_TOUCHEXIT, 0, 20, 2, 1, 1, "^"},
    {OBJ_EDITFIELD, 0, 0, 2, 12, 6, 1, field1},
    {OBJ_EDITFIELD, 0, 0, 10, 12, 6, 1, field2},
    {OBJ_EDITFIELD, 0, OS_DISABLED, 18, 12, 6, 1, field3},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT | OF_DEFAULT, 0, 2, 16, 6, 1, "OK"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};

// A dialog that records what it is asked to act on and closes with `result` on the object `closeOn`.
class Probe : public Dialog {
  public:
    // The default closeOn of -1 matches no object, since processDialog() returns before the
    // comparison when exitObject is negative. Such a probe stays open until it is closed from
    // outside.
    explicit Probe(SGOBJ *objects, int closeOn = -1, int result = 1)
        : Dialog(objects), closeOn(closeOn), result(result) {}
    // A nonzero return closes the dialog with that result. Calls without an exit object are
    // counted but not recorded, which lets a test tell "was asked again" from "was activated
    // again". exitObject is reset after recording, so one activation gives one entry in exits.
    int processDialog() override {
        calls++;
        if (exitObject < 0) return 0;
        exits.push_back(exitObject);
        if (exitObject == closeOn) return result;
        exitObject = -1;
        return 0;
    }
    int pos() { return getCursor()->position; }
    int field() { return getCursor()->object; }
    // Sets the position without a check, so a test can leave the cursor beyond the end of a text.
    void setPos(int p) { getCursor()->position = p; }

    int closeOn, result;
    int calls = 0;
    std::vector<int> exits;
};

class DialogTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The object table is static, so a selection left by one test would reach the next. Just
        // OS_SELECTED is cleared: the disabled and hidden bits belong to the layout and have to
        // stay.
        for (int i = 0; evdlg[i].type != -1; i++)
            evdlg[i].state &= ~OS_SELECTED;
        strcpy(field1, "abc");
        strcpy(field2, "xy");
        strcpy(field3, "");
        SDLGui_setGuiPos(8, 32); // where the host screen draws the surface in a 640 x 480 window
        probe = new Probe(evdlg);
        // From here on the dialog stack owns the probe. SDLGui_Close() destroys it, so a test that
        // closes it must not follow this pointer again.
        SDLGui_Open(probe);
    }
    static bool selected(int i) { return evdlg[i].state & OS_SELECTED; }
    static SDL_Rect at(int i) { return cell(evdlg, i); }
    static int cx(int i) { return at(i).x + at(i).w / 2; }
    static int cy(int i) { return at(i).y + at(i).h / 2; }

    Probe *probe = nullptr;
};

// Checks which object a point belongs to. A disabled or hidden object is passed over and the
// search goes on with what lies below it, down to the background; a point outside the box gives
// -1.
TEST_F(DialogTest, HitsFallThroughDisabledAndHiddenObjects) {
    EXPECT_EQ(SDLGui_FindObj(evdlg, at(BG).x + 4, at(BG).y + 4), BG) << "the background";
    EXPECT_EQ(SDLGui_FindObj(evdlg, cx(DISABLED), cy(DISABLED)), UNDER) << "disabled";
    EXPECT_EQ(SDLGui_FindObj(evdlg, cx(HIDDEN), cy(HIDDEN)), BG) << "hidden";
    EXPECT_EQ(SDLGui_FindObj(evdlg, 2, 2), -1) << "outside the dialog";
    // The full rectangle: left and top inclusive, right and bottom exclusive.
    SDL_Rect r;
    SDLGui_ObjFullCoord(evdlg, BUT_A, &r);
    // A button reacts 3 pixels beyond its cell on the left and on the right, hence the 6 more in
    // width. An edit field gains one pixel in width and one in height.
    EXPECT_EQ(r.x, at(BUT_A).x - 3);
    EXPECT_EQ(r.w, at(BUT_A).w + 6);
    EXPECT_EQ(SDLGui_FindObj(evdlg, r.x, r.y), BUT_A);
    // The last pixel that still belongs to the button; one step further right is the background.
    EXPECT_EQ(SDLGui_FindObj(evdlg, r.x + r.w - 1, r.y + r.h - 1), BUT_A);
    EXPECT_EQ(SDLGui_FindObj(evdlg, r.x + r.w, r.y), BG);
    SDLGui_ObjFullCoord(evdlg, EDIT1, &r);
    EXPECT_EQ(r.w, at(EDIT1).w + 1);
    EXPECT_EQ(r.h, at(EDIT1).h + 1);

    // A click on DISABLED lands on UNDER, a text without the selectable flag, and one on HIDDEN
    // lands on the background, so nothing can be activated.
    for (int i : {BG, DISABLED, HIDDEN})
        EXPECT_EQ(click(evdlg, i), 0);
    EXPECT_TRUE(probe->exits.empty()) << "the background and what falls through to it do nothing";
}

// A button acts on the release, and just when the press began on it and the pointer is over it
// again at the end. The selected state follows the pointer in between.
TEST_F(DialogTest, PressAndRelease) {
    press(cx(BUT_A), cy(BUT_A));
    EXPECT_TRUE(selected(BUT_A)) << "shows pressed";
    release(cx(BUT_B), cy(BUT_B));
    EXPECT_FALSE(selected(BUT_A)) << "released over another button: raised";
    EXPECT_FALSE(selected(BUT_B));
    press(cx(BUT_A), cy(BUT_A));
    release(2, 2);
    EXPECT_FALSE(selected(BUT_A)) << "released outside the dialog";
    EXPECT_TRUE(probe->exits.empty()) << "neither activated anything";
    // Dragged off and back before the release: pressed again, and the release acts.
    press(cx(BUT_A), cy(BUT_A));
    // Called directly in place of mouse motion: the pressed button is raised while the point is
    // off it and pressed again when the point returns.
    SDLGui_UpdateObjState(evdlg, BUT_A, 0, cx(BUT_B), cy(BUT_B));
    EXPECT_FALSE(selected(BUT_A));
    SDLGui_UpdateObjState(evdlg, BUT_A, 0, cx(BUT_A), cy(BUT_A));
    EXPECT_TRUE(selected(BUT_A));
    release(cx(BUT_A), cy(BUT_A));
    EXPECT_FALSE(selected(BUT_A)) << "pops up";
    EXPECT_EQ(probe->exits, std::vector<int>{BUT_A});
    // A release over the button it last activated, without a press on it, activates nothing: after a
    // press outside the dialog, and a second time.
    press(2, 2);
    release(cx(BUT_A), cy(BUT_A));
    release(cx(BUT_A), cy(BUT_A));
    EXPECT_FALSE(selected(BUT_A));
    EXPECT_EQ(probe->exits, std::vector<int>{BUT_A});
}

// A radio run is a row of neighbouring radio objects in the table. Selecting one clears the others
// up to the first object without the radio flag, here SEPARATOR, so RADIO4 leaves RADIO1 and
// RADIO2 alone.
TEST_F(DialogTest, RadioRunsAndCheckBoxes) {
    // One object of each run is selected to begin with. The steps build on each other, and their
    // order matters.
    evdlg[RADIO1].state |= OS_SELECTED;
    evdlg[RADIO3].state |= OS_SELECTED;
    struct Step {
        int clicked;
        bool r1, r2, r3, r4;
    } steps[] = {
        {RADIO2, false, true, true, false},
        {RADIO2, false, true, true, false}, // already selected: nothing changes
        {RADIO4, false, true, false, true}, // only its own run
        {RADIO1, true, false, false, true},
    };
    for (const Step &s : steps) {
        click(evdlg, s.clicked);
        EXPECT_EQ(selected(RADIO1), s.r1) << s.clicked;
        EXPECT_EQ(selected(RADIO2), s.r2) << s.clicked;
        EXPECT_EQ(selected(RADIO3), s.r3) << s.clicked;
        EXPECT_EQ(selected(RADIO4), s.r4) << s.clicked;
    }
    EXPECT_TRUE(probe->exits.empty());

    // A check box toggles and keeps its state after the release, unlike a button, which pops up.
    // With OF_EXIT it also reports each of the two clicks.
    click(evdlg, CHECK_EXIT);
    EXPECT_TRUE(selected(CHECK_EXIT)) << "the release keeps the tick";
    click(evdlg, CHECK_EXIT);
    EXPECT_FALSE(selected(CHECK_EXIT));
    EXPECT_EQ(probe->exits, (std::vector<int>{CHECK_EXIT, CHECK_EXIT}));
}

TEST_F(DialogTest, AHeldTouchExitObjectActsOncePerFrame) {
    press(cx(TOUCH), cy(TOUCH));
    EXPECT_EQ(probe->exits, std::vector<int>{TOUCH}) << "at the press";
    EXPECT_TRUE(selected(TOUCH));
    EXPECT_TRUE(probe->isTouchExitPressed());
    // Counted after the press, which has already caused a call. The three frames add three more;
    // they come with no exit object, so exits still holds the one entry from the press.
    const int calls = probe->calls;
    for (int i = 0; i < 3; i++)
        frame();
    EXPECT_EQ(probe->calls, calls + 3);
    release(cx(TOUCH), cy(TOUCH));
    EXPECT_FALSE(selected(TOUCH)) << "the release raises it";
    EXPECT_FALSE(probe->isTouchExitPressed());
    // Once the object is released, a frame no longer calls the dialog.
    const int after = probe->calls;
    frame();
    EXPECT_EQ(probe->calls, after);
    EXPECT_EQ(probe->exits, std::vector<int>{TOUCH});
}

// Runs one long editing session: each step starts from the text, field and position the step
// before it left, so a row cannot be moved or removed without adjusting those after it.
TEST_F(DialogTest, TheLineEditor) {
    ASSERT_EQ(probe->field(), EDIT1) << "the first editable field, at the end of its text";
    EXPECT_EQ(probe->pos(), 3);
    // Both texts are compared after each key, so a key that changes the wrong field is noticed.
    // "abcdE7" fills the six characters, which is why the z that follows is dropped. Moving to
    // another field puts the cursor at the end of its text; Shift Tab or Ctrl Home in the first
    // field moves it to 0 instead.
    struct Step {
        const char *what;
        int sym, mod;
        const char *text1, *text2;
        int field, pos;
    } steps[] = {
        {"type", SDLK_d, 0, "abcd", "xy", EDIT1, 4},
        {"Shift upper-cases", SDLK_e, KMOD_LSHIFT, "abcdE", "xy", EDIT1, 5},
        {"keypad digit", SDLK_KP7, 0, "abcdE7", "xy", EDIT1, 6},
        {"full field", SDLK_z, 0, "abcdE7", "xy", EDIT1, 6},
        {"Delete at the end", SDLK_DELETE, 0, "abcdE7", "xy", EDIT1, 6},
        {"Left", SDLK_LEFT, 0, "abcdE7", "xy", EDIT1, 5},
        {"Delete", SDLK_DELETE, 0, "abcdE", "xy", EDIT1, 5},
        {"Right at the end", SDLK_RIGHT, 0, "abcdE", "xy", EDIT1, 5},
        {"Backspace", SDLK_BACKSPACE, 0, "abcd", "xy", EDIT1, 4},
        {"Home", SDLK_HOME, 0, "abcd", "xy", EDIT1, 0},
        {"Backspace at 0", SDLK_BACKSPACE, 0, "abcd", "xy", EDIT1, 0},
        {"Left at 0", SDLK_LEFT, 0, "abcd", "xy", EDIT1, 0},
        {"End", SDLK_END, 0, "abcd", "xy", EDIT1, 4},
        {"Tab", SDLK_TAB, 0, "abcd", "xy", EDIT2, 2},
        {"Tab from the last (the disabled one is skipped)", SDLK_TAB, 0, "abcd", "xy", EDIT2, 2},
        {"Shift Tab", SDLK_TAB, KMOD_RSHIFT, "abcd", "xy", EDIT1, 4},
        {"Shift Tab from the first", SDLK_TAB, KMOD_LSHIFT, "abcd", "xy", EDIT1, 0},
        {"Down", SDLK_DOWN, 0, "abcd", "xy", EDIT2, 2},
        {"Up", SDLK_UP, 0, "abcd", "xy", EDIT1, 4},
        {"Ctrl End", SDLK_END, KMOD_LCTRL, "abcd", "xy", EDIT2, 2},
        {"Ctrl Home", SDLK_HOME, KMOD_RCTRL, "abcd", "xy", EDIT1, 4},
        {"Ctrl Home in the first", SDLK_HOME, KMOD_RCTRL, "abcd", "xy", EDIT1, 0},
        {"a code above 255", SDLK_F1, 0, "abcd", "xy", EDIT1, 0},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(type(s.sym, s.mod), 0) << s.what;
        EXPECT_STREQ(field1, s.text1) << s.what;
        EXPECT_STREQ(field2, s.text2) << s.what;
        EXPECT_EQ(probe->field(), s.field) << s.what;
        EXPECT_EQ(probe->pos(), s.pos) << s.what;
    }
    // A click puts the cursor in the nearest gap between characters.
    const SDL_Rect r = at(EDIT2);
    // Characters are 8 pixels wide and the gap is found by rounding: 11 pixels are 3 into the
    // second character and give gap 1, 12 pixels are halfway and give gap 2. An offset of 40 lies
    // behind the text and is limited to its length, 2.
    const struct { int dx, pos; } clicks[] = {{1, 0}, {8 + 3, 1}, {8 + 4, 2}, {40, 2}};
    for (const auto &c : clicks) {
        press(r.x + c.dx, cy(EDIT2));
        release(r.x + c.dx, cy(EDIT2));
        EXPECT_EQ(probe->field(), EDIT2) << c.dx;
        EXPECT_EQ(probe->pos(), c.pos) << c.dx;
    }
    EXPECT_TRUE(probe->exits.empty());
}

// The text buffer can be changed from outside while the cursor stands in it. With "ab" and
// position 6, Backspace has to work from the real end and leave "a", without touching the bytes
// behind the terminator.
TEST_F(DialogTest, TheCursorFollowsATextShortenedUnderIt) {
    strcpy(field1, "abcdef");
    probe->setPos(6);
    strcpy(field1, "ab");
    type(SDLK_BACKSPACE);
    EXPECT_STREQ(field1, "a");
    type(SDLK_x);
    EXPECT_STREQ(field1, "ax");
    strcpy(field1, "abcdef");
    probe->setPos(6);
    strcpy(field1, "");
    frame(); // the bar is drawn at the text's end, not past it
    EXPECT_EQ(probe->pos(), 0);
    // On an empty text Delete has nothing to remove, and the next character goes in at 0.
    type(SDLK_DELETE);
    type(SDLK_y);
    EXPECT_STREQ(field1, "y");
}

// Return acts like a click on the object flagged OF_DEFAULT. The probe records it and stays open,
// so the pressed look can be seen before the close removes it.
TEST_F(DialogTest, ReturnActivatesTheDefaultObject) {
    type(SDLK_RETURN);
    EXPECT_EQ(probe->exits, std::vector<int>{OK});
    EXPECT_TRUE(selected(OK)) << "shows pressed until the dialog goes";
    SDLGui_Close();
    EXPECT_FALSE(selected(OK)) << "the destructor raises every button";

    // The base dialog closes on it; keypad Enter does the same.
    for (int sym : {SDLK_RETURN, SDLK_KP_ENTER}) {
        // The base class closes with 1 when an exit object is activated. The stack is empty again
        // afterwards, ready for the second key.
        SDLGui_Open(new Dialog(evdlg));
        EXPECT_EQ(type(sym), 1) << sym;
        EXPECT_TRUE(SDLGui_isClosed());
    }
}

SGOBJ nodefault[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 20, 6, nullptr},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 2, 2, 6, 1, "A"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};

TEST_F(DialogTest, ReturnWithoutADefaultOnlyRestartsTheBlink) {
    // The fixture's probe is dropped first, so that the new dialog is the root and has no default
    // object below it.
    SDLGui_Close();
    Probe *p = new Probe(nodefault);
    SDLGui_Open(p);
    p->getCursor()->blink_on = false;
    // With a value this high the comparison below can pass just if the key press has written a new
    // time.
    p->getCursor()->blink_time = 0xFFFFFFF0u; // no tick count of this run
    EXPECT_EQ(type(SDLK_RETURN), 0);
    EXPECT_TRUE(p->exits.empty());
    EXPECT_TRUE(p->getCursor()->blink_on);
    EXPECT_LE(p->getCursor()->blink_time, SDL_GetTicks()) << "restarted now";
    EXPECT_FALSE(nodefault[1].state & OS_SELECTED);
}

// The child protocol: the parent opens a child on A, and acts on the child's outcome.
SGOBJ childdlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 10, 4, nullptr},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT | OF_DEFAULT, 0, 1, 2, 8, 1, "Close"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};

// Counts the living Child objects, so destruction can be checked without touching a deleted
// object.
int children = 0;
class Child : public Probe {
  public:
    // Closes with result 1 on object 1, its default button, so Return is enough to close it.
    Child() : Probe(childdlg, 1, 1) { children++; }
    ~Child() override { children--; }
};

// Opens a Child on BUT_A and keeps what it saw when the child closed. afterChild chooses what
// follows: 0 leaves the parent open, another value closes it with that result.
class Parent : public Probe {
  public:
    explicit Parent(int afterChild) : Probe(evdlg), afterChild(afterChild) { parents++; }
    ~Parent() override { parents--; }
    int processDialog() override {
        calls++;
        // Reached after processResult() has set the flag. The parent closes in the same event that
        // closed its child, without input of its own.
        if (resultPending) return afterChild;
        if (exitObject == BUT_A) {
            child = new Child();
            SDLGui_Open(child);
        }
        exitObject = -1;
        return 0;
    }
    // The child must still exist and be the top dialog here. Its exits are copied because it is
    // destroyed after this call; the child pointer must not be followed from then on.
    void processResult() override {
        results++;
        resultCalls++;
        childAliveAtResult = children == 1 && gui_dlg == child;
        childExits = child->exits;
        resultPending = afterChild != 0;
    }
    // Static, because they are read after the parent is gone.
    static int parents, resultCalls;
    int afterChild;
    Child *child = nullptr;
    int results = 0;
    bool childAliveAtResult = false, resultPending = false;
    std::vector<int> childExits;
};
int Parent::parents = 0, Parent::resultCalls = 0;

// The child closes with 1, but the caller gets 0, since the root dialog is still open.
TEST_F(DialogTest, AChildClosesIntoItsParent) {
    SDLGui_Close();
    Parent *parent = new Parent(0);
    SDLGui_Open(parent);
    EXPECT_EQ(click(evdlg, BUT_A), 0);
    ASSERT_EQ(gui_dlg, parent->child);
    EXPECT_EQ(children, 1);
    EXPECT_EQ(type(SDLK_RETURN), 0) << "the child's result is not the GUI's";
    EXPECT_EQ(gui_dlg, parent);
    EXPECT_EQ(parent->results, 1);
    EXPECT_TRUE(parent->childAliveAtResult);
    EXPECT_EQ(parent->childExits, std::vector<int>{1});
    EXPECT_EQ(children, 0) << "destroyed after the parent's result";
}

TEST_F(DialogTest, ParentAndRootClosingInOneCallGiveTheRootsResult) {
    SDLGui_Close();
    Parent *parent = new Parent(3);
    SDLGui_Open(parent);
    click(evdlg, BUT_A);
    // One key closes both: the child ends with 1, the parent takes note of it, its next
    // processDialog() returns 3, and that value comes back because the parent was the root.
    EXPECT_EQ(type(SDLK_RETURN), 3);
    EXPECT_TRUE(SDLGui_isClosed());
    EXPECT_EQ(children, 0);
    EXPECT_EQ(Parent::parents, 0);
}

// Closing from outside destroys the child and the parent, and the parent is not told of a result,
// as there was none.
TEST_F(DialogTest, CloseDestroysEveryDialogWithoutResults) {
    SDLGui_Close();
    Parent *parent = new Parent(3);
    SDLGui_Open(parent);
    click(evdlg, BUT_A);
    ASSERT_EQ(children, 1);
    // The counter is static and other tests raise it, so it starts from 0 just before the close.
    Parent::resultCalls = 0;
    SDLGui_Close();
    EXPECT_EQ(Parent::resultCalls, 0);
    EXPECT_TRUE(SDLGui_isClosed());
    EXPECT_EQ(children, 0);
    EXPECT_EQ(Parent::parents, 0);
    EXPECT_EQ(SDLGui_DoEvent(key(true, SDLK_RETURN)), 0) << "safe with no dialog";
}

} // namespace
