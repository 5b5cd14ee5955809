// The file selector on folder trees made for each test: the path functions, the list's order and lines,
// navigation, scrolling, the result in the caller's buffer, paths near the 260-byte limit, and File_Exists
// on a FIFO.
#include <SDL.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "gui-sdl/dlgfileselect.h"
#include "gui_fixture.h"

namespace {

// Drives the selector the way a user would: a test builds a temporary tree, opens a selector on a
// path held in a buffer, clicks or types, then reads the dialog's object texts or the same buffer
// after OK or Cancel. The indices here address the selector's object array and must match its
// layout; the 15 list lines run from LINE0 to 24, just before UP. The path functions are checked
// first, without any dialog. A small parent dialog at the end checks how an opener learns which
// button closed the selector.
enum {
    FOLDER = 3,
    FILE_NAME = 5,
    PARENT = 6,
    ROOT = 7,
    LINE0 = 10,
    UP = 25,
    DOWN = 26,
    OK = 27,
    CANCEL = 28
};

// The steps on path and made build on each other: each expects what the call before it left in the
// buffer, so they cannot be reordered freely.
TEST(PathFunctions, Table) {
    struct Shrink {
        const char *source;
        int max;
        const char *shown;
    } shrinks[] = {
        {"abcdefghijklmnop", 10, "abc...mnop"},                                    // 16 characters to 10
        {"abcdefghijklmnop", 11, "abcd...mnop"}, {"abcdefghij", 10, "abc...ghij"}, // exactly max
        {"abcdefghi", 10, "abcdefghi"},          {"", 10, ""},
    };
    // The dots take 3 of the max characters and the tail gets the odd one left over: max 10 leaves
    // 7, split 3 and 4, while max 11 leaves 8, split 4 and 4. A name of exactly max characters is
    // shortened as well; only a shorter one passes unchanged.
    for (const Shrink &s : shrinks) {
        char out[32];
        File_ShrinkName(out, s.source, s.max);
        EXPECT_STREQ(out, s.shown) << s.source << " " << s.max;
        EXPECT_LE((int)strlen(out), s.max);
    }

    // One slash, 259 letters and one slash make 261 characters. The cut to 259 also loses the
    // closing slash, so this row and the 260-character one end as the same string.
    const std::string p261 = "/" + std::string(259, 'a') + "/";
    struct Clean {
        std::string path, cleaned;
    } cleans[] = {
        {"a/", "a/"},                                                     // 2 characters: unchanged
        {"ab/", "ab"},                                                    // 3: one trailing slash goes
        {"/a//", "/a/"},                                                  // only one
        {p261, p261.substr(0, 259)},                                      // 261: cut to 259
        {"/" + std::string(258, 'a') + "/", "/" + std::string(258, 'a')}, // 260 ending in a slash
    };
    for (const Clean &c : cleans) {
        // The function edits its argument in place, so each row gets a writable copy with its own
        // NUL.
        std::vector<char> buf(c.path.begin(), c.path.end());
        buf.push_back('\0');
        File_CleanFileName(buf.data());
        EXPECT_EQ(std::string(buf.data()), c.cleaned) << c.path.size();
    }

    struct Split {
        const char *source, *folder, *name;
    } splits[] = {
        {"config", "", "config"},
        {"/a/b/c.img", "/a/b/", "c.img"},
        {"/", "/", ""},
        {"dir/", "dir/", ""},
    };
    // The folder part runs up to and including the last slash, and the name is what follows.
    // Without a slash the folder is empty, and a path ending in one has an empty name.
    for (const Split &s : splits) {
        char folder[32], name[32];
        File_splitpath(s.source, folder, name);
        EXPECT_STREQ(folder, s.folder) << s.source;
        EXPECT_STREQ(name, s.name) << s.source;
    }

    char path[16] = "";
    File_AddSlashToEndFileName(path);
    EXPECT_STREQ(path, "") << "empty stays empty";
    strcpy(path, "/a");
    File_AddSlashToEndFileName(path);
    // The second call must find the slash already there and add nothing.
    File_AddSlashToEndFileName(path);
    EXPECT_STREQ(path, "/a/");
    EXPECT_TRUE(File_DoesFileNameEndWithSlash("/a/"));
    EXPECT_FALSE(File_DoesFileNameEndWithSlash(""));
    EXPECT_FALSE(File_DoesFileNameEndWithSlash("/a"));

    char made[8] = "keep";
    EXPECT_TRUE(File_makepath(made, "/a", "b", sizeof(made)));
    EXPECT_STREQ(made, "/a/b");
    EXPECT_TRUE(File_makepath(made, "/a/", "bcd", sizeof(made)));
    EXPECT_STREQ(made, "/a/bcd");
    EXPECT_TRUE(File_makepath(made, "/a", "bcd", sizeof(made))) << "8 bytes with the NUL";
    EXPECT_STREQ(made, "/a/bcd");
    // "/a/" and "bcdef" join to 8 characters, and the NUL makes 9 for an 8-byte buffer. The call
    // must fail before it writes, so the text of the previous call is still there.
    EXPECT_FALSE(File_makepath(made, "/a/", "bcdef", sizeof(made))) << "9 bytes";
    EXPECT_STREQ(made, "/a/bcd") << "left alone";
}

TEST(PathFunctions, FileExistsOnAFifoAnswersAtOnce) {
    char dir[] = "/tmp/velkor-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/image";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // In a child under a watchdog: a blocking open would hang there, not here.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The answer travels back as the exit status, 0 for "exists". _exit leaves without running the
    // exit handlers and stdio flushes that the child inherited from the test program.
    if (child == 0) _exit(File_Exists(fifo.c_str()) ? 0 : 1);
    int status = -1;
    // Waits at most about 2 seconds, 200 polls 10 ms apart. waitpid gives 0 while the child still
    // runs and its pid once it has ended, which fills status and stops the loop.
    for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) == 0; i++)
        usleep(10000);
    // If the loop has already collected the child, this call returns -1 and leaves status alone,
    // so the else branch judges the status from the loop. A 0 here means the child is still
    // running; it is killed and then waited for, so that no zombie remains.
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "File_Exists blocked on a FIFO";
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a FIFO exists";
    }
    EXPECT_TRUE(File_Exists(dir)) << "a folder opens for reading";
    EXPECT_FALSE(File_Exists((std::string(dir) + "/none").c_str()));
    unlink(fifo.c_str());
    rmdir(dir);
}

