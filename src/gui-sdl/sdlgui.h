// The setup GUI's widget toolkit: the object record of every dialog, the 8x16 font and the four-colour
// palette, drawing, hit testing, buttons, check boxes and radio groups, the edit cursor, and the GUI
// surface that the host screen lays over the window while a dialog is open. CPU thread only.
#pragma once

#include <SDL.h>
#include <cstdint>

class HostSurface;

// Object types.
enum {
    OBJ_BOX = 0,
    OBJ_TEXT = 1,
    OBJ_EDITFIELD = 2,
    OBJ_BUTTON = 3,
    OBJ_CHECKBOX = 4, // a radio button with OF_RADIO
    OBJ_POPUP = 5,
};

// Flags.
constexpr unsigned OF_TOUCHEXIT = 0x01;  // acts when pressed, and at every frame while held
constexpr unsigned OF_EXIT = 0x02;       // acts when the button is released over it
constexpr unsigned OF_BOX_RIGHT = 0x04;  // check or radio mark after the text
constexpr unsigned OF_DEFAULT = 0x08;    // Return activates it
constexpr unsigned OF_SELECTABLE = 0x10; // a click toggles OS_SELECTED
constexpr unsigned OF_BACKGROUND = 0x20; // dialog-background look of a box
constexpr unsigned OF_RADIO = 0x40;      // member of the radio group of adjacent OF_RADIO objects

// States.
constexpr unsigned OS_SELECTED = 0x01;
constexpr unsigned OS_HIDDEN = 0x02;
constexpr unsigned OS_DISABLED = 0x04;

// One object of a dialog's array; a type of -1 ends the array. Positions and sizes are in character
// cells from object 0's top-left; an edit field's w is also its text's maximum length, and its text points
// at a buffer of the dialog's own that the line editor writes.
struct SGOBJ {
    int type;
    unsigned flags;
    unsigned state;
    int x, y, w, h;
    const char *text;
};

// The edit cursor of a dialog.
struct cursor_state {
    int object;        // the edit field holding the cursor, -1 none
    int position;      // characters before the cursor
    Uint32 blink_time; // SDL ticks of the last blink change
    bool blink_on;     // the bar is drawn in black
};

// Palette indices of the GUI surface.
enum { GUI_BLACK = 0, GUI_GREY = 1, GUI_LIGHTGREY = 2, GUI_WHITE = 3 };
extern const SDL_Color gui_palette[4];

constexpr int GUI_WIDTH = 624, GUI_HEIGHT = 416;

extern HostSurface *gui_hsurf;
extern SDL_Surface *gui_surf;
extern SDL_Surface *fontgfx;
extern int fontwidth, fontheight;
extern int gui_x, gui_y;
extern SDL_Rect DialogRect;

// Reads the font, makes the glyph surface and the GUI surface; false (with its lines logged) when the
// GUI cannot be shown.
bool SDLGui_Init();
void SDLGui_UnInit();
// The open dialog drawn into the GUI surface, all of it dirty; null without a GUI surface.
HostSurface *SDLGui_getSurface();
// Where the host screen drew that surface in the window, for the mouse positions.
void SDLGui_setGuiPos(int x, int y);

void SDLGui_ObjFullCoord(const SGOBJ *dlg, int objnum, SDL_Rect *rect);
void SDLGui_DrawObject(const SGOBJ *dlg, int objnum);
void SDLGui_DrawBox(const SGOBJ *dlg, int objnum);
void SDLGui_DrawText(const SGOBJ *dlg, int objnum);
void SDLGui_DrawEditField(const SGOBJ *dlg, int objnum);
void SDLGui_DrawButton(const SGOBJ *dlg, int objnum);
void SDLGui_DrawCheckBox(const SGOBJ *dlg, int objnum);
void SDLGui_DrawPopupButton(const SGOBJ *dlg, int objnum);
void SDLGui_RefreshObj(const SGOBJ *dlg, int objnum);
// The topmost object at x, y (relative to the GUI surface) that is neither hidden nor disabled; -1 none.
int SDLGui_FindObj(const SGOBJ *dlg, int x, int y);
int SDLGui_FindDefaultObj(const SGOBJ *dlg);
// The edit field that a cursor move of kind (0 first, 1 previous, 2 next, 3 last) from `from` reaches;
// `from` when there is none.
int SDLGui_FindEditField(const SGOBJ *dlg, int from, int kind);
// Press and release look of an object whose state was oldstate at the press; true when x, y is over it.
bool SDLGui_UpdateObjState(SGOBJ *dlg, int objnum, unsigned oldstate, int x, int y);
void SDLGui_SelectRadioObject(SGOBJ *dlg, int objnum);
void SDLGui_DeselectAndRedraw(SGOBJ *dlg, int objnum);
void SDLGui_DeselectButtons(SGOBJ *dlg);
void SDLGui_DrawCursor(const SGOBJ *dlg, cursor_state *cursor);
void SDLGui_ClickEditField(const SGOBJ *dlg, cursor_state *cursor, int objnum, int x);
void SDLGui_MoveCursor(const SGOBJ *dlg, cursor_state *cursor, int kind);
