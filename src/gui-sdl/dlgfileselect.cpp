/*
 * Lets the user walk folders and pick a file, writing the joined path to the caller's buffer only
 * on OK. Clicks move first, change the folder or note a name, and set the reload or refresh flag
 * where the list must change; refreshEntries then reads the folder into gui_file_list, when reload
 * is set, and fills the 15 visible lines from it. It also sets reinit, which idle answers with
 * init. folder is kept with its final slash, so an entry's path is folder plus name. The list, the
 * objects and their texts are shared by all selectors, so only one can be open at a time.
 */
#include "gui-sdl/dlgfileselect.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

listentry *gui_file_list = nullptr;

namespace {

constexpr int LINES = 15;
constexpr int PATH_SHOWN = 74, NAME_SHOWN = 68, LINE_SHOWN = 71;

char dlgpath[80];
char dlgfname[80];
char dlgfilenames[LINES][72];

// The order is that of fsdlg: the lines are objects 10 to 24, so FS_UP is 25.
enum {
    FS_BOX,
    FS_TITLE,
    FS_FOLDER_LABEL,
    FS_FOLDER,
    FS_FILE_LABEL,
    FS_FILE,
    FS_PARENT,
    FS_ROOT,
    FS_LIST,
    FS_SCROLL_FRAME,
    FS_LINE0,
    FS_UP = FS_LINE0 + LINES,
    FS_DOWN,
    FS_OK,
    FS_CANCEL,
};

constexpr unsigned BUTTON = OF_SELECTABLE | OF_EXIT;

// clang-format off
SGOBJ fsdlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 76, 25, nullptr},
    {OBJ_TEXT, 0, 0, 31, 1, 13, 1, "Choose a file"},
    {OBJ_TEXT, 0, 0, 1, 2, 7, 1, "Folder:"},
    {OBJ_TEXT, 0, 0, 1, 3, 74, 1, dlgpath},
    {OBJ_TEXT, 0, 0, 1, 4, 6, 1, "File:"},
    {OBJ_TEXT, 0, 0, 7, 4, 68, 1, dlgfname},
    {OBJ_BUTTON, BUTTON, 0, 67, 1, 4, 1, ".."},
    {OBJ_BUTTON, BUTTON, 0, 72, 1, 3, 1, "/"},
    {OBJ_BOX, 0, 0, 1, 6, 74, 15, nullptr},
    {OBJ_BOX, 0, 0, 74, 6, 1, 15, nullptr},
    {OBJ_TEXT, 0, 0, 2, 6, 71, 1, dlgfilenames[0]},
    {OBJ_TEXT, 0, 0, 2, 7, 71, 1, dlgfilenames[1]},
    {OBJ_TEXT, 0, 0, 2, 8, 71, 1, dlgfilenames[2]},
    {OBJ_TEXT, 0, 0, 2, 9, 71, 1, dlgfilenames[3]},
    {OBJ_TEXT, 0, 0, 2, 10, 71, 1, dlgfilenames[4]},
    {OBJ_TEXT, 0, 0, 2, 11, 71, 1, dlgfilenames[5]},
    {OBJ_TEXT, 0, 0, 2, 12, 71, 1, dlgfilenames[6]},
    {OBJ_TEXT, 0, 0, 2, 13, 71, 1, dlgfilenames[7]},
    {OBJ_TEXT, 0, 0, 2, 14, 71, 1, dlgfilenames[8]},
    {OBJ_TEXT, 0, 0, 2, 15, 71, 1, dlgfilenames[9]},
    {OBJ_TEXT, 0, 0, 2, 16, 71, 1, dlgfilenames[10]},
    {OBJ_TEXT, 0, 0, 2, 17, 71, 1, dlgfilenames[11]},
    {OBJ_TEXT, 0, 0, 2, 18, 71, 1, dlgfilenames[12]},
    {OBJ_TEXT, 0, 0, 2, 19, 71, 1, dlgfilenames[13]},
    {OBJ_TEXT, 0, 0, 2, 20, 71, 1, dlgfilenames[14]},
    {OBJ_BUTTON, OF_TOUCHEXIT | OF_SELECTABLE, 0, 74, 6, 1, 1, "\x01"},
    {OBJ_BUTTON, OF_TOUCHEXIT | OF_SELECTABLE, 0, 74, 20, 1, 1, "\x02"},
    {OBJ_BUTTON, BUTTON | OF_DEFAULT, 0, 20, 23, 8, 1, "OK"},
    {OBJ_BUTTON, BUTTON, 0, 48, 23, 8, 1, "Cancel"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};
