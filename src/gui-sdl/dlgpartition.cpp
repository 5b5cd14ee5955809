/*
 * Edits the first SHOWN disk partitions of the configuration and can create image files for them.
 * Paths are collected in gui_options, while IDs, sizes and flags live in the dialog's own buffers
 * and objects until apply() writes them to bx_options. Choosing a file and creating an image take
 * several dialogs: a click stores the partition in index and starts the steps, continueSteps()
 * carries them on, and chosen() and createImage() do this dialog's part. UpdateDiskParameters()
 * brings a partition's texts in line with its file after each such change.
 */
#include "gui-sdl/dlgpartition.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "core/cmdline.h"
#include "gui-sdl/dlgalert.h"

namespace {

// Partition i's objects at FIRST + OBJECTS * i + the offsets below.
enum {
    // The order of the objects within one group of partitiondlg; OBJECTS comes last and so equals
    // their number, 12. All groups must keep this same layout.
    GROUP,
    CHOOSE,
    PATH,
    ID_LABEL,
    ID,
    PRESENT,
    READONLY,
    BYTESWAP,
    SIZE_LABEL,
    SIZE,
    MB_LABEL,
    CREATE,
    OBJECTS
};
// IDE_NOTICE is the first object after the groups: 2 + 4 * 12 = 50. Another group in the table
// would move all of these.
enum { FIRST = 2, IDE_NOTICE = 50, IDE0_CHECK, IDE1_CHECK, HELP, APPLY, CANCEL };

// The Create button of SCSI2, for example, is 2 + 12 * 2 + 11 = 37; processDialog() does the
// reverse with a division and a remainder.
int obj(int i, int which) {
    return FIRST + OBJECTS * i + which;
}

// The width of the path objects in the table. File_ShrinkName() needs one byte more, 66, which the
// 80-byte buffers hold.
constexpr int PATH_SHOWN = 65;

char part_path[DlgPartition::SHOWN][80];
// Three characters and the terminator, enough for "GEM" or "$83".
char part_id[DlgPartition::SHOWN][4];
char part_size[DlgPartition::SHOWN][24]; // any size, shown past the field when it does not fit

constexpr unsigned BUTTON = OF_SELECTABLE | OF_EXIT;

// clang-format off
SGOBJ partitiondlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 76, 25, nullptr},
    {OBJ_TEXT, 0, 0, 16, 1, 42, 1, "XHDI Direct Access to Host Disk Partitions"},

    {OBJ_BOX, 0, 0, 1, 3, 74, 3, nullptr},
    {OBJ_BUTTON, BUTTON, 0, 2, 3, 6, 1, "SCSI0:"},
    {OBJ_TEXT, 0, 0, 9, 3, 65, 1, part_path[0]},
    {OBJ_TEXT, 0, 0, 2, 5, 7, 1, "PartID:"},
    {OBJ_EDITFIELD, 0, 0, 9, 5, 3, 1, part_id[0]},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 14, 5, 8, 1, "Present"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 26, 5, 8, 1, "ReadOnly"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 39, 5, 8, 1, "ByteSwap"},
    {OBJ_TEXT, 0, 0, 52, 5, 5, 1, "Size:"},
    {OBJ_EDITFIELD, 0, 0, 57, 5, 6, 1, part_size[0]},
    {OBJ_TEXT, 0, 0, 64, 5, 2, 1, "MB"},
    {OBJ_BUTTON, BUTTON, 0, 67, 5, 7, 1, "Create"},

    {OBJ_BOX, 0, 0, 1, 7, 74, 3, nullptr},
    {OBJ_BUTTON, BUTTON, 0, 2, 7, 6, 1, "SCSI1:"},
    {OBJ_TEXT, 0, 0, 9, 7, 65, 1, part_path[1]},
    {OBJ_TEXT, 0, 0, 2, 9, 7, 1, "PartID:"},
    {OBJ_EDITFIELD, 0, 0, 9, 9, 3, 1, part_id[1]},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 14, 9, 8, 1, "Present"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 26, 9, 8, 1, "ReadOnly"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 39, 9, 8, 1, "ByteSwap"},
    {OBJ_TEXT, 0, 0, 52, 9, 5, 1, "Size:"},
    {OBJ_EDITFIELD, 0, 0, 57, 9, 6, 1, part_size[1]},
    {OBJ_TEXT, 0, 0, 64, 9, 2, 1, "MB"},
    {OBJ_BUTTON, BUTTON, 0, 67, 9, 7, 1, "Create"},

    {OBJ_BOX, 0, 0, 1, 11, 74, 3, nullptr},
    {OBJ_BUTTON, BUTTON, 0, 2, 11, 6, 1, "SCSI2:"},
    {OBJ_TEXT, 0, 0, 9, 11, 65, 1, part_path[2]},
    {OBJ_TEXT, 0, 0, 2, 13, 7, 1, "PartID:"},
    {OBJ_EDITFIELD, 0, 0, 9, 13, 3, 1, part_id[2]},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 14, 13, 8, 1, "Present"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 26, 13, 8, 1, "ReadOnly"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 39, 13, 8, 1, "ByteSwap"},
    {OBJ_TEXT, 0, 0, 52, 13, 5, 1, "Size:"},
    {OBJ_EDITFIELD, 0, 0, 57, 13, 6, 1, part_size[2]},
    {OBJ_TEXT, 0, 0, 64, 13, 2, 1, "MB"},
    {OBJ_BUTTON, BUTTON, 0, 67, 13, 7, 1, "Create"},

    {OBJ_BOX, 0, 0, 1, 15, 74, 3, nullptr},
    {OBJ_BUTTON, BUTTON, 0, 2, 15, 6, 1, "SCSI3:"},
    {OBJ_TEXT, 0, 0, 9, 15, 65, 1, part_path[3]},
    {OBJ_TEXT, 0, 0, 2, 17, 7, 1, "PartID:"},
    {OBJ_EDITFIELD, 0, 0, 9, 17, 3, 1, part_id[3]},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 14, 17, 8, 1, "Present"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 26, 17, 8, 1, "ReadOnly"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 39, 17, 8, 1, "ByteSwap"},
    {OBJ_TEXT, 0, 0, 52, 17, 5, 1, "Size:"},
    {OBJ_EDITFIELD, 0, 0, 57, 17, 6, 1, part_size[3]},
    {OBJ_TEXT, 0, 0, 64, 17, 2, 1, "MB"},
    {OBJ_BUTTON, BUTTON, 0, 67, 17, 7, 1, "Create"},

    {OBJ_TEXT, 0, OS_DISABLED, 2, 20, 32, 1, "Map IDE disk drives as XHDI IDE:"},
    {OBJ_CHECKBOX, OF_SELECTABLE, OS_SELECTED | OS_DISABLED, 36, 20, 16, 1, "IDE0 (Master)"},
    {OBJ_CHECKBOX, OF_SELECTABLE, OS_SELECTED | OS_DISABLED, 54, 20, 15, 1, "IDE1 (Slave)"},
    {OBJ_BUTTON, BUTTON, 0, 2, 23, 6, 1, "Help"},
    {OBJ_BUTTON, BUTTON | OF_DEFAULT, 0, 54, 23, 8, 1, "Apply"},
    {OBJ_BUTTON, BUTTON, 0, 66, 23, 8, 1, "Cancel"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};
