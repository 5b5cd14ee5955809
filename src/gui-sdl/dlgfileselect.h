// The file selector: one host folder at a time, folders first, navigated by clicking folders, ".." and
// "/", a 15-line list that scrolls; OK writes folder plus file name back into the caller's buffer. Also the
// small path functions that the disk dialogs use too.
#pragma once

#include <cstddef>

#include "gui-sdl/dialog.h"

// The size of the caller's path buffer, and of every path the selector forms: paths must stay below it.
constexpr size_t FILESEL_PATH_SIZE = 260;

// One entry of the folder shown, allocated as one block with its name.
struct listentry {
    char *name;
    bool isFolder;
    listentry *next;
};
// The entries of the folder shown: folders first, each group in byte order of the names.
extern listentry *gui_file_list;

class DlgFileSelect : public Dialog {
  public:
    // On the caller's buffer path (FILESEL_PATH_SIZE bytes); save makes the file name editable.
    DlgFileSelect(SGOBJ *objects, char *path, bool save);
    ~DlgFileSelect() override;
    void idle() override;
    int processDialog() override;
    // True after OK.
    bool pressedOk() const { return ok; }

  private:
    void refreshEntries();
    // The folder and its text shown changed: read it again from its first entry.
    void enter(const char *newFolder);
    listentry *entry(int index) const;

    char *result;
    char folder[FILESEL_PATH_SIZE]; // always ends with "/"
    char name[FILESEL_PATH_SIZE];   // the chosen file name, no folder part
    bool reload = true, refresh = true, reinit = true;
    int selection = -1;
    int first = 0;
    bool atEnd = true;
    bool ok = false;
};

DlgFileSelect *DlgFileSelectOpen(char *path, bool save);

// source's folder part up to and including its last "/", and the rest; without a "/" the folder is empty
// and name the whole source. folder and name must each hold strlen(source) + 1 bytes.
void File_splitpath(const char *source, char *folder, char *name);
// destination := folder, a "/" unless it ends with one, then name; false, with destination untouched,
// when that needs more than size bytes.
bool File_makepath(char *destination, const char *folder, const char *name, size_t size);
// source whole when shorter than max characters, else its start, "..." and its end in exactly max
// characters; destination must hold max + 1 bytes.
void File_ShrinkName(char *destination, const char *source, int max);
// Longer than 260 characters: cut to 259; shorter than 3: unchanged; otherwise one trailing "/" removed.
void File_CleanFileName(char *path);
// Appends "/" unless path is empty or ends with one; path must have room for it.
void File_AddSlashToEndFileName(char *path);
bool File_DoesFileNameEndWithSlash(const char *path);
// True when the file opens for reading. The open does not wait: a FIFO without a writer answers at once.
bool File_Exists(const char *path);