// clang-format on

void too_long() {
    fprintf(stderr, "SDLGui_FileSelect: Path name too long!\n");
}

bool ends_with(const std::string &s, const char *tail) {
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void free_list() {
    while (gui_file_list) {
        listentry *next = gui_file_list->next;
        free(gui_file_list);
        gui_file_list = next;
    }
}

// Reads a folder into a list, folders first, each group in byte order and equal names in reading order;
// false when the folder cannot be opened. An entry is a folder when its status (through a link) says so.
bool create_list(const char *folder, listentry **list) {
    *list = nullptr;
    DIR *dir = opendir(folder);
    if (!dir) return false;
    std::vector<listentry *> entries;
    while (const dirent *d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0) continue;
        const size_t n = strlen(d->d_name);
        // The name lies in the same block behind the entry, so free_list releases both with one
        // free.
        listentry *e = (listentry *)malloc(sizeof(listentry) + n + 1);
        if (!e) break;
        e->name = (char *)(e + 1);
        memcpy(e->name, d->d_name, n + 1);
        e->next = nullptr;
        if (d->d_type == DT_DIR) {
            e->isFolder = true;
        } else if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
            struct stat st;
            // A link or an unknown type needs its status; a link leading nowhere is then no
            // folder.
            e->isFolder = fstatat(dirfd(dir), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        } else {
            e->isFolder = false;
        }
        entries.push_back(e);
    }
    closedir(dir);
    std::stable_sort(entries.begin(), entries.end(), [](const listentry *a, const listentry *b) {
        if (a->isFolder != b->isFolder) return a->isFolder;
        return strcmp(a->name, b->name) < 0;
    });
    // Linked from the last entry to the first, each put in front, so the list ends up in sorted
    // order.
    for (size_t i = entries.size(); i-- > 0;) {
        entries[i]->next = *list;
        *list = entries[i];
    }
    return true;
}

} // namespace

DlgFileSelect::DlgFileSelect(SGOBJ *objects, char *path, bool save) : Dialog(objects), result(path) {
    gui_file_list = nullptr;
    objects[FS_FILE].type = save ? OBJ_EDITFIELD : OBJ_TEXT;
    char source[FILESEL_PATH_SIZE];
    snprintf(source, sizeof(source), "%s", path);
    File_splitpath(source, folder, name);
    if (!folder[0]) {
        // Room for the "/" to come; a folder that cannot be had or does not fit opens "/".
        if (getcwd(folder, sizeof(folder) - 1))
            File_AddSlashToEndFileName(folder);
        else
            strcpy(folder, "/");
    }
    File_ShrinkName(dlgpath, folder, PATH_SHOWN);
    File_ShrinkName(dlgfname, name, NAME_SHOWN);
    placeCursor();
}

DlgFileSelect::~DlgFileSelect() {
    free_list();
}

listentry *DlgFileSelect::entry(int index) const {
    listentry *e = gui_file_list;
    for (int i = 0; e && i < index; i++)
        e = e->next;
    return e;
}