// clang-format on

const char HELP_TEXT[] =
    "For creating new partition image click on the [SCSIx] and select a file (or type in a new "
    "filename).\nThen set the desired partition size in MegaBytes.\nAt last click on [Create] and the "
    "partition image will be created.\n\nPartID can be one of GEM, BGM, RAW, F32, LNX, SWP or $XX where XX "
    "is the HEX code of partition type (example: $83 for Linux Ext2)";

} // namespace

DlgPartition::DlgPartition(SGOBJ *objects) : DlgImages(objects) {
    for (int i = 0; i < SHOWN; i++) {
        const bx_partition_options_t &d = gui_options.disks[i];
        // Texts come from the shared routine, but the three flags are set here alone, so
        // refreshing a partition later does not undo boxes the user has changed.
        UpdateDiskParameters(i);
        setSelected(obj(i, PRESENT), d.present);
        setSelected(obj(i, READONLY), d.readonly);
        setSelected(obj(i, BYTESWAP), d.byteswap);
    }
    placeCursor();
}

// Refreshes the path, ID and size texts of partition i from gui_options and from the file itself.
// The size is emptied first, so it stays blank for an empty path or a file that stat() cannot
// find.
void DlgPartition::UpdateDiskParameters(int i) {
    const bx_partition_options_t &d = gui_options.disks[i];
    SGOBJ &shown = objects[obj(i, PATH)];
    File_ShrinkName(part_path[i], d.path, PATH_SHOWN);
    safe_strncpy(part_id[i], d.part_id, sizeof(part_id[i]));
    part_size[i][0] = '\0';
    if (!d.path[0]) return;
    struct stat st;
    if (stat(d.path, &st) != 0) {
        // A path with no file behind it yet is shown disabled; it is still kept, as Create may be
        // about to make that file.
        shown.state |= OS_DISABLED;
        return;
    }
    shown.state &= ~OS_DISABLED;
    // Right-aligned in the six-cell field, so 512 becomes three spaces and "512". Anything but a
    // regular file, such as a device, shows 0, because st_size is used for regular files only.
    snprintf(part_size[i], sizeof(part_size[i]), "%6lld",
             S_ISREG(st.st_mode) ? (long long)size_in_mb(st.st_size) : 0LL);
}

