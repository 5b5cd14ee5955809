/*
 * Edits disk settings in a private copy while a small state machine carries the work that needs
 * other dialogs. A click opens a file selector or a question and sets step; when that child
 * closes, processResult keeps its outcome, and continueSteps acts on an answered question at the
 * next processDialog before a new click is looked at. A chosen file goes straight to chosen, which
 * updates the copy and the texts on screen. The texts and objects are static and shared by all
 * openings, so the constructor fills them from the settings; typed numbers and names stay in them
 * until apply reads them.
 */
#include "gui-sdl/dlgdisk.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/ndebug.h"
#include "gui-sdl/dlgalert.h"
#include "hardware/acsifdc.h"
#include "hardware/harddrive.h"

namespace {

enum {
    FLOPPY_INSERT = 4,
    FLOPPY_CHOOSE = 5,
    FLOPPY_PATH = 6,
    IDE_FIRST = 7, // drive n's objects at IDE_FIRST + IDE_OBJECTS * n + the offsets below
    HELP = 51,
    APPLY = 52,
    CANCEL = 53,
};
// The order must match each drive's run of objects in discdlg: 22 of them, so drive 1 starts at 7
// + 22 = 29 and HELP follows at 51.
enum {
    GROUP,
    TITLE,
    NAME,
    BLANK,
    CD,
    CHOOSE,
    PATH,
    PRESENT,
    ISCDROM,
    READONLY, // the first of the objects a CD-ROM drive hides
    BYTESWAP,
    GEOMETRY,
    CYL_LABEL,
    CYL,
    HEADS_LABEL,
    HEADS,
    SPT_LABEL,
    SPT,
    SIZE_LABEL,
    SIZE,
    MB_LABEL,
    GENERATE, // the last of them
    IDE_OBJECTS
};

int obj(int n, int which) {
    return IDE_FIRST + IDE_OBJECTS * n + which;
}

// The widths of the path objects in discdlg; showPath shortens longer paths to them.
constexpr int FLOPPY_SHOWN = 67, IDE_SHOWN = 66;
// 65535 cylinders of 16 heads and 255 sectors hold 267382800 sectors, which is just over 130558
// MB.
constexpr int64_t MAX_IDE_MB = 130558;

// Each buffer holds any value of its setting: what does not fit its field is shown past it.
char floppy_path[80];
struct IdeTexts { // the texts of one IDE drive
    char path[80], name[41], cyl[12], head[12], spt[12], size[24];
};
IdeTexts texts[IDE_DEVICES];

constexpr unsigned BUTTON = OF_SELECTABLE | OF_EXIT;

// clang-format off
SGOBJ discdlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 76, 25, nullptr},
    {OBJ_BOX, 0, 0, 1, 2, 74, 2, nullptr},
    {OBJ_TEXT, 0, 0, 2, 1, 16, 1, " Floppy disk A: "},
    {OBJ_TEXT, 0, 0, 27, 1, 1, 1, " "},
    {OBJ_BUTTON, BUTTON, 0, 18, 1, 9, 1, "Insert"},
    {OBJ_BUTTON, BUTTON, 0, 2, 3, 5, 1, "Path:"},
    {OBJ_TEXT, 0, 0, 8, 3, 67, 1, floppy_path},

    {OBJ_BOX, 0, 0, 1, 7, 74, 6, nullptr},
    {OBJ_TEXT, 0, 0, 2, 6, 17, 1, " Hard disk IDE0:"},
    {OBJ_EDITFIELD, 0, 0, 19, 6, 40, 1, texts[0].name},
    {OBJ_TEXT, 0, 0, 59, 6, 1, 1, " "},
    {OBJ_BUTTON, BUTTON, 0, 66, 6, 8, 1, "Insert"},
    {OBJ_BUTTON, BUTTON, 0, 2, 8, 5, 1, "Path:"},
    {OBJ_TEXT, 0, 0, 8, 8, 66, 1, texts[0].path},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 63, 9, 8, 1, "Present"},
    {OBJ_CHECKBOX, OF_SELECTABLE | OF_EXIT, 0, 63, 10, 8, 1, "is CDROM"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 63, 11, 8, 1, "ReadOnly"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 63, 12, 8, 1, "ByteSwap"},
    {OBJ_TEXT, 0, 0, 2, 10, 8, 1, "Geometry"},
    {OBJ_TEXT, 0, 0, 12, 10, 10, 1, "Cylinders:"},
    {OBJ_EDITFIELD, 0, 0, 22, 10, 5, 1, texts[0].cyl},
    {OBJ_TEXT, 0, 0, 29, 10, 6, 1, "Heads:"},
    {OBJ_EDITFIELD, 0, 0, 35, 10, 2, 1, texts[0].head},
    {OBJ_TEXT, 0, 0, 39, 10, 18, 1, "Sectors per track:"},
    {OBJ_EDITFIELD, 0, 0, 57, 10, 3, 1, texts[0].spt},
    {OBJ_TEXT, 0, 0, 2, 12, 10, 1, "Disk Size:"},
    {OBJ_EDITFIELD, 0, 0, 12, 12, 6, 1, texts[0].size},
    {OBJ_TEXT, 0, 0, 19, 12, 2, 1, "MB"},
    {OBJ_BUTTON, BUTTON, 0, 31, 12, 21, 1, "Generate Disk Image"},

    {OBJ_BOX, 0, 0, 1, 15, 74, 6, nullptr},
    {OBJ_TEXT, 0, 0, 2, 14, 17, 1, " Hard disk IDE1:"},
    {OBJ_EDITFIELD, 0, 0, 19, 14, 40, 1, texts[1].name},
    {OBJ_TEXT, 0, 0, 59, 14, 1, 1, " "},
    {OBJ_BUTTON, BUTTON, 0, 66, 14, 8, 1, "Insert"},
    {OBJ_BUTTON, BUTTON, 0, 2, 16, 5, 1, "Path:"},
    {OBJ_TEXT, 0, 0, 8, 16, 66, 1, texts[1].path},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 63, 17, 8, 1, "Present"},
    {OBJ_CHECKBOX, OF_SELECTABLE | OF_EXIT, 0, 63, 18, 8, 1, "is CDROM"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 63, 19, 8, 1, "ReadOnly"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 63, 20, 8, 1, "ByteSwap"},
    {OBJ_TEXT, 0, 0, 2, 18, 8, 1, "Geometry"},
    {OBJ_TEXT, 0, 0, 12, 18, 10, 1, "Cylinders:"},
    {OBJ_EDITFIELD, 0, 0, 22, 18, 5, 1, texts[1].cyl},
    {OBJ_TEXT, 0, 0, 29, 18, 6, 1, "Heads:"},
    {OBJ_EDITFIELD, 0, 0, 35, 18, 2, 1, texts[1].head},
    {OBJ_TEXT, 0, 0, 39, 18, 18, 1, "Sectors per track:"},
    {OBJ_EDITFIELD, 0, 0, 57, 18, 3, 1, texts[1].spt},
    {OBJ_TEXT, 0, 0, 2, 20, 10, 1, "Disk Size:"},
    {OBJ_EDITFIELD, 0, 0, 12, 20, 6, 1, texts[1].size},
    {OBJ_TEXT, 0, 0, 19, 20, 2, 1, "MB"},
    {OBJ_BUTTON, BUTTON, 0, 31, 20, 21, 1, "Generate Disk Image"},

    {OBJ_BUTTON, BUTTON, 0, 2, 23, 6, 1, "Help"},
    {OBJ_BUTTON, BUTTON | OF_DEFAULT, 0, 54, 23, 8, 1, "Apply"},
    {OBJ_BUTTON, BUTTON, 0, 66, 23, 8, 1, "Cancel"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};