// Gives each test its own folder tree and one path buffer that serves as both input and output of
// the selector. dlg is refreshed only by open(), so after a close a test has to open again before
// it clicks.
class FileSelectTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        tree = testing::TempDir() + "velkor_fs_XXXXXX";
        // mkdtemp replaces the X characters inside the string itself, so tree holds the real name
        // from here on.
        ASSERT_NE(mkdtemp(&tree[0]), nullptr);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        oldCwd = cwd;
    }
    void TearDown() override {
        GuiTest::TearDown();
        // Going back comes before the removal because a test may have changed into the tree, or
        // into a folder that it then deleted.
        if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << oldCwd;
        if (system(("rm -rf '" + tree + "'").c_str()) != 0) ADD_FAILURE() << "cannot remove " << tree;
    }
    // A failed ASSERT in this helper, as in dir(), returns from the helper only; the test records
    // the failure but runs on.
    void file(const std::string &name) {
        FILE *f = fopen((tree + "/" + name).c_str(), "w");
        ASSERT_NE(f, nullptr) << name;
        fclose(f);
    }
    void dir(const std::string &name) { ASSERT_EQ(mkdir((tree + "/" + name).c_str(), 0755), 0) << name; }
    // Opens a selector on buffer, which holds path; the first idle reads the folder.
    void open(const std::string &path, bool save = false) {
        // The buffer has to hold the path before the selector is created on it, and gui_dlg is
        // read only after the opening, when it stands for the new dialog.
        snprintf(buffer, sizeof(buffer), "%s", path.c_str());
        SDLGui_Open(DlgFileSelectOpen(buffer, save));
        dlg = gui_dlg->getDialog();
    }
    // Returns the lines with their two leading characters: "\x05 " marks a folder and two spaces a
    // file. Unused lines come back empty, so the result always has 15 elements.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < 15; i++)
            out.push_back(dlg[LINE0 + i].text);
        return out;
    }
    std::string shown_folder() const { return dlg[FOLDER].text; }
    std::string shown_name() const { return dlg[FILE_NAME].text; }
    // Clicks the list line that shows name (after its mark, shrunk as the list shrinks it).
    int click_entry(const std::string &name) {
        char shown[80];
        // The mark is part of the text that gets shrunk, so two spaces stand in for it here to
        // give the same length. The comparison then skips the first character, which lets "sub"
        // match both a folder and a file line. Only lines now in view are searched; an entry
        // scrolled out counts as a failure and gives -1.
        File_ShrinkName(shown, ("  " + name).c_str(), 71);
        for (int i = 0; i < 15; i++)
            if (dlg[LINE0 + i].text[0] && strcmp(dlg[LINE0 + i].text + 1, shown + 1) == 0)
                return click(dlg, LINE0 + i);
        ADD_FAILURE() << name << " is not shown";
        return -1;
    }

    std::string tree, oldCwd;
    // Handed to the selector by address, so it must live as long as the selector does; being a
    // member, it outlasts each test body.
    char buffer[FILESEL_PATH_SIZE];
    SGOBJ *dlg = nullptr;
};