int DlgPartition::processDialog() {
    // Steps already under way come first: while they go on, exitObject is not looked at as a new
    // click.
    if (continueSteps()) return 0;
    const int o = exitObject;
    switch (o) {
    case HELP:
        SDLGui_Open(DlgAlertOpen(HELP_TEXT, ALERT_OK));
        return 0;
    case APPLY:
        return apply();
    case CANCEL:
        return 1;
    default:
        break;
    }
    // Lets through only objects within the groups, 2 to 49, so that the division below yields a
    // valid partition.
    if (o < FIRST || o >= obj(SHOWN, 0)) return 0;
    // Object 37 gives 35 / 12 = 2 with remainder 11, which is CREATE of SCSI2.
    const int i = (o - FIRST) / OBJECTS;
    switch ((o - FIRST) % OBJECTS) {
    case CHOOSE:
        // Set before the selector opens, because chosen() runs later and learns from index which
        // partition the file is for.
        index = i;
        openSelector(gui_options.disks[i].path, true);
        break;
    case CREATE:
        index = i;
        // strtoll() skips the padding spaces, gives 0 for an empty field and stops at INT64_MAX
        // for a number too large, which createImage() allows for.
        size = strtoll(part_size[i], nullptr, 10);
        askCreate("partition", gui_options.disks[i].path);
        break;
    default:
        break;
    }
    return 0;
}

void DlgPartition::chosen(bool folder) {
    if (folder) {
        part_path[index][0] = '\0';
        return;
    }
    // The path must be in gui_options first, since UpdateDiskParameters() reads it there. Choosing
    // a file also marks the partition as present.
    safe_strncpy(gui_options.disks[index].path, path, BX_PATH);
    UpdateDiskParameters(index);
    setSelected(obj(index, PRESENT), true);
}

void DlgPartition::createImage() {
    // Past this size the sector count would not fit; make_image refuses it.
    const int64_t sectors = size > INT64_MAX / 2048 ? INT64_MAX : size * 2048;
    const bool made = make_image(sectors, image);
    // Done after make_image(), so that stat() sees the file as it now is and the size shown is the
    // real one.
    UpdateDiskParameters(index);
    if (made)
        setSelected(obj(index, PRESENT), true);
    else
        part_path[index][0] = '\0';
}

// Writes back what the dialog edits and nothing else.
int DlgPartition::apply() {
    // A refused ID returns 0 and leaves the dialog open; without the reset the Apply click would
    // still be pending.
    exitObject = -1;
    // All IDs are checked before the first write, so a refusal leaves bx_options entirely
    // unchanged.
    for (const char *id : part_id)
        if (SDLGui_AlertUnstorable(id)) return 0;
    for (int i = 0; i < SHOWN; i++) {
        const bx_partition_options_t &from = gui_options.disks[i];
        bx_partition_options_t &to = bx_options.disks[i];
        // Taken from gui_options and not from part_path, which may hold a path shortened for
        // display. The size is not written, as it only serves Create.
        safe_strncpy(to.path, from.path, BX_PATH);
        safe_strncpy(to.part_id, part_id[i], sizeof(to.part_id));
        to.present = selected(obj(i, PRESENT));
        to.readonly = selected(obj(i, READONLY));
        to.byteswap = selected(obj(i, BYTESWAP));
    }
    return 1;
}

DlgPartition *DlgPartitionOpen() {
    return new DlgPartition(partitiondlg);
}