// clang-format on

const char HELP_TEXT[] =
    "For creating new disk image click on the [Path] and select a file (or type in a new filename).\n\n"
    "Then set the desired [Disk Size:] in MegaBytes.\n\n"
    "At last click on [Generate Disk Image] and the disk image will be created.\n\n"
    "Now you can reboot to your OS and partition this new disk.";

// A number field as atoi reads it, limited to the range of the setting and to `max`.
int32_t field_value(const char *text, int32_t max) {
    // strtoll stops at its own limits on overflow, so the comparisons still come out right: 70000
    // typed for cylinders gives 65535, and a text without a number gives 0.
    const long long v = strtoll(text, nullptr, 10);
    return v > max ? max : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

} // namespace

DlgImages::DlgImages(SGOBJ *objects, int help, const char *helpText)
    : Dialog(objects), gui_options(bx_options), help(help), helpText(helpText) {}

int DlgImages::processDialog() {
    if (continueSteps()) return 0;
    const int o = exitObject;
    if (o == help) {
        SDLGui_Open(DlgAlertOpen(helpText, ALERT_OK));
        return 0;
    }
    // Help, Apply and Cancel must be numbered in a row, as only the index of Help is passed in.
    if (o == help + 1) return apply();
    if (o == help + 2) return 1;
    pressed(o);
    return 0;
}