TEST_F(FileSelectTest, TheListsOrderAndLines) {
    for (const char *f : {"b.img", "B.img", "a", "ab"})
        file(f);
    for (const char *d : {"abc", "Zdir", "zdir"})
        dir(d);
    // One link points at nothing and is expected among the files; the other leads to a folder and
    // is expected among the folders.
    ASSERT_EQ(symlink("nowhere", (tree + "/broken").c_str()), 0);
    ASSERT_EQ(symlink("abc", (tree + "/linkdir").c_str()), 0);
    open(tree + "/a");
    EXPECT_EQ(shown_folder(), tree + "/");
    EXPECT_EQ(shown_name(), "a");
    // The ".." entry comes first, then folders, then files, each group in byte order: capitals
    // before small letters, and "b.img" before "broken" because '.' is lower than 'r'.
    const std::vector<std::string> expected = {"\x05 ..",   "\x05 Zdir", "\x05 abc", "\x05 linkdir",
                                               "\x05 zdir", "  B.img",   "  a",      "  ab",
                                               "  b.img",   "  broken",  "",         "",
                                               "",          "",          ""};
    EXPECT_EQ(lines(), expected);
    for (int i = 0; i < 15; i++) {
        EXPECT_EQ(dlg[LINE0 + i].flags, i < 10 ? OF_RADIO | OF_SELECTABLE | OF_EXIT : 0u) << i;
        EXPECT_EQ(dlg[LINE0 + i].state, 0u) << i;
    }
    // A clicked line shows highlighted; a rebuild clears it.
    click_entry("ab");
    // "ab" is the eighth entry, after five folder lines, "B.img" and "a", hence offset 7.
    EXPECT_EQ(dlg[LINE0 + 7].state, OS_SELECTED);
    click(dlg, ROOT);
    EXPECT_EQ(shown_folder(), "/");
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(dlg[LINE0 + i].state, 0u) << i;
}

