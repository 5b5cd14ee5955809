// The dialog base class with its default mouse, line-editor and default-button behaviour, the stack of
// open dialogs, and the entry points through which the input pump and the host screen drive the GUI.
#pragma once

#include <SDL_events.h>
#include <vector>

#include "gui-sdl/sdlgui.h"

class Dialog {
  public:
    explicit Dialog(SGOBJ *objects);
    // Clears the selected state of every button of the array.
    virtual ~Dialog();
    // exitObject := -1.
    virtual void init();
    virtual void mouseClick(const SDL_Event &event, int gx, int gy);
    virtual void keyPress(const SDL_Event &event);
    virtual void idle() {}
    // 0 keeps the dialog open; anything else closes it (for the root: 1 close the GUI, 2 close and
    // reboot, 3 close and quit). The base closes once an exit object was activated.
    virtual int processDialog();
    // A child opened by this dialog has closed; it still exists while this runs.
    virtual void processResult() {}

    SGOBJ *getDialog() { return objects; }
    cursor_state *getCursor() { return &cursor; }
    bool isTouchExitPressed() const { return heldObject != -1; }

  protected:
    // The cursor at the end of the first editable field's text, or nowhere; derived dialogs that set
    // their fields up after the base was built call it again.
    void placeCursor();
    // Settings dialogs set their objects from the record and read them back.
    bool selected(int obj) const { return objects[obj].state & OS_SELECTED; }
    void setSelected(int obj, bool on);
    // Clears the radio buttons first to last, then selects chosen when it lies among them.
    void selectRadio(int first, int last, int chosen);

    SGOBJ *objects;
    cursor_state cursor;
    int exitObject = -1;
    int pressedObject = -1;
    unsigned pressedState = 0;
    int heldObject = -1;
};

// The open dialogs, the top one last; it owns them.
extern std::vector<Dialog *> dlgStack;
// The top dialog; null while the GUI is closed.
extern Dialog *gui_dlg;

// Pushes a dialog and makes it the current one (init, then idle); null stands for a new main dialog.
void SDLGui_Open(Dialog *dialog);
// An event for the current dialog: 0 while the GUI stays open, else the root dialog's result.
int SDLGui_DoEvent(const SDL_Event &event);
// Destroys every open dialog, top first, without any processResult.
void SDLGui_Close();
bool SDLGui_isClosed();
