// The disk and partition dialogs on image files made for each test: image creation with its geometry and
// its failures (a missing folder, a full device, a file size limit, a FIFO), images chosen through the file
// selector, Apply writing back only what the dialog edits with its limits and refusals, and (on the machine
// brought up in this process) the floppy and CD buttons acting at once.
#include <SDL.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "gui-sdl/dlgalert.h"
#include "gui-sdl/dlgdisk.h"
#include "gui-sdl/dlgpartition.h"
#include "gui_fixture.h"
#include "hardware/acsifdc.h"
#include "hardware/harddrive.h"
#include "hardware/input.h"
#include "machine_gui.h"

namespace {

// The disk dialog's objects; IDE drive n's at obj(n, ...).
enum { FLOPPY_INSERT = 4, FLOPPY_CHOOSE = 5, FLOPPY_PATH = 6, HELP = 51, APPLY = 52, CANCEL = 53 };
// These are the indices of IDE drive 0; the other drive has the same objects in the same order 22
// places later.
enum {
    NAME = 9,
    CD = 11,
    CHOOSE = 12,
    PATH = 13,
    PRESENT = 14,
    ISCDROM = 15,
    READONLY = 16,
    BYTESWAP = 17,
    CYL = 20,
    HEADS = 22,
    SPT = 24,
    SIZE = 26,
    GENERATE = 28
};
// n is 0 or 1. obj(CYL, 1) is 20 + 22 = 42, and the last one, obj(GENERATE, 1), is 50, just before
// HELP at 51.
int obj(int which, int n) {
    return which + 22 * n;
}
// The file selector's.
enum { FS_FOLDER = 3, FS_FILE = 5, FS_LINE0 = 10, FS_OK = 27, FS_CANCEL = 28 };
// The partition dialog's; partition i's at pobj(i, ...).
enum {
    P_CHOOSE = 3,
    P_PATH = 4,
    P_ID = 6,
    P_PRESENT = 7,
    P_READONLY = 8,
    P_BYTESWAP = 9,
    P_SIZE = 11,
    P_CREATE = 13
};
enum { P_IDE0 = 51, P_IDE1 = 52, P_HELP = 53, P_APPLY = 54, P_CANCEL = 55 };
// i runs from 0 to 3, with 12 objects for each partition: pobj(P_SIZE, 3) is 11 + 36 = 47.
int pobj(int which, int i) {
    return which + 12 * i;
}

// Gives -1 when the file cannot be examined, so a missing file and an empty one differ.
int64_t file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (int64_t)st.st_size : -1;
}