TEST_F(FileSelectTest, Navigation) {
    dir("sub");
    dir("sub/deeper");
    open(tree + "/sub/deeper/x.img");
    EXPECT_EQ(shown_folder(), tree + "/sub/deeper/");
    click(dlg, PARENT);
    EXPECT_EQ(shown_folder(), tree + "/sub/");
    EXPECT_EQ(shown_name(), "") << "the name goes with the folder";
    click_entry("..");
    EXPECT_EQ(shown_folder(), tree + "/") << "the .. entry";
    click_entry("sub");
    EXPECT_EQ(shown_folder(), tree + "/sub/");
    click(dlg, ROOT);
    EXPECT_EQ(shown_folder(), "/");
    click(dlg, PARENT);
    EXPECT_EQ(shown_folder(), "/") << ".. in / stays";
    click_entry("..");
    EXPECT_EQ(shown_folder(), "/") << "the .. entry of /";
    SDLGui_Close();
    open("/tmp/x");
    click(dlg, PARENT);
    EXPECT_EQ(shown_folder(), "/") << ".. in /tmp/";

    // The message is written while the selector opens, so capturing starts beforehand. A missing
    // folder does not stop the opening: the selector shows the root instead.
    testing::internal::CaptureStderr();
    SDLGui_Close();
    open("/nonexistent-velkor-folder/x.img");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SDLGui_FileSelect: Path not found.\n");
    EXPECT_EQ(shown_folder(), "/");
}

TEST_F(FileSelectTest, ScrollingStopsAtEitherEnd) {
    // f10 to f23 are 14 files, and ".." makes 15 entries, exactly the number of lines. One more
    // file gives 16 and so a single step of scrolling.
    for (int i = 0; i < 14; i++)
        file("f" + std::to_string(10 + i));
    open(tree + "/");
    click(dlg, DOWN);
    EXPECT_EQ(lines()[0], "\x05 ..") << "15 entries with .. do not scroll";
    file("f24");
    // The list is read when a selector opens, so the new file needs a fresh one to show up.
    SDLGui_Close();
    open(tree + "/");
    EXPECT_EQ(lines()[14], "  f23");
    click(dlg, DOWN);
    EXPECT_EQ(lines()[0], "  f10") << "16 scroll once";
    EXPECT_EQ(lines()[14], "  f24");
    click(dlg, DOWN);
    EXPECT_EQ(lines()[0], "  f10");
    click(dlg, UP);
    EXPECT_EQ(lines()[0], "\x05 ..");
    click(dlg, UP);
    EXPECT_EQ(lines()[0], "\x05 ..") << "and stops at the first";
}

TEST_F(FileSelectTest, AHeldArrowMovesALinePerFrameUntilTheNextEvent) {
    // 40 files and ".." leave 26 steps below the first screen, so the end of the list cannot be
    // what stops the scrolling here.
    for (int i = 0; i < 40; i++)
        file("f" + std::to_string(10 + i));
    open(tree + "/");
    const SDL_Rect r = cell(dlg, DOWN);
    press(r.x + 4, r.y + 8);
    EXPECT_EQ(lines()[0], "  f10") << "the press";
    frame();
    EXPECT_EQ(lines()[0], "  f11");
    frame();
    EXPECT_EQ(lines()[0], "  f12");
    SDL_Event motion;
    memset(&motion, 0, sizeof(motion));
    motion.type = motion.motion.type = SDL_MOUSEMOTION;
    // The button is still down at this point, so it is the event and not the release that ends the
    // repeat.
    SDLGui_DoEvent(motion);
    frame();
    frame();
    EXPECT_EQ(lines()[0], "  f12") << "stopped by the event";
    release(r.x + 4, r.y + 8);
    EXPECT_FALSE(dlg[DOWN].state & OS_SELECTED);
}