bool DlgImages::continueSteps() {
    switch (step) {
    case CREATE_QUERY:
        // Back to IDLE first, so that an answer is used once; only the overwrite question below
        // sets a new step.
        step = IDLE;
        if (!answer) return true;
        if (File_Exists(image)) {
            query = DlgAlertOpen("File Exists. Overwrite?", ALERT_OKCANCEL);
            SDLGui_Open(query);
            step = OVERWRITE_QUERY;
        } else {
            createImage(); // now: a GUI closed before the next event would lose the answer
        }
        return true;
    case OVERWRITE_QUERY:
        step = IDLE;
        if (answer) createImage();
        return true;
    case SELECTOR:
        return true;
    default:
        break;
    }
    if (refused) {
        refused = false;
        SDLGui_AlertUnstorable(path);
        return true;
    }
    return false;
}

void DlgImages::processResult() {
    switch (step) {
    case SELECTOR:
        // Only OK writes a result into path, so after Cancel nothing is taken over.
        if (selector && selector->pressedOk()) {
            // A result ending with "/" names a folder entered with no file chosen there.
            const bool folder = File_DoesFileNameEndWithSlash(path);
            if (!folder && !config_value_storable(path))
                refused = true;
            else
                chosen(folder);
        }
        step = IDLE;
        break;
    case CREATE_QUERY:
    case OVERWRITE_QUERY:
        // step stays as it is, since continueSteps needs it to know which question was answered.
        answer = query && query->pressedOk();
        break;
    default:
        break;
    }
    selector = nullptr;
    query = nullptr;
}

void DlgImages::openSelector(const char *setting, bool save) {
    // A setting longer than the selector's buffer is not offered cut, which would name another file: the
    // selector starts in the current folder, and the setting stays whole unless a file is chosen.
    if (strlen(setting) < sizeof(path)) {
        safe_strncpy(path, setting, sizeof(path));
    } else {
        path[0] = '\0';
        ndebug::pdbprintf("The path '%s' is too long for the file selector.", setting);
    }
    // path is also the buffer the selector writes its result to, so it has to stay in place until
    // the selector closes.
    selector = DlgFileSelectOpen(path, save);
    SDLGui_Open(selector);
    step = SELECTOR;
}

void DlgImages::askCreate(const char *kind, char *imagePath) {
    // image points into the private copy, not at a second string, so the path there must not
    // change until the answer is used. size must be set before the call, as the question shows it
    // and createImage uses it.
    image = imagePath;
    const std::string question =
        std::string("Create ") + kind + " image '" + image + "' with size " + std::to_string(size) + " MB?";
    query = DlgAlertOpen(question.c_str(), ALERT_OKCANCEL);
    SDLGui_Open(query);
    step = CREATE_QUERY;
}

DlgDisk::DlgDisk(SGOBJ *objects) : DlgImages(objects, HELP, HELP_TEXT) {
    showPath(FLOPPY_PATH, floppy_path, FLOPPY_SHOWN, gui_options.floppy.path);
    for (int n = 0; n < IDE_DEVICES; n++) {
        const bx_ide_options_t &ide = gui_options.ide[n];
        showPath(obj(n, PATH), texts[n].path, IDE_SHOWN, ide.path);
        safe_strncpy(texts[n].name, ide.model_name, sizeof(texts[n].name));
        // The configured geometry is shown as it is; only the size is read from the image.
        UpdateDiskParameters(n, false);
        setSelected(obj(n, PRESENT), ide.present);
        setSelected(obj(n, ISCDROM), ide.iscdrom);
        setSelected(obj(n, READONLY), ide.readonly);
        setSelected(obj(n, BYTESWAP), ide.byteswap);
        showDiskOnly(n, !ide.iscdrom);
        showCdButton(n);
    }
    showFloppyButton();
    placeCursor();
}

void DlgDisk::showPath(int o, char *text, int width, const char *setting) {
    File_ShrinkName(text, setting, width);
    // A path that cannot be opened for reading is shown disabled. text needs width + 1 bytes.
    setState(o, OS_DISABLED, !File_Exists(setting));
}

void DlgDisk::showFloppyButton() {
    const ACSIFDC *fdc = getFDC();
    objects[FLOPPY_INSERT].text = fdc && fdc->is_floppy_inserted() ? "Eject" : "Insert";
}

