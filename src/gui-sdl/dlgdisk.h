// The disk dialog: the floppy image and the two IDE drives (model name, image, flags, geometry) edited on a
// private copy of the settings and written back by Apply; the floppy's and the CD-ROM drives' Insert/Eject
// act at once on the running machine. Also the creation of empty, sparse disk images, and what the disk
// and partition dialogs share.
#pragma once

#include <cstdint>

#include "core/parameters.h"
#include "gui-sdl/dialog.h"
#include "gui-sdl/dlgfileselect.h"

class DlgAlert;

// A dialog of image files: a file selector on a path of the private copy, and the creation of an image
// after its question and, for an existing file, "File Exists. Overwrite?" were answered with OK.
class DlgImages : public Dialog {
  public:
    explicit DlgImages(SGOBJ *objects);
    void processResult() override;

  protected:
    // The steps of processDialog before its exit object: a closed question acted on, an open selector
    // waited for, a refused path reported. True when processDialog has nothing more to do.
    bool continueSteps();
    void openSelector(const char *setting, bool save);
    // Asks whether to create image (a path in the copy) of `size` MB; kind names it in the question.
    void askCreate(const char *kind, char *image);
    // The selector closed with OK on path: a file, or (folder true) a folder entered without a file chosen
    // there. A file the configuration file cannot keep is refused before this.
    virtual void chosen(bool folder) = 0;
    // Both questions were answered with OK.
    virtual void createImage() = 0;

    bx_options_t gui_options; // the private copy
    char *image = nullptr;    // the path, in the copy, of the image to create
    char path[FILESEL_PATH_SIZE] = "";
    int64_t size = 0; // MB

  private:
    enum Step { IDLE, SELECTOR, CREATE_QUERY, OVERWRITE_QUERY };
    int step = IDLE;
    bool answer = false;
    bool refused = false; // the chosen path cannot be stored: said at the next processDialog
    DlgAlert *query = nullptr;
    DlgFileSelect *selector = nullptr;
};

class DlgDisk : public DlgImages {
  public:
    explicit DlgDisk(SGOBJ *objects);
    int processDialog() override;

    // The size and geometry texts of IDE drive n from its image; with recompute the copy's geometry is
    // derived from the image's size first (all 0 for a missing, empty or too large image).
    void UpdateDiskParameters(int drive, bool recompute);

  private:
    void showPath(int obj, char *text, int width, const char *setting);
    void showFloppyButton();
    void showCdButton(int drive);
    void showDiskOnly(int drive, bool show);
    void chosen(bool folder) override;
    void createImage() override;
    int apply();

    int choosing = -1; // the selector's drive: -1 the floppy, else the IDE drive
    int drive = -1;    // the IDE drive of the image to create
};

DlgDisk *DlgDiskOpen();

// Creates (or truncates) path as an image of `sectors` 512-byte sectors, sparse where the file system
// allows; a count of 0 or less makes a file of one byte. False, with the reason logged, when the file
// cannot be opened or its length not be written. The open never waits (a FIFO fails at once).
bool make_image(int64_t sectors, const char *path);

// The nearest whole number of megabytes in a length of bytes.
inline int64_t size_in_mb(int64_t bytes) {
    return (bytes / 1024 + 512) / 1024;
}