TEST_F(FileSelectTest, TheResultInTheCallersBuffer) {
    file("a");
    file("b");
    dir("abc");
    const std::string longname(100, 'n');
    file(longname);

    struct Row {
        const char *what;
        std::string opened;
        std::vector<std::string> clicks; // entries, or "OK" / "Cancel"
        std::string result;
    } rows[] = {
        {"a file", tree + "/b", {"a", "OK"}, tree + "/a"},
        {"a folder entered", tree + "/b", {"abc", "OK"}, tree + "/abc/"},
        {"Cancel", tree + "/b", {"a", "Cancel"}, tree + "/b"},
        {"the opened name", tree + "/b", {"OK"}, tree + "/b"},
        {"a long name, shown shrunk", tree + "/" + longname, {"OK"}, tree + "/" + longname},
        {"a long name clicked", tree + "/b", {longname, "OK"}, tree + "/" + longname},
    };
    for (const Row &r : rows) {
        open(r.opened);
        if (r.opened.size() > 100) {
            // The name field shows 68 characters of the 100, yet the expected result holds all of
            // them: the result must come from the full name and not from the shown text.
            EXPECT_EQ(shown_name().size(), 68u) << r.what;
            EXPECT_NE(shown_name().find("..."), std::string::npos) << r.what;
        }
        int result = 0;
        // Each click overwrites result, so the value checked below is that of the last one, OK or
        // Cancel, which closes the selector and gives 1.
        for (const std::string &c : r.clicks)
            result = c == "OK" ? click(dlg, OK) : c == "Cancel" ? click(dlg, CANCEL) : click_entry(c);
        EXPECT_EQ(result, 1) << r.what;
        EXPECT_TRUE(SDLGui_isClosed()) << r.what;
        EXPECT_EQ(std::string(buffer), r.result) << r.what;
    }
}

TEST_F(FileSelectTest, SaveModeTakesATypedName) {
    file("a");
    open(tree + "/new.img", true);
    EXPECT_EQ(dlg[FILE_NAME].type, OBJ_EDITFIELD);
    EXPECT_EQ(gui_dlg->getCursor()->object, FILE_NAME);
    EXPECT_EQ(gui_dlg->getCursor()->position, 7) << "at the end of the name";
    click_entry("a");
    EXPECT_EQ(shown_name(), "a");
    // END puts the cursor behind the name that the click filled in, so the next key is appended to
    // it.
    type(SDLK_END);
    type(SDLK_2);
    EXPECT_EQ(shown_name(), "a2") << "a name typed after the click stays";
    EXPECT_EQ(click(dlg, OK), 1);
    EXPECT_EQ(std::string(buffer), tree + "/a2");

    open(tree + "/b", false);
    EXPECT_EQ(dlg[FILE_NAME].type, OBJ_TEXT) << "open mode";
    // In open mode no field has the cursor, so typed keys change nothing.
    EXPECT_EQ(gui_dlg->getCursor()->object, -1);
    type(SDLK_x);
    EXPECT_EQ(shown_name(), "b");
}

TEST_F(FileSelectTest, ANameWithoutAFolderOpensTheCurrentDirectory) {
    ASSERT_EQ(chdir(tree.c_str()), 0);
    open("config");
    EXPECT_EQ(shown_folder(), tree + "/");
    EXPECT_EQ(shown_name(), "config");
    SDLGui_Close();

    dir("gone");
    // The process stands in the folder while it is removed, which leaves it without a valid
    // current directory; the selector then falls back to the root.
    ASSERT_EQ(chdir((tree + "/gone").c_str()), 0);
    ASSERT_EQ(rmdir((tree + "/gone").c_str()), 0);
    open("config");
    EXPECT_EQ(shown_folder(), "/") << "a current directory that is no more";
}