void DlgDisk::showCdButton(int n) {
    // This follows the setting the dialog opened with; a click on the checkbox changes only which
    // disk fields are shown.
    setState(obj(n, CD), OS_HIDDEN, !gui_options.ide[n].iscdrom);
    objects[obj(n, CD)].text = bx_hard_drive.get_cd_media_status(n) ? "Eject" : "Insert";
}

void DlgDisk::showDiskOnly(int n, bool show) {
    for (int i = obj(n, READONLY); i <= obj(n, GENERATE); i++)
        setState(i, OS_HIDDEN, !show);
    // Typing goes to no hidden field.
    if (cursor.object >= 0 && (objects[cursor.object].state & OS_HIDDEN)) placeCursor();
}

void DlgDisk::UpdateDiskParameters(int n, bool recompute) {
    bx_ide_options_t &ide = gui_options.ide[n];
    struct stat st;
    // Anything but a regular file, a missing one included, counts as empty, which gives size 0
    // and, with recompute, a geometry of 0.
    const int64_t bytes = stat(ide.path, &st) == 0 && S_ISREG(st.st_mode) ? (int64_t)st.st_size : 0;
    const int64_t mb = size_in_mb(bytes);
    if (recompute) {
        ide.cylinders = ide.heads = ide.sectors_per_track = 0;
        if (bytes > 0 && mb <= MAX_IDE_MB) {
            // 32256 MB are exactly 65536 cylinders of 16 heads and 63 sectors, one more than the
            // 65535 apply accepts, so from there on 255 sectors are used.
            const int64_t spt = mb < 32256 ? 63 : 255, cylinder = spt * 16 * 512;
            ide.sectors_per_track = (int32_t)spt;
            ide.heads = 16;
            // Rounded up, so that a part of a cylinder at the end counts as one. 104767488 bytes
            // divided by 516096 give 203 cylinders with nothing over; one byte more gives 204.
            ide.cylinders = (int32_t)((bytes + cylinder - 1) / cylinder);
        }
    }
    IdeTexts &t = texts[n];
    snprintf(t.size, sizeof(t.size), "%6lld", (long long)mb);
    snprintf(t.cyl, sizeof(t.cyl), "%5d", (int)ide.cylinders);
    snprintf(t.head, sizeof(t.head), "%2d", (int)ide.heads);
    snprintf(t.spt, sizeof(t.spt), "%3d", (int)ide.sectors_per_track);
}

void DlgDisk::pressed(int o) {
    if (o == FLOPPY_INSERT) {
        ACSIFDC *fdc = getFDC();
        if (fdc && fdc->is_floppy_inserted())
            fdc->remove_floppy();
        else if (!fdc || !fdc->insert_floppy())
            SDLGui_Open(DlgAlertOpen("Error: Inserting floppy failed", ALERT_OK));
        showFloppyButton();
        exitObject = -1; // once per click
        return;
    }
    if (o == FLOPPY_CHOOSE) {
        choosing = -1;
        openSelector(gui_options.floppy.path, false);
        return;
    }
    // obj(IDE_DEVICES, 0) is the first index after the last drive. Index 34 is 27 past IDE_FIRST,
    // so drive 1 and offset 5, its CHOOSE.
    if (o < IDE_FIRST || o >= obj(IDE_DEVICES, 0)) return;
    const int n = (o - IDE_FIRST) / IDE_OBJECTS;
    switch ((o - IDE_FIRST) % IDE_OBJECTS) {
    case CD:
        if (gui_options.ide[n].iscdrom) {
            // The status is read from the running drive at each click, so the toggle starts from
            // its present state even if the guest has changed it meanwhile.
            const uint32_t status = bx_hard_drive.get_cd_media_status(n);
            bx_hard_drive.set_cd_media_status(n, status == 0);
            showCdButton(n);
        }
        exitObject = -1;
        break;
    case ISCDROM:
        showDiskOnly(n, !selected(o));
        exitObject = -1;
        break;
    case CHOOSE:
        choosing = n;
        openSelector(gui_options.ide[n].path, true); // a new name may be typed
        break;
    case GENERATE:
        // drive and size are set before the question, because createImage runs later and takes
        // them from here. The size is the typed text, not the size of the existing image.
        drive = n;
        size = strtoll(texts[n].size, nullptr, 10);
        if (size > MAX_IDE_MB) {
            ndebug::pdbprintf("Warning: max IDE disk size is 130 GB");
            size = MAX_IDE_MB;
        }
        askCreate("disk", gui_options.ide[n].path);
        break;
    default:
        break;
    }
}