void DlgFileSelect::refreshEntries() {
    if (reload) {
        if (strlen(folder) >= FILESEL_PATH_SIZE) {
            too_long();
            return;
        }
        free_list();
        if (!create_list(folder, &gui_file_list)) {
            fprintf(stderr, "SDLGui_FileSelect: Path not found.\n");
            // The failed read left the list empty, so the root folder is read in its place, and
            // the shown path is changed with it.
            strcpy(folder, "/");
            strcpy(dlgpath, "/");
            create_list(folder, &gui_file_list);
        }
        reload = false;
        refresh = true;
        reinit = true;
    }
    if (refresh) {
        const listentry *e = entry(first);
        for (int i = 0; i < LINES; i++) {
            SGOBJ &line = objects[FS_LINE0 + i];
            if (e) {
                const std::string text = std::string("  ") + e->name;
                // The two blanks in front keep a place for the folder mark, and 71 characters with
                // the NUL fill the 72 bytes of a line.
                File_ShrinkName(dlgfilenames[i], text.c_str(), LINE_SHOWN);
                if (e->isFolder) dlgfilenames[i][0] = 0x05;
                line.flags = OF_RADIO | OF_SELECTABLE | OF_EXIT;
                e = e->next;
            } else {
                dlgfilenames[i][0] = '\0';
                line.flags = 0;
            }
            // Lines are fixed on screen while entries move through them, so a mark left by a click
            // would sit on another name after scrolling.
            line.state = 0;
        }
        // e is now the entry below the last line. With 20 entries and first = 5 the lines show 5
        // to 19, e is null, and FS_DOWN stops.
        atEnd = e == nullptr;
        refresh = false;
        reinit = true;
    }
}

void DlgFileSelect::idle() {
    if (reload || refresh) refreshEntries();
    if (reinit) {
        init();
        reinit = false;
    }
}

void DlgFileSelect::enter(const char *newFolder) {
    // FS_PARENT passes folder itself, and snprintf must not read and write the same buffer.
    if (newFolder != folder) snprintf(folder, sizeof(folder), "%s", newFolder);
    reload = true;
    File_ShrinkName(dlgpath, folder, PATH_SHOWN);
    selection = -1;
    dlgfname[0] = '\0';
    first = 0;
}