// Sets the length without writing data, so an image of a terabyte takes almost no space on a file
// system with sparse files. An existing file is emptied first.
bool make_sparse(const std::string &path, int64_t bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok = fd >= 0 && ftruncate(fd, bytes) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

std::string text_of(const SGOBJ *dlg, int i) {
    return dlg[i].text;
}
bool hidden(const SGOBJ *dlg, int i) {
    return dlg[i].state & OS_HIDDEN;
}
bool grey(const SGOBJ *dlg, int i) {
    return dlg[i].state & OS_DISABLED;
}
bool ticked(const SGOBJ *dlg, int i) {
    return dlg[i].state & OS_SELECTED;
}

TEST(MakeImage, SparseFilesOfTheirSectorCount) {
    const std::string dir = testing::TempDir() + "make_image_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    // A count of sectors is multiplied by 512: 204624 gives 104767488 bytes. A count of 0 or less
    // still succeeds and leaves a file of one byte.
    const struct {
        int64_t sectors, bytes;
    } rows[] = {{204624, 104767488}, {20480, 10485760}, {1, 512}, {0, 1}, {-5, 1}};
    for (const auto &r : rows) {
        const std::string img = dir + "/img" + std::to_string(r.sectors);
        ASSERT_TRUE(make_image(r.sectors, img.c_str())) << r.sectors;
        EXPECT_EQ(file_size(img), r.bytes) << r.sectors;
        struct stat st;
        ASSERT_EQ(stat(img.c_str(), &st), 0);
        // st_blocks counts units of 512 bytes whatever the file system's block size, so this
        // compares the space really taken, not the length.
        EXPECT_LE(st.st_blocks * 512, 8192) << "sparse: " << r.sectors;
        unlink(img.c_str());
    }
    // Over the only file: truncated to its new length.
    const std::string img = dir + "/again";
    ASSERT_TRUE(make_image(100, img.c_str()));
    // Without truncation the file would keep the 51200 bytes of the first call.
    ASSERT_TRUE(make_image(2, img.c_str()));
    EXPECT_EQ(file_size(img), 1024);
    unlink(img.c_str());
    rmdir(dir.c_str());
}

TEST(MakeImage, FailuresAreReported) {
    const std::string dir = testing::TempDir() + "make_image_fail_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string missing = dir + "/no/such/folder/x.img";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(make_image(100, missing.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "make_image: error while opening '" + missing + "' for writing\n");

    // The device takes the open and refuses the byte.
    testing::internal::CaptureStderr();
    // Opening /dev/full works and writing to it fails with "no space", which reaches the failure
    // behind the open without filling a disk.
    EXPECT_FALSE(make_image(100, "/dev/full"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: The just created disk image is not complete!\n");

    // A FIFO without a reader fails at once instead of waiting for one.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(make_image(100, fifo.c_str()));
    // Ends the capture; the text is not compared here.
    testing::internal::GetCapturedStderr();

    // A file size limit (with its signal ignored) refuses a length past it.
    const std::string limited = dir + "/limited.img", log = dir + "/log";
    // The limit is set in a child process, because it would otherwise hold for the whole test
    // program and its later tests.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child's messages go to a file, where the parent can read them after it has ended.
        dup2(fd, 2);
        // The signal's default action would kill the child. When it is ignored, the call that
        // passes the limit fails with an error instead, which is what make_image() has to report.
        signal(SIGXFSZ, SIG_IGN);
        // 1 MiB, far below the roughly 100 MB asked for.
        const rlimit limit = {1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code carries the answer, 0 for the refusal that is expected. _exit() skips the
        // exit handlers and buffers inherited from the test program.
        _exit(make_image(204624, limited.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code has a meaning just for a process that ended by itself, so this is checked
    // first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "make_image reported success";
    FILE *f = fopen(log.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[128] = "";
    EXPECT_NE(fgets(line, sizeof(line), f), nullptr);
    fclose(f);
    EXPECT_STREQ(line, "ERROR: The just created disk image is not complete!\n");
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

class DiskDialogTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        dir = conf + "/disks";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        // The selectors open in the test's folder.
        set(bx_options.floppy.path, file("start.st"));
        // start.img and start.st are not created here. The paths name the folder for the
        // selectors, while the files themselves count as missing and are shown grey.
        for (bx_ide_options_t &ide : bx_options.ide)
            set(ide.path, file("start.img"));
    }
    std::string file(const std::string &name) const { return dir + "/" + name; }
    // The setting must be an array of BX_PATH characters, as the length limit is taken from that
    // constant and not from the argument.
    static void set(char *setting, const std::string &value) {
        safe_strncpy(setting, value.c_str(), BX_PATH);
    }
    // dlg keeps pointing at the dialog's objects while a query or selector lies on top, so
    // comparing it with the current dialog's objects tells whether something is open above it.
    void open_disk() {
        SDLGui_Open(DlgDiskOpen());
        dlg = gui_dlg->getDialog();
    }
    void open_partition() {
        SDLGui_Open(DlgPartitionOpen());
        dlg = gui_dlg->getDialog();
    }
    // In the open file selector: name in its folder, typed in save mode or clicked in open mode, then OK.
    // An empty name enters a folder and chooses no file there.
    static void pick(const std::string &name) {
        const SGOBJ *fs = gui_dlg->getDialog();
        // The kind of the file object tells the mode: an edit field when saving, where a name that
        // does not exist yet can be typed, and something else when a listed file must be chosen.
        if (fs[FS_FILE].type == OBJ_EDITFIELD) {
            retype(fs, FS_FILE, name);
        } else {
            // Files are listed behind two blanks. An empty name picks the parent folder's entry
            // instead, so OK enters that folder and no file is chosen.
            const std::string line_text = name.empty() ? "\x05 .." : "  " + name;
            int line = FS_LINE0;
            // Looks through the 15 visible lines without scrolling, so a file must be among the
            // first entries of its folder. The ASSERT keeps a missing name from becoming a click
            // on another object.
            while (line < FS_LINE0 + 15 && text_of(fs, line) != line_text)
                line++;
            ASSERT_LT(line, FS_LINE0 + 15) << name << " is not listed";
            click(fs, line);
        }
        click(fs, FS_OK);
    }
    // Answers the open query with "OK" or "Cancel"; what the query asked.
    std::string answer(bool ok) {
        const SGOBJ *q = gui_dlg->getDialog();
        EXPECT_NE(q, dlg) << "a query is open";
        // Read before the click, because the click closes the query and its objects go with it.
        const std::string asked = alert_text(q);
        click(q, find_button(q, ok ? "OK" : "Cancel"));
        return asked;
    }
    // A text as the alert shows it, wrapped.
    static std::string wrapped(std::string text) {
        // wrapText() changes the text it is given, which is why it comes by value. Expected texts
        // take the same route as the alert's own: a temporary path has no fixed length, so where
        // it breaks cannot be written into a test.
        char *lines[DlgAlert::MAX_LINES];
        const int n = DlgAlert::wrapText(&text[0], text.size(), lines, DlgAlert::MAX_LINES);
        std::string out;
        // The loop stops at the smaller of the returned count and the array's size, so no pointer
        // beyond the array is read.
        for (int i = 0; i < n && i < DlgAlert::MAX_LINES; i++)
            out += (i ? " " : "") + std::string(lines[i]);
        return out;
    }
    // A path as the dialog shows it in a field of width characters.
    static std::string shrunk(const std::string &path, int width = 66) {
        // width and the terminator have to fit into the 80 bytes; the widths used in the tests are
        // 66, 67 and 74.
        char out[80];
        File_ShrinkName(out, path.c_str(), width);
        return out;
    }
    // Joins the three fields as they are shown, with their padding, so the expected strings
    // contain blanks such as "  203/16/ 63".
    std::string geometry(int n) const {
        return text_of(dlg, obj(CYL, n)) + "/" + text_of(dlg, obj(HEADS, n)) + "/" +
               text_of(dlg, obj(SPT, n));
    }

    std::string dir;
    SGOBJ *dlg = nullptr;
};

// The size asked for is cut to whole cylinders. 100 MB are 204800 sectors; at 16 * 63 = 1008 per
// cylinder that makes 203 cylinders, or 204624 sectors and 104767488 bytes. 40000 MB would need
// over 65535 such cylinders, so 255 sectors per track are used: 81920000 / 4080 gives 20078. The
// size shown afterwards is rounded to whole megabytes: 99.9 becomes 100, 39999.1 becomes 39999.
TEST_F(DiskDialogTest, GenerateDiskImage) {
    const struct {
        const char *asked;
        const char *question_size; // as the question shows it
        int64_t bytes;
        const char *geometry, *size_shown;
        bool warned;
    } rows[] = {
        {"100", "100", 104767488, "  203/16/ 63", "   100", false},
        {"40000", "40000", 255LL * 16 * 20078 * 512, "20078/16/255", " 39999", false}, // whole cylinders
        {"200000", "130558", 255LL * 16 * 65534 * 512, "65534/16/255", "130556", true},
        {"0", "0", 1, "    1/16/ 63", "     0", false}, // one byte: one cylinder
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.asked);
        const std::string img = file(std::string("gen") + r.asked + ".img");
        set(bx_options.ide[0].path, img);
        // Opened anew for each row, since Apply closes the dialog and the path is read from the
        // settings when it opens.
        open_disk();
        retype(dlg, SIZE, r.asked);
        // The warning comes with the click, before the question is answered, so just this click is
        // captured. The question then already names the reduced size of 130558.
        testing::internal::CaptureStderr();
        click(dlg, GENERATE);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  r.warned ? "Warning: max IDE disk size is 130 GB\n" : "");
        EXPECT_EQ(answer(true),
                  wrapped("Create disk image '" + img + "' with size " + r.question_size + " MB?"));
        EXPECT_EQ(file_size(img), r.bytes);
        struct stat st;
        ASSERT_EQ(stat(img.c_str(), &st), 0);
        EXPECT_LE(st.st_blocks * 512, 8192) << "sparse";
        EXPECT_EQ(geometry(0), r.geometry);
        EXPECT_EQ(text_of(dlg, SIZE), r.size_shown);
        // Making the image ticks the drive as present, without a click of its own.
        EXPECT_TRUE(ticked(dlg, PRESENT));
        EXPECT_EQ(click(dlg, APPLY), 1);
        EXPECT_TRUE(bx_options.ide[0].present);
        EXPECT_STREQ(bx_options.ide[0].path, img.c_str());
        unlink(img.c_str());
    }
    const bx_ide_options_t &ide = bx_options.ide[0];
    EXPECT_EQ(ide.cylinders, 1) << "the last row's geometry applied";
    EXPECT_EQ(ide.heads, 16);
    EXPECT_EQ(ide.sectors_per_track, 63);
}

// Two questions stand before an existing file: the first about the size, the second about
// overwriting. The second opens when the first is answered with OK, and the file must stay as it
// is until both are.
TEST_F(DiskDialogTest, GenerateAsksAgainForAnExistingFileAndCancelMakesNothing) {
    const std::string img = file("old.img");
    ASSERT_TRUE(make_sparse(img, 4096));
    set(bx_options.ide[1].path, img);
    open_disk();
    retype(dlg, obj(SIZE, 1), "1");
    click(dlg, obj(GENERATE, 1));
    answer(false);
    EXPECT_EQ(file_size(img), 4096) << "Cancel to the first question";
    click(dlg, obj(GENERATE, 1));
    answer(true);
    EXPECT_EQ(answer(false), "File Exists. Overwrite?");
    EXPECT_EQ(file_size(img), 4096) << "Cancel to the second";
    click(dlg, obj(GENERATE, 1));
    answer(true);
    answer(true);
    // 1 MB is 2048 sectors. With 1008 per cylinder two whole cylinders fit, which makes 1032192
    // bytes, a little less than was asked for.
    EXPECT_EQ(file_size(img), 63 * 16 * 2 * 512) << "1 MB: two cylinders of 63 sectors";

    // An image that cannot be made empties the shown path; the copy keeps the name.
    const std::string bad = file("missing/x.img");
    set(bx_options.ide[1].path, bad);
    open_disk();
    click(dlg, obj(GENERATE, 1));
    testing::internal::CaptureStderr();
    answer(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "make_image: error while opening '" + bad + "' for writing\n");
    EXPECT_EQ(text_of(dlg, obj(PATH, 1)), "");
    click(dlg, APPLY);
    // An emptied path field is not written back, so Apply after a failure does not lose the
    // setting.
    EXPECT_STREQ(bx_options.ide[1].path, bad.c_str());
}

TEST_F(DiskDialogTest, ChosenImagesGiveTheirGeometry) {
    // 1 GiB is 2097152 sectors, or 2080.5 cylinders of 1008. The geometry of an existing image is
    // rounded up so that its end is covered: 2081.
    ASSERT_TRUE(make_sparse(file("one_gb.img"), 1LL << 30));
    ASSERT_TRUE(make_sparse(file("one_tib.img"), 1LL << 40));
    const struct {
        const char *name;
        const char *geometry, *size;
        bool grey;
    } rows[] = {
        {"one_gb.img", " 2081/16/ 63", "  1024", false},
        {"one_tib.img", "    0/ 0/  0", "1048576", false}, // too large for a geometry, its size whole
        {"none.img", "    0/ 0/  0", "     0", true},
    };
    // The hard disk selector opens in save mode, so none.img can be typed although it does not
    // exist. It is shown grey, yet it is ticked as present and applied.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        open_disk();
        EXPECT_TRUE(grey(dlg, PATH)) << "start.img is missing";
        click(dlg, CHOOSE);
        pick(r.name);
        ASSERT_EQ(gui_dlg->getDialog(), dlg);
        EXPECT_EQ(text_of(dlg, PATH), shrunk(file(r.name)));
        EXPECT_EQ(grey(dlg, PATH), r.grey);
        EXPECT_EQ(geometry(0), r.geometry);
        EXPECT_EQ(text_of(dlg, SIZE), r.size);
        EXPECT_TRUE(ticked(dlg, PRESENT));
        EXPECT_EQ(click(dlg, APPLY), 1);
        EXPECT_STREQ(bx_options.ide[0].path, file(r.name).c_str());
        EXPECT_TRUE(bx_options.ide[0].present);
        // Undone so that the tick in the next row comes from choosing the image and not from the
        // row before.
        bx_options.ide[0].present = false;
        set(bx_options.ide[0].path, file("start.img"));
    }
    // The last row chose a missing file, and its zero geometry was applied.
    EXPECT_EQ(bx_options.ide[0].cylinders, 0);

    // A folder entered and no file chosen: the shown path empties, the setting stays.
    open_disk();
    click(dlg, CHOOSE);
    pick("");
    EXPECT_EQ(text_of(dlg, PATH), "");
    EXPECT_FALSE(ticked(dlg, PRESENT));
    click(dlg, FLOPPY_CHOOSE);
    pick("");
    EXPECT_EQ(text_of(dlg, FLOPPY_PATH), "");
    click(dlg, APPLY);
    // Both path fields were empty when Apply was clicked, and both settings are unchanged.
    EXPECT_STREQ(bx_options.ide[0].path, file("start.img").c_str());
    EXPECT_STREQ(bx_options.floppy.path, file("start.st").c_str());

    // The floppy selector opens for reading: a listed file is clicked.
    ASSERT_TRUE(make_sparse(file("disk.st"), 737280));
    // The file is created before the selector opens, because it has to be in the list to be
    // clicked.
    open_disk();
    click(dlg, FLOPPY_CHOOSE);
    pick("disk.st");
    EXPECT_EQ(text_of(dlg, FLOPPY_PATH), shrunk(file("disk.st"), 67));
    EXPECT_FALSE(grey(dlg, FLOPPY_PATH));
    click(dlg, CANCEL);
    EXPECT_STREQ(bx_options.floppy.path, file("start.st").c_str()) << "Cancel writes nothing";
}

TEST_F(DiskDialogTest, ApplyLimitsTheGeometryAndWritesTheChecks) {
    bx_ide_options_t &ide = bx_options.ide[1];
    // Values outside the limits are shown as they are stored. The limits are applied when the
    // dialog writes back: at most 65535 cylinders, 16 heads and 255 sectors.
    ide.cylinders = 123456; // wider than its field: shown whole
    ide.heads = 100;
    ide.sectors_per_track = 1000;
    ide.readonly = true;
    open_disk();
    EXPECT_EQ(geometry(1), "123456/100/1000");
    click(dlg, APPLY);
    EXPECT_EQ(ide.cylinders, 65535);
    EXPECT_EQ(ide.heads, 16);
    EXPECT_EQ(ide.sectors_per_track, 255);

    const struct {
        const char *cyl, *heads, *spt;
        int32_t c, h, s;
    } rows[] = {
        {"70000", "20", "300", 65535, 16, 255},
        {"1000", "8", "32", 1000, 8, 32},
        {"x", "", "-5", 0, 0, -5}, // no number reads as 0; no lower limit
    };
    // The settings written by one row are the start of the next, so each check box flips from row
    // to row. present and byteswap both begin unset and are clicked equally often, which is why
    // they must agree after each Apply.
    for (const auto &r : rows) {
        open_disk();
        retype(dlg, obj(CYL, 1), r.cyl);
        retype(dlg, obj(HEADS, 1), r.heads);
        retype(dlg, obj(SPT, 1), r.spt);
        click(dlg, obj(READONLY, 1));
        click(dlg, obj(BYTESWAP, 1));
        click(dlg, obj(PRESENT, 1));
        // Taken before Apply, because the clicks have changed the dialog and not yet the setting.
        const bool was = ide.readonly;
        EXPECT_EQ(click(dlg, APPLY), 1);
        EXPECT_EQ(ide.cylinders, r.c) << r.cyl;
        EXPECT_EQ(ide.heads, r.h) << r.heads;
        EXPECT_EQ(ide.sectors_per_track, r.s) << r.spt;
        EXPECT_NE(ide.readonly, was);
        EXPECT_EQ(ide.byteswap, ide.present);
    }
}

TEST_F(DiskDialogTest, IsCdromHidesTheDiskObjects) {
    bx_options.ide[0].iscdrom = true;
    open_disk();
    // The objects from READONLY to GENERATE have no meaning for a CD-ROM drive. The range relies
    // on their being neighbours in the table, with nothing among them that should stay visible.
    for (int i = READONLY; i <= GENERATE; i++) {
        EXPECT_TRUE(hidden(dlg, i)) << i;
        EXPECT_FALSE(hidden(dlg, obj(i, 1))) << "IDE1's stay: " << i;
    }
    EXPECT_FALSE(hidden(dlg, CD)) << "the CD button of a CD-ROM drive";
    EXPECT_TRUE(hidden(dlg, obj(CD, 1)));
    EXPECT_EQ(text_of(dlg, CD), "Insert") << "no medium in a drive the machine has not set up";
    EXPECT_FALSE(hidden(dlg, PRESENT));
    EXPECT_FALSE(hidden(dlg, ISCDROM));
    click(dlg, ISCDROM);
    for (int i = READONLY; i <= GENERATE; i++)
        EXPECT_FALSE(hidden(dlg, i)) << i;
    // Puts the cursor into a field that is about to be hidden. Hiding it must move the cursor
    // elsewhere, or keys would change a value nobody sees.
    click(dlg, obj(CYL, 1));
    EXPECT_EQ(gui_dlg->getCursor()->object, obj(CYL, 1));
    click(dlg, obj(ISCDROM, 1));
    for (int i = READONLY; i <= GENERATE; i++)
        EXPECT_TRUE(hidden(dlg, obj(i, 1))) << i;
    EXPECT_NE(gui_dlg->getCursor()->object, obj(CYL, 1)) << "typing reaches no hidden field";
    EXPECT_EQ(click(dlg, APPLY), 1);
    EXPECT_FALSE(bx_options.ide[0].iscdrom);
    EXPECT_TRUE(bx_options.ide[1].iscdrom);
    open_disk();
    EXPECT_FALSE(hidden(dlg, SIZE)) << "the next opening shows the record";
    EXPECT_TRUE(hidden(dlg, obj(SIZE, 1)));
}

// Covers values that one of the steps cannot carry: a path too long for the selector, and names or
// paths that the configuration file could not give back. In these cases the stored setting must
// survive unchanged.
TEST_F(DiskDialogTest, LongStoredPathsAndUnstorableValues) {
    // A stored path longer than the selector's buffer is not offered cut (its first 259 characters name
    // another file): the selector opens in the current folder; Cancel, or OK there with no file chosen,
    // keeps the setting whole.
    const std::string longpath = "/" + std::string(398, 'p') + "/x";
    // 1 + 398 + 2 characters: the setting can hold this path, the selector's buffer cannot.
    ASSERT_EQ(longpath.size(), 401u);
    set(bx_options.ide[0].path, longpath);
    set(bx_options.floppy.path, longpath);
    char cwd[FILESEL_PATH_SIZE];
    ASSERT_NE(getcwd(cwd, sizeof(cwd) - 1), nullptr);
    // Both choosers are tried with both ways of leaving the selector, since OK without a file must
    // be as harmless to the setting as Cancel.
    for (int chooser : {(int)CHOOSE, (int)FLOPPY_CHOOSE})
        for (int button : {(int)FS_CANCEL, (int)FS_OK}) {
            open_disk();
            testing::internal::CaptureStderr();
            click(dlg, chooser);
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "The path '" + longpath + "' is too long for the file selector.\n");
            const SGOBJ *fs = gui_dlg->getDialog();
            ASSERT_NE(fs, dlg) << "the selector is open";
            EXPECT_EQ(text_of(fs, FS_FILE), "");
            EXPECT_EQ(text_of(fs, FS_FOLDER), shrunk(std::string(cwd) + "/", 74));
            testing::internal::CaptureStderr();
            click(fs, button);
            // Output from closing the selector is swallowed and not compared.
            testing::internal::GetCapturedStderr();
            ASSERT_EQ(gui_dlg->getDialog(), dlg);
            EXPECT_EQ(click(dlg, APPLY), 1);
            EXPECT_EQ(bx_options.ide[0].path, longpath);
            EXPECT_EQ(bx_options.floppy.path, longpath);
        }

    // A model name the file cannot keep is refused at Apply with the message; nothing is written.
    set(bx_options.ide[0].path, file("start.img"));
    open_disk();
    retype(dlg, NAME, "Disk;1");
    // A valid change on the other drive, made together with the refused name. It must not be
    // written either, which shows that the values are checked before the first one is stored.
    retype(dlg, obj(CYL, 1), "99");
    EXPECT_EQ(click(dlg, APPLY), 0);
    ASSERT_NE(gui_dlg->getDialog(), dlg);
    EXPECT_NE(alert_text(gui_dlg->getDialog()).find("'Disk;1'"), std::string::npos);
    type(SDLK_RETURN);
    // After the message the dialog is still there with its edits: once the name is corrected, the
    // 99 typed earlier is applied as well.
    ASSERT_EQ(gui_dlg->getDialog(), dlg);
    EXPECT_STREQ(bx_options.ide[0].model_name, "Master");
    EXPECT_EQ(bx_options.ide[1].cylinders, 0);
    retype(dlg, NAME, "Disk 1");
    EXPECT_EQ(click(dlg, APPLY), 1);
    EXPECT_STREQ(bx_options.ide[0].model_name, "Disk 1");
    EXPECT_EQ(bx_options.ide[1].cylinders, 99);

    // A chosen image path the file cannot keep is refused when chosen.
    open_disk();
    click(dlg, obj(CHOOSE, 1));
    // A path is checked when it is chosen, not at Apply. The field keeps the old path and the
    // drive is not ticked, so Apply has nothing of the refused file to write.
    pick("a#b.img");
    ASSERT_NE(gui_dlg->getDialog(), dlg) << "the message";
    EXPECT_NE(alert_text(gui_dlg->getDialog()).find("a#b.img'"), std::string::npos);
    type(SDLK_RETURN);
    EXPECT_EQ(text_of(dlg, obj(PATH, 1)), shrunk(file("start.img")));
    EXPECT_FALSE(ticked(dlg, obj(PRESENT, 1)));
    click(dlg, APPLY);
    EXPECT_STREQ(bx_options.ide[1].path, file("start.img").c_str());
}

TEST_F(DiskDialogTest, HelpAndCancel) {
    open_disk();
    EXPECT_EQ(click(dlg, HELP), 0);
    EXPECT_NE(
        alert_text(gui_dlg->getDialog()).find("Now you can reboot to your OS and partition this new disk."),
        std::string::npos);
    type(SDLK_RETURN);
    // Changed after the help has closed, so that Cancel has an edit to discard.
    retype(dlg, NAME, "Changed");
    EXPECT_EQ(click(dlg, CANCEL), 1);
    EXPECT_TRUE(SDLGui_isClosed());
    EXPECT_STREQ(bx_options.ide[0].model_name, "Master");
}

TEST_F(DiskDialogTest, PartitionImagesAreMadeWhenTheQuestionCloses) {
    const std::string img = file("part0.img");
    set(bx_options.disks[0].path, img);
    open_partition();
    EXPECT_TRUE(grey(dlg, P_PATH)) << "a path whose status cannot be read";
    EXPECT_EQ(text_of(dlg, P_SIZE), "");
    // A partition image is not cut to cylinders: 10 MB become exactly 10485760 bytes.
    retype(dlg, P_SIZE, "10");
    click(dlg, P_CREATE);
    const SGOBJ *q = gui_dlg->getDialog();
    EXPECT_EQ(alert_text(q), wrapped("Create partition image '" + img + "' with size 10 MB?"));
    const int ok = find_button(q, "OK");
    const SDL_Rect r = cell(q, ok);
    // Press and release are sent singly, so that the file can be examined right after the release
    // and nothing later can be what made it.
    press(r.x + 4, r.y + 4);
    release(r.x + 4, r.y + 4);
    EXPECT_EQ(file_size(img), 10485760) << "made at the release, before any further event";
    EXPECT_FALSE(grey(dlg, P_PATH));
    EXPECT_EQ(text_of(dlg, P_SIZE), "    10");
    EXPECT_TRUE(ticked(dlg, P_PRESENT));
    EXPECT_EQ(click(dlg, P_APPLY), 1);
    EXPECT_TRUE(bx_options.disks[0].present);
    open_partition();
    // The size is not a setting; it is read from the image file when the dialog opens.
    EXPECT_EQ(text_of(dlg, P_SIZE), "    10") << "reopened";

    // The existing file is asked about; Cancel keeps it.
    retype(dlg, P_SIZE, "1");
    click(dlg, P_CREATE);
    answer(true);
    EXPECT_EQ(answer(false), "File Exists. Overwrite?");
    EXPECT_EQ(file_size(img), 10485760);
    // The size typed before is still in the field after the second question was cancelled, so this
    // makes the 1 MB image.
    click(dlg, P_CREATE);
    answer(true);
    answer(true);
    EXPECT_EQ(file_size(img), 1048576);
    EXPECT_EQ(text_of(dlg, P_SIZE), "     1");

    // The IDE notices stay ticked and grey.
    for (int i : {P_IDE0, P_IDE1}) {
        click(dlg, i);
        EXPECT_TRUE(ticked(dlg, i));
        EXPECT_TRUE(grey(dlg, i));
    }
}

// Compares the whole settings record with an expected copy, so a write to a key outside the dialog
// is noticed too. The edits are spread over the partitions, which makes a mixed-up index visible.
TEST_F(DiskDialogTest, PartitionApplyWritesOnlyItsKeys) {
    for (int i = 0; i < 5; i++)
        set(bx_options.disks[i].path, file("p" + std::to_string(i) + ".img"));
    // The dialog shows the first four disks. The fifth gets values that differ from an empty
    // entry, so overwriting it would be seen.
    bx_options.disks[4].present = true;
    bx_options.disks[2].readonly = true;
    ASSERT_TRUE(make_sparse(file("big.img"), 3LL << 40));

    bx_options_t expected;
    // Copied byte by byte because memcmp() also compares the padding between members, which a
    // plain assignment need not copy.
    memcpy(&expected, &bx_options, sizeof(bx_options));
    open_partition();
    EXPECT_EQ(text_of(dlg, pobj(P_ID, 1)), "BGM");
    retype(dlg, pobj(P_ID, 1), "LNX");
    click(dlg, pobj(P_PRESENT, 0));
    click(dlg, pobj(P_READONLY, 2));
    click(dlg, pobj(P_BYTESWAP, 3));
    click(dlg, pobj(P_CHOOSE, 3));
    pick("big.img");
    EXPECT_EQ(text_of(dlg, pobj(P_SIZE, 3)), "3145728") << "any size, shown whole";
    click(dlg, pobj(P_CHOOSE, 2));
    // Empties the path shown for partition 2. The expected record keeps the old one, as an empty
    // field is not written.
    pick("");
    EXPECT_EQ(text_of(dlg, pobj(P_PATH, 2)), "");

    // A PartID the file cannot keep is refused with the message.
    retype(dlg, pobj(P_ID, 0), "a;");
    // The other edits are waiting in the dialog at this moment, and the comparison below shows
    // that a refusal holds back all of them.
    EXPECT_EQ(click(dlg, P_APPLY), 0);
    EXPECT_NE(alert_text(gui_dlg->getDialog()).find("'a;'"), std::string::npos);
    type(SDLK_RETURN);
    EXPECT_EQ(memcmp(&expected, &bx_options, sizeof(bx_options)), 0) << "nothing written";
    retype(dlg, pobj(P_ID, 0), "GEM");

    // If Apply wrote back a copy of the settings made at opening, this value would be lost.
    bx_options.autozoom.width = 1234; // changed elsewhere while the dialog is open
    expected.autozoom.width = 1234;
    EXPECT_EQ(click(dlg, P_APPLY), 1);
    // The size of 4 leaves room for three characters and the terminator.
    safe_strncpy(expected.disks[0].part_id, "GEM", 4);
    expected.disks[0].present = true;
    safe_strncpy(expected.disks[1].part_id, "LNX", 4);
    expected.disks[2].readonly = false;
    expected.disks[3].byteswap = true;
    // No click was made on this box; choosing big.img ticked it.
    expected.disks[3].present = true;
    set(expected.disks[3].path, file("big.img"));
    // Compares the strings first, because a failed memcmp() below would not tell which partition
    // differs.
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(bx_options.disks[i].path, expected.disks[i].path) << i;
        EXPECT_STREQ(bx_options.disks[i].part_id, expected.disks[i].part_id) << i;
    }
    EXPECT_EQ(memcmp(&expected, &bx_options, sizeof(bx_options)), 0)
        << "nothing else, [PARTITION4] untouched";

    // Help, then Cancel writes nothing.
    open_partition();
    click(dlg, pobj(P_PRESENT, 1));
    click(dlg, P_HELP);
    EXPECT_NE(alert_text(gui_dlg->getDialog()).find("$83 for Linux Ext2"), std::string::npos);
    type(SDLK_RETURN);
    EXPECT_EQ(click(dlg, P_CANCEL), 1);
    EXPECT_FALSE(bx_options.disks[1].present);
}

// On the machine: the buttons that act at once on the drives.
class DiskMachineTest : public MachineGuiTest {
  protected:
    void SetUp() override {
        MachineGuiTest::SetUp();
        dir = testing::TempDir() + "disk_machine_" + std::to_string(getpid());
        // Removes what an earlier run with the same process number may have left, then makes the
        // folder.
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    }
    void TearDown() override {
        // The fixture's own teardown comes first and the image files are deleted after it, so they
        // exist for as long as the machine may use them.
        MachineGuiTest::TearDown();
        EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    void open_disk() {
        open_root(DlgDiskOpen());
        dlg = gui_dlg->getDialog();
        refresh();
    }
    // The click is put into SDL's event queue and has no effect until check_event() handles it, so
    // it takes the same way as real input.
    void click(int i) {
        push_click(centre(i, dlg));
        check_event();
    }

    std::string dir;
    SGOBJ *dlg = nullptr;
};

// The event is zeroed first, so the fields not set here have a defined value. SDL copies it into
// its queue, and the local variable may go. The coordinates are unsigned there and must not be
// negative.
void push_motion(Point p) {
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = e.motion.type = SDL_MOUSEMOTION;
    e.motion.x = (Uint16)p.x;
    e.motion.y = (Uint16)p.y;
    SDL_PushEvent(&e);
}

TEST_F(DiskMachineTest, FloppyButtonInsertsAndEjects) {
    const std::string img = dir + "/floppy.st";
    // Makes an image of 720 blocks of 1 KiB with a FAT file system; the test needs mkfs.fat for
    // it.
    ASSERT_EQ(std::system(("mkfs.fat -C '" + img + "' 720 >/dev/null").c_str()), 0);
    start();
    ACSIFDC *fdc = getFDC();
    ASSERT_FALSE(fdc->is_floppy_inserted());
    open_disk();
    EXPECT_EQ(text_of(dlg, FLOPPY_INSERT), "Insert");
    // No floppy path is set yet, so the attempt fails at once and the label has to stay "Insert".
    click(FLOPPY_INSERT);
    const SGOBJ *top = gui_dlg->getDialog();
    ASSERT_NE(top, dlg) << "an empty Floppy path";
    EXPECT_EQ(alert_text(top), "Error: Inserting floppy failed");
    push_tap(SDLK_RETURN, KEY_ENTER);
    check_event();
    ASSERT_EQ(gui_dlg->getDialog(), dlg);
    EXPECT_EQ(text_of(dlg, FLOPPY_INSERT), "Insert");

    // The live setting is what goes in, and each click acts once whatever the mouse does after.
    safe_strncpy(bx_options.floppy.path, img.c_str(), BX_PATH);
    // Written to the setting while the dialog is open: the button takes the path from there. Three
    // clicks end with the floppy inserted, which the check after Cancel relies on.
    for (bool in : {true, false, true}) {
        const Point p = centre(FLOPPY_INSERT, dlg);
        push_click(p);
        // The motions are queued behind the click and handled in the same check_event(): five on
        // the button and one far away from it. A second toggle caused by any of them would turn
        // the expected state around.
        for (int i = 0; i < 5; i++)
            push_motion({p.x + i, p.y});
        push_motion({p.x + 200, p.y + 100});
        testing::internal::CaptureStderr();
        check_event();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fdc->is_floppy_inserted(), in);
        EXPECT_EQ(text_of(dlg, FLOPPY_INSERT), in ? "Eject" : "Insert");
        EXPECT_EQ(gui_dlg->getDialog(), dlg);
    }
    click(CANCEL);
    EXPECT_TRUE(SDLGui_isClosed());
    EXPECT_TRUE(fdc->is_floppy_inserted()) << "Cancel undoes nothing done at once";
    // A new opening takes the label from the drive, not from what the dialog showed last.
    open_disk();
    EXPECT_EQ(text_of(dlg, FLOPPY_INSERT), "Eject");
}

TEST_F(DiskMachineTest, CdButtonInsertsAndEjectsAndApplyKeepsTheMedium) {
    const std::string tree = dir + "/tree", iso = dir + "/cd.iso";
    ASSERT_EQ(
        std::system(("mkdir -p '" + tree + "' && echo hello > '" + tree + "/HELLO.TXT' && " +
                     "xorriso -as mkisofs -quiet -V GUI -o '" + iso + "' '" + tree + "' >/dev/null 2>&1")
                        .c_str()),
        0);
    bx_ide_options_t &cd = bx_options.ide[0];
    // Set before start(), so that the machine comes up with the drive and its medium.
    cd.present = cd.iscdrom = true;
    safe_strncpy(cd.path, iso.c_str(), BX_PATH);
    bx_options.autozoom.fixed_size = true;
    start();
    ASSERT_EQ(bx_hard_drive.get_cd_media_status(0), 1u) << "inserted at start";
    open_disk();
    EXPECT_FALSE(hidden(dlg, CD));
    EXPECT_EQ(text_of(dlg, CD), "Eject");
    // Starts from the inserted medium: out, in, out. The drive, the setting and the label must
    // agree after each click. The drive is left empty, which is what the next opening expects.
    for (uint32_t in : {0u, 1u, 0u}) {
        click(CD);
        EXPECT_EQ(bx_hard_drive.get_cd_media_status(0), in);
        EXPECT_EQ(cd.media_status, in);
        EXPECT_EQ(text_of(dlg, CD), in ? "Eject" : "Insert");
    }
    click(CANCEL);

    // Ejected before the dialog opens, inserted in it: Apply keeps what the drive now holds, and the
    // window size that a resize wrote while the dialog was open.
    open_disk();
    EXPECT_EQ(text_of(dlg, CD), "Insert");
    // Changes the drive while the dialog is open, so a record taken at opening would now be out of
    // date.
    click(CD);
    ASSERT_EQ(cd.media_status, 1);
    SDL_Event resize;
    memset(&resize, 0, sizeof(resize));
    resize.type = resize.resize.type = SDL_VIDEORESIZE;
    resize.resize.w = 800;
    resize.resize.h = 600;
    SDL_PushEvent(&resize);
    check_event();
    // Makes sure that the resize was stored while the dialog was still open; otherwise the check
    // after Apply would prove nothing.
    ASSERT_EQ(bx_options.autozoom.width, 800);
    refresh();
    click(APPLY);
    EXPECT_TRUE(SDLGui_isClosed());
    // Apply must not put back the empty state that held when the dialog opened: the setting and
    // the drive both still report the medium.
    EXPECT_EQ(cd.media_status, 1) << "MODE SENSE reports the medium";
    EXPECT_EQ(bx_hard_drive.get_cd_media_status(0), 1u);
    EXPECT_EQ(bx_options.autozoom.width, 800);
    EXPECT_EQ(bx_options.autozoom.height, 600);
    EXPECT_STREQ(cd.path, iso.c_str());
}

} // namespace