void DlgDisk::chosen(bool folder) {
    const int n = choosing;
    char *shown = n < 0 ? floppy_path : texts[n].path;
    if (folder) {
        shown[0] = '\0';
        return;
    }
    if (n < 0) {
        safe_strncpy(gui_options.floppy.path, path, BX_PATH);
        showPath(FLOPPY_PATH, shown, FLOPPY_SHOWN, gui_options.floppy.path);
        return;
    }
    safe_strncpy(gui_options.ide[n].path, path, BX_PATH);
    showPath(obj(n, PATH), shown, IDE_SHOWN, gui_options.ide[n].path);
    // Needs the new path in the copy. A name typed for a file yet to be made gives size and
    // geometry 0 until the image is generated.
    UpdateDiskParameters(n, true);
    setSelected(obj(n, PRESENT), true);
}

void DlgDisk::createImage() {
    const int n = drive;
    // Whole cylinders of 16 heads, at most 65535 of them.
    const int64_t spt = size < 32256 ? 63 : 255;
    // size * 2048 is the size in sectors, rounded down to whole cylinders: 100 MB are 204800
    // sectors, 204800 / 16 / 63 gives 203 cylinders, and the file gets 204624 sectors.
    int64_t cylinders = size > 0 ? size * 2048 / 16 / spt : 0;
    if (cylinders >= 65536) cylinders = 65535;
    const bool made = make_image(spt * 16 * cylinders, image);
    // Also done after a failure, because the open may already have emptied an existing file.
    UpdateDiskParameters(n, true);
    if (!made) {
        texts[n].path[0] = '\0';
        return;
    }
    showPath(obj(n, PATH), texts[n].path, IDE_SHOWN, image);
    setSelected(obj(n, PRESENT), true);
}

// Writes back what the dialog edits, and nothing else: the guest and the input pump change other
// settings while the dialog is open (the CD medium flag, the window size).
int DlgDisk::apply() {
    // Cleared before the checks, so a refused name leaves no Apply pending.
    exitObject = -1;
    // All names are checked before the first write, so a refused one leaves bx_options as it was.
    for (const IdeTexts &t : texts)
        if (SDLGui_AlertUnstorable(t.name)) return 0;
    safe_strncpy(bx_options.floppy.path, gui_options.floppy.path, BX_PATH);
    for (int n = 0; n < IDE_DEVICES; n++) {
        const IdeTexts &t = texts[n];
        const bx_ide_options_t &from = gui_options.ide[n];
        bx_ide_options_t &to = bx_options.ide[n];
        safe_strncpy(to.path, from.path, BX_PATH);
        safe_strncpy(to.model_name, t.name, sizeof(to.model_name));
        to.present = selected(obj(n, PRESENT));
        to.iscdrom = selected(obj(n, ISCDROM));
        to.readonly = selected(obj(n, READONLY));
        to.byteswap = selected(obj(n, BYTESWAP));
        // Taken from the texts, not from the copy, as the user may have typed over the computed
        // geometry; larger numbers are lowered to the limit.
        to.cylinders = field_value(t.cyl, 65535);
        to.heads = field_value(t.head, 16);
        to.sectors_per_track = field_value(t.spt, 255);
    }
    return 1;
}

DlgDisk *DlgDiskOpen() {
    return new DlgDisk(discdlg);
}

bool make_image(int64_t sectors, const char *path) {
    // O_TRUNC drops the old content at once, even if a later step fails.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        ndebug::pdbprintf("make_image: error while opening '%s' for writing", path);
        return false;
    }
    // One byte at the end gives the file its length and leaves the rest a hole.
    bool ok = sectors <= INT64_MAX / 512;
    // The count is checked first, as sectors * 512 could overflow otherwise. 2 sectors put the
    // byte at offset 1023, making 1024 bytes.
    const off_t last = ok && sectors > 0 ? (off_t)(sectors * 512 - 1) : 0;
    // The string's terminating NUL is the byte written. The close below stands first in its
    // condition, so the descriptor is closed even when the write failed.
    ok = ok && pwrite(fd, "", 1, last) == 1;
    // A file system may report a failed write only at the close.
    ok = close(fd) == 0 && ok;
    if (!ok) ndebug::pdbprintf("ERROR: The just created disk image is not complete!");
    return ok;
}