int DlgFileSelect::processDialog() {
    const int obj = exitObject;
    switch (obj) {
    case FS_PARENT:
        // The root has no parent. /home/user/ loses its slash, is cut after the last one left and
        // becomes /home/.
        if (strlen(folder) > 2) {
            File_CleanFileName(folder);
            if (char *slash = strrchr(folder, '/')) slash[1] = '\0';
            File_AddSlashToEndFileName(folder);
            enter(folder);
            name[0] = '\0';
        }
        break;
    case FS_ROOT:
        enter("/");
        name[0] = '\0';
        break;
    case FS_UP:
        if (first > 0) {
            first--;
            refresh = true;
        }
        break;
    case FS_DOWN:
        if (!atEnd) {
            first++;
            refresh = true;
        }
        break;
    case FS_OK: {
        // A name typed in save mode differs from the chosen name as it was shown.
        char shown[sizeof(dlgfname)];
        File_ShrinkName(shown, name, NAME_SHOWN);
        // An unchanged text means the full name, not its shortened form, is used. After a folder
        // was entered dlgfname is empty, so OK without a choice returns the folder with its slash.
        const bool typed = strcmp(dlgfname, shown) != 0;
        char path[FILESEL_PATH_SIZE];
        if (!File_makepath(path, folder, typed ? dlgfname : name, sizeof(path))) {
            too_long();
            break;
        }
        if (typed) snprintf(name, sizeof(name), "%s", dlgfname);
        // The caller's buffer needs FILESEL_PATH_SIZE bytes, the limit File_makepath kept to.
        memcpy(result, path, strlen(path) + 1);
        ok = true;
        return 1;
    }
    case FS_CANCEL:
        return 1;
    default:
        if (obj < FS_LINE0 || obj >= FS_LINE0 + LINES) break;
        if (const listentry *e = entry(first + obj - FS_LINE0)) {
            std::string joined = std::string(folder) + e->name;
            struct stat st;
            if (stat(joined.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(joined.c_str(), R_OK) == 0) {
                // The list holds no "." entry.
                if (ends_with(joined, "/..")) {
                    // /home/user/.. loses its last 3 characters and is cut after the slash before
                    // user, giving /home/; /.. becomes empty and gives the root.
                    joined.resize(joined.size() - 3);
                    const size_t slash = joined.rfind('/');
                    joined = slash == std::string::npos ? "/" : joined.substr(0, slash + 1); // the parent
                }
                if (!ends_with(joined, "/")) joined += '/';
                // Checked before enter, which would cut the path and so name another folder.
                if (joined.size() >= FILESEL_PATH_SIZE)
                    too_long();
                else
                    enter(joined.c_str());
            } else if (joined.size() >= FILESEL_PATH_SIZE) {
                too_long();
            } else {
                selection = first + obj - FS_LINE0;
                snprintf(name, sizeof(name), "%s", e->name);
                File_ShrinkName(dlgfname, name, NAME_SHOWN);
            }
        }
        break;
    }
    if (reload || refresh)
        refreshEntries();
    else if (obj != FS_UP && obj != FS_DOWN)
        exitObject = -1; // acted once; a name typed afterwards stays
    return 0;
}

DlgFileSelect *DlgFileSelectOpen(char *path, bool save) {
    return new DlgFileSelect(fsdlg, path, save);
}

void File_splitpath(const char *source, char *folder, char *name) {
    const char *slash = strrchr(source, '/');
    if (!slash) {
        folder[0] = '\0';
        strcpy(name, source);
        return;
    }
    // The slash stays with the folder: /a/b.img gives /a/ and b.img, and a path ending in a slash
    // gives an empty name. The buffers must have room for the longest part of source.
    const size_t n = (size_t)(slash - source) + 1;
    memcpy(folder, source, n);
    folder[n] = '\0';
    strcpy(name, slash + 1);
}

bool File_makepath(char *destination, const char *folder, const char *name, size_t size) {
    const size_t f = strlen(folder), n = strlen(name);
    const bool slash = !File_DoesFileNameEndWithSlash(folder);
    // The 1 is for the NUL: /a and b need 2 + 1 + 1 + 1 = 5 bytes. On false destination is
    // untouched.
    if (f + slash + n + 1 > size) return false;
    memcpy(destination, folder, f);
    if (slash) destination[f] = '/';
    memcpy(destination + f + slash, name, n + 1);
    return true;
}

void File_ShrinkName(char *destination, const char *source, int max) {
    const int len = (int)strlen(source);
    if (len < max) {
        memcpy(destination, source, (size_t)len + 1);
        return;
    }
    // No room for the dots: only the start is kept, and a negative max gives an empty text.
    if (max < 3) {
        const int n = std::max(max, 0);
        memcpy(destination, source, (size_t)n);
        destination[n] = '\0';
        return;
    }
    // Together with the dots the result is exactly max characters: for 8, head is 2 and tail 3,
    // and abcdefghij becomes ab...hij. destination needs max + 1 bytes.
    const int head = max / 2 - (max % 2 ? 1 : 2), tail = max / 2 - 1;
    memcpy(destination, source, (size_t)head);
    memcpy(destination + head, "...", 3);
    memcpy(destination + head + 3, source + len - tail, (size_t)tail);
    destination[head + 3 + tail] = '\0';
}

void File_CleanFileName(char *path) {
    // Paths shorter than 3 characters keep their slash, so the root stays the root.
    const size_t len = strlen(path);
    if (len > FILESEL_PATH_SIZE)
        path[FILESEL_PATH_SIZE - 1] = '\0';
    else if (len >= 3 && path[len - 1] == '/')
        path[len - 1] = '\0';
}

void File_AddSlashToEndFileName(char *path) {
    // The buffer needs room for one more character. An empty path stays empty and does not become
    // the root.
    if (path[0] && !File_DoesFileNameEndWithSlash(path)) strcat(path, "/");
}

bool File_DoesFileNameEndWithSlash(const char *path) {
    const size_t len = strlen(path);
    return len > 0 && path[len - 1] == '/';
}

bool File_Exists(const char *path) {
    // A file that exists but cannot be read counts as missing, and a readable folder as existing.
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO.
    const int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    close(fd);
    return true;
}