TEST_F(FileSelectTest, PathsNearTheLimitAreRefusedWhole) {
    // A folder of 250 characters with its "/", holding a folder of 8 and one of 10 characters.
    const std::string far = std::string(250 - tree.size() - 2, 'd');
    ASSERT_GT(far.size(), 0u);
    dir(far);
    const std::string folder = tree + "/" + far + "/";
    ASSERT_EQ(folder.size(), 250u);
    dir(far + "/abcdefgh");
    dir(far + "/0123456789");
    file(far + "/x");
    file(std::string(255, 'L'));

    open(folder + "x");
    testing::internal::CaptureStderr();
    // 250 characters, 10 for the name and 1 for the slash make 261, so the folder is not entered
    // and both folder and name stay as they were. The 8-character folder gives 259, which fits
    // with its NUL.
    click_entry("0123456789");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SDLGui_FileSelect: Path name too long!\n")
        << "261 characters with its slash";
    // The folder line is shrunk to 74 characters: the dots take 3, and the 71 left split into 35
    // in front and 36 behind.
    EXPECT_EQ(shown_folder(), std::string(folder.substr(0, 35)) + "..." + folder.substr(folder.size() - 36));
    EXPECT_EQ(shown_name(), "x");
    click_entry("abcdefgh");
    EXPECT_EQ(lines()[0], "\x05 ..") << "259 characters are entered";
    click_entry("..");
    EXPECT_EQ(click(dlg, CANCEL), 1);
    // Moving through folders must not touch the buffer; Cancel leaves the path it was opened with.
    EXPECT_EQ(std::string(buffer), folder + "x");

    // A host name of 255 bytes beside a folder of more than 4 characters does not fit the result.
    open(tree + "/");
    testing::internal::CaptureStderr();
    click_entry(std::string(255, 'L'));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SDLGui_FileSelect: Path name too long!\n");
    EXPECT_EQ(shown_name(), "") << "not chosen";
    EXPECT_EQ(click(dlg, OK), 1);
    EXPECT_EQ(std::string(buffer), tree + "/");

    // OK with a typed name that makes the result too long keeps the selector open and the buffer.
    open(folder + "x", true);
    type(SDLK_END);
    // Nine letters after "x" make 250 + 10 = 260 characters, one too many once the NUL is added.
    // The single backspace below brings the path to 259.
    for (int i = 0; i < 9; i++)
        type(SDLK_y);
    testing::internal::CaptureStderr();
    EXPECT_EQ(click(dlg, OK), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SDLGui_FileSelect: Path name too long!\n");
    EXPECT_FALSE(SDLGui_isClosed());
    EXPECT_EQ(std::string(buffer), folder + "x");
    type(SDLK_BACKSPACE);
    EXPECT_EQ(click(dlg, OK), 1) << "259 characters fit";
    EXPECT_EQ(std::string(buffer), folder + "x" + std::string(8, 'y'));
}

// The parent reads pressedOk in its result.
SGOBJ openerdlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 20, 6, nullptr},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 2, 2, 6, 1, "Pick"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};
// Holds plain pointers: path belongs to the test, and selector is set anew by each click on
// "Pick".
class Opener : public Dialog {
  public:
    explicit Opener(char *path) : Dialog(openerdlg), path(path) {}
    int processDialog() override {
        if (exitObject == 1) {
            selector = DlgFileSelectOpen(path, false);
            SDLGui_Open(selector);
        }
        // Clearing exitObject keeps one click from being handled again and opening a second
        // selector.
        exitObject = -1;
        return 0;
    }
    // Reads the selector through the stored pointer, so it relies on processDialog having set it
    // and on the closed selector still existing during this call.
    void processResult() override { answers.push_back(selector->pressedOk()); }
    char *path;
    DlgFileSelect *selector = nullptr;
    std::vector<bool> answers;
};

TEST_F(FileSelectTest, ThePressedOkAnswer) {
    file("a");
    snprintf(buffer, sizeof(buffer), "%s/a", tree.c_str());
    Opener *opener = new Opener(buffer);
    SDLGui_Open(opener);
    for (int button : {OK, CANCEL}) {
        click(openerdlg, 1);
        // Here OK and Cancel give 0, unlike in the tests above, because the opener stays open
        // behind the selector. That also allows the second round on the same opener.
        EXPECT_EQ(click(gui_dlg->getDialog(), button), 0);
    }
    EXPECT_EQ(opener->answers, (std::vector<bool>{true, false}));
    EXPECT_EQ(gui_file_list, nullptr) << "the list goes with the selector";
}

} // namespace
